#!/usr/bin/python3
"""The ".pul" record layouts, transcribed from the file tables, for tests.

  pulsed_file.py swap IN OUT [pulsed|amp|marker]
      rewrites a "Tree" file of such records in the other byte order: the
      frame's integers and every numeric field of every record are reversed by
      their width; character arrays, single bytes and the record checksums
      (raw bytes) stay as they are. The scan block of a series and amplifier
      states of the YMP layout (markers "YMP_" and "AMP") are reversed by
      their own layouts; amplifier states of other layouts stay as they are.
"""
import struct
import sys

MAGIC = 0x54726565

# (offset, item width, item count) of every numeric field of width > 1.
ROOT = [(0, 4, 1), (4, 4, 1), (520, 8, 1), (528, 4, 1), (536, 2, 1), (544, 2, 31)]
GROUP = [(0, 4, 1), (116, 4, 1), (120, 4, 1), (128, 8, 1), (136, 8, 1)]
SERIES = [(0, 4, 1), (116, 4, 1), (120, 4, 1), (124, 4, 1), (128, 4, 1), (132, 4, 1), (136, 8, 1),
          (144, 8, 1), (344, 8, 4), (376, 8, 7), (1120, 8, 4)]
SWEEP = [(0, 4, 1), (36, 4, 1), (40, 4, 1), (44, 4, 1), (48, 8, 1), (56, 8, 1), (64, 8, 2), (80, 8, 1),
         (88, 8, 1), (96, 8, 1), (104, 4, 1), (108, 4, 1), (112, 2, 1), (114, 2, 1), (116, 2, 1),
         (120, 8, 4), (160, 8, 16), (288, 8, 8)]
TRACE = [(0, 4, 1), (36, 4, 1), (40, 4, 1), (44, 4, 1), (48, 4, 1), (52, 4, 1), (56, 4, 1), (60, 4, 1),
         (64, 2, 1), (72, 8, 1), (80, 8, 1), (88, 8, 1), (104, 8, 1), (112, 8, 1)] + \
        [(o, 8, 1) for o in range(128, 216, 8)] + \
        [(216, 4, 1), (222, 2, 1), (224, 8, 1), (232, 8, 1), (240, 4, 1), (244, 4, 1), (248, 8, 1),
         (256, 8, 1), (264, 8, 1), (272, 4, 1), (280, 8, 1), (288, 4, 1), (292, 4, 1),
         (296, 4, 1), (300, 4, 1), (304, 8, 10), (384, 8, 1), (392, 8, 1), (400, 8, 1), (408, 8, 1),
         (416, 4, 1), (420, 4, 1), (424, 8, 1), (432, 8, 1), (504, 8, 1)]
# ".amp": root, series, state (lock-in reals at 16; the state block at 112
# belongs to the amplifier's codec and stays as it is).
AMP = [[(0, 4, 1), (4, 4, 1)], [(0, 4, 1), (4, 4, 1)], [(0, 4, 1), (4, 4, 1), (16, 8, 7), (512, 4, 1), (516, 4, 1)]]
# ".mrk": root, marker.
MARKER = [[(0, 4, 1)], [(0, 8, 1), (88, 4, 1)]]
ALL = {"pulsed": [ROOT, GROUP, SERIES, SWEEP, TRACE], "amp": AMP, "marker": MARKER}

# The 96-byte scan block (series offset 1312): label and four bytes, reals at
# 8 to 71, the two 16-bit matrix indices, the real at 76.
SCAN = [(8, 4, 16), (72, 2, 2), (76, 4, 1)]
# The 400-byte amplifier state of the YMP layout; the reals at 80 to 95 are
# four 32-bit reals when the byte at 371 is set, else two 64-bit reals.
YMP_STATE = [(8, 8, 9), (96, 8, 13), (208, 2, 9), (264, 8, 2), (296, 8, 6), (360, 8, 1), (376, 8, 3)]
# Where the blocks lie in a record: kind -> level -> [(block, offset)].
BLOCKS = {"pulsed": {2: [("scan", 1312), ("embedded", 472)]}, "amp": {2: [("state", 112)]}}


def swap_file(src, dst, kind="pulsed"):
    layouts = ALL[kind]
    data = bytearray(open(src, "rb").read())
    order = "<" if struct.unpack_from("<i", data, 0)[0] == MAGIC else ">"
    levels = struct.unpack_from(order + "i", data, 4)[0]
    sizes = struct.unpack_from(order + "%di" % levels, data, 8)

    def rev(at, width):
        data[at:at + width] = data[at:at + width][::-1]

    for k in range(2 + levels):
        rev(4 * k, 4)
    pos = 8 + 4 * levels

    def fields(at, layout):
        for off, width, count in layout:
            for i in range(count):
                rev(at + off + i * width, width)

    def state(at):
        if data[at:at + 4] != b"YMP_" and data[at:at + 3] != b"AMP":
            return
        fields(at, YMP_STATE)
        fields(at, [(80, 4, 4)] if data[at + 371] else [(80, 8, 2)])

    def node(level, pos):
        for block, off in BLOCKS.get(kind, {}).get(level, []):
            if block == "scan":
                fields(pos + off, SCAN)
            elif block == "state":
                state(pos + off)
            elif struct.unpack_from(order + "i", data, pos + 124)[0] > 0:
                state(pos + off)
        fields(pos, layouts[level])
        pos += sizes[level]
        count = struct.unpack_from(order + "i", data, pos)[0]
        rev(pos, 4)
        pos += 4
        for _ in range(count):
            pos = node(level + 1, pos)
        return pos

    node(0, pos)
    open(dst, "wb").write(data)


# (offset, length) of the character arrays of each level.
TEXTS = [[(8, 32), (40, 80), (120, 400)],
         [(4, 32), (36, 80)],
         [(4, 32), (36, 80), (312, 32), (872, 80)] +
         [(152 + 40 * i, 32) for i in range(2)] + [(152 + 40 * i + 32, 8) for i in range(2)] +
         [(952 + 40 * i, 32) for i in range(4)] + [(1152 + 40 * i, 32) for i in range(4)] +
         [(1408 + 40 * i, 32) for i in range(8)] + [(1408 + 40 * i + 32, 8) for i in range(8)],
         [(4, 32)],
         [(4, 32), (96, 8), (120, 8), (440, 32), (472, 32)]]


def texts(path):
    data = open(path, "rb").read()
    order = "<" if struct.unpack_from("<i", data, 0)[0] == MAGIC else ">"
    levels = struct.unpack_from(order + "i", data, 4)[0]
    sizes = struct.unpack_from(order + "%di" % levels, data, 8)

    def node(level, pos):
        for off, length in TEXTS[level]:
            raw = data[pos + off:pos + off + length].split(b"\0")[0]
            print("%d@%d %s" % (level, off, raw.decode("latin-1")))
        pos += sizes[level]
        count = struct.unpack_from(order + "i", data, pos)[0]
        pos += 4
        for _ in range(count):
            pos = node(level + 1, pos)
        return pos

    node(0, 8 + 4 * levels)


if __name__ == "__main__":
    if sys.argv[1] == "texts":
        texts(sys.argv[2])
        sys.exit(0)
    if sys.argv[1] == "swap":
        swap_file(*sys.argv[2:5])
        sys.exit(0)
    sys.exit(2)
