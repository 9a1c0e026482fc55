#!/usr/bin/env python3
"""Reads Igor binary wave files independently of the writer and prints one
line per file: version, name, type code, shape, data units, dimension units,
steps, then every value in file order. The wave is loaded by the Debian
package python3-igor; the checksum, the declared sizes and the file length
are checked here from the byte layout, which that package does not check.

    ibw_read.py FILE...            read the files
    ibw_read.py swapped DIR        write big-endian fixtures into DIR
"""
import struct
import sys

import numpy


def checksum_ok(raw, version, order):
    size = 142 if version == 2 else 384
    words = struct.unpack(order + "%dH" % (size // 2), raw[:size])
    return sum(words) % 65536 == 0


def text(field):
    if isinstance(field, bytes):
        return field.split(b"\0")[0].decode("mac_roman")
    data = numpy.asarray(field).tobytes()
    return data.split(b"\0")[0].decode("mac_roman")


def read(path):
    from igor import binarywave

    with open(path, "rb") as f:
        raw = f.read()
    order = "<" if struct.unpack("<h", raw[:2])[0] in (2, 5) else ">"
    version = struct.unpack(order + "h", raw[:2])[0]
    if not checksum_ok(raw, version, order):
        raise SystemExit("checksum wrong in " + path)
    if version == 2:
        declared = struct.unpack(order + "i", raw[2:6])[0] + 16
    else:
        declared = struct.unpack(order + "i", raw[4:8])[0] + 64
    if len(raw) < declared:
        raise SystemExit("file shorter than its header says: %d < %d" % (len(raw), declared))
    wave = binarywave.load(path)["wave"]
    h = wave["wave_header"]
    data = wave["wData"]
    if version == 2:
        shape = [int(h["npnts"])]
        units = text(h["dataUnits"]), text(h["xUnits"])
        steps = [float(h["hsA"])]
    else:
        shape = [int(n) for n in h["nDim"] if n > 0]
        units = text(h["dataUnits"]), text(h["dimUnits"][0])
        steps = [float(s) for s in h["sfA"][: len(shape)]]
        if text(h["dimUnits"][1]) != units[1]:
            raise SystemExit("dimension units differ in " + path)
    values = numpy.asarray(data).flatten(order="F")
    print(version, text(h["bname"]), int(h["type"]), "x".join(map(str, shape)), repr(units[0]), repr(units[1]),
          " ".join(repr(s) for s in steps), "|", " ".join(repr(float(v)) for v in values))


def write_swapped(folder):
    """A version-2 float32 wave of 5 points and a version-5 2 x 3 float64
    matrix, both big-endian, written from the byte layout."""
    values = [1.5, -2.25, 3.0, 1e-12, 65504.0]
    head = bytearray(142)
    struct.pack_into(">h", head, 0, 2)
    struct.pack_into(">i", head, 2, 126 + 4 * len(values))
    struct.pack_into(">h", head, 16, 2)
    head[22:28] = b"Swap32"
    head[50:52] = b"pA"
    head[54:55] = b"s"
    struct.pack_into(">i", head, 58, len(values))
    struct.pack_into(">d", head, 64, 2.5e-5)
    samples = struct.pack(">%df" % len(values), *values)
    head[126:142] = samples[:16]
    total = sum(struct.unpack(">71H", bytes(head)))
    struct.pack_into(">H", head, 14, (65536 - total) % 65536)
    with open(folder + "/swapped2.ibw", "wb") as f:
        f.write(bytes(head[:126]) + samples + bytes(16))

    matrix = [0.5, 1.5, 2.5, -0.5, -1.5, -2.5]
    head = bytearray(384)
    struct.pack_into(">h", head, 0, 5)
    struct.pack_into(">i", head, 4, 320 + 8 * len(matrix))
    struct.pack_into(">i", head, 76, len(matrix))
    struct.pack_into(">h", head, 80, 4)
    struct.pack_into(">h", head, 90, 1)
    head[92:98] = b"Swap64"
    struct.pack_into(">ii", head, 132, 3, 2)
    struct.pack_into(">dd", head, 148, 0.1, 0.2)
    head[212:213] = b"V"
    head[216:218] = b"\xb5m"
    head[220:222] = b"\xb5m"
    total = sum(struct.unpack(">192H", bytes(head)))
    struct.pack_into(">H", head, 2, (65536 - total) % 65536)
    with open(folder + "/swapped5.ibw", "wb") as f:
        f.write(bytes(head) + struct.pack(">%dd" % len(matrix), *matrix))


if __name__ == "__main__":
    if sys.argv[1] == "swapped":
        write_swapped(sys.argv[2])
    else:
        for p in sys.argv[1:]:
            read(p)
