#!/usr/bin/python3
"""The impedance of one stored sine sweep, with numpy, from the samples
tree/tests/data_file.py reads from the data file.

usage: eis_point.py FILE FREQUENCY INTERVAL FIRST CURRENT POTENTIAL
  FREQUENCY (Hz) of the sine, INTERVAL (s) between samples, FIRST the index
  of the first sample to use; CURRENT, POTENTIAL:
  offset,points,format,kind,factor,intoffset of a trace
prints "re im": the impedance (ohm) of potential over current at the
frequency, over the whole periods from FIRST on, each signal's component
taken by projection on exp(-j 2 pi f t)."""
import os
import subprocess
import sys

import numpy as np

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tree', 'tests', 'data_file.py')


def main(argv):
    if len(argv) != 7:
        sys.stderr.write(__doc__)
        return 2
    frequency, interval, first = float(argv[2]), float(argv[3]), int(argv[4])
    lines = subprocess.run([sys.executable, READER, argv[1], argv[5], argv[6]], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    if len(lines) != 3:
        print('the reader gave %d lines' % len(lines))
        return 1
    current = np.array(lines[1].split(), dtype=float)
    potential = np.array(lines[2].split(), dtype=float)
    per_period = 1.0 / (frequency * interval)
    periods = int((current.size - first) / per_period + 1e-6)
    last = first + int(round(periods * per_period))
    if periods < 1 or current.size != potential.size or last > current.size:
        print('traces of %d and %d points, %d periods' % (current.size, potential.size, periods))
        return 1
    t = np.arange(first, last) * interval
    turn = np.exp(-2j * np.pi * frequency * t)
    z = np.sum(potential[first:last] * turn) / np.sum(current[first:last] * turn)
    print('%.9g %.9g' % (z.real, z.imag))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
