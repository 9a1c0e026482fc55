#!/usr/bin/python3
"""Reads the trace pairs of saved analysis graphs back, written from the byte
layouts alone: the pulsed "Tree" file (magic "Tree" in either byte order,
level count, record size per level, records in depth-first pre-order each
followed by the int32 count of its children) and the samples in the data
file.

  graph_traces.py PUL DAT
  graph_traces.py BUNDLE
      (a bundle data file: the tree is the item of extension ".pul" in the
      item table at 64, entries of 16 bytes: int32 start, int32 length,
      8-byte extension; byte 52 = 1 marks little-endian numbers)
      one line per series: "series <label> pagewidth=<real64 @144>", and per
      trace "trace <label> count=<@36> points=<@44> kind=<uint16 @64>
      b66=<@66> tckind=<@67> format=<@70> b71=<@71> xint=<@104> xstart=<@112>
      da=<@216> b220=<@220> s222=<@222> ad=<@240> w288=<@288> index=<@416>
      xref=<@420> values=<v1,v2,...>", the values read as 32-bit reals from
      the data file at the trace's offset (@40), little-endian when bit 0 of
      the kind is set.
"""
import struct
import sys


def bundle_tree(dat):
    order = "<" if dat[52] == 1 else ">"
    items = struct.unpack_from(order + "i", dat, 48)[0]
    for i in range(items):
        start, length = struct.unpack_from(order + "ii", dat, 64 + 16 * i)
        if dat[72 + 16 * i:80 + 16 * i].rstrip(b"\0") == b".pul":
            return dat[start:start + length]
    raise SystemExit("no tree in the bundle")


def main():
    if len(sys.argv) == 2:
        dat = open(sys.argv[1], "rb").read()
        tree = bundle_tree(dat)
    else:
        tree = open(sys.argv[1], "rb").read()
        dat = open(sys.argv[2], "rb").read()
    order = "<" if struct.unpack_from("<i", tree, 0)[0] == 0x54726565 else ">"
    levels = struct.unpack_from(order + "i", tree, 4)[0]
    sizes = struct.unpack_from(order + "%di" % levels, tree, 8)
    pos = [8 + 4 * levels]

    def text(rec, at, n):
        return rec[at:at + n].split(b"\0")[0].decode("latin-1")

    def visit(level):
        rec = tree[pos[0]:pos[0] + sizes[level]]
        pos[0] += sizes[level]
        count = struct.unpack_from(order + "i", tree, pos[0])[0]
        pos[0] += 4
        if level == 2:
            print("series %s pagewidth=%r" % (text(rec, 4, 32), struct.unpack_from(order + "d", rec, 144)[0]))
        if level == 4:
            u = lambda f, at: struct.unpack_from(order + f, rec, at)[0]
            kind = u("H", 64)
            offset, points = u("i", 40), u("i", 44)
            sample_order = "<" if kind & 1 else ">"
            values = struct.unpack_from(sample_order + "%df" % points, dat, offset) if rec[70] == 2 else ()
            print("trace %s count=%d points=%d kind=%d b66=%d tckind=%d format=%d b71=%d xint=%r xstart=%r "
                  "da=%d b220=%d s222=%d ad=%d w288=%d index=%d xref=%d values=%s" % (
                      text(rec, 4, 32), u("i", 36), points, kind, rec[66], rec[67], rec[70], rec[71],
                      u("d", 104), u("d", 112), u("i", 216), rec[220], u("h", 222), u("i", 240), u("i", 288),
                      u("i", 416), u("i", 420), ",".join("%g" % v for v in values)))
        for _ in range(count):
            visit(level + 1)

    visit(0)


main()
