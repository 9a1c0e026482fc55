#!/usr/bin/env python3
"""Prints the input and output speed of the terminal on standard input, read
with the kernel's TCGETS2 request from the termios2 layout (four 32-bit flag
words, the line byte, 19 control characters, then c_ispeed and c_ospeed)."""
import fcntl
import struct

TCGETS2 = 0x802C542A  # _IOR('T', 0x2A, struct termios2), 44 bytes
raw = fcntl.ioctl(0, TCGETS2, bytes(44))
ispeed, ospeed = struct.unpack_from("=2I", raw, 36)
print(ispeed, ospeed)
