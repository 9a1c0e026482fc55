#!/usr/bin/python3
"""Independent numpy reference for the software lock-in of a sine segment.

Usage: lockin_reference.py FILE N CYCLES AMPLITUDE DV CYCLE [PHASE ATTENUATION]
FILE holds the samples of one sine segment (starting at phase 0) as
little-endian 32-bit reals; N points per cycle, CYCLES cycles per average;
PHASE (degrees) and ATTENUATION the recording path's calibration, taken off
the sine's answer (0 and 1 when not given).
Prints, per average, Re, Im, DC conductance, then Cm, Gm, Gs of the
three-element cell (pipette conductance in series with membrane Gm || Cm),
one number per line, six lines per average.
"""
import sys

import numpy as np


def main():
    path, n, cycles, amplitude, dv, cycle = sys.argv[1:7]
    n, cycles = int(n), int(cycles)
    amplitude, dv, cycle = float(amplitude), float(dv), float(cycle)
    phase, attenuation = (float(x) for x in sys.argv[7:9]) if len(sys.argv) >= 9 else (0.0, 1.0)
    y = np.fromfile(path, dtype="<f4").astype(float)
    p = n * cycles
    groups = len(y) // p
    t = np.arange(p) % n
    ref = np.exp(1j * (2 * np.pi * t / n + np.radians(phase))) / attenuation
    omega = 2 * np.pi / cycle
    for g in range(groups):
        v = y[g * p:(g + 1) * p]
        # I = A (Re Y sin + Im Y cos): project on both quadratures.
        z = 2.0 / p * np.sum(v * ref) / amplitude
        re, im = z.imag, z.real
        dc = np.mean(v) / dv
        # Admittance Y = Gs (Gm + jwC) / (Gs + Gm + jwC) solved for Gs, Gm, C
        # through the complex form: 1/Y = 1/Gs + 1/(Gm + jwC), with the DC
        # conductance b = Gs Gm / (Gs + Gm).
        yv = complex(re, im)
        # Rs = 1/Gs; Gm from b: 1/b = Rs + 1/Gm; membrane admittance from Y.
        # Eliminate with the real root of the quadratic in Rs.
        a2 = abs(yv) ** 2
        rs = (re - dc) / (a2 - dc * re)
        gs = 1.0 / rs
        ym = 1.0 / (1.0 / yv - rs)
        gm = ym.real
        cm = ym.imag / omega
        for value in (re, im, dc, cm, gm, gs):
            print(repr(float(value)))


if __name__ == "__main__":
    main()
