#!/usr/bin/python3
"""Writes the seed corpus of the packet fuzz target: valid packets of every header shape and broken ones.

Run from anywhere: /usr/bin/python3 comm/tests/fuzz/make_seeds.py
The packets are built from the wire rules with the default shared settings (digest constant "QvLnet",
scramble multipliers 0x5BD1E995 and 0x01000193).
"""
import hashlib
import os
import struct

CONSTANT = b"QvLnet"
M1, M2 = 0x5BD1E995, 0x01000193
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "packet")


def crc_x25(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc ^ 0xFFFF


def command(cid, shorts=(), longs=(), long64s=(), buffers=None):
    mask, body = 0, b""
    if shorts:
        mask |= 0x01
        body += struct.pack(">H", len(shorts)) + b"".join(struct.pack(">H", v) for v in shorts)
    if longs:
        mask |= 0x02
        body += struct.pack(">H", len(longs)) + b"".join(struct.pack(">I", v) for v in longs)
    if long64s:
        mask |= 0x04
        body += struct.pack(">H", len(long64s)) + b"".join(struct.pack(">Q", v) for v in long64s)
    if buffers is not None:
        mask |= 0x20
        body += struct.pack(">H", len(buffers)) + b"".join(struct.pack(">I", len(b)) + b for b in buffers)
    rest = struct.pack(">HH", cid, mask) + body
    return struct.pack(">I", len(rest) + 4) + rest


def negot(flags, hello=0, value=0, key=0):
    body = bytes([flags])
    if flags & 1:
        body += struct.pack(">I", hello)
    if flags & 2:
        body += struct.pack(">II", value, key)
    return struct.pack(">H", len(body) + 2) + body


def packet(version, commands=(), negots=(), broadcast=0, groups=None, key=0, scrambled=False):
    bitmask = (0x01 if commands else 0) | (0x02 if negots else 0) | (0x08 if scrambled else 0)
    body = b""
    if commands:
        body += struct.pack(">H", len(commands)) + b"".join(commands)
    if negots:
        body += struct.pack(">H", len(negots)) + b"".join(negots)
    grouplist = b""
    if version >= 6 and (broadcast & 0x0F) == 10:
        ids = groups or []
        grouplist = struct.pack(">I", len(ids)) + b"".join(struct.pack(">I", i) for i in ids)
    address = struct.pack(">IIBqI", 0x90000001, 0x1234, broadcast, 1700000000, 45296789)
    if version >= 7:
        fixed = 66
        start = fixed + len(grouplist)
        total = start + len(body) + 4
        head = struct.pack(">IIBBBI", 0x520B4CEE, total, version, bitmask, fixed, start) + address
        head += b"\0" * 20 + struct.pack(">I", key) + struct.pack(">HI", 7, 0x12340006)
        crc_at, digest_at, covered, bstart, sstart = 36, 38, 38, start, start + 6
    else:
        fixed = 55 if version == 6 else 51
        total = fixed + len(grouplist) + len(body) + 4
        head = struct.pack(">IIBB", 0x520B4CEE, total, version, bitmask) + address + b"\0" * 20
        if version == 6:
            head += struct.pack(">I", key)
        crc_at, digest_at, covered, bstart, sstart = 31, 33, 33, fixed, 57
    p = bytearray(head + grouplist + body + struct.pack(">I", total))
    assert len(p) == total
    crc = crc_x25(bytes(p[bstart:])) if total > bstart else 0
    field = ((crc << 8) | (crc >> 8)) & 0xFFFF if total > bstart else 0
    p[crc_at:crc_at + 2] = struct.pack(">H", field)
    extra = bytes(p[66:start]) if version >= 7 else b""
    p[digest_at:digest_at + 16] = hashlib.md5(CONSTANT + bytes(p[:covered]) + extra).digest()
    if scrambled:
        s = ((total + key + field) * M1) & 0xFFFFFFFF
        addend = 0 if version == 3 else key
        p += b"\0" * 4
        for i in range(max(0, total // 4 - sstart // 4)):
            o = sstart + 4 * i
            w = struct.unpack("<I", p[o:o + 4])[0] ^ s
            p[o:o + 4] = struct.pack("<I", w)
            s = ((((s * M2) & 0xFFFFFFFF) ^ s) + addend) & 0xFFFFFFFF
        del p[total:]
    return bytes(p)


def patched(data, offset, raw):
    out = bytearray(data)
    out[offset:offset + len(raw)] = raw
    return bytes(out)


def main():
    chat = command(0x410, shorts=[3], longs=[17, 4], long64s=[1700000000], buffers=[b"nick\0", b"hello there\0"])
    alive = command(1)
    ack_cmd = command(6)
    piece = command(0x1B, shorts=[1], longs=[5000, 2000, 2000], long64s=[1690000000],
                    buffers=[b"board.png\0", bytes(range(256)) * 8])
    seeds = {
        "valid-v8-chat": packet(8, [chat]),
        "valid-v8-chat-scrambled": packet(8, [chat], key=0xCAFEBABE, scrambled=True),
        "valid-v8-group-3-ids": packet(8, [chat, alive], [negot(0x10)], broadcast=10, groups=[5, 6, 7],
                                       key=77, scrambled=True),
        "valid-v8-group-empty": packet(8, [alive], broadcast=0x8A),
        "valid-v8-ack-only": packet(8, negots=[negot(0x10)]),
        "valid-v8-hello": packet(8, [alive], [negot(0x01, hello=42)]),
        "valid-v8-reply": packet(8, [ack_cmd], [negot(0x02, value=1, key=0xBEEF), negot(0x20)]),
        "valid-v8-file-piece": packet(8, [piece], key=9, scrambled=True),
        "valid-v7-chat": packet(7, [chat], key=3, scrambled=True),
        "valid-v6-group": packet(6, [chat], broadcast=10, groups=[1, 2], key=0x600D, scrambled=True),
        "valid-v5-scrambled": packet(5, [chat], key=0x1234567, scrambled=True),
        "valid-v4-plain": packet(4, [chat, alive]),
        "valid-v3-scrambled": packet(3, [chat], key=0x1234567, scrambled=True),
    }
    good = seeds["valid-v8-group-3-ids"]
    plain = seeds["valid-v8-chat"]
    seeds.update({
        "truncated-v8": good[: len(good) // 2],
        "truncated-header": good[:20],
        "tiny": good[:3],
        "empty": b"",
        "oversized-length": patched(plain, 4, struct.pack(">I", 0x7FFFFFFF)),
        "over-4-mib-length": patched(plain, 4, struct.pack(">I", 4 * 1024 * 1024 + 1)),
        "bad-magic": patched(plain, 0, b"\x52\x0b\x4c\xef"),
        "version-2": patched(plain, 8, b"\x02"),
        "version-255": patched(plain, 8, b"\xff"),
        "lying-command-count": patched(plain, 66, struct.pack(">H", 5)),
        "lying-command-length": patched(plain, 68, struct.pack(">I", 0x1000)),
        "short-command-length": patched(plain, 68, struct.pack(">I", 9)),
        "lying-item-size": patched(plain, len(plain) - 4 - 12 - 4, struct.pack(">I", 0xFFFFFFF0)),
        "lying-item-count": patched(plain, 68 + 8 + 4 + 10 + 10, struct.pack(">H", 0xFFFF)),
        "lying-group-count": patched(good, 66, struct.pack(">I", 0x40000000)),
        "lying-command-start": patched(plain, 11, struct.pack(">I", 0xFFFFFF00)),
        "command-start-in-header": patched(plain, 11, struct.pack(">I", 12)),
        "trailer-mismatch": patched(plain, len(plain) - 4, struct.pack(">I", 1)),
        "negot-count-lie": patched(seeds["valid-v8-ack-only"], 66, struct.pack(">H", 9)),
        "crc-mismatch": patched(plain, 80, b"\xff"),
    })
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(seeds), OUT))


if __name__ == "__main__":
    main()
