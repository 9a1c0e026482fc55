#!/usr/bin/python3
"""Independent reader and byte-order writer of stimulus pool files (".pgf"),
written from the byte layout of the four stimulus records inside a "Tree"
file (magic, level count, record size per level, then the records in
depth-first order, each followed by the count of its children).

  pgf_file.py dump FILE
      prints "order=<le|be>", then one line per field: "<path> <name> <value>"
      where path is "root", "seq S", "chan S.C" or "seg S.C.K" (1-based),
      integers in decimal, reals as the 16 hex digits of their IEEE bits,
      texts up to their NUL, flag words in hex.
  pgf_file.py swap IN OUT
      writes IN in the other byte order, field by field from the layout;
      reserved bytes and checksums are written as 0.
  pgf_file.py make-be FILE
      writes a big-endian pool of two sequences from the layout alone:
      "Ramp" (SI 1e-4, 3 sweeps; one channel DA 0 / AD 0 with a 10 ms step
      to -80 mV and a 20 ms ramp to 40 mV that rises 10 mV a sweep) and
      "Digital" (one digital bit output 3, one 5 ms segment of level 1).
"""
import struct
import sys

MAGIC = 0x54726565

ROOT = [("Version", "i", 0), ("Mark", "i", 4), ("VersionText", "32s", 8), ("MaxSamplePoints", "i", 40),
        ("ExtendedParams", "i", 44)] + \
       [("Params%d" % i, "d", 48 + 8 * i) for i in range(10)] + \
       [("ParamNames%d" % i, "32s", 128 + 32 * i) for i in range(10)] + \
       [("RootText", "128s", 448)]
ROOT_EXTENDED = [("Params%d" % i, "d", 580 + 8 * (i - 10)) for i in range(10, 80)]

STIMULATION = [
    ("Mark", "i", 0), ("EntryName", "32s", 4), ("FileName", "32s", 36), ("AnalysisName", "32s", 68),
    ("DataStartSegment", "i", 100), ("DataStartTime", "d", 104), ("SampleInterval", "d", 112),
    ("SweepInterval", "d", 120), ("LeakDelay", "d", 128), ("FilterFactor", "d", 136),
    ("NumberSweeps", "i", 144), ("NumberLeaks", "i", 148), ("Averages", "i", 152),
    ("ActualAdcChannels", "i", 156), ("ActualDacChannels", "i", 160), ("TriggerMode", "B", 164),
    ("NoStartWait", "B", 165), ("UseScanRates", "B", 166), ("NoContinuousRedraw", "B", 167),
    ("UsesLockIn", "B", 168), ("RunKindMode", "B", 171), ("BreakOnNext", "B", 172), ("ProbeParams", "B", 173),
    ("LeakCompMode", "B", 174), ("UsesChirp", "B", 175), ("GapFree", "B", 240), ("NotifyExternal", "B", 241)]

CHANNEL = [
    ("Mark", "i", 0), ("LinkedChannel", "i", 4), ("Compression", "i", 8), ("AdcUnit", "8s", 12),
    ("AdcChannel", "h", 20), ("AdcInputKind", "B", 22), ("StoreTrace", "B", 23), ("LeakStoreMode", "B", 24),
    ("AmplMode", "B", 25), ("OwnTiming", "B", 26), ("HoldLastSeg", "B", 27), ("DacChannel", "h", 28),
    ("StimOutputKind", "B", 30), ("SquareLockIn", "B", 31), ("RelevantXSegment", "i", 32),
    ("RelevantYSegment", "i", 36), ("DacUnit", "8s", 40), ("Holding", "d", 48), ("LeakHolding", "d", 56),
    ("LeakSize", "d", 64), ("LeakHoldMode", "B", 72), ("LeakAlternate", "B", 73), ("AltLeakAverage", "B", 74),
    ("LeakOn", "B", 75), ("StimFlags", "H", 76), ("CompressionFlags", "H", 78), ("CompressionSkip", "i", 80),
    ("DigitalBit", "h", 84), ("SineLockIn", "B", 86), ("BreakMode", "B", 87), ("ZeroSegment", "i", 88),
    ("SineCycle", "d", 96), ("SineAmplitude", "d", 104), ("ChirpParam1", "d", 112), ("ChirpParam2", "d", 120),
    ("ChirpParam3", "d", 128), ("ChirpParam4", "d", 136), ("SquareNegAmplitude", "d", 144),
    ("SquareDurationFactor", "d", 152), ("LockInCount1", "i", 160), ("ChirpCount2", "i", 164),
    ("ChirpCount3", "i", 168), ("LockInCount2", "i", 172), ("ChirpCount4", "i", 176), ("ChirpCount1", "i", 180),
    ("ChirpAmplitude", "d", 184), ("ExtByte3", "B", 192), ("SineMode", "B", 193), ("ExtByte2", "B", 194),
    ("SineAmplitudeSource", "B", 195), ("SquareNegSource", "B", 196), ("SquarePosSource", "B", 197),
    ("ChirpMode", "B", 198), ("ChirpAmplitudeSource", "B", 199), ("DacDelay", "d", 200), ("AdcDelay", "d", 208),
    ("LayoutMarker", "B", 216), ("QuadraticChirp", "B", 217), ("SquareMode", "B", 218), ("ExtByte1", "B", 219),
    ("LockInCount3", "i", 220), ("SquareIncrement", "d", 224), ("SquareCycle", "d", 232),
    ("SquarePosAmplitude", "d", 240), ("CompressionOffset", "i", 248), ("PhotoKind", "i", 252),
    ("BreakLevel", "d", 256), ("BuildInstruction", "128s", 264), ("ExtInt", "i", 392)]

SEGMENT = [
    ("Mark", "i", 0), ("Class", "B", 4), ("StoreKind", "B", 5), ("VoltageIncMode", "B", 6),
    ("DurationIncMode", "B", 7), ("Voltage", "d", 8), ("VoltageSource", "i", 16), ("VoltageFactor", "d", 20),
    ("VoltageIncrement", "d", 28), ("Duration", "d", 36), ("DurationSource", "i", 44),
    ("DurationFactor", "d", 48), ("DurationIncrement", "d", 56), ("ScanRate", "d", 72)]

SIZES = [1144, 248, 400, 80]


def layout(level, record, order):
    if level == 0:
        version, extended = struct.unpack_from(order + "ii", record, 0)[0], struct.unpack_from(order + "i", record, 44)[0]
        fields = list(ROOT)
        if version >= 1000 or (version == 9 and extended > 0):
            fields += ROOT_EXTENDED
        return fields
    return [None, STIMULATION, CHANNEL, SEGMENT][level]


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
    if levels != 4 or sizes != SIZES:
        raise SystemExit("not a stimulus tree: %d levels, sizes %s" % (levels, sizes))
    pos = 8 + 4 * levels
    nodes = []  # (level, path, record bytes, child count)

    def node(level, path, pos):
        record = data[pos:pos + sizes[level]]
        pos += sizes[level]
        count = struct.unpack_from(order + "i", data, pos)[0]
        pos += 4
        nodes.append((level, path, record, count))
        for i in range(count):
            pos = node(level + 1, path + [i + 1], pos)
        return pos

    node(0, [], pos)
    return order, nodes


def value_text(kind, raw):
    if kind.endswith("s"):
        return raw.split(b"\0", 1)[0].decode("latin-1")
    if kind == "d":
        return "%016x" % struct.unpack("<Q", struct.pack("<d", raw))[0]
    if kind == "H":
        return "%04x" % raw
    return str(raw)


def path_text(path):
    names = ["root", "seq", "chan", "seg"]
    if not path:
        return "root"
    return names[len(path)] + " " + ".".join(str(p) for p in path)


def dump(path):
    order, nodes = parse(path)
    print("order=%s" % ("le" if order == "<" else "be"))
    for level, p, record, _ in nodes:
        for name, kind, offset in layout(level, record, order):
            raw = struct.unpack_from(order + kind, record, offset)[0]
            print("%s %s %s" % (path_text(p), name, value_text(kind, raw)))
    return 0


def swap(src, dst):
    order, nodes = parse(src)
    other = ">" if order == "<" else "<"
    out = bytearray(struct.pack(other + "ii", MAGIC, 4))
    out += struct.pack(other + "4i", *SIZES)
    for level, _, record, count in nodes:
        rec = bytearray(SIZES[level])
        for name, kind, offset in layout(level, record, order):
            raw = struct.unpack_from(order + kind, record, offset)[0]
            struct.pack_into(other + kind, rec, offset, raw)
        out += rec
        out += struct.pack(other + "i", count)
    open(dst, "wb").write(out)
    return 0


def record(level, values, order):
    fields = {name: (kind, offset) for name, kind, offset in
              (ROOT + ROOT_EXTENDED if level == 0 else [None, STIMULATION, CHANNEL, SEGMENT][level])}
    rec = bytearray(SIZES[level])
    for name, value in values.items():
        kind, offset = fields[name]
        if kind.endswith("s"):
            value = value.encode("latin-1")
        struct.pack_into(order + kind, rec, offset, value)
    return rec


def make_be(path):
    o = ">"
    out = bytearray(struct.pack(o + "ii", MAGIC, 4)) + struct.pack(o + "4i", *SIZES)

    def put(level, values, children):
        out.extend(record(level, values, o))
        out.extend(struct.pack(o + "i", children))

    segment = {"StoreKind": 1, "VoltageFactor": 1.0, "DurationFactor": 1.0}
    channel = {"LinkedChannel": 1, "Compression": 1, "AdcUnit": "A", "AdcInputKind": 1, "StoreTrace": 1,
               "AmplMode": 1, "StimOutputKind": 1, "RelevantXSegment": 1, "RelevantYSegment": 1, "DacUnit": "V",
               "LeakSize": 0.25, "LeakHolding": -0.12, "SineAmplitude": 0.01, "SquarePosAmplitude": 0.01,
               "ChirpAmplitude": 0.01, "LockInCount1": 1, "LockInCount2": 1, "LayoutMarker": 1}
    names = dict(("ParamNames%d" % i, "p%d" % (i + 1)) for i in range(10))
    put(0, dict(Version=1000, ExtendedParams=1, MaxSamplePoints=500000, VersionText="script", **names), 2)
    put(1, dict(EntryName="Ramp", SampleInterval=1e-4, NumberSweeps=3, LeakDelay=0.01, NoStartWait=1), 1)
    put(2, channel, 2)
    put(3, dict(segment, Voltage=-0.08, Duration=0.01), 0)
    put(3, dict(segment, Class=1, Voltage=0.04, VoltageIncrement=0.01, Duration=0.02), 0)
    put(1, dict(EntryName="Digital", SampleInterval=1e-4, NumberSweeps=1, NoStartWait=1), 1)
    put(2, dict(channel, StimOutputKind=3, DigitalBit=3, AdcInputKind=0), 1)
    put(3, dict(segment, Voltage=1.0, Duration=0.005), 0)
    open(path, "wb").write(out)
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "make-be":
        return make_be(argv[2])
    if len(argv) == 3 and argv[1] == "dump":
        return dump(argv[2])
    if len(argv) == 4 and argv[1] == "swap":
        return swap(argv[2], argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
