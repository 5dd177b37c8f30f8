#!/usr/bin/env python3
"""Boots mutated game libraries through the real host and checks that every run ends cleanly.

boot_fuzz.py --host VQHOST --out DIR [--cases N] [--seed S] [--jobs J] [--seconds T] [--frames F]
             [--sanitized] [--skip NAME.so] [--case K] [--verbose] LIBRARY.so ...

Each case takes one of the given libraries (a fixed seed corpus), applies one to three
structure-aware mutations derived from the seed and the case number (ELF header and program
header fields, dynamic entries, relocation and symbol entries, initialiser entries, words of the
executable and of the writable segments), packs the result into an APK beside a data folder and
boots it with `vqhost --headless F` (the boot, native Init and F frames) under an address-space
limit and a time limit.

A case passes when the host ends by itself with one of its own ends: exit 0; "FATAL: ..." with
exit 1 or 2; a guest fault or recompiler line with exit 2; the guest's abort (3) or exit (its
code), each with its line. It also passes when the guest simply runs forever: the time limit
ends it while its memory stays flat. Everything else fails: a death by a signal, exit 134, a
sanitizer report or uncaught exception, an end without its line, memory that keeps growing or
passes the bound. A failing case keeps its APK and the host's output in DIR/failed/ and prints
the seed, the mutations and the command that reruns it alone (--case K).
"""
import argparse
import functools
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import zipfile
from concurrent.futures import ThreadPoolExecutor

LIBRARY_ENTRY = "lib/armeabi/libgame.so"
DATA_MARKER = "Tarnix/com.tarnix.velkin/resources.mzq"

PT_LOAD, PT_DYNAMIC = 1, 2
PF_X = 1
DT_NAMES = {2: "DT_PLTRELSZ", 4: "DT_HASH", 5: "DT_STRTAB", 6: "DT_SYMTAB", 17: "DT_REL", 18: "DT_RELSZ",
            23: "DT_JMPREL", 25: "DT_INIT_ARRAY", 27: "DT_INIT_ARRAYSZ"}

# Values that sit on the edges the loader checks: the library region (5 MiB), the loader's image
# copy (0x120000), the guest base, and the ends of the 32-bit range.
EDGE_VALUES = [0, 1, 2, 3, 4, 7, 8, 0x7F, 0x80, 0xFF, 0xFFFF, 0x10000, 0x11FFFC, 0x120000, 0x4FFFFC, 0x500000,
               0x10000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFC, 0xFFFFFFFE, 0xFFFFFFFF]

# Instructions a damaged code word turns into: endless loops, traps, returns, calls through
# registers, supervisor calls, undefined encodings.
ARM_WORDS = [0xEAFFFFFE, 0xE7F000F0, 0xE12FFF1E, 0xE12FFF30, 0xE12FFF13, 0xE1A0F000, 0xE8BD8000, 0xE92D4000,
             0xE5900000, 0xE5810000, 0xE3A00000, 0xEF000000, 0xEF0000FF, 0xEFFFFFFF, 0x00000000, 0xFFFFFFFF,
             0xEE000000, 0xF57FF04F]
THUMB_HALVES = [0xE7FE, 0xDF00, 0xDFFF, 0xBD00, 0x4770, 0x4700, 0xB500, 0xDE00, 0x0000, 0xFFFF, 0x6800, 0x6008]


class Elf:
    """The structures of a 32-bit little-endian ARM library, as file offsets of their fields."""

    def __init__(self, data):
        self.data = data
        u32 = lambda off: struct.unpack_from("<I", data, off)[0]
        u16 = lambda off: struct.unpack_from("<H", data, off)[0]
        self.header = [("e_ident", 4, 4), ("e_machine", 18, 2), ("e_phoff", 28, 4), ("e_shoff", 32, 4),
                       ("e_phentsize", 42, 2), ("e_phnum", 44, 2)]
        phoff, phentsize, phnum = u32(28), u16(42), u16(44)
        self.loads, self.programs, self.code, self.data_segments, dynamic = [], [], [], [], None
        for i in range(phnum):
            base = phoff + i * phentsize
            p_type, p_offset, p_vaddr, _, p_filesz, _, p_flags, _ = struct.unpack_from("<8I", data, base)
            for name, at in (("p_type", 0), ("p_offset", 4), ("p_vaddr", 8), ("p_filesz", 16), ("p_memsz", 20),
                             ("p_flags", 24)):
                self.programs.append((f"phdr[{i}].{name}", base + at, 4))
            if p_type == PT_LOAD:
                self.loads.append((p_vaddr, p_offset, p_filesz))
                if p_flags & PF_X:
                    self.code.append((p_offset, p_filesz))
                else:
                    self.data_segments.append((p_offset, p_filesz))
            if p_type == PT_DYNAMIC:
                dynamic = p_offset
        # Where the section headers still say which bytes are instructions, code mutations keep
        # to them rather than hitting the header and tables that share the executable segment.
        shoff, shentsize, shnum = u32(32), u16(46), u16(48)
        text = []
        for i in range(shnum):
            base = shoff + i * shentsize
            if base + 40 <= len(data) and shentsize >= 40:
                _, sh_type, sh_flags, _, sh_offset, sh_size = struct.unpack_from("<6I", data, base)
                if sh_type == 1 and sh_flags & 4 and sh_size >= 4:  # SHT_PROGBITS, SHF_EXECINSTR
                    text.append((sh_offset, sh_size))
        self.code = text or self.code
        self.dynamic, tags = [], {}
        if dynamic is not None:
            at = dynamic
            while at + 8 <= len(data):
                tag, value = struct.unpack_from("<II", data, at)
                self.dynamic.append((f"dynamic[{len(self.dynamic)}] {DT_NAMES.get(tag, hex(tag))}", at, tag))
                if tag == 0:
                    break
                tags[tag] = value
                at += 8
        self.tags = tags
        self.relocations = []
        for table, size in ((17, 18), (23, 2)):
            start = self.file_offset(tags.get(table, 0))
            for k in range(tags.get(size, 0) // 8):
                if start is not None and start + 8 * k + 8 <= len(data):
                    self.relocations.append((f"{DT_NAMES[table]}[{k}]", start + 8 * k))
        self.symbols = []
        hash_at, symtab = self.file_offset(tags.get(4, 0)), self.file_offset(tags.get(6, 0))
        if hash_at is not None and symtab is not None and hash_at + 8 <= len(data):
            for i in range(1, min(u32(hash_at + 4), 4096)):
                if symtab + 16 * i + 16 <= len(data):
                    self.symbols.append((f"symbol[{i}]", symtab + 16 * i))
        self.hash_count = ("hash nchain", hash_at + 4, 4) if hash_at is not None else None
        self.inits = []
        init_at = self.file_offset(tags.get(25, 0))
        if init_at is not None:
            for j in range(tags.get(27, 0) // 4):
                if init_at + 4 * j + 4 <= len(data):
                    self.inits.append((f"init_array[{j}]", init_at + 4 * j, 4))

    def file_offset(self, vaddr):
        for seg_vaddr, seg_offset, seg_size in self.loads:
            if seg_vaddr <= vaddr < seg_vaddr + seg_size:
                return seg_offset + vaddr - seg_vaddr
        return None


def mutated_value(rng, old, width, related):
    """A new value for a field of width bytes that held old: an edge, a near miss, a bit flip, a
    neighbour's value, or noise."""
    mask = (1 << (8 * width)) - 1
    pick = rng.randrange(6)
    if pick == 0:
        value = rng.choice(EDGE_VALUES)
    elif pick == 1:
        value = old + rng.choice([-8, -4, -2, -1, 1, 2, 4, 8, 0x1000, -0x1000, 0x100000])
    elif pick == 2:
        value = old ^ (1 << rng.randrange(8 * width))
    elif pick == 3 and related:
        value = rng.choice(related)
    elif pick == 4:
        value = old * rng.choice([2, 16, 256]) if old else rng.choice(EDGE_VALUES)
    else:
        value = rng.getrandbits(8 * width)
    return value & mask


class Mutator:
    def __init__(self, data, rng):
        self.data = bytearray(data)
        self.elf = Elf(bytes(data))
        self.rng = rng
        self.notes = []

    def read(self, offset, width):
        return int.from_bytes(self.data[offset:offset + width], "little")

    def write(self, name, offset, width, value):
        old = self.read(offset, width)
        self.data[offset:offset + width] = value.to_bytes(width, "little")
        self.notes.append(f"{name} @0x{offset:x}: 0x{old:x} -> 0x{value:x}")

    def field(self, fields, related=None):
        name, offset, width = self.rng.choice(fields)
        old = self.read(offset, width)
        self.write(name, offset, width, mutated_value(self.rng, old, width, related or []))

    def header(self):
        self.field(self.elf.header)

    def program_header(self):
        self.field(self.elf.programs, [self.read(o, w) for _, o, w in self.elf.programs])

    def dynamic_entry(self):
        if not self.elf.dynamic:
            return self.program_header()
        name, offset, tag = self.rng.choice(self.elf.dynamic)
        if self.rng.randrange(3) == 0:
            # Another tag in its place: a table offset read as a size, or the table ended early.
            self.write(name + " tag", offset, 4, self.rng.choice(list(DT_NAMES) + [0, 1, 0x7FFFFFFF]))
        else:
            related = list(self.elf.tags.values()) + [len(self.data)]
            self.write(name + " value", offset + 4, 4, mutated_value(self.rng, self.read(offset + 4, 4), 4, related))

    def relocation(self):
        if not self.elf.relocations:
            return self.dynamic_entry()
        name, offset = self.rng.choice(self.elf.relocations)
        info = self.read(offset + 4, 4)
        pick = self.rng.randrange(3)
        if pick == 0:
            related = [self.read(o, 4) for _, o in self.elf.relocations]
            self.write(name + ".r_offset", offset, 4, mutated_value(self.rng, self.read(offset, 4), 4, related))
        elif pick == 1:
            kind = self.rng.choice([0, 2, 3, 21, 22, 23, 0xFF, self.rng.getrandbits(8)])
            self.write(name + ".r_info type", offset + 4, 4, (info & ~0xFF) | kind)
        else:
            # Mostly another symbol of the table: a call to one import lands on another's handler
            # with arguments meant for the first.
            count = len(self.elf.symbols) + 1
            index = self.rng.choice([self.rng.randrange(count)] * 6 + [0, count, 0xFFFFFF, self.rng.getrandbits(24)])
            self.write(name + ".r_info symbol", offset + 4, 4, (info & 0xFF) | (index << 8))

    def symbol(self):
        if not self.elf.symbols:
            return self.relocation()
        name, offset = self.rng.choice(self.elf.symbols)
        pick = self.rng.randrange(3)
        if pick == 0:
            related = [self.read(o + 4, 4) for _, o in self.elf.symbols]
            self.write(name + ".st_value", offset + 4, 4, mutated_value(self.rng, self.read(offset + 4, 4), 4, related))
        elif pick == 1:
            self.write(name + ".st_name", offset, 4, mutated_value(self.rng, self.read(offset, 4), 4, []))
        else:
            self.write(name + ".st_shndx", offset + 14, 2, self.rng.choice([0, 1, 0xFFF1, 0xFFFF]))

    def init_entry(self):
        if not self.elf.inits:
            return self.dynamic_entry()
        related = [self.read(o + 4, 4) for _, o in self.elf.symbols] + [v for _, v in self.elf.tags.items()]
        self.field(self.elf.inits, related)

    def hash_count(self):
        if self.elf.hash_count is None:
            return self.dynamic_entry()
        self.field([self.elf.hash_count])

    def code(self):
        if not self.elf.code:
            return self.program_header()
        start, size = self.rng.choice(self.elf.code)
        size = min(size, len(self.data) - start)
        if size < 4:
            return self.header()
        pick = self.rng.randrange(4)
        if pick == 0:
            at = start + self.rng.randrange(size // 4) * 4
            self.write("code word", at, 4, self.rng.choice(ARM_WORDS) | (self.rng.getrandbits(8) if self.rng.randrange(2) else 0))
        elif pick == 1:
            at = start + self.rng.randrange(size // 2) * 2
            self.write("code halfword", at, 2, self.rng.choice(THUMB_HALVES) | self.rng.getrandbits(4))
        elif pick == 2:
            at = start + self.rng.randrange(size // 4) * 4
            self.write("code word", at, 4, self.rng.getrandbits(32))
        else:
            at = start + self.rng.randrange(size)
            self.write("code byte", at, 1, self.read(at, 1) ^ (1 << self.rng.randrange(8)))

    def data_word(self):
        """A word of a writable segment: pointer tables, strings, counts the code relies on."""
        segments = [(start, size) for start, size in self.elf.data_segments if size >= 4]
        if not segments:
            return self.code()
        start, size = self.rng.choice(segments)
        at = start + self.rng.randrange(min(size, len(self.data) - start) // 4) * 4
        related = [self.read(o + 4, 4) for _, o in self.elf.symbols]
        self.write("data word", at, 4, mutated_value(self.rng, self.read(at, 4), 4, related))

    # Weights: the structures that decide what the loader reads and where execution goes first.
    KINDS = [("header", 1), ("program_header", 2), ("dynamic_entry", 2), ("relocation", 5), ("symbol", 2),
             ("init_entry", 2), ("hash_count", 1), ("code", 5), ("data_word", 2)]

    def mutate(self):
        kinds = [k for k, w in self.KINDS for _ in range(w)]
        for _ in range(self.rng.choice([1, 1, 1, 2, 2, 3])):
            getattr(self, self.rng.choice(kinds))()
        return bytes(self.data)


FLAG_SETS = [["--online"], ["--online"], ["--online", "--more-games"], []]


@functools.lru_cache(maxsize=None)
def library_weight(path):
    """Libraries with a native Init run frames after the boot, so their mutations reach further."""
    with open(path, "rb") as f:
        return 3 if b"WrapperManager_nativeInit" in f.read() else 1


def make_case(number, seed, libraries):
    """Library name, mutated bytes, extra host flags and the mutations' notes of case number."""
    rng = random.Random(f"{seed}:{number}")
    path = rng.choices(libraries, weights=[library_weight(p) for p in libraries])[0]
    with open(path, "rb") as f:
        original = f.read()
    mutator = Mutator(original, rng)
    try:
        data = mutator.mutate()
    except (struct.error, IndexError, ValueError) as e:
        raise SystemExit(f"boot fuzz: cannot read {path} as a library: {e}")
    return os.path.basename(path), data, rng.choice(FLAG_SETS), mutator.notes


# The host's own ends, by the last line it prints. The guest's raw output goes to the same stream
# byte for byte, so a line it leaves open may stand before the end on the same line.
KNOWN_ENDS = [
    (re.compile(r"FATAL: .+$"), {1, 2}),
    (re.compile(r"invalid memory (read|write|execute) addr=0x[0-9a-f]+ size=\d+ pc=0x[0-9a-f]+ "
                r"\(lib\+0x[0-9a-f]+\) lr=0x[0-9a-f]+$"), {2}),
    (re.compile(r"dynarmic: .+$"), {2}),
    (re.compile(r"guest abort\(\) lr=0x[0-9a-f]+ \(lib\+0x[0-9a-f]+\)$"), {3}),
]
GUEST_EXIT = re.compile(r"guest exit\((-?\d+)\)$")
# Texts that no clean end prints, whatever the exit code.
FAULT_TEXTS = ["assertion failed", "AddressSanitizer", "LeakSanitizer", "runtime error:", "terminate called", "what():", "Xbyak",
               "Segmentation fault", "core dumped"]


def known_end(code, err):
    """None when code and the output's last line are one of the host's ends, else why not."""
    for text in FAULT_TEXTS:
        if text in err:
            return f"output holds {text!r}"
    if code == 0:
        return None
    lines = [line for line in err.splitlines() if line.strip()]
    last = lines[-1] if lines else ""
    for pattern, codes in KNOWN_ENDS:
        if pattern.search(last) and code in codes:
            return None
    exit_line = GUEST_EXIT.search(last)
    if exit_line and int(exit_line.group(1)) & 0xFF == code:
        return None
    if code > 128:
        try:
            name = signal.Signals(code - 128).name
        except ValueError:
            name = "?"
        return f"ended by signal {code - 128} ({name})"
    return f"exit {code} with an unknown last line {last!r}"


def process_sample(pid):
    """(resident kB, CPU seconds) of a live process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            rss = next((int(line.split()[1]) for line in f if line.startswith("VmRSS:")), 0)
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return rss, (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


class Limits:
    def __init__(self, args):
        self.seconds = args.seconds
        self.address_space = None if args.sanitized else 2 << 30
        # A sanitized host keeps shadow memory and freed blocks besides its own; there only the
        # resident size is watched.
        self.resident_kb = (4 << 20) if args.sanitized else (2 << 20)
        self.growth_kb = 32 << 10


def run_host(host, case_dir, apk, flags, frames, limits):
    """Runs the host on one case. Returns (outcome, detail, exit code, output): outcome is "end"
    (ended by itself), "loop" (busy with flat memory at the time limit), "idle" (asleep with flat
    memory at the time limit) or "fail"."""
    out_path = os.path.join(case_dir, "host.err")
    # prlimit sets the limits and then runs the host in its own place; a new session lets the
    # whole group be killed at the time limit.
    limit = ["prlimit", "--core=0"] + ([f"--as={limits.address_space}"] if limits.address_space else [])
    args = [*limit, "--", host, *flags, "--apk", apk, "--data", os.path.join(case_dir, "data"), "--save",
            os.path.join(case_dir, "save"), "--headless", str(frames)]
    # A sanitized host holds freed blocks back up to its quarantine size, which would read as
    # growth in a guest that loops over allocations; a small quarantine is full within moments.
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=16")
    with open(out_path, "wb") as out:
        child = subprocess.Popen(args, cwd=case_dir, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                 start_new_session=True, env=env)
    start = time.monotonic()
    samples = []
    outcome = detail = None
    while child.poll() is None:
        now = time.monotonic() - start
        sample = process_sample(child.pid)
        if sample:
            samples.append((now, *sample))
            if sample[0] > limits.resident_kb:
                outcome, detail = "fail", f"resident memory passed {limits.resident_kb >> 10} MiB"
        if outcome is None and now > limits.seconds:
            # Memory that grows through both quarters of the run's second half is still growing
            # (a start-up slowed by a busy machine grows once, early); otherwise the guest runs,
            # or waits, forever within bounded memory, which is its own business.
            def window(start, end):
                inside = [s for s in samples if start <= s[0] <= end]
                return (inside[0], inside[-1]) if len(inside) > 1 else None

            samples = samples or [(now, 0, 0.0)]
            third, fourth = window(now / 2, now * 3 / 4), window(now * 3 / 4, now)
            growth = [w[1][1] - w[0][1] if w else 0 for w in (third, fourth)]
            if min(growth) > limits.growth_kb / 2:
                outcome, detail = "fail", f"still running at the time limit, memory growing ({sum(growth) >> 10} " \
                                          f"MiB in {now / 2:.1f} s)"
            else:
                first, last = (third or fourth or (samples[-1], samples[-1]))
                cpu = (last[2] - first[2]) / max(last[0] - first[0], 1e-3)
                outcome, detail = ("loop" if cpu > 0.1 else "idle"), f"time limit, {samples[-1][1] >> 10} MiB flat"
        if outcome is not None:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
            break
        time.sleep(0.02)
    with open(out_path, "rb") as f:
        err = f.read().decode("utf-8", "replace")
    code = child.returncode
    code = 128 - code if code < 0 else code
    if outcome is None:
        problem = known_end(code, err)
        outcome, detail = ("fail", problem) if problem else ("end", f"exit {code}")
    else:
        code = None
    return outcome, detail, code, err


def prepare_case_dir(root, number, data):
    case_dir = os.path.join(root, f"case-{number}")
    shutil.rmtree(case_dir, ignore_errors=True)
    os.makedirs(os.path.join(case_dir, "data", os.path.dirname(DATA_MARKER)))
    os.makedirs(os.path.join(case_dir, "save"))
    open(os.path.join(case_dir, "data", DATA_MARKER), "wb").close()
    apk = os.path.join(case_dir, "game.apk")
    with zipfile.ZipFile(apk, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(LIBRARY_ENTRY, data)
    return case_dir, apk


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", required=True)
    parser.add_argument("--out", required=True, help="work folder; failing cases stay in OUT/failed")
    parser.add_argument("--cases", type=int, default=200)
    parser.add_argument("--seed", type=int, default=17)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=4.0, help="time limit of one case")
    parser.add_argument("--frames", type=int, default=0, help="headless frames after the boot")
    parser.add_argument("--sanitized", action="store_true", help="the host is a sanitizer build")
    parser.add_argument("--case", type=int, action="append", help="run only these case numbers")
    parser.add_argument("--skip", action="append", default=[], help="leave out the library of this file name")
    parser.add_argument("--verbose", action="store_true", help="one line per case: its end and last line")
    parser.add_argument("libraries", nargs="+")
    args = parser.parse_args(argv[1:])

    args.host = os.path.abspath(args.host)
    libraries = sorted(os.path.abspath(p) for p in args.libraries if os.path.basename(p) not in args.skip)
    numbers = args.case if args.case else list(range(args.cases))
    limits = Limits(args)
    work = os.path.join(args.out, "cases")
    failed_dir = os.path.join(args.out, "failed")
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(failed_dir, ignore_errors=True)
    os.makedirs(work)
    lock = threading.Lock()
    tally, failures = {}, []
    started = time.monotonic()

    def one(number):
        name, data, flags, notes = make_case(number, args.seed, libraries)
        case_dir, apk = prepare_case_dir(work, number, data)
        outcome, detail, code, err = run_host(args.host, case_dir, apk, flags, args.frames, limits)
        with lock:
            key = {"end": f"exit {code}", "loop": "endless loops (memory flat)",
                   "idle": "waits at the time limit (memory flat)"}.get(outcome, "failed")
            tally[key] = tally.get(key, 0) + 1
            if args.verbose:
                last = (err.strip().splitlines() or [""])[-1]
                print(f"case {number}: {name} {'; '.join(notes)}: {detail}: {last}", flush=True)
            if outcome != "fail":
                shutil.rmtree(case_dir, ignore_errors=True)
                return
            kept = os.path.join(failed_dir, f"case-{number}")
            os.makedirs(failed_dir, exist_ok=True)
            shutil.move(case_dir, kept)
            with open(os.path.join(kept, "mutations.txt"), "w") as f:
                f.write(f"seed {args.seed} case {number}: {name} {' '.join(flags)}\n" + "\n".join(notes) + "\n")
            tail = "\n    ".join(err.splitlines()[-8:])
            rerun = " ".join([os.path.abspath(sys.argv[0]), "--host", args.host, "--out", os.path.abspath(args.out),
                              "--seed", str(args.seed), "--seconds", str(args.seconds), "--frames", str(args.frames),
                              "--case", str(number)] +
                             (["--sanitized"] if args.sanitized else []) + libraries)
            failures.append(number)
            print(f"FAIL case {number} (seed {args.seed}): {detail}\n"
                  f"  library {name}, flags [{' '.join(flags)}], mutations:\n    " + "\n    ".join(notes) +
                  f"\n  input kept in {kept}/game.apk\n  last lines:\n    {tail}\n  rerun: {rerun}", flush=True)

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for future in [pool.submit(one, n) for n in numbers]:
            future.result()
    shutil.rmtree(work, ignore_errors=True)

    counts = ", ".join(f"{v} {k}" for k, v in sorted(tally.items()) if k != "failed")
    print(f"boot fuzz: {len(numbers)} cases over {len(libraries)} libraries in "
          f"{time.monotonic() - started:.1f} s: {counts}; {len(failures)} failed"
          + (f" (cases {', '.join(map(str, sorted(failures)))})" if failures else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
