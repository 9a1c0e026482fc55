#!/usr/bin/python3
"""Reads a parameter listing (".asc") with Python's csv module and the
configured separator. A row whose first cell is "Header" is a titles row;
it names the fields of the level of the first value row after it (its
header says the level: "SWEEP_", "TRACE_", ...), and every later row of that
level holds values under those titles. Prints one line per value row: "title=value" cells joined by "|",
blanks around each cell removed, quotes taken off by csv.

  asc_listing.py FILE SEPARATOR
"""
import csv
import sys

path, separator = sys.argv[1], sys.argv[2]
delimiter = separator.strip() or separator[0]
pending = None
titles = {}
with open(path, newline="", encoding="latin-1") as f:
    lines = [line.strip() for line in f]
for row in csv.reader(lines, delimiter=delimiter, skipinitialspace=True):
    if not row:
        continue
    cells = [c.strip() for c in row]
    if cells[0] == "Header":
        pending = cells
        continue
    level = cells[0].split("_")[0]
    if pending is not None:
        titles[level] = pending
        pending = None
    names = titles.get(level)
    if names is None or len(cells) != len(names):
        sys.exit("row without its titles: %r" % (cells,))
    print("|".join("%s=%s" % (t, v) for t, v in zip(names, cells)))
