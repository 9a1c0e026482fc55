#include "hardware/Kelo40Emu.h"

#include "hardware/ModelCell.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int32_t kOffsetDacs[5] = {10, 11, 12, 44, 45};
enum : int32_t { kVcel = 0, kVpel = 1, kIcel = 2, kVcomp = 3, kIcomp = 4 };

// The headstages' supply rails.
constexpr double kRail = 12.0;
// The current electrode's high-voltage stage: an output the electrode does
// not load (its input open, out of the bath) runs past the low-voltage rail
// to this one, and the status word reports high voltage.
constexpr double kHighVoltageRail = 45.0;
// The potential electrode's input bias current, A.
constexpr double kPelInputBias = 1e-11;
// How fast a P controller follows (it has no time constant DAC).
constexpr double kProportionalTau = 2e-6;
// The controllers' time constant DACs count in steps of 1 / 25600 s. In PI
// operation the offset DAC is taken off the integrator's input through a
// 1:100 divider, with the time constant adding an offset of (about) 1 V per
// second; the error channel then shows that input offset on the offset DAC's
// scale.
constexpr double kTauPerUnit = 1.0 / 25600;
constexpr double kPiOffsetDivider = 100;
// The compensation scale DAC's units for a scale of 1.
constexpr double kUnitScale = 4095.000000000001 * 0.8474576271186439;
constexpr double kFilterLowC = 1e-7;
constexpr double kFilterHighC = 8.2e-10;
constexpr double kVcelDisabledDivider = 15;

bool HighVoltageOut(const Kelo40Emu& amp) { return std::fabs(amp.analog.celOut) > kRail; }

bool IsDac12Pair(int32_t even) { return even == 10 || even == 12 || even == 40 || even == 44; }

bool IsLatch(int32_t address) {
  switch (address) {
    case 0: case 2: case 6: case 8: case 14: case 16: case 28: case 30: case 34: case 36: case 42: case 46:
      return true;
    default:
      return false;
  }
}

uint16_t Reg(const Kelo40Emu& amp, int32_t address) { return amp.registers[static_cast<size_t>(address)]; }
bool Bit(const Kelo40Emu& amp, int32_t address, int32_t bit) { return ((Reg(amp, address) >> bit) & 1) != 0; }

double Dac12Volts(const Kelo40Emu& amp, int32_t address) { return Reg(amp, address) / 4000.0 - 0.512; }

double Clip(double x) { return std::clamp(x, -kRail, kRail); }

// x relaxed towards `target` over dt with time constant tau.
void Relax(double& x, double target, double tau, double dt) {
  if (!(tau > 0) || !(dt < 1e3 * tau)) {
    x = target;
    return;
  }
  x = target + (x - target) * ExpNeg_ModelCell(dt / tau);
}

// A controller latch: bit 0 the test input, bit 1 the actual input
// connected, bits 2 and 3 both set for P (else PI).
struct Controller {
  bool test;
  bool actual;
  bool proportional;
};

Controller DecodeController(uint16_t latch) {
  return {(latch & 1) != 0, (latch & 2) != 0, (latch & 12) == 12};
}

// A headstage driving its electrode: shunt, input resistance, the injection
// factor, the electrode's conductance (0 when open) and its far end.
struct Headstage {
  double shunt;
  double input;
  double k;
  double conductance;
  double farEnd;
};

// The shunt voltage as a line of the output: Vsh = alpha x Vo + beta.
void ShuntLine(const Headstage& h, double& alpha, double& beta) {
  const double gp = 1 / h.input + h.conductance;
  const double d = 1 / h.shunt + gp;
  alpha = (gp - 1 / (h.k * h.shunt)) / d;
  beta = -h.farEnd * h.conductance / d;
}

// Where an integrator with a standing error runs.
double Rail(double error, double present) {
  if (error > 0) return kRail;
  if (error < 0) return -kRail;
  return present;
}

struct Loop {
  Controller ctrl;
  bool on;
  double command;
  double offset;  // the controller's input offset
  double gain;    // P gain
  double tau;     // the loop's settling time
};

// The output a controller of a shunt voltage (times `headGain`) settles to;
// while its command switch is open its output does not reach the shunt.
double CurrentLoopTarget(const Loop& loop, const Headstage& h, double headGain, double present, bool connected) {
  if (!loop.on) return 0;
  const double drive = loop.command + loop.offset;
  double alpha = 0, beta = 0;
  ShuntLine(h, alpha, beta);
  if (!connected) alpha = 0;
    // On its test input alone a P controller inverts, as its offset DAC's
  // zero search expects.
  if (!loop.ctrl.actual) return loop.ctrl.proportional ? -loop.gain * drive : Rail(drive, present);
  if (loop.ctrl.proportional) return loop.gain * (drive - headGain * beta) / (1 + loop.gain * headGain * alpha);
  if (std::fabs(alpha) < 1e-15) return Rail(drive / headGain - beta, present);
  return (drive / headGain - beta) / alpha;
}

double Settle(double tau) { return tau > kProportionalTau ? tau : kProportionalTau; }

double PGain(const Kelo40Emu& amp, int32_t which, int32_t gainAddress, bool proportional) {
  const double units = std::max<double>(Reg(amp, gainAddress), 1);
  double offset = amp.truth.gainOffset[which];
  if (which == 0 && proportional) offset += amp.faults.clampGainOffsetError;
  return amp.truth.gainConstant[which] / std::max(units - offset, 0.5);
}

Loop MakeLoop(const Kelo40Emu& amp, int32_t which, uint16_t latch, bool on, double command, int32_t gainAddress,
              int32_t tauAddress, int32_t offsetAddress) {
  Loop loop;
  loop.ctrl = DecodeController(latch);
  loop.on = on;
  loop.command = command;
  const double g = PGain(amp, which, gainAddress, loop.ctrl.proportional);
  const double tauCtrl = std::max<double>(Reg(amp, tauAddress), 1) * kTauPerUnit;
  if (loop.ctrl.proportional) {
    loop.gain = g;
    loop.offset = Dac12Volts(amp, offsetAddress) + amp.truth.pOffset[which];
    loop.tau = kProportionalTau;
  } else {
    loop.gain = g;
    loop.offset =
        (amp.truth.tauOffsetSlope[which] * tauCtrl + amp.truth.tauOffsetIntercept[which] - Dac12Volts(amp, offsetAddress)) /
        kPiOffsetDivider;
    loop.tau = Settle(tauCtrl / g);
  }
  return loop;
}

// A cell-current filter section's natural frequency (rad/s) and quality
// from its DACs: the frequency DAC counts in steps of 1 / (factor x C) Hz,
// the quality DAC sets the damping (Q = 80 / units, so the start-up's 164
// and 105 make a four-pole Bessel response with the 1.121 frequency ratio
// of the sections).
constexpr double kQualityUnits = 80;

struct Section {
  double omega;
  double quality;
};

Section FilterSection(double units, double qualityUnits, double capacitance, const Kelo40EmuTruth& t) {
  return {2 * 3.141592653589793 * std::max(units - t.icelFilterUnitsOffset, 1.0) / (t.icelFilterFactor * capacitance),
          kQualityUnits / std::max(qualityUnits, 1.0)};
}

// The two sections as one linear system held over a step: the states are
// each section's output and its rate over omega, the last two entries the
// inputs (section 1's, and the test stimulus on section 2's test input),
// which stay. exp(M dt) by scaling and squaring is the exact solution for
// inputs held over the step, whatever the step: a frame several times
// longer than the sections' time constants (the slow chirps) gives the
// samples the continuous filter gives.
constexpr int32_t kFilterOrder = 6;
using FilterMatrix = std::array<std::array<double, kFilterOrder>, kFilterOrder>;

FilterMatrix Multiply(const FilterMatrix& a, const FilterMatrix& b) {
  FilterMatrix c{};
  for (int32_t i = 0; i < kFilterOrder; ++i) {
    for (int32_t k = 0; k < kFilterOrder; ++k) {
      if (a[i][k] == 0) continue;
      for (int32_t j = 0; j < kFilterOrder; ++j) c[i][j] += a[i][k] * b[k][j];
    }
  }
  return c;
}

FilterMatrix Exponential(FilterMatrix m) {
  double norm = 0;
  for (const auto& row : m) {
    double sum = 0;
    for (double x : row) sum += std::fabs(x);
    norm = std::max(norm, sum);
  }
  int32_t squarings = 0;
  while (norm > 0.5) {
    norm /= 2;
    ++squarings;
  }
  const double scale = std::ldexp(1.0, -squarings);
  for (auto& row : m) {
    for (double& x : row) x *= scale;
  }
  FilterMatrix result{};
  FilterMatrix term{};
  for (int32_t i = 0; i < kFilterOrder; ++i) result[i][i] = term[i][i] = 1;
  for (int32_t n = 1; n <= 14; ++n) {
    term = Multiply(term, m);
    for (int32_t i = 0; i < kFilterOrder; ++i) {
      for (int32_t j = 0; j < kFilterOrder; ++j) {
        term[i][j] /= n;
        result[i][j] += term[i][j];
      }
    }
  }
  for (int32_t s = 0; s < squarings; ++s) result = Multiply(result, result);
  return result;
}

struct FilterStep {
  Section s1{}, s2{};
  bool section2Test = false;
  double dt = -1;
  FilterMatrix transition{};
};

// Steps of one acquisition share their length and settings: the transition
// is computed once for them.
const FilterMatrix& FilterTransition(const Section& s1, const Section& s2, bool section2Test, double dt) {
  static FilterStep cached;
  if (cached.dt == dt && cached.section2Test == section2Test && cached.s1.omega == s1.omega &&
      cached.s1.quality == s1.quality && cached.s2.omega == s2.omega && cached.s2.quality == s2.quality) {
    return cached.transition;
  }
  FilterMatrix m{};
  // x1' = w1 y1, y1' = w1 (u1 - x1) - w1 / Q1 y1; section 2 alike on its input.
  m[0][1] = s1.omega * dt;
  m[1][0] = -s1.omega * dt;
  m[1][1] = -s1.omega / s1.quality * dt;
  m[1][4] = s1.omega * dt;
  m[2][3] = s2.omega * dt;
  m[3][2] = -s2.omega * dt;
  m[3][3] = -s2.omega / s2.quality * dt;
  m[3][section2Test ? 5 : 0] = s2.omega * dt;
  cached = {s1, s2, section2Test, dt, Exponential(m)};
  return cached.transition;
}

// How fast (1/s) a section's slower mode dies away: omega / 2Q when
// underdamped, about omega Q when overdamped; the lesser is never above it.
double SectionDecay(const Section& s) { return s.omega * std::min(s.quality, 0.5 / s.quality); }

// Squared magnitude of a section at angular frequency w.
double SectionPower(const Section& s, double w) {
  const double re = s.omega * s.omega - w * w;
  const double im = w * s.omega / s.quality;
  const double w2 = s.omega * s.omega;
  return w2 * w2 / (re * re + im * im);
}

// The circuit's noise where it arises (the headstages' monitors and the
// controllers' error amplifiers): 0.2 mV rms, the sum of four uniform draws
// (xorshift64*, the same numbers on every machine). A filter that passes
// nothing passes no noise either.
constexpr double kNoiseRms = 2e-4;

double UniformDraw(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return static_cast<double>((state * 2685821657736338717ull) >> 11) * 0x1.0p-53 - 0.5;
}

// Four draws of variance 1/12 each: times sqrt(3) for unit variance.
double Noise(uint64_t& state) {
  const double sum = UniformDraw(state) + UniformDraw(state) + UniformDraw(state) + UniformDraw(state);
  return kNoiseRms * 1.7320508075688772 * sum;
}

}  // namespace

namespace {

// The cell-current filter's sections over dt with their inputs held; a
// circuit left alone for ages has settled.
void StepFilter(Kelo40Emu& amp, double in1, double test, double capacitance, double dt) {
  Kelo40EmuAnalog& a = amp.analog;
  const Section s1 = FilterSection(Reg(amp, 20), Reg(amp, 25), capacitance, amp.truth);
  const Section s2 = FilterSection(Reg(amp, 22), Reg(amp, 27), capacitance, amp.truth);
  const bool section2Test = Bit(amp, 14, 1);
  if (!(dt > 0)) return;
  if (std::min(SectionDecay(s1), SectionDecay(s2)) * dt > 50) {
    a.section1 = in1;
    a.section2 = section2Test ? test : in1;
    a.section1Rate = a.section2Rate = 0;
    return;
  }
  const FilterMatrix& phi = FilterTransition(s1, s2, section2Test, dt);
  const double x[kFilterOrder] = {a.section1, a.section1Rate, a.section2, a.section2Rate, in1, test};
  double next[4] = {};
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < kFilterOrder; ++j) next[i] += phi[i][j] * x[j];
  }
  a.section1 = next[0];
  a.section1Rate = next[1];
  a.section2 = next[2];
  a.section2Rate = next[3];
}

}  // namespace

double IcelFilterMinus3dB_Kelo40Emu(const Kelo40EmuTruth& truth, const Kelo40EmuFilterDacs& dacs, bool highRange) {
  const double c = highRange ? kFilterHighC : kFilterLowC;
  const Section s1 = FilterSection(dacs.section1, dacs.quality1, c, truth);
  const Section s2 = FilterSection(dacs.section2, dacs.quality2, c, truth);
  auto power = [&](double w) { return SectionPower(s1, w) * SectionPower(s2, w); };
  // Up from near DC in small steps to the first point below half power,
  // then halving the bracket.
  double lo = 0, hi = std::min(s1.omega, s2.omega) * 1e-3;
  while (power(hi) >= 0.5) {
    lo = hi;
    hi *= 1.01;
  }
  for (int32_t i = 0; i < 100; ++i) {
    const double mid = (lo + hi) / 2;
    (power(mid) >= 0.5 ? lo : hi) = mid;
  }
  return lo / (2 * 3.141592653589793);
}

namespace {

// Within a few tenths of a per cent or a few millivolts of the values an
// uncalibrated record holds; the output stages exact.
void DrawTrimmed(Kelo40EmuTruth& t, std::mt19937& random) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int32_t i = 0; i < 5; ++i) {
    t.offsetDacGain[i] = 1 + 0.02 * unit(random);
    t.offsetDacOffset[i] = 0.005 * unit(random);
  }
  for (double& offset : t.pathOffset) offset = 0.02 * unit(random);
  t.rpel = 900e3 * (1 + 0.25 * unit(random));
  t.rcel = 680e3 * (1 + 0.001 * unit(random));
  t.rcomp = 90e3 * (1 + 0.25 * unit(random));
  t.testGain = 1 + 0.003 * unit(random);
  t.testOffset = 0.002 * unit(random);
  t.stimGain = 0.1 * (1 + 0.003 * unit(random));
  t.stimTauFactor = 0.0124 * (1 + 0.02 * unit(random));
  t.rpelTestCapacitance = 1.2e-11 * (1 + 0.005 * unit(random));
  t.vpelGain = 100 * (1 + 0.003 * unit(random));
  t.icelHeadstageGain = 1 + 0.003 * unit(random);
  for (int32_t i = 0; i < 2; ++i) {
    t.gainConstant[i] = 255 * (1 + 0.02 * unit(random));
    t.gainOffset[i] = 0.5 * unit(random);
    t.pOffset[i] = 0.01 * unit(random);
  }
  t.icelFilterFactor = 16084954.38637974 * (1 + 0.02 * unit(random));
  t.icelGainFactor = 1 + 0.005 * unit(random);
  for (double& slope : t.tauOffsetSlope) slope = 1 + 0.05 * unit(random);
}

// Each part a calibration finds off its nominal value by at least `least`,
// either way.
void DrawScattered(Kelo40EmuTruth& t, std::mt19937& random) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto off = [&](double least, double most) {
    const double u = unit(random);
    return std::copysign(least + (most - least) * std::fabs(u), u);
  };
  for (int32_t i = 0; i < 5; ++i) {
    t.offsetDacGain[i] = 1 + off(0.02, 0.04);
    t.offsetDacOffset[i] = off(0.001, 0.005);
  }
  for (double& offset : t.pathOffset) offset = off(0.002, 0.02);
  t.rpel = 900e3 * (1 + 0.25 * unit(random));
  t.rcel = 680e3 * (1 + 0.001 * unit(random));
  t.rcomp = 90e3 * (1 + 0.25 * unit(random));
  t.testGain = 1 + 0.003 * unit(random);
  t.testOffset = off(0.001, 0.003);
  t.stimGain = 0.1 * (1 + off(0.02, 0.04));
  t.stimTauFactor = 0.0124 * (1 + off(0.08, 0.15));
  t.rpelTestCapacitance = 1.2e-11 * (1 + 0.005 * unit(random));
  t.vpelGain = 100 * (1 + 0.003 * unit(random));
  t.icelHeadstageGain = 1 + off(0.02, 0.04);
  for (int32_t i = 0; i < 2; ++i) {
    t.gainConstant[i] = 255 * (1 + off(0.02, 0.04));
    // More would leave the zero search of the P gain's first setting (4
    // units) unsettled.
    t.gainOffset[i] = off(1, 1.5);
    t.pOffset[i] = off(0.002, 0.01);
  }
  t.icelFilterFactor = 16084954.38637974 * (1 + off(0.02, 0.04));
  t.icelFilterUnitsOffset = off(1.5, 3);
  // Beyond the 2 % the gain table's rounded factors lie off the stage's.
  t.icelGainFactor = 1 + off(0.035, 0.05);
  for (double& slope : t.tauOffsetSlope) slope = 1 + off(0.02, 0.05);
  for (double& intercept : t.tauOffsetIntercept) intercept = off(0.002, 0.006);
  t.muxGain = 1 + off(0.02, 0.04);
  t.muxOffset = off(0.002, 0.006);
  t.stimOffset = off(0.001, 0.003);
  t.icelOutputOffset = off(0.002, 0.006);
  t.icelFilterGain = 1 + off(0.02, 0.04);
  t.icelFilterOffset = off(0.002, 0.005);
  t.vpelOutputGain = 1 + off(0.02, 0.04);
  t.vpelOutputOffset = off(0.002, 0.006);
}

}  // namespace

void Reset_Kelo40Emu(Kelo40Emu& amp, uint32_t seed, Kelo40EmuParts parts) {
  amp.registers.fill(0);
  amp.pending.fill(0);
  amp.faults = Kelo40EmuFaults{};
  amp.cellSwitch = Kelo40EmuCellSwitch::Bath;
  amp.analog = Kelo40EmuAnalog{};
  // Never 0: xorshift stays there.
  amp.noiseState = (static_cast<uint64_t>(seed) << 1 | 1) * 0x9E3779B97F4A7C15ull;
  std::mt19937 random(seed);
  amp.truth = Kelo40EmuTruth{};
  // The model cell's current-electrode resistor (680 kOhm to 0.1 %): the
  // calibration takes the current probe's gain from it.
  if (parts == Kelo40EmuParts::Trimmed) DrawTrimmed(amp.truth, random);
  else DrawScattered(amp.truth, random);
}

void Command_Kelo40Emu(Kelo40Emu& amp, uint16_t command) {
  const int32_t address = (command >> 8) & 0x3F;
  const uint16_t data = command & 0xFF;
  if (address >= 48) return;
  if (IsLatch(address)) {
    amp.registers[static_cast<size_t>(address)] = data & 0xF;
    amp.registers[static_cast<size_t>(address) + 1] = data >> 4;
    return;
  }
  if (IsDac12Pair(address)) {
    const size_t channel = static_cast<size_t>(address) + ((data & 0x40) != 0 ? 1 : 0);
    const int32_t step = (data >> 4) & 3;
    if (step == 3) {
      amp.registers[channel] = amp.pending[channel];
      return;
    }
    const int32_t shift = 4 * step;
    amp.pending[channel] = static_cast<uint16_t>((amp.pending[channel] & ~(0xF << shift)) | ((data & 0xF) << shift));
    return;
  }
  amp.registers[static_cast<size_t>(address)] = data;
}

bool Standby_Kelo40Emu(const Kelo40Emu& amp) { return (amp.registers[6] & 4) != 0; }

uint16_t StatusWord_Kelo40Emu(const Kelo40Emu& amp) {
  uint16_t word = 0;
  if (amp.faults.highVoltage || HighVoltageOut(amp)) word |= 1u << 9;
  if (Standby_Kelo40Emu(amp) || amp.faults.standbySwitch) word |= 1u << 10;
  return word;
}

bool EepromSelected_Kelo40Emu(const Kelo40Emu& amp) { return (amp.registers[6] & 8) == 0; }

double OffsetDacVolts_Kelo40Emu(const Kelo40Emu& amp, int32_t which) {
  const uint16_t code = amp.faults.stuckOffsetDac[which] ? 4095 : amp.registers[static_cast<size_t>(kOffsetDacs[which])];
  const double volts = code / 4000.0 - 0.512;
  return amp.truth.offsetDacGain[which] * volts + amp.truth.offsetDacOffset[which];
}

void Step_Kelo40Emu(Kelo40Emu& amp, double stimVolts, double testVolts, int64_t nowNs) {
  Kelo40EmuAnalog& a = amp.analog;
  const Kelo40EmuTruth& t = amp.truth;
  // The first step finds the circuit settled.
  const double dt = a.timeNs < 0 ? 1e3 : static_cast<double>(nowNs - a.timeNs) * 1e-9;
  a.timeNs = nowNs;
  const bool active = !Standby_Kelo40Emu(amp);
  const bool inCell =
      amp.cellSwitch == Kelo40EmuCellSwitch::Cell || amp.cellSwitch == Kelo40EmuCellSwitch::CellWithoutCm;
  const bool open = amp.cellSwitch == Kelo40EmuCellSwitch::Open;
  const bool celOff = open || amp.cellSwitch == Kelo40EmuCellSwitch::CelOff;
  // Switched off, the cell's capacitance is the wiring's.
  const double cm = amp.cellSwitch == Kelo40EmuCellSwitch::CellWithoutCm ? 1e-12 : t.cm;

  // Test stimulus (address 2: bit 0 internal, bit 2 not grounded) and the
  // R-pel test current its slope drives through the test capacitance.
  const double ts = Bit(amp, 2, 0) && Bit(amp, 2, 2) ? t.testGain * testVolts + t.testOffset : 0.0;
  a.rpelCurrent = Bit(amp, 2, 1) && dt > 0 && dt < 1 ? t.rpelTestCapacitance * (ts - a.testStim) / dt : 0.0;
  a.testStim = ts;

  const double command = t.stimGain * stimVolts + t.stimOffset;
  if (Bit(amp, 28, 0) || amp.faults.stimFilterOpen) a.stimFiltered = command;
  else Relax(a.stimFiltered, command, t.stimTauFactor / std::max<double>(Reg(amp, 5), 1), dt);

  // The model cell's membrane, charged by the electrodes as they stood.
  const double gCel = celOff ? 0 : 1 / t.rcel;
  const double gComp = open ? 0 : 1 / t.rcomp;
  if (inCell) {
    const double gTotal = 1 / t.rm + gCel + gComp;
    const double in = gCel * (a.celOut - a.celShunt) + gComp * (a.compOut - a.compShunt) + a.rpelCurrent;
    Relax(a.vm, in / gTotal, cm / gTotal, dt);
  } else {
    a.vm = 0;
  }
  const double farEnd = inCell ? a.vm : 0.0;

  // Potential electrode: far end plus the test current through R-pel; an
  // open electrode lets the test current and its input's bias current drive
  // it to the rail.
  const double vpel = Clip(open ? (a.rpelCurrent + kPelInputBias) * 1e12 : farEnd + a.rpelCurrent * t.rpel);

  // Current electrode.
  const Headstage cel{t.celShunt, t.celInput, t.celK, gCel, farEnd};
  const Controller clampCtrl = DecodeController(Reg(amp, 30));
  const bool celDriven = Bit(amp, 2, 3);
  const Loop clamp = MakeLoop(amp, 0, Reg(amp, 30), active, clampCtrl.test ? ts : a.stimFiltered, 33, 32, 13);
  const bool voltageClamp = Bit(amp, 28, 1);
  double celTarget = 0;
  if (!voltageClamp) {
    celTarget = CurrentLoopTarget(clamp, cel, t.icelHeadstageGain, a.celCtrl, celDriven);
  } else if (clamp.on) {
    const double drive = clamp.command + clamp.offset;
    const double actual = clamp.ctrl.actual ? vpel : 0.0;
    if (clamp.ctrl.proportional) {
      celTarget = clamp.gain * (drive - actual);
    } else if (inCell && clamp.ctrl.actual && celDriven) {
      // The integrator pushes the current that brings the membrane to the
      // command within the loop's settling time.
      double alpha = 0, beta = 0;
      ShuntLine(cel, alpha, beta);
      const double current = cm * (drive - a.vm) / clamp.tau + a.vm / t.rm;
      celTarget = (current / gCel + farEnd + beta) / (1 - alpha);
    } else {
      celTarget = Rail(drive - actual, a.celCtrl);
    }
  }
  // Driving an open electrode, an output that reaches the low-voltage rail
  // runs on to the high-voltage one.
  if (open && celDriven && clamp.on && std::fabs(celTarget) >= kRail) {
    celTarget = std::copysign(kHighVoltageRail, celTarget);
  } else {
    celTarget = Clip(celTarget);
  }
  Relax(a.celCtrl, celTarget, clamp.on ? clamp.tau : kProportionalTau, dt);
  a.celOut = celDriven ? a.celCtrl : 0.0;
  {
    double alpha = 0, beta = 0;
    ShuntLine(cel, alpha, beta);
    a.celShunt = alpha * a.celOut + beta;
  }
  const double celActual = !clampCtrl.actual ? 0.0 : voltageClamp ? vpel : t.icelHeadstageGain * a.celShunt;

  // Compensation electrode: on the test stimulus, scaled, while its input
  // test switch (address 36, bit 1) is on.
  const Headstage comp{t.compShunt, t.compInput, t.compK, gComp, farEnd};
  const Controller compCtrl = DecodeController(Reg(amp, 42));
  const double compInput = Bit(amp, 36, 1) ? ts * Reg(amp, 40) / kUnitScale : 0.0;
  const bool compDriven = Bit(amp, 6, 1);
  const Loop compLoop = MakeLoop(amp, 1, Reg(amp, 42), active, compCtrl.test ? ts : compInput, 39, 38, 41);
  Relax(a.compCtrl, Clip(CurrentLoopTarget(compLoop, comp, 1.0, a.compCtrl, compDriven)),
        compLoop.on ? compLoop.tau : kProportionalTau, dt);
  a.compOut = compDriven ? a.compCtrl : 0.0;
  {
    double alpha = 0, beta = 0;
    ShuntLine(comp, alpha, beta);
    a.compShunt = alpha * a.compOut + beta;
  }
  const double compActual = compCtrl.actual ? a.compShunt : 0.0;

  // Cell-current path: sections with test inputs (address 14: bit 0 clear
  // section 1, bit 1 section 2, bit 2 the gain stage), then the gain stage.
  const double icel =
      Clip(t.icelHeadstageGain * a.celShunt + t.pathOffset[kIcel] - OffsetDacVolts_Kelo40Emu(amp, kIcel)) +
      Noise(amp.noiseState);
  const bool highRange = Reg(amp, 16) == 10;
  const double c = highRange ? kFilterHighC : kFilterLowC;
  // The test stimulus routed into the filter (address 36, bit 3) adds to the
  // current there: the hardware leak compensation's leak output.
  const double filterIn = Bit(amp, 36, 3) ? icel + ts : icel;
  StepFilter(amp, Bit(amp, 14, 0) ? filterIn : ts, ts, c, dt);
  if (amp.faults.deadIcelLowRange && !highRange) a.section1 = a.section1Rate = a.section2 = a.section2Rate = 0;
  const double gainIn = Bit(amp, 14, 2) ? ts : t.icelFilterGain * a.section2 + t.icelFilterOffset;
  const double stageGain = (Bit(amp, 14, 3) ? 10.0 : 1.0) * 255.0 / std::max<double>(Reg(amp, 18), 1) * t.icelGainFactor;
  const double imon = Clip(stageGain * gainIn);

  const double vpelMonitor =
      Clip(t.vpelGain * vpel + t.pathOffset[kVpel] - OffsetDacVolts_Kelo40Emu(amp, kVpel)) + Noise(amp.noiseState);
  const double icomp = Clip(a.compShunt + t.pathOffset[kIcomp] - OffsetDacVolts_Kelo40Emu(amp, kIcomp));
  double vcel = 0;
  if (Bit(amp, 6, 0)) {
    vcel = a.compOut + t.pathOffset[kVcomp] - OffsetDacVolts_Kelo40Emu(amp, kVcomp);
    if (Bit(amp, 46, 0)) vcel /= kVcelDisabledDivider;
  } else {
    vcel = a.celOut + t.pathOffset[kVcel] - OffsetDacVolts_Kelo40Emu(amp, kVcel);
    if (Bit(amp, 8, 0) || amp.faults.highVoltage || HighVoltageOut(amp)) vcel /= kVcelDisabledDivider;
  }

  double* m = a.mux;
  m[0] = a.stimFiltered;
  m[1] = vpelMonitor;
  m[2] = icel;
  m[3] = OffsetDacVolts_Kelo40Emu(amp, kVpel);
  m[4] = OffsetDacVolts_Kelo40Emu(amp, kIcel);
  m[5] = OffsetDacVolts_Kelo40Emu(amp, kVcel);
  m[6] = (clamp.ctrl.proportional ? clamp.command - celActual : kPiOffsetDivider * clamp.offset) + Noise(amp.noiseState);
  m[7] = a.celCtrl;
  m[8] = a.section1;
  m[9] = imon;
  m[10] = icomp;
  m[11] = OffsetDacVolts_Kelo40Emu(amp, kIcomp);
  m[12] = OffsetDacVolts_Kelo40Emu(amp, kVcomp);
  m[13] = (compLoop.ctrl.proportional ? compLoop.command - compActual : kPiOffsetDivider * compLoop.offset) +
          Noise(amp.noiseState);
  m[14] = a.compCtrl;
  m[15] = ts;

  a.outputs[static_cast<int32_t>(Kelo40EmuOutput::Vpel)] = Clip(t.vpelOutputGain * vpelMonitor + t.vpelOutputOffset);
  a.outputs[static_cast<int32_t>(Kelo40EmuOutput::Icel)] = Clip(imon + t.icelOutputOffset);
  a.outputs[static_cast<int32_t>(Kelo40EmuOutput::Vcel)] = Clip(vcel) + Noise(amp.noiseState);
  // Address 36 bit 0 set keeps the multiplexer's output internal.
  a.outputs[static_cast<int32_t>(Kelo40EmuOutput::Mux)] =
      Bit(amp, 36, 0) ? Clip(t.muxGain * m[Reg(amp, 34) & 15] + t.muxOffset) : 0.0;
}

double OutputVolts_Kelo40Emu(const Kelo40Emu& amp, Kelo40EmuOutput output) {
  return amp.analog.outputs[static_cast<int32_t>(output)];
}
