// The voltage monitor of an emulated YMP5/YMP16 board: the stimulus as the
// board's V-monitor output gives it, through a gain of the board and its
// output section. Register 29 bit 3 (the extended stimulus range) and
// register 33 bit 0 (the x100 amplifier, which adds a slower section of its
// own) choose the path; the test DAC does not reach it.
#pragma once

#include <cstdint>

// The paths themselves are declared with the other paths (Ymp5ModelEmu.h).

struct Ymp5VmonTruthEmu {
  double gain = 0;          // V-monitor volts per stimulus-DAC volt
  double extRangeGain = 0;  // the extended stimulus range's factor
  double x100Gain = 0;      // the x100 switch's factor: 100 times the command for 10
  double corner = 0;        // Hz, the output section (first order)
  double x100Corner = 0;    // Hz, the x100 amplifier's section (first order)
  double offset = 0;        // V at the output
};

// The board's voltage monitor near its nominal values, from its own seed.
void SeedVmon_Ymp5ModelEmu(Ymp5VmonTruthEmu& truth, uint64_t& state);
