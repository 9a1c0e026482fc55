#!/usr/bin/env python3
"""Writes and reads YMP5/16 self-test limits files and reports, from their
layout alone (no code shared with the program).

  selftest_file.py write FILE [options]   writes a complete limits file with a
      distinct limit for every quantity and prints, one line each, the minimum
      and maximum (in volts, seconds, hertz, amperes) in the order the file
      gives them
      options: --version TEXT (default "1.0"), --bits N (capability word,
      default TrueCC, V-monitor ADC, 100 pF and doubled V-ref;
      bit 3 adds the fast current clamp's block), --risetime
      LABEL, --trackmax N (or "none"), --omit LABEL (leaves a section out)
  selftest_file.py report FILE            prints "TITLE text" for each title line
      and "VALUE label si-value" for each value of a record line of a report
  selftest_file.py roundtrip IN OUT       reads a limits file (or a file of its
      layout) into its lines of labels and limit texts, writes them to
      OUT, and prints "LIMIT label min max" for each limit text that gives
      limits, "VALUE label x" for each lone number (report units, unscaled)
      and "REFUSED label" for one behind a TAB;
      every number keeps its text, so OUT is IN byte for byte
  selftest_file.py exact IN OUT           writes IN (a file our writer made in
      the limits layout) to OUT with every value made the limit text
      "value # 0", so that the file's limits are its values
  selftest_file.py slot FILE [options]    writes the file a slot of results
      makes in the limits layout (no report flag): the header, the C-fast
      table, "HFCal:", "Test Results:", the groups, the noise test,
      "Modifications:" and "END of SELFTEST", every value in the report
      writer's number form; the first number of each line that a reading
      takes as a limit is distinct, every other number is one a reading
      brings back as it stands
      options: --stamp TEXT (the time of writing, "yyyy/mm/dd hh:mm:ss.mmm"),
      --version TEXT, --title TEXT, --serial TEXT, --board LETTER,
      --bits N, --trackmax N, --risetime LABEL, --eol cr|lf|crlf
"""
import re
import sys

ORDERED = []  # (min, max) in file order


def fmt(x):
    return repr(float(x))


class Writer:
    def __init__(self):
        self.lines = []
        self.k = 0

    def line(self, text):
        self.lines.append(text)

    def next(self):
        self.k += 1
        return self.k

    def spec_abs(self, centre, tol, unit):
        """'centre # tol' in report units; returns the text and records SI limits."""
        ORDERED.append(((centre - tol) * unit, (centre + tol) * unit))
        return "%s # %s" % (fmt(centre), fmt(tol))

    def spec_range(self, lo, hi, unit):
        ORDERED.append((min(lo, hi) * unit, max(lo, hi) * unit))
        return "%s / %s" % (fmt(lo), fmt(hi))

    def transfer(self, prefix=""):
        k = self.next()
        g = self.spec_abs(1 + k / 1000.0, 0.01, 1)
        o = self.spec_abs(k / 10.0, 5, 1e-3)
        n = self.spec_range(0, 0.1 + k / 100.0, 1e-3)
        self.line("%sGain %s Offset %s Noise %s" % (prefix, g, o, n))

    def span(self):
        k = self.next()
        self.line("Min %s Max %s Offset %s Noise %s" % (self.spec_abs(-k, 1, 1e-3), self.spec_abs(k, 1, 1e-3),
                                                      self.spec_abs(0, k, 1e-3), self.spec_range(0, k, 1e-3)))

    def fq(self):
        k = self.next()
        # Fo in percent, so the relative form is read too.
        fo = 1000.0 * k
        ORDERED.append((fo * 0.9, fo * 1.1))
        self.line("Fo %s # 10%% Q %s" % (fmt(fo), self.spec_abs(0.5 + k / 100.0, 0.1, 1)))

    def exponential(self):
        k = self.next()
        self.line("Tau %s Amp %s Base %s" % (self.spec_abs(10.0 * k, 1, 1e-6), self.spec_abs(k, 0.5, 1),
                                             self.spec_range(-k, k, 1)))

    def risetime(self):
        k = self.next()
        self.line("Amp %s y1 %s y2 %s y3 %s" % tuple(self.spec_abs(k + i, 0.1, 1) for i in range(4)))

    def gain(self, prefix):
        k = self.next()
        self.line("%s Gain %s" % (prefix, self.spec_abs(2 + k / 1000.0, 0.2, 1)))

    def value(self, prefix, unit=1.0):
        k = self.next()
        self.line("%s %s" % (prefix, self.spec_range(-k, k, unit)))


DAC_LABELS = ["DacTest-IC4A ", "DacTest-IC4B ", "DacTest-IC7A ", "DacTest-IC7B ", "DacTest-IC8A ", "DacTest-IC8B ",
              "DacTest-IC12A", "DacTest-IC12B", "DacTest-IC25A", "DacTest-IC25B", "DacTest-IC34A", "DacTest-IC34B",
              "DacTest-IC41A", "DacTest-IC41B", "DacTest-IC50A", "DacTest-IC50B", "DacTest-IC56A", "DacTest-IC56B"]


def write(path, version="1.0", bits=(1 << 6) | (1 << 8) | (1 << 12) | (1 << 14),
          risetime="YMP16-F1_100kHz_Risetime", trackmax="5", omit=None, last_f1=3):
    w = Writer()
    sections = []

    def section(label):
        if label != omit:
            w.line(label)

    w.line("Self-test limits")
    w.line("Test Protocol - Version " + version)
    section("CFast Table:")
    for label, freq in ((" med, ", "10 kHz"), (" med, ", "30 kHz"), (" high,", "30 kHz")):
        w.line("%s %s %s" % (label, freq, w.spec_range(0, 4.5e-12 * (1 + len(ORDERED)), 1)))
    section("HFCal:")
    ORDERED.append((None, 0.02))
    w.line(" med  0 / 0.02")
    ORDERED.append((None, 0.025))
    w.line(" high 0 / 0.025")
    section("Test Results:")
    w.line("MuxTransfer")
    for _ in range(4):
        w.transfer()
    w.line("Filter1 Response")
    for _ in range(last_f1 + 1):
        w.transfer()
        w.fq()
    w.line("Probe Offset Dac")
    w.span()
    w.span()
    w.line("Slow Tau")
    for _ in range(4):
        w.exponential()
    w.line("HF Comp")
    for _ in range(3):
        w.transfer()
    w.gain("HF ")
    w.line("Probe To IMon1")
    w.transfer()
    w.line("Output Amp")
    for _ in range(6):
        w.transfer()
    w.line("Output Amp Filter")
    for _ in range(last_f1 + 1):
        w.transfer()
    w.line("Filter 2")
    for _ in range(3):
        w.transfer()
    w.line("Clipping")
    w.span()
    w.line("Mux Source")
    w.transfer()
    w.line("F2 Response")
    for _ in range(6):
        w.fq()
    w.line("Offset Dac")
    w.span()
    w.line("Out 1 pF")
    w.transfer()
    w.line("Out 10 pF")
    w.transfer()
    w.line("Auto Zero")
    w.fq()
    w.line("Stim Buffer")
    w.transfer()
    w.line("Stim Scaling")
    w.transfer()
    w.transfer()
    w.line("Stim Dac And Filter")
    w.transfer()
    w.transfer()
    w.line("Stim Filter")
    w.fq()
    w.fq()
    w.line("CC FeedThru")
    w.transfer()
    w.value("CCStepResponse")
    w.value("")
    w.gain("CCVmon")
    w.gain("CCStim")
    w.gain("      ")
    w.gain("      ")
    w.line("G-Leak")
    w.transfer()
    w.transfer()
    w.value("G-Leak FeedThru")
    w.line("V-ref")
    w.transfer()
    w.line("Vp Offset Dac")
    w.span()
    w.line("Stim to 10pF")
    w.gain("")
    w.line("R Series")
    for _ in range(4):
        w.transfer()
    w.line("Rs comp tau")
    w.exponential()
    w.exponential()
    groups = [("CFastAmp1_10pF", 5), ("CFastAmp2_10pF", 6)]
    if bits & (1 << 12):
        groups += [("CFastAmp1_100pF", 5), ("CFastAmp2_100pF", 6)]
    for label, count in groups:
        w.line(label)
        for _ in range(count):
            w.transfer()
    w.line("CFastTaus")
    for _ in range(6):
        w.exponential()
    w.line("CSlow")
    for _ in range(6):
        w.transfer()
    w.line("GSeries")
    for _ in range(4):
        w.exponential()
    w.line("Rs factor")
    w.exponential()
    for label in ("CSlow to 1 pF", "CSlow to 10 pF"):
        w.line(label)
        for _ in range(3):
            w.transfer()
    for label in ("Dac to Test Input", "Dac to Stim Input", "VMon to Adc", "IMon1 to Adc", "IMon2 to Adc"):
        w.line(label)
        w.transfer()
    w.line("VMon to VMonAdc")
    w.transfer()
    w.transfer()
    w.line("IMon2 to IMonAdc")
    w.transfer()
    for i, label in enumerate(DAC_LABELS):
        # Every third test names a number: value rounded, not passed.
        w.line(label + ("  %s" % fmt(i + 0.6) if i % 3 == 0 else ""))
    w.line("Input10M")
    w.transfer()
    w.line("CMR")
    w.transfer()
    w.value("Offsets - low :")
    w.value("        - med :")
    w.value("        - high:")
    w.value("ProbeOut -   0V:", 1e-3)
    w.value("         -   5V:", 1e-3)
    w.value("         - diff:", 1e-3)
    for label in ("Test1pF", "Test10pF"):
        w.line(label)
        for _ in range(3):
            w.transfer()
    for label in ("Noise   - low :", "        - med :", "        - high:"):
        w.value(label)
        for _ in range(3):
            w.value("               ")
    w.line("NoiseTest")
    w.value("Noise20 ", 1e-15)
    w.value("Noise100", 1e-15)
    section("Modifications:")
    if bits & (1 << 3):
        w.line("FastCC")
        w.line("CC FeedThru")
        w.transfer()
        w.value("CCStepResponse")
        w.value("")
        w.gain("CCVmon")
        w.gain("CCStim")
        w.gain("      ")
        w.gain("      ")
    if bits & (1 << 8):
        w.line("TrueCC")
        w.gain("HF ")
        w.line("CC FeedThru")
        w.transfer()
        w.value("CCStepResponse")
        w.value("")
        w.line("CCGains")
        for _ in range(4):
            w.transfer()
        # The reader brings a count outside 0..5 into the record's six values.
        count = 5 if trackmax == "none" else round(float(trackmax))
        w.line("CCTrackMax" + ("" if trackmax == "none" else " " + trackmax))
        for i in range(min(max(count, 0), 5) + 1):
            w.value("CCTracking" if i == 0 else "          ")
        w.line("")
        w.line("TestDac-S&H")
        w.transfer()
        w.transfer()
        w.span()
        w.span()
        w.transfer()
        w.line("ExtCCStim")
        w.transfer()
    if bits & (1 << 14):
        w.line("V-ref_x2")
        w.transfer()
        w.line("VmonFilter")
        w.transfer()
    w.line(risetime)
    w.risetime()
    section("END of SELFTEST")
    with open(path, "wb") as f:
        f.write("".join(line + "\r" for line in w.lines).encode("mac_roman"))


UNITS = ["Units:    Gain    : dimensionless ratio", "          Offset  : mV", "          Noise   : mV rms",
         "          Max     : maximum range in mV", "          Min     : minimum range in mV",
         "          Offset  : offset from zero in mV at mid-range", "          Noise   : mV rms",
         "          Fo      : Hz", "          Q       : dimensionless", "          Tau     : micro-seconds",
         "          Amp     : ", "          Base    : "]


def real(x, width, digits):
    """A number as the report writer puts it: fixed point with the given
    decimals, or (negative digits) scientific with a two-digit exponent in a
    field of 7 + n, right-aligned in the width."""
    if digits >= 0:
        return "%*.*f" % (width, digits, x)
    n = -digits
    text = "%.*E" % (n, x)
    mantissa, exponent = text.split("E")
    text = "%sE%s%02d" % (mantissa, exponent[0], abs(int(exponent)))
    return text.rjust(max(width, 7 + n))


class SlotWriter:
    """The lines of a slot written in the limits layout. Each record line
    begins with its own number (k steps above a base, so that a line read
    into the wrong record shows); the numbers after the first on a line, which
    a reading of the line never reaches, are 0."""

    def __init__(self):
        self.lines = [""]
        self.k = 0

    def ln(self):
        self.lines.append("")

    def put(self, text):
        self.lines[-1] += text

    def line(self, text):
        self.ln()
        self.put(text)

    def title(self, text):
        self.ln()
        self.line(text)

    def first(self, base=1.0, step=0.001):
        """The next line's own number, exact in the decimals it is shown with."""
        self.k += 1
        return base + self.k * step

    def transfer(self):
        self.ln()
        self.put(" Gain" + real(self.first(), 9, 3) + "    Offset" + real(0, 9, 2) + "    Noise" + real(0, 7, 2))

    def span(self):
        self.ln()
        self.put(" Min " + real(-self.first(100.0, 0.1), 8, 1) + "   Max " + real(0, 8, 1) + "   Offset " +
                 real(0, 9, 2) + "   Noise" + real(0, 7, 2))

    def fq(self):
        self.ln()
        self.put(" Fo" + real(self.first(1000.0, 1.0), 11, -3) + "     Q" + real(0, 7, 2))

    def risetime(self):
        self.ln()
        self.put(" Amp" + real(self.first(), 7, 3) + "".join("    " + " y%d" % i + real(0, 7, 3) for i in (1, 2, 3)))

    def exponential(self):
        self.ln()
        self.put(" Tau" + real(self.first(10.0, 0.01), 9, 2) + "   Amp" + real(0, 9, 2) + "   Base" + real(0, 9, 2))

    def gain(self):
        self.put(" Gain" + real(self.first(), 9, 3))

    def value(self):
        self.put(real(self.first(), 12, -3))


def write_slot(path, stamp, version="1.0", title="", serial="", board="P",
               bits=(1 << 6) | (1 << 8) | (1 << 12) | (1 << 14), trackmax=5,
               risetime="YMP16-F1_100kHz_Risetime", eol="lf"):
    w = SlotWriter()
    # The header: the time of writing on the first line, the board and the
    # version the reading checks, the units.
    w.put(stamp)
    w.ln()
    w.ln()
    w.put("%s Serial # %s - %s" % (title, serial or "............", board))
    w.ln()
    w.put("Test Protocol - Version " + version)
    w.ln()
    w.put("Date - " + stamp)
    w.ln()
    w.ln()
    for text in UNITS:
        w.put(text)
        w.ln()
    w.title("CFast Table:")
    for label in (" med,  10 kHz:", " med,  30 kHz:", " high, 30 kHz:"):
        w.line(label)
        w.put(real(w.first(0.0) * 1e-12, 12, -3))
    w.ln()
    # A lone number gives a reading no tolerance: the HF limits it finds are
    # the preset.
    w.title("HFCal:")
    w.line(" med ")
    w.put(real(1e20, 12, -3))
    w.line(" high")
    w.put(real(1e20, 12, -3))
    w.ln()
    w.ln()
    w.line("Test Results:")

    def group(label, kind, count=1):
        w.title(label)
        for _ in range(count):
            kind()

    group("MuxTransfer", w.transfer, 4)
    w.title("Filter1 Response")
    for _ in range(4):
        w.transfer()
        w.fq()
    group("Probe Offset Dac", w.span)
    group("Slow Tau", w.exponential, 4)
    group("HF Comp", w.transfer, 3)
    w.title("HF")
    hf = w.first()
    w.put(" Gain" + real(hf, 9, 3))
    group("Probe To IMon1", w.transfer)
    group("Output Amp", w.transfer, 6)
    group("Output Amp Filter", w.transfer, 4)
    group("Filter 2", w.transfer, 3)
    group("Clipping", w.span)
    group("Mux Source", w.transfer)
    group("F2 Response", w.fq, 6)
    group("Offset Dac", w.span)
    group("Out 1 pF", w.transfer)
    group("Out 10 pF", w.transfer)
    group("Auto Zero", w.fq)
    group("Stim Buffer", w.transfer)
    group("Stim Scaling", w.transfer, 2)
    group("Stim Dac And Filter", w.transfer, 2)
    group("Stim Filter", w.fq, 2)
    # The CC feed-through and step response come again in the true current
    # clamp's block, with the same numbers.
    feed_start = w.k
    group("CC FeedThru", w.transfer)
    w.title("CCStepResponse")
    w.value()
    w.line("              ")
    w.value()
    feed_end = w.k
    w.title("CCVmon")
    w.gain()
    w.title("CCStim")
    w.gain()
    for _ in range(2):
        w.line("      ")
        w.gain()
    group("G-Leak", w.transfer, 2)
    w.title("G-Leak FeedThru")
    w.value()
    group("V-ref", w.transfer)
    group("Vp Offset Dac", w.span)
    # A reading looks for this gain on the next line: the one written on the
    # title's line is not read, and a slot keeps its 0.
    w.title("Stim to 10pF")
    w.put(" Gain" + real(0, 9, 3))
    group("R Series", w.transfer, 4)
    w.title("Rs comp tau")
    w.exponential()
    w.exponential()
    group("CFastAmp1_10pF", w.transfer, 5)
    group("CFastAmp2_10pF", w.transfer, 6)
    if bits & (1 << 12):
        group("CFastAmp1_100pF", w.transfer, 5)
        group("CFastAmp2_100pF", w.transfer, 6)
    group("CFastTaus", w.exponential, 6)
    group("CSlow", w.transfer, 6)
    group("GSeries", w.exponential, 4)
    group("Rs factor", w.exponential)
    group("CSlow to 1 pF", w.transfer, 3)
    group("CSlow to 10 pF", w.transfer, 3)
    for label in ("Dac-0 to Test Input", "Dac-1 to Stim Input", "VMon to Adc-0", "IMon1 to Adc-1", "IMon2 to Adc-2"):
        group(label, w.transfer)
    if bits & (1 << 6):
        group("VMon to VMonAdc", w.transfer, 2 if bits & (1 << 9) else 1)
        group("IMon2 to IMonAdc", w.transfer)
    w.ln()
    for label in DAC_LABELS:
        w.line(label + " is OK")
    group("YMP5: Input10M", w.transfer)
    group("CMR", w.transfer)
    w.title("Offsets - low :")
    w.value()
    for label in ("        - med :", "        - high:"):
        w.line(label)
        w.value()
    # Millivolts both ways.
    w.title("ProbeOut -   0V:")
    w.put(real(w.first(1.0, 0.01), 9, 2))
    for label in ("         -   5V:", "         - diff:"):
        w.line(label)
        w.put(real(w.first(1.0, 0.01), 9, 2))
    group("Test1pF", w.transfer, 3)
    group("Test10pF", w.transfer, 3)
    for label, new_title in (("Noise   - low :", True), ("        - med :", False), ("        - high:", False)):
        if new_title:
            w.title(label)
        else:
            w.line(label)
        w.value()
        for _ in range(3):
            w.line("               ")
            w.value()
    # The noise values are written as they are and read in units of 1e-15:
    # only 0 comes back as written.
    w.title("NoiseTest")
    w.ln()
    w.put("Noise20 " + real(0, 12, -3))
    w.ln()
    w.put("Noise100" + real(0, 12, -3))
    w.ln()
    w.ln()
    w.title("Modifications:")
    if bits & (1 << 8):
        w.line("TrueCC")
        w.title("HF")
        w.put(" Gain" + real(hf, 9, 3))
        again, w.k = w.k, feed_start
        group("CC FeedThru", w.transfer)
        w.title("CCStepResponse")
        w.value()
        w.line("              ")
        w.value()
        assert w.k == feed_end
        w.k = again
        group("CCGains", w.transfer, 4)
        w.title("CCTrackMax ")
        w.put(str(trackmax))
        w.title("CCTracking")
        for i in range(trackmax + 1):
            if i > 0:
                w.line("              ")
            w.value()
        w.title("TestDac-S&H")
        w.transfer()
        second = w.k + 1
        w.transfer()
        w.span()
        w.span()
        # The fifth line gives the second transfer's limits: the same line.
        w.k, after = second - 1, w.k
        w.transfer()
        w.k = after
        group("ExtCCStim", w.transfer)
    if bits & (1 << 14):
        group("V-ref_x2", w.transfer)
        group("VmonFilter", w.transfer)
    w.title(risetime)
    w.risetime()
    w.ln()
    w.ln()
    w.line("END of SELFTEST")
    w.ln()
    # Closing the file breaks the line once more.
    w.ln()
    end = {"cr": "\r", "lf": "\n", "crlf": "\r\n"}[eol]
    with open(path, "wb") as f:
        f.write("".join(line + end for line in w.lines).encode("mac_roman"))


NUMBER = r"[-+]?\d+\.\d+(?:E[-+]\d+)?"
UNIT = {"Gain": 1.0, "Offset": 1e-3, "Noise": 1e-3, "Min": 1e-3, "Max": 1e-3, "Dac": 1.0, "Fo": 1.0, "Q": 1.0,
        "Tau": 1e-6, "Amp": 1.0, "Base": 1.0, "y1": 1.0, "y2": 1.0, "y3": 1.0}


def report(path):
    out = []
    with open(path, "rb") as f:
        text = f.read().decode("mac_roman")
    for line in re.split(r"\r\n|\r|\n", text):
        pairs = re.findall(r"([A-Za-z][A-Za-z0-9]*) +(" + NUMBER + r")(?= |$)", line)
        known = [(l, n) for l, n in pairs if l.capitalize() in UNIT or l in UNIT]
        if known and line.startswith(" ") and re.match(r"^ [A-Za-z]", line):
            for label, number in known:
                name = label if label in UNIT else label.capitalize()
                out.append("VALUE %s %r" % (name, float(number) * UNIT[name]))
        elif line.strip() and not re.search(NUMBER + "/", line):
            out.append("TITLE " + line.rstrip())
    return out


# Byte 0xB1 and byte 0xF1 are the plus-minus sign of the two code pages the
# files come from; the text is handled as Latin-1 so that every byte maps to
# one character and back.
NUMBER_TEXT = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[Ee][-+]?\d+)?|\?+"
SPEC = re.compile(r"(?<![A-Za-z0-9_.?])(?P<lead>[<>] *)?(?P<a>" + NUMBER_TEXT + r")"
                  r"(?:(?P<gap> *)(?P<sep>[#/\xb1\xf1])(?P<gap2> *)(?P<b>" + NUMBER_TEXT + r")(?P<pct>%)?)?")
ENDS = re.compile(r"(\r\n|\r|\n|\0)")
PRESET = (-1e20, 1e20)


class Spec:
    """One limit text or lone number, with the text of each piece."""

    def __init__(self, match):
        self.pieces = match.groupdict(default="")

    def text(self):
        p = self.pieces
        return p["lead"] + p["a"] + p["gap"] + p["sep"] + p["gap2"] + p["b"] + p["pct"]

    def limits(self):
        """(min, max) in the file's units, or None for a lone number."""
        p = self.pieces
        lead, sep = p["lead"].strip(), p["sep"]
        known = lambda t: not t.startswith("?")
        a = float(p["a"]) if known(p["a"]) else None
        if lead == "<":
            return (-abs(a), abs(a)) if a is not None else PRESET
        if lead == ">":
            return (a if a is not None else PRESET[0], PRESET[1])
        if not sep:
            return None
        lo = a if a is not None else PRESET[0]
        hi = float(p["b"]) if known(p["b"]) else None
        if sep == "/":
            hi = hi if hi is not None else PRESET[1]
        elif p["pct"]:
            if hi is not None:
                lo, hi = lo * (1 - 0.01 * hi), lo * (1 + 0.01 * hi)
            else:
                hi = PRESET[1]
        elif hi is not None:
            lo, hi = lo - hi, lo + hi
        else:
            hi = PRESET[1]
        return (min(lo, hi), max(lo, hi))


def parse_line(text):
    """The line as a list of plain text and Spec pieces, in order. The "10" of
    "10 kHz" names a frequency and stays label text."""
    parts, at = [], 0
    for match in SPEC.finditer(text):
        if not match.group("sep") and text[match.end():].lstrip(" ").startswith("kHz"):
            continue
        if match.start() > at:
            parts.append(text[at:match.start()])
        parts.append(Spec(match))
        at = match.end()
    if at < len(text):
        parts.append(text[at:])
    return parts


def read_limits(path):
    """The file as (parts, line end) pairs; the last line may have no end."""
    with open(path, "rb") as f:
        pieces = ENDS.split(f.read().decode("latin-1"))
    return [(parse_line(pieces[i]), pieces[i + 1] if i + 1 < len(pieces) else "")
            for i in range(0, len(pieces), 2)]


def write_limits(lines, path):
    with open(path, "wb") as f:
        for parts, end in lines:
            f.write(("".join(p.text() if isinstance(p, Spec) else p for p in parts) + end).encode("latin-1"))


def label_before(parts, index):
    """The text in front of a limit text, blanks collapsed, and whether a
    TAB stands right before it (such a limit is refused)."""
    text = parts[index - 1] if index > 0 and not isinstance(parts[index - 1], Spec) else ""
    return " ".join(text.split()) or "-", text.rstrip(" ").endswith("\t")


def roundtrip(source, target):
    lines = read_limits(source)
    write_limits(lines, target)
    out = []
    for parts, _ in lines:
        for i, p in enumerate(parts):
            if not isinstance(p, Spec):
                continue
            limits, (label, tab) = p.limits(), label_before(parts, i)
            if tab:
                out.append("REFUSED %s" % label)
            elif limits is not None:
                out.append("LIMIT %s %r %r" % (label, limits[0], limits[1]))
            elif not p.pieces["a"].startswith("?"):
                out.append("VALUE %s %r" % (label, float(p.pieces["a"])))
    return out


def exact(source, target):
    """Each value our writer gave after "CFast Table:" (a number with a
    decimal point, alone) becomes the limit text "value # 0"; the header and
    the whole numbers of titles and counts stay as they were."""
    lines = read_limits(source)
    started = False
    for parts, _ in lines:
        text = "".join(p.text() if isinstance(p, Spec) else p for p in parts)
        started = started or text.startswith("CFast Table:")
        if not started:
            continue
        for p in parts:
            if isinstance(p, Spec) and not p.pieces["lead"] and not p.pieces["sep"] and "." in p.pieces["a"]:
                p.pieces.update(gap=" ", sep="#", gap2=" ", b="0")
    write_limits(lines, target)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "exact":
        exact(path, sys.argv[3])
        return
    if mode == "roundtrip":
        sys.stdout.write("".join(line + "\n" for line in roundtrip(path, sys.argv[3])))
        return
    if mode == "report":
        sys.stdout.write("".join(line + "\n" for line in report(path)))
        return
    options = dict(zip(sys.argv[3::2], sys.argv[4::2]))
    if mode == "slot":
        kwargs = {"stamp": options["--stamp"]}
        for option, name in (("--version", "version"), ("--title", "title"), ("--serial", "serial"),
                             ("--board", "board"), ("--risetime", "risetime"), ("--eol", "eol")):
            if option in options:
                kwargs[name] = options[option]
        for option, name in (("--bits", "bits"), ("--trackmax", "trackmax")):
            if option in options:
                kwargs[name] = int(options[option])
        write_slot(path, **kwargs)
        return
    kwargs = {}
    if "--version" in options:
        kwargs["version"] = options["--version"]
    if "--bits" in options:
        kwargs["bits"] = int(options["--bits"])
    if "--risetime" in options:
        kwargs["risetime"] = options["--risetime"]
    if "--trackmax" in options:
        kwargs["trackmax"] = options["--trackmax"]
    if "--omit" in options:
        kwargs["omit"] = options["--omit"]
    if "--lastf1" in options:
        kwargs["last_f1"] = int(options["--lastf1"])
    write(path, **kwargs)
    for lo, hi in ORDERED:
        sys.stdout.write("%r %r\n" % (lo if lo is not None else float("nan"), hi))


if __name__ == "__main__":
    main()
