#!/usr/bin/env python3
"""Writes an SECM hardware description file from its byte layout.

Usage: secm_config.py OUT [field=value ...] [truncate=N]
   or: secm_config.py --batch LIST   (one "OUT field=value ..." per line)
Fields start at the demonstration defaults; lists are comma-separated.
"""
import struct
import sys

# (offset, struct format, field, default)
LAYOUT = [
    (0, "<i", "version", 12),
    (4, "<i", "recordLength", 504),
    (8, "<i", "controllerVersion", 6),
    (12, "<i", "spareCode", 15),
    (16, "32s", "name", b"SECM Demo mode"),
    (48, "<d", "zPiezoRange", 100.0),
    (56, "<d", "zPiezoMinVolts", 0.0),
    (64, "<d", "zPiezoMaxVolts", 10.0),
    (72, "<d", "xyPiezoRange", 100.0),
    (80, "<d", "xyPiezoMinVolts", 0.0),
    (88, "<d", "xyPiezoMaxVolts", 10.0),
    (96, "<d", "xPiezoZeroVolts", 1.0),
    (104, "<d", "yPiezoZeroVolts", 1.0),
    (112, "<B", "hasZPiezo", 1),
    (113, "<B", "hasXYPiezo", 1),
    (121, "<6B", "slotNumbers", [1, 2, 3, 4, 0, 0]),
    (127, "<B", "useLimitPositions", 0),
    (128, "<i", "baudRate", 38400),
    (136, "<8d", "limitPositions", [0.0, 25000.0, 0.0, 25000.0, 0.0, 50000.0, 0.0, 30000.0]),
    (200, "<4d", "travel", [25000.0, 25000.0, 50000.0, 30000.0]),
    (232, "<d", "zzIncrement", 0.0025),
    (240, "<d", "yyIncrement", 0.0025),
    (248, "<d", "xxIncrement", 0.0025),
    (256, "<d", "ffIncrement", 0.0025),
    (264, "<d", "encoderResolution", 0.0025),
    (272, "<4i", "direction", [1, -1, 1, 1]),
    (288, "<B", "boardNumber", 0),
    (289, "<B", "sfScalingMode", 0),
    (290, "<B", "hasXYMotors", 1),
    (291, "<B", "spareFlag1", 1),
    (292, "<B", "hasFocusAxis", 0),
    (293, "<B", "hasJoystick", 1),
    (294, "<B", "hasAutofocus", 0),
    (296, "<B", "hasShearForce", 1),
    (297, "<B", "spareFlag2", 1),
    (298, "<B", "hasSVET", 1),
    (304, "<7d", "sfCalibration", [0.0] * 7),
    (360, "<7d", "zmodCalibration", [0.0] * 7),
    (416, "<7d", "svetCalibration", [0.0] * 7),
    (472, "<B", "positionDecimals", 2),
    (473, "<B", "hasLed", 1),
    (476, "<4B", "servoMode", [2, 2, 2, 2]),
    (480, "<d", "spareReal", 1.0),
    (488, "<d", "sfAmplitudeOffset", 0.0),
    (496, "<h", "xPiezoDirection", 0),
    (498, "<h", "yPiezoDirection", 0),
    (500, "<h", "zPiezoDirection", 0),
]


def parse(fmt, text):
    if fmt == "32s":
        return text.encode("latin-1")
    count = struct.calcsize(fmt) // struct.calcsize("<" + fmt[-1])
    conv = float if fmt[-1] == "d" else int
    values = [conv(v) for v in text.split(",")]
    return values if count > 1 else values[0]


def write(out, args):
    overrides = dict(arg.split("=", 1) for arg in args)
    truncate = int(overrides.pop("truncate", "504"))
    image = bytearray(504)
    for offset, fmt, field, default in LAYOUT:
        value = parse(fmt, overrides.pop(field)) if field in overrides else default
        packed = struct.pack(fmt, *value) if isinstance(value, list) else struct.pack(fmt, value)
        image[offset:offset + len(packed)] = packed
    if overrides:
        sys.exit("unknown fields: " + ", ".join(overrides))
    with open(out, "wb") as f:
        f.write(bytes(image[:truncate]))


def main():
    if sys.argv[1] == "--batch":
        with open(sys.argv[2]) as f:
            for line in f:
                words = line.split()
                if words:
                    write(words[0], words[1:])
    else:
        write(sys.argv[1], sys.argv[2:])


if __name__ == "__main__":
    main()
