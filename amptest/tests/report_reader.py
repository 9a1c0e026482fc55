#!/usr/bin/env python3
"""An independent reader and writer of the amplifier test reports and limits
lines, written from their byte layout rather than from the program's code.

  report_reader.py report FILE        one output line per value of each record
                                      line ("VALUE label si-value"), per limit
                                      of a limits line ("LIMITS label min max")
                                      and per failed record ("FAILED")
  report_reader.py limits FILE        the limits of every "label spec" in SI
  report_reader.py write-limits FILE  writes a limits file of every
                                      limit form and prints its limits

Report numbers are in report units: mV for offsets, noise and ranges, us for
tau; the reader turns them back into volts and seconds.
"""
import re
import sys

# Report unit of each label, relative to SI.
UNIT = {"Gain": 1.0, "Offset": 1e-3, "Noise": 1e-3, "Min": 1e-3, "Max": 1e-3, "Dac": 1.0, "Fo": 1.0, "Q": 1.0,
        "Tau": 1e-6, "Amp": 1.0, "Base": 1.0, "y1": 1.0, "y2": 1.0, "y3": 1.0}
NUMBER = r"[-+]?\d+\.\d+(?:E[-+]\d+)?"
VALUE_RE = re.compile(r"([A-Za-z][A-Za-z0-9]*) +(" + NUMBER + r")(?= |$)")
LIMITS_RE = re.compile(r"([A-Za-z][A-Za-z0-9]*) (" + NUMBER + r")/(" + NUMBER + r")")


def canonical(label):
    for name in UNIT:
        if name.upper() == label.upper():
            return name
    return None


def read_report(path):
    out = []
    with open(path, "rb") as f:
        text = f.read().decode("mac_roman")
    for line in re.split(r"\r\n|\r|\n", text):
        limits = LIMITS_RE.findall(line)
        if limits:
            for label, lo, hi in limits:
                name = canonical(label)
                out.append("LIMITS %s %.17g %.17g" % (name, float(lo) * UNIT[name], float(hi) * UNIT[name]))
            continue
        for label, number in VALUE_RE.findall(line):
            name = canonical(label)
            if name is not None:
                out.append("VALUE %s %.17g" % (name, float(number) * UNIT[name]))
        if line.endswith("  FAILED"):
            out.append("FAILED")
    return out


def number(text, pos):
    """One number at pos: (value, or None for '?', and the position behind it), or None."""
    while pos < len(text) and text[pos] == " ":
        pos += 1
    if pos < len(text) and text[pos] == "?":
        while pos < len(text) and text[pos] == "?":
            pos += 1
        return (None, pos) if pos < len(text) else None
    m = re.compile(r"(-?)([0-9.+]*(?:[eE]-?[0-9.+]*)?)").match(text, pos)
    try:
        x = float(m.group(2))
    except ValueError:
        return None
    return (-x if m.group(1) else x, m.end())


def spec(text, pos, factor):
    """The limits of one limit text, or None when it is malformed."""
    lo, hi = -1e20, 1e20
    while pos < len(text) and text[pos] == " ":
        pos += 1
    if pos >= len(text) or text[pos] == "\t":
        return None
    if text[pos] == "<":
        n = number(text, pos + 1)
        if n is None or n[0] is None:
            return None
        return (-abs(n[0]) * factor, abs(n[0]) * factor, n[1])
    if text[pos] == ">":
        n = number(text, pos + 1)
        if n is None:
            return None
        return (n[0] * factor if n[0] is not None else lo, hi, n[1])
    n = number(text, pos)
    if n is None:
        return None
    if n[0] is not None:
        lo = n[0] * factor
    pos = n[1]
    while pos < len(text) and text[pos] == " ":
        pos += 1
    if pos >= len(text):
        return None
    sep = text[pos]
    pos += 1
    if sep in "#\u00b1":
        t = number(text, pos)
        if t is None:
            return None
        pos = t[1]
        tol = t[0] if t[0] is not None else hi
        if pos < len(text) and text[pos] == "%":
            if text[pos - 1] != "?":
                lo, hi = lo * (1 - 0.01 * tol), lo * (1 + 0.01 * tol)
            pos += 1
        else:
            lo, hi = lo - factor * tol, lo + factor * tol
    elif sep == "/":
        t = number(text, pos)
        if t is None:
            return None
        if t[0] is not None:
            hi = t[0] * factor
        pos = t[1]
    else:
        return None
    if lo > hi:
        lo, hi = hi, lo
    return (lo, hi, pos)


def read_limits(path):
    out = []
    with open(path, "rb") as f:
        text = f.read().decode("mac_roman")
    for line in re.split(r"\r\n|\r|\n", text):
        pos = 0
        for m in re.finditer(r"(Gain|Offset|Noise|Min|Max|Dac|Fo|Q |Tau|Amp|Base|y1 |y2 |y3 )", line):
            if m.start() < pos:
                continue
            name = m.group(1).strip()
            s = spec(line, m.end(), UNIT[name])
            if s is None:
                break
            out.append("LIMITS %s %.17g %.17g" % (name, s[0], s[1]))
            pos = s[2]
    return out


# One limits line per record kind, in the order a test reads them, with every
# form of limit text; the expected limits in SI follow each line.
TABLE = [
    ("Gain 1 # 0.01 Offset 0 \u00b1 5 Noise 0 / 0.2",
     [("Gain", 0.99, 1.01), ("Offset", -0.005, 0.005), ("Noise", 0.0, 0.0002)]),
    ("Min < 10000 Max > 9000 Offset -2 / 3 Noise < 1",
     [("Min", -10.0, 10.0), ("Max", 9.0, 1e20), ("Offset", -0.002, 0.003), ("Noise", -0.001, 0.001)]),
    ("Fo 3000 # 10% Q 0.7 # 0.1", [("Fo", 2700.0, 3300.0), ("Q", 0.6, 0.8)]),
    ("Tau 20 # 10% Amp -1 # 5% Base 0 # 0.1",
     [("Tau", 18e-6, 22e-6), ("Amp", -1.05, -0.95), ("Base", -0.1, 0.1)]),
]


def write_limits(path):
    with open(path, "wb") as f:
        for line, _ in TABLE:
            f.write((line + "\r\n").encode("mac_roman"))
    return ["LIMITS %s %.17g %.17g" % limits for _, expected in TABLE for limits in expected]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    lines = {"report": read_report, "limits": read_limits, "write-limits": write_limits}[mode](path)
    sys.stdout.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
