/*
 * Builds the stimulus's path to mux channels 0, 2, 3 and 4 from the board's seeded compensation
 * constants and its register mirror. CFastPath sets the path's gain from DAC fractions and switch
 * weights that the helpers sum, and appends the stimulus filter and one-pole lag sections to
 * whatever sections the path already holds. GSeriesTau supplies channel 3's lag while the C-slow
 * fraction DAC is 0.
 */
#include "hardware/Ymp5ModelEmuCFast.h"

#include <cstddef>
#include <numbers>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"

namespace {

using ymp5emu::Bit;
using ymp5emu::Near;

template <size_t N>
double Sum(const std::array<double, N>& weights, const std::array<bool, N>& on) {
  double sum = 0;
  for (size_t i = 0; i < N; ++i) {
    // Adds the weight of each switch that is on; with every switch off the sum is 0.
    if (on[i]) sum += weights[i];
  }
  return sum;
}

double CFastGain(const Ymp5CFastTruthEmu& t, const std::array<uint16_t, 48>& m, bool deadAmp2Switch8) {
  const std::array<bool, 3> amp1 = {Bit(m, 43, 0), Bit(m, 43, 1), Bit(m, 43, 2)};
  // deadAmp2Switch8 holds the fourth amplitude-2 switch open whatever register 37 bit 3 says.
  const std::array<bool, 4> amp2 = {Bit(m, 37, 0), Bit(m, 37, 1), Bit(m, 37, 2),
                                    Bit(m, 37, 3) && !deadAmp2Switch8};
  // Each DAC contributes its full-scale gain times its low byte over 255, so 128 gives about 0.502
  // of it.
  return t.amp1Dac * (m[9] & 255) / 255.0 + Sum(t.amp1Switch, amp1) + t.amp2Dac * (m[8] & 255) / 255.0 +
         Sum(t.amp2Switch, amp2);
}

std::array<bool, 3> InjectionCaps(const std::array<uint16_t, 48>& m) {
  // The three caps in weight order 1, 2 and 4; both inj1pF and inj10pF are indexed with this same
  // mask.
  return {Bit(m, 42, 0), Bit(m, 42, 1), Bit(m, 43, 3)};
}

void Lag(Ymp5PathEmu& path, double tau) {
  // Converts a time constant into a corner frequency: 5 µs gives about 31.8 kHz; a tau of 0 or
  // less adds no section.
  if (tau > 0) path.sections.push_back({1 / (2 * std::numbers::pi * tau), 0});
}

}  // namespace

// The series conductance's range: switch 2 (register 35 bit 2) before
// switch 1 (bit 1) chooses the resistor, and switch 4 (bit 3) puts one more
// in series, lengthening the time constant as much as it does alone.
double GSeriesTau_Ymp5ModelEmu(const Ymp5CFastTruthEmu& t, const std::array<uint16_t, 48>& m) {
  size_t range = 0;
  if (Bit(m, 35, 1)) range = 2;
  // Bit 2 overrides bit 1, and range stays 0 when neither bit is set.
  if (Bit(m, 35, 2)) range = 3;
  double tau = t.gSeriesTau[range];
  if (Bit(m, 35, 3)) tau *= t.gSeriesTau[1] / t.gSeriesTau[0];
  // A DAC of 0 counts as 1 so that the division stays finite; 410 gives the table's value and 820
  // halves it, so bit 1 alone at 820 gives gSeriesTau[2] / 2, about 200 µs.
  const double dac = m[21] > 0 ? m[21] : 1;
  return tau * 410 / dac;
}

void SeedCFast_Ymp5ModelEmu(Ymp5CFastTruthEmu& t, uint64_t& s) {
  // The constants are drawn in a fixed order from the one state, so reordering them changes every
  // later constant for a given seed.
  t.amp1Dac = Near(s, 0.5, 0.05);
  t.amp1Switch = {Near(s, 0.1, 0.05), Near(s, 0.2, 0.05), Near(s, 0.4, 0.05)};
  t.amp2Dac = Near(s, 0.05, 0.05);
  t.amp2Switch = {Near(s, 0.01, 0.05), Near(s, 0.02, 0.05), Near(s, 0.04, 0.05), Near(s, 0.08, 0.05)};
  t.highRange = Near(s, 1.0, 0.05);
  t.tau = Near(s, 5e-6, 0.1);
  t.tau2Switch = {Near(s, 2e-6, 0.1), Near(s, 4e-6, 0.1), Near(s, 8e-6, 0.1), Near(s, 16e-6, 0.1)};
  t.inj1pF = {Near(s, 0.1, 0.05), Near(s, 0.2, 0.05), Near(s, 0.4, 0.05)};
  t.inj10pF = {Near(s, 0.01, 0.05), Near(s, 0.02, 0.05), Near(s, 0.04, 0.05)};
  t.cslowDac = Near(s, 0.5, 0.05);
  t.cslowSwitch = {Near(s, 0.05, 0.05), Near(s, 0.1, 0.05), Near(s, 0.2, 0.05), Near(s, 0.4, 0.05),
                   Near(s, 0.8, 0.05)};
  // About eight samples of each range's sampling interval.
  t.gSeriesTau = {Near(s, 40e-6, 0.1), Near(s, 120e-6, 0.1), Near(s, 400e-6, 0.1), Near(s, 4e-3, 0.1)};
  t.rsFactorTau = Near(s, 800e-6, 0.1);
  t.leak = Near(s, 0.02, 0.1);
  t.stimFilterCorner = Near(s, 10e3, 0.05);
}

bool CFastPath_Ymp5ModelEmu(const Ymp5CFastTruthEmu& t, const std::array<uint16_t, 48>& m, int32_t channel,
                            bool deadAmp2Switch8, Ymp5PathEmu& path) {
  // Any other channel returns false and leaves path untouched.
  if (channel != 0 && channel != 2 && channel != 3 && channel != 4) return false;
  // The stimulus filter section comes before any channel's own lag.
  if (Bit(m, 33, 2)) path.sections.push_back({t.stimFilterCorner, 0});
  const std::array<bool, 3> caps = InjectionCaps(m);
  switch (channel) {
    case 0: path.gain = 1; break;
    case 2:
      // The same C-fast gain reaches channel 2 only while register 29 bit 2 is set, scaled by
      // highRange.
      path.gain = t.leak + Sum(t.inj10pF, caps) + (Bit(m, 29, 2) ? t.highRange * CFastGain(t, m, deadAmp2Switch8) : 0);
      Lag(path, t.tau);
      break;
    case 3: {
      const std::array<bool, 5> on = {Bit(m, 34, 0), Bit(m, 34, 1), Bit(m, 34, 2), Bit(m, 34, 3), Bit(m, 35, 0)};
      // The C-slow output inverts: it drives the current that cancels the
      // cell's.
      path.gain = -(t.leak + t.cslowDac * (m[20] & 4095) / 4095.0 + Sum(t.cslowSwitch, on));
      // Fraction DAC 170 gives rsFactorTau × 85 / 170, half its seeded value.
      Lag(path, (m[7] & 255) > 0 ? t.rsFactorTau * 85 / (m[7] & 255) : GSeriesTau_Ymp5ModelEmu(t, m));
      break;
    }
    case 4: {
      path.gain = t.leak + Sum(t.inj1pF, caps) + CFastGain(t, m, deadAmp2Switch8);
      double tau = t.tau;
      // The check reads register 37's raw bits, so a set bit 3 lengthens tau even when
      // deadAmp2Switch8 removes that switch's gain.
      if ((m[37] & 15) != 0) {
        const std::array<bool, 4> on = {Bit(m, 36, 0), Bit(m, 36, 1), Bit(m, 36, 2), Bit(m, 36, 3)};
        tau += Sum(t.tau2Switch, on);
      }
      Lag(path, tau);
      break;
    }
    default: break;
  }
  return true;
}
