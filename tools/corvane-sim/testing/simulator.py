"""The simulator as a child process with a device directory of its own, for tests written in
Python (the tool's and the packages'). Leaving the `with` block stops it and removes the folder,
whatever the test did."""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

START_TIMEOUT_S = 20  # sanitized builds start slowly on a busy machine


class Simulator:
    def __init__(self, program, cards=(), barcode=None, card_dir=None, paced=False):
        # Unpaced by default: a paced module's bytes come on a user process's timers, and on a
        # busy machine a late wake leaves a gap that ends an answer after 10 ms, which no
        # module on a real line does. Benchmarks of the line's timing ask for pacing.
        self.paced = paced
        self.program = program
        self.cards = [os.path.join(card_dir, c) if card_dir else c for c in cards]
        self.barcode = barcode
        self.root = None
        self.process = None

    @property
    def device_dir(self):
        return os.path.join(self.root, "dev")

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="corvane-sim-")
        args = [self.program, "--device-dir", self.device_dir, "--log", "--stop-on-eof"]
        if not self.paced:
            args.append("--no-pacing")
        for card in self.cards:
            args += ["--card", card]
        if self.barcode is not None:
            args += ["--barcode", self.barcode]
        self._log = open(os.path.join(self.root, "sim.log"), "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self._log)
        line = b""
        deadline = time.monotonic() + START_TIMEOUT_S
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.process.stdout], [], [], max(left, 0))
            chunk = os.read(self.process.stdout.fileno(), 256) if ready else b""
            if not chunk:
                self.__exit__(None, None, None)
                raise RuntimeError("the simulator did not come up: " + self.log())
            line += chunk
        expected = "export CORVANE_DEVICE_DIR=%s\n" % self.device_dir
        if line.decode() != expected:
            self.__exit__(None, None, None)
            raise RuntimeError("unexpected first line: %r" % line)
        return self

    def __exit__(self, *exc):
        if self.process is not None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            for pipe in (self.process.stdin, self.process.stdout):
                pipe.close()
            self.process = None
            self._log.close()
        if self.root is not None:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None
        return False

    def log(self):
        with open(os.path.join(self.root, "sim.log"), "rb") as f:
            return f.read().decode(errors="replace")

    def log_with(self, text, timeout_s=10):
        """The log once it holds `text` (or at the deadline): the simulator handles driver
        records while the library goes on, so their lines may come after the call returned."""
        deadline = time.monotonic() + timeout_s
        log = self.log()
        while text not in log and time.monotonic() < deadline:
            time.sleep(0.01)
            log = self.log()
        return log
