#!/usr/bin/python3
"""Igor binary waves for the trace import and export tests, independently of
the program's reader and writer.

usage: trace_waves.py read FILE
         loads the wave with the Debian package python3-igor and prints its
         name, data units, X units and X step on the first line, then one
         value per line (repr of the real64 the value widens to)
       trace_waves.py write FILE VERSION ORDER TYPE N
         writes a one-dimensional wave of N points from the byte layout:
         VERSION 2 or 5, ORDER '<' or '>', TYPE 'f4' or 'f8'; prints the
         values written, one per line"""
import struct
import sys

import numpy as np


def text(field):
    data = field if isinstance(field, bytes) else np.asarray(field).tobytes()
    return data.split(b'\0')[0].decode('mac_roman')


def read(path):
    from igor import binarywave

    loaded = binarywave.load(path)
    wave = loaded['wave']
    h = wave['wave_header']
    if loaded['version'] == 2:
        units, step = text(h['xUnits']), float(h['hsA'])
    else:
        units, step = text(h['dimUnits'][0]), float(h['sfA'][0])
    print(text(h['bname']), repr(text(h['dataUnits'])), repr(units), repr(step))
    sys.stdout.write(''.join(repr(float(v)) + '\n' for v in np.asarray(wave['wData']).flatten()))


def checksum(image, order, at):
    total = sum(struct.unpack(order + '%dH' % (len(image) // 2), bytes(image)))
    struct.pack_into(order + 'H', image, at, (65536 - total) % 65536)


def write(path, version, order, kind, n):
    values = ((np.arange(n) - n / 3.0) * 0.37e-9).astype(np.float32 if kind == 'f4' else np.float64)
    code = 2 if kind == 'f4' else 4
    samples = values.astype(order + kind).tobytes()
    if version == 2:
        head = bytearray(142)
        struct.pack_into(order + 'h', head, 0, 2)
        struct.pack_into(order + 'i', head, 2, 126 + len(samples))
        struct.pack_into(order + 'h', head, 16, code)
        head[22:27] = b'fixed'
        head[50:51] = b'A'
        head[54:55] = b's'
        struct.pack_into(order + 'i', head, 58, n)
        struct.pack_into(order + 'd', head, 64, 5e-5)
        head[126:142] = (samples + bytes(16))[:16]
        checksum(head, order, 14)
        image = bytes(head[:126]) + samples + bytes(16)
    else:
        head = bytearray(384)
        struct.pack_into(order + 'h', head, 0, 5)
        struct.pack_into(order + 'i', head, 4, 320 + len(samples))
        struct.pack_into(order + 'i', head, 76, n)
        struct.pack_into(order + 'h', head, 80, code)
        struct.pack_into(order + 'h', head, 90, 1)
        head[92:97] = b'fixed'
        struct.pack_into(order + 'i', head, 132, n)
        struct.pack_into(order + 'd', head, 148, 5e-5)
        head[212:213] = b'A'
        head[216:217] = b's'
        checksum(head, order, 2)
        image = bytes(head) + samples
    with open(path, 'wb') as f:
        f.write(image)
    sys.stdout.write(''.join(repr(float(v)) + '\n' for v in values))


def main():
    if sys.argv[1] == 'read':
        read(sys.argv[2])
    else:
        write(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], int(sys.argv[6]))


main()
