#!/usr/bin/python3
"""Independent numpy references for the analysis measurements.

Usage: analysis_reference.py COMMAND FILE args...
FILE holds the samples as little-endian 32-bit reals.
  mean FILE                         mean of the finite samples
  charges FILE                      sum of positives, sum of |negatives|
  extremum FILE CHOICE FIT SEGPTS   value and position (CHOICE min|max|larger)
  crossing FILE LEVEL W KIND        first crossing position (n + 1 for none)
  count FILE LEVEL W KIND           number of crossings
  baseline FILE                     the corrected samples
  spectrum FILE DT                  log10 frequency then log10 density
  ranges FILE DT XSTART L R [L R]...
                                    per pair of cursor bounds: first point,
                                    count, mean, integral, slope, cathodic
                                    charge and the regression line's value at
                                    time 0 (sample k lies at XSTART + k DT)
Prints one number per line with full precision.
"""
import math
import sys
from fractions import Fraction

import numpy as np


def out(values):
    for v in np.ravel(values):
        print(repr(float(v)))


def moving_mean(y, w):
    """Mean of the finite samples of each window of w, NaN where none."""
    ok = np.isfinite(y)
    v = np.where(ok, y.astype(float), 0.0)
    k = np.ones(w)
    s = np.convolve(v, k, mode="valid")
    c = np.convolve(ok.astype(float), k, mode="valid")
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(c > 0, s / np.maximum(c, 1), np.nan)


def extremum(y, choice, fit, segpts):
    n = len(y)
    ok = np.isfinite(y)
    if not ok.any():
        return np.nan, 0.0
    yy = np.where(ok, y.astype(float), np.nan)
    imin, imax = int(np.nanargmin(yy)), int(np.nanargmax(yy))
    mn, mx = yy[imin], yy[imax]

    def pick(a, b):  # a = (min, pos), b = (max, pos)
        if choice == "min":
            return a
        if choice == "max":
            return b
        return a if abs(a[0]) > abs(b[0]) else b

    val, pos = pick((mn, imin), (mx, imax))
    if not fit:
        return val, pos
    h = min(segpts // 20, n)
    h = max(5, min(40, h))
    at = int(pos)
    lo, hi = max(0, at - h), (at + h if at + h < n else n - 1)
    if hi - lo + 1 < 4:
        return val, pos
    x = np.arange(hi - lo + 1, dtype=float)
    w = yy[lo:hi + 1]
    m = np.isfinite(w)
    c = np.polynomial.polynomial.polyfit(x[m], w[m], 3)
    # Extremes of the cubic over the window on a dense grid plus the exact
    # stationary points: independent of the closed-form case analysis.
    grid = list(np.linspace(0, hi - lo, 20001))
    d = np.polynomial.polynomial.polyder(c)
    for r in np.roots(d[::-1]) if abs(d[-1]) > 0 else []:
        if abs(r.imag) < 1e-12 and 0 <= r.real <= hi - lo:
            grid.append(r.real)
    g = np.array(grid)
    v = np.polynomial.polynomial.polyval(g, c)
    fmin = (v[np.argmin(v)], lo + g[np.argmin(v)])
    fmax = (v[np.argmax(v)], lo + g[np.argmax(v)])
    return pick(fmin, fmax)


def crossing(y, level, w, kind, count_mode):
    m = moving_mean(y, w)
    n = len(y)
    i = 0
    while i < len(m) and m[i] == level:
        i += 1
    if i >= len(m):
        return 0 if count_mode else -1
    if kind == 0:
        up, first = level > m[i], False
    elif kind == 1:
        up, first = True, True
    elif kind == 2:
        up, first = False, True
    else:
        return -1
    prev = m[i]
    count = 0
    while i < len(m):
        v = m[i]
        if np.isfinite(v):
            hit = (v <= level if first else v >= level) if up else (v >= level if first else v <= level)
        else:
            hit = False
        if not hit:
            if np.isfinite(v):
                prev = v
            i += 1
            continue
        if first:
            first = False
            prev = v
            i += 1
            continue
        if not count_mode:
            return i + w // 2 - (v - level) / (v - prev)
        if kind == 0 or (kind == 1 and up) or (kind == 2 and not up):
            count += 1
        up = not up
        prev = v
        i += 1
    return count if count_mode else n + 1


def baseline(y):
    n = len(y)
    w = 1 if n < 50 else 3 if n < 100 else 5
    m0 = np.nanmean(y[:w].astype(float))
    m1 = np.nanmean(y[n - w:].astype(float))
    return y.astype(float) - (m0 + np.arange(n) * (m1 - m0) / (n - 1))


def spectrum(y, dt):
    n = len(y)
    N = 1024 if n >= 1024 else max(8, 1 << (n.bit_length() - 1))
    blocks = n // N
    acc = np.zeros(N // 2)
    for b in range(blocks):
        X = np.fft.fft(y[b * N:(b + 1) * N].astype(float))
        acc += 2.0 * np.abs(X[1:N // 2 + 1]) ** 2 * dt / N
    with np.errstate(divide="ignore"):
        dens = np.log10(acc / blocks)
    freq = np.log10(np.arange(1, N // 2 + 1) / (dt * N))
    return list(freq) + list(dens)


def cursor_range(n, left, right):
    """First point and count of the bounds (decimal texts) on n points,
    in exact arithmetic: the first rounds half away from zero, the end
    truncates."""
    lo = Fraction(left) * n
    first = math.floor(lo + Fraction(1, 2)) if lo >= 0 else -math.floor(-lo + Fraction(1, 2))
    last = math.floor(Fraction(right) * n) - 1
    first, last = max(first, 0), min(last, n - 1)
    return first, last - first + 1


def ranges(y, dt, xstart, bounds):
    values = []
    for left, right in zip(bounds[::2], bounds[1::2]):
        first, count = cursor_range(len(y), left, right)
        w = y[first:first + count].astype(float)
        t = xstart + (first + np.arange(count)) * dt
        slope, at_zero = np.polyfit(t, w, 1)
        values += [first, count, w.mean(), w.sum() * dt, slope, -w[w < 0].sum() * dt, at_zero]
    return values


def main():
    cmd, path, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    y = np.fromfile(path, dtype="<f4")
    if cmd == "mean":
        out([np.nanmean(np.where(np.isfinite(y), y, np.nan).astype(float))])
    elif cmd == "charges":
        f = y[np.isfinite(y)].astype(float)
        out([f[f > 0].sum(), -f[f < 0].sum()])
    elif cmd == "extremum":
        out(extremum(y, args[0], args[1] == "1", int(args[2])))
    elif cmd in ("crossing", "count"):
        out([crossing(y, float(args[0]), int(args[1]), int(args[2]), cmd == "count")])
    elif cmd == "baseline":
        out(baseline(y))
    elif cmd == "spectrum":
        out(spectrum(y, float(args[0])))
    elif cmd == "ranges":
        out(ranges(y, float(args[0]), float(args[1]), args[2:]))
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
