#!/usr/bin/env python3
"""Writes the seed blocks of the stored-match fuzz target: an empty block, a block of a running
match and the same with a hostile value."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "stateblock")
os.makedirs(out, exist_ok=True)

def block(**put):
    b = bytearray(2080)
    for offset, data in put.values():
        b[offset:offset + len(data)] = data
    return bytes(b)

running = dict(length=(780, struct.pack("<h", 7)), depth=(460, struct.pack("<i", 1)),
               board=(564 + 24, struct.pack("<i", 5)), nick=(936, b"Alice\0"),
               move=(792, struct.pack("<iii", 13, 1, 0)), dice=(888, struct.pack("<iiii", -3, 5, 0, 0)))
seeds = {
    "empty": block(),
    "running": block(**running),
    "cube9": block(**running, cube=(784, struct.pack("<i", 9))),
    "short": block(**running)[:2079],
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
