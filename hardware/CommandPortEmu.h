// The receiving end of the amplifier command port: a decoder that watches
// one digital output word of an emulated interface and logs every command
// clocked in by the strobe.
//
// Port word bits: bit 15 selects the port (1 the YMP5/YMP16 and QK520
// command port, 0 the YMP4 port), bit 14 is the strobe (held 1, dropped to 0
// for one word), bits 13..0 are the command, and on the JVT21 bit 10 of the
// shared word is the amplifier chip-select line.
//
// The amplifiers' inner working is outside the system; the decoder models
// the plain latch: a command is taken when the strobe returns to 1 after a
// low, with the port bit, command bits and chip-select bit of the word seen
// while the strobe was low. A strobe low seen before any high (the line's
// first word) takes nothing.
#pragma once

#include <cstdint>
#include <vector>

struct CommandPortEntry {
  int64_t timeNs = 0;      // time of the closing (strobe high) word
  uint16_t word = 0;       // the whole word seen while the strobe was low
  bool ympPort = false;    // bit 15: YMP5/YMP16 (or QK520) port; else YMP4 port
  uint16_t command = 0;    // bits 13..0
  bool chipSelect = false; // bit 10 while the strobe was low
};

struct CommandPortEmu {
  bool seenHigh = false;   // a strobe-high word was seen
  bool strobeLow = false;  // inside a strobe
  uint16_t lowWord = 0;
  std::vector<CommandPortEntry> log;
};

void Reset_CommandPortEmu(CommandPortEmu& port);
// One word on the watched output at time `timeNs` (words in time order).
void Output_CommandPortEmu(CommandPortEmu& port, uint16_t word, int64_t timeNs);
