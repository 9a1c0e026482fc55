#!/usr/bin/python3
"""Independent reference for the noise spectrum (numpy).

Usage: noise_spectrum_reference.py FILE POINTS TAPER INTERVAL FACTOR BINCONSTANT
  FILE holds blocks of POINTS little-endian int16 samples. Each block: the
  mean taken off, times FACTOR, times the window (1 - cos(pi i / TAPER) on
  both ends, 1 between), its one-sided density 2 dt / N |X|^2 over the
  window's mean square. The blocks' densities (bins 0 .. N/2 - 1) are
  averaged and compressed into bands of sum // BINCONSTANT + 1 bins.
Prints the band count, then each band's value, one number per line.
"""
import sys
import numpy as np


def window(n, taper):
    w = np.ones(n)
    i = np.arange(taper)
    w[i] = 1 - np.cos(np.pi * i / taper)
    w[n - 1 - i] = w[i]
    return w


def bands(half, constant):
    widths = []
    total = 0
    while total < half and len(widths) < 63:
        width = min(total // constant + 1, half - total)
        widths.append(width)
        total += width
    return widths


def main():
    path, n, taper, dt, factor, constant = sys.argv[1:7]
    n, taper, constant = int(n), int(taper), int(constant)
    dt, factor = float(dt), float(factor)
    data = np.fromfile(path, dtype="<i2").astype(np.float64).reshape(-1, n)
    w = window(n, taper)
    power = np.mean(w * w)
    acc = np.zeros(n // 2)
    for block in data:
        x = (block - block.mean()) * factor * w
        spec = 2 * dt / n * np.abs(np.fft.fft(x)) ** 2 / power
        acc += spec[: n // 2]
    acc /= len(data)
    widths = bands(n // 2, constant)
    print(len(widths))
    start = 0
    for width in widths:
        print(repr(float(acc[start:start + width].mean())))
        start += width


main()
