#!/usr/bin/env python3
"""lintara.exe under wine on a private X server, driven by real input (xdotool) with real clients
on the Linux side, in named steps that each report on their own: a failed step is told and the
next ones still run (a step that needs one that failed says so); the test fails when any did.
ui_probe (in the same prefix) reads where the controls are and what they show.

    lintara_e2e_test.py LINTARA.exe UI_PROBE.exe WORKDIR [STEP...]
With STEP names, only those steps and the ones they need run. Screenshots stay in WORKDIR/shots.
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
ui, number_of, numbers, text_of, xdo, click, shot = (
    desk.ui, desk.number_of, desk.numbers, desk.text_of, desk.xdo, desk.click, desk.shot)
only = set(sys.argv[4:])
MAIN = "TCP服务端"
StepFailed = Failed


app = None
clients = []
state = {}  # what steps learn for the steps after them


def context_menu(control, key, dx=20, dy=6):
    x, y, w, h = numbers("rect", control)
    xdo("mousemove", x + dx, y + dy, "click", "3")
    time.sleep(0.5)
    xdo("key", key)


def drag_corner_to(width, height):
    """Drags the dialog's lower right corner so that its window would be width by height."""
    x, y, w, h = numbers("rect", 0)
    xdo("mousemove", x + w - 2, y + h - 2, "mousedown", "1",
        "mousemove", x + (w + width) // 2, y + (h + height) // 2,
        "mousemove", x + width - 2, y + height - 2, "mouseup", "1")


def pixels_differ(a, b):
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                       text=True)
    return int(float(r.stderr.split()[0])) if r.stderr else 0


def drain(sock):
    sock.settimeout(0.2)
    try:
        while sock.recv(65536):
            pass
    except (socket.timeout, OSError):
        pass


def start_app():
    global app
    app = desk.start(exe, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # Right after a build its first look may not come back (wine settles the fresh prefix):
    # a look that hangs is given up and made again.
    if not eventually(lambda: ui("rect", 0, bound=30, hang_ok=True) is not None, bound=180):
        fail("the dialog did not appear")


def end_app_by_escape():
    global app
    click(1000)
    xdo("key", "Escape")
    try:
        code = app.wait(timeout=HANG)
    except subprocess.TimeoutExpired:
        fail("Escape did not end the program")
    app = None
    if code != 0:
        fail("the program ended with %d" % code)


def listening():
    if number_of("enabled", 1002) != 1:
        click(1001)
        if not eventually(lambda: number_of("enabled", 1002) == 1):
            fail("监听 did not start the server")


# Windows a failed step may leave open; closed so that the next step starts at the dialog.
OTHER_WINDOWS = ["发送文件", "保存接收区", "lintara", "About Lintara", "回复内容", "查找",
                 "发送给全部"]
results = []  # (name, "ok" | "FAIL" | "SKIP")


def recover():
    for title in OTHER_WINDOWS + [state.get("send_title", "")]:
        for _ in range(3):
            if title and number_of("windows", title):
                ui("close", hexed(title))
                eventually(lambda: number_of("windows", title) == 0, bound=5)


# What each step needs: a step after one of these that failed is skipped and said so.
NEEDS = {
    "listen-refused": ("start",), "listen": ("start",), "clients": ("listen",),
    "autoreply": ("clients",),
    "save": ("autoreply",), "client-info": ("clients",), "copy": ("autoreply",),
    "send-file-chooser": ("clients",), "send-dialog": ("clients",), "reply-dialog": ("autoreply",),
    "find-dialog": ("autoreply",), "disconnect": ("autoreply",), "close-all": ("clients",),
    "exact-fill": ("autoreply",), "follow-hscroll": ("autoreply", "resize"), "resize": ("start",), "hscroll": ("resize", "autoreply"),
    "maximise": ("hscroll",), "about": ("start",), "send-failed": ("autoreply",),
    "size-kept": ("resize",), "escape-ends": ("start",),
}


def chosen(names):
    """The steps named and every step they need."""
    out, todo = set(), list(names)
    while todo:
        name = todo.pop()
        if name not in out:
            out.add(name)
            todo.extend(NEEDS.get(name, ()))
    return out


to_run = chosen(only) if only else None


def step(name):
    """Runs the function at once as the step name, after the steps it needs."""
    def run(fn):
        if to_run is not None and name not in to_run:
            return fn
        missing = [n for n in NEEDS.get(name, ()) if (n, "ok") not in results]
        if missing:
            results.append((name, "SKIP"))
            print("STEP %s: SKIP (needs %s)" % (name, ", ".join(missing)), flush=True)
            return fn
        print("STEP %s ..." % name, flush=True)
        started = time.monotonic()
        try:
            fn()
        except Exception as e:  # a step's crash is its failure, not the end of the others
            results.append((name, "FAIL"))
            print("STEP %s: FAIL: %s" % (name, e if isinstance(e, StepFailed) else repr(e)),
                  flush=True)
            try:
                shot("failed-" + name)
                if app is not None and app.poll() is None:
                    recover()
            except (StepFailed, subprocess.CalledProcessError):
                pass
            return fn
        results.append((name, "ok"))
        print("STEP %s: ok (%.1f s)" % (name, time.monotonic() - started), flush=True)
        return fn
    return run


# The server dialog's resize rules in pixels: the share of the extra width and height by which
# a control's left, width, top and height move (the template's table).
RULES = {1003: (0, 100, 0, 100), 1004: (0, 100, 0, 0), 1001: (24, 0, 100, 0),
         1002: (50, 0, 100, 0), 1012: (75, 0, 100, 0), 1013: (0, 100, 100, 0),
         1011: (0, 0, 0, 0), 1009: (0, 0, 0, 0)}


def expected_rect(initial, rule, dx, dy):
    x, y, w, h = initial
    left, width, top, height = rule
    nl = x + dx * left // 100
    nr = x + w + dx * (left + width) // 100
    nt = y + dy * top // 100
    nb = y + h + dy * (top + height) // 100
    return [nl, nt, nr - nl, nb - nt]


def layout_now():
    ox, oy = numbers("rect", 0)[:2]
    return {c: [v - o for v, o in zip(numbers("rect", c), (ox, oy, 0, 0))] for c in RULES}


try:
    # The first program in a fresh copy of the prefix starts wine's services. Two programs that
    # start side by side then sometimes never get going: one goes first, alone.
    ui("windows", "", bound=90)

    @step("start")
    def _():
        start_app()
        if number_of("enabled", 1002) != 0 or number_of("enabled", 1010) != 0:
            fail("关闭 and 断开客户端 are not disabled at start")
        state["client"] = numbers("client", 0)
        state["window"] = numbers("rect", 0)[2:]
        state["layout"] = layout_now()
        shot("0-template-size")

    @step("listen-refused")
    def _():
        # A port another program listens on: a box, and the status line says why in words (wine
        # has no text for most Winsock codes: then the code's name and a sentence of ours).
        held = socket.socket()
        held.bind(("0.0.0.0", 0))
        held.listen(1)
        try:
            click(1000)
            xdo("key", "End", *(["BackSpace"] * 8))
            xdo("type", str(held.getsockname()[1]))
            click(1001)
            if not eventually(lambda: number_of("windows", "lintara") == 1):
                fail("listening on a port in use showed no box")
            xdo("key", "Return")
            if not eventually(lambda: number_of("windows", "lintara") == 0):
                fail("the box did not close")
            said = text_of(1013) or ""
            print("  the status line: %r" % said, flush=True)
            if "监听失败：" not in said or "error 10048" in said:
                fail("the status line does not say in words why: %r" % said)
            if number_of("enabled", 1001) != 1:
                fail("监听 is not enabled again after the refusal")
        finally:
            held.close()

    @step("listen")
    def _():
        # On a port typed into edit 1000.
        state["port"] = free_port()
        click(1000)
        xdo("key", "End", *(["BackSpace"] * 8))
        xdo("type", str(state["port"]))
        click(1001)
        if not eventually(lambda: number_of("enabled", 1001) == 0
                          and number_of("enabled", 1002) == 1):
            fail("监听 did not start the server")

    @step("clients")
    def _():
        # Three clients, one after another, appear in list 1004.
        for i in range(3):
            clients.append(socket.create_connection(("127.0.0.1", state["port"]), timeout=HANG))
            if not eventually(lambda: number_of("count", 1004) == i + 1):
                fail("client %d is not listed" % (i + 1))
        shot("1-three-clients")

    @step("autoreply")
    def _():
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

    @step("save")
    def _():
        # 显示时间 (Ctrl+T), then 保存接收区 (Ctrl+S) through the common save dialog.
        click(1003)
        xdo("key", "ctrl+t", "ctrl+s")
        try:
            if not eventually(lambda: number_of("windows", "保存接收区") == 1):
                fail("Ctrl+S opened no save dialog")
            saved = os.path.join(work, "saved.txt")
            xdo("key", "End", "shift+Home")
            xdo("type", "Z:" + saved.replace("/", "\\"))
            xdo("key", "Return")
            if not eventually(lambda: os.path.exists(saved)
                              and number_of("windows", "保存接收区") == 0):
                fail("the receive list was not saved")
            with open(saved, "rb") as f:
                lines = f.read().decode("utf-8").split("\n")
            if len(lines) != 4 or lines[3] != "" or any(
                    not (line.startswith("[") and line.endswith("来自： 127.0.0.1  hello %d" % i))
                    for i, line in enumerate(lines[:3])):
                fail("saved with the time shown: %r" % lines)
        finally:
            recover()
            click(1003)
            xdo("key", "ctrl+t")

    @step("client-info")
    def _():
        # 信息 from the client list's context menu.
        context_menu(1004, "i")
        if not eventually(lambda: number_of("windows", "lintara") == 1):
            fail("信息 from the context menu showed no box")
        shot("2b-client-info")
        xdo("key", "Return")
        if not eventually(lambda: number_of("windows", "lintara") == 0):
            fail("the information box did not close")

    @step("copy")
    def _():
        # 复制 puts the selected lines on the clipboard as Windows text: CR LF between them.
        click(1003)
        xdo("key", "ctrl+a", "ctrl+c")
        if not eventually(lambda: (ui("clipboard") or "") != ""):
            fail("复制 put nothing on the clipboard")
        copied = bytes.fromhex(ui("clipboard")).decode("utf-8")
        if copied.count("\r\n") < 2 or copied.replace("\r\n", "").count("\n") != 0:
            fail("copied lines without CR LF: %r" % copied)

    state["send_title"] = "发送到 127.0.0.1"

    @step("send-file-chooser")
    def _():
        # The send dialog's file chooser belongs to the send dialog: closed, it leaves the main
        # dialog disabled under the send dialog, which Escape then ends.
        send_title = state["send_title"]
        context_menu(1004, "s")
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

    @step("send-dialog")
    def _():
        # The send dialog (103) sends its text to the client it was opened on, and hex as the
        # bytes it spells; the text goes without a line ending unless one is chosen.
        send_title = state["send_title"]
        target = clients[0]
        drain(target)
        context_menu(1004, "s")
        if not eventually(lambda: number_of("windows", send_title) == 1):
            fail("发送(&S)… opened no send dialog")
        xdo("type", "ping one")
        click(1022, window=send_title)
        if read_exactly(target, 8) != b"ping one":
            fail("发送 did not send the text")
        click(1021, dx=6, window=send_title)
        if not eventually(lambda: number_of("checked", 1021, hexed(send_title)) == 1):
            fail("十六进制 did not get checked")
        if number_of("enabled", 1024, hexed(send_title)) != 0:
            fail("the line ending stays choosable for hex")
        xdo("key", "End", "shift+Home")
        xdo("type", "41 42 0d 0a")
        xdo("key", "Return")
        if read_exactly(target, 4) != b"AB\r\n":
            fail("Enter did not send the hex as its bytes")
        xdo("key", "Escape")
        if not eventually(lambda: number_of("windows", send_title) == 0):
            fail("Escape did not end the send dialog")

    @step("reply-dialog")
    def _():
        # 回复内容 (104): after a click on 十六进制 the typing goes on in the field; what is
        # confirmed answers the next chunk, and the dialog opens again with it.
        def open_reply():
            context_menu(1009, "r", dx=6, dy=numbers("rect", 1009)[3] // 2)
            if not eventually(lambda: number_of("windows", "回复内容") == 1):
                fail("回复内容(&R)… opened no reply dialog")

        open_reply()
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

        for reply in ("pong", "recv ok"):
            open_reply()
            xdo("key", "End", "shift+Home")
            xdo("type", reply)
            xdo("key", "Return")
            if not eventually(lambda: number_of("windows", "回复内容") == 0):
                fail("确定 did not end the reply dialog with %r" % reply)
            drain(clients[1])
            clients[1].sendall(b"answer me")
            if read_exactly(clients[1], len(reply)) != reply.encode():
                fail("the chunk after the reply %r was not answered with it" % reply)
            if reply == "pong":
                open_reply()
                shown = text_of(1020, "回复内容")
                xdo("key", "Escape")
                eventually(lambda: number_of("windows", "回复内容") == 0)
                if shown != "pong":
                    fail("the reply dialog opened with %r, not the reply in use" % shown)

    @step("find-dialog")
    def _():
        # 查找 (105): 查找下一个 selects the next line holding the text; a text that no line
        # holds is said in the dialog and leaves the selection.
        click(1003)
        xdo("key", "ctrl+f")
        if not eventually(lambda: number_of("windows", "查找") == 1):
            fail("Ctrl+F opened no find dialog")
        xdo("key", "End", "shift+Home")
        xdo("type", "hello 1")
        xdo("key", "Return")
        if not eventually(lambda: number_of("selected", 1003) == 1):
            fail("查找下一个 selected entry %s, not the line of hello 1"
                 % number_of("selected", 1003))
        xdo("key", "End", "shift+Home")
        xdo("type", "nowhere")
        click(1022, window="查找")
        if not eventually(lambda: "nowhere" in (text_of(1023, "查找") or "")):
            fail("a text found nowhere was not said: %r" % text_of(1023, "查找"))
        if number_of("selected", 1003) != 1:
            fail("a text found nowhere moved the selection")
        xdo("key", "Escape")
        if not eventually(lambda: number_of("windows", "查找") == 0):
            fail("Escape did not end the find dialog")

    @step("disconnect")
    def _():
        # 断开客户端 closes the selected client (the first) and no other.
        click(1004, dx=20, dy=6)
        click(1010)
        if not sees_close(clients[0], HANG):
            fail("断开客户端 did not close the selected client")
        if not eventually(lambda: number_of("count", 1004) == 2):
            fail("the disconnected client is still listed")
        # The selection went with it: a second 断开客户端 closes no client never picked.
        if number_of("selected", 1004) != -1:
            fail("entry %s is selected after the selected client left"
                 % number_of("selected", 1004))
        for c in clients[1:]:
            drain(c)
            c.sendall(b"still here")
            if read_exactly(c, 7) != b"recv ok":
                fail("a client that was not selected lost its connection")

    @step("close-all")
    def _():
        started = time.monotonic()
        click(1002)
        for c in clients:
            if not sees_close(c, HANG):
                fail("关闭 left a client connected")
        print("  关闭: every client saw its close after %.0f ms"
              % ((time.monotonic() - started) * 1000), flush=True)
        if not eventually(lambda: number_of("count", 1004) == 0 and number_of("count", 1003) == 0
                          and number_of("enabled", 1001) == 1):
            fail("关闭 did not empty the lists and enable 监听")

    @step("exact-fill")
    def _():
        # Lines that fill the receive list exactly leave its end in view: the next is followed.
        listening()
        click(1012)
        filler = socket.create_connection(("127.0.0.1", state["port"]), timeout=HANG)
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

    @step("resize")
    def _():
        # Dragged larger, the controls take their shares of the extra size; dragged smaller than
        # the template, the dialog stops at the template's size.
        cw, ch = state["client"]
        ww, wh = state["window"]
        dx, dy = 300, 200
        drag_corner_to(ww + dx, wh + dy)
        if not eventually(lambda: numbers("client", 0) == [cw + dx, ch + dy]):
            fail("dragged %d x %d larger, the client area is %s, not %s"
                 % (dx, dy, numbers("client", 0), [cw + dx, ch + dy]))
        now = layout_now()
        for control, rule in RULES.items():
            want = expected_rect(state["layout"][control], rule, dx, dy)
            if now[control] != want:
                fail("control %d is at %s, not at %s" % (control, now[control], want))
        shot("5a-resized")
        drag_corner_to(ww - 150, wh - 100)
        if not eventually(lambda: numbers("client", 0) == [cw, ch]):
            fail("dragged smaller than the template, the client area is %s, not %s"
                 % (numbers("client", 0), [cw, ch]))
        if layout_now() != state["layout"]:
            fail("back at the template's size the controls are not where they started")

    @step("follow-hscroll")
    def _():
        # The sideways scroll bar that a long line brings takes a row's height from a list
        # showing its end: the lines after it are still followed.
        listening()
        click(1012)
        feeder = socket.create_connection(("127.0.0.1", state["port"]), timeout=HANG)
        clients.append(feeder)
        rows = number_of("rows", 1003)

        def line(text, n):
            feeder.sendall(text.encode())
            if read_exactly(feeder, 7) != b"recv ok":
                fail("the feeding client got no recv ok")
            if not eventually(lambda: number_of("count", 1003) == n):
                fail("line %d is not listed" % n)

        for i in range(rows - 1):
            line("short %d" % i, i + 1)
        line("L" + "0123456789" * 30 + "E", rows)
        if not eventually(lambda: numbers("hscroll", 1003)[1] == 1):
            fail("the long line brought no sideways scroll bar")
        for i in range(3):
            line("after %d" % i, rows + 1 + i)
            count = rows + 1 + i
            if not eventually(lambda: number_of("top", 1003) + number_of("rows", 1003) >= count):
                fail("line %d after the scroll bar came is not in view: top %d, %d whole rows"
                     % (count, number_of("top", 1003), number_of("rows", 1003)))
        shot("3b-followed-after-sideways-bar")
        # Made taller, filled, and made shorter again: its end still in view.
        ww, wh = state["window"]
        drag_corner_to(ww, wh + 200)
        if not eventually(lambda: numbers("client", 0)[1] == state["client"][1] + 200):
            fail("the dialog was not made taller")
        count = rows + 3
        while number_of("top", 1003) == 0 or count < rows + 20:
            count += 1
            line("taller %d" % count, count)
            if count > rows + 60:
                fail("the taller list did not scroll")
        drag_corner_to(ww, wh)
        if not eventually(lambda: numbers("client", 0) == state["client"]):
            fail("the dialog did not come back to the template's size")
        if not eventually(lambda: number_of("top", 1003) + number_of("rows", 1003) >= count):
            fail("made shorter, the list no longer shows its end: top %d, %d whole rows, %d lines"
                 % (number_of("top", 1003), number_of("rows", 1003), count))
        shot("3c-end-kept-after-shorter")
        click(1002)
        if not sees_close(feeder, HANG) or not eventually(lambda: number_of("enabled", 1001) == 1):
            fail("关闭 did not close the feeding client")

    @step("hscroll")
    def _():
        # A line longer than the list is wide gets the sideways scroll bar; scrolled, the list
        # shows another part of it. In hex the line is wider again.
        listening()
        click(1012)
        long_client = socket.create_connection(("127.0.0.1", state["port"]), timeout=HANG)
        clients.append(long_client)
        state["long_client"] = long_client
        # Wider than the list at the template's size, narrower than the list maximised.
        long_client.sendall(("L" + "0123456789" * 15 + "E").encode())
        read_exactly(long_client, 7)
        if not eventually(lambda: number_of("count", 1003) == 1):
            fail("the long line is not listed")
        width = numbers("client", 1003)[0]
        if not eventually(lambda: numbers("hscroll", 1003)[0] > width
                          and numbers("hscroll", 1003)[1] == 1):
            fail("a line wider than the list (%d px) has no sideways scroll: %s"
                 % (width, numbers("hscroll", 1003)))
        text_extent = numbers("hscroll", 1003)[0]
        click(1003, dy=5)
        x, y, w, h = numbers("rect", 1003)
        row = (x + 3, y + 3, w - 24, 14)
        time.sleep(0.3)
        plain = shot("row-plain", crop=row)
        xdo("key", "ctrl+h")
        hex_on = True
        try:
            if not eventually(lambda: numbers("hscroll", 1003)[0] > 2 * text_extent):
                fail("the hex line did not widen the scroll: %s" % numbers("hscroll", 1003))
            before = shot("row-before", crop=row)
            for _ in range(12):
                xdo("mousemove", x + w - 40, y + h - 9, "click", "1")
            time.sleep(0.5)
            after = shot("row-after", crop=row)
            shot("5b-hex-line-scrolled")
            if pixels_differ(before, after) == 0:
                fail("clicks in the sideways scroll bar left the line where it was")
            # Scrolled to its end and made wider, the list still ends at the line's end.
            ww, wh = state["window"]
            drag_corner_to(ww + 300, wh)
            if not eventually(lambda: numbers("client", 0)[0] == state["client"][0] + 300):
                fail("the dialog was not made wider")
            time.sleep(0.5)
            x2, y2, w2, h2 = numbers("rect", 1003)
            # Inside the focus rectangle's dotted edges: blank is one colour.
            end = shot("row-end-wider", crop=(x2 + w2 - 60, y2 + 6, 50, 8))
            colours = subprocess.run(["identify", "-format", "%k", end], capture_output=True,
                                     text=True).stdout.strip()
            shot("5b2-hex-line-end-wider")
            drag_corner_to(ww, wh)
            if not eventually(lambda: numbers("client", 0) == state["client"]):
                fail("the dialog did not come back to the template's size")
            if colours in ("", "1"):
                fail("made wider, the list shows blank past the end of the line")
            # Back to the text, the scroll fits the text again and shows its beginning.
            click(1003, dy=5)
            xdo("key", "ctrl+h")
            hex_on = False
            if not eventually(lambda: numbers("hscroll", 1003)[0] == text_extent):
                fail("back to the text the scroll width is %d, not the text's %d"
                     % (numbers("hscroll", 1003)[0], text_extent))
            time.sleep(0.3)
            if pixels_differ(plain, shot("row-plain-again", crop=row)) != 0:
                fail("back to the text the line is not shown from its beginning")
        finally:
            if hex_on:
                click(1003, dy=5)
                xdo("key", "ctrl+h")

    @step("maximise")
    def _():
        # Maximised, the dialog fills the work area and the controls follow: the long line,
        # scrolled sideways before, now fits and is shown whole; while 定时发送 runs the status
        # line tells of it in full.
        lx, ly, lw, lh = numbers("rect", 1003)
        for _ in range(4):
            xdo("mousemove", lx + lw - 40, ly + lh - 9, "click", "1")
        x, y, w, h = numbers("rect", 0)
        xdo("mousemove", x + 150, y + 10, "click", "--repeat", "2", "--delay", "80", "1")
        if not eventually(lambda: number_of("zoomed", 0) == 1):
            fail("a double click on the caption did not maximise the dialog")
        if not eventually(lambda: numbers("hscroll", 1003)[1] == 0):
            fail("maximised, the list keeps a sideways scroll for a line that fits: %s"
                 % numbers("hscroll", 1003))
        area = numbers("workarea")
        cw, ch = state["client"]
        mw, mh = numbers("client", 0)
        if mw <= cw + area[2] // 3 or mh <= ch + area[3] // 3:
            fail("maximised on %s the client area is only %d x %d" % (area, mw, mh))
        want = expected_rect(state["layout"][1003], RULES[1003], mw - cw, mh - ch)
        ox, oy = numbers("rect", 0)[:2]
        got = [v - o for v, o in zip(numbers("rect", 1003), (ox, oy, 0, 0))]
        if got != want:
            fail("maximised, the receive list is at %s, not at %s" % (got, want))
        # To every client: the long line's among them, whatever else an earlier step left.
        send_title = "发送给全部"
        context_menu(1004, "a")
        if not eventually(lambda: number_of("windows", send_title) == 1):
            fail("发送给全部(&A)… opened no send dialog")
        try:
            xdo("type", "tick")
            click(1026, window=send_title)
            xdo("key", "End", "shift+Home")
            xdo("type", "100")
            click(1027, window=send_title)
            if read_exactly(state["long_client"], 12) != b"tick" * 3:
                fail("定时发送 did not send every 100 ms")
            if not eventually(lambda: "定时发送" in (text_of(1013) or "")):
                fail("the status line does not tell of 定时发送: %r" % text_of(1013))
            time.sleep(1)
            status, status_width = text_of(1013), numbers("textwidth", 1013)[0]
            room = numbers("client", 1013)[0]
            print("  status line %r: %d px in %d px" % (status, status_width, room), flush=True)
            shot("5c-maximised-repeating")
            if status_width > room:
                fail("maximised, the status line is cut: %d px of text in %d" % (status_width,
                                                                                 room))
            click(1027, window=send_title)
        finally:
            recover()
        xdo("mousemove", 150, 10, "click", "--repeat", "2", "--delay", "80", "1")
        if not eventually(lambda: number_of("zoomed", 0) == 0):
            fail("a double click on the caption did not restore the dialog")
        if numbers("client", 0) != state["client"]:
            fail("restored, the client area is %s, not %s" % (numbers("client", 0),
                                                              state["client"]))
        click(1002)
        eventually(lambda: number_of("enabled", 1001) == 1)

    @step("about")
    def _():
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

    @step("send-failed")
    def _():
        # A peer that sends 3 MB and leaves: its replies fail, and one box tells of it.
        if "port" not in state:
            fail("no port was listened on")
        listening()
        if number_of("checked", 1009) != 1:
            click(1009, dx=6)
        flood = socket.create_connection(("127.0.0.1", state["port"]), timeout=HANG)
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

    @step("size-kept")
    def _():
        # A size set, Escape ends the program; started again, the dialog comes back that size.
        ww, wh = state["window"]
        drag_corner_to(ww + 200, wh + 120)
        if not eventually(lambda: numbers("client", 0) != state["client"]):
            fail("the dialog was not resized")
        size = numbers("client", 0)
        end_app_by_escape()
        start_app()
        if numbers("client", 0) != size:
            fail("started again, the client area is %s, not the %s it was left at"
                 % (numbers("client", 0), size))

    @step("escape-ends")
    def _():
        if app is None:
            start_app()
        end_app_by_escape()
finally:
    for c in clients:
        c.close()
    if app is not None:
        app.kill()
        app.wait()
    desk.close()

failed = [n for n, r in results if r != "ok"]
print("%d steps: %d ok, %d failed, %d skipped" % (
    len(results), len(results) - len(failed), sum(r == "FAIL" for _, r in results),
    sum(r == "SKIP" for _, r in results)), flush=True)
if failed or not results:
    print("FAIL: " + ", ".join(failed), flush=True)
    sys.exit(1)
print("lintara.exe passed every step", flush=True)
