#!/usr/bin/env python3
"""lintara.exe under wine with LINTARA_PROBE set: the load benchmark's reports come on standard
error as probe.h words them. Chunks from a client on the Linux side show in the rows reported,
the newest row's arrival-to-drawn time comes once it is drawn, and a key press and a click come
with their delay from the message's time stamp.

    probe_hook_test.py LINTARA.exe UI_PROBE.exe WORKDIR
"""
import os
import re
import socket
import subprocess
import sys
import threading
import time

exe, probe, work = sys.argv[1:4]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_desktop import HANG, Desktop, Failed, eventually, fail, free_port  # noqa: E402

desk = Desktop(work, probe)
ui, xdo, click = desk.ui, desk.xdo, desk.click
app = None
client = None
lines = []
lines_lock = threading.Lock()


def read_reports(stream):
    for raw in stream:
        with lines_lock:
            lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))


def reports(pattern):
    """The numbers of every report line that matches pattern, in order."""
    with lines_lock:
        found = [re.fullmatch(pattern, line) for line in lines]
    return [tuple(int(g) for g in m.groups()) for m in found if m]


SHOWN = r"lintara-probe: shown (\d+) received (\d+) dropped (\d+)"
DRAWN = r"lintara-probe: drawn (-?\d+)"
INPUT = r"lintara-probe: input (-?\d+)"

failed = False
try:
    # The first program of a fresh prefix starts wine's services, which would hold the
    # standard error of whatever came first: ui_probe goes first.
    ui("windows", "", bound=90)
    app = desk.start(exe, env={"LINTARA_PROBE": "1"}, stdout=subprocess.DEVNULL,
                     stderr=subprocess.PIPE)
    threading.Thread(target=read_reports, args=(app.stderr,), daemon=True).start()
    if not eventually(lambda: ui("rect", 0, bound=30, hang_ok=True) is not None, bound=180):
        fail("the dialog did not appear")

    port = free_port()
    click(1000)
    xdo("key", "End", *(["BackSpace"] * 8))
    xdo("type", str(port))
    click(1001)
    if not eventually(lambda: ui("enabled", 1002) == "1"):
        fail("监听 did not start the server")

    # Rows: each chunk is received and shown, none dropped.
    client = socket.create_connection(("127.0.0.1", port), timeout=HANG)
    client.sendall(b"probe one")
    if not eventually(lambda: (1, 1, 0) in reports(SHOWN)):
        fail("no report of one row received and shown: %r" % reports(SHOWN))
    for i in range(2):
        time.sleep(0.3)  # chunks of their own, not one
        client.sendall(b"probe %d" % (i + 2))
    if not eventually(lambda: (3, 3, 0) in reports(SHOWN)):
        fail("no report of three rows: %r" % reports(SHOWN))

    # The newest row, drawn: its time from arrival, once per row.
    if not eventually(lambda: len(reports(DRAWN)) >= 1):
        fail("no report of the newest row drawn")
    drawn = [d for (d,) in reports(DRAWN)]
    if any(d < 0 or d > 10000 for d in drawn) or len(drawn) > 3:
        fail("arrival to drawn reports: %r (one per row, 0 to 10000 ms)" % drawn)

    # Under a flood the list still paints: wakes queued without end once starved its painting,
    # and the newest row was drawn once in 20 s.
    stop = threading.Event()

    def flood():
        with socket.create_connection(("127.0.0.1", port), timeout=HANG) as s:
            chunk = b"f" * 1024
            while not stop.is_set():
                s.sendall(chunk)

    flooders = [threading.Thread(target=flood, daemon=True) for _ in range(4)]
    before = len(reports(DRAWN))
    for t in flooders:
        t.start()
    time.sleep(4)
    during = len(reports(DRAWN)) - before
    stop.set()
    for t in flooders:
        t.join(HANG)
    if during < 10:
        fail("the newest row was drawn %d times in 4 s of a flood (at least 10 wanted)" % during)

    # Input: a key press on the dialog and a click on its port edit.
    before = len(reports(INPUT))
    click(1000)
    xdo("key", "shift")
    if not eventually(lambda: len(reports(INPUT)) >= before + 2):
        fail("a click and a key press gave %d input reports" % (len(reports(INPUT)) - before))
    delays = [d for (d,) in reports(INPUT)]
    if any(d < 0 or d > 10000 for d in delays):
        fail("input delays out of range: %r" % delays)

    click(1000)
    xdo("key", "Escape")
    try:
        code = app.wait(timeout=HANG)
    except subprocess.TimeoutExpired:
        fail("Escape did not end the program")
    app = None
    print("the probe reported rows %r, drawn %r ms, %d rows drawn in 4 s of a flood, "
          "input %r ms" % (reports(SHOWN)[-1], drawn, during, delays), flush=True)
except Failed as e:
    print("FAIL: " + str(e), flush=True)
    failed = True
finally:
    if client is not None:
        client.close()
    if app is not None:
        app.kill()
        app.wait()
    desk.close()
if failed:
    sys.exit(1)
