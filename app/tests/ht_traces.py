#!/usr/bin/python3
"""Lists the traces and stored sequences of a ".dat" data file, written from
the byte layouts alone: the file header's item table (at 64, 16 bytes per
item: start, length, extension), the "Tree" frame of the ".pul" and ".pgf"
items (magic, level count, record sizes, then each record followed by its
child count), the trace record (label at 4, data kind at 64, amplifier index
at 69, channel references at 216, 240 and 288) and the stimulus channel
record (linked channel at 4, AD channel at 20, DA channel at 28, holding at
48).

usage: ht_traces.py FILE
lines:  trace GROUP SERIES SWEEP TRACE LABEL AMPLINDEX KIND REF216 REF240 REF288
        stim INDEX CHANNELS
        channel LINK AD DA HOLDING
"""
import struct
import sys

MAGIC = 0x54726565


def items(data):
    order = '<' if data[52] == 1 else '>'
    (count,) = struct.unpack_from(order + 'i', data, 48)
    found = {}
    for i in range(min(max(count, 0), 10)):
        start, length = struct.unpack_from(order + 'ii', data, 64 + 16 * i)
        ext = data[72 + 16 * i:80 + 16 * i].split(b'\0')[0].decode('latin-1')
        found[ext] = (start, length)
    return found


def walk(data, start, visit):
    if struct.unpack_from('<i', data, start)[0] == MAGIC:
        o = '<'
    elif struct.unpack_from('>i', data, start)[0] == MAGIC:
        o = '>'
    else:
        print('BAD no tree at %d' % start)
        sys.exit(1)
    levels = struct.unpack_from(o + 'i', data, start + 4)[0]
    sizes = struct.unpack_from(o + '%di' % levels, data, start + 8)
    pos = start + 8 + 4 * levels

    def node(level, path, pos):
        record = data[pos:pos + sizes[level]]
        pos += sizes[level]
        (count,) = struct.unpack_from(o + 'i', data, pos)
        pos += 4
        visit(o, level, path, record, count)
        for k in range(count):
            pos = node(level + 1, path + [k + 1], pos)
        return pos

    node(0, [], pos)


def text(record, offset, width):
    return record[offset:offset + width].split(b'\0')[0].decode('mac_roman') or '-'


def trace(o, level, path, r, count):
    if level != 4:
        return
    kind = struct.unpack_from(o + 'H', r, 64)[0]
    refs = [struct.unpack_from(o + 'i', r, at)[0] for at in (216, 240, 288)]
    print('trace %d %d %d %d %s %d %d %d %d %d' % tuple(path + [text(r, 4, 32), r[69], kind] + refs))


def stimulus(o, level, path, r, count):
    if level == 1:
        print('stim %d %d' % (path[0], count))
    elif level == 2:
        print('channel %d %d %d %r' % (struct.unpack_from(o + 'i', r, 4)[0], struct.unpack_from(o + 'h', r, 20)[0],
                                       struct.unpack_from(o + 'h', r, 28)[0], struct.unpack_from(o + 'd', r, 48)[0]))


def main(path):
    data = open(path, 'rb').read()
    found = items(data)
    if '.pul' not in found or '.pgf' not in found:
        print('BAD items %s' % sorted(found))
        return 1
    walk(data, found['.pul'][0], trace)
    walk(data, found['.pgf'][0], stimulus)
    return 0


sys.exit(main(sys.argv[1]))
