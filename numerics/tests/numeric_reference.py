#!/usr/bin/python3
"""Independent numerical references for the numerics tests (numpy).

Usage: numeric_reference.py COMMAND values...
  polyfit DEGREE y0 y1 ...          coefficients c0..c3 of y(index)
  linreg N x0..x(N-1) y0..y(N-1)    slope intercept slopeError interceptError r2
  inv N a00 a01 ...                 determinant, then the inverse row by row
  solve N a00 ... b0 ...            solution vector
  lstsq NF NP f0(0..NP-1) ... data  least-squares coefficients
  var x0 x1 ...                     sample variance and mean
Prints one number per line with full precision.
"""
import sys
import numpy as np


def out(values):
    for v in np.ravel(values):
        print(repr(float(v)))


def main():
    cmd, args = sys.argv[1], [float(a) for a in sys.argv[2:]]
    if cmd == "polyfit":
        deg, y = int(args[0]), np.array(args[1:])
        c = np.polynomial.polynomial.polyfit(np.arange(len(y), dtype=float), y, deg)
        out(list(c) + [0.0] * (4 - len(c)))
    elif cmd == "linreg":
        n = int(args[0])
        x, y = np.array(args[1:1 + n]), np.array(args[1 + n:1 + 2 * n])
        A = np.vstack([x, np.ones(n)]).T
        (slope, intercept), res, _, _ = np.linalg.lstsq(A, y, rcond=None)
        resid = y - (slope * x + intercept)
        s2 = resid @ resid / (n - 2)
        sxx = np.sum((x - x.mean()) ** 2)
        se_slope = np.sqrt(s2 / sxx)
        se_int = np.sqrt(s2 * np.sum(x * x) / (n * sxx))
        r2 = np.corrcoef(x, y)[0, 1] ** 2
        out([slope, intercept, se_slope, se_int, r2])
    elif cmd == "inv":
        n = int(args[0])
        a = np.array(args[1:1 + n * n]).reshape(n, n)
        out([np.linalg.det(a)] + list(np.linalg.inv(a).ravel()))
    elif cmd == "solve":
        n = int(args[0])
        a = np.array(args[1:1 + n * n]).reshape(n, n)
        b = np.array(args[1 + n * n:1 + n * n + n])
        out(np.linalg.solve(a, b))
    elif cmd == "lstsq":
        nf, npts = int(args[0]), int(args[1])
        f = np.array(args[2:2 + nf * npts]).reshape(nf, npts)
        d = np.array(args[2 + nf * npts:2 + nf * npts + npts])
        out(np.linalg.lstsq(f.T, d, rcond=None)[0])
    elif cmd == "var":
        x = np.array(args)
        out([np.var(x, ddof=1), np.mean(x)])
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
