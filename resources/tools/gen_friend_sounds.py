#!/usr/bin/env python3
"""Writes the friends sounds: "qrc:/sounds/notify.mp3" (a broadcast or conversation line) and
"qrc:/sounds/echobel2.mp3" (a new chat line), synthesised as the table sounds are and encoded to
MP3 with LAME, which the media player's GStreamer back end plays. The same bytes on every run.

usage: gen_friend_sounds.py <lame> <output folder> <qrc file>
"""

import subprocess
import sys
from pathlib import Path

from gen_table_sounds import decay, envelope, silence, tone, write_wav


def notify():
    # Two short rising chimes.
    return (decay(envelope(tone([(880, 1.0), (1760, 0.3)], 0.18, 0.5), 0.005, 0.05), 8) + silence(0.04) +
            decay(envelope(tone([(1175, 1.0), (2350, 0.3)], 0.3, 0.5), 0.005, 0.1), 6))


def echo_bell():
    # A bell strike with its echo.
    bell = decay(envelope(tone([(660, 1.0), (1650, 0.5), (2640, 0.25)], 0.6, 0.5), 0.003, 0.1), 5)
    out = bell + silence(0.25)
    delay = len(out) - len(bell)
    for i, s in enumerate(bell):
        out[delay + i] += 0.35 * s
    return out


SOUNDS = {"notify.mp3": notify, "echobel2.mp3": echo_bell}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    lame = sys.argv[1]
    folder = Path(sys.argv[2])
    qrc = Path(sys.argv[3])
    folder.mkdir(parents=True, exist_ok=True)
    entries = []
    for name, make in SOUNDS.items():
        wav = folder / (Path(name).stem + ".wav")
        mp3 = folder / name
        write_wav(wav, make())
        # Constant bit rate, no tag of the encoder's version: the bytes stay the same from run to run.
        subprocess.run([lame, "--quiet", "--nohist", "-t", "-b", "64", "-m", "m", str(wav), str(mp3)], check=True)
        entries.append(f'    <file alias="{name}">{mp3.resolve()}</file>')
    qrc.write_text('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/sounds">\n' + "\n".join(entries) +
                   "\n</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
