#!/usr/bin/env python3
"""Checks the checksum line of a YMP4 log ("Y4Protocol.txt"), written from
its byte layout: the first 16 bytes are "CRC " and the sum, in upper-case
hexadecimal right-aligned in 12 characters, of the checksums of every other
line. A line's checksum sums its bytes (without the line end) as little-
endian 32-bit words, then a 16-bit word and a byte for the rest, modulo 2^32.
Prints "ok" or what is wrong."""
import re
import struct
import sys


def line_sum(data: bytes) -> int:
    words = len(data) // 4
    s = sum(struct.unpack_from("<%dI" % words, data, 0)) if words else 0
    tail = data[4 * words:]
    if len(tail) >= 2:
        s += struct.unpack_from("<H", tail, 0)[0]
        if len(tail) == 3:
            s += tail[2]
    elif len(tail) == 1:
        s += tail[0]
    return s & 0xFFFFFFFF


def main() -> int:
    raw = open(sys.argv[1], "rb").read()
    header = raw[:16].decode("latin-1")
    m = re.fullmatch(r"CRC ([ 0-9A-F]{12})", header)
    if not m or not m.group(1).strip():
        print("bad header %r" % header)
        return 1
    stored = int(m.group(1).strip(), 16)
    total = 0
    lines = re.split(rb"\r\n|\r|\n", raw)
    for line in lines:
        if not line or line.startswith(b"CRC"):
            continue
        total = (total + line_sum(line)) & 0xFFFFFFFF
    if total != stored:
        print("checksum %X, header says %X" % (total, stored))
        return 1
    if len(lines) < 3:
        print("no entries")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
