#!/usr/bin/python3
"""Independent numpy synthesis of the chirp stimulus templates.

Usage: chirp_template_reference.py COMMAND args...
  sweep MODE F1 F2 T DT POINTS   the linear (MODE 0) or exponential (MODE 1)
                                 chirp from F1 to F2 Hz lasting T seconds,
                                 POINTS samples DT apart; a falling chirp
                                 is the rising one read from t = T down
  spectro N LIMIT                the N-point spectroscopy template (the real
                                 sequence whose spectrum is exp(-2 pi i
                                 k^2 / N) in bins 1..N/2-1, conjugate above,
                                 1 at N/2, 0 at DC, scaled sqrt(0.5 / N)
                                 times the unscaled inverse), its first
                                 floor(2 sqrt N) + 1 samples each averaged
                                 with its successor in increasing order;
                                 then the pre-chirp of at most LIMIT samples,
                                 nearest the chirp first
Prints one number per line with full precision.
"""
import math
import sys

import numpy as np

TWO_PI = 6.283185307179585


def out(values):
    for v in np.ravel(values):
        print(repr(float(v)))


def sweep(mode, f1, f2, duration, dt, points):
    low, high = min(f1, f2), max(f1, f2)
    falling = f1 > f2
    # The time runs by repeated addition, as a sampled clock does.
    t = duration if falling else 0.0
    step = -dt if falling else dt
    values = []
    if mode == 1:
        # k^t as exp(t ln k): k itself overflows for short chirps.
        ln_k = math.log(high / low) / duration
    else:
        k = abs(low - high) / duration
    for _ in range(points):
        if mode == 1:
            values.append(math.sin(TWO_PI * low / ln_k * (math.exp(ln_k * t) - 1.0)))
        else:
            values.append(math.sin(TWO_PI * (low + 0.5 * k * t) * t))
        t += step
    return np.array(values, dtype=np.float32)


def spectro(n, limit):
    k = np.arange(n)
    spec = np.exp(-2j * np.pi * (k * k % n) / n)
    spec[0] = 0.0
    spec[n // 2] = 1.0
    spec[n // 2 + 1:] = np.conj(spec[1:n // 2][::-1])
    t = np.real(np.fft.ifft(spec)) * n * np.sqrt(0.5 / n)
    for i in range(int(2.0 * math.sqrt(n)) + 1):
        t[i] = 0.5 * (t[i] + t[i + 1])
    pre = []
    for w in range(limit):
        j = n - 1 - w
        v = 0.5 * (t[j - 1] + t[j])
        pre.append(v)
        if v < 0.003:
            break
    return t, np.array(pre)


def main():
    cmd = sys.argv[1]
    if cmd == "sweep":
        mode, f1, f2, duration, dt, points = sys.argv[2:8]
        out(sweep(int(mode), float(f1), float(f2), float(duration), float(dt), int(points)))
    elif cmd == "spectro":
        t, pre = spectro(int(sys.argv[2]), int(sys.argv[3]))
        out(t)
        out(pre)
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
