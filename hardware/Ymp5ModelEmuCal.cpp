/*
 * Seeds the calibration circuits' constants and applies them to the multiplexer paths: the
 * probe-offset and pipette-offset DACs' offsets, the test DAC's gain into the current monitor or
 * the command, and filter 2's first section on channel 8. CalPath adds to path's offset and
 * sections and overwrites input only where the test DAC drives the channel.
 */
#include "hardware/Ymp5ModelEmuCal.h"

#include <cstddef>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"

namespace {

using ymp5emu::Bit;
using ymp5emu::Near;
using ymp5emu::Uniform;

bool CurrentMonitor(int32_t channel) { return channel == 7 || channel == 8 || channel == 14; }

}  // namespace

void SeedCal_Ymp5ModelEmu(Ymp5CalTruthEmu& t, uint64_t& s) {
  // Nulls close to the DACs' middle, so that a board that was never
  // calibrated shows offsets of a millivolt or two.
  for (double& null : t.probeOffsetNull) null = 2048 + 10 * (2 * Uniform(s) - 1);
  t.probeOffsetPerUnit = Near(s, 0.15e-3, 0.05);
  t.vpOffsetNull = 2048 + 10 * (2 * Uniform(s) - 1);
  t.vpOffsetPerUnit = Near(s, 1 / 10240.0, 0.05);
  t.stimScaleNull = Near(s, 128, 0.05);
  t.stimScaleGain = Near(s, -0.1, 0.05);
  t.inj1pF = Near(s, 1e-12, 0.1);
  t.inj10pF = Near(s, 10e-12, 0.1);
}

void SeedPipetteOffsets_Ymp5ModelEmu(Ymp5CalTruthEmu& t, uint64_t& s) {
  // One offset per gain range, within 2 mV of 0.
  for (double& offset : t.pipetteOffset) offset = 0.002 * (2 * Uniform(s) - 1);
}

double PipetteVolts_Ymp5ModelEmu(const Ymp5CalTruthEmu& t, const std::array<uint16_t, 48>& m) {
  // DAC 2148 against a null of 2048 gives 100 / 10240 ≈ 9.8 mV, before the range's own offset is
  // added.
  const double dac = t.vpOffsetPerUnit * ((m[16] & 4095) - t.vpOffsetNull);
  return dac + t.pipetteOffset[static_cast<std::size_t>(ProbeRange_Ymp5ModelEmu(m))];
}

void CalPath_Ymp5ModelEmu(const Ymp5TruthEmu& truth, const std::array<uint16_t, 48>& m, int32_t channel,
                          bool testDac, Ymp5PathEmu& path, double& input) {
  const Ymp5CalTruthEmu& t = truth.cal;
  if (CurrentMonitor(channel)) {
    const int32_t range = ProbeRange_Ymp5ModelEmu(m);
    path.offset += t.probeOffsetPerUnit * ((m[17] & 4095) - t.probeOffsetNull[static_cast<std::size_t>(range)]);
    const bool one = Bit(m, 42, 2), ten = Bit(m, 42, 3);
    // Channel 8 never takes the test injection; only channels 7 and 14 do.
    if (testDac && Bit(m, 39, 2) && (one || ten) && channel != 8) {
      const double farads = (one ? t.inj1pF : 0) + (ten ? t.inj10pF : 0);
      // In the low range the current passes through the monitor gain and the trim; the other
      // ranges use the fixed 5e10 per farad, with the sign inverted and register 29 bit 3
      // multiplying by 5.
      const double voltsPerAmp = range == 0 ? kTestRamp_Ymp5ModelEmu * MonitorGain_Ymp5ModelEmu(truth.currents, m) *
                                                  LowRangeTrimGain_Ymp5ModelEmu(m)
                                            : 5e10;
      input = -voltsPerAmp * farads * (Bit(m, 29, 3) ? 5.0 : 1.0);
    }
    if (channel == 8) {
      // Scales input whatever its source, including a value the caller set, and places the corner
      // at hzPerUnit[0] times register 10.
      input *= truth.filter2.gain;
      path.sections.push_back({truth.filter2.hzPerUnit[0] * m[10], truth.filter2.q[0]});
    }
    return;
  }
  // Channels other than 0 and the current monitor leave path and input unchanged.
  if (channel != 0) return;
  path.offset += t.vpOffsetPerUnit * ((m[16] & 4095) - t.vpOffsetNull);
  if (testDac && Bit(m, 32, 0)) {
    // With register 4 equal to the null, the input is 0; at (null + 255, 255) it equals
    // stimScaleGain.
    input = t.stimScaleGain * ((m[4] & 255) - t.stimScaleNull) * (m[5] & 255) / (255.0 * 255.0);
  }
}
