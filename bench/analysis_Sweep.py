#!/usr/bin/python3
"""The yardstick of bench_analysis_Sweep: numpy doing the 32 measurements of
its analysis method on the same four 500,000-point traces.

Usage: analysis_Sweep.py ROUNDS
Prints the seconds of each round, one a line; making the traces and importing
numpy are not timed. Each function reads the whole trace it measures, as the
method's cursor mode 1 does; operators and constants take the results. Its
results are ours to four digits, but for ThreshY: ours reads the stimulus
at the crossing, this the trace.
"""
import sys
import time

import numpy as np

POINTS = 500000
TRACES = 4
DT = 1e-5
LEVEL = 0.7e-9
# The sample indices as reals, made once as a numpy user would keep them.
INDEX = np.arange(POINTS, dtype=np.float64)


def traces():
    i = INDEX
    out = []
    for k in range(1, TRACES + 1):
        x = (i - 200000.0 - 20000.0 * k) / 15000.0
        out.append((1e-9 * (0.2 + np.exp(-x * x) + 0.05 * np.sin(i * 0.01))).astype(np.float32))
    return out


def extremum(y, choice, fit=True):
    """The extreme sample and its cubic refinement over a window of 5 to 40
    samples on each side; choice is 'min', 'max' or 'larger'."""
    lo, hi = int(np.argmin(y)), int(np.argmax(y))
    if choice == 'min':
        at = lo
    elif choice == 'max':
        at = hi
    else:
        at = lo if abs(float(y[lo])) > abs(float(y[hi])) else hi
    if not fit:
        return float(y[at]), at
    h = min(max(len(y) // 20, 5), 40)
    first, last = max(0, at - h), min(len(y) - 1, at + h)
    t = np.arange(first, last + 1, dtype=np.float64)
    p = np.polyfit(t - at, y[first:last + 1].astype(np.float64), 3)
    roots = np.roots(np.polyder(p))
    best, where = float(y[at]), float(at)
    for r in roots[np.isreal(roots)].real:
        if first - at <= r <= last - at:
            v = float(np.polyval(p, r))
            if (choice == 'max' and v > best) or (choice == 'min' and v < best) or \
               (choice == 'larger' and abs(v) > abs(best)):
                best, where = v, at + r
    return best, where


def baseline_corrected(y):
    w = 5
    m0 = float(np.mean(y[:w], dtype=np.float64))
    m1 = float(np.mean(y[-w:], dtype=np.float64))
    step = (m1 - m0) / (len(y) - 1)
    return (y - (m0 + INDEX[:len(y)] * step)).astype(np.float32)


def regression(y):
    """Slope and intercept of y against the sample index."""
    n = len(y)
    yd = y.astype(np.float64)
    sx, sxx = (n - 1) * n / 2.0, (n - 1) * n * (2.0 * n - 1) / 6.0
    sy, sxy = yd.sum(), np.dot(INDEX[:n], yd)
    slope = (n * sxy - sx * sy) / (n * sxx - sx * sx)
    return slope, (sy - slope * sx) / n


def moving_mean(y, w):
    if w <= 1:
        return y.astype(np.float64)
    return np.convolve(y.astype(np.float64), np.full(w, 1.0 / w), 'valid')


def threshold_time(y, w, level):
    """The first crossing of the level by the moving mean, interpolated."""
    m = moving_mean(y, w)
    above = m >= level
    start = above[0]
    change = np.flatnonzero(above != start)
    if len(change) == 0:
        return float('nan')
    i = int(change[0])
    return (i + w // 2 - (m[i] - level) / (m[i] - m[i - 1])) * DT


def threshold_count(y, w, level):
    above = moving_mean(y, w) >= level
    return int(np.count_nonzero(above[1:] != above[:-1]))


def measure(t):
    r = [0.0] * 33
    r[1] = extremum(t[0], 'max')[0]
    r[2] = extremum(t[1], 'min')[0]
    r[3] = extremum(t[2], 'larger')[0]
    r[4] = float(np.mean(t[3], dtype=np.float64))
    r[5] = float(np.sum(t[0], dtype=np.float64)) * DT
    r[6] = float(np.var(t[1], dtype=np.float64, ddof=1))
    r[7] = regression(t[2])[0] / DT
    slope = regression(np.log(t[3].astype(np.float64)))[0]
    r[8] = abs(DT / slope)
    y = t[0]
    r[9] = float(np.sum(y[y > 0], dtype=np.float64)) * DT
    y = t[1]
    r[10] = -float(np.sum(y[y < 0], dtype=np.float64)) * DT
    r[11] = extremum(t[2], 'larger')[1] * DT
    r[12] = extremum(t[3], 'max')[1] * DT
    r[13] = threshold_time(t[0], 3, LEVEL)
    r[14] = threshold_count(t[1], 1, LEVEL)
    p = threshold_time(t[2], 1, LEVEL) / DT
    r[15] = float(np.interp(p, INDEX, t[2])) if np.isfinite(p) else float('nan')
    slope, intercept = regression(t[3])
    r[16] = intercept
    r[17] = extremum(t[0], 'max')[0]
    r[18] = extremum(baseline_corrected(t[1]), 'larger')[0]
    r[19] = float(np.mean(t[2], dtype=np.float64))
    r[20] = float(np.sum(t[3], dtype=np.float64)) * DT
    r[21] = float(np.var(t[0], dtype=np.float64, ddof=1))
    r[22] = extremum(t[1], 'min')[1] * DT
    r[23] = threshold_time(t[2], 3, LEVEL)
    r[24] = threshold_count(t[3], 1, LEVEL)
    r[25] = regression(t[0])[0] / DT
    y = t[1]
    r[26] = float(np.sum(y[y > 0], dtype=np.float64)) * DT
    r[27] = 1.0
    r[28] = 0.0
    r[29] = r[1] + r[4]
    r[30] = r[1] / r[4]
    r[31] = np.log10(r[4])
    r[32] = 0.7e-9
    return r


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    t = traces()
    for _ in range(rounds):
        start = time.perf_counter()
        measure(t)
        print(time.perf_counter() - start, flush=True)


if __name__ == '__main__':
    main()
