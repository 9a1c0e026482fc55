#!/usr/bin/python3
"""Prints fields of a current stimulus-pool file (".pgf") read from the
record layout (root 1144, stimulation 248, channel 400, segment 80 bytes).

usage: pgf_reader.py FILE
lines:  root VERSION MAXPOINTS
        stim ENTRY SI SWEEPS STARTSEG STARTTIME SCANRATES
        channel LINK ADUNIT ADCH DACH HOLDING FLAGS OWNTIMING
        segment CLASS STORE VMODE DMODE VOLTAGE DURATION VINC SCANRATE
"""
import struct
import sys

data = open(sys.argv[1], 'rb').read()
o = '>' if data[:4] == b'Tree' else '<'
levels = struct.unpack_from(o + 'i', data, 4)[0]
sizes = struct.unpack_from(o + '%di' % levels, data, 8)
pos = 8 + 4 * levels


def text(r, off, width):
    return r[off:off + width].split(b'\0')[0].decode('mac_roman') or '-'


def node(level):
    global pos
    r = data[pos:pos + sizes[level]]
    pos += sizes[level]
    u = lambda fmt, off: struct.unpack_from(o + fmt, r, off)[0]
    if level == 0:
        print('root', u('i', 0), u('i', 40))
    elif level == 1:
        print('stim', text(r, 4, 32), repr(u('d', 112)), u('i', 144), u('i', 100), repr(u('d', 104)), r[166])
    elif level == 2:
        print('channel', u('i', 4), text(r, 12, 8), u('h', 20), u('h', 28), repr(u('d', 48)), u('H', 76), r[26])
    else:
        print('segment', r[4], r[5], r[6], r[7], repr(u('d', 8)), repr(u('d', 36)), repr(u('d', 28)),
              repr(u('d', 72)))
    count = struct.unpack_from(o + 'i', data, pos)[0]
    pos += 4
    for _ in range(count):
        node(level + 1)


node(0)
