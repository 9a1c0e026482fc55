/*
 * Keeps one global light-source state under a mutex: the output log, the emission peaks, the last
 * digital word and the monochromator voltage. Direct outputs are logged at the emulated clock's
 * tick, while interface frames are logged only when their voltage changes. The emission is a floor
 * plus one Gaussian per peak, rounded and clamped to 16 bits, and Fluorescence turns it into
 * volts. Scan computes its readings from the codes it is given, then advances emulated time once
 * for the whole scan.
 */
#include "hardware/LightSourceEmu.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "hardware/EmuClock.h"

namespace {

constexpr double kFullScale = 10.0;
constexpr double kCodes = 32768.0;
// The emission in AD codes far from every peak.
constexpr double kFloor = 200.0;

struct LightState {
  std::vector<LightOutput_LightSourceEmu> log;
  std::vector<LightPeak_LightSourceEmu> peaks;
  uint16_t word = 0;
  double monochromator = 0.0;  // volts
  bool driven = false;         // an interface output set the monochromator last
};
std::mutex gLightMutex;
LightState gLight;

int16_t EmissionAt(double volts) {
  double value = kFloor;
  for (const LightPeak_LightSourceEmu& p : gLight.peaks) {
    const double x = (volts - p.volts) / p.width;
    value += p.height * std::exp(-0.5 * x * x);
  }
  // Rounds, then clamps to the 16-bit range: a floor of 200 plus a 40000-code peak read at its
  // centre gives 40200, which clamps to 32767.
  return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

}  // namespace

void Reset_LightSourceEmu() {
  std::lock_guard<std::mutex> lock(gLightMutex);
  gLight = LightState{};
}

void SetPeaks_LightSourceEmu(const std::vector<LightPeak_LightSourceEmu>& peaks) {
  std::lock_guard<std::mutex> lock(gLightMutex);
  gLight.peaks = peaks;
}

void SetDac_LightSourceEmu(int32_t channel, double volts) {
  std::lock_guard<std::mutex> lock(gLightMutex);
  gLight.monochromator = volts;
  // Clearing this makes the next interface drive log even at the same voltage.
  gLight.driven = false;
  gLight.log.push_back({Tick_EmuClock(), false, channel, volts});
}

void DriveMonochromator_LightSourceEmu(int32_t channel, double volts, int64_t timeNs) {
  std::lock_guard<std::mutex> lock(gLightMutex);
  // Only a repeat of an interface's own last voltage is dropped.
  if (gLight.driven && volts == gLight.monochromator) return;
  gLight.monochromator = volts;
  gLight.driven = true;
  gLight.log.push_back({timeNs, false, channel, volts, true});
}

void SetDigital_LightSourceEmu(uint16_t word) {
  std::lock_guard<std::mutex> lock(gLightMutex);
  gLight.word = word;
  gLight.log.push_back({Tick_EmuClock(), true, 0, static_cast<double>(word)});
}

uint16_t DigitalWord_LightSourceEmu() {
  std::lock_guard<std::mutex> lock(gLightMutex);
  return gLight.word;
}

void Wait_LightSourceEmu(double seconds) {
  // 0.5 s advances the clock by 500000000 ns; zero or negative waits change nothing.
  if (seconds > 0.0) AdvanceClock_EmuClock(static_cast<int64_t>(std::llround(seconds * 1e9)));
}

std::vector<LightOutput_LightSourceEmu> Log_LightSourceEmu() {
  std::lock_guard<std::mutex> lock(gLightMutex);
  return gLight.log;
}

int16_t Emission_LightSourceEmu(double volts) {
  std::lock_guard<std::mutex> lock(gLightMutex);
  return EmissionAt(volts);
}

double Fluorescence_LightSourceEmu() {
  std::lock_guard<std::mutex> lock(gLightMutex);
  return EmissionAt(gLight.monochromator) * kFullScale / kCodes;
}

int16_t DacCode_LightSourceEmu(double volts) {
  // 2.5 V gives 8192; 10 V would give 32768 and clamps to 32767.
  return static_cast<int16_t>(std::clamp(std::lround(volts / kFullScale * kCodes), -32768L, 32767L));
}

std::vector<int16_t> Scan_LightSourceEmu(const std::vector<int16_t>& output, double interval) {
  std::vector<int16_t> input;
  input.reserve(output.size());
  {
    std::lock_guard<std::mutex> lock(gLightMutex);
    // The emission follows the monochromator within one sample: the input
    // taken with a sample shows the voltage of the sample before.
    double volts = 0.0;
    for (int16_t code : output) {
      input.push_back(EmissionAt(volts));
      volts = code * kFullScale / kCodes;
    }
  }
  // The scan leaves the monochromator voltage and the log unchanged; 100 codes at 0.001 s advance
  // the clock by 0.1 s.
  Wait_LightSourceEmu(interval * static_cast<double>(output.size()));
  return input;
}
