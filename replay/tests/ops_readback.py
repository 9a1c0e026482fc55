#!/usr/bin/python3
"""Checks the samples a tree operation stored in a ".dat" data file against
what numpy computes from the source traces, both read by the independent
reader tree/tests/data_file.py from the byte layout.

usage: ops_readback.py FILE MODE RESULT SOURCE...
  RESULT and SOURCE are trace descriptors as data_file.py takes them
  (offset,points,format,kind,factor,intoffset).
  MODE: mean:W1,W2,...   the weighted mean of the sources (first n points)
        same             the samples of the one source
        compress:F       means of F consecutive source points
        deconv:F:DIR     first-order deconvolution, DIR forward or backward
prints "ok" or the first difference."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tree', 'tests'))
# The reader runs its command line when imported: it is given the data file
# alone and its header line goes nowhere.
_argv, _stdout = sys.argv, sys.stdout
sys.argv, sys.stdout = [_argv[0], _argv[1]], open(os.devnull, 'w')
import data_file  # noqa: E402
sys.stdout.close()
sys.argv, sys.stdout = _argv, _stdout


def trace(data, descriptor):
    text = data_file.samples(data, descriptor)
    return np.array([float(v) for v in text.split()], dtype=np.float64)


def expected(mode, sources, points):
    kind, _, rest = mode.partition(':')
    if kind == 'mean':
        weights = np.array([float(w) for w in rest.split(',')])
        n = min(points, *(len(s) for s in sources))
        stack = np.stack([s[:n] for s in sources])
        return (weights[:, None] * stack).sum(axis=0) / weights.sum()
    if kind == 'same':
        return sources[0]
    if kind == 'compress':
        f = int(rest)
        x = sources[0]
        m = len(x) // f
        return x[:m * f].reshape(m, f).mean(axis=1)
    if kind == 'deconv':
        f_text, direction = rest.split(':')
        f = np.float32(float(f_text))
        x = sources[0].astype(np.float32)
        if direction == 'backward':
            x = x[::-1]
        previous = np.concatenate(([x[0]], x[:-1])).astype(np.float32)
        y = ((x - previous * f).astype(np.float64) / (1.0 - float(f))).astype(np.float32)
        return y[::-1] if direction == 'backward' else y
    raise SystemExit('unknown mode ' + mode)


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    mode = sys.argv[2]
    result = trace(data, sys.argv[3])
    sources = [trace(data, d) for d in sys.argv[4:]]
    want = expected(mode, sources, len(result))
    n = min(len(want), len(result))
    if len(result) != len(want) and not mode.startswith('mean'):
        print('length %d, want %d' % (len(result), len(want)))
        return
    got = result[:n]
    tolerance = 1e-6 * np.maximum(np.abs(want[:n]), 1e-3)
    bad = np.nonzero(np.abs(got - want[:n]) > tolerance)[0]
    if len(bad) > 0:
        i = bad[0]
        print('mismatch at %d: got %r want %r' % (i, got[i], want[i]))
    else:
        print('ok')


main()
