#!/usr/bin/env python3
"""An independent reader and writer of ".pro" protocol text files.

  pro_file.py read FILE     prints the protocols and events of FILE
  pro_file.py write FILE    writes the fixture pool below as FILE

Written from the text layout alone: a header "PROTOCOL-FILE <version>", per
protocol an empty line and 'PROTOCOL "<name>"[, Position=<n>]', one line per
event: three blanks per shown level, "#" for a skipped event, the keyword in
a 32-column field, " (", the delay in engineering notation and "s)", then the
kind's items; comments are ";" and their text. Nesting levels come from the
block events (IF/REPEAT open, END_IF/END_REPEAT close), not the indentation.
The items after the delay are compared as text; the fields of Series, Sweep,
REPEAT, Wait, SetDAC, Value, Murovelde, SqrVoltamm, CV and EIS are decoded
from them as well.
"""
import re
import sys

KEYWORDS = ["Empty", "Acquire", "Series", "Sweep", "Amplifier", ";", "Beep", "BREAK", "ClearKey",
            "DigFilter", "SetOsci", "File", "GOTO", "GOTO_MARK", "IF", "ELSIF", "ELSE", "LockIn",
            "Command", "Analysis", "SetPgf", "Photometry", "Pagemir", "REPEAT", "Serial", "SetDAC",
            "SetOneDig", "SetAllDig", "Solutions", "SweepLabel", "Value", "Switch", "TestZuzev", "Wait",
            "WriteValue", "END_IF", "END_REPEAT", "TraceBuffer", "Chain", "Replay", "Murovelde", "Launch",
            "Export", "SqrVoltamm", "OCP", "CV", "EIS", "Thales_EIS", "Thales", "SolChanger"]
BY_CAPS = {k.upper(): k for k in KEYWORDS}
BY_CAPS["SWEEPMARK"] = "SweepLabel"
MAGNITUDES = {"y": -24, "z": -21, "a": -18, "f": -15, "p": -12, "n": -9, "\xb5": -6, "m": -3,
              "k": 3, "M": 6, "G": 9, "T": 12, "P": 15, "E": 18, "Z": 21, "Y": 24}
NUMBER = re.compile(r"\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)([yzafpn\xb5mkMGTPEZY]?)")
CHECKSUM = re.compile(r"^ *CRC: *[0-9A-Fa-f]{1,16} *$")


def parse_delay(text):
    m = NUMBER.match(text)
    if not m:
        return 0.0
    return float(m.group(1)) * 10.0 ** MAGNITUDES.get(m.group(4), 0)


def decode_items(keyword, items, delay):
    """The fields of a few kinds, read from their items as the layout gives
    them: Series and Sweep, REPEAT, Wait, SetDAC and Value with a number,
    Murovelde, SqrVoltamm, CV and EIS. Returns (fields, delay)."""
    text = items[1:].strip() if items.startswith(":") else items.strip()
    if keyword == "REPEAT":
        if text.upper().startswith("OWNER="):
            return "{owner %s}" % text[6:].split(" ")[0], delay
        m = re.match(r"(?i)(inf|sweeps|(-?\d+)\s*x)\s*(.*)$", text)
        mode = {"INF": 1, "SWEEPS": 2}.get(m.group(1).upper(), 0)
        count = int(m.group(2)) if mode == 0 else 0
        rest = m.group(3)
        duration = parse_delay(rest)
        inc = re.search(r"(?i)inc\.(.*)$", rest)
        increment = parse_delay(inc.group(1)) if inc else 0.0
        return "{repeat %d %d %s %s}" % (mode, count, "%.6g" % duration, "%.6g" % increment), delay
    if keyword == "Wait":
        m = re.match(r"(?i)(abs|rel)?\s*(.*)$", text)
        mode = 1 if (m.group(1) or "").upper() == "REL" else 0
        return "{wait %d %s}" % (mode, "%.6g" % (parse_delay(m.group(2)) + delay)), 0.0
    if keyword == "SetDAC":
        m = re.match(r"(?i)DA-(\d+)\s*(=|INC|MUL|MOD)\s*(.*?)(, scaled)?$", text)
        if m:
            mode = {"=": 0, "INC": 1, "MUL": 2, "MOD": 3}[m.group(2).upper()]
            return "{dac %s %d %s %d}" % (m.group(1), mode, "%.6g" % parse_delay(m.group(3)),
                                          1 if m.group(4) else 0), delay
    if keyword in ("Series", "Sweep"):
        m = re.match(r'(?i)(?:avg=(-?\d+),)?(adjust,)?"([^"]*)"(?:,BreakKeys="([^"]*)")?(?:,"([^"]*)","(.*)")?$', text)
        if m:
            return "{seq %s %d %s|%s|%s|%s}" % (m.group(1) or "-", 1 if m.group(2) else 0, m.group(3),
                                                m.group(4) or "", m.group(5) or "", m.group(6) or ""), delay
    if keyword == "Value":
        m = re.match(r"(?i)(User|Value)-(\d+) (=|INC|DEC|MUL|DIV|MOD) +([^\s,]+)(?:, (copy|add|multiply) to (.*))?$", text)
        if m and re.fullmatch(NUMBER.pattern + "$", m.group(4)):
            target = int(m.group(2)) - 1 if m.group(1).upper() == "USER" else int(m.group(2)) + 10
            mode = ["=", "INC", "DEC", "MUL", "DIV", "MOD"].index(m.group(3).upper())
            copy = {"COPY": 1, "ADD": 2, "MULTIPLY": 3}.get((m.group(5) or "").upper(), 0)
            return "{value %d %d %s %d %s}" % (target, mode, "%.6g" % parse_delay(m.group(4)), copy,
                                               (m.group(6) or "").strip('"')), delay
    if keyword in METHOD_DECODERS:
        return METHOD_DECODERS[keyword](comma_items(text)), delay
    return "", delay


def comma_items(text):
    """The items of the method kinds, split at their ", " separators, as
    (KEYWORD, value) pairs; a word without "=" has the value None."""
    out = []
    for item in text.split(","):
        item = item.strip()
        key, eq, value = item.partition("=")
        out.append((key.strip().upper(), value if eq else None))
    return out


def number(value):
    return "%.6g" % parse_delay(value) if value is not None else "0"


SCANS = ["TIPDOWN", "PULLUP", "2D-SCAN", "DEPTH-SCAN", "3D-SCAN", "MATRIX", "TEMPLATE", "CONST-DIST-3D",
         "CONST-DIST-MATRIX", "SF-SPECTRA", "FAST3D-SCAN", "FAST-MATRIX", "FAST-CONSTDIST-3D",
         "FAST-CONSTDIST-MATRIX", "ZTRACKING-3D"]


def decode_murovelde(items):
    """Relative flag, the set axes X Y Z focus piezo as a mask and their
    positions in metres, the scan mode (1-based in the scan list), go back."""
    found = dict(items)
    axes = ["XX", "YY", "ZZ", "FF", "Z"]
    mask = "".join("1" if a in found and found[a] is not None else "0" for a in axes)
    positions = " ".join(number(found[a]) if a in found else "0" for a in axes)
    mode = next((SCANS.index(k) + 1 for k, v in items if v is None and k in SCANS), 0)
    return "{secm %d %s %s %d %d}" % (1 if "REL" in found else 0, mask, positions, mode,
                                      1 if "BACK" in found else 0)


def decode_sqr(items):
    """Rate, from, to, the sampling window as fractions, cycles, peak mode and
    the bounds of the peaks given."""
    found = dict(items)
    window = ["%.6g" % (parse_delay(found.get(k, "0").rstrip("%")) / 100.0) for k in ("LEFT", "RIGHT")]
    peaks, mode = [], 0
    if "AUTOPEAK" in found:
        mode = 1
    for k in ("PEAK1", "PEAK2"):
        if k in found:
            low, _, high = found[k].partition(" to")
            peaks += [number(low), number(high)]
            mode += 1
    if peaks:
        mode += 1
    return "{sqr %s %s %s %s %s %s %d %s}" % (number(found.get("RATE")), number(found.get("FROM")),
                                             number(found.get("TO")), window[0], window[1],
                                             found.get("CYCLES", "1"), mode, " ".join(peaks))


def decode_cv(items):
    """E-init or the start, reversal potentials, rate, cycles with their
    increments, duration."""
    found = dict(items)
    start = "-" if "USEEINIT" in found else number(found.get("START"))
    cycles = int(found.get("CYCLES", "1"))
    increments = " ".join(number(found.get(k)) for k in ("REVINC1", "REVINC2", "RATEINC")) if cycles > 1 else "-"
    return "{cv %s %s %s %s %d %s %s}" % (start, number(found.get("REV1")), number(found.get("REV2")),
                                         number(found.get("RATE")), cycles, increments, number(found.get("DUR")))


def decode_eis(items):
    """Start and end frequency, sine amplitude, the three integers, and the
    flags TheoStim, Range, Table, Calib as a mask."""
    found = dict(items)
    flags = "".join("1" if k in found else "0" for k in ("THEOSTIM", "RANGE", "TABLE", "CALIB"))
    return "{eis %s %s %s %s %s %s %s}" % (number(found.get("STARTFREQ")), number(found.get("ENDFREQ")),
                                          number(found.get("SINE")), found.get("FREQPERDEC", "0"),
                                          found.get("CYCLES", "0"), found.get("SKIP", "0"), flags)


METHOD_DECODERS = {"Murovelde": decode_murovelde, "SqrVoltamm": decode_sqr, "CV": decode_cv, "EIS": decode_eis}


def read(path):
    # Bytes are read as Latin-1, so printing them as Latin-1 gives them back.
    sys.stdout.reconfigure(encoding="latin-1")
    with open(path, "rb") as f:
        lines = re.split(rb"\r\n|\r|\n", f.read())
    text = [l.decode("latin-1") for l in lines]
    if text and text[-1] == "":
        text.pop()
    assert text[0].lstrip().startswith("PROTOCOL-FILE "), "header"
    protocols = []
    stack = []

    def close_blocks():
        while stack:
            opener = stack.pop()
            protocols[-1][2].append((len(stack) + 1, 0, "END_IF" if opener == "IF" else "END_REPEAT", 0.0, ""))

    for line in text[1:]:
        if line == "":
            continue
        body = line.lstrip(" ")
        if body.upper().startswith("PROTOCOL"):
            close_blocks()
            m = re.match(r'PROTOCOL\s+"([^"]*)"(?:,\s*Position=(-?\d+))?', body, re.I)
            protocols.append([m.group(1), int(m.group(2) or 0), []])
            continue
        events = protocols[-1][2]
        if body.startswith(";"):
            events.append((0, 1, ";", 0.0, body[1:80]))
            continue
        m = re.match(r"(#?)([^ (),:]+)", body)
        skipped = 1 if m.group(1) else 0
        name = BY_CAPS.get(m.group(2).upper(), "Invalid")
        rest = body[m.end():]
        open_at = rest.find("(")
        delay, items = 0.0, ""
        if open_at >= 0:
            delay = parse_delay(rest[open_at + 1:])
            close_at = rest.find(")", open_at)
            items = rest[close_at + 1:] if close_at >= 0 else ""
        fields, delay = decode_items(name, items, delay)
        level = len(stack)
        if name in ("IF", "REPEAT"):
            stack.append(name)
        elif name == "END_IF" and stack and stack[-1] == "IF":
            stack.pop()
        elif name == "END_REPEAT" and stack and stack[-1] == "REPEAT":
            stack.pop()
        events.append((level, skipped, name, delay, fields + items))
    if protocols and protocols[-1][2]:
        last = protocols[-1][2][-1]
        if last[2] == ";" and CHECKSUM.match(last[4]):
            protocols[-1][2].pop()
    if protocols:
        close_blocks()
    for name, position, events in protocols:
        print("P %s | %d" % (name, position))
        for level, skipped, keyword, delay, items in events:
            print("E %d %d %s %s |%s" % (level, skipped, keyword, "%.6g" % delay, items))


def engineering(value):
    """Four significant digits, the exponent as a magnitude letter, right in 7."""
    mantissa, exponent = ("%.3E" % value).split("E")
    exponent = int(exponent)
    group = exponent // 3
    digits = mantissa.replace(".", "")
    shift = exponent - 3 * group
    text = digits[:1 + shift] + "." + digits[1 + shift:]
    letter = {v: k for k, v in MAGNITUDES.items()}.get(3 * group, " ")
    if value == 0:
        text, letter = "0.000", " "
    field = (text + letter).rjust(7)
    return field[:-1] if field.endswith(" ") else field


def event_line(level, skipped, keyword, delay, items):
    shown = 0 if keyword in (";", "GOTO_MARK") else level - (keyword in ("ELSIF", "ELSE", "END_IF", "END_REPEAT"))
    line = "   " * max(shown, 0)
    if keyword == ";":
        return line + ";" + items
    line += ("#" if skipped else "") + keyword
    if keyword not in ("END_IF", "END_REPEAT"):
        line += " " * max(32 - len(keyword), 1) + " (" + engineering(delay) + "s)"
    return line + items


FIXTURE = [
    ("IV", 3, [
        (0, 0, ";", 0, "current-voltage family"),
        (0, 0, "Beep", 0.5, ""),
        (0, 0, "REPEAT", 0, ": 3 x 10.00s"),
        (1, 1, "Beep", 0.0015, ""),
        (1, 0, "IF", 2, ": Value-1 >  2.5000"),
        (2, 0, "ClearKey", 10, ""),
        (2, 0, "ELSE", 0, ""),
        (2, 0, "TestZuzev", 0.02, ""),
        (2, 0, "END_IF", 0, ""),
        (1, 0, "END_REPEAT", 0, ""),
    ]),
    ("Empty one", 0, []),
    ("Names", 12, [
        (0, 0, "GOTO_MARK", 0, ': "here"'),
        (0, 0, "Invalid", 1.25, ""),
        (0, 0, "Wait", 0, ": rel  2.500s"),
        (0, 0, "SetDAC", 0.1, ": DA-2 INC  10.000mV, scaled"),
        (0, 0, "Series", 0.5, ': avg=4,adjust,"IV",BreakKeys="F5,F6","cell 3","-80 mV, then \'wash\'"'),
        (0, 1, "Sweep", 0, ': "Ramp","",""'),
        (0, 0, "Value", 0, ": User-10 DEC  2.0000, copy to \"Osci.Gain\""),
        (0, 0, "Value", 0, ": Value-32 = -1.5000m"),
        (0, 0, "REPEAT", 0, ": inf 500.0ms, inc. 1.000s"),
        (1, 0, "END_REPEAT", 0, ""),
    ]),
    ("Methods", 0, [
        (0, 0, "Murovelde", 0, ": rel, xx= 1.5000mm, z=-2.5000\xb5m, Fast-Matrix, back"),
        (0, 0, "SqrVoltamm", 0, ": Rate= 1.0000V/s, From=-100.00mV, To= 100.00mV, Ampl= 10.000mV, Tau= 10.000ms, "
                                "Left=80%, Right=100%, I-diff, E-mean, Cycles=3, Peak1=-50.000mV to 50.000mV"),
        (0, 0, "CV", 2, ": Start= 0.000V, Rev1=-100.0mV, Rev2= 900.0mV, Rate= 50.00mV/s, Cycles=2, "
                        "RevInc1= 10.00mV, RevInc2= 0.000V, RateInc= 0.000V/s, Amin=-100.0mV, Amax= 900.0mV, "
                        "Cmin= 900.0mV, Cmax=-100.0mV, Dur= 12.00s"),
        (0, 0, "EIS", 0, ": StartFreq= 25.000kHz, EndFreq= 10.000Hz, Sine= 10.000mV, FreqPerDec=10, Cycles=10, "
                         "Skip=2, Range, Table"),
    ]),
]


def write(path):
    out = ["PROTOCOL-FILE 9"]
    for name, position, events in FIXTURE:
        out.append("")
        out.append('PROTOCOL "%s"' % name + (", Position=%d" % position if position > 0 else ""))
        for event in events:
            out.append(event_line(*event))
    with open(path, "wb") as f:
        f.write(("\n".join(out) + "\n").encode("latin-1"))


if __name__ == "__main__":
    {"read": read, "write": write}[sys.argv[1]](sys.argv[2])
