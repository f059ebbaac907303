#!/usr/bin/env python3
"""roundtrip_under_wine.py - the round-trip benchmark's Linux build and its Windows build under
wine, one after the other against a fresh paced simulator each, and their medians side by side
against the same floors: what wine (and the Win32 layer under it) adds per command.

    roundtrip_under_wine.py LINUX_BENCH WINDOWS_BENCH SIMULATOR

The Windows build runs in a prefix of its own (tools/wine/copy-prefix.sh) whose COM4 is the
simulator's pseudo-terminal, with CORVANE_DEVICE_DIR naming the simulator's folder as Z:\\..."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "corvane-sim", "testing"))
from simulator import Simulator  # noqa: E402

CARDS = os.path.join(ROOT, "tools", "corvane-sim", "cards")
WINE_TOOLS = os.path.join(ROOT, "tools", "wine")
TEMPLATE = os.path.join(ROOT, "build", "wineprefix")
SIM_CARDS = ["classic1k.card", "iso15693.card"]
BARCODE = "4006381333931"  # as the benchmark expects


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_linux(bench):
    # The Linux build starts its own simulator.
    return subprocess.run([bench], capture_output=True, text=True, timeout=600)


def run_windows(bench, simulator, work):
    with Simulator(simulator, SIM_CARDS, barcode=BARCODE, card_dir=CARDS, paced=True) as sim:
        prefix = os.path.join(work, "prefix")
        subprocess.run([os.path.join(WINE_TOOLS, "copy-prefix.sh"), TEMPLATE, prefix], check=True)
        com4 = os.path.join(prefix, "dosdevices", "com4")
        if os.path.lexists(com4):
            os.remove(com4)
        os.symlink(os.path.realpath(os.path.join(sim.device_dir, "COM4")), com4)
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=",
                   CORVANE_DEVICE_DIR=windows_path(sim.device_dir))
        env.pop("DISPLAY", None)
        env.pop("CORVANE_LOG", None)
        # wine's chatter, and the wineserver's hang-up reports when the pty goes, to a file.
        with open(os.path.join(work, "wine.log"), "wb") as wine_log:
            try:
                done = subprocess.run([os.path.join(WINE_TOOLS, "run.sh"), bench], env=env,
                                      stdout=subprocess.PIPE, stderr=wine_log, text=True,
                                      timeout=600)
            finally:
                subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env,
                               stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            sys.stderr.write(sim.log())
        return done


def medians(output):
    """{section: (floor, library median)} from the benchmark's own lines."""
    found = {}
    section = None
    floor = None
    for line in output.splitlines():
        if not line.startswith(" "):
            section = line.split(",")[0].split(" over ")[0].strip()
            floor = None
            continue
        m = re.search(r"floor: .*= ([\d.]+) ms", line)
        if m:
            floor = float(m.group(1))
        m = re.match(r"\s+this library\s+median\s+([\d.]+) ms", line)
        if m and section is not None and floor is not None:
            found[section] = (floor, float(m.group(1)))
    return found


def main():
    linux_bench, windows_bench, simulator = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="corvane-wine-bench-")
    try:
        linux = run_linux(linux_bench)
        windows = run_windows(windows_bench, simulator, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("-- the Windows build under wine:")
    sys.stdout.write(windows.stdout.replace("\r\n", "\n"))
    if linux.returncode != 0 or windows.returncode != 0:
        sys.stdout.write(linux.stdout + linux.stderr)
        print(f"FAILED: Linux {linux.returncode}, Windows under wine {windows.returncode}")
        return 1
    a = medians(linux.stdout)
    b = medians(windows.stdout.replace("\r\n", "\n"))
    print("-- medians per command (a sequence for ISO/IEC 15693), run one after the other:")
    print(f"  {'':44} {'floor':>9} {'Linux':>9} {'wine':>9} {'wine adds':>10}")
    for section, (floor, median) in a.items():
        if section not in b:
            print(f"  {section}: no figure under wine")
            return 1
        wine = b[section][1]
        print(f"  {section:44} {floor:9.3f} {median:9.3f} {wine:9.3f} {wine - median:+10.3f}"
              f"  (wine {wine / floor:.2f} x floor)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
