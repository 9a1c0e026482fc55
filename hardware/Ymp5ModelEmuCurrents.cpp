#include "hardware/Ymp5ModelEmuCurrents.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"

namespace {

using ymp5emu::Bit;
using ymp5emu::Near;

constexpr double kTestCapacitor = 10e-12;

// The switched capacitors of a register's bits, each of its own weight.
template <size_t N>
double Switched(const std::array<double, N>& weights, uint16_t bits) {
  double sum = 0;
  for (size_t i = 0; i < N; ++i) {
    if ((bits >> i & 1) != 0) sum += weights[i];
  }
  return sum;
}

// The gain range the probe-resistor switches choose.
size_t Range(const std::array<uint16_t, 48>& m) {
  const int32_t resistor = (Bit(m, 40, 2) ? 1 : 0) + (Bit(m, 40, 3) ? 2 : 0);
  return resistor == 3 ? 2 : resistor == 2 ? 1 : 0;
}

// The command for the stimulus input: five times as much in the extended
// stimulus range (register 29 bit 3).
double Command(const Ymp5CurrentsTruthEmu& t, const std::array<uint16_t, 48>& m, double stimulusVolts) {
  return stimulusVolts * t.stimulusGain * (Bit(m, 29, 3) ? 5.0 : 1.0);
}

// How far a capacitor has followed the held command after dt.
double Follow(double charged, double command, double dt, double tau) {
  if (!(tau > 0)) return command;
  return command + (charged - command) * std::exp(-dt / tau);
}

}  // namespace

void SeedCurrents_Ymp5ModelEmu(Ymp5CurrentsTruthEmu& t, uint64_t& s) {
  t.feedback = {Near(s, 5e6, 0.02), Near(s, 5e8, 0.02), Near(s, 5e10, 0.02)};
  // Rms noise of about 2 pA at 10 kHz in the medium range, 1 pA at 30 kHz
  // in the high range: inside the C-fast table's noise limits.
  t.noiseDensity = {Near(s, 2e-13, 0.1), Near(s, 2e-14, 0.1), Near(s, 6e-15, 0.1)};
  t.stimulusGain = Near(s, 0.1, 0.01);
  t.amp1Tau = Near(s, 0.3e-6, 0.1);
  t.strayFast = Near(s, 1.2e-12, 0.2);
  t.straySlow = Near(s, 0.8e-12, 0.2);
  t.strayTauIndex = 4;
  // About -1 V per stimulus volt in the medium range at full scale.
  t.gLeak = Near(s, 2e-8, 0.05);
  t.gLeakSwitch = Near(s, 10, 0.05);
}

double CFastAmp1Farads_Ymp5ModelEmu(const Ymp5CFastTruthEmu& t, const std::array<uint16_t, 48>& m) {
  return kTestCapacitor * (t.amp1Dac * (m[9] & 255) / 255.0 + Switched(t.amp1Switch, m[43] & 7));
}

double CFastAmp2Farads_Ymp5ModelEmu(const Ymp5CFastTruthEmu& t, const std::array<uint16_t, 48>& m) {
  return kTestCapacitor * (t.amp2Dac * (m[8] & 255) / 255.0 + Switched(t.amp2Switch, m[37] & 15));
}

double CFastTau_Ymp5ModelEmu(const Ymp5CFastTruthEmu& t, const std::array<uint16_t, 48>& m) {
  return t.tau + Switched(t.tau2Switch, m[36] & 15);
}

double OutputAmpFactor_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) {
  static constexpr double kFactors[4] = {1, 2, 4, 4};
  const int32_t step = (Bit(m, 31, 0) ? 1 : 0) + (Bit(m, 31, 1) ? 2 : 0);
  return kFactors[step] * (Bit(m, 30, 2) ? 1 : 10);
}

double MonitorGain_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& t, const std::array<uint16_t, 48>& m) {
  return t.feedback[Range(m)] * OutputAmpFactor_Ymp5ModelEmu(m);
}

namespace {

// The capacitors followed from where the state left them to timeNs on the
// command held meanwhile; the charge they move waits for the next reading.
void FollowCommand(const Ymp5CFastTruthEmu& cfast, const Ymp5CurrentsTruthEmu& probe,
                   const std::array<uint16_t, 48>& m, int64_t timeNs, bool deadLag, Ymp5ProbeLiveEmu& live) {
  if (timeNs <= live.followedNs) return;
  const double dt = static_cast<double>(timeNs - live.followedNs) * 1e-9;
  const double next1 = Follow(live.charged1, live.command, dt, probe.amp1Tau);
  const double next2 =
      Follow(live.charged2, live.command, dt, deadLag ? probe.amp1Tau : CFastTau_Ymp5ModelEmu(cfast, m));
  const double slowTau = cfast.tau + Switched(cfast.tau2Switch, probe.strayTauIndex);
  const double nextSlow = Follow(live.chargedSlow, live.command, dt, slowTau);
  // The compensation's charge goes into the probe's input against the
  // stray capacitance's.
  live.charge += probe.strayFast * (next1 - live.charged1) + probe.straySlow * (nextSlow - live.chargedSlow) -
                 CFastAmp1Farads_Ymp5ModelEmu(cfast, m) * (next1 - live.charged1) -
                 CFastAmp2Farads_Ymp5ModelEmu(cfast, m) * (next2 - live.charged2);
  live.chargedSlow = nextSlow;
  live.charged1 = next1;
  live.charged2 = next2;
  live.followedNs = timeNs;
}

}  // namespace

double CapacitiveVolts_Ymp5ModelEmu(const Ymp5CFastTruthEmu& cfast, const Ymp5CurrentsTruthEmu& probe,
                                    const std::array<uint16_t, 48>& m, double stimulusVolts, int64_t timeNs,
                                    bool deadLag, Ymp5ProbeLiveEmu& live) {
  const double command = Command(probe, m, stimulusVolts);
  if (live.lastNs < 0 || timeNs <= live.lastNs) {
    if (live.lastNs < 0) {
      live.charged1 = live.charged2 = live.chargedSlow = command;
      live.lastVolts = live.charge = 0;
      live.followedNs = timeNs;
    }
    live.command = command;
    live.lastNs = std::max(live.lastNs, timeNs);
    return live.lastVolts;
  }
  // The command this reading finds has been on since the reading before or
  // since the stimulus DAC last moved, whichever came later: a step a frame
  // makes flows in the interval it was made in, not a reading late.
  live.command = command;
  FollowCommand(cfast, probe, m, timeNs, deadLag, live);
  const double dt = static_cast<double>(timeNs - live.lastNs) * 1e-9;
  live.lastNs = timeNs;
  live.lastVolts = live.charge / dt * MonitorGain_Ymp5ModelEmu(probe, m);
  live.charge = 0;
  return live.lastVolts;
}

void CommandMoves_Ymp5ModelEmu(const Ymp5CFastTruthEmu& cfast, const Ymp5CurrentsTruthEmu& probe,
                               const std::array<uint16_t, 48>& m, double stimulusVolts, int64_t timeNs, bool deadLag,
                               Ymp5ProbeLiveEmu& live) {
  if (live.lastNs < 0) return;
  FollowCommand(cfast, probe, m, timeNs, deadLag, live);
  live.command = Command(probe, m, stimulusVolts);
}

double GLeak_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& t, const std::array<uint16_t, 48>& m) {
  return t.gLeak * (m[22] & 4095) / 4095.0 * (Bit(m, 38, 0) ? t.gLeakSwitch : 1.0);
}

double LeakVolts_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& t, const std::array<uint16_t, 48>& m, double stimulusVolts) {
  return -GLeak_Ymp5ModelEmu(t, m) * Command(t, m, stimulusVolts) * MonitorGain_Ymp5ModelEmu(t, m);
}

double ProbeNoiseVolts_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& probe, const std::array<uint16_t, 48>& m,
                                    double filter1Corner, double normal) {
  return probe.noiseDensity[Range(m)] * std::sqrt(filter1Corner) * normal * MonitorGain_Ymp5ModelEmu(probe, m);
}

void SeedTransients_Ymp5ModelEmu(Ymp5CurrentsTruthEmu& t, uint64_t& s) {
  t.fastBase = {Near(s, 8.2e-6, 0.05), Near(s, 58e-6, 0.05)};
  t.slowBase = {Near(s, 0.1e-3, 0.05), Near(s, 1e-3, 0.05)};
  t.transientScale = Near(s, 0.3, 0.05);
  // The compensation takes a fifth of the monitor's volts off the command
  // at full DAC: the sign and the size the record's nominal kRs stands for.
  t.rsGain = -Near(s, 0.2, 0.05);
  t.rsSwitchGain = Near(s, 10.0, 0.05);
  t.rsTau = {Near(s, 20e-6, 0.1), Near(s, 100e-6, 0.1)};
}

double RsFraction_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& t, const std::array<uint16_t, 48>& m) {
  if (!Bit(m, 38, 1)) return 0;
  return t.rsGain * (m[23] & 4095) / 4095.0 * (Bit(m, 38, 2) ? t.rsSwitchGain : 1.0);
}

bool RsCompPath_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& t, const std::array<uint16_t, 48>& m,
                             Ymp5PathEmu& monitor) {
  if (!Bit(m, 38, 1)) return false;
  const double fraction = RsFraction_Ymp5ModelEmu(t, m);
  monitor.gain *= fraction;
  monitor.offset *= fraction;
  // The probe's current noise stays on the monitor: the model draws it per
  // reading of the monitor's own output, which says nothing of its share in
  // the command.
  monitor.inputNoise = 0;
  // It takes the current ahead of filter 1 and its transient circuits.
  monitor.sections = {{1 / (2 * std::numbers::pi * t.rsTau[Bit(m, 38, 3) ? 1 : 0]), 0}};
  return true;
}

Ymp5TransientEmu Transient_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& t, const std::array<uint16_t, 48>& m,
                                        bool slow) {
  Ymp5TransientEmu e;
  const int32_t amplitudeDac = m[slow ? 3 : 1] & 255, tauDac = m[slow ? 2 : 0] & 255;
  if (amplitudeDac == 128 || tauDac == 0) return e;
  const size_t high = Bit(m, 26, slow ? 3 : 2) ? 1 : 0;
  e.amplitude = t.transientScale * (128 - amplitudeDac) / tauDac;
  e.tau = (slow ? t.slowBase : t.fastBase)[high] * 256 / tauDac;
  return e;
}

void TransientSections_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& t, const std::array<uint16_t, 48>& m,
                                    std::vector<Ymp5SectionEmu>& sections) {
  for (const bool slow : {false, true}) {
    const Ymp5TransientEmu e = Transient_Ymp5ModelEmu(t, m, slow);
    if (!(e.tau > 0)) continue;
    Ymp5SectionEmu lag;
    lag.corner = 1 / (2 * std::numbers::pi * e.tau);
    lag.highPass = 1 - e.amplitude;
    sections.push_back(lag);
  }
}
