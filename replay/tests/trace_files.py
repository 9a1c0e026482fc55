#!/usr/bin/python3
"""Reads single-trace files with numpy alone, from their layout: ".asc" one
number per line (numpy.loadtxt), ".bin" and ".tpl" bare little-endian real32
(numpy.fromfile).

usage: trace_files.py asc FILE | bin FILE | tpl FILE FACTOR_HEX
  prints one value per line (repr of the real64 the value widens to); for tpl
  the values are divided by the real64 whose big-endian bits are FACTOR_HEX,
  rounded back to real32, as the samples before the template scaling."""
import struct
import sys

import numpy as np


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == 'asc':
        values = np.atleast_1d(np.loadtxt(path, dtype=np.float64))
    else:
        values = np.fromfile(path, dtype='<f4').astype(np.float64)
        if kind == 'tpl':
            (factor,) = struct.unpack('>d', bytes.fromhex(sys.argv[3]))
            values = (values / factor).astype(np.float32).astype(np.float64)
    sys.stdout.write(''.join(repr(float(v)) + '\n' for v in values))


main()
