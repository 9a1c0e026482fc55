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
  tree_file.py int32 FILE LEVEL OFFSET
      prints, one a line in file order, the int32 at OFFSET of every record
      of LEVEL.
  tree_file.py fields FILE LEVEL SPEC
      prints, one a line in file order, fields of every record of LEVEL
      separated by tabs; SPEC is a comma-separated list of OFFSET:KIND with
      KIND "text<N>" (N characters up to the first NUL, Mac OS Roman),
      "int32" or "real64" (printed with 10 significant digits).
  tree_file.py sol FILE
      prints the records of a solution tree (root 88, solution 160, chemical
      40 bytes): "root <version> <name>", "solution <number> <name>
      <value> <value name> <pH> <pH compound> <osmolarity> <crc>" and
      "chemical <concentration> <name> <crc>", reals with 7 significant
      digits, texts in double quotes.
  tree_file.py write-sol FILE ORDER ROOTVERSION BASENAME SOLUTIONS
      writes a solution tree in byte order "le" or "be"; ROOTVERSION 1 writes
      the older root (16-bit version, name at offset 2). SOLUTIONS is a Python
      list of [number, name, value, value name, pH, compound, osmolarity,
      [[concentration, name], ...]].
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


SOL_SIZES = [88, 160, 40]


def text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def real(order, data, at):
    return "%.7g" % struct.unpack_from(order + "f", data, at)[0]


def sol(path):
    data = open(path, "rb").read()
    order = "<" if struct.unpack_from("<i", data, 0)[0] == MAGIC else ">"
    levels = struct.unpack_from(order + "i", data, 4)[0]
    sizes = list(struct.unpack_from(order + "%di" % levels, data, 8))
    if levels != 3 or sizes != SOL_SIZES:
        print("not a solution tree: levels=%d sizes=%s" % (levels, sizes))
        return 1
    pos = 8 + 4 * levels
    root = data[pos:pos + 88]
    version16 = struct.unpack_from(order + "h", root, 0)[0]
    if version16 == 1:
        print('root 1 "%s"' % text(root[2:82]))
    else:
        print('root %d "%s"' % (struct.unpack_from(order + "i", root, 0)[0], text(root[4:84])))
    pos += 88
    solutions = struct.unpack_from(order + "i", data, pos)[0]
    pos += 4
    for _ in range(solutions):
        r = data[pos:pos + 160]
        print('solution %d "%s" %s "%s" %s "%s" %s %d' % (
            struct.unpack_from(order + "i", r, 0)[0], text(r[4:84]), real(order, r, 84), text(r[88:118]),
            real(order, r, 118), text(r[122:152]), real(order, r, 152), struct.unpack_from(order + "i", r, 156)[0]))
        pos += 160
        chemicals = struct.unpack_from(order + "i", data, pos)[0]
        pos += 4
        for _ in range(chemicals):
            c = data[pos:pos + 40]
            print('chemical %s "%s" %d' % (real(order, c, 0), text(c[4:34]), struct.unpack_from(order + "i", c, 36)[0]))
            pos += 44
    print("end=%d size=%d" % (pos, len(data)))
    return 0


def write_sol(path, order_text, version_text, base_name, solutions_text):
    order = "<" if order_text == "le" else ">"
    version = int(version_text)
    solutions = ast.literal_eval(solutions_text)
    out = bytearray(struct.pack(order + "ii", MAGIC, 3) + struct.pack(order + "3i", *SOL_SIZES))
    root = bytearray(88)
    name = base_name.encode("latin-1")
    if version == 1:
        struct.pack_into(order + "h", root, 0, 1)
        root[2:2 + len(name)] = name
    else:
        struct.pack_into(order + "i", root, 0, version)
        root[4:4 + len(name)] = name
    out += root + struct.pack(order + "i", len(solutions))
    for number, sname, value, vname, ph, compound, osm, chemicals in solutions:
        r = bytearray(160)
        struct.pack_into(order + "i", r, 0, number)
        r[4:4 + len(sname)] = sname.encode("latin-1")
        struct.pack_into(order + "f", r, 84, value)
        r[88:88 + len(vname)] = vname.encode("latin-1")
        struct.pack_into(order + "f", r, 118, ph)
        r[122:122 + len(compound)] = compound.encode("latin-1")
        struct.pack_into(order + "f", r, 152, osm)
        out += r + struct.pack(order + "i", len(chemicals))
        for concentration, cname in chemicals:
            c = bytearray(40)
            struct.pack_into(order + "f", c, 0, concentration)
            c[4:4 + len(cname)] = cname.encode("latin-1")
            out += c + struct.pack(order + "i", 0)
    open(path, "wb").write(out)
    return 0


def int32(path, level_text, offset_text):
    data = open(path, "rb").read()
    order = "<" if struct.unpack_from("<i", data, 0)[0] == MAGIC else ">"
    levels = struct.unpack_from(order + "i", data, 4)[0]
    sizes = list(struct.unpack_from(order + "%di" % levels, data, 8))
    level, offset = int(level_text), int(offset_text)

    def node(lv, pos):
        if lv == level:
            print(struct.unpack_from(order + "i", data, pos + offset)[0])
        pos += sizes[lv]
        count = struct.unpack_from(order + "i", data, pos)[0]
        pos += 4
        for _ in range(count):
            pos = node(lv + 1, pos)
        return pos

    node(0, 8 + 4 * levels)
    return 0


def fields(path, level_text, spec):
    data = open(path, "rb").read()
    order = "<" if struct.unpack_from("<i", data, 0)[0] == MAGIC else ">"
    levels = struct.unpack_from(order + "i", data, 4)[0]
    sizes = list(struct.unpack_from(order + "%di" % levels, data, 8))
    level = int(level_text)
    wanted = [(int(o), k) for o, k in (item.split(":") for item in spec.split(","))]

    def value(at, kind):
        if kind.startswith("text"):
            raw = data[at:at + int(kind[4:])]
            return raw.split(b"\0", 1)[0].decode("mac_roman")
        if kind == "int32":
            return str(struct.unpack_from(order + "i", data, at)[0])
        if kind == "real64":
            return "%.10g" % struct.unpack_from(order + "d", data, at)[0]
        raise ValueError(kind)

    def node(lv, pos):
        if lv == level:
            print("\t".join(value(pos + o, k) for o, k in wanted))
        pos += sizes[lv]
        count = struct.unpack_from(order + "i", data, pos)[0]
        pos += 4
        for _ in range(count):
            pos = node(lv + 1, pos)
        return pos

    node(0, 8 + 4 * levels)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "fields":
        sys.exit(fields(*sys.argv[2:5]))
    if sys.argv[1] == "int32":
        sys.exit(int32(*sys.argv[2:5]))
    if sys.argv[1] == "sol":
        sys.exit(sol(sys.argv[2]))
    if sys.argv[1] == "write-sol":
        sys.exit(write_sol(*sys.argv[2:7]))
    if sys.argv[1] == "resize":
        sys.exit(resize(*sys.argv[2:6]))
    if sys.argv[1] == "read":
        sys.exit(read(sys.argv[2]))
    if sys.argv[1] == "write-be":
        sys.exit(write_be(sys.argv[2], sys.argv[3], sys.argv[4]))
    sys.exit(2)
