#!/usr/bin/env python3
"""pty_peer_under_wine.py - runs a Windows test program under wine with COM4 a pseudo-terminal
whose far end this script plays: bytes it gets come back 30 ms later, and "?line\\n" is answered
with the line's settings as Linux sees them on the terminal ("115200 115200 8N1 raw\\n").

    pty_peer_under_wine.py PROGRAM.exe [ARGS...]

The program runs in a prefix of its own (tools/wine/copy-prefix.sh)."""

import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
WINE_TOOLS = os.path.join(ROOT, "tools", "wine")
TEMPLATE = os.environ.get("CORVANE_WINE_TEMPLATE", os.path.join(ROOT, "build", "wineprefix"))
ECHO_DELAY_S = 0.03

SPEEDS = {getattr(termios, name): int(name[1:]) for name in dir(termios)
          if name.startswith("B") and name[1:].isdigit()}


def line_settings(fd):
    iflag, _, cflag, lflag, ispeed, ospeed, _ = termios.tcgetattr(fd)
    size = "8" if cflag & termios.CSIZE == termios.CS8 else "?"
    parity = "E" if cflag & termios.PARENB else "N"
    stop = "2" if cflag & termios.CSTOPB else "1"
    flow = []
    if cflag & termios.CRTSCTS:
        flow.append("rtscts")
    if iflag & (termios.IXON | termios.IXOFF):
        flow.append("xonxoff")
    mode = "cooked" if lflag & (termios.ICANON | termios.ECHO) else "raw"
    words = [str(SPEEDS.get(ospeed, ospeed)), str(SPEEDS.get(ispeed, ispeed)),
             size + parity + stop] + flow + [mode]
    return (" ".join(words) + "\n").encode()


def peer(master, slave, stop):
    pending = []  # (due, bytes)
    command = b""
    while not stop.is_set():
        timeout = max(0.0, min([d for d, _ in pending], default=time.monotonic() + 0.05)
                      - time.monotonic())
        ready, _, _ = select.select([master], [], [], timeout)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                chunk = b""
            for byte in chunk:
                if command or byte == ord("?"):
                    command += bytes([byte])
                    if byte == ord("\n"):
                        if command == b"?line\n":
                            os.write(master, line_settings(slave))
                        command = b""
                else:
                    pending.append((time.monotonic() + ECHO_DELAY_S, bytes([byte])))
        now = time.monotonic()
        due = b"".join(b for d, b in pending if d <= now)
        pending = [(d, b) for d, b in pending if d > now]
        if due:
            os.write(master, due)


def main():
    master, slave = pty.openpty()
    # No flush: a request that comes early must not be dropped.
    tty.setraw(master, termios.TCSANOW)
    work = tempfile.mkdtemp(prefix="corvane-pty-peer-")
    stop = threading.Event()
    thread = threading.Thread(target=peer, args=(master, slave, stop), daemon=True)
    prefix = os.path.join(work, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    try:
        subprocess.run([os.path.join(WINE_TOOLS, "copy-prefix.sh"), TEMPLATE, prefix], check=True)
        com4 = os.path.join(prefix, "dosdevices", "com4")
        if os.path.lexists(com4):
            os.remove(com4)
        os.symlink(os.ttyname(slave), com4)
        thread.start()
        # wine's chatter, and the wineserver's hang-up reports, to a file.
        with open(os.path.join(work, "wine.log"), "wb") as wine_log:
            done = subprocess.run([os.path.join(WINE_TOOLS, "run.sh")] + sys.argv[1:], env=env,
                                  stderr=wine_log, timeout=600)
        return done.returncode
    finally:
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        stop.set()
        if thread.is_alive():
            thread.join()
        os.close(master)
        os.close(slave)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
