#!/usr/bin/env python3
"""What a self-test chirp reads of a board's nominal circuit, for the rows of
selftest_nominal.py whose corners lie near half the sampling rate.

usage: selftest_sampled.py [check | poles]

With `check`, each such row of selftest_nominal.py must hold the span the
script gives over both interfaces: exit status 1 when one does not. With
`poles`, the spans an interface whose filters are first-order poles on the
way would give, as the transform assumes them, against the rows: what the
emulated interfaces, which lag by the filters' time constants, do not show.

A chirp of n samples every dt s plays through the DAC's staircase; the
transform divides the sampled response by the held step's spectrum at each
bin and by the interface's own timing, leaving the board's circuit. Its
images at f + k/dt alias back, each weighted f / (f + k/dt): near half the
sampling rate the image below the axis reads nearly as much as f itself, so
the phase there tends to -90 degrees and the gain to twice the imaginary
part. The searches then run over the bins as the self-test's do: the first
bin past the sought phase or gain, linear between it and the bin before.
Each row prints its nominal reading and its extremes over the seeded
tolerances of the parts on each interface the program supports here (the
KYV3200 and the JVT21), and the span a row holding both needs.
"""
import cmath
import itertools
import math
import os
import re
import sys

import numpy as np

N = 256
IMAGES = 400
# Each interface's conversion after its frame's outputs, and its input and
# output filters' time constants, in s, as the transform corrects for them.
# The emulated interface lags the board's answer by the filters' time
# constants, where the transform divides out first-order poles.
INTERFACES = {"KYV3200": (3.2e-6, 1.1e-6, 0.45e-6), "JVT21": (-1.1e-6, 0.0, 0.45e-6)}
# The same interfaces with their filters as poles on the way, the
# conversion itself the lead.
POLES = {label: timing + (True,) for label, timing in INTERFACES.items()}


def bessel_corner(bandwidth, q):
    """The natural corner of a second-order low-pass of Q q whose -3 dB
    point is `bandwidth`."""
    b = 1 / (q * q) - 2
    x2 = (-b + math.sqrt(b * b + 4)) / 2
    return bandwidth / math.sqrt(x2)


def response(sections, delay, f):
    """sections: (corner, q) pairs, q 0 for a first-order pole."""
    s = 2j * math.pi * f
    h = np.exp(-s * delay)
    for corner, q in sections:
        w = 2 * math.pi * corner
        h *= w * w / (s * s + w / q * s + w * w) if q > 0 else w / (s + w)
    return h


def sampled(sections, delay, f, dt, interface):
    """The interface converts its lead, the conversion less its filters'
    lags, after its frame's outputs: the sample falls delay - lead into the
    step, which sets how each image meets the axis. The transform takes the
    conversion out at f itself, not at the images, and divides by its
    filters as first-order poles. An interface whose fourth element is
    TRUE has those poles on the way instead of their lags."""
    conversion, tau_in, tau_out = interface[:3]
    lead = conversion - tau_in - tau_out
    if interface[3:] == (True,):
        sections = list(sections) + [(1 / (2 * math.pi * tau), 0) for tau in (tau_in, tau_out) if tau > 0]
        lead = conversion
    k = np.arange(1, IMAGES + 1) / dt
    images = np.concatenate((f + k, f - k))
    h = response(sections, delay - lead, f) + np.sum(response(sections, delay - lead, images) * (f / images))
    w = 2 * math.pi * f
    return h * cmath.exp(-1j * w * conversion) * (1 + 1j * w * tau_in) * (1 + 1j * w * tau_out)


def bins(sections, delay, dt, interface):
    """Gain and phase (degrees, kept in [-270, 90)) of bins 1 .. n/2 - 1."""
    out = []
    for k in range(1, N // 2):
        h = sampled(sections, delay, k / (N * dt), dt, interface)
        p = math.degrees(cmath.phase(h))
        while p >= 90:
            p -= 360
        while p < -270:
            p += 360
        out.append((k, abs(h), p))
    return out


def corner_and_q(table, dt, seek):
    """The frequency where the phase falls past `seek`, and the gain there
    over the first bin's; the last bin when it never does."""
    g1 = table[0][1]
    for (k, g, p), (_, g_next, p_next) in zip(table, table[1:]):
        if p_next < seek:
            t = (seek - p) / (p_next - p)
            return (k + t) / (N * dt), ((1 - t) * g + t * g_next) / g1
    k, g, _ = table[-1]
    return k / (N * dt), g / g1


def minus_3db(table, dt):
    g1 = table[0][1]
    target = 0.707 * g1
    for (k, g, _), (_, g_next, _) in zip(table, table[1:]):
        if g_next < target:
            return (k + (target - g) / (g_next - g)) / (N * dt)
    return table[-1][0] / (N * dt)


def stim_filter(interface, bandwidth, q, clamp, vmon, delay, dt=5e-6):
    """The stimulus filter's Bessel section ahead of the clamp's pole and the
    voltage monitor's: -3 dB point, and the Q at -90 degrees."""
    table = bins([(bessel_corner(bandwidth, q), q), (clamp, 0), (vmon, 0)], delay, dt, interface)
    _, q_read = corner_and_q(table, dt, -90)
    return minus_3db(table, dt), q_read


def filter1_section(bandwidth, q, high_q):
    """Filter 1's section: the high-Q setting's corner is its bandwidth."""
    return (bandwidth if high_q else bessel_corner(bandwidth, q), q)


def filter1_minus_3db(interface, bandwidth, q, delay, high_q=False, dt=5e-6):
    """A filter 1 setting's -3 dB point."""
    return minus_3db(bins([filter1_section(bandwidth, q, high_q)], delay, dt, interface), dt)


def filter1_gain(interface, hz, bandwidth, q, delay, high_q=False, dt=5e-6):
    """A filter 1 setting's gain at `hz`, as the gain searches read it off
    the bins."""
    table = bins([filter1_section(bandwidth, q, high_q)], delay, dt, interface)
    at = hz * N * dt
    k = int(at)
    t = at - k
    return (1 - t) * table[k - 1][1] + t * table[k][1]


def filter2_first_section(interface, corner, q, bandwidth, delay, dt=2e-5):
    """Filter 2's first section behind filter 1's 100 kHz setting, every
    20 us: the frequency and Q at -90 degrees."""
    return corner_and_q(bins([(bessel_corner(bandwidth, 0.577), 0.577), (corner, q)], delay, dt, interface), dt, -90)


def spread(function, interface, nominal, tolerances):
    values = [function(interface, *nominal)]
    for signs in itertools.product((-1, 1), repeat=len(nominal)):
        values.append(function(interface, *(v * (1 + s * t) for v, s, t in zip(nominal, signs, tolerances))))
    return values


def show(name, values):
    if isinstance(values[0], tuple):
        for i in range(len(values[0])):
            column = [v[i] for v in values]
            print("%s[%d]: nominal %.4g, %.4g .. %.4g" % (name, i, column[0], min(column), max(column)))
    else:
        print("%s: nominal %.4g, %.4g .. %.4g" % (name, values[0], min(values), max(values)))
    return values


def show_both(name, function, nominal, tolerances, scale=1.0, interfaces=INTERFACES):
    """A row's readings on each interface, and the span a row holding both
    needs: its centre and half-width, for each value the row has. Returns
    each value's (lowest, highest)."""
    values = []
    for label, interface in interfaces.items():
        values += show(label + " " + name, [v if isinstance(v, tuple) else v * scale
                                                for v in spread(function, interface, nominal, tolerances)])
    columns = list(zip(*values)) if isinstance(values[0], tuple) else [values]
    spans = []
    for i, column in enumerate(columns):
        low, high = min(column), max(column)
        print("%s[%d], both interfaces: %.4g +- %.4g (%.1f %%)" % (name, i, (low + high) / 2, (high - low) / 2,
                                                                 100 * (high - low) / (high + low)))
        spans.append((low, high))
    return spans


def spans(interfaces=INTERFACES):
    """Each row's spans over both interfaces: (label of the limits file,
    its record, the values' names, their (lowest, highest))."""
    rows = []
    bessel = 0.577

    def both(name, function, nominal, tolerances, scale=1.0):
        return show_both(name, function, nominal, tolerances, scale, interfaces)

    for f, (label, bandwidth) in enumerate((("Stim Filter off", 100e3), ("Stim Filter on", 10e3))):
        parts = (bandwidth, bessel, 50e3, 100e3, 2e-6)
        rows.append(("Stim Filter", f, ("Fo", "Q"), both(label, stim_filter, parts, (0.08, 0.03, 0.1, 0.05, 0.1))))
    # Filter 1's settings: 100, 30 and 10 kHz Bessel, and the high-Q one of
    # 30 kHz and Q 1.2.
    settings = [((100e3, bessel, 2e-6), (0.08, 0.03, 0.1)), ((30e3, bessel, 2e-6), (0.08, 0.03, 0.1)),
                ((10e3, bessel, 2e-6), (0.08, 0.03, 0.1)), ((30e3, 1.2, 2e-6), (0.08, 0.03, 0.1))]
    for f in (0, 1, 3):
        rows.append(("Filter1 Response", 2 * f + 1, ("Fo",),
                     both("Filter1 setting %d" % f,
                          lambda interface, *p: filter1_minus_3db(interface, *p, high_q=f == 3), *settings[f])))
    # "HF ": the high network's derivative, normalised to one, behind the
    # 100 kHz setting at 50 kHz. The network takes its derivative from the
    # held samples' differences, sin(x) / x of a true one at x = pi f dt.
    x = math.pi * 50e3 * 5e-6
    rows.append(("HF ", 0, ("Gain",),
                 both("HF ", lambda interface, *p: filter1_gain(interface, 50e3, *p), *settings[0],
                      scale=math.sin(x) / x)))
    # "F2 Response": the 5 kHz Bessel section as the calibration trims it
    # (within 5 %), read behind filter 1's 100 kHz setting, whose lag moves
    # the -90 degree point down; the fourth record, after the 500 Hz ones.
    rows.append(("F2 Response", 3, ("Fo", "Q"),
                 both("F2 Response 5 kHz Bessel", filter2_first_section, (5000, 0.52, 100e3, 2e-6),
                      (0.05, 0.03, 0.08, 0.1))))
    # "Output Amp Filter": the test DAC's gain of two through each setting,
    # at 66.67 kHz every 5 us but for the 10 kHz one's 16.67 kHz every 10 us.
    for f in range(4):
        hz, dt = (16666.7, 1e-5) if f == 2 else (66666.6, 5e-6)
        rows.append(("Output Amp Filter", f, ("Gain",),
                     both("Output Amp Filter %d" % f,
                          lambda interface, *p: filter1_gain(interface, hz, *p, high_q=f == 3, dt=dt),
                          *settings[f], scale=2.0)))
    return rows


def limits(line):
    """A limits line's values: name -> (low, high), each 'centre # tol'
    with tol absolute or '%' relative."""
    out = {}
    for name, centre, tol in re.findall(r"(\w+) (-?[0-9.]+(?:e-?[0-9]+)?) # ([0-9.]+(?:e-?[0-9]+)?%?)", line):
        c = float(centre)
        t = abs(c) * float(tol[:-1]) / 100 if tol.endswith("%") else float(tol)
        out[name] = (c - t, c + t)
    return out


def check(rows):
    """Each row of selftest_nominal.py holds its span; the number that do
    not."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import selftest_nominal  # noqa: E402
    failed = 0
    for label, record, names, values in rows:
        row = selftest_nominal.NOMINAL[label]
        line = row if isinstance(row, str) else row[record]
        held = limits(line)
        for name, (low, high) in zip(names, values):
            lo, hi = held[name]
            ok = lo <= low and high <= hi
            failed += not ok
            print("%s %s %d %s: %.4g .. %.4g within %.4g .. %.4g" % ("ok" if ok else "NOT", label, record, name,
                                                                     low, high, lo, hi))
    return failed


def main():
    rows = spans(POLES if sys.argv[1:] == ["poles"] else INTERFACES)
    if sys.argv[1:] == ["check"]:
        sys.exit(1 if check(rows) else 0)
    if sys.argv[1:] == ["poles"]:
        check(rows)


if __name__ == "__main__":
    main()
