#!/usr/bin/python3
"""Independent reader of the settings text file and of single-block headers.

Written from the file layouts alone:
  set FILE KEY=VALUE...   the header lines, the given keys' value texts, and
                          the closing CRC line recomputed from the lines
  block FILE NAME DATASIZE  a single-block file's 282-byte header
Exits 0 when everything agrees, else prints what differs and exits 1.
"""
import re
import struct
import sys


def lines_of(data):
    # CR, LF, CR LF and NUL all end a line.
    return re.split(rb"\r\n|\r|\n|\x00", data)


def line_sum(line):
    total = 0
    whole = len(line) // 4 * 4
    for (word,) in struct.iter_unpack("<I", line[:whole]):
        total += word
    rest = line[whole:]
    if len(rest) == 1:
        total += rest[0]
    elif len(rest) == 2:
        total += struct.unpack("<H", rest)[0]
    elif len(rest) == 3:
        total += struct.unpack("<H", rest[:2])[0] + rest[2]
    return total & 0xFFFFFFFF


def check_set(path, wanted):
    data = open(path, "rb").read()
    lines = lines_of(data)
    if lines and lines[-1] == b"":
        lines.pop()
    errors = []
    values = {}
    for line in lines:
        key, _, value = line.partition(b" ")
        values.setdefault(key.decode("latin-1"), value.decode("latin-1").lstrip(" "))
    header = ["CONFIGURATION", "ProgramVersion", "FileVersion", "NextMBBufferSize", "IsLittleEndian",
              "NeverStored", "FileOS"]
    found = [line.partition(b" ")[0].decode("latin-1") for line in lines[:7]]
    if found != header:
        errors.append("header keys %r" % found)
    if values.get("FileVersion") != "949":
        errors.append("FileVersion %r" % values.get("FileVersion"))
    for item in wanted:
        key, _, value = item.partition("=")
        if values.get(key) != value:
            errors.append("%s is %r, not %r" % (key, values.get(key), value))
    last = lines[-1].decode("latin-1")
    if not last.startswith("CRC "):
        errors.append("last line %r" % last)
    else:
        total = 0
        for line in lines:
            if len(line) >= 1 and not line.startswith(b"CRC"):
                total = (total + line_sum(line)) & 0xFFFFFFFF
        if int(last[4:]) != total:
            errors.append("CRC %s, recomputed %d" % (last[4:], total))
    return errors


def check_block(path, name, data_size):
    data = open(path, "rb").read()
    errors = []
    order = "<" if struct.unpack_from("<H", data, 18)[0] <= 511 else ">"
    kind, version, caller, header_size, size = struct.unpack_from(order + "18sHHII", data, 0)
    date = data[30:42].rstrip(b"\x00").decode("latin-1")
    (stored,) = struct.unpack_from(order + "I", data, 276)
    if kind.rstrip(b"\x00").decode("latin-1") != name:
        errors.append("name %r" % kind)
    if (version, caller, header_size, size) != (203, 0, 282, data_size):
        errors.append("fields %r" % ((version, caller, header_size, size),))
    if len(data) != 282 + data_size:
        errors.append("length %d" % len(data))
    if not re.fullmatch(r"\d\d-[A-Z][a-z][a-z]-\d\d\d\d", date):
        errors.append("date %r" % date)
    if any(data[42:276]) or any(data[280:282]):
        errors.append("reserved bytes not zero")
    total = (sum(data) - sum(data[276:280])) & 0xFFFFFFFF
    if stored != total:
        errors.append("byte sum %d, recomputed %d" % (stored, total))
    return errors


def main(argv):
    if argv[1] == "set":
        errors = check_set(argv[2], argv[3:])
    else:
        errors = check_block(argv[2], argv[3], int(argv[4]))
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
