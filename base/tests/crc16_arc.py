"""Independent CRC-16/ARC, bit by bit from the reflected polynomial 0xA001
(no table). Reads blocks stored as a 2-byte little-endian length followed by
the bytes, and prints the CRC of each block, started from 0, in hexadecimal."""
import struct
import sys


def crc16_arc(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


with open(sys.argv[1], "rb") as f:
    blob = f.read()
at = 0
while at < len(blob):
    (n,) = struct.unpack_from("<H", blob, at)
    at += 2
    print("%04X" % crc16_arc(blob[at:at + n]))
    at += n
