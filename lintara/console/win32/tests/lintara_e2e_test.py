#!/usr/bin/env python3
"""lintara.exe under wine on a private X server, driven by real input (xdotool) with real clients
on the Linux side: listen on a typed port, three clients appear, their chunks are answered with
"recv ok" once 自动回复 is on, Ctrl+T and Ctrl+S save the list with times through the common
save dialog, 信息 from the client list's context menu, 断开客户端 closes the selected client, 关闭 closes every client,
About from the system menu, and a peer that sends 3 MB and leaves gives one "发送失败" box.
ui_probe (in the same prefix) reads where the controls are and what the lists hold.

    lintara_e2e_test.py LINTARA.exe UI_PROBE.exe WORKDIR
Screenshots stay in WORKDIR/shots.
"""
import os
import shutil
import socket
import subprocess
import sys
import time

exe, probe, work = sys.argv[1:4]
root = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../.."))
run_sh = os.path.join(root, "tools/wine/run.sh")
HANG = 20.0  # seconds: a bound that only detects a hang


def fail(message):
    print("FAIL: " + message, flush=True)
    raise SystemExit(1)


def eventually(pred, bound=HANG, step=0.1):
    until = time.monotonic() + bound
    while time.monotonic() < until:
        if pred():
            return True
        time.sleep(step)
    return pred()


shutil.rmtree(work, ignore_errors=True)
shots = os.path.join(work, "shots")
os.makedirs(shots)
template = os.environ.get("WINEPREFIX_TEMPLATE", os.path.join(root, "build/wineprefix"))
prefix = os.path.join(work, "prefix")
subprocess.run([os.path.join(root, "tools/wine/copy-prefix.sh"), template, prefix], check=True)

read_end, write_end = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                         "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(write_end)
number = b""
while not number.endswith(b"\n"):
    c = os.read(read_end, 1)
    if not c:
        break
    number += c
os.close(read_end)
display = ":" + number.decode().strip()
env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all",
           WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
app = None
clients = []


def ui(*args, bound=HANG, hang_ok=False):
    try:
        r = subprocess.run([run_sh, probe] + [str(a) for a in args], env=env,
                           capture_output=True, text=True, timeout=bound)
    except subprocess.TimeoutExpired:
        if hang_ok:
            return None
        fail("ui_probe %s hung: the dialog answers no messages" % " ".join(map(str, args)))
    return r.stdout.strip() if r.returncode == 0 else None


def number_of(*args):
    if args[0] == "windows":
        args = ("windows", args[1].encode("utf-8").hex())
    out = ui(*args)
    return int(out) if out not in (None, "") else None


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], env=env, check=True)


def hexed(title):
    return title.encode("utf-8").hex()


def click(control, dx=None, dy=None, window=None):
    where = ui("rect", control, *([hexed(window)] if window else []))
    if where is None:
        fail("no control %s in %s" % (control, window or "the dialog"))
    x, y, w, h = (int(v) for v in where.split())
    xdo("mousemove", x + (w // 2 if dx is None else dx), y + (h // 2 if dy is None else dy),
        "click", "1")


def shot(name):
    path = os.path.join(shots, name + ".png")
    subprocess.run(["import", "-display", display, "-window", "root", path], env=env, check=True)
    print("screenshot " + path, flush=True)


def free_port():
    s = socket.socket()
    s.bind(("", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def sees_close(sock, bound):
    sock.settimeout(0.05)
    until = time.monotonic() + bound
    while time.monotonic() < until:
        try:
            if sock.recv(65536) == b"":
                return True
        except socket.timeout:
            continue
        except OSError:
            return True
    return False


def read_exactly(sock, n, bound=HANG):
    sock.settimeout(bound)
    data = b""
    try:
        while len(data) < n:
            part = sock.recv(n - len(data))
            if not part:
                break
            data += part
    except socket.timeout:
        pass
    return data


try:
    # The first program in a fresh copy of the prefix starts wine's services. Two programs that
    # start side by side then sometimes never get going: one goes first, alone.
    ui("windows", "", bound=90)
    app = subprocess.Popen([run_sh, exe], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
    # Right after a build its first look may not come back (wine settles the fresh prefix):
    # a look that hangs is given up and made again.
    if not eventually(lambda: ui("rect", 0, bound=30, hang_ok=True) is not None, bound=180):
        fail("the dialog did not appear")
    if number_of("enabled", 1002) != 0 or number_of("enabled", 1010) != 0:
        fail("关闭 and 断开客户端 are not disabled at start")

    # Listen on a port typed into edit 1000.
    port = free_port()
    click(1000)
    xdo("key", "End", *(["BackSpace"] * 8))
    xdo("type", str(port))
    click(1001)
    if not eventually(lambda: number_of("enabled", 1001) == 0 and number_of("enabled", 1002) == 1):
        fail("监听 did not start the server")

    # Three clients, one after another, appear in list 1004.
    for i in range(3):
        clients.append(socket.create_connection(("127.0.0.1", port), timeout=HANG))
        if not eventually(lambda: number_of("count", 1004) == i + 1):
            fail("client %d is not listed" % (i + 1))
    shot("1-three-clients")

    # 自动回复 on: every chunk is shown and answered.
    click(1009, dx=6)
    if not eventually(lambda: number_of("checked", 1009) == 1):
        fail("自动回复 did not get checked")
    for i, c in enumerate(clients):
        c.sendall(("hello %d" % i).encode())
        if read_exactly(c, 7) != b"recv ok":
            fail("client %d got no recv ok" % i)
    if not eventually(lambda: number_of("count", 1003) == 3):
        fail("the receive list does not hold the three chunks")
    shot("2-chunks-answered")

    # The command table's keys and menus: 显示时间 (Ctrl+T), then 保存接收区 (Ctrl+S) through the
    # common save dialog; 信息 from the client list's context menu.
    click(1003)
    xdo("key", "ctrl+t", "ctrl+s")
    if not eventually(lambda: number_of("windows", "保存接收区") == 1):
        fail("Ctrl+S opened no save dialog")
    saved = os.path.join(work, "saved.txt")
    xdo("key", "End", "shift+Home")
    xdo("type", "Z:" + saved.replace("/", "\\"))
    xdo("key", "Return")
    if not eventually(lambda: os.path.exists(saved) and number_of("windows", "保存接收区") == 0):
        fail("the receive list was not saved")
    with open(saved, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    if len(lines) != 4 or lines[3] != "" or any(
            not (line.startswith("[") and line.endswith("来自： 127.0.0.1  hello %d" % i))
            for i, line in enumerate(lines[:3])):
        fail("saved with the time shown: %r" % lines)
    click(1003)
    xdo("key", "ctrl+t")
    x, y, w, h = (int(v) for v in ui("rect", 1004).split())
    xdo("mousemove", x + 20, y + 6, "click", "3")
    time.sleep(0.5)
    xdo("key", "i")
    if not eventually(lambda: number_of("windows", "lintara") == 1):
        fail("信息 from the context menu showed no box")
    shot("2b-client-info")
    xdo("key", "Return")
    if not eventually(lambda: number_of("windows", "lintara") == 0):
        fail("the information box did not close")

    # 复制 puts the selected lines on the clipboard as Windows text: CR LF between them.
    click(1003)
    xdo("key", "ctrl+a", "ctrl+c")
    copied = ""
    if not eventually(lambda: (ui("clipboard") or "") != ""):
        fail("复制 put nothing on the clipboard")
    copied = bytes.fromhex(ui("clipboard")).decode("utf-8")
    if copied.count("\r\n") < 2 or copied.replace("\r\n", "").count("\n") != 0:
        fail("copied lines without CR LF: %r" % copied)

    # The send dialog's file chooser belongs to the send dialog: closed, it leaves the main
    # dialog disabled under the send dialog, which Escape then ends.
    send_title = "发送到 127.0.0.1"
    x, y, w, h = (int(v) for v in ui("rect", 1004).split())
    xdo("mousemove", x + 20, y + 6, "click", "3")
    time.sleep(0.5)
    xdo("key", "s")
    if not eventually(lambda: number_of("windows", send_title) == 1):
        fail("发送(&S)… opened no send dialog")
    if number_of("enabled", 0) != 0:
        fail("the main dialog is enabled under the send dialog")
    click(1028, window=send_title)
    if not eventually(lambda: number_of("windows", "发送文件") == 1):
        fail("发送文件… opened no chooser")
    shot("2c-send-file-chooser")
    owner = ui("owner", hexed("发送文件"))
    if owner != hexed(send_title):
        fail("the chooser belongs to %r, not to the send dialog"
             % bytes.fromhex(owner or "").decode("utf-8", "replace"))
    xdo("key", "Escape")
    if not eventually(lambda: number_of("windows", "发送文件") == 0):
        fail("the chooser did not close")
    time.sleep(0.5)
    if number_of("enabled", 0) != 0:
        fail("closing the chooser enabled the main dialog under the send dialog")
    xdo("key", "Escape")
    if not eventually(lambda: number_of("windows", send_title) == 0):
        fail("Escape did not end the send dialog")
    if not eventually(lambda: number_of("enabled", 0) == 1):
        fail("the main dialog stayed disabled after the send dialog")

    # 回复内容: after a click on 十六进制 the typing goes on in the field.
    x, y, w, h = (int(v) for v in ui("rect", 1009).split())
    xdo("mousemove", x + 6, y + h // 2, "click", "3")
    time.sleep(0.5)
    xdo("key", "r")
    if not eventually(lambda: number_of("windows", "回复内容") == 1):
        fail("回复内容(&R)… opened no reply dialog")
    click(1021, dx=6, window="回复内容")
    if not eventually(lambda: number_of("checked", 1021, hexed("回复内容")) == 1):
        fail("十六进制 did not get checked")
    focus = ui("focus", hexed("回复内容"))
    if focus != "1020":
        fail("after 十六进制 the focus is on control %s, not on the field" % focus)
    click(1021, dx=6, window="回复内容")
    xdo("key", "Escape")
    if not eventually(lambda: number_of("windows", "回复内容") == 0):
        fail("Escape did not end the reply dialog")
    if number_of("checked", 1009) != 1:
        fail("自动回复 changed under the reply dialog")

    # 断开客户端 closes the selected client (the first) and no other.
    click(1004, dx=20, dy=6)
    click(1010)
    if not sees_close(clients[0], HANG):
        fail("断开客户端 did not close the selected client")
    if not eventually(lambda: number_of("count", 1004) == 2):
        fail("the disconnected client is still listed")
    # The selection went with it: a second 断开客户端 closes no client the operator never picked.
    if number_of("selected", 1004) != -1:
        fail("entry %s is selected after the selected client left" % number_of("selected", 1004))
    for c in clients[1:]:
        c.sendall(b"still here")
        if read_exactly(c, 7) != b"recv ok":
            fail("a client that was not selected lost its connection")

    # 关闭 closes every client.
    started = time.monotonic()
    click(1002)
    for c in clients[1:]:
        if not sees_close(c, HANG):
            fail("关闭 left a client connected")
    print("关闭: every client saw its close after %.0f ms" % ((time.monotonic() - started) * 1000))
    if not eventually(lambda: number_of("count", 1004) == 0 and number_of("count", 1003) == 0
                      and number_of("enabled", 1001) == 1):
        fail("关闭 did not empty the lists and enable 监听")

    # Lines that fill the receive list exactly leave its end in view: the next is followed.
    click(1001)
    if not eventually(lambda: number_of("enabled", 1002) == 1):
        fail("监听 did not start the server again")
    filler = socket.create_connection(("127.0.0.1", port), timeout=HANG)
    clients.append(filler)
    rows = number_of("rows", 1003)
    for i in range(rows + 1):
        filler.sendall(("fill %d" % i).encode())
        if read_exactly(filler, 7) != b"recv ok":
            fail("the filling client got no recv ok")
        if not eventually(lambda: number_of("count", 1003) == i + 1):
            fail("line %d is not listed" % i)
        if i == rows - 1 and number_of("top", 1003) != 0:
            fail("%d lines of a list of %d rows scrolled it" % (rows, rows))
    if not eventually(lambda: number_of("top", 1003) == 1):
        fail("the line after %d that filled the list exactly was not followed" % rows)
    shot("3a-followed-after-exact-fill")
    click(1002)
    if not sees_close(filler, HANG) or not eventually(lambda: number_of("enabled", 1001) == 1):
        fail("关闭 did not close the filling client")

    # About from the system menu: its last entry.
    xdo("key", "alt+space")
    time.sleep(0.5)
    xdo("key", "Up", "Return")
    if not eventually(lambda: number_of("windows", "About Lintara") == 1):
        fail("the About box did not open from the system menu")
    shot("3-about")
    xdo("key", "Return")
    if not eventually(lambda: number_of("windows", "About Lintara") == 0):
        fail("the About box did not close")

    # A peer that sends 3 MB and leaves: its replies fail, and one box tells of it.
    click(1001)
    if not eventually(lambda: number_of("enabled", 1002) == 1):
        fail("监听 did not start the server again")
    flood = socket.create_connection(("127.0.0.1", port), timeout=HANG)
    flood.sendall(b"x" * (3 * 1024 * 1024))
    flood.close()
    if not eventually(lambda: number_of("windows", "lintara") == 1, bound=60):
        fail("no 发送失败 box")
    time.sleep(2)
    boxes = number_of("windows", "lintara")
    shot("4-send-failed")
    if boxes != 1:
        fail("%s boxes instead of one" % boxes)
    xdo("key", "Return")
    if not eventually(lambda: number_of("windows", "lintara") == 0):
        fail("the box did not close")

    # Escape ends the program, closing the server.
    click(1000)
    xdo("key", "Escape")
    try:
        code = app.wait(timeout=HANG)
    except subprocess.TimeoutExpired:
        fail("Escape did not end the program")
    if code != 0:
        fail("the program ended with %d" % code)
    app = None
    print("lintara.exe passed every step", flush=True)
finally:
    for c in clients:
        c.close()
    if app is not None:
        app.kill()
        app.wait()
    subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env)
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(prefix, ignore_errors=True)
