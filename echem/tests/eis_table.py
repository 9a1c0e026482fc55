#!/usr/bin/env python3
"""Impedance calibration files (".EIS"), written from their text layout alone.

  eis_table.py FILE RANGES    the table the file gives for RANGES current
                              ranges: one line a row, the row's number from 1,
                              its frequency and, for ranges 1 to 10, phase and
                              attenuation, each as %.6e

A file line is: the counter (from 1) right-aligned in 3 characters, a blank,
the frequency in %10.4E and a blank, then for each range its phase and its
attenuation, each %10.4E and a blank. Lines end at CR, LF or CR LF. Rows past
the last line repeat it (up to 512); ranges past the ones read repeat the last
read. A line that does not read prints "bad line <n>: <what>" and exit status 1.
"""
import re
import sys

ROWS, RANGES = 512, 10


def table(text, ranges):
    lines = [l for l in re.split(r'\r\n|\r|\n', text)]
    if lines and lines[-1] == '':
        lines.pop()
    if not lines:
        return None, 'no line'
    rows = []
    last_range = min(ranges, RANGES) - 1
    for i, line in enumerate(lines[:ROWS]):
        fields = line.split()
        try:
            counter = int(fields[0])
        except (IndexError, ValueError):
            return None, 'bad line %d: counter' % (i + 1)
        if counter != i + 1:
            return None, 'bad line %d: counter mismatch' % (i + 1)
        try:
            freq = float(fields[1])
        except (IndexError, ValueError):
            return None, 'bad line %d: frequency' % (i + 1)
        pairs = []
        for j in range(last_range + 1):
            try:
                pairs.append((float(fields[2 + 2 * j]), float(fields[3 + 2 * j])))
            except (IndexError, ValueError):
                return None, 'bad line %d: range %d' % (i + 1, j + 1)
        while pairs and len(pairs) < RANGES:
            pairs.append(pairs[-1])
        rows.append((freq, pairs))
    while len(rows) < ROWS:
        rows.append(rows[-1])
    return rows, None


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], 'rb') as f:
        text = f.read().decode('mac_roman')
    rows, problem = table(text, int(argv[2]))
    if problem:
        print(problem)
        return 1
    for n, (freq, pairs) in enumerate(rows, 1):
        values = ['%.6e' % freq]
        for phase, att in pairs:
            values += ['%.6e' % phase, '%.6e' % att]
        print('%d %s' % (n, ' '.join(values)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
