#!/usr/bin/python3
"""Reads a version-8 data set (".pul" and ".pgf") from the record layout and
prints what the export test compares, independent of the program's reader.

usage: v8_reader.py BASE     (BASE.pul, BASE.pgf)
lines:  stim ENTRY SI SWEEPS TRIGGERS TSEG TTIME TCODE ADREC HOLDMODE INCMODE LOG
        seg CLASS HOLDING VOLTAGE DURATION VINC DINC
        series MODE HOLDING UNIT1 UNIT2
        sweep STIM COUNT OFFSET POINTS LEAK SECOND FLAGS
"""
import struct
import sys


def read_tree(path):
    data = open(path, 'rb').read()
    order = '>' if data[:4] == b'Tree' else '<'
    magic, levels = struct.unpack_from(order + 'ii', data, 0)
    assert magic == 0x54726565
    sizes = struct.unpack_from(order + '%di' % levels, data, 8)
    pos = 8 + 4 * levels

    def node(level):
        nonlocal pos
        record = data[pos:pos + sizes[level]]
        pos += sizes[level]
        (count,) = struct.unpack_from(order + 'i', data, pos)
        pos += 4
        return (record, [node(level + 1) for _ in range(count)])

    return order, node(0)


def text(record, offset, width):
    return record[offset:offset + width].split(b'\0')[0].decode('mac_roman') or '-'


def main():
    base = sys.argv[1]
    o, (root, stims) = read_tree(base + '.pgf')
    for record, segments in stims:
        u = lambda fmt, off: struct.unpack_from(o + fmt, record, off)[0]
        print('stim', text(record, 14, 14), repr(u('d', 28)), u('i', 52), u('h', 204), u('h', 120),
              repr(u('d', 122)), u('H', 146), u('h', 220), u('B', 261), u('B', 211), u('B', 225))
        for seg, _ in segments:
            s = lambda fmt, off: struct.unpack_from(o + fmt, seg, off)[0]
            print('seg', s('B', 0), s('B', 1), repr(s('d', 2)), repr(s('d', 10)), repr(s('d', 26)), repr(s('d', 42)))
    o, (root, groups) = read_tree(base + '.pul')
    for group, series_list in groups:
        for series, sweeps in series_list:
            print('series', series[120], repr(struct.unpack_from(o + 'd', series, 16)[0]), text(series, 314, 2),
                  text(series, 316, 2))
            for sweep, _ in sweeps:
                w = lambda fmt, off: struct.unpack_from(o + fmt, sweep, off)[0]
                print('sweep', w('i', 8), w('i', 12), w('i', 40), w('i', 120), sweep[20], sweep[21], w('H', 128))


if __name__ == '__main__':
    main()
