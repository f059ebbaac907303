"""corvane for Windows end to end, under wine against the Linux simulator: the example program
and corvane.exe give the answers the Linux build gives against the same simulator, and the
simulator's log shows the same driver records and frames for both.

The Windows programs run in a copy of the booted test prefix whose COM4 is the simulator's
pseudo-terminal; CORVANE_DEVICE_DIR names the simulator's folder as wine sees it (Z:\\...), so
the driver's records go to its MIO1.

Environment (set by CMake): CORVANE_WIN_CLI, CORVANE_WIN_DEMO, CORVANE_WIN_DLL_DIR,
CORVANE_LINUX_BUILDS (Linux build folders to look in, ':' between them), CORVANE_SIM_CARDS,
CORVANE_SIM_TESTING, CORVANE_WINE_TOOLS, CORVANE_WINE_TEMPLATE."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.environ["CORVANE_SIM_TESTING"])
from simulator import Simulator  # noqa: E402

CARDS = os.environ["CORVANE_SIM_CARDS"]
WINE_TOOLS = os.environ["CORVANE_WINE_TOOLS"]
TEMPLATE = os.environ["CORVANE_WINE_TEMPLATE"]
BARCODE = "4006381333931"
KEY_A1 = "--key=A:A0A1A2A3A4A5"


def linux_build():
    """The first Linux build folder that holds the simulator, the tool and the example."""
    wanted = ("tools/corvane-sim/corvane-sim", "tools/corvane-cli/corvane",
              "corvane/examples/corvane_demo")
    folders = [f for f in os.environ["CORVANE_LINUX_BUILDS"].split(":") if f]
    for folder in folders:
        if all(os.access(os.path.join(folder, w), os.X_OK) for w in wanted):
            return [os.path.join(folder, w) for w in wanted]
    raise RuntimeError(
        "no Linux build with the simulator, the tool and the example in any of: "
        + ", ".join(folders)
        + " (build the debug preset first: cmake --preset debug && cmake --build --preset debug;"
        + " make test does)")


RECORD = re.compile(r"^(MIO1 |COM4>|COM4<)\s+((?:[0-9A-F]{2} )*[0-9A-F]{2})")


def records(log):
    """The driver records and frames of the simulator's log, without its comments (which tell
    the simulator's state, and that lasts from one program to the next)."""
    return [" ".join(m.groups()) for m in map(RECORD.match, log.splitlines()) if m]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def text(output):
    # The C runtime writes LF as CR LF to a pipe.
    return output.replace("\r\n", "\n")


class Side:
    """One build's way of running a program: its environment and its command line."""

    def __init__(self, name, command, env, stderr=subprocess.PIPE):
        self.name = name
        self.command = command
        self.env = env
        self.stderr = stderr

    def run(self, program, *args):
        done = subprocess.run(self.command(program) + list(args), env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=self.stderr, timeout=120)
        return done.returncode, text(done.stdout.decode(errors="replace"))


class WindowsAgainstLinux(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sim_program, cls.linux_cli, cls.linux_demo = linux_build()
        cls.root = tempfile.mkdtemp(prefix="corvane-wine-e2e-")
        cards = sorted(f for f in os.listdir(CARDS) if f.endswith(".card"))
        cls.sim = Simulator(sim_program, cards, barcode=BARCODE, card_dir=CARDS).__enter__()
        try:
            cls.prepare()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def prepare(cls):
        # A prefix of our own whose COM4 is the simulator's pty.
        cls.prefix = os.path.join(cls.root, "prefix")
        subprocess.run([os.path.join(WINE_TOOLS, "copy-prefix.sh"), TEMPLATE, cls.prefix],
                       check=True)
        com4 = os.path.join(cls.prefix, "dosdevices", "com4")
        if os.path.lexists(com4):
            os.remove(com4)
        os.symlink(os.path.realpath(os.path.join(cls.sim.device_dir, "COM4")), com4)
        # The backlight key exists on both sides; the library never creates it.
        with open(os.path.join(cls.prefix, "user.reg"), "a", encoding="ascii") as reg:
            reg.write("\n[ControlPanel\\\\BackLight] 0\n")
        config = os.path.join(cls.root, "config")
        os.makedirs(os.path.join(config, "corvane", "HKEY_CURRENT_USER", "ControlPanel",
                                 "BackLight"))

        base = {k: v for k, v in os.environ.items() if not k.startswith("CORVANE_LOG")}
        linux_env = dict(base, CORVANE_DEVICE_DIR=cls.sim.device_dir, XDG_CONFIG_HOME=config)
        # wine's own chatter, and the wineserver's flood of hang-up reports when the simulator
        # lets go of the pty, go to a file.
        cls.wine_log = open(os.path.join(cls.root, "wine.log"), "wb")
        windows_env = dict(base, WINEPREFIX=cls.prefix, WINEDEBUG="-all",
                           WINEDLLOVERRIDES="mscoree,mshtml=",
                           WINEPATH=windows_path(os.environ["CORVANE_WIN_DLL_DIR"]),
                           CORVANE_DEVICE_DIR=windows_path(cls.sim.device_dir))
        windows_env.pop("DISPLAY", None)
        run_sh = os.path.join(WINE_TOOLS, "run.sh")
        cls.linux = Side("Linux", lambda p: [p], linux_env)
        cls.windows = Side("Windows", lambda p: [run_sh, p], windows_env, cls.wine_log)
        cls.programs = {
            "cli": {"Linux": cls.linux_cli, "Windows": os.environ["CORVANE_WIN_CLI"]},
            "demo": {"Linux": cls.linux_demo, "Windows": os.environ["CORVANE_WIN_DEMO"]},
        }

    @classmethod
    def tearDownClass(cls):
        prefix = getattr(cls, "prefix", None)
        if prefix is not None and os.path.isdir(prefix):
            # Ends this prefix's wineserver before the pty goes away.
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=dict(os.environ,
                           WINEPREFIX=prefix), stderr=subprocess.DEVNULL)
        cls.sim.__exit__(None, None, None)
        if getattr(cls, "wine_log", None) is not None:
            cls.wine_log.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def settled_log(self):
        """The simulator's log once it has stopped growing: it handles the driver's records
        while the program goes on."""
        log = self.sim.log()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            time.sleep(0.15)
            later = self.sim.log()
            if later == log:
                break
            log = later
        return log

    def run_both(self, program, *args):
        """Runs the program on both sides; their exit status, output and the simulator's log
        lines each run added."""
        results = {}
        for side in (self.linux, self.windows):
            before = len(self.settled_log())
            status, out = side.run(self.programs[program][side.name], *args)
            results[side.name] = (status, out, self.settled_log()[before:])
        return results

    def assertSameAnswers(self, program, *args, status=0):
        got = self.run_both(program, *args)
        linux, windows = got["Linux"], got["Windows"]
        self.assertEqual(linux[0], status, linux[1])
        self.assertNotEqual(linux[1], "")
        self.assertEqual(windows[0], linux[0], windows[1])
        self.assertEqual(windows[1], linux[1])
        self.assertIn("MIO1  04 00", records(linux[2]))
        self.assertEqual(records(windows[2]), records(linux[2]))
        return linux[1]

    def test_example_program(self):
        out = self.assertSameAnswers("demo")
        self.assertIn("success", out)

    def test_scan(self):
        out = self.assertSameAnswers("cli", "--json", "scan")
        self.assertIn('"family": "iso14443a"', out)

    def test_mifare_block_read(self):
        out = self.assertSameAnswers("cli", "--json", "mifare", "read", "4", KEY_A1)
        self.assertIn('"result": 0', out)

    def test_apdu(self):
        out = self.assertSameAnswers("cli", "--json", "apdu", "--card", "b", "00A40000020015",
                                     "00B0000004")
        self.assertIn('"response": "010203049000"', out)

    def test_gps(self):
        # MIO1 is the simulator's FIFO: the tool looks for it as the library opens it.
        for state in ("on", "off"):
            with self.subTest(state=state):
                out = self.assertSameAnswers("cli", "--json", "gps", state)
                self.assertEqual(json.loads(out), {"result": 0, "gps": state})

    def windows_error(self, *args, env=None):
        side = self.windows if env is None else Side("Windows", self.windows.command, env,
                                                     self.wine_log)
        status, out = side.run(self.programs["cli"]["Windows"], "--json", *args)
        return status, json.loads(out.strip().splitlines()[-1])["error"]

    def test_what_the_library_opens_is_named(self):
        # COM4 is \\.\COM4 whether or not there is a device folder; without one, the driver is
        # \\.\MIO1 (which wine has not) and no folder is asked for.
        com4 = os.path.join(self.prefix, "dosdevices", "com4")
        target = os.readlink(com4)
        no_folder = {k: v for k, v in self.windows.env.items() if k != "CORVANE_DEVICE_DIR"}
        missing_port = "cannot open the card module: its serial port \\\\.\\COM4 does not exist"
        os.remove(com4)
        try:
            for env in (None, no_folder):
                with self.subTest(device_folder=env is None):
                    self.assertEqual(self.windows_error("version", env=env), (2, missing_port))
        finally:
            os.symlink(target, com4)
        self.assertEqual(self.windows_error("gps", "on", env=no_folder),
                         (2, "the multi-I/O driver \\\\.\\MIO1 is not there"))

    def test_help_names_the_windows_places(self):
        for args, wanted in ((["--help"], ["\\\\.\\COM4", "\\\\.\\MIO1"]),
                             (["backlight", "--help"],
                              ["HKEY_CURRENT_USER\\ControlPanel\\BackLight",
                               "reg add HKCU\\ControlPanel\\BackLight /f"])):
            with self.subTest(args=args):
                status, out = self.windows.run(self.programs["cli"]["Windows"], *args)
                self.assertEqual(status, 0, out)
                for text in wanted:
                    self.assertIn(text, out)
                for linux in ("/dev/corvane", ".config", "XDG_CONFIG_HOME"):
                    self.assertNotIn(linux, out)

    def test_backlight(self):
        # Settings touch no device: the outputs compare, the simulator's log stays as it was.
        for args in (("--json", "backlight", "7"), ("--json", "backlight")):
            got = self.run_both("cli", *args)
            self.assertEqual(got["Linux"][0], 0, got["Linux"][1])
            self.assertEqual(got["Windows"][:2], got["Linux"][:2])
            self.assertEqual(got["Windows"][2], "")
        self.assertIn('"level": 7', got["Windows"][1])

    def test_backlight_missing_or_of_another_type_is_refused(self):
        # No key, and what reg.exe stores under the value: each is refused, and the tool names
        # the registry and its reg add line, not the Linux folder.
        run_sh = os.path.join(WINE_TOOLS, "run.sh")
        key = "HKCU\\ControlPanel\\BackLight"

        def reg(kind, data):
            subprocess.run([run_sh, "reg", "add", key, "/v", "BattLightLever", "/t", kind, "/d",
                            data, "/f"], env=self.windows.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=self.wine_log, check=True,
                           timeout=120)

        try:
            # Without the key: the line that creates it, not a folder's mkdir.
            subprocess.run([run_sh, "reg", "delete", key, "/f"], env=self.windows.env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=self.wine_log, check=True, timeout=120)
            for args in (["backlight"], ["backlight", "5"]):
                with self.subTest(args=args):
                    status, error = self.windows_error(*args)
                    self.assertEqual(status, 1, error)
                    self.assertEqual(error, "there is no backlight settings key "
                                     "HKEY_CURRENT_USER\\ControlPanel\\BackLight; create it "
                                     "with: reg add HKCU\\ControlPanel\\BackLight /f")
            for kind, data in (("REG_SZ", "7"), ("REG_QWORD", "7"), ("REG_BINARY", "0700000000"),
                               ("REG_DWORD", "0xFFFFFFFF")):
                with self.subTest(kind=kind, data=data):
                    reg(kind, data)
                    status, out = self.windows.run(self.programs["cli"]["Windows"], "--json",
                                                   "backlight")
                    self.assertEqual(status, 1, out)
                    error = json.loads(out.strip().splitlines()[-1])["error"]
                    self.assertIn("HKEY_CURRENT_USER\\ControlPanel\\BackLight\\BattLightLever",
                                  error)
                    self.assertIn("reg add", error)
                    self.assertNotIn(".config", error)
        finally:
            reg("REG_DWORD", "7")


if __name__ == "__main__":
    unittest.main()
