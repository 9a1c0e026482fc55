#!/usr/bin/env python3
"""An independent reader of the Kelo40 self-test report and limits-layout
file, written from its text layout rather than from the program's code.

  ke_report.py FILE   prints the header's marks, then per section
                      "SECTION label count" and one "VALUE x" per value
                      (SI units: offsets and noise come in mV), and
                      "FAILED" per failed line; "END" at the end mark

A section starts at a line holding just its label (or the label followed by
values on the same line); values are the numbers of its record lines. The
limits a failed value shows in brackets, lines of limits ("min/max") and the
range sub-labels carry no values.
"""
import re
import sys

SECTIONS = ["MuxTransfer", "StimFilter", "Offsets1", "Offsets2", "Offsets3", "ClampCtrlError", "ClampController",
            "CompController", "IcelProbeGain", "VcpipCompGain", "ProbeCurrentSense", "Rpel", "Clamp", "IcelFilter",
            "CompCurrentScale", "CompCtrlController"]
MILLI = {"OFFSET", "NOISE"}
NUMBER = r"[-+]?\d+\.\d+(?:E[-+]\d+)?"
TOKEN = re.compile(r"(?:([A-Za-z]+) +)?(" + NUMBER + r")(?= |$)")


def main(path):
    with open(path, "rb") as f:
        text = f.read().decode("mac_roman")
    lines = re.split(r"\r\n|\r|\n", text)
    out = []
    for line in lines[:12]:
        if line.startswith("Test Protocol - "):
            out.append("TITLE " + line[len("Test Protocol - "):])
        if " Serial # " in line:
            out.append("AMPLIFIER " + line)
    sections = []
    for line in lines:
        stripped = line.strip()
        if stripped in ("Test Results:",):
            out.append("RESULTS")
            continue
        if stripped == "END of SELFTEST":
            out.append("END")
            break
        if stripped.startswith("No error conditions found.") or stripped.startswith("Failed parameters:"):
            out.append("CLOSING " + stripped)
            break
        head = stripped.split(" ")[0] if stripped else ""
        if head in SECTIONS and not (sections and sections[-1][0] == head):
            sections.append([head, [], 0])
            stripped = stripped[len(head):]
        stripped = re.sub(r"\([^)]*\)", "", stripped)
        if not sections or "/" in stripped or "Frequency Range" in stripped:
            continue
        if "FAIL" in stripped:
            sections[-1][2] += 1
        for label, number in TOKEN.findall(stripped):
            x = float(number)
            if label.upper() in MILLI:
                x *= 1e-3
            sections[-1][1].append(x)
    for name, values, failed in sections:
        out.append("SECTION %s %d %d" % (name, len(values), failed))
        out.extend("VALUE %.17g" % v for v in values)
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
