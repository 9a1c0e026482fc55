#!/usr/bin/python3
"""Independent reader and writer of "Tree" files, written from the byte layout.

  tree_file.py read FILE
      prints "order=<le|be> levels=L sizes=a,b,..", then one line per record in
      file order: "<level> <first int32> <second int32> <children>", and
      "end=<offset after the last count>".
  tree_file.py write-be FILE SIZES NODES
      writes a big-endian file. SIZES is "a,b,c"; NODES is a nested list in
      Python syntax, [value, [child, ...]], for the root. Each record holds
      0 (mark word), value, value * 1000, then zeros up to its level's size.
  tree_file.py resize IN OUT LEVEL SIZE
      rewrites a file with every record of LEVEL cut or zero-extended to SIZE
      bytes, as a writer of another record layout would have stored it.
"""
import ast
import struct
import sys

MAGIC = 0x54726565


def read(path):
    data = open(path, "rb").read()
    if struct.unpack_from("<i", data, 0)[0] == MAGIC:
        order = "<"
    elif struct.unpack_from(">i", data, 0)[0] == MAGIC:
        order = ">"
    else:
        print("not a tree file")
        return 1
    levels = struct.unpack_from(order + "i", data, 4)[0]
    sizes = list(struct.unpack_from(order + "%di" % levels, data, 8))
    print("order=%s levels=%d sizes=%s" % ("le" if order == "<" else "be", levels,
                                           ",".join(str(s) for s in sizes)))
    pos = 8 + 4 * levels

    def node(level, pos):
        size = sizes[level]
        value = struct.unpack_from(order + "i", data, pos + 4)[0] if size >= 8 else 0
        second = struct.unpack_from(order + "i", data, pos + 8)[0] if size >= 12 else 0
        pos += size
        count = struct.unpack_from(order + "i", data, pos)[0]
        pos += 4
        print("%d %d %d %d" % (level, value, second, count))
        for _ in range(count):
            pos = node(level + 1, pos)
        return pos

    end = node(0, pos)
    print("end=%d" % end)
    return 0


def write_be(path, sizes_text, nodes_text):
    sizes = [int(s) for s in sizes_text.split(",")]
    tree = ast.literal_eval(nodes_text)
    out = bytearray(struct.pack(">ii", MAGIC, len(sizes)))
    out += struct.pack(">%di" % len(sizes), *sizes)

    def put(level, n):
        value, children = n
        rec = bytearray(sizes[level])
        struct.pack_into(">iii", rec, 0, 0, value, value * 1000)
        out.extend(rec)
        out.extend(struct.pack(">i", len(children)))
        for c in children:
            put(level + 1, c)

    put(0, tree)
    open(path, "wb").write(out)
    return 0


def resize(src, dst, level_text, size_text):
    data = open(src, "rb").read()
    order = "<" if struct.unpack_from("<i", data, 0)[0] == MAGIC else ">"
    levels = struct.unpack_from(order + "i", data, 4)[0]
    sizes = list(struct.unpack_from(order + "%di" % levels, data, 8))
    level, size = int(level_text), int(size_text)
    new_sizes = list(sizes)
    new_sizes[level] = size
    out = bytearray(data[:8]) + struct.pack(order + "%di" % levels, *new_sizes)

    def node(lv, pos):
        rec = data[pos:pos + sizes[lv]]
        if lv == level:
            rec = (rec + bytes(max(0, size - len(rec))))[:size]
        out.extend(rec)
        pos += sizes[lv]
        count = struct.unpack_from(order + "i", data, pos)[0]
        out.extend(data[pos:pos + 4])
        pos += 4
        for _ in range(count):
            pos = node(lv + 1, pos)
        return pos

    node(0, 8 + 4 * levels)
    open(dst, "wb").write(out)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "resize":
        sys.exit(resize(*sys.argv[2:6]))
    if sys.argv[1] == "read":
        sys.exit(read(sys.argv[2]))
    if sys.argv[1] == "write-be":
        sys.exit(write_be(sys.argv[2], sys.argv[3], sys.argv[4]))
    sys.exit(2)
