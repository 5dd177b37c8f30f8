#!/usr/bin/env python3
"""The boot fuzzer's verdicts on stand-in hosts: each known end passes, each crash, unknown end
or growing run fails, and an endless run with flat memory passes as a loop. Without this, a
broken verdict would let the fuzz step pass whatever the host does."""
import os
import shutil
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import boot_fuzz  # noqa: E402


class Limits:
    seconds = 2.5
    address_space = 2 << 30
    resident_kb = 1 << 20
    growth_kb = 32 << 10


# (what, shell script standing in for the host, expected outcome)
CASES = [
    ("a headless run's end", "echo 'headless run done: 0 frames'", "end"),
    ("a fatal line", "echo 'FATAL: not an ARM ELF' >&2; exit 1", "end"),
    ("a guest fault", "echo 'invalid memory execute addr=0x0 size=4 pc=0x0 (lib+0xf0000000) lr=0x0' >&2; exit 2",
     "end"),
    ("a recompiler exception", "echo 'dynarmic: exception 0 at pc=0x10000010 (lib+0x10)' >&2; exit 2", "end"),
    ("the guest's abort", "echo 'guest abort() lr=0x10000010 (lib+0x10)' >&2; exit 3", "end"),
    ("the guest's exit", "echo 'guest exit(-1)' >&2; exit 255", "end"),
    ("an end after guest output left without a line end",
     "printf 'files: resources ' >&2; echo 'dynarmic: exception 0 at pc=0x100005b0 (lib+0x5b0)' >&2; exit 2", "end"),
    ("a fatal line with another code", "echo 'FATAL: not an ARM ELF' >&2; exit 4", "fail"),
    ("an end without its line", "echo 'init_array[0] = 0x10000010' >&2; exit 2", "fail"),
    ("a guest exit with another code", "echo 'guest exit(5)' >&2; exit 6", "fail"),
    ("a segmentation fault", "kill -SEGV $$", "fail"),
    ("an uncaught exception", "echo 'terminate called after throwing an instance of Xbyak::Error' >&2; kill -ABRT $$",
     "fail"),
    ("a sanitizer report", "echo '==1==ERROR: AddressSanitizer: heap-buffer-overflow' >&2; exit 1", "fail"),
    ("an endless loop", "while :; do :; done", "loop"),
    ("an endless wait", "exec sleep 60", "idle"),
    ("memory that keeps growing",
     f"exec {sys.executable} -c 'import time\nblocks = []\nwhile True:\n  blocks.append(bytearray(16 << 20)); time.sleep(0.05)'",
     "fail"),
]


class Verdicts(unittest.TestCase):
    def test_verdicts(self):
        root = tempfile.mkdtemp(prefix="boot-fuzz-verdicts-")

        def verdict(number):
            case_dir, apk = boot_fuzz.prepare_case_dir(root, number, b"")
            return boot_fuzz.run_host("/bin/sh", case_dir, apk, ["-c", CASES[number][1]], 0, Limits())[:2]

        try:
            # The runs that wait for the time limit run side by side.
            with ThreadPoolExecutor(max_workers=len(CASES)) as pool:
                verdicts = list(pool.map(verdict, range(len(CASES))))
        finally:
            shutil.rmtree(root, ignore_errors=True)
        for (what, _, expected), (outcome, detail) in zip(CASES, verdicts):
            with self.subTest(what):
                self.assertEqual(outcome, expected, detail)


if __name__ == "__main__":
    unittest.main()
