#!/usr/bin/env python3
"""Generates the demo game's assets: make_assets.py DATA_DIR RAW_DIR ICON_PNG

DATA_DIR receives Tarnix/com.tarnix.velkin/resources.mzq (tiles and sprite atlas) and the
effects under Tarnix/com.tarnix.velkin/SE/; RAW_DIR receives the APK's res/raw/ music; ICON_PNG
is the APK's launcher icon (res/drawable-hdpi/icon.png).
Everything is drawn or synthesised here; nothing comes from elsewhere.

resources.mzq layout (little-endian):
  "VQDM", u32 version 2,
  4 field tiles of 16x16 RGB565 (tile after tile, row after row),
  a 128x256 RGBA8888 sprite atlas of 4x8 cells of 32x32:
    cells 0-3 gems, 4 the player (facing right), 5 a spark, 6-15 the digits 0-9,
    16 on the letters of LETTERS in their order.
"""
import math
import os
import struct
import sys
import wave
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ogg_vorbis  # noqa: E402

TILE = 16
ATLAS = 128
ATLAS_H = 256
CELL = 32
ICON = 72

# The letters the title screen spells (the game's name and its menu), in atlas order.
LETTERS = "ABDEILMOPQSTUVY"
GLYPHS = {
    "A": "011101000110001111111000110001", "B": "111101000111110100011000111110",
    "D": "111101000110001100011000111110", "E": "111111000011110100001000011111",
    "I": "011100010000100001000010001110", "L": "100001000010000100001000011111",
    "M": "100011101110101100011000110001", "O": "011101000110001100011000101110",
    "P": "111101000110001111101000010000", "Q": "011101000110001101011001001101",
    "S": "011111000001110000010000111110", "T": "111110010000100001000010000100",
    "U": "100011000110001100011000101110", "V": "100011000110001100010101000100",
    "Y": "100011000101010001000010000100",
}

DIGITS = [
    "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
    "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111",
]


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def make_tiles():
    tiles = []
    for kind in range(4):
        pixels = []
        for y in range(TILE):
            for x in range(TILE):
                if kind == 0:    # grass with a faint checker
                    shade = 18 if (x // 4 + y // 4) % 2 else 0
                    c = (40 + shade, 140 + shade, 60)
                elif kind == 1:  # water with waves
                    wave_row = (y + (x // 5)) % 6 == 0
                    c = (60, 120, 230) if wave_row else (30, 80, 200)
                elif kind == 2:  # sand with dots
                    c = (200, 180, 110) if (x * 7 + y * 3) % 11 else (170, 150, 90)
                else:            # stone blocks
                    edge = x % 8 == 0 or y % 8 == 0
                    c = (90, 90, 100) if edge else (140, 140, 150)
                pixels.append(rgb565(*c))
        tiles.append(pixels)
    return tiles


def make_atlas():
    atlas = [(0, 0, 0, 0)] * (ATLAS * ATLAS_H)

    def put(cell, x, y, rgba):
        cx, cy = (cell % 4) * CELL, (cell // 4) * CELL
        atlas[(cy + y) * ATLAS + cx + x] = rgba

    gem_colours = [(240, 70, 70), (250, 210, 60), (80, 220, 120), (180, 100, 240)]
    for cell, (r, g, b) in enumerate(gem_colours):
        for y in range(CELL):
            for x in range(CELL):
                d = math.hypot(x - 15.5, y - 15.5)
                if d < 12:
                    light = max(0.0, 1.0 - math.hypot(x - 11, y - 11) / 14)
                    put(cell, x, y, (min(255, int(r + 120 * light)), min(255, int(g + 120 * light)),
                                     min(255, int(b + 120 * light)), 255))
                elif d < 13.5:
                    put(cell, x, y, (r // 3, g // 3, b // 3, 255))
    for y in range(CELL):  # the player: a round face
        for x in range(CELL):
            d = math.hypot(x - 15.5, y - 15.5)
            if d < 14:  # the pupils look right: the game mirrors the face when it turns left
                eye = math.hypot(x - 13, y - 12) < 2.5 or math.hypot(x - 22, y - 12) < 2.5
                mouth = 18 < y < 22 and 9 < x < 22 and abs(math.hypot(x - 15.5, y - 12) - 8) < 1.5
                put(4, x, y, (20, 20, 40, 255) if eye or mouth else (250, 240, 220, 255))
            elif d < 15.5:
                put(4, x, y, (60, 40, 20, 255))
    for y in range(CELL):  # a spark
        for x in range(CELL):
            dx, dy = abs(x - 15.5), abs(y - 15.5)
            if dx * dy < 6 and dx + dy < 15:
                put(5, x, y, (255, 255, 200, 255 - int(12 * (dx + dy))))
    def glyph(cell, bits, columns, rows, block_w, block_h, left, top):
        for row in range(rows):
            for col in range(columns):
                if bits[row * columns + col] == "1":
                    for y in range(top + row * block_h, top + (row + 1) * block_h):
                        for x in range(left + col * block_w, left + (col + 1) * block_w):
                            put(cell, x, y, (255, 255, 255, 255))

    for digit, bits in enumerate(DIGITS):  # 5 rows of 3 blocks of 5x5 texels
        glyph(6 + digit, bits, 3, 5, 5, 5, 8, 4)
    for index, letter in enumerate(LETTERS):  # 6 rows of 5 blocks of 5x4 texels
        glyph(16 + index, GLYPHS[letter], 5, 6, 5, 4, 4, 4)
    return atlas


def write_icon(path):
    """A 72x72 RGBA PNG: the player's face on an orange-red disc."""
    atlas = make_atlas()
    rows = []
    for y in range(ICON):
        row = bytearray([0])  # filter: none
        for x in range(ICON):
            d = math.hypot(x - 35.5, y - 35.5)
            pixel = (200, 80, 40, 255) if d < 34 else (0, 0, 0, 0)
            fx, fy = x - 20, y - 16  # the face's 32x32 cell, centred a little high
            if 0 <= fx < CELL and 0 <= fy < CELL:
                face = atlas[(CELL + fy) * ATLAS + fx]  # cell 4: first column, second row
                if face[3]:
                    pixel = face
            row += bytes(pixel)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", ICON, ICON, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        out.write(chunk(b"IEND", b""))


def write_resources(path):
    with open(path, "wb") as out:
        out.write(b"VQDM" + struct.pack("<I", 2))
        for tile in make_tiles():
            out.write(struct.pack("<%dH" % len(tile), *tile))
        for r, g, b, a in make_atlas():
            out.write(bytes((r, g, b, a)))


def write_wav(path, samples, rate=22050):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def tone(freqs, seconds, rate=22050, volume=0.4):
    n = int(seconds * rate)
    out = []
    for i in range(n):
        t = i / rate
        f = freqs[min(len(freqs) - 1, int(i * len(freqs) / n))]
        env = min(1.0, (n - i) / (0.3 * n))
        out.append(int(32767 * volume * env * math.sin(2 * math.pi * f * t)))
    return out


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 1
    game = os.path.join(argv[1], "Tarnix", "com.tarnix.velkin")
    os.makedirs(os.path.join(game, "SE"), exist_ok=True)
    os.makedirs(argv[2], exist_ok=True)
    write_resources(os.path.join(game, "resources.mzq"))
    os.makedirs(os.path.dirname(os.path.abspath(argv[3])), exist_ok=True)
    write_icon(argv[3])
    write_wav(os.path.join(game, "SE", "collect.wav"), tone([880, 1320], 0.12))
    write_wav(os.path.join(game, "SE", "action.wav"), tone([330, 220, 165], 0.2))
    # Spectral lines of 256-sample blocks at 22050 Hz are 86 Hz apart: line 5 sounds at 474 Hz.
    # Two phrases of four notes, each followed by a rest half as long again.
    melody = [5, 6, 7, 9] + [None] * 6 + [4, 5, 6, 8] + [None] * 6
    ogg_vorbis.write_melody(os.path.join(argv[2], "theme.ogg"), melody, 22050, 40, 0.25)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
