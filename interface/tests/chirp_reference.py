#!/usr/bin/python3
"""Independent references for the chirp tests (numpy).

Usage: chirp_reference.py COMMAND args...
  chirp N                 the unit chirp: N samples of the real sequence whose
                          spectrum is exp(-2 pi i k^2 / N) in bins 1..N/2-1
                          (conjugate above, 1 at N/2, 0 at DC), scaled so that
                          every bin but DC has magnitude sqrt(N/2)
  transfer N D TAU LOW    a response to that chirp: circularly delayed by D
                          samples and passed through a first-order low-pass of
                          time constant TAU samples (in the periodic steady
                          state). Prints the N response samples, then for bins
                          1..N/2-1 the gain and the phase (degrees, in
                          [LOW, LOW+360)) a chirp transform reports for it:
                          response spectrum over chirp spectrum, with the
                          staircase output's sinc attenuation and half-sample
                          lag taken out
Prints one number per line with full precision.
"""
import sys
import numpy as np


def out(values):
    for v in np.ravel(values):
        print(repr(float(v)))


def chirp_spectrum(n):
    k = np.arange(n)
    spec = np.exp(-2j * np.pi * (k * k % n) / n)
    spec[0] = 0.0
    spec[n // 2] = 1.0
    spec[n // 2 + 1:] = np.conj(spec[1:n // 2][::-1])
    return spec


def chirp(n):
    # numpy's inverse divides by n; the chirp is the unscaled inverse times
    # sqrt(0.5 / n).
    return np.real(np.fft.ifft(chirp_spectrum(n))) * n * np.sqrt(0.5 / n)


def main():
    cmd = sys.argv[1]
    if cmd == "chirp":
        out(chirp(int(sys.argv[2])))
    elif cmd == "transfer":
        n, d, tau, low = int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
        c = chirp(n)
        f = np.fft.fftfreq(n)  # cycles per sample, negative above N/2
        h = np.exp(-2j * np.pi * f * d) / (1.0 + 2j * np.pi * f * tau)
        r = np.real(np.fft.ifft(np.fft.fft(c) * h))
        ratio = np.fft.fft(r) / np.fft.fft(c)
        k = np.arange(1, n // 2)
        x = np.pi * k / n
        gain = np.abs(ratio[k]) * x / np.sin(x)
        phase = np.degrees(np.angle(ratio[k])) + 180.0 * k / n
        phase = low + np.mod(phase - low, 360.0)
        out(r)
        out(np.column_stack([gain, phase]))
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
