#!/usr/bin/env python3
"""Stored SECM scan records, written from the byte layout alone.

  scan_record.py FILE          the fields each 96-byte little-endian record of
                               FILE stores for its scan mode: one line a record,
                               "name=value" pairs separated by spaces
  scan_record.py series FILE   the same for the scan block (offset 1312) of each
                               1728-byte series record of FILE
  scan_record.py bigendian IN OUT
                               rewrites the 96-byte records of IN in big-endian
                               order: the reals and 16-bit indices reversed, the
                               label and the single bytes as they are"""
import struct
import sys

CD = {7, 8, 15, 16}


def real(image, at):
    return repr(struct.unpack_from('<f', image, at)[0])


def decode(image):
    mode = image[5]
    fields = [('label', image[0:4].rstrip(b'\0').decode('latin-1')),
              ('alternate', image[4]), ('mode', mode), ('operationMode', image[7]),
              ('xxOffset', real(image, 8)), ('yyOffset', real(image, 12)), ('zzOffset', real(image, 16)),
              ('speed', real(image, 28)),
              ('xPosition', real(image, 60)), ('yPosition', real(image, 64)), ('zPosition', real(image, 68)),
              ('xPoint', struct.unpack_from('<H', image, 72)[0]),
              ('yPoint', struct.unpack_from('<H', image, 74)[0])]
    fields.append(('regulationInput' if mode in CD else 'xAxis', image[6]))
    if mode == 6:
        fields += [('templateScale', real(image, 32)), ('minIncrement', real(image, 36))]
    else:
        fields += [('sfAmplitude', real(image, 32)), ('sfFrequency', real(image, 36))]
    if mode in {2, 3, 4, 5, 6, 13, 14, 17}:
        fields.append(('xSlope', real(image, 20)))
    if mode in {3, 4, 5, 6, 13, 14, 17}:
        fields.append(('ySlope', real(image, 24)))
    if mode in CD:
        fields += [('distance', real(image, 20)), ('slopeDistance', real(image, 24)),
                   ('breakValue', real(image, 40)), ('pullupDistance', real(image, 48)),
                   ('piezoStepSize', real(image, 52)), ('measureInterval', real(image, 56))]
    if mode == 1:
        fields.append(('stopLevel', real(image, 40)))
    if mode in {3, 4, 13}:
        fields.append(('lineWait', real(image, 40)))
    if mode == 17:
        fields += [('trackSetPoint', real(image, 40)), ('trackSlope', real(image, 48)), ('trackKp', real(image, 52))]
    if mode in {3, 4, 5, 7, 8, 13, 14, 15, 16, 17}:
        fields.append(('yIncrement', real(image, 44)))
    if mode in {2, 3, 4, 5, 7, 8, 13, 14, 15, 16, 17}:
        fields.append(('xIncrement', real(image, 76)))
    if mode in {7, 8}:
        fields.append(('collisionPrevention', image[80]))
    used = {0, 1, 2, 3, 4, 5, 6, 7} | set(range(8, 20)) | set(range(28, 32)) | set(range(60, 76))
    for name, at in (('xSlope', 20), ('ySlope', 24), ('sfAmplitude', 32), ('sfFrequency', 36),
                     ('stopLevel', 40), ('yIncrement', 44), ('pullupDistance', 48),
                     ('piezoStepSize', 52), ('measureInterval', 56), ('xIncrement', 76)):
        if any(n == name for n, _ in fields):
            used |= set(range(at, at + 4))
    if mode in CD:
        used |= set(range(20, 28)) | set(range(40, 44))
    if mode in {1, 3, 4, 13, 17}:
        used |= set(range(40, 44))
    if mode == 6:
        used |= set(range(32, 40))
    if mode == 17:
        used |= set(range(48, 56))
    if mode in {7, 8}:
        used.add(80)
    fields.append(('unusedZero', int(all(image[i] == 0 for i in range(96) if i not in used))))
    return ' '.join('%s=%s' % f for f in fields)


SERIES_BYTES = 1728
SCAN_AT = 1312


def bigendian(src, dst):
    data = bytearray(open(src, 'rb').read())
    for base in range(0, len(data), 96):
        for at, width in [(o, 4) for o in range(8, 72, 4)] + [(72, 2), (74, 2), (76, 4)]:
            data[base + at:base + at + width] = data[base + at:base + at + width][::-1]
    open(dst, 'wb').write(data)


def main():
    if sys.argv[1] == 'bigendian':
        bigendian(sys.argv[2], sys.argv[3])
        return
    if sys.argv[1] == 'series':
        data = open(sys.argv[2], 'rb').read()
        for at in range(0, len(data), SERIES_BYTES):
            print(decode(data[at + SCAN_AT:at + SCAN_AT + 96]))
        return
    data = open(sys.argv[1], 'rb').read()
    for at in range(0, len(data), 96):
        print(decode(data[at:at + 96]))


if __name__ == '__main__':
    main()
