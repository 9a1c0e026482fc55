#include "hardware/Ymp5ModelEmuProbe.h"

#include <algorithm>
#include <numbers>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"

using ymp5emu::Bit;
using ymp5emu::Near;
using ymp5emu::Uniform;

void SeedProbe_Ymp5ModelEmu(Ymp5ProbeTruthEmu& t, uint64_t& s) {
  t.feedThrough = Near(s, 0.1875, 0.03);
  for (double& o : t.offset) o = 0.0015 * (2 * Uniform(s) - 1);
  t.test1pF = Near(s, 1.0, 0.05);
  t.test10pF = Near(s, 1.0, 0.05);
  // The low range's feedback resistor is the smallest and the noisiest.
  t.currentNoise = {Near(s, 400e-6, 0.1), Near(s, 250e-6, 0.1), Near(s, 150e-6, 0.1)};
}

int32_t ProbeRange_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) {
  const int32_t code = (m[40] >> 2) & 3;
  if (code == 0) return 0;
  return code == 3 ? 2 : 1;
}

double LowRangeTrimGain_Ymp5ModelEmu(const std::array<uint16_t, 48>& m) {
  if (ProbeRange_Ymp5ModelEmu(m) != 0) return 1;
  return kLowRangeTrimNull_Ymp5ModelEmu / std::max<uint16_t>(m[19] & 4095, 1);
}

double ProbeOutStimulusGain_Ymp5ModelEmu(const Ymp5ProbeTruthEmu& t, double relativeConductance) {
  return t.feedThrough * (1 - 3 * relativeConductance);
}

double ProbeOutTestDacGain_Ymp5ModelEmu(const Ymp5ProbeTruthEmu& t, const std::array<uint16_t, 48>& m) {
  if (!Bit(m, 39, 2) && !Bit(m, 39, 3)) return 0;
  double gain = 0;
  if (Bit(m, 42, 2)) gain += 7.5e-5 * t.test1pF;
  if (Bit(m, 42, 3)) gain += 7.5e-4 * t.test10pF;
  return ProbeRange_Ymp5ModelEmu(m) == 2 ? 1000 * gain : gain;
}

void SeedProbeCircuits_Ymp5ModelEmu(Ymp5ProbeTruthEmu& t, uint64_t& s) {
  // A 10 V square wave of 10 ms swings the output by half a volt; a 0.05 V
  // chirp through the loop's corner stays within a few volts.
  t.integratorSlope = {Near(s, 10, 0.05), Near(s, 10, 0.05)};
  t.autoZeroCorner = Near(s, 0.04, 0.1);
  t.autoZeroQ = Near(s, 0.7, 0.1);
  // Beyond the test DAC's full scale into the probe's test input, within
  // reach of 7.5 V into the output amplifier.
  t.clipLevel = Near(s, 11.6, 0.02);
}

double AutoZeroGain_Ymp5ModelEmu(const Ymp5ProbeTruthEmu& t, int32_t output) {
  return t.integratorSlope[output == 0 ? 0 : 1] * t.autoZeroQ / (2 * std::numbers::pi * t.autoZeroCorner);
}

bool IntegratorPath_Ymp5ModelEmu(const Ymp5ProbeTruthEmu& t, const std::array<uint16_t, 48>& m, int32_t channel,
                                 Ymp5PathEmu& path) {
  if (!Bit(m, 39, 2)) return false;
  int32_t output = -1;
  if (channel == 4 && Bit(m, 42, 2)) output = 0;
  if (channel == 2 && Bit(m, 42, 3)) output = 1;
  if (output < 0) return false;
  path.gain = AutoZeroGain_Ymp5ModelEmu(t, output);
  Ymp5SectionEmu loop;
  loop.corner = t.autoZeroCorner;
  loop.q = t.autoZeroQ;
  loop.lowPass = 0;
  loop.bandPass = 1;
  path.sections.push_back(loop);
  return true;
}
