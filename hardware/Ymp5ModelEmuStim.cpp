/*
 * Draws the stimulus filter's constants near their nominal values and builds the voltage-clamp
 * path of multiplexer channels 10 and 11, turning the filter's -3 dB bandwidth into the natural
 * corner that a second-order section takes.
 */
#include "hardware/Ymp5ModelEmuStim.h"

#include <cmath>
#include <cstddef>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"

using ymp5emu::Bit;
using ymp5emu::Near;

void SeedStim_Ymp5ModelEmu(Ymp5StimTruthEmu& t, uint64_t& s) {
  t.filterBandwidth = {Near(s, 100e3, 0.08), Near(s, 10e3, 0.08)};
  t.filterQ = {Near(s, 0.577, 0.03), Near(s, 0.577, 0.03)};
  t.clampCorner = Near(s, 50e3, 0.1);
}

double CornerOfBandwidth_Ymp5ModelEmu(double bandwidth, double q) {
  // |H(x)|^2 = 1 / ((1 - x^2)^2 + (x/q)^2) is one half where
  // x^4 + (1/q^2 - 2) x^2 - 1 = 0.
  const double b = 1 / (q * q) - 2;
  // x2 is the positive root in x^2. For q = 0.577, b ≈ 1.004 and x2 ≈ 0.617, so the corner is
  // about 1.27 times the bandwidth: 10 kHz gives about 12.7 kHz.
  const double x2 = (-b + std::sqrt(b * b + 4)) / 2;
  return bandwidth / std::sqrt(x2);
}

bool StimPath_Ymp5ModelEmu(const Ymp5TruthEmu& t, const std::array<uint16_t, 48>& m, int32_t channel, bool testDac,
                           Ymp5PathEmu& path, double& input) {
  // Returns before writing `input` or `path`, so callers keep their own path in current clamp.
  if (CurrentClamp_Ymp5ModelEmu(m) || OldCCRange_Ymp5ModelEmu(m) >= 0) return false;
  const bool testDacIsSource = Bit(m, 32, 0);
  // Channel 11 only sets the input gain and adds no sections.
  if (channel == 11) {
    input = testDac && testDacIsSource ? t.external.stimInputGain : 0.0;
    return true;
  }
  if (channel != 10) return false;
  // The scaled test DAC in volts of command, as channel 0 shows it, back to
  // the stimulus DAC's volts.
  const double scaled = t.cal.stimScaleGain * ((m[4] & 255) - t.cal.stimScaleNull) * (m[5] & 255) / (255.0 * 255.0) /
                        t.currents.stimulusGain;
  // The stimulus reads -1 per volt. The test DAC counts only while it is the source, and inverted
  // like the stimulus.
  input = testDac ? (testDacIsSource ? -scaled : 0.0) : -1.0;
  if (CCArmed_Ymp5ModelEmu(m)) input = 0;
  // With the switch on, index 1 picks the slower filter, near 10 kHz.
  const std::size_t on = Bit(m, 33, 2) ? 1 : 0;
  path.sections.push_back({CornerOfBandwidth_Ymp5ModelEmu(t.stim.filterBandwidth[on], t.stim.filterQ[on]),
                           t.stim.filterQ[on]});
  path.sections.push_back({t.stim.clampCorner, 0});
  path.sections.push_back({t.vmon.corner, 0});
  return true;
}
