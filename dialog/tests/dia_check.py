#!/usr/bin/python3
"""Independent reader of dialog layout files (.dia), written from the file
description alone: a 512-byte header, then one 312-byte record per item.
Prints one line for the header and one per record; exits 1 on any layout
rule that does not hold."""
import struct
import sys

KINDS_COLOUR = {2, 9, 15, 16, 17, 18}
KINDS_BOXES = {4, 5}


def cstr(raw):
    text = raw.split(b"\0", 1)[0]
    return text.decode("mac_roman")


def fail(words):
    print("BAD " + words)
    sys.exit(1)


def main(path):
    data = open(path, "rb").read()
    if len(data) < 512:
        fail("short header")
    order = data[96]
    e = "<" if order == 1 else ">"
    name = cstr(data[0:80])
    version32, header_len, record_len = struct.unpack(e + "iii", data[80:92])
    version16, one = struct.unpack(e + "hh", data[92:96])
    marker, packed, resizable, front_only, pad = struct.unpack("BB??B", data[97:102])
    (count,) = struct.unpack(e + "h", data[102:104])
    bounds = struct.unpack(e + "4h", data[104:112])
    packed_bounds = struct.unpack(e + "4h", data[112:120])
    if header_len != 512 or record_len != 312 or one != 1 or marker != 2 or pad != 0:
        fail("header constants")
    if version32 != version16:
        fail("versions differ")
    if any(data[120:512]):
        fail("header tail not zero")
    if len(data) != 512 + (count + 1) * 312:
        fail("file length %d for %d items" % (len(data), count))
    print("header name=%s version=%d order=%d packed=%d resizable=%d frontonly=%d count=%d bounds=%s packedbounds=%s"
          % (name, version16, order, packed, resizable, front_only, count,
             ",".join(map(str, bounds)), ",".join(map(str, packed_bounds))))
    for i in range(count + 1):
        r = data[512 + i * 312: 512 + (i + 1) * 312]
        kind = r[80]
        flags = struct.unpack("????", r[81:85])
        key_char, key_code, key_mods = r[85], r[86], r[87]
        text = cstr(r[88:168])
        unit = cstr(r[168:176])
        text_left, text_base, font, size = struct.unpack(e + "4h", r[176:184])
        style, justify, dark, number_format, zero_text, front, any_case = struct.unpack("BB?BB??", r[185:192])
        pane, width, digits, spacing = struct.unpack(e + "4h", r[192:200])
        back = struct.unpack(e + "3H", r[200:206])
        (factor,) = struct.unpack(e + "d", r[208:216])
        rect = struct.unpack(e + "4h", r[216:224])
        group, owned_pane, owned_group = struct.unpack(e + "3h", r[304:310])
        if r[184] or r[206] or r[207] or r[310] or r[311]:
            fail("record %d padding" % i)
        if kind in KINDS_COLOUR:
            extra = "hilite=%d,%d,%d" % struct.unpack(e + "3H", r[224:230])
        elif kind in KINDS_BOXES:
            extra = "box=%d,%d,%d,%d pitch=%d offset=%d first=%d" % struct.unpack(e + "7h", r[224:238])
        elif kind == 8:
            extra = "prefix=" + cstr(r[224:304])
        elif kind == 10:
            extra = "drag=%g,%g,%g,%g,%d,%d,%d,%d,%d" % (struct.unpack(e + "4d3h", r[224:262]) + (r[262], r[263]))
        elif kind in (13, 14):
            extra = "second=%d,%d" % (r[224], r[225])
        else:
            extra = "-"
            if kind != 11 and any(r[224:304]):
                fail("record %d kind area not zero" % i)
        print("item %d name=%s kind=%d flags=%s key=%d,%d,%d text=%s unit=%s pos=%d,%d font=%d size=%d style=%d "
              "justify=%d dark=%d format=%d zero=%d keyflags=%d,%d pane=%d width=%d digits=%d spacing=%d back=%s "
              "factor=%g rect=%s groups=%d,%d,%d %s"
              % (i, cstr(r[0:80]), kind, "".join("1" if f else "0" for f in flags), key_char, key_code, key_mods,
                 text, unit, text_left, text_base, font, size, style, justify, int(dark), number_format, zero_text,
                 int(front), int(any_case), pane, width, digits, spacing, ",".join(map(str, back)), factor,
                 ",".join(map(str, rect)), group, owned_pane, owned_group, extra))


if __name__ == "__main__":
    main(sys.argv[1])
