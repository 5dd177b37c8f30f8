#!/usr/bin/env python3
"""CPU cost per frame of the demo game: headless, in a paced window, and the band scaling.

Prints, each next to its target, for the demo game (build/demo):
  - a headless run of --frames frames on one core (the process pinned to it) and on every core
    the process may use: CPU seconds per frame and wall time, and the ratios all/one;
  - a timed --soft run of --seconds seconds in a real window (SDL's X11 driver, so the DISPLAY
    of the Xvfb it runs under), paced at the default 60 fps: frames, frame rate, CPU seconds per
    frame and cores used (CPU time over wall time, start-up included);
  - the game frame of bench_gl with N band threads against one thread, quiet (2 threads pinned
    to 2 cores, and 8 threads on 8 cores) and with every core busy (one spinning process per
    processor beside it).
With --compare DIR every measurement also runs on the build in DIR (an older build, say), in
alternation with this one, and both columns are printed side by side. Asserts nothing.

    xvfb-run -a -s "-screen 0 1920x1080x24" bench/frame_cost_bench.py [--build build]
        [--compare build-before] [--frames 2000] [--seconds 10] [--runs 3]

Without a DISPLAY the window run is skipped. Numbers from a machine busy with other work are
not worth comparing (the load average is printed before and after).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


TICKS = os.sysconf("SC_CLK_TCK")


def thread_times(pid, seen):
    """Adds the CPU seconds of each thread of pid, by thread id, to seen {tid: (name, seconds)}."""
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        seen[tid] = (name, (int(fields[11]) + int(fields[12])) / TICKS)  # utime, stime


def measure(argv, cwd, cpus=None, env=None, threads=None):
    """Runs argv; returns (wall seconds, CPU seconds of the process and its threads, stderr).
    With a dict for threads, the threads' CPU times are sampled into it every 50 ms while the
    process runs (what a thread spends after the last sample is missed)."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        child = subprocess.Popen(
            argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
            preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        if threads is not None:
            while True:
                thread_times(child.pid, threads)
                done, status, usage = os.wait4(child.pid, os.WNOHANG)
                if done:
                    break
                time.sleep(0.05)
        else:
            _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        err.seek(0)
        text = err.read().decode(errors="replace")
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(argv)} exited with {code}:\n{text[-2000:]}")
    return wall, usage.ru_utime + usage.ru_stime, text


class Build:
    def __init__(self, folder, work):
        self.folder = os.path.abspath(folder)
        self.host = os.path.join(self.folder, "vqhost")
        self.bench_gl = os.path.join(self.folder, "bench", "bench_gl")
        demo = os.path.join(self.folder, "demo")
        for needed in (self.host, self.bench_gl, os.path.join(demo, "demo.apk")):
            if not os.path.exists(needed):
                sys.exit(f"missing {needed}: build first (cmake --build {folder})")
        self.game = [self.host, "--apk", os.path.join(demo, "demo.apk"), "--data", os.path.join(demo, "data"),
                     "--save", os.path.join(work, os.path.basename(self.folder) + "-save")]

    def headless(self, frames, cpus, work):
        wall, cpu, _ = measure(self.game + ["--headless", str(frames)], work, cpus)
        return wall, cpu

    def window(self, seconds, work):
        env = dict(os.environ, SDL_VIDEODRIVER="x11")
        threads = {}
        wall, cpu, text = measure(self.game + ["--soft", "--run-seconds", str(seconds)], work, env=env,
                                  threads=threads)
        found = re.search(r"self-test: (\d+) frames in [0-9.]+s \(([0-9.]+) fps\)", text)
        if not found:
            sys.exit(f"no self-test line from the window run:\n{text[-2000:]}")
        # Mesa's software driver (llvmpipe under Xvfb) draws the presented frame on threads of
        # its own; the rest are the host's: the game, the rasteriser's bands, sound.
        driver = sum(t for name, t in threads.values() if name.startswith("llvmpipe"))
        return wall, cpu, int(found.group(1)), float(found.group(2)), driver

    def game_frame_scaling(self, threads, cpus, work, iterations):
        """(1-thread ms, N-thread ms) of bench_gl's game frame."""
        argv = [self.bench_gl, "--host-only", "--only", "game frame", "--threads", str(threads),
                "--iterations", str(iterations)]
        with tempfile.TemporaryFile() as out:
            subprocess.run(argv, cwd=work, stdout=out, stderr=subprocess.DEVNULL, check=True,
                           preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
            out.seek(0)
            text = out.read().decode(errors="replace")
        found = re.search(r"^\s+game frame[^\n]*?\s([0-9.]+)\s+([0-9.]+)\s+[0-9.]+", text, re.M)
        if not found:
            sys.exit(f"no game frame line from bench_gl:\n{text}")
        return float(found.group(1)), float(found.group(2))


class Spinners:
    """One busy process per processor, for as long as the block runs."""

    def __init__(self, count):
        self.count = count
        self.children = []

    def __enter__(self):
        for _ in range(self.count):
            self.children.append(subprocess.Popen([sys.executable, "-c", "while True: pass"]))
        time.sleep(0.5)
        return self

    def __exit__(self, *_):
        for child in self.children:
            child.kill()
        for child in self.children:
            child.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--compare", help="a second build folder, measured the same way beside it")
    parser.add_argument("--frames", type=int, default=2000, help="frames of each headless run (default: 2000)")
    parser.add_argument("--seconds", type=float, default=10, help="length of the window run (default: 10)")
    parser.add_argument("--runs", type=int, default=3, help="runs of each measurement, medians (default: 3)")
    parser.add_argument("--iterations", type=int, default=60, help="bench_gl runs per figure (default: 60)")
    args = parser.parse_args()

    allowed = sorted(os.sched_getaffinity(0))
    one, all_cores = {allowed[0]}, set(allowed)
    two = set(allowed[:2])
    runs = max(1, args.runs)
    with tempfile.TemporaryDirectory() as work:
        builds = [Build(args.build, work)]
        if args.compare:
            builds.append(Build(args.compare, work))
        names = [os.path.basename(b.folder) for b in builds]
        load_before = os.getloadavg()

        # Every figure is the median of its runs; the builds take turns, so that a busy moment of
        # the machine weighs on each alike.
        def medians(measure_one):
            samples = [[] for _ in builds]
            for _ in range(runs):
                for i, build in enumerate(builds):
                    samples[i].append(measure_one(build))
            return [tuple(statistics.median(s[k] for s in per) for k in range(len(per[0]))) for per in samples]

        for b in builds:  # a warm-up run fills the page cache
            b.headless(10, None, work)
        headless_one = medians(lambda b: b.headless(args.frames, one, work))
        headless_all = medians(lambda b: b.headless(args.frames, all_cores, work))
        window = medians(lambda b: b.window(args.seconds, work)) if os.environ.get("DISPLAY") else None
        quiet2 = medians(lambda b: b.game_frame_scaling(2, two, work, args.iterations)) if len(two) == 2 else None
        quiet8 = medians(lambda b: b.game_frame_scaling(8, all_cores, work, args.iterations))
        with Spinners(os.cpu_count() or len(allowed)):
            busy8 = medians(lambda b: b.game_frame_scaling(8, all_cores, work, args.iterations))
        load_after = os.getloadavg()

    print(f"demo frame cost, median of {runs} run(s); {len(allowed)} processors; "
          f"load average {load_before[0]:.2f} before, {load_after[0]:.2f} after")
    head = "".join(f" {n:>18}" for n in names)
    print(f"  {'measure':<52}{head}  target")

    def row(what, values, target=""):
        print(f"  {what:<52}" + "".join(f" {v:>18}" for v in values) + (f"  {target}" if target else ""))

    frames = args.frames
    print(f"headless, {frames} frames")
    row("one core: CPU ms per frame", [f"{c / frames * 1000:.3f}" for _, c in headless_one])
    row("one core: wall s", [f"{w:.2f}" for w, _ in headless_one])
    row(f"{len(allowed)} cores: CPU ms per frame", [f"{c / frames * 1000:.3f}" for _, c in headless_all])
    row(f"{len(allowed)} cores: wall s", [f"{w:.2f}" for w, _ in headless_all])
    row("CPU all cores / one core", [f"{a[1] / o[1]:.2f}" for a, o in zip(headless_all, headless_one)],
        "at most 1.5")
    row("wall all cores / one core", [f"{a[0] / o[0]:.2f}" for a, o in zip(headless_all, headless_one)],
        "at most 0.6")
    if window:
        print(f"--soft window under X, paced (default 60 fps), {args.seconds:g} s")
        row("frames", [f"{f:.0f}" for _, _, f, _, _ in window], "the same for every build")
        row("frame rate (fps)", [f"{r:.1f}" for _, _, _, r, _ in window], "60")
        row("CPU ms per frame", [f"{c / f * 1000:.3f}" for _, c, f, _, _ in window])
        row("cores (CPU / wall)", [f"{c / w:.2f}" for w, c, _, _, _ in window], "at most 0.5")
        row("  of which the GL driver's threads (llvmpipe)", [f"{d / w:.2f}" for w, _, _, _, d in window])
        row("  of which the host's own threads", [f"{(c - d) / w:.2f}" for w, c, _, _, d in window])
    else:
        print("--soft window: skipped (no DISPLAY; run under xvfb-run)")
    print("game frame of bench_gl, N threads / 1 thread (ms for 1 and N threads in brackets)")

    def scaling(values):
        return [f"{n / s:.2f} ({s:.2f}/{n:.2f})" for s, n in values]

    if quiet2:
        row("quiet, 2 threads on 2 cores", scaling(quiet2), "at most 0.65")
    row(f"quiet, 8 threads on {len(allowed)} cores", scaling(quiet8), "at most 0.35")
    row(f"every core busy, 8 threads on {len(allowed)} cores", scaling(busy8), "at most 1.0")


if __name__ == "__main__":
    main()
