#!/usr/bin/python3
"""Reads the "WriteFlags" setting of a settings text file from its lines:
128 lines keyed WriteFlags1 .. WriteFlags128, each 32 decimal bytes joined by
commas. Prints the number of bytes, then the positions of the bytes that are
not 0 as "position=value", one line."""
import re
import sys

flags = {}
with open(sys.argv[1], "rb") as f:
    for raw in f:
        line = raw.decode("latin-1").rstrip("\r\n")
        m = re.match(r"^WriteFlags(\d+)\s+(.*)$", line)
        if not m:
            continue
        values = [int(v) for v in m.group(2).split(",")]
        if len(values) != 32 or not all(0 <= v <= 255 for v in values):
            sys.exit("bad line %s" % m.group(1))
        flags[int(m.group(1))] = values
if sorted(flags) != list(range(1, 129)):
    sys.exit("lines missing")
data = [v for n in range(1, 129) for v in flags[n]]
print(len(data))
print(" ".join("%d=%d" % (i, v) for i, v in enumerate(data) if v))
