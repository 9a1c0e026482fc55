#!/usr/bin/python3
"""Independent numpy check of stored spectroscopy traces.

Usage: chirp_spectrum_reference.py DAT PARENT LEAD N FIRST LAST AMPLITUDE K ADMIT PHASE
  DAT        the data file; every trace is little-endian 32-bit reals
  PARENT     offset,points of the recorded response
  LEAD N     samples before the first chirp, samples a chirp
  FIRST LAST the chirps averaged, counted from 0
  AMPLITUDE  the chirp amplitude the unit template was played with
  K          spectrum points, bins 1..K
  ADMIT PHASE offset,points of the stored admittance and phase traces

The transfer function is the spectrum of the averaged response over the
spectrum of the played chirp (the template synthesised on its own by
chirp_template_reference.py), the gain divided by sinc(k/N) for the DAC's
staircase. Prints the largest relative gain deviation and the largest phase
deviation in degrees against the stored traces.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chirp_template_reference import spectro  # noqa: E402


def trace(path, spec):
    offset, points = (int(x) for x in spec.split(','))
    return np.fromfile(path, dtype='<f4', count=points, offset=offset).astype(np.float64)


def main():
    path = sys.argv[1]
    lead, n, first, last = (int(x) for x in sys.argv[3:7])
    amplitude = float(sys.argv[7])
    k = int(sys.argv[8])
    response = trace(path, sys.argv[2])
    chirps = [response[lead + c * n:lead + (c + 1) * n] for c in range(first, last + 1)]
    average = np.mean(chirps, axis=0)
    template, _ = spectro(n, 0)
    h = np.fft.rfft(average) / np.fft.rfft(amplitude * np.asarray(template, dtype=np.float64))
    bins = np.arange(1, k + 1)
    gain = np.abs(h[bins]) / np.sinc(bins / n)
    phase = np.degrees(np.angle(h[bins]))
    admit = trace(path, sys.argv[9])
    stored_phase = trace(path, sys.argv[10])
    print(repr(float(np.max(np.abs(admit / gain - 1.0)))))
    wrapped = (stored_phase - phase + 180.0) % 360.0 - 180.0
    print(repr(float(np.max(np.abs(wrapped)))))


if __name__ == '__main__':
    main()
