#!/usr/bin/env python3
"""Checks a matrix inversion with numpy: reads n, the n x n matrix, the
inverse and the determinant from a text file (numbers separated by blanks),
and exits 0 when inverse x matrix is the identity and the determinant
matches, each within single precision.

usage: cfast_matrix.py FILE
"""
import sys

import numpy as np


def main():
    values = [float(x) for x in open(sys.argv[1]).read().split()]
    n = int(values[0])
    matrix = np.array(values[1:1 + n * n]).reshape(n, n)
    inverse = np.array(values[1 + n * n:1 + 2 * n * n]).reshape(n, n)
    determinant = values[1 + 2 * n * n]
    product = inverse @ matrix
    worst = np.abs(product - np.eye(n)).max()
    expected = np.linalg.det(matrix)
    print('worst %g determinant %g numpy %g' % (worst, determinant, expected))
    ok = worst < 1e-4 and abs(determinant - expected) <= 1e-4 * abs(expected)
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
