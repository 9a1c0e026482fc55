#!/usr/bin/env python3
"""Reads the data rows of an ".asc" export with numpy, independently of the
writer: every line whose first field is a whole number is a row; blank
fields (a trace without a sample there) become NaN. Prints the number of
rows and columns on the first line, then each row's values."""
import io
import sys

import numpy

rows = []
with open(sys.argv[1], encoding="mac_roman") as f:
    for line in f:
        if line.split(",", 1)[0].strip().isdigit():
            rows.append(line)
data = numpy.genfromtxt(io.StringIO("".join(rows)), delimiter=",", ndmin=2)
print(data.shape[0], data.shape[1])
for r in data:
    print(" ".join(repr(float(v)) for v in r))
