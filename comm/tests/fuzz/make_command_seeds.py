#!/usr/bin/python3
"""Writes the seed corpora of the accessor and role-dispatch fuzz targets.

Run from anywhere: /usr/bin/python3 comm/tests/fuzz/make_command_seeds.py
accessors/: single commands of many shapes. roles/: for each role (lobby 0, friends 1, client 2) packets of
commands carrying every command id, in several shapes, after the 10-byte prefix the target reads (role,
broadcast kind, sender id, granted permission word).
"""
import os
import re
import struct

from make_seeds import command

HERE = os.path.dirname(os.path.abspath(__file__))
IDS_HEADER = os.path.join(HERE, "..", "..", "QVL_CommandIds.h")

# Shapes as keyword arguments of command(): strings travel with their NUL in the buffer section.
SHAPES = {
    "s": dict(buffers=[b"bob\0"]),
    "sl": dict(longs=[42], buffers=[b"bob\0"]),
    "2s3l3w": dict(shorts=[1, 2, 3], longs=[42, 77, 0x1F], buffers=[b"bob\0", b"hi there\0"]),
    "2sx2lw": dict(shorts=[4], longs=[42, 0xFF00], long64s=[1700000000], buffers=[b"bob\0", b"hi\0"]),
    "l": dict(longs=[42]),
    "3l": dict(longs=[5, 6, 7]),
    "al": dict(shorts=[3], longs=[5, 6, 7]),
    "lw": dict(shorts=[16], longs=[42]),
    "bs3l4w": dict(shorts=[12, 16, 0xFFFC, 1], longs=[42, 0x1F, 99],
                   buffers=[b"\x01\x02\x00\x05\x03\x00\x00\x09", b"bob\0"]),
    "3s3l3w": dict(shorts=[1, 2, 3], longs=[77, 0, 0x1F], buffers=[b"me\0", b"text\0", b"Room\0"]),
    "empty-strings": dict(buffers=[b"", b"\0", b"x"]),
    "none": dict(),
}


def command_ids():
    with open(IDS_HEADER) as f:
        return sorted({int(v, 16) for v in re.findall(r"constexpr uint16_t CM_\w+ = (0x[0-9A-Fa-f]+);", f.read())})


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    ids = command_ids()
    accessors = os.path.join(HERE, "corpus", "accessors")
    for shape, parts in SHAPES.items():
        for cid in (0x0A, 0x410, 0x842):
            write(accessors, "%s-%03x" % (shape, cid), command(cid, **parts))
    roles = os.path.join(HERE, "corpus", "roles")
    count = 0
    for role, name in enumerate(("lobby", "friends", "client")):
        prefix = struct.pack(">BBII", role, 0, 0x90000001, 0x1F)
        for shape, parts in SHAPES.items():
            for start in range(0, len(ids), 40):
                body = b"".join(command(cid, **parts) for cid in ids[start:start + 40])
                write(roles, "%s-%s-%d" % (name, shape, start // 40), prefix + body)
                count += 1
    print("wrote %d accessor seeds and %d role seeds" % (len(SHAPES) * 3, count))


if __name__ == "__main__":
    main()
