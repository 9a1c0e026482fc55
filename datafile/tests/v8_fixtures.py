#!/usr/bin/python3
"""Writes version-8 data sets (".pul", ".pgf", ".dat") straight from the
record layout, independent of the program's own writer.

usage: v8_fixtures.py OUTDIR ORDER   (ORDER '<' little-endian, '>' big-endian)

Files: Cell1.pul/.pgf/.dat (version 8), Old6.pul/.pgf (version 6),
Wild.pgf (version 8, a trigger count of 7).
"""
import os
import struct
import sys


class Record:
    def __init__(self, size, order):
        self.b = bytearray(size)
        self.o = order

    def put(self, fmt, offset, *values):
        struct.pack_into(self.o + fmt, self.b, offset, *values)

    def text(self, offset, width, value):
        raw = value.encode('mac_roman')[:width]
        self.b[offset:offset + len(raw)] = raw


def tree_file(path, order, sizes, root):
    out = bytearray()
    out += struct.pack(order + 'i', 0x54726565)
    out += struct.pack(order + 'i', len(sizes))
    for s in sizes:
        out += struct.pack(order + 'i', s)

    def emit(node):
        record, children = node
        out.extend(record)
        out.extend(struct.pack(order + 'i', len(children)))
        for child in children:
            emit(child)

    emit(root)
    with open(path, 'wb') as f:
        f.write(out)


# --- stimulus tree ------------------------------------------------------------

def stim_root(o, version):
    r = Record(2, o)
    r.put('h', 0, version)
    return r.b


def trigger(r, at, segment, time, duration, amplitude, code):
    r.put('h', at, segment)
    r.put('d', at + 2, time)
    r.put('d', at + 10, duration)
    r.put('d', at + 18, amplitude)
    r.put('H', at + 26, code)


def segment(o, cls, holding, v, d, vf=1.0, vi=0.0, df=1.0, di=0.0):
    r = Record(50, o)
    r.put('B', 0, cls)
    r.put('B', 1, holding)
    r.put('6d', 2, v, d, vf, vi, df, di)
    return r.b


def stimulation_v8(o, entry, si, sweeps, leaks, triggers, ad_recorded, ad2, flags, inc_mode, sampled, da_used):
    r = Record(408, o)
    r.text(0, 14, 'Cell1')
    r.text(14, 14, entry)
    r.put('d', 28, si)
    r.put('d', 36, 5.0)
    r.put('d', 44, 1.0)
    r.put('i', 52, sweeps)
    r.put('i', 90, leaks)
    r.put('d', 94, 0.25)
    r.put('d', 102, -0.1)
    r.put('B', 110, 1)
    r.put('B', 111, 1)
    r.put('d', 112, 0.1)
    for i, t in enumerate(triggers):
        trigger(r, 120 + 28 * i, *t)
    r.put('h', 204, len([t for t in triggers if t[0] > 0]))
    r.put('h', 206, 2)
    r.put('h', 208, 3)
    r.put('B', 210, 0)
    r.put('B', 211, inc_mode)
    r.put('i', 212, 400)
    r.put('i', 216, 400)
    r.put('h', 220, ad_recorded)
    r.put('B', 223, 0)
    r.put('h', 226, 0)
    r.put('h', 228, 0)
    r.put('h', 230, ad2)
    r.text(232, 2, 'A')
    r.text(234, 2, 'V')
    r.put('f', 236, 0.0)
    r.put('B', 240, 0)
    r.put('H', 242, flags)
    r.put('d', 244, 1.0)
    r.put('d', 252, 0.0)
    r.put('B', 261, 0)
    r.put('i', 320, 4)
    r.put('d', 324, 0.05)
    r.put('B', 366, 1)
    r.put('B', 367, 1)
    r.put('h', 368, sampled)
    r.put('h', 370, da_used)
    r.put('h', 372, 0)
    r.put('h', 374, ad2)
    return r.b


def cell1_pgf(o):
    iv = stimulation_v8(o, 'IV', 1.0e-4, 3, 2,
                        [(2, 0.002, 0.001, 5.0, 0x1203), (1, 0.0, 0.0005, 2.0, 7), (0, 0.0, 0.0, 0.0, 1)],
                        2, 1, 0, 2, 2, 1)
    iv_segments = [segment(o, 0, 1, -0.07, 0.01),
                   segment(o, 0, 0, -0.08, 0.02, vi=0.02),
                   segment(o, 2, 1, 0.0, 0.005),
                   segment(o, 1, 0, 0.05, 0.01)]
    ramp = stimulation_v8(o, 'Ramp', 2.0e-4, 1, 0, [], 1, 0, 0x8000, 0, 0, 0)
    ramp_segments = [segment(o, 1, 0, -0.1, 0.0, df=4.0, di=0.5),
                     segment(o, 0, 0, -0.1, 0.01),
                     segment(o, 1, 0, 0.1, 0.0, df=2.0)]
    return (stim_root(o, 8), [(iv, [(s, []) for s in iv_segments]),
                              (ramp, [(s, []) for s in ramp_segments])])


def old6_pgf(o):
    r = Record(408, o)
    r.text(0, 14, 'Old')
    r.text(14, 14, 'Step6')
    r.put('d', 28, 5.0e-5)
    r.put('i', 52, 2)
    for i, at in enumerate((120, 138, 156)):
        r.put('h', at, i + 1)
        r.put('d', at + 2, 0.001 * (i + 1))
        r.put('d', at + 10, 0.0002)
    r.put('h', 174, 1)
    r.put('h', 176, 1)
    r.put('h', 178, 1)
    r.put('B', 180, 2)
    r.put('B', 181, 4)
    r.put('i', 182, 111)
    r.put('i', 186, 222)
    r.put('h', 190, 2)
    r.put('B', 193, 1)
    segments = [segment(o, 0, 0, -0.06, 0.004), segment(o, 0, 0, 0.02, 0.008)]
    return (stim_root(o, 6), [(r.b, [(s, []) for s in segments])])


def wild_pgf(o):
    s = stimulation_v8(o, 'Wild', 1.0e-4, 1, 0,
                       [(1, 0.001, 0.001, 5.0, 0), (1, 0.0, 0.001, 5.0, 1), (1, 0.0, 0.001, 5.0, 2)],
                       1, 0, 0, 0, 0, 0)
    struct.pack_into(o + 'h', s, 204, 7)
    return (stim_root(o, 8), [(s, [(segment(o, 0, 0, 0.0, 0.01), [])])])


# --- pulsed tree --------------------------------------------------------------

def pul_root(o, version):
    r = Record(438, o)
    r.put('h', 0, version)
    r.text(2, 14, 'v8.65')
    r.text(16, 14, 'note')
    r.text(30, 400, 'Root text')
    r.put('d', 430, 1234.5)
    return r.b


def pul_group(o):
    r = Record(106, o)
    r.text(0, 14, 'Group1')
    r.text(14, 80, 'group text')
    r.put('i', 94, 7)
    r.put('d', 98, 0.0)
    return r.b


def series_v8(o, mode, holding, comment):
    r = Record(440, o)
    r.put('9d', 0, 100.0, 3000.0, holding, 0.01, 5.0e6, 1.0e9, 1.0e-12, 22.5, 3.0)
    r.put('d', 72, 1.5)
    r.text(80, 14, 'Param1')
    r.text(94, 2, 'mV')
    r.put('d', 96, 2.5)
    r.text(104, 14, 'Param2')
    r.text(118, 2, 's')
    r.put('B', 120, mode)
    r.text(122, 80, comment)
    r.b[202:306] = bytes(range(104))
    r.put('i', 306, 4)
    r.put('i', 310, 5)
    r.text(314, 2, 'A')
    r.text(316, 2, 'V')
    r.text(318, 4, 'A')
    r.text(322, 4, 'V')
    r.put('d', 350, 0.5)
    r.put('d', 358, 9.0)
    r.put('5d', 398, 1.0, 2.0, 3.0, 4.0, 5.0)
    r.put('B', 438, 1)
    return r.b


def sweep_v8(o, stim, count, leak, second, offset, points, photo, little):
    r = Record(216, o)
    r.put('d', 0, 200.0 + count)
    r.put('i', 8, stim)
    r.put('i', 12, count)
    r.put('i', 16, 3)
    r.put('B', 20, leak)
    r.put('B', 21, second)
    r.text(22, 14, 'Sweep%d' % count)
    r.put('i', 36, points)
    r.put('i', 40, offset)
    r.put('d', 48, 1.0e-12)
    r.put('d', 56, 1.0e-4)
    r.put('4d', 64, 2.0e-11, 3.0e-9, 4.0e6, 5.0e-9)
    r.put('d', 96, 0.001)
    r.put('i', 120, points)
    r.put('H', 128, 0x09 | (0x10 if little else 0))
    r.put('i', 130, photo)
    r.put('d', 158, 1.0e-12)
    r.put('d', 166, 1.0e-4)
    r.put('B', 174, 0)
    r.put('d', 176, 10.0 + count)
    r.put('d', 200, 1.0)
    r.put('d', 208, 2.0)
    return r.b


def cell1_pul(o):
    little = o == '<'
    s1 = series_v8(o, 3, -0.07, 'first series')
    s2 = series_v8(o, 0, 0.06, 'second series')
    sw1 = sweep_v8(o, 1, 1, 1, 1, 0, 100, 0, little)
    sw2 = sweep_v8(o, 1, 2, 0, 1, 600, 100, 0, little)
    sw3 = sweep_v8(o, 2, 1, 0, 0, 1000, 100, 50, little)
    return (pul_root(o, 8), [(pul_group(o), [(s1, [(sw1, []), (sw2, [])]), (s2, [(sw3, [])])])])


def cell1_dat(o):
    out = bytearray()

    def trace(base, n=100):
        out.extend(struct.pack(o + '%dh' % n, *[base + i for i in range(n)]))

    trace(0)
    trace(1000)
    trace(2000)
    trace(3000)
    trace(4000)
    trace(5000)
    out.extend(struct.pack(o + '50f', *[0.5 * i for i in range(50)]))
    return out


def old6_pul(o):
    s = Record(440, o)
    s.put('d', 0, 50.0)
    s.put('d', 8, 2000.0)
    s.put('d', 32, 0.04)
    s.put('d', 40, 0.002)
    s.put('d', 56, 6.0e6)
    s.put('d', 64, 2.0e9)
    s.put('d', 72, 2.0e-12)
    s.put('B', 80, 1)
    s.put('d', 82, 21.0)
    s.put('d', 90, 1.5)
    s.text(98, 80, 'old series')
    s.b[178:282] = bytes(range(104))
    s.put('h', 282, 8)
    s.put('h', 284, 9)
    w = Record(216, o)
    w.put('d', 0, 77.0)
    w.put('i', 8, 1)
    w.put('i', 12, 1)
    w.put('i', 16, 1)
    w.put('B', 20, 0)
    w.put('B', 21, 1)
    w.text(22, 14, 'OldSweep')
    w.put('i', 36, 64)
    w.put('i', 40, 0)
    w.put('d', 48, 2.0e-12)
    w.put('d', 56, 3.0e-4)
    w.put('d', 96, 0.25)
    w.put('i', 120, 999)
    g = Record(106, o)
    g.text(0, 14, 'OldGroup')
    g.put('i', 94, 42)
    g.put('d', 98, 3.0)
    return (pul_root(o, 6), [(g.b, [(s.b, [(w.b, [])])])])


def main():
    outdir, order = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    pul_sizes = [438, 106, 440, 216]
    pgf_sizes = [2, 408, 50]
    tree_file(os.path.join(outdir, 'Cell1.pgf'), order, pgf_sizes, cell1_pgf(order))
    tree_file(os.path.join(outdir, 'Cell1.pul'), order, pul_sizes, cell1_pul(order))
    with open(os.path.join(outdir, 'Cell1.dat'), 'wb') as f:
        f.write(cell1_dat(order))
    tree_file(os.path.join(outdir, 'Old6.pgf'), order, pgf_sizes, old6_pgf(order))
    tree_file(os.path.join(outdir, 'Old6.pul'), order, pul_sizes, old6_pul(order))
    tree_file(os.path.join(outdir, 'Wild.pgf'), order, pgf_sizes, wild_pgf(order))


if __name__ == '__main__':
    main()
