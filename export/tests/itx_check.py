#!/usr/bin/env python3
"""A strict reader of Igor text files (".itx") as the export writes them,
written from the line forms Igor executes: "IGOR" first, then empty lines,
"X " command lines of the known commands (strings quoted with backslash
escapes, names legal), and WAVES blocks whose rows numpy parses.

    itx_check.py FILE

Prints "ok LINES COMMANDS" and one line per wave of the WAVES blocks: its
name, its value count and its values; then one line per binary wave file
that a LoadWave line names (the path of the NewPath line + the file). Any
line outside the grammar ends the run with its number and text."""
import re
import sys

import numpy

NAME = r"[A-Za-z][A-Za-z0-9_$]{0,30}"
STR = r'"(?:[^"\\\x00-\x1f]|\\[tnr"\'\\])*"'
REAL = r" *-?(?:\d\.\d{9}E[+-]\d{2,3}|NAN|INF)"
INT = r"-?\d+"
POS = r"/W=\(%s,%s,%s,%s\) " % (INT, INT, INT, INT)

COMMANDS = [
    r'NewPath /O/M="Select Data File Folder:" (?P<path>%s) (?P<folder>%s)' % (NAME, STR),
    r"LoadWave/O/H/P=%s (?P<file>%s)" % (NAME, STR),
    r"Rename %s, %s" % (NAME, NAME),
    r"SetScale/P x,%s, %s,%s, %s" % (REAL, REAL, STR, NAME),
    r"SetScale y,0,0,%s, %s" % (STR, NAME),
    r'SetScale x, 0,0,"s", %s' % NAME,
    r"SetScale y, 0,0,%s, %s" % (STR, NAME),
    r"SetScale d 0,0,%s, %s" % (STR, NAME),
    r"Display %s%s as %s" % (POS, NAME, STR),
    r"Display %sas %s" % (POS, STR),
    r"Display %s%s vs %s as %s" % (POS, NAME, NAME, STR),
    r"DoWindow/[CF] %s" % NAME,
    r"SetAxis bottom, %s, %s; SetAxis left, %s, %s" % (REAL, REAL, REAL, REAL),
    r"SetAxis (left|right), %s, %s" % (REAL, REAL),
    r"SetAxis (bottom|left) %s,%s" % (REAL, REAL),
    r"SetAxis/A ",
    r"ModifyGraph (grid|zero|log)\((bottom|left)\)=\d",
    r"ModifyGraph (mode\(%s\)=[234](, marker\(%s\)=\d)?(,msize\(%s\)=\d+)?,)?rgb\(%s\)=\(%s,%s,%s\)"
    % (NAME, NAME, NAME, NAME, INT, INT, INT),
    r"TextBox/N=%s/F=0/A=(LT|MC)(/Y=%s)? %s" % (NAME, INT, STR),
    r"AppendToGraph(/W=%s)?(/R)? %s( vs %s)?" % (NAME, NAME, NAME),
    r"ModifyGraph offset\( %s \) = \{ leftx\( \$WaveName\(%s,0,1\) \), 0\}" % (NAME, STR),
    r"NewLayout as %s" % STR,
    r"AppendLayoutObject graph %s" % NAME,
    r"ModifyLayout (units=2, )?frame=0, trans=1",
    r"ModifyLayout left\(%s\)=%s, top\(%s\)=%s, width\(%s\)=%s, height\(%s\)=%s" % ((NAME, INT) * 4),
    r"ModifyLayout left\(%s\)=%s, top\(%s\)=737" % (NAME, INT, NAME),
    r"GBLoadWave (/B)?/O/N=VEXAwave/T=\{\d+,\d+\}/Y=\{0,%s\}/W=1/U=\d+/S=\d+/P=%s %s" % (REAL, NAME, STR),
    r"%s = %s \+ (%s|VEXAwave0)" % (NAME, NAME, REAL),
    r"KillWaves VEXAwave0",
    r"Tag/C/N=%s %s,%s, %s" % (NAME, NAME, REAL, STR),
]
PATTERNS = [re.compile(c + r"\Z") for c in COMMANDS]


def unescape(quoted):
    body = quoted[1:-1]
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), body)


def fail(number, line, why):
    raise SystemExit("line %d: %s: %r" % (number, why, line))


def main(path):
    with open(path, "rb") as f:
        raw = f.read()
    if b"\r" in raw:
        fail(0, "", "carriage return in the file")
    lines = raw.decode("mac_roman").split("\n")
    if lines[-1] == "":
        lines.pop()
    if not lines or lines[0] != "IGOR":
        fail(1, lines[0] if lines else "", "no IGOR head")
    commands = 0
    waves = []
    folder = None
    files = []
    i = 1
    while i < len(lines):
        line = lines[i]
        if line == "":
            i += 1
            continue
        if line.startswith("X "):
            match = None
            for p in PATTERNS:
                match = p.match(line[2:])
                if match:
                    break
            if not match:
                fail(i + 1, line, "not a known command")
            groups = match.groupdict()
            if groups.get("folder"):
                folder = unescape(groups["folder"])
            if groups.get("file"):
                files.append(unescape(groups["file"]))
            commands += 1
            i += 1
            continue
        m = re.match(r"WAVES((?: %s)+)\Z" % NAME, line)
        if not m:
            fail(i + 1, line, "neither command nor WAVES block")
        names = m.group(1).split()
        if i + 1 >= len(lines) or lines[i + 1] != "BEGIN":
            fail(i + 2, lines[i + 1] if i + 1 < len(lines) else "", "no BEGIN")
        j = i + 2
        rows = []
        row = re.compile(r"%s(?:   %s)*\Z" % (REAL, REAL))
        while j < len(lines) and lines[j] != "END":
            if not row.match(lines[j]):
                fail(j + 1, lines[j], "not a row of numbers")
            rows.append(lines[j])
            j += 1
        if j >= len(lines):
            fail(j, "", "no END")
        table = numpy.loadtxt(rows, ndmin=2) if rows else numpy.zeros((0, len(names)))
        if table.shape[1] != len(names):
            fail(i + 1, line, "rows do not hold one value per wave")
        for k, name in enumerate(names):
            waves.append((name, table[:, k]))
        i = j + 1
    print("ok", len(lines), commands)
    for name, values in waves:
        print("WAVE", name, len(values), " ".join(repr(float(v)) for v in values))
    for name in files:
        print("FILE", (folder or "") + name)


if __name__ == "__main__":
    main(sys.argv[1])
