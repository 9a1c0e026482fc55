#include "hardware/Ymp5ModelEmuHF.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "hardware/Ymp5ModelEmuCC.h"
#include "hardware/Ymp5ModelEmuDraw.h"
#include "hardware/Ymp5ModelEmuProbe.h"

namespace {

using ymp5emu::Bit;
using ymp5emu::Near;
using ymp5emu::Uniform;

// A range's planted DACs as registers: what the board's transient circuits
// give at them are the probe's own exponentials.
std::array<uint16_t, 48> PlantedDacs(const Ymp5HFRangeTruthEmu& h) {
  std::array<uint16_t, 48> m{};
  m[0] = h.fastTauDac;
  m[1] = h.fastAmpDac;
  m[2] = h.slowTauDac;
  m[3] = h.slowAmpDac;
  m[26] = static_cast<uint16_t>((h.fastHigh ? 4 : 0) | (h.slowHigh ? 8 : 0));
  return m;
}

// An integer between lo and hi.
int32_t Between(uint64_t& s, int32_t lo, int32_t hi) {
  return lo + static_cast<int32_t>(Uniform(s) * (hi - lo + 1)) % (hi - lo + 1);
}

// The output amplifier's gain: 1, 2 or 4 with the decade switch, else 10, 20
// or 40.
double OutputAmpGain(const std::array<uint16_t, 48>& m) {
  const double step = Bit(m, 31, 1) ? 4 : Bit(m, 31, 0) ? 2 : 1;
  return Bit(m, 30, 2) ? step : 10 * step;
}

// A first-order low-pass that followed `input` for dt.
void Follow(double& state, double input, double dt, double tau) {
  if (dt > 0 && tau > 0) state += (1 - std::exp(-dt / tau)) * (input - state);
}

constexpr double kStockedTrim[2] = {619, 1480};

}  // namespace

void SeedHF_Ymp5ModelEmu(Ymp5HFTruthEmu& t, uint64_t& s) {
  for (size_t r = 0; r < t.range.size(); ++r) {
    Ymp5HFRangeTruthEmu& h = t.range[r];
    // Compensated, the range has its nominal gain at the gain-trim DAC
    // the driver's nominal record stocks (619 medium, 1480 high).
    h.gain = Near(s, kStockedTrim[r] / 4095.0, 0.05);
    h.mainShare = Near(s, 1.0, 0.12);
    h.mainTau = Near(s, r == 0 ? 200e-6 : 600e-6, 0.1);
    // Fast about 44 to 54 us on the 8.2 us base, slow about 2.1 to 4.2 ms
    // on the 1 ms base: time-constant DACs below 128, where the model's
    // amplitude limits hold the amplitudes as the DACs do; amplitudes a DAC
    // can give, of either sign. The fast one stays below the 58 us from
    // which the calibration takes the other base, where its DAC could not
    // give the amplitude; and it is long enough to leave a trace at the first
    // compressed point, 80 us into the half period, where the search sees it.
    h.fastHigh = false;
    h.fastTauDac = static_cast<uint8_t>(Between(s, 39, 48));
    h.slowHigh = true;
    h.slowTauDac = static_cast<uint8_t>(Between(s, 60, 120));
    // Large enough to stand out of what filter 1 and the multiplexer's
    // delay leave on the first points, within the third the DACs can give.
    const double fast = Near(s, 0.22, 0.25) * (Uniform(s) < 0.5 ? -1 : 1);
    const double slow = Near(s, 0.12, 0.3) * (Uniform(s) < 0.5 ? -1 : 1);
    h.fastAmpDac = static_cast<uint8_t>(std::lround(128 - fast * 3 * h.fastTauDac));
    h.slowAmpDac = static_cast<uint8_t>(std::lround(128 - slow * 3 * h.slowTauDac));
  }
}

void SeedHFNetworks_Ymp5ModelEmu(Ymp5HFTruthEmu& t, uint64_t& s) {
  // At full gain-trim DAC the networks' constants are the main time
  // constants' bases of the two ranges, 22 us and 330 us.
  t.networkTau = {Near(s, 22e-6, 0.1), Near(s, 330e-6, 0.1)};
}

double PlantedFastTau_Ymp5ModelEmu(const Ymp5HFTruthEmu& t, const Ymp5CurrentsTruthEmu& circuits, int32_t range) {
  return Transient_Ymp5ModelEmu(circuits, PlantedDacs(t.range[range == 2 ? 1 : 0]), false).tau;
}

double PlantedSlowTau_Ymp5ModelEmu(const Ymp5HFTruthEmu& t, const Ymp5CurrentsTruthEmu& circuits, int32_t range) {
  return Transient_Ymp5ModelEmu(circuits, PlantedDacs(t.range[range == 2 ? 1 : 0]), true).tau;
}

double MonitorTrimGain_Ymp5ModelEmu(const Ymp5HFTruthEmu& t, const std::array<uint16_t, 48>& m) {
  const int32_t range = ProbeRange_Ymp5ModelEmu(m);
  if (range == 0) return 1;
  const Ymp5HFRangeTruthEmu& h = t.range[range == 2 ? 1 : 0];
  return h.gain * h.mainShare * 4095.0 / std::max<uint16_t>(m[19] & 4095, 1);
}

bool HFActive_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) {
  return (m[41] & 15) == 14 && Bit(m, 39, 2) && (Bit(m, 42, 2) || Bit(m, 42, 3)) &&
         ProbeRange_Ymp5ModelEmu(m) != 0 && !CurrentClamp_Ymp5ModelEmu(m);
}

double HFVolts_Ymp5ModelEmu(const Ymp5HFTruthEmu& t, const Ymp5CurrentsTruthEmu& circuits,
                            const std::array<uint16_t, 48>& m, double x, int64_t timeNs, Ymp5HFLiveEmu& live) {
  const bool high = ProbeRange_Ymp5ModelEmu(m) == 2;
  const Ymp5HFRangeTruthEmu& h = t.range[high ? 1 : 0];
  const std::array<uint16_t, 48> planted = PlantedDacs(h);
  const Ymp5TransientEmu probeFast = Transient_Ymp5ModelEmu(circuits, planted, false);
  const Ymp5TransientEmu probeSlow = Transient_Ymp5ModelEmu(circuits, planted, true);
  const Ymp5TransientEmu compFast = Transient_Ymp5ModelEmu(circuits, m, false);
  const Ymp5TransientEmu compSlow = Transient_Ymp5ModelEmu(circuits, m, true);
  const double share = (m[18] & 4095) / 2048.0;
  const double hf = Bit(m, 27, high ? 1 : 0) ? h.mainShare : 0.0;
  const double gain = h.gain * 4095.0 / std::max<uint16_t>(m[19] & 4095, 1);
  if (!live.valid) {
    // Switched on, the circuit starts settled on the input it has.
    const double settled = x / (1 + probeFast.amplitude + probeSlow.amplitude);
    live.lastProbe = live.probeFast = live.probeSlow = live.main = settled;
    live.lastMain = live.compFast = live.compSlow = gain * share * settled;
    live.lastNs = timeNs;
    live.valid = true;
  }
  const double dt = timeNs > live.lastNs ? static_cast<double>(timeNs - live.lastNs) * 1e-9 : 0.0;
  Follow(live.probeFast, live.lastProbe, dt, probeFast.tau);
  Follow(live.probeSlow, live.lastProbe, dt, probeSlow.tau);
  Follow(live.main, live.lastProbe, dt, h.mainTau);
  Follow(live.compFast, live.lastMain, dt, compFast.tau);
  Follow(live.compSlow, live.lastMain, dt, compSlow.tau);
  live.lastNs = timeNs;
  const double probe = x - probeFast.amplitude * live.probeFast - probeSlow.amplitude * live.probeSlow;
  const double main = gain * (share * live.main + hf * (probe - live.main));
  live.lastProbe = probe;
  live.lastMain = main;
  const double out = main + compFast.amplitude * live.compFast + compSlow.amplitude * live.compSlow;
  return OutputAmpGain(m) * (high ? 100.0 : 1.0) * out;
}

double HFNetworksVolts_Ymp5ModelEmu(const Ymp5HFTruthEmu& t, const std::array<uint16_t, 48>& m, double x,
                                    int64_t timeNs, Ymp5HFNetworksLiveEmu& live) {
  if (!live.valid) {
    // Switched on, the networks start from a settled node.
    live = {true, timeNs, timeNs, x, x};
  } else if (timeNs > live.lastNs) {
    live.beforeNs = live.lastNs;
    live.before = live.last;
    live.lastNs = timeNs;
  }
  live.last = x;
  if (live.lastNs <= live.beforeNs) return x;
  double tau = 0;
  for (size_t k = 0; k < t.networkTau.size(); ++k) {
    if (Bit(m, 27, static_cast<int32_t>(k))) tau += t.networkTau[k];
  }
  tau *= 4095.0 / std::max<uint16_t>(m[19] & 4095, 1);
  return x + tau * (x - live.before) / (static_cast<double>(live.lastNs - live.beforeNs) * 1e-9);
}
