"""Reads an 8-bit RGB or RGBA PNG with the standard library only and prints
the hex colour of each pixel asked for on the command line as x,y; for a
rectangle asked for as left,top,right,bottom (right and bottom outside it)
it prints how many of its pixels differ from its most common colour (its
ink) and the CRC-32 of its pixels, as INK:CRC."""
import struct
import sys
import zlib


def read(path, last_row):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, idat, width, height, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "crc"
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype in (2, 6), "only 8-bit RGB/RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    rows, prev, stride = [], bytearray(width * bpp), width * bpp
    for y in range(min(height, last_row + 1)):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(line)
        prev = line
    return width, height, bpp, rows


points = [tuple(map(int, arg.split(","))) for arg in sys.argv[2:]]
# Rows below the lowest point asked for need no decoding, which keeps probes
# of full-screen shots quick.
w, h, bpp, rows = read(sys.argv[1], max([p[1] if len(p) == 2 else p[3] - 1 for p in points] + [0]))
out = ["%dx%d" % (w, h)]
for p in points:
    if len(p) == 2:
        x, y = p
        r, g, b = rows[y][x * bpp:x * bpp + 3]
        out.append("%02X%02X%02X" % (r, g, b))
        continue
    left, top, right, bottom = p
    pixels = [bytes(rows[y][x * bpp:x * bpp + 3]) for y in range(top, bottom) for x in range(left, right)]
    ground = max(set(pixels), key=pixels.count)
    ink = sum(1 for q in pixels if q != ground)
    out.append("%d:%08X" % (ink, zlib.crc32(b"".join(pixels)) & 0xFFFFFFFF))
print(" ".join(out))
