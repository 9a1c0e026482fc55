// The stimulus side of an emulated YMP5/YMP16 board as the multiplexer shows
// it in voltage clamp:
// - channel 11, the stimulus input's buffer: with the test DAC as the
//   stimulus source (register 32 bit 0) the test DAC reaches it through the
//   input buffer's gain (the stimulus jack's, Ymp5ModelEmuExternal.h);
// - channel 10, the voltage monitor: ten times the command, inverted, so
//   the stimulus DAC (a tenth of a volt of command per volt) shows about -1
//   per volt, and the test DAC as the stimulus source its share through the
//   two scaling DACs (Ymp5ModelEmuCal.h) the same way. Both pass the
//   stimulus filter, a second-order Bessel section whose -3 dB bandwidth is
//   near 10 kHz with its switch on (register 33 bit 2) and near 100 kHz with
//   it off, then the clamp, whose pipette follows the command through a
//   first-order section near 50 kHz, and the V-monitor's output section.
// In current clamp channel 10 keeps what the current-clamp circuits show
// (Ymp5ModelEmuCC.h).
#pragma once

#include <array>
#include <cstdint>

struct Ymp5PathEmu;
struct Ymp5TruthEmu;

struct Ymp5StimTruthEmu {
  std::array<double, 2> filterBandwidth{};  // Hz at -3 dB, switch off and on
  std::array<double, 2> filterQ{};
  double clampCorner = 0;  // Hz
};

// The board's stimulus filter near its nominal values, from its own seed.
void SeedStim_Ymp5ModelEmu(Ymp5StimTruthEmu& truth, uint64_t& state);

// The natural corner of a second-order low-pass section of quality q whose
// gain falls to 1/sqrt(2) at `bandwidth`.
double CornerOfBandwidth_Ymp5ModelEmu(double bandwidth, double q);

// Changes the multiplexer path of channel 10 or 11 in voltage clamp as
// these circuits do, for the test DAC (testDac TRUE) or the stimulus: its
// input gain and sections (no stimulus on channel 10 while the CC path is
// armed, Ymp5ModelEmuCC.h). FALSE (nothing changed) on other channels and
// in current clamp.
bool StimPath_Ymp5ModelEmu(const Ymp5TruthEmu& truth, const std::array<uint16_t, 48>& m, int32_t channel,
                           bool testDac, Ymp5PathEmu& path, double& input);
