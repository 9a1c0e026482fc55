#!/usr/bin/python3
"""Reads a trace buffer file, written from the documented forms alone:
ASCII ("asc") is one number a line in E-notation; raw ("bin", "tpl") is
real32 values in little-endian byte order (the host's), nothing else.

usage: buffer_file.py asc|bin FILE
prints the number of values, then the values with 9 significant digits."""
import sys

import numpy as np


def main():
    form, path = sys.argv[1], sys.argv[2]
    with open(path, 'rb') as f:
        data = f.read()
    if form == 'asc':
        lines = data.decode('latin-1').splitlines()
        values = [float(line) for line in lines if line.strip()]
    else:
        values = np.frombuffer(data[:len(data) // 4 * 4], dtype='<f4').astype(float).tolist()
    print(len(values))
    print(' '.join('%.9g' % v for v in values))


main()
