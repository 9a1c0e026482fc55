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
The items after the delay are compared as text.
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
    them: REPEAT, Wait and SetDAC with a number. Returns (fields, delay)."""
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
    return "", delay


def read(path):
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
        (0, 0, "REPEAT", 0, ": inf 500.0ms, inc. 1.000s"),
        (1, 0, "END_REPEAT", 0, ""),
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
