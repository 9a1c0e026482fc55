#include "hardware/LightSourceEmu.h"

#include "hardware/EmuClock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFullScale = 10.0;
constexpr double kCodes = 32768.0;
constexpr double kFloor = 200.0;

struct State {
  std::vector<LightOutput_LightSourceEmu> log;
  std::vector<LightPeak_LightSourceEmu> peaks;
  uint16_t word = 0;
};
State S;

}  // namespace

void Reset_LightSourceEmu() { S = State{}; }

void SetPeaks_LightSourceEmu(const std::vector<LightPeak_LightSourceEmu>& peaks) { S.peaks = peaks; }

void SetDac_LightSourceEmu(int32_t channel, double volts) {
  S.log.push_back({Tick_EmuClock(), false, channel, volts});
}

void SetDigital_LightSourceEmu(uint16_t word) {
  S.word = word;
  S.log.push_back({Tick_EmuClock(), true, 0, static_cast<double>(word)});
}

uint16_t DigitalWord_LightSourceEmu() { return S.word; }

void Wait_LightSourceEmu(double seconds) {
  if (seconds > 0.0) AdvanceClock_EmuClock(static_cast<int64_t>(std::llround(seconds * 1e9)));
}

const std::vector<LightOutput_LightSourceEmu>& Log_LightSourceEmu() { return S.log; }

int16_t Emission_LightSourceEmu(double volts) {
  double value = kFloor;
  for (const LightPeak_LightSourceEmu& p : S.peaks) {
    const double x = (volts - p.volts) / p.width;
    value += p.height * std::exp(-0.5 * x * x);
  }
  return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

int16_t DacCode_LightSourceEmu(double volts) {
  return static_cast<int16_t>(std::clamp(std::lround(volts / kFullScale * kCodes), -32768L, 32767L));
}

std::vector<int16_t> Scan_LightSourceEmu(const std::vector<int16_t>& output, double interval) {
  std::vector<int16_t> input;
  input.reserve(output.size());
  // The emission follows the monochromator within one sample: the input
  // taken with a sample shows the voltage of the sample before.
  double volts = 0.0;
  for (int16_t code : output) {
    input.push_back(Emission_LightSourceEmu(volts));
    volts = code * kFullScale / kCodes;
  }
  Wait_LightSourceEmu(interval * static_cast<double>(output.size()));
  return input;
}
