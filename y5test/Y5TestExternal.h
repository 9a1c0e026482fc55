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

// The interface's digital lines as the system uses them. No step of the
// full run calls these; each refuses, with a line on the test output, while
// the interface is closed, where every bit would read 0 and a loop-back
// without a cable would look like a fault of the lines.
//
// The whole digital test into the digital-I/O result: the user port's
// loop-back, then the TLK19's or a YMP5/N rack's latching.
bool DigitalIO_Y5TestExternal(Y5MainResults& main);
// Loop-back of the output port (9 amplifier, 8 user) to the input port
// (17 amplifier, 16 user) for bits 0 to lastBit; a line per wrong bit and
// the summary "is OK. " or "is NOT ok. ".
bool DigitalBits_Y5TestExternal(int32_t lastBit, bool outAmplifier, bool inAmplifier);
// The TLK19's detection (output bit 15 toggles input bit 14) and its
// latching of bits 0 to 13.
bool TestTLK19_Y5TestExternal();
// A test plug's read-back of outputs 0 to 7 on one analog input:
// V = V0 (18 - k) / 20 for bit k.
void DigitalIOAnalog_Y5TestExternal(Y5MainResults& main);
// The analog input the read-back plug goes on: 6 with several boards, else 0.
int32_t ReadBackInput_Y5TestExternal(const Y5MainResults& main);
// The bit a read-back voltage stands for; -1 outside 0 to 15.
int32_t ReadBackBit_Y5TestExternal(double volts, double v0);
