#!/usr/bin/python3
"""Independent reader of the KYV44 calibration text file.

Written from the file layout alone: one setting per line, a key, one blank
and the value; identity lines first (strings in double quotes, decimal
integers), then the nine input and five output pairs of scale and offset in
the form d.dddddddddE+dd right-aligned in 16 characters, and a closing line
"CRC n": n is the 32-bit sum, over every non-empty line that does not begin
with "CRC", of the line's bytes taken as little-endian 32-bit words (a tail
of 2 or 3 bytes adds a 16-bit word and a byte, a tail of 1 byte the byte).

  kyv44_calib_check.py FILE [KEY=VALUE...]
Prints the recomputed checksum and exits 0 when the layout, the given
values and the checksum agree; otherwise prints what differs and exits 1.
"""
import re
import struct
import sys

IDENTITY = [
    ("unit_serial_number", "string"), ("device_serial_number", "string"), ("description", "string"),
    ("model", "int"), ("unit_count", "int"), ("unit_index", "int"), ("input_fifo_size", "int"),
    ("output_fifo_size", "int"), ("sequence_counter_delay", "int"), ("pipeline_length", "int"),
    ("revision", "int"), ("firmware", "int"), ("production", "int"), ("EEPROM_version", "string"),
]
REAL = re.compile(r"^ *-?\d\.\d{9}E[+-]\d{2}$")


def line_sum(line):
    total = 0
    whole = len(line) // 4 * 4
    for (word,) in struct.iter_unpack("<I", line[:whole]):
        total += word
    rest = line[whole:]
    if len(rest) >= 2:
        total += struct.unpack("<H", rest[:2])[0]
    if len(rest) == 3:
        total += rest[2]
    if len(rest) == 1:
        total += rest[0]
    return total & 0xFFFFFFFF


def main():
    data = open(sys.argv[1], "rb").read()
    lines = [l for l in re.split(rb"\r\n|\r|\n", data) if l != b""]
    errors = []
    values = {}
    order = []
    for line in lines:
        key, _, value = line.decode("latin-1").partition(" ")
        values[key] = value
        order.append(key)
    expected = [k for k, _ in IDENTITY]
    for i in range(9):
        expected += ["input_calibration_scale%d" % i, "input_calibration_offset%d" % i]
    for i in range(5):
        expected += ["output_calibration_scale%d" % i, "output_calibration_offset%d" % i]
    present = [k for k in order if k not in ("write_date", "CRC")]
    if present != expected:
        errors.append("keys %r" % present)
    for key, kind in IDENTITY:
        v = values.get(key, "")
        if kind == "string" and not (v.startswith('"') and v.endswith('"')):
            errors.append("%s is not a string: %r" % (key, v))
        if kind == "int" and not re.match(r"^-?\d+$", v):
            errors.append("%s is not an integer: %r" % (key, v))
    for key in expected[len(IDENTITY):]:
        v = values.get(key, "")
        if len(v) != 16 or not REAL.match(v):
            errors.append("%s: %r" % (key, v))
    total = 0
    for line in lines:
        if not line.startswith(b"CRC"):
            total = (total + line_sum(line)) & 0xFFFFFFFF
    if order[-1:] != ["CRC"] or values.get("CRC") != str(total):
        errors.append("CRC %r, computed %d" % (values.get("CRC"), total))
    for pair in sys.argv[2:]:
        key, _, want = pair.partition("=")
        if values.get(key) != want:
            errors.append("%s = %r, wanted %r" % (key, values.get(key), want))
    for e in errors:
        print(e)
    if errors:
        return 1
    print(total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
