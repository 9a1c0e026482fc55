#!/usr/bin/python3
"""Independent reader and writer of analysis method files (".onl"), written
from the byte layout of the three analysis records inside a "Tree" file
(magic, level count, record size per level, then the records in depth-first
order, each followed by the count of its children).

  onl_file.py dump FILE
      prints "order=<le|be>", then one line per field: "<path> <name> <value>"
      where path is "root", "method M" or "function M.F" (1-based), integers
      in decimal, reals in repr form, texts up to their NUL (Latin-1 shown).
      Graph fields are named "g<i>.<field>", axis fields "g<i>.x.<field>" and
      "g<i>.y.<field>", entry fields "g<i>.e<k>.<field>".
  onl_file.py make ORDER VERSION CAPACITY FILE
      writes a pool of one method "Script" in byte order ORDER (le or be)
      with the root's VERSION and trace CAPACITY byte and eight functions:
        1 Mean (10) on trace kind 0 number 1, bounds 0.2..0.5
        2 Tau (105) on trace 1 with right operand 5
        3 HistoBins (51) with constant 12.6 and left operand 1
        4 kind 69 with segment offsets 3 and 4, cursor mode 0
        5 Mean (10) on trace kind 0 number 18
        6 a+b (29) named "Sum" with operands 1 and 2
        7 Max (8) named "Peak" with the name-valid byte 0
        8 Constant (28) with target value 3 and constant 2.5
      graph 0 active with title "IV", X axis min -1, max 2, grid factor 0,
      mode 0 with nice values and last fixed limits 0/0; entry 0 active with
      X function 1, Y function 2, colour (1, 2, 3), marker 4, size 7;
      graph 3 with the active byte 2 and window 0 in the root.
"""
import struct
import sys

MAGIC = 0x54726565
SIZES = [64, 2640, 168]

ROOT = [("Version", "i", 0), ("Mark", "i", 4), ("VersionText", "32s", 8), ("MaxTraces", "B", 41),
        ("WindowsValid", "B", 42), ("Checksum", "I", 44)] + \
       [("GraphWindow%d" % i, "B", 48 + i) for i in range(12)]

AXIS = [("Min", "d", 0), ("Max", "d", 8), ("GridFactor", "d", 16), ("Reserved", "h", 24), ("TicCount", "h", 26),
        ("AxisOption", "B", 28), ("Position", "B", 29), ("Transform", "B", 30), ("Mode", "B", 31),
        ("OmitUnit", "B", 32), ("ZeroLine", "B", 34), ("Grid", "B", 35), ("NiceValues", "B", 36),
        ("Labels", "B", 37), ("Centered", "B", 38), ("IncludeZero", "B", 39)]
ENTRY = [("XFunction", "h", 0), ("YFunction", "h", 2), ("MarkerSize", "h", 4), ("Red", "H", 6),
         ("Green", "H", 8), ("Blue", "H", 10), ("Marker", "B", 12), ("Active", "B", 13), ("Connect", "B", 14),
         ("TraceColor", "B", 15)]
GRAPH = [("Active", "B", 0), ("Overlay", "B", 1), ("Wrap", "B", 2), ("OverlaySweeps", "B", 3),
         ("Normalize", "B", 4), ("Sort", "B", 5)]


def method_fields():
    fields = [("Mark", "i", 0), ("Name", "32s", 4), ("SharedX1", "B", 36), ("SharedX2", "B", 37),
              ("Checksum", "I", 1868)]
    for i in range(12):
        g = 40 + 152 * i
        fields += [("g%d.%s" % (i, n), k, g + o) for n, k, o in GRAPH]
        fields += [("g%d.x.%s" % (i, n), k, g + 8 + o) for n, k, o in AXIS]
        fields += [("g%d.y.%s" % (i, n), k, g + 48 + o) for n, k, o in AXIS]
        for e in range(4):
            fields += [("g%d.e%d.%s" % (i, e, n), k, g + 88 + 16 * e + o) for n, k, o in ENTRY]
        fields += [("g%d.Title" % i, "32s", 1872 + 32 * i),
                   ("g%d.x.LastFixedMin" % i, "d", 2256 + 8 * i), ("g%d.x.LastFixedMax" % i, "d", 2352 + 8 * i),
                   ("g%d.y.LastFixedMin" % i, "d", 2448 + 8 * i), ("g%d.y.LastFixedMax" % i, "d", 2544 + 8 * i)]
    return fields


METHOD = method_fields()

FUNCTION = [("Mark", "i", 0), ("Name", "32s", 4), ("Unit", "8s", 36), ("LeftOperand", "h", 44),
            ("RightOperand", "h", 46), ("LeftBound", "d", 48), ("RightBound", "d", 56), ("Constant", "d", 64),
            ("XSegOffset", "i", 72), ("YSegOffset", "i", 76), ("TraceNumber", "h", 80), ("Kind", "B", 82),
            ("ToNotebook", "B", 83), ("DoFit", "B", 84), ("NameValid", "B", 85), ("TargetValue", "h", 86),
            ("CursorMode", "B", 88), ("TraceKind", "B", 89), ("XTraceKind", "B", 90), ("CursorSource", "B", 91),
            ("Checksum", "I", 92), ("Equation", "64s", 96), ("BaselineMode", "B", 160),
            ("SearchDirection", "B", 161), ("SourceValue", "h", 162), ("AnchorFunction", "h", 164)]

LAYOUTS = [ROOT, METHOD, FUNCTION]


def parse(path):
    data = open(path, "rb").read()
    if struct.unpack_from("<i", data, 0)[0] == MAGIC:
        order = "<"
    elif struct.unpack_from(">i", data, 0)[0] == MAGIC:
        order = ">"
    else:
        raise SystemExit("not a tree file")
    levels = struct.unpack_from(order + "i", data, 4)[0]
    sizes = list(struct.unpack_from(order + "%di" % levels, data, 8))
    if levels != 3 or sizes != SIZES:
        raise SystemExit("not an analysis tree: %d levels, sizes %s" % (levels, sizes))
    nodes = []

    def node(level, path, pos):
        record = data[pos:pos + sizes[level]]
        pos += sizes[level]
        count = struct.unpack_from(order + "i", data, pos)[0]
        pos += 4
        nodes.append((level, path, record, count))
        for i in range(count):
            pos = node(level + 1, path + [i + 1], pos)
        return pos

    end = node(0, [], 8 + 4 * levels)
    if end != len(data):
        raise SystemExit("%d bytes after the tree" % (len(data) - end))
    return order, nodes


def value_text(kind, raw):
    if kind.endswith("s"):
        return raw.split(b"\0", 1)[0].decode("latin-1")
    if kind == "d":
        return repr(raw)
    return str(raw)


def path_text(path):
    if not path:
        return "root"
    return ["root", "method", "function"][len(path)] + " " + ".".join(str(p) for p in path)


def dump(path):
    order, nodes = parse(path)
    print("order=%s" % ("le" if order == "<" else "be"))
    for level, p, record, count in nodes:
        print("%s Children %d" % (path_text(p), count))
        for name, kind, offset in LAYOUTS[level]:
            raw = struct.unpack_from(order + kind, record, offset)[0]
            print("%s %s %s" % (path_text(p), name, value_text(kind, raw)))
    return 0


def record(level, values, order):
    fields = {name: (kind, offset) for name, kind, offset in LAYOUTS[level]}
    rec = bytearray(SIZES[level])
    for name, value in values.items():
        kind, offset = fields[name]
        if kind.endswith("s"):
            value = value.encode("latin-1")
        struct.pack_into(order + kind, rec, offset, value)
    return rec


def default_graph(i):
    values = {"g%d.Overlay" % i: 1, "g%d.OverlaySweeps" % i: 1}
    for axis in "xy":
        values.update({"g%d.%s.Max" % (i, axis): 1.0, "g%d.%s.GridFactor" % (i, axis): 1.0,
                       "g%d.%s.Reserved" % (i, axis): 1, "g%d.%s.TicCount" % (i, axis): 3,
                       "g%d.%s.Mode" % (i, axis): 2, "g%d.%s.Grid" % (i, axis): 1,
                       "g%d.%s.NiceValues" % (i, axis): 1, "g%d.%s.Labels" % (i, axis): 1,
                       "g%d.%s.LastFixedMax" % (i, axis): 1.0})
    for e in range(4):
        values.update({"g%d.e%d.XFunction" % (i, e): 1, "g%d.e%d.YFunction" % (i, e): 1,
                       "g%d.e%d.MarkerSize" % (i, e): 3, "g%d.e%d.Marker" % (i, e): 3,
                       "g%d.e%d.Connect" % (i, e): 1})
    return values


def make(order_name, version, capacity, path):
    o = "<" if order_name == "le" else ">"
    out = bytearray(struct.pack(o + "ii", MAGIC, 3)) + struct.pack(o + "3i", *SIZES)

    def put(level, values, children):
        out.extend(record(level, values, o))
        out.extend(struct.pack(o + "i", children))

    put(0, {"Version": version, "VersionText": "script", "MaxTraces": capacity}, 1)
    method = {"Name": "Script"}
    for i in range(12):
        method.update(default_graph(i))
    method.update({"g0.Active": 1, "g0.Title": "IV", "g0.x.Min": -1.0, "g0.x.Max": 2.0, "g0.x.GridFactor": 0.0,
                   "g0.x.Mode": 0, "g0.x.NiceValues": 1, "g0.x.LastFixedMin": 0.0, "g0.x.LastFixedMax": 0.0,
                   "g0.e0.Active": 1, "g0.e0.XFunction": 1, "g0.e0.YFunction": 2, "g0.e0.Red": 1,
                   "g0.e0.Green": 2, "g0.e0.Blue": 3, "g0.e0.Marker": 4, "g0.e0.MarkerSize": 7, "g3.Active": 2})
    put(1, method, 8)
    base = {"LeftOperand": 1, "RightOperand": 1, "RightBound": 1.0, "TraceNumber": 1, "ToNotebook": 1, "DoFit": 1,
            "NameValid": 1}
    functions = [
        dict(base, Kind=10, LeftBound=0.2, RightBound=0.5),
        dict(base, Kind=105, RightOperand=5),
        dict(base, Kind=51, Constant=12.6),
        dict(base, Kind=69, XSegOffset=3, YSegOffset=4),
        dict(base, Kind=10, TraceNumber=18),
        dict(base, Kind=29, Name="Sum", LeftOperand=1, RightOperand=2),
        dict(base, Kind=8, Name="Peak", NameValid=0),
        dict(base, Kind=28, TargetValue=3, Constant=2.5),
    ]
    for f in functions:
        put(2, f, 0)
    open(path, "wb").write(out)
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "dump":
        return dump(argv[2])
    if len(argv) == 6 and argv[1] == "make":
        return make(argv[2], int(argv[3]), int(argv[4]), argv[5])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
