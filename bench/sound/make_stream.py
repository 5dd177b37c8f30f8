#!/usr/bin/env python3
"""The sound benchmark's long stream: make_stream.py OUT.wav SECONDS

Stereo 44100 Hz 16-bit: a chord that changes every second (three tones per side, a different
inversion on each) with white noise under it, so the encoder has real work in every band.
"""
import array
import math
import os
import struct
import sys
import wave

RATE = 44100
CHORDS = [(261.63, 329.63, 392.00), (220.00, 261.63, 329.63), (174.61, 220.00, 261.63), (196.00, 246.94, 293.66)]


def table(freq):
    # One second of the tone: the chord changes every second, so phase restarts are fine.
    step = 2 * math.pi * freq / RATE
    return [math.sin(step * i) for i in range(RATE)]


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 1
    seconds = int(argv[2])
    tones = {f: table(f) for chord in CHORDS for f in chord}
    with wave.open(argv[1], "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        for second in range(seconds):
            a, b, c = (tones[f] for f in CHORDS[second % len(CHORDS)])
            noise = array.array("h", os.urandom(2 * 2 * RATE))
            frames = array.array("h", bytes(4 * RATE))
            for i in range(RATE):
                frames[2 * i] = int(7000 * (a[i] + b[i] + c[i]) / 3 + noise[2 * i] / 16)
                frames[2 * i + 1] = int(7000 * (b[i] + c[i] - a[i]) / 3 + noise[2 * i + 1] / 16)
            if sys.byteorder != "little":
                frames.byteswap()
            out.writeframes(frames.tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
