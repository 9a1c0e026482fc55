// A probe selector box on the interface's word-wise digital port (the YMP4
// port: command words with bit 15 clear, clocked by the strobe): it switches
// each board of the rack it serves between up to 16 probes, puts the
// selected probe's holding potential out through its own 12-bit DAC, and
// carries a small 93C46-type EEPROM with its identity text.
//
// Words (bits 13..0 of the latched command):
//   bit 6 set: EEPROM word, bit 11 the EEPROM line level;
//   bit 7 set: DAC word, bits 8..11 a nibble and bits 12..13 its number
//     (0 lowest); number 3 loads the three collected nibbles into the DAC
//     of the board the last position word addressed;
//   neither: position word, bits 8..11 the position index, bits 12..13 the
//     board.
// Bits 0..5 are the user's digital lines and do not concern the box. A word
// with both bits 6 and 7 set is taken as an EEPROM word.
//
// The DAC: 2048 is 0 V, 10240 units per volt, inverted (units = 2048 -
// 10240 x volts); 12 bits, so a value beyond 0..4095 cannot reach it.
// The EEPROM: selected while the level is high and the interface's chip
// select line (bit 10 of the EEPROM's output port) is high; clock and data
// in on bits 9 and 8 of that port, data out on bit 14 of the input port.
#pragma once

#include "hardware/Eeprom93C46Emu.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr int32_t kBoards_SelectorBoxEmu = 4;

struct SelectorBoxEmu {
  std::array<int32_t, kBoards_SelectorBoxEmu> position{};    // position index per board
  std::array<uint16_t, kBoards_SelectorBoxEmu> dacUnits{};   // loaded DAC value per board
  std::array<int32_t, kBoards_SelectorBoxEmu> dacLoads{};    // loads taken per board
  uint16_t pending = 0;       // nibbles collected for the next load
  int32_t lastBoard = 0;      // board of the last position word
  bool eepromLevel = false;
  int32_t words = 0;          // commands taken
  Eeprom93C46Emu eeprom;
};

// Positions 0, DACs at 2048 (0 V), EEPROM erased.
void Reset_SelectorBoxEmu(SelectorBoxEmu& box);
// The identity text written into the EEPROM from address 0, zero-ended.
void SetText_SelectorBoxEmu(SelectorBoxEmu& box, const std::string& text);
void Command_SelectorBoxEmu(SelectorBoxEmu& box, uint16_t command);
// The holding potential the box puts on a board's selected probe.
double HoldingVolts_SelectorBoxEmu(const SelectorBoxEmu& box, int32_t board);
