#!/usr/bin/env python3
"""Writes the table sounds: one short WAV per user-sound key, synthesised here.

A table sound arrives with the character code of its key ("0" to "9", codes 48 to 57) and plays
":/tableSounds/<code>.wav". Each key gets a small sketch of its label (fog horn, applause, ...):
mono, 16-bit, 16 kHz, under a second and a half, the same bytes on every run.

usage: gen_table_sounds.py <output folder> <qrc file>
"""

import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 16000


def tone(freqs, seconds, amp=0.5, vibrato=0.0, vib_rate=5.0):
    """Sum of sines; freqs is a list of (frequency, weight); optional vibrato in Hz."""
    out = []
    phases = [0.0] * len(freqs)
    for i in range(int(seconds * RATE)):
        t = i / RATE
        wobble = vibrato * math.sin(2 * math.pi * vib_rate * t)
        v = 0.0
        for k, (f, w) in enumerate(freqs):
            phases[k] += 2 * math.pi * (f + wobble * f / freqs[0][0]) / RATE
            v += w * math.sin(phases[k])
        out.append(amp * v)
    return out


def sweep(f0, f1, seconds, amp=0.5):
    out = []
    phase = 0.0
    n = int(seconds * RATE)
    for i in range(n):
        f = f0 + (f1 - f0) * i / max(1, n - 1)
        phase += 2 * math.pi * f / RATE
        out.append(amp * math.sin(phase))
    return out


def noise(seconds, rng, amp=0.5, smooth=0.0):
    """White noise, optionally low-passed by a one-pole filter (smooth near 1 = darker)."""
    out = []
    last = 0.0
    for _ in range(int(seconds * RATE)):
        x = rng.uniform(-1.0, 1.0)
        last = smooth * last + (1.0 - smooth) * x
        out.append(amp * last)
    return out


def envelope(samples, attack=0.02, release=0.1):
    n = len(samples)
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    for i in range(n):
        g = 1.0
        if i < a:
            g = i / a
        if i > n - r:
            g = min(g, (n - i) / r)
        samples[i] *= g
    return samples


def decay(samples, rate):
    return [s * math.exp(-rate * i / RATE) for i, s in enumerate(samples)]


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def fog_horn(rng):
    return envelope(tone([(98, 1.0), (196, 0.5), (294, 0.25)], 1.3, 0.45), 0.15, 0.3)


def applause(rng):
    out = silence(1.2)
    for _ in range(60):
        start = rng.randrange(0, len(out) - 800)
        clap = decay(noise(0.05, rng, 0.5), 90)
        for i, s in enumerate(clap):
            out[start + i] += s
    return envelope(out, 0.05, 0.3)


def boat_horn(rng):
    return (envelope(tone([(220, 1.0), (277, 0.6)], 0.55, 0.4), 0.05, 0.08) + silence(0.1) +
            envelope(tone([(220, 1.0), (277, 0.6)], 0.7, 0.4), 0.05, 0.2))


def thunderclap(rng):
    crack = decay(noise(0.15, rng, 0.9), 20)
    rumble = decay(noise(1.2, rng, 0.9, smooth=0.97), 2.5)
    return envelope(crack + rumble, 0.005, 0.3)


def bird(rng):
    out = []
    for f in (2800, 3200, 3000):
        out += envelope(sweep(f, f + 900, 0.09, 0.4), 0.005, 0.03) + silence(0.06)
    return out


def yahoo(rng):
    return envelope(sweep(300, 700, 0.35, 0.45) + sweep(700, 350, 0.55, 0.45), 0.03, 0.15)


def jungle_bird(rng):
    out = []
    for _ in range(4):
        out += envelope(tone([(1500, 1.0)], 0.18, 0.4, vibrato=400, vib_rate=30), 0.01, 0.04) + silence(0.05)
    return out


def baby_cry(rng):
    return (envelope(tone([(450, 1.0), (900, 0.4), (1350, 0.2)], 0.6, 0.35, vibrato=25, vib_rate=7), 0.05, 0.15) +
            silence(0.1) + envelope(sweep(500, 380, 0.5, 0.35), 0.05, 0.15))


def laugh(rng):
    out = []
    for k in range(5):
        f = 320 - 15 * k
        out += envelope(tone([(f, 1.0), (2 * f, 0.5)], 0.11, 0.4), 0.01, 0.05)
        out += silence(0.07)
    return out


def toilet_flush(rng):
    swirl = noise(1.4, rng, 0.8, smooth=0.9)
    return envelope([s * (0.5 + 0.5 * math.sin(2 * math.pi * 3 * i / RATE)) for i, s in enumerate(swirl)], 0.1, 0.5)


# In key order: "<Fog Horn>" is key 0, "<Toilet flush>" key 9.
SOUNDS = [fog_horn, applause, boat_horn, thunderclap, bird, yahoo, jungle_bird, baby_cry, laugh, toilet_flush]


def write_wav(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = min(1.0, 0.9 / peak) * 32767
    frames = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder = Path(sys.argv[1])
    qrc = Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    entries = []
    for key, make in enumerate(SOUNDS):
        code = ord("0") + key
        name = f"{code}.wav"
        write_wav(folder / name, make(random.Random(code)))
        entries.append(f'    <file alias="{name}">{(folder / name).resolve()}</file>')
    qrc.write_text('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/tableSounds">\n' + "\n".join(entries) +
                   "\n</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
