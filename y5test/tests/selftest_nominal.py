#!/usr/bin/env python3
"""Writes the self-test limits file of a YMP16 with nominal limits.

usage: selftest_nominal.py PATH

The layout (labels, their order, the records under each) is selftest_file.py's
for a YMP16 with every option (capability bits 16382); the limits are the
nominal circuit's values with the tolerances a healthy board keeps, one list
of limit lines per label. Offsets and noise are in mV, time constants in us,
corner frequencies in Hz.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import selftest_file  # noqa: E402

BITS = 16382


def transfer(gain, tol, offset=0.0, offset_tol=50.0, noise=5.0):
    """A gain within tol (absolute, or '%' relative), an offset within
    offset_tol and noise below noise."""
    return "Gain %s # %s Offset %s # %s Noise 0 / %s" % (gain, tol, offset, offset_tol, noise)


def fq(fo, fo_tol, q, q_tol):
    return "Fo %s # %s Q %s # %s" % (fo, fo_tol, q, q_tol)


def span(lo, hi, tol, offset_tol=50.0, noise=5.0):
    return "Min %s # %s Max %s # %s Offset 0 # %s Noise 0 / %s" % (lo, tol, hi, tol, offset_tol, noise)


def exponential(tau, tau_tol, amp, amp_tol, base_lo, base_hi):
    return "Tau %s # %s Amp %s # %s Base %s / %s" % (tau, tau_tol, amp, amp_tol, base_lo, base_hi)


# label -> the lines after it; a label of a single line (its limits after
# it on the same line) maps to that whole line.
CABLE = transfer(1.0, 0.1, 0, 50, 5)
MONITOR = transfer(2.0, 0.2, 0, 50, 5)
NOT_JUDGED = "Min 0 # 20000 Max 0 # 20000 Offset 0 # 50 Noise 0 / 5"

NOMINAL = {
    "MuxTransfer": [transfer(0, 0.02, 0, 10, 1), transfer(0, 0.02, 0, 10, 1), transfer(1.0, 0.05, 0, 10, 1),
                    transfer(1.0, 0.05, 0, 10, 1)],
    # The connection test's cables: gain one, the current monitor's outputs
    # two for the test DAC into the probe output, the V-monitor x100 ten;
    # the test DAC's sample-and-hold holds its 5 V and then follows (its
    # feed-through spans are not judged).
    "Dac to Test Input": [CABLE],
    "Dac to Stim Input": [CABLE],
    "VMon to Adc": [CABLE],
    "ExtCCStim": [CABLE],
    "IMon1 to Adc": [MONITOR],
    "IMon2 to Adc": [MONITOR],
    "IMon2 to IMonAdc": [MONITOR],
    "VMon to VMonAdc": [CABLE, transfer(10.0, 1.0, 0, 50, 5)],
    "TestDac-S&H": [transfer(0.0, 0.05, 5000, 50, 5), CABLE, NOT_JUDGED, NOT_JUDGED, CABLE],
    # The rows read near half the sampling rate ("Filter1 Response", "HF ",
    # "Output Amp Filter", "F2 Response", "Stim Filter") come from
    # selftest_sampled.py, which reads the circuit as the emulated interfaces
    # give it: they lag the board's answer by their input and output filters'
    # time constants, a pure delay, while the transform divides those filters
    # out as first-order poles. So the rows hold what the emulator reads. An
    # interface whose filters are poles on the way (selftest_sampled.py
    # poles) reads inside the same rows but for "Stim Filter" off's lowest
    # -3 dB point, 34.2 kHz against 34.3, and "Output Amp Filter" 3's lowest
    # gain, 0.348 against 0.35.
    # Filter 1: the inverting buffer's gain of one half from the test DAC on
    # the probe output; the Bessel settings' -3 dB bandwidths and the Q at
    # the corner search's phase, that of the sections' second-order reference
    # curves for settings 1 and 2. The 100 kHz and 30 kHz settings' -3 dB
    # points as a 5 us chirp reads them on either interface the program
    # supports, from selftest_sampled.py: the 100 kHz one's lies near half
    # the sampling rate, where the staircase's images read as much as the
    # sine itself as the sample's place in the step lets them, 59 to 99 kHz;
    # the 30 kHz one's 28 to 34 kHz. Setting 3, the high-Q section of 30 kHz:
    # its -3 dB point where x^4 + (1/Q^2 - 2) x^2 - 1 = 0, x = 1.36 for
    # Q 1.2, 40.8 kHz (corner within 8 %; 37 to 45 kHz read), and its Q
    # (within 3 %). Not the Q 3.0 of its reference
    # curve: the output amplifier's filter step chirps this setting at 3 V
    # through a gain of two, which a Q above 10 / 6 = 1.67 would drive
    # beyond the converter's 10 V at the corner.
    "Filter1 Response": [
        transfer(-0.5, 0.05, 0, 10, 2), fq(79000, "27%", 0.5, 0.01),
        transfer(-0.5, 0.05, 0, 10, 2), fq(31000, "13%", 0.8, 0.2),
        transfer(-0.5, 0.05, 0, 10, 2), fq(10000, "10%", 0.7, 0.15),
        transfer(-0.5, 0.05, 0, 10, 2), fq(40800, "15%", 1.2, 0.25),
    ],
    # The rise time's step response through setting 0 as the sampled
    # readings catch it.
    "YMP16-F1_100kHz_Risetime": ["Amp 0.5 # 0.05 y1 0.7 # 0.35 y2 0.2 # 0.25 y3 0 # 0.05"],
    "Probe Offset Dac": [span(-300, 300, 60, 10, 1), span(-300, 300, 60, 10, 1)],
    "Slow Tau": [
        exponential(32, "20%", -0.08, 0.05, -0.6, -0.4), exponential(58, "20%", 0.08, 0.05, -0.6, -0.4),
        exponential(400, "20%", -0.08, 0.05, -0.6, -0.4), exponential(1000, "20%", 0.08, 0.05, -0.6, -0.4),
    ],
    # Mux 15 shows the probe output's node, driven by the test DAC with the
    # gain of one half; each HF switch adds its network's derivative, whose
    # time constant at gain-trim DAC 1024 is four times its range's main
    # time-constant base: 88 us medium (0.5 x |1 + j 1.11| at 2 kHz), 1.32 ms
    # high (0.5 x |1 + j 16.6|).
    "HF Comp": [transfer(0.5, 0.05, 0, 10, 1), transfer(0.75, 0.08, 0, 10, 1), transfer(8.3, "15%", 0, 10, 1)],
    # The high network at 50 kHz and full gain trim over 6.25 times its
    # 2 kHz gain: one for the derivative alone, behind filter 1's 100 kHz
    # setting as a 5 us chirp reads it, 0.9 of that through the held
    # samples: 0.72 to 1.05 over both interfaces (selftest_sampled.py).
    "HF ": "HF  Gain 0.88 # 0.2",
    "Probe To IMon1": [transfer(0.5, 0.05, 0, 10, 2)],
    # The gain steps 1, 2, 4, 10, 20 and 40 of the inverting output amplifier
    # behind the test DAC's gain of two; the free probe's noise grows with
    # them.
    "Output Amp": [transfer(-2 * k, "5%", 0, off, noise)
                   for k, off, noise in ((1, 20, 5), (2, 30, 10), (4, 50, 20), (10, 100, 50), (20, 200, 100),
                                         (40, 400, 200))],
    # The test DAC's gain of two through each filter 1 setting, at 66.7 kHz
    # every 5 us (16.7 kHz every 10 us for the 10 kHz setting), as a chirp
    # reads it on either interface (selftest_sampled.py): 1.24 to 2.61, 0.45
    # to 0.76, 0.72 to 0.96 and 0.38 to 0.62.
    "Output Amp Filter": [transfer(1.93, 0.75, 0, 10, 5), transfer(0.6, 0.2, 0, 10, 5),
                          transfer(0.84, 0.15, 0, 10, 5), transfer(0.5, 0.15, 0, 10, 5)],
    "Filter 2": [transfer(1.97, 0.1, 0, 20, 5), transfer(-1.97, 0.1, 0, 20, 5), transfer(-1.97, 0.1, 0, 20, 5)],
    "Clipping": ["Min -11900 # 600 Max 11900 # 600 Offset 0 # 1 Noise 0 / 1"],
    # Filter 2's offset DAC before the calibration nulls it.
    "Mux Source": [transfer(1.0, 0.05, 0, 150, 5)],
    # Corners of 500 Hz and 5 kHz, Bessel, Butterworth and high-Q each; the
    # older circuit's high Q is the Butterworth's. The 5 kHz Bessel section
    # alone is read behind filter 1's 100 kHz setting every 20 us, whose lag
    # moves its -90 degree point to 4.2 to 4.7 kHz and the gain there to a
    # Q of 0.56 to 0.60 on either interface (selftest_sampled.py).
    "F2 Response": [fq(4470, "10%", 0.58, 0.1) if (fo, q) == (5000, 0.52) else fq(fo, "10%", q, tol)
                    for fo in (500, 5000) for q, tol in ((0.52, 0.1), (0.81, 0.1), (1.4, 0.7))],
    "Offset Dac": [span(-128, 128, 20, 150, 5)],
    "Out 1 pF": [transfer(10.0, "10%", 0, 10, 1)],
    "Out 10 pF": [transfer(10.0, "10%", 0, 10, 1)],
    # The test integrator's auto-zero loop, a band-pass of 0.04 Hz (within
    # 10 %) and Q 0.7 (within 10 %) around the integrator's 10 /s (within
    # 5 %): at the corner 10 x 0.7 / (2 pi 0.04) = 27.9, from 21.6 to 35.7
    # over those tolerances.
    "Auto Zero": [fq(0.04, "25%", 27.9, 8)],
    "Stim Buffer": [transfer(1.0, 0.05, 0, 10, 1)],
    # The scaling DACs at 0 and 255 either side of their null near 128, the
    # second at 128; the voltage monitor inverts.
    "Stim Scaling": [transfer(-0.255, 0.04, 0, 10, 1), transfer(0.247, 0.04, 0, 10, 1)],
    "Stim Dac And Filter": [transfer(-1.0, 0.05, 0, 10, 1), transfer(-1.0, 0.05, 0, 10, 1)],
    # The Bessel section (-3 dB within 8 %, Q 0.577 within 3 %) ahead of the
    # clamp's 50 kHz pole (within 10 %), the monitor's 100 kHz (within 5 %)
    # and 2 us (within 10 %) of delay. Off, its 100 kHz: as a 5 us chirp
    # reads it on either interface (selftest_sampled.py), -3 dB at 36 to
    # 45 kHz and, at -90 degrees, a gain of 0.79 to 0.84. On, its 10 kHz,
    # the same way: -3 dB at 8.91 to 10.52 kHz, 9.72 kHz +- 8.3 %, and at
    # -90 degrees a gain of 0.713 to 0.768, 0.74 +- 0.028; the row adds a
    # quarter for what the script leaves out, the converters' steps and the
    # chirp's averaged noise.
    "Stim Filter": [fq(40400, "15%", 0.81, 0.06), fq(9720, "10%", 0.74, 0.035)],
    "G-Leak": [transfer(-1.0, 0.1, 0, 10, 2), transfer(-10.0, "10%", 0, 50, 2)],
    "G-Leak FeedThru": "G-Leak FeedThru -0.01 / 0.01",
    "V-ref": [transfer(0.1, 0.005, 0, 10, 1)],
    "Vp Offset Dac": [span(-200, 200, 30, 10, 1)],
    "Stim to 10pF": [" Gain 0.02 # 0.003"],
    # The Rs compensation takes a fifth of the monitor off the command at full
    # DAC, ten times that with the range switch.
    "R Series": [transfer(0, 0.02, 0, 20, 1), transfer(0, 0.02, 0, 20, 1), transfer(-0.1, 0.01, 0, 20, 1),
                 transfer(-1.0, 0.1, 0, 20, 1)],
    # The fit's amplitude is its exponential's at the step's moment: a
    # sample falling d after it multiplies it by e^(d / tau), d the board's
    # 2 us of delay (within 10 %) less the interface's lead, 0.15 to 0.55 us
    # on the KYV3200 and 3.35 to 3.75 us on the JVT21: up to 1.26 for the
    # 19 us tau (within 15 %).
    "Rs comp tau": [exponential(19, "15%", 1.13, 0.3, -1.1, -0.9), exponential(100, "15%", 1.0, 0.25, -1.1, -0.9)],
    "CFastAmp1_10pF": [transfer(g, "12%", 0, 10, 1) for g in (0.0195, 0.52, 0.121, 0.216, 0.424)],
    "CFastAmp2_10pF": [transfer(g, "15%", 0, 10, 1) for g in (0.0195, 0.071, 0.030, 0.0405, 0.0605, 0.1)],
    "CFastAmp1_100pF": [transfer(g, "12%", 0, 10, 1) for g in (0.0195, 0.52, 0.121, 0.216, 0.424)],
    "CFastAmp2_100pF": [transfer(g, "15%", 0, 10, 1) for g in (0.0195, 0.071, 0.030, 0.0405, 0.0605, 0.1)],
    "CFastTaus": [exponential(-1, 3, 0.14, 0.1, -0.1, 0.1)] +
                 [exponential(t, tol, 0.07, 0.02, -0.05, 0.05)
                  for t, tol in ((13, "25%"), (2.25, "15%"), (4.3, "15%"), (7.8, "15%"), (15.3, "10%"))],
    "CSlow": [transfer(g, "10%", 0, 10, 1) for g in (-0.52, -0.0685, -0.119, -0.216, -0.417, -0.81)],
    "GSeries": [exponential(t, tol, 0.065, 0.02, -0.1, -0.04)
                for t, tol in ((40, "15%"), (120, "15%"), (400, "10%"), (4000, "10%"))],
    "Rs factor": [exponential(800, "15%", 0.065, 0.02, -0.1, -0.04)],
    "CSlow to 1 pF": [transfer(g, "10%", 0, 10, 1) for g in (0.123, 0.224, 0.421)],
    "CSlow to 10 pF": [transfer(g, "15%", 0, 10, 1) for g in (0.0195, 0.0695, 0.0405)],
    # Armed for current clamp while the mode latch still holds voltage clamp,
    # the stimulus has left the command: the V-monitor shows none of it.
    "CC FeedThru": [transfer(0, 0.05, 0, 20, 5)],
    # The CC gains pass the stimulus at one volt per volt to the current
    # monitor; their offsets are the CC path's before its offset DAC is
    # calibrated.
    "CCGains": [transfer(1.0, 0.08, 0, 50, 5)] * 4,
    # The probe through the model circuit's 10 MOhm: the gain the input check
    # passes (one half within 0.2).
    "Input10M": [transfer(0.5, 0.2, 0, 10, 2)],
    # 0.2 V of common mode, free probe in the medium range at ten times:
    # at most 2.5 (a leak of 37 pS), the noise within the C-fast table's
    # 6 pA at 30 kHz.
    "CMR": [transfer(0, 2.5, 0, 10, 30)],
    # The test inputs: 0.1 nA per volt through 1 pF (ten times through
    # 10 pF) at the probe output's 3.8 MV/A, 5.05 times the expected gain
    # the reference gain of the spectra is taken against; in the high range
    # the 10 pF test range falls back on 1 pF.
    "Test1pF": [transfer(5.05, "20%", 0, 5, 1)] * 3,
    "Test10pF": [transfer(5.05, "20%", 0, 5, 1)] * 2 + [transfer(0.505, "20%", 0, 5, 1)],
}

# Value labels: the label's line and those after it, each one's limits
# "low / high" in the report's unit.
# The tracking integrator pulls the V-monitor (ten times the membrane) from
# 0 towards the holding potential's 1 V; the slope over the step's threshold
# (0.5 V at 1 s, else 0.2 V) is threshold / (tau ln(1 / (1 - threshold))),
# falling as the time constants 1, 3, 10, 30 and 100 s rise; the open loop
# does not move.
TRACKING = [(0.0, 0.01)] + [(-0.5 / 0.6931, "25%")] + [(-0.2 / (tau * 0.22314), "25%") for tau in (3, 10, 30, 100)]


def around(centre, tol):
    """'low / high' for a centre and a tolerance (absolute, or '%' relative)."""
    if isinstance(tol, str):
        tol = abs(centre) * float(tol.rstrip("%")) / 100
    return "%.6g / %.6g" % (centre - tol, centre + tol)


VALUES = {
    # The test DAC on the probe output seen where the HF compensation
    # answers: the lag of the monitor's transient circuits, and half the
    # level a volt of step leaves; wide, as nothing fixes them but the
    # circuit's own time constants.
    "CCStepResponse": ["5e-06 / 0.0001", "0.15 / 0.75"],
    "CCTracking": [around(c, t) for c, t in TRACKING],
    # The probe's offsets in each range, the medium and high ones over the
    # low one's (mV).
    "Offsets - low :": ["-10 / 10"] * 3,
    # The free probe's output follows the command (a tenth of the stimulus)
    # at 0.1875 (mV): what the 10 MOhm input's gain of one half leaves.
    "ProbeOut -   0V:": ["-10 / 10", "75 / 115", "75 / 115"],
    # The current noise densities (A^2/Hz) near 1, 3, 10 and 30 kHz, from
    # the modelled probe: densities of 2e-13, 2e-14 and 6e-15 A/rtHz in the
    # low, medium and high range, each within 10 %, so 4e-26, 4e-28 and
    # 3.6e-29 A^2/Hz within 0.81 .. 1.21; the spectra read a band within
    # 0.2 .. 2 of the density (in the medium and high range the transfer they
    # divide by, taken at full HF-comp DAC, stands above the balanced monitor
    # below the main time constant's corner; in the low range the 1 pF
    # capacitor's current the transfer carries and the one the reference
    # gain stands for agree within their own 10 %; 50 blocks leave a band
    # about a sixth of spread). Low 0.2 x 0.81 x 4e-26 = 6e-27 to 2 x 1.21 x
    # 4e-26 = 1e-25, medium 0.2 x 0.81 x 4e-28 = 6e-29 to 2 x 1.21 x 4e-28 =
    # 1e-27, high 5.5e-30 to 9e-29: the medium and high ones inside the
    # C-fast table's noise limits per hertz (4.5 pA rms in 10 kHz medium, 2.4
    # pA in 30 kHz high), the low one at most fifty times the medium one's,
    # its feedback resistance a hundredth of the medium range's; ten times
    # the current noise is a hundred times the density, beyond each upper
    # bound.
    "Noise   - low :": ["6e-27 / 1e-25"] * 4 + ["6e-29 / 1e-27"] * 4 + ["5.5e-30 / 9e-29"] * 4,
}


def main(path):
    selftest_file.write(path, bits=BITS)
    with open(path, "rb") as f:
        lines = f.read().decode("mac_roman").split("\r")
    done, found = set(), set()
    for i, line in enumerate(lines):
        label = line.rstrip()
        for key, new in NOMINAL.items():
            if key in done:
                continue
            if isinstance(new, str):
                # Every line of the label: the options repeat some.
                if line.startswith(key + " ") and line[len(key):].lstrip()[:1] in "-0123456789GTMA":
                    lines[i] = new
                    found.add(key)
            elif label == key:
                lines[i + 1:i + 1 + len(new)] = new
                # The options' blocks repeat the CC groups.
                if not key.startswith("CC"):
                    done.add(key)
                found.add(key)
        for key, specs in VALUES.items():
            # Every line of the label: the options repeat some.
            if line.startswith(key + " ") and " / " in line:
                for j, spec in enumerate(specs):
                    lines[i + j] = re.sub(r" \S+ / \S+$", " " + spec, lines[i + j])
                found.add(key)
    missing = (set(NOMINAL) | set(VALUES)) - done - found
    if missing:
        sys.exit("labels not in the layout: %s" % sorted(missing))
    with open(path, "wb") as f:
        f.write("\r".join(lines).encode("mac_roman"))


if __name__ == "__main__":
    main(sys.argv[1])
