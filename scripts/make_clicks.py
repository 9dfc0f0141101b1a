#!/usr/bin/env python3
"""Writes the metronome's two click sounds into resources/ (16-bit mono PCM at 44,100 Hz).

The tick is a short 1,600 Hz ping; the accent a brighter, louder 2,400 Hz one. Both start at full
level on their first sample and decay within 40 ms, so a click is heard exactly on its beat.
Run again only to change the sounds; the WAV files are committed.
"""
import math
import os
import struct

RATE = 44100


def click(freq, level, ms=40, decay_ms=7.0):
    n = RATE * ms // 1000
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * 1000.0 / decay_ms)
        # a sine started at its peak (cosine), with a soft second partial
        v = level * env * (0.8 * math.cos(2 * math.pi * freq * t) + 0.2 * math.cos(2 * math.pi * 2 * freq * t))
        out.append(max(-32768, min(32767, int(round(v * 32767)))))
    return out


def write_wav(path, samples):
    data = struct.pack("<%dh" % len(samples), *samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
write_wav(os.path.join(here, "metronome_tick.wav"), click(1600.0, 0.5))
write_wav(os.path.join(here, "metronome_accent.wav"), click(2400.0, 0.8))
