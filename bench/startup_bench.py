#!/usr/bin/env python3
"""Start-up cost: `vqhost --headless 0` on the demo game against `vqhost --help`.

Both commands load the same program and its libraries; the first also boots the game (guest
memory, the library, its initialisers, SDL, the native Init) and runs no frame. They are run in
alternation so that a busy moment of the machine weighs on both alike. Prints the median wall
time and the peak resident memory of each and their ratios; asserts nothing.

    bench/startup_bench.py [--build build] [--runs 40]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(argv, cwd):
    """Wall time in seconds and peak resident size in KiB of one run of argv."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{' '.join(argv)} exited with {child.returncode}")
    return elapsed, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--runs", type=int, default=40, help="runs of each command (default: 40)")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    host = os.path.join(build, "vqhost")
    demo = os.path.join(build, "demo")
    for needed in (host, os.path.join(demo, "demo.apk")):
        if not os.path.exists(needed):
            sys.exit(f"missing {needed}: build first (cmake --build {args.build})")

    with tempfile.TemporaryDirectory() as work:
        boot = [host, "--apk", os.path.join(demo, "demo.apk"), "--data", os.path.join(demo, "data"),
                "--save", os.path.join(work, "save"), "--headless", "0"]
        help_only = [host, "--help"]
        runs = {"boot": [], "help": []}
        # One warm-up of each fills the page cache; it is not counted.
        run_once(boot, work)
        run_once(help_only, work)
        for _ in range(max(1, args.runs)):
            runs["boot"].append(run_once(boot, work))
            runs["help"].append(run_once(help_only, work))

    def medians(samples):
        return statistics.median(t for t, _ in samples), statistics.median(r for _, r in samples)

    boot_time, boot_rss = medians(runs["boot"])
    help_time, help_rss = medians(runs["help"])
    print(f"start-up, median of {max(1, args.runs)} runs each, in alternation")
    print(f"  {'command':<28} {'wall ms':>9} {'peak RSS MiB':>13}")
    print(f"  {'vqhost --headless 0 (demo)':<28} {boot_time * 1000:9.1f} {boot_rss / 1024:13.1f}")
    print(f"  {'vqhost --help':<28} {help_time * 1000:9.1f} {help_rss / 1024:13.1f}")
    print(f"  time ratio {boot_time / help_time:.2f} (target at most 1.25), "
          f"RSS ratio {boot_rss / help_rss:.2f} (target at most 1.3)")


if __name__ == "__main__":
    main()
