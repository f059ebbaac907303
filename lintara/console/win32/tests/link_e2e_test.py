#!/usr/bin/env python3
"""lintara.exe under wine on a private X server: the TCP client and UDP windows beside the server
dialog, opened by their keys and from the system menu, driven by real input (xdotool) against
loopback peers on the Linux side of either family; each closes on its own, the rest with the
program. ui_probe (in the same prefix) reads where the controls are and what the lists hold.

    link_e2e_test.py LINTARA.exe UI_PROBE.exe WORKDIR
Screenshots stay in WORKDIR/shots.
"""
import os
import socket
import subprocess
import sys
import time

exe, probe, work = sys.argv[1:4]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_desktop import (HANG, Desktop, Failed, eventually, fail, free_port, hexed,  # noqa: E402
                          read_exactly, sees_close)

desk = Desktop(work, probe)
ui, number_of, xdo, click, shot = desk.ui, desk.number_of, desk.xdo, desk.click, desk.shot
app = None
clients = []


CLIENT = "TCP客户端"
UDP = "UDP"


def type_into(control, text, window):
    click(control, window=window)
    xdo("key", "ctrl+a", "BackSpace")
    xdo("type", text)


failed = False
try:
    ui("windows", "", bound=90)
    app = desk.start(exe, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if not eventually(lambda: ui("rect", 0, bound=30, hang_ok=True) is not None, bound=180):
        fail("the dialog did not appear")

    # Ctrl+Shift+T at the server dialog: a TCP client window; it connects to ::1 and to
    # 127.0.0.1, lists what the server sends as lines of its own and answers it once 自动回复
    # is on.
    click(1000)
    xdo("key", "ctrl+shift+t")
    if not eventually(lambda: number_of("windows", CLIENT) == 1):
        fail("Ctrl+Shift+T opened no TCP client window")
    for family, host in ((socket.AF_INET6, "::1"), (socket.AF_INET, "127.0.0.1")):
        server = socket.socket(family)
        server.bind((host, 0))
        server.listen(1)
        server.settimeout(HANG)
        type_into(1040, host, CLIENT)
        type_into(1041, str(server.getsockname()[1]), CLIENT)
        click(1042, window=CLIENT)
        try:
            peer, _ = server.accept()
        except socket.timeout:
            fail("连接 did not reach the server on %s" % host)
        clients.append(peer)
        if not eventually(lambda: number_of("enabled", 1040, hexed(CLIENT)) == 0):
            fail("connected to %s, the address is still editable" % host)
        if number_of("checked", 1009, hexed(CLIENT)) != 1:
            click(1009, dx=6, window=CLIENT)
        if not eventually(lambda: number_of("checked", 1009, hexed(CLIENT)) == 1):
            fail("自动回复 did not get checked")
        before = number_of("count", 1003, hexed(CLIENT))
        peer.sendall(b"hello from " + host.encode())
        if read_exactly(peer, 7) != b"recv ok":
            fail("the TCP client window did not answer %s" % host)
        if not eventually(lambda: number_of("count", 1003, hexed(CLIENT)) == before + 1):
            fail("the chunk from %s is not listed" % host)
        shot("1-tcp-client-" + ("v6" if family == socket.AF_INET6 else "v4"))
        click(1042, window=CLIENT)  # 断开
        if not sees_close(peer, HANG):
            fail("断开 did not close the connection to %s" % host)
        server.close()

    # A refused port is named at once: the window is usable again.
    dead = free_port()
    type_into(1041, str(dead), CLIENT)
    click(1042, window=CLIENT)
    if not eventually(lambda: number_of("enabled", 1040, hexed(CLIENT)) == 1):
        fail("a refused connect left the window connecting")
    shot("2-tcp-client-refused")

    # UDP from the system menu: bound to a port of the system's choice, it lists a datagram
    # from its source and, answering the last sender, sends back to it.
    # A click on the caption's icon opens the system menu.
    click(0, dx=10, dy=10)
    time.sleep(0.5)
    xdo("key", "d")
    if not eventually(lambda: number_of("windows", UDP) == 1):
        fail("UDP(D) in the system menu opened no UDP window")
    port = free_port()
    type_into(1048, str(port), UDP)
    click(1049, window=UDP)
    if not eventually(lambda: number_of("enabled", 1048, hexed(UDP)) == 0):
        fail("绑定 did not bind")
    click(1050, dx=6, window=UDP)
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind(("127.0.0.1", 0))
    peer.settimeout(HANG)
    clients.append(peer)
    peer.sendto(b"ping", ("127.0.0.1", port))
    if not eventually(lambda: number_of("count", 1003, hexed(UDP)) == 1):
        fail("the datagram is not listed")
    click(1009, dx=6, window=UDP)
    peer.sendto(b"again", ("127.0.0.1", port))
    try:
        answer, source = peer.recvfrom(100)
    except socket.timeout:
        fail("the UDP window's automatic reply did not come")
    if answer != b"recv ok" or source[1] != port:
        fail("the reply was %r from %r" % (answer, source))
    shot("3-udp")

    # Each closes on its own; the server dialog and the other window stay. Of the TCP client
    # window, under the server dialog and the UDP window now, its close box is in view.
    x, y, w, h = (int(v) for v in ui("rect", 0, hexed(CLIENT)).split())
    xdo("mousemove", x + w - 8, y + 8, "click", "1")
    if not eventually(lambda: number_of("windows", CLIENT) == 0):
        fail("the close box did not close the TCP client window")
    if not eventually(lambda: number_of("windows", UDP) == 1, bound=2):
        shot("4-after-close")
        fail("closing the TCP client window left %s UDP windows" % number_of("windows", UDP))

    # Escape at the server dialog (its caption is in view; its left end is the system menu's
    # icon) ends the program and the UDP window with it.
    click(0, dx=120, dy=10)
    xdo("key", "Escape")
    try:
        code = app.wait(timeout=HANG)
    except subprocess.TimeoutExpired:
        fail("Escape did not end the program")
    if code != 0:
        fail("the program ended with %d" % code)
    app = None
    print("lintara.exe's TCP client and UDP windows passed every step", flush=True)
except Failed as e:
    print("FAIL: " + str(e), flush=True)
    failed = True
finally:
    for c in clients:
        c.close()
    if app is not None:
        app.kill()
        app.wait()
    desk.close()
if failed:
    sys.exit(1)
