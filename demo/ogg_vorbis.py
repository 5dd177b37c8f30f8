"""A tiny Ogg Vorbis writer for the demo's music: enough of the format to carry a melody of pure
tones, with nothing from outside the Python standard library.

Every block is a short block of 256 samples. The floor is flat (two points, full level) and the
residue comes from one vector-quantised codebook whose entries each hold a single spectral line,
so one codeword per block picks the note; a block without floor is a rest.
"""
import struct

BLOCK_EXP = 8           # 256-sample blocks
HALF = 1 << (BLOCK_EXP - 1)  # 128 spectral lines per block


class BitWriter:
    """Vorbis packs bits least significant first."""

    def __init__(self):
        self.bytes = bytearray()
        self.bit = 0

    def put(self, value, count):
        for i in range(count):
            if self.bit == 0:
                self.bytes.append(0)
            if (value >> i) & 1:
                self.bytes[-1] |= 1 << self.bit
            self.bit = (self.bit + 1) & 7

    def codeword(self, code, length):
        # Huffman codewords are read one bit at a time, first bit first.
        for i in reversed(range(length)):
            self.put((code >> i) & 1, 1)

    def data(self):
        return bytes(self.bytes)


def vorbis_float(value):
    """The format's 32-bit float: 21-bit mantissa, 10-bit exponent biased by 788, sign."""
    if value == 0:
        return 0
    sign = 0x80000000 if value < 0 else 0
    value = abs(value)
    exponent = 0
    while value != int(value) and exponent > -20:
        value *= 2
        exponent -= 1
    mantissa = int(value)
    while mantissa >= 1 << 21:
        mantissa >>= 1
        exponent += 1
    return sign | ((exponent + 788) << 21) | mantissa


def identification(rate, channels=1, block_exp=BLOCK_EXP):
    w = BitWriter()
    for b in b"\x01vorbis":
        w.put(b, 8)
    w.put(0, 32)           # version
    w.put(channels, 8)
    w.put(rate, 32)
    w.put(0, 32)
    w.put(0, 32)
    w.put(0, 32)           # bitrates: unset
    w.put(block_exp, 4)    # both block sizes the same
    w.put(block_exp, 4)
    w.put(1, 1)            # framing
    return w.data()


def comment():
    vendor = b"vqhost demo"
    w = BitWriter()
    for b in b"\x03vorbis":
        w.put(b, 8)
    w.put(len(vendor), 32)
    for b in vendor:
        w.put(b, 8)
    w.put(0, 32)           # no user comments
    w.put(1, 1)
    return w.data()


def codebook(w, dimensions, lengths, lookup=None):
    w.put(0x564342, 24)
    w.put(dimensions, 16)
    w.put(len(lengths), 24)
    w.put(0, 1)            # not ordered
    w.put(0, 1)            # not sparse
    for length in lengths:
        w.put(length - 1, 5)
    if lookup is None:
        w.put(0, 4)
        return
    minimum, delta, bits, values = lookup
    w.put(2, 4)            # one multiplicand per entry and dimension
    w.put(vorbis_float(minimum), 32)
    w.put(vorbis_float(delta), 32)
    w.put(bits - 1, 4)
    w.put(0, 1)            # not a sequence
    for v in values:
        w.put(v, bits)


def setup(lines, amplitude):
    """lines: the spectral line of each note; the residue book has one entry per line."""
    entries = 1
    code_bits = 0
    while entries < len(lines):
        entries *= 2
        code_bits += 1
    entries = max(entries, 2)
    code_bits = max(code_bits, 1)
    w = BitWriter()
    for b in b"\x05vorbis":
        w.put(b, 8)
    w.put(2 - 1, 8)        # two codebooks
    codebook(w, 1, [1, 1])  # 0: residue classes
    values = []
    for e in range(entries):
        line = lines[e] if e < len(lines) else None
        values += [1 if i == line else 0 for i in range(HALF)]
    codebook(w, HALF, [code_bits] * entries, (0, amplitude, 1, values))  # 1: notes
    w.put(0, 6)            # one time-domain transform
    w.put(0, 16)
    w.put(0, 6)            # one floor, type 1, no partitions: a straight line
    w.put(1, 16)
    w.put(0, 5)
    w.put(1 - 1, 2)        # multiplier 1: Y values of 8 bits
    w.put(BLOCK_EXP - 1, 4)  # range bits: the line spans the 128 lines
    w.put(0, 6)            # one residue, type 1
    w.put(1, 16)
    w.put(0, 24)           # begin
    w.put(HALF, 24)        # end
    w.put(HALF - 1, 24)    # one partition covers the whole block
    w.put(1 - 1, 6)        # one classification
    w.put(0, 8)            # class book
    w.put(1, 3)            # cascade: pass 0 only
    w.put(0, 1)
    w.put(1, 8)            # book of pass 0
    w.put(0, 6)            # one mapping, type 0
    w.put(0, 16)
    w.put(0, 1)            # one submap
    w.put(0, 1)            # no coupling
    w.put(0, 2)
    w.put(0, 8)            # submap 0: time config, floor 0, residue 0
    w.put(0, 8)
    w.put(0, 8)
    w.put(0, 6)            # one mode: short block, mapping 0
    w.put(0, 1)
    w.put(0, 16)
    w.put(0, 16)
    w.put(0, 8)
    w.put(1, 1)            # framing
    return w.data(), code_bits


def audio_packet(note, code_bits):
    w = BitWriter()
    w.put(0, 1)            # audio packet
    if note is None:
        w.put(0, 1)        # no floor: silence
        return w.data()
    w.put(1, 1)
    w.put(255, 8)          # flat floor at full level
    w.put(255, 8)
    w.codeword(0, 1)       # class 0
    w.codeword(note, code_bits)
    return w.data()


def crc32(data):
    crc = 0
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def ogg_page(packets, granule, sequence, flags):
    lacing = bytearray()
    for p in packets:
        n = len(p)
        while n >= 255:
            lacing.append(255)
            n -= 255
        lacing.append(n)
    header = struct.pack("<4sBBqIIIB", b"OggS", 0, flags, granule, 0x7664656D, sequence, 0, len(lacing))
    page = bytearray(header + lacing + b"".join(packets))
    struct.pack_into("<I", page, 22, crc32(page))
    return bytes(page)


def write_melody(path, notes, rate, blocks_per_note, amplitude):
    """notes: spectral lines (0-127) or None for a rest, each held for blocks_per_note blocks."""
    lines = sorted({n for n in notes if n is not None})
    header, code_bits = setup(lines, amplitude)
    pages = [ogg_page([identification(rate)], 0, 0, 0x02),
             ogg_page([comment(), header], 0, 1, 0x00)]
    packets = []
    for n in notes:
        packets += [audio_packet(None if n is None else lines.index(n), code_bits)] * blocks_per_note
    sequence = 2
    for start in range(0, len(packets), 64):
        chunk = packets[start:start + 64]
        done = start + len(chunk)
        # Each block after the first completes HALF samples.
        granule = (done - 1) * HALF
        last = done == len(packets)
        pages.append(ogg_page(chunk, granule, sequence, 0x04 if last else 0))
        sequence += 1
    with open(path, "wb") as out:
        out.write(b"".join(pages))
