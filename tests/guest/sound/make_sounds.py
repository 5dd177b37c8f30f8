#!/usr/bin/env python3
"""Sound fixtures: make_sounds.py SE_DIR RAW_DIR

SE_DIR receives the effects: tone.wav (16-bit mono, 22050 Hz, the samples 0, 1000, 2000, ...,
9000) and tone8.wav (8-bit stereo, 11025 Hz, the bytes 0x80 0xFF 0x00 0x40).
RAW_DIR receives the streams: melody.ogg (mono, 22050 Hz, from the demo's own writer),
stereo.ogg (stereo, 44100 Hz, a different tone on each side, encoded with oggenc), empty.ogg
(no bytes), headers.ogg (the three header packets and no audio) and cut.ogg (melody.ogg cut
inside its setup header).
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "demo"))
import ogg_vorbis  # noqa: E402


def write_wav(path, channels, width, rate, frames):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(frames)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 1
    se, raw = argv[1], argv[2]
    os.makedirs(se, exist_ok=True)
    os.makedirs(raw, exist_ok=True)
    write_wav(os.path.join(se, "tone.wav"), 1, 2, 22050, struct.pack("<10h", *range(0, 10000, 1000)))
    write_wav(os.path.join(se, "tone8.wav"), 2, 1, 11025, bytes([0x80, 0xFF, 0x00, 0x40]))

    melody = os.path.join(raw, "melody.ogg")
    ogg_vorbis.write_melody(melody, [5, None, 9], 22050, 8, 0.25)
    ogg_vorbis.write_melody(os.path.join(raw, "headers.ogg"), [], 22050, 8, 0.25)
    with open(melody, "rb") as f:
        data = f.read()
    with open(os.path.join(raw, "cut.ogg"), "wb") as f:
        f.write(data[:120])
    open(os.path.join(raw, "empty.ogg"), "wb").close()

    rate = 44100
    frames = bytearray()
    for i in range(rate // 2):
        t = i / rate
        frames += struct.pack("<hh", int(12000 * math.sin(2 * math.pi * 440 * t)),
                              int(9000 * math.sin(2 * math.pi * 660 * t)))
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "stereo.wav")
        write_wav(source, 2, 2, rate, bytes(frames))
        subprocess.run(["oggenc", "-Q", "-q", "2", "-o", os.path.join(raw, "stereo.ogg"), source], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
