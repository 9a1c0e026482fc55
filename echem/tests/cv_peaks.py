#!/usr/bin/python3
"""The peaks of a stored cyclic voltammogram, with numpy, from the samples
tree/tests/data_file.py reads from the data file.

usage: cv_peaks.py FILE CURRENT POTENTIAL [MINUS]
  CURRENT, POTENTIAL, MINUS: offset,points,format,kind,factor,intoffset of a
  trace; with MINUS the current is CURRENT - MINUS (a square wave's forward
  and reverse currents)
prints "Epa Epc ipa ipc": the potentials (V) of the largest and the smallest
current and those currents (A); each peak's potential is the vertex of a
parabola fitted to the samples within 10 mV of the extreme sample on its
side of the scan (a flat peak's quantised samples would otherwise wander
along it)."""
import os
import subprocess
import sys

import numpy as np

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tree', 'tests', 'data_file.py')


def vertex(current, potential, k, width=0.01):
    lo = k
    while lo > 0 and abs(potential[lo - 1] - potential[k]) <= width:
        lo -= 1
    hi = k
    while hi + 1 < potential.size and abs(potential[hi + 1] - potential[k]) <= width:
        hi += 1
    e, i = potential[lo:hi + 1], current[lo:hi + 1]
    if hi - lo < 4 or np.ptp(e) == 0.0:
        return potential[k], current[k]
    a, b, _ = np.polyfit(e, i, 2)
    if a == 0.0:
        return potential[k], current[k]
    return -b / (2.0 * a), current[k]


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    lines = subprocess.run([sys.executable, READER] + argv[1:], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    if len(lines) != len(argv) - 1:
        print('the reader gave %d lines' % len(lines))
        return 1
    current = np.array(lines[1].split(), dtype=float)
    potential = np.array(lines[2].split(), dtype=float)
    if len(argv) == 5:
        current = current - np.array(lines[3].split(), dtype=float)
    if current.size == 0 or current.size != potential.size or not np.all(np.isfinite(current)):
        print('traces of %d and %d points' % (current.size, potential.size))
        return 1
    top = vertex(current, potential, int(np.argmax(current)))
    bottom = vertex(current, potential, int(np.argmin(current)))
    print('%.9g %.9g %.9g %.9g' % (top[0], bottom[0], top[1], bottom[1]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
