"""What the tests of lintara.exe under wine share: a copy of the test prefix and a private X
server (a desktop of their own), ui_probe's answers about the windows, real input through
xdotool, screenshots, and the Linux side's sockets."""
import os
import shutil
import socket
import subprocess
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../.."))
RUN_SH = os.path.join(ROOT, "tools/wine/run.sh")
HANG = 20.0  # seconds: a bound that only detects a hang


class Failed(Exception):
    pass


def fail(message):
    raise Failed(message)


def eventually(pred, bound=HANG, step=0.1):
    until = time.monotonic() + bound
    while time.monotonic() < until:
        if pred():
            return True
        time.sleep(step)
    return pred()


def hexed(title):
    return title.encode("utf-8").hex()


class Desktop:
    """WORK emptied, a copy of the prefix in WORK/prefix, screenshots in WORK/shots, and an X
    server of its own until close()."""

    def __init__(self, work, probe):
        self.probe = probe
        shutil.rmtree(work, ignore_errors=True)
        self.shots = os.path.join(work, "shots")
        os.makedirs(self.shots)
        template = os.environ.get("WINEPREFIX_TEMPLATE", os.path.join(ROOT, "build/wineprefix"))
        self.prefix = os.path.join(work, "prefix")
        subprocess.run([os.path.join(ROOT, "tools/wine/copy-prefix.sh"), template, self.prefix],
                       check=True)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            c = os.read(read_end, 1)
            if not c:
                break
            number += c
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, WINEPREFIX=self.prefix,
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def close(self):
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=self.env)
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.prefix, ignore_errors=True)

    def start(self, exe, **popen):
        return subprocess.Popen([RUN_SH, exe], env=dict(self.env, **popen.pop("env", {})),
                                **popen)

    def ui(self, *args, bound=HANG, hang_ok=False):
        """ui_probe's answer, None when it found nothing; a hang fails unless hang_ok."""
        try:
            r = subprocess.run([RUN_SH, self.probe] + [str(a) for a in args], env=self.env,
                               capture_output=True, text=True, timeout=bound)
        except subprocess.TimeoutExpired:
            if hang_ok:
                return None
            fail("ui_probe %s hung: the dialog answers no messages" % " ".join(map(str, args)))
        return r.stdout.strip() if r.returncode == 0 else None

    def number_of(self, *args):
        if args[0] == "windows":
            args = ("windows", hexed(args[1]))
        out = self.ui(*args)
        return int(out) if out not in (None, "") else None

    def numbers(self, *args):
        out = self.ui(*args)
        if out is None:
            fail("ui_probe %s found nothing" % " ".join(map(str, args)))
        return [int(v) for v in out.split()]

    def text_of(self, control, window=None):
        out = self.ui("text", control, *([hexed(window)] if window else []))
        return bytes.fromhex(out).decode("utf-8") if out is not None else None

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def click(self, control, dx=None, dy=None, window=None):
        """A click on a control of the window titled window (the dialog when None), at its
        middle or dx, dy from its top left."""
        where = self.ui("rect", control, *([hexed(window)] if window else []))
        if where is None:
            fail("no control %s in %s" % (control, window or "the dialog"))
        x, y, w, h = (int(v) for v in where.split())
        self.xdo("mousemove", x + (w // 2 if dx is None else dx),
                 y + (h // 2 if dy is None else dy), "click", "1")

    def shot(self, name, crop=None):
        """The screen, or crop (x, y, w, h) of it, in the shots folder; the path."""
        path = os.path.join(self.shots, name + ".png")
        extra = ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1])] if crop else []
        subprocess.run(["import", "-display", self.display, "-window", "root"] + extra + [path],
                       env=self.env, check=True)
        if not crop:
            print("screenshot " + path, flush=True)
        return path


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
