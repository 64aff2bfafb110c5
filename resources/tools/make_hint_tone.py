#!/usr/bin/env python3
"""Writes resources/hint_tone.wav: the soft two-tone chime played when new matching offers arrive.

16-bit mono PCM at 22050 Hz, about 0.25 s. The output is deterministic; run it again only when the
sound should change, and commit the .wav it writes.
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
DURATION = 0.25
PEAK = 0.32  # soft: well below full scale

# (start s, frequency Hz, relative level): a fifth apart, the second note a little later.
NOTES = [(0.0, 880.0, 1.0), (0.085, 1318.5, 0.85)]


def note_sample(t, freq, level):
    if t < 0:
        return 0.0
    attack = min(1.0, t / 0.004)  # 4 ms rise avoids a click
    decay = math.exp(-t * 14.0)
    tone = math.sin(2 * math.pi * freq * t) + 0.18 * math.sin(2 * math.pi * 2 * freq * t)
    return level * attack * decay * tone / 1.18


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "hint_tone.wav")
    count = int(RATE * DURATION)
    fade = int(RATE * 0.02)
    frames = bytearray()
    for i in range(count):
        t = i / RATE
        value = sum(note_sample(t - start, freq, level) for start, freq, level in NOTES) / 2
        if i >= count - fade:  # reach silence exactly at the end
            value *= (count - 1 - i) / fade
        frames += struct.pack("<h", int(round(max(-1.0, min(1.0, value * 2 * PEAK)) * 32767)))
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
