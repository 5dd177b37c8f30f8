#!/usr/bin/env python3
"""Hostile game files for the bounds tests: make_files.py OUT.apk LIBRARY.so RAW_DIR

Packs an APK whose entries a damaged or hostile game could ship:
  Lib/ArmEabi/libgame.so     the library, its name in other letter cases than the host asks for
  res/raw/theme.ogg          a short melody (mono, 22050 Hz), to be found as "THEME.OGG"
  res/raw/bomb.ogg           18 KB that decode to 1 GiB: 16 channels, 8192-sample blocks and 8000
                             one-byte silent packets
  res/raw/quiet.ogg          the same with 1000 packets: 125 MiB decoded, within every bound
  res/raw/forgedN.ogg        N = 0..19: the melody, its last page claiming 2^32 - 16 samples
  res/raw/huge.ogg           2.5 GiB of zeros (2.5 MB packed)
  res/drawable-hdpi/icon.png a 1024 x 1024 PNG whose image data inflate to 1 GiB (the picture
                             needs 4 MiB)
RAW_DIR receives loose copies of bomb.ogg and forged0.ogg, seeds for the sound fuzzer.
"""
import os
import struct
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "demo"))
import ogg_vorbis  # noqa: E402

MiB = 1 << 20


def silent_blocks(packets):
    """Every audio packet is one byte: an audio packet whose channels all lack a floor."""
    setup, _ = ogg_vorbis.setup([5], 0.25)
    pages = [ogg_vorbis.ogg_page([ogg_vorbis.identification(22050, channels=16, block_exp=13)], 0, 0, 0x02),
             ogg_vorbis.ogg_page([ogg_vorbis.comment(), setup], 0, 1, 0x00)]
    done = 0
    sequence = 2
    while done < packets:
        count = min(255, packets - done)
        done += count
        last = done == packets
        pages.append(ogg_vorbis.ogg_page([b"\x00"] * count, (done - 1) * 4096, sequence, 0x04 if last else 0))
        sequence += 1
    return b"".join(pages)


def melody():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "theme.ogg")
        ogg_vorbis.write_melody(path, [5, 9, None, 12, 5, 9], 22050, 16, 0.25)
        with open(path, "rb") as f:
            return f.read()


def forged_length(ogg):
    """The last page's granule position set to 2^32 - 16, its checksum made again."""
    last = ogg.rfind(b"OggS")
    page = bytearray(ogg[last:])
    struct.pack_into("<q", page, 6, (1 << 32) - 16)
    struct.pack_into("<I", page, 22, 0)
    struct.pack_into("<I", page, 22, ogg_vorbis.crc32(page))
    return ogg[:last] + bytes(page)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def icon_bomb(inflated):
    packer = zlib.compressobj(9)
    chunk = bytes(16 * MiB)
    data = bytearray()
    for _ in range(inflated // len(chunk)):
        data += packer.compress(chunk)
    data += packer.flush()
    header = struct.pack(">IIBBBBB", 1024, 1024, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", bytes(data)) + png_chunk(b"IEND", b"")


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 1
    out, library, raw = argv[1], argv[2], argv[3]
    theme = melody()
    bomb = silent_blocks(8000)
    os.makedirs(raw, exist_ok=True)
    with open(os.path.join(raw, "bomb.ogg"), "wb") as f:
        f.write(bomb)
    with open(os.path.join(raw, "forged0.ogg"), "wb") as f:
        f.write(forged_length(theme))
    with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as apk:
        apk.write(library, "Lib/ArmEabi/libgame.so")
        apk.writestr("res/raw/theme.ogg", theme)
        apk.writestr("res/raw/bomb.ogg", bomb)
        apk.writestr("res/raw/quiet.ogg", silent_blocks(1000))
        for n in range(20):
            apk.writestr(f"res/raw/forged{n}.ogg", forged_length(theme))
        with apk.open("res/raw/huge.ogg", "w", force_zip64=True) as entry:
            zeros = bytes(16 * MiB)
            for _ in range(2560 // 16):
                entry.write(zeros)
        apk.writestr("res/drawable-hdpi/icon.png", icon_bomb(1024 * MiB))
    os.replace(out + ".part", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
