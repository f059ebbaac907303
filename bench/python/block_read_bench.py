"""A MIFARE Classic block read through the Python package beside the same read from C, against
one paced simulator in one run: what the package adds to each call (ctypes, the argument checks,
the exception mapping, the bytes it returns), as wall time and as the calling thread's CPU time.

Run by build/release/bench/python_block_read_bench, which names the programs and folders."""

import argparse
import os
import statistics
import subprocess
import sys
import time

READS = 200
WARM_UP = 5
KEY_A1 = bytes.fromhex("A0A1A2A3A4A5")


def summary(samples_us):
    ordered = sorted(samples_us)
    return statistics.median(ordered), ordered[int(0.95 * (len(ordered) - 1) + 0.5)]


def c_reads(program, reads):
    out = subprocess.run([program, str(reads)], capture_output=True, text=True, check=True,
                         timeout=300).stdout.splitlines()
    return [float(v) for v in out[0].split()], float(out[1])


def timed(call, reads):
    for _ in range(WARM_UP):
        call()
    samples = []
    cpu = time.thread_time()
    for _ in range(reads):
        start = time.perf_counter()
        call()
        samples.append((time.perf_counter() - start) * 1e6)
    return samples, (time.thread_time() - cpu) * 1e6


def package_reads(corvane, reads):
    """The package's read, and the bare ctypes call under it (to tell the interpreter's share
    from the package's)."""
    with corvane.CardModule() as m:
        m.iso14443a.request()
        m.mifare.authenticate(4, key_a=KEY_A1)
        package = timed(lambda: m.mifare.read(4), reads)
        read = corvane._library.functions()["RF_ISO14443A_read"]
        buffer = corvane._library.response_buffer()
        bare = timed(lambda: read(4, buffer), reads)
    return package, bare


def main():
    parser = argparse.ArgumentParser()
    for name in ("c-program", "library", "sim", "cards", "testing", "package"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--reads", type=int, default=READS)
    args = parser.parse_args()
    os.environ["CORVANE_LIBRARY"] = args.library
    os.environ.pop("CORVANE_LOG", None)
    sys.path[:0] = [args.testing, args.package]
    import corvane
    from simulator import Simulator

    with Simulator(args.sim, ["classic1k.card"], card_dir=args.cards, paced=True) as sim:
        os.environ["CORVANE_DEVICE_DIR"] = sim.device_dir
        c_reads(args.c_program, WARM_UP)
        c_wall, c_cpu = c_reads(args.c_program, args.reads)
        (py_wall, py_cpu), (bare_wall, bare_cpu) = package_reads(corvane, args.reads)
    c_median, c_p95 = summary(c_wall)
    py_median, py_p95 = summary(py_wall)
    bare_median, bare_p95 = summary(bare_wall)
    print("MIFARE Classic block read, paced simulator at 115200 baud, %d reads each"
          % args.reads)
    print("                     median ms   p95 ms   CPU us/read (calling thread)")
    print("  C library (C)      %9.3f %8.3f %13.1f" % (c_median / 1e3, c_p95 / 1e3,
                                                       c_cpu / args.reads))
    print("  bare ctypes call   %9.3f %8.3f %13.1f" % (bare_median / 1e3, bare_p95 / 1e3,
                                                       bare_cpu / args.reads))
    print("  corvane (Python)   %9.3f %8.3f %13.1f" % (py_median / 1e3, py_p95 / 1e3,
                                                       py_cpu / args.reads))
    added = py_median - c_median
    print("  Python adds %.1f us per read at the median (%.2f%% of the C read; target under 5%%),"
          " %.1f us of CPU" % (added, 100 * added / c_median, (py_cpu - c_cpu) / args.reads))


if __name__ == "__main__":
    main()
