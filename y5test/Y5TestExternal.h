// What lies outside the amplifier board: the cables from the interface's DACs
// to the test and stimulus inputs and from the monitor outputs to the ADCs,
// the external current-clamp stimulus input, and the YMP16's test-DAC
// sample-and-hold. The user has wired the cables the "ExternalTest" dialog
// listed (the sample-and-hold test its own alert's one cable).
#pragma once

#include <cstdint>

#include "y5test/Y5TestRecords.h"

// The channels the connection test uses for one board, chosen by the rack
// it sits in. runs is FALSE for a combination no wiring covers; ccDac is -1
// where the external CC input is not measured.
struct ExternalPlan_Y5TestExternal {
  bool runs;
  int32_t testDac, stimDac;
  int32_t vmonAdc, imon1Adc, imon2Adc;
  int32_t ccDac;
};

// The active board as the connection test sees it.
struct ExternalBoard_Y5TestExternal {
  uint8_t amplKind;  // 2: the YMP5 rack
  int32_t activeBoards;
  bool multiBoard;
  int32_t board;  // within its rack
  bool secondRack;
  // the state's channels, which a full rack of four wires itself
  int32_t vmonAdc, muxAdc, imonAdc;
};

// A board of the second rack reaches the second interface's channels: DACs
// below 4 get 4 added, ADCs below 8 get 8.
ExternalPlan_Y5TestExternal Plan_Y5TestExternal(const ExternalBoard_Y5TestExternal& board);

// The connection test into the external block; TRUE when every step that
// applies succeeded. It ends with the hardware at its power-on values.
bool External_Y5TestExternal(Y5MainResults& main);

// "TestDac-S&H" on the YMP16 kinds; every other kind gets the fixed values
// of a board without the sample-and-hold and nothing is measured.
bool TestDacSH_Y5TestExternal(Y5MainResults& main);
