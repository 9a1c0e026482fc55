// Filter 2 of an emulated YMP5/YMP16 board: two second-order low-pass
// sections behind the current monitor, each with its corner at its DAC pair's
// value (registers 10 and 12) times a constant of the board, on the I-monitor
// output. Its source (register 31 bit 2: the current monitor
// behind filter 1; bit 3: the multiplexer's output; register 44 bit 2: the
// voltage monitor) and register 39 bit 0 (high Q on the second section)
// choose the path. The older circuit's high Q stays below 1, the newer's
// lies well above. Register 6 (the filter-2 offset DAC) moves the output's
// offset, 128 none. The multiplexer's channel 8 carries filter 2's input,
// the current monitor inverted: the filter inverts it back, so that the
// I-monitor output has the current monitor's sign. Every board drives its
// own I-monitor output, whichever board the latch selects; its source from
// the multiplexer is modelled for the selected board.
#pragma once

#include <cstdint>

// The paths themselves are declared with the other paths (Ymp5ModelEmu.h).

struct Ymp5Filter2TruthEmu {
  double hzPerUnit[2] = {};  // corner per DAC unit of each section
  double q[2] = {};          // the sections' Q in the normal response
  double highQ = 0;          // the second section's Q with high Q on
  bool original = false;     // the older circuit
  double gain = 0;
  double offsetPerUnit = 0;  // V per offset-DAC unit from 128
  // V at the output with the offset DAC at 128, its input at 0: none on a
  // seeded board; a test sets one for the offset DAC to take off.
  double offset = 0;
};

// The board's filter 2 near its nominal values, from its own seed.
void SeedFilter2_Ymp5ModelEmu(Ymp5Filter2TruthEmu& truth, uint64_t& state, bool original);
