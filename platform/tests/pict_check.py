"""Walks a picture file (512-byte header, then a version 2 PICT) by the
published opcode layout and prints the frame, the resolution and the opcodes
met, in order. Exits non-zero on any layout error."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
assert len(data) > 512 + 40, "short file"
assert data[:512] == bytes(512), "header not zero"
p = data[512:]
size, top, left, bottom, right = struct.unpack(">H4h", p[:10])
assert size == len(p) & 0xFFFF, "size word %d vs %d" % (size, len(p))
assert p[10:14] == b"\x00\x11\x02\xff", "version opcode"
assert p[14:16] == b"\x0c\x00", "header opcode"
ver, _, hres, vres = struct.unpack(">hhII", p[16:28])
assert ver == -2 and hres == 0x00480000 and vres == 0x00480000, "extended header"
pos = 16 + 24
fixed = {0x0001: None, 0x0003: 2, 0x0004: 1, 0x0005: 2, 0x0007: 4, 0x0008: 2, 0x0009: 8,
         0x000B: 4, 0x000D: 2, 0x001A: 6, 0x001B: 6, 0x001E: 0, 0x0020: 8, 0x0021: 4,
         0x00A0: 2}
for op in range(0x30, 0x35):
    fixed[op] = 8
for op in range(0x40, 0x45):
    fixed[op] = 8
for op in range(0x50, 0x55):
    fixed[op] = 8
seen = []
while True:
    if pos % 2:
        pos += 1
    op = struct.unpack(">H", p[pos:pos + 2])[0]
    pos += 2
    seen.append("%04X" % op)
    if op == 0x00FF:
        break
    if op == 0x0001:
        n = struct.unpack(">H", p[pos:pos + 2])[0]
        pos += n
    elif op in fixed:
        pos += fixed[op]
    elif op == 0x0028:
        pos += 4
        pos += 1 + p[pos]
    elif 0x70 <= op <= 0x74:
        pos += struct.unpack(">H", p[pos:pos + 2])[0]
    elif op == 0x00A1:
        pos += 4 + struct.unpack(">H", p[pos + 2:pos + 4])[0]
    elif op == 0x009A:
        rowbytes = struct.unpack(">H", p[pos + 4:pos + 6])[0] & 0x3FFF
        b = struct.unpack(">4h", p[pos + 6:pos + 14])
        pack = struct.unpack(">H", p[pos + 16:pos + 18])[0]
        height = b[2] - b[0]
        pos += 4 + 46 + 18
        for _ in range(height):
            if pack == 1 or rowbytes < 8:
                pos += rowbytes
            else:
                n = struct.unpack(">H", p[pos:pos + 2])[0] if rowbytes > 250 else p[pos]
                pos += (2 if rowbytes > 250 else 1) + n
    else:
        raise SystemExit("unknown opcode %04X at %d" % (op, pos))
    assert pos <= len(p), "ran past the end"
assert pos == len(p), "bytes after the end opcode"
print("frame %d %d %d %d ops %s" % (left, top, right, bottom, " ".join(seen)))
