#!/usr/bin/env python3
"""Method-store records, written from the byte layout alone.

  method_store.py FILE          the records of a ".mth" file (little-endian
                                sizes): one line a record, "size<TAB>text"
  method_store.py bundle FILE   the same for item 9 of a data bundle; the
                                256-byte header tells the item count (int32 at
                                48), the byte order (byte 52, 1 little-endian)
                                and the item table at 64 (16 bytes an item:
                                int32 start, int32 length, 8-byte extension)

A record is an int32 n and n bytes: the text up to its NUL and filler. A size
that is not positive or runs past the end is reported as "bad <n> at <offset>"
and ends the listing with exit status 1."""
import struct
import sys


def records(data, order):
    at = 0
    out = []
    while len(data) - at >= 4:
        (n,) = struct.unpack_from(order + 'i', data, at)
        if n <= 0 or n > len(data) - at - 4:
            return out, 'bad %d at %d' % (n, at)
        block = data[at + 4:at + 4 + n]
        text = block.split(b'\0', 1)[0].decode('mac_roman')
        out.append('%d\t%s' % (n, text))
        at += 4 + n
    if at != len(data):
        return out, 'cut at %d' % at
    return out, None


def bundle_item(image):
    items, little = struct.unpack_from('<i', image, 48)[0], image[52]
    order = '<' if little == 1 else '>'
    if little != 1:
        (items,) = struct.unpack_from('>i', image, 48)
    if items <= 8:
        return b'', order
    start, length = struct.unpack_from(order + 'ii', image, 64 + 8 * 16)
    return image[start:start + length], order


def main(argv):
    if len(argv) == 3 and argv[1] == 'bundle':
        with open(argv[2], 'rb') as f:
            data, order = bundle_item(f.read())
    elif len(argv) == 2:
        with open(argv[1], 'rb') as f:
            data, order = f.read(), '<'
    else:
        sys.stderr.write(__doc__)
        return 2
    lines, problem = records(data, order)
    for line in lines:
        print(line)
    if problem:
        print(problem)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
