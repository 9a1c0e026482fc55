#!/usr/bin/python3
"""Reads the samples of traces from a ".dat" data file, written from the
documented layout alone: a 256-byte header (signature, byte-order flag at 52,
format marker at 56, item table at 64) and per trace its data offset, point
count, sample format (0 int16, 1 int32, 2 real32, 3 real64), byte order (bit 0
of the trace kind set = little-endian), interleave size and skip, and scaling
(value = factor x stored + offset, plus the integer offset for int16/int32).

usage: data_file.py FILE [offset,points,format,kind,factor,intoffset[,size,skip]] ...
prints the header line and one line of samples per trace."""
import struct
import sys

FORMATS = {0: ('h', 2), 1: ('i', 4), 2: ('f', 4), 3: ('d', 8)}


def header(data):
    little = data[52] == 1
    order = '<' if little else '>'
    sig = data[0:8].rstrip(b'\0').decode('latin-1')
    version = data[8:40].rstrip(b'\0').decode('latin-1')
    time, items = struct.unpack_from(order + 'di', data, 40)
    kind = data[53]
    marker, checksum = struct.unpack_from(order + 'iI', data, 56)
    line = 'header %s version=%s items=%d little=%d kind=%d marker=%d checksum=%d' % (
        sig, version, items, int(little), kind, marker, checksum)
    for i in range(min(max(items, 0), 10)):
        start, length = struct.unpack_from(order + 'ii', data, 64 + 16 * i)
        ext = data[72 + 16 * i:80 + 16 * i].rstrip(b'\0').decode('latin-1')
        line += ' item%d=%d,%d,%s' % (i, start, length, ext)
    return line


def samples(data, trace):
    fields = trace.split(',')
    offset, points, fmt, kind = (int(x) for x in fields[0:4])
    factor, intoffset = float(fields[4]), float(fields[5])
    size = int(fields[6]) if len(fields) > 6 else 0
    skip = int(fields[7]) if len(fields) > 7 else 0
    code, width = FORMATS[fmt]
    order = '<' if kind & 1 else '>'
    add = intoffset if fmt in (0, 1) else 0.0
    values = []
    for n in range(points):
        if size > 0:
            per_block = size // width
            at = offset + (n // per_block) * skip + (n % per_block) * width
        else:
            at = offset + n * width
        (raw,) = struct.unpack_from(order + code, data, at)
        values.append(factor * raw + add)
    return ' '.join(repr(v) for v in values)


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    print(header(data))
    for trace in sys.argv[2:]:
        print(samples(data, trace))


main()
