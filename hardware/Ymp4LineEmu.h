// An emulated YMP4/OVZ4 amplifier on the interface's digital lines: it takes
// the commands the command-port decoder latched on the YMP4 port (bit 15
// clear) and answers with its status word, as the amplifier puts it on the
// digital input.
//
// Commands (bits 13..0 of the latched word; bit 13 set for settings): bits
// 12 and 11 choose the register (00 gain step or, with bit 5, filter; 10
// gain range; 01 recording mode; 11 remote, bit 13 then meaning "on"). A
// value of up to four bits is read from word bits 10, 9, 7, 6 (value bits
// 0..3). Range: bit 9 low, bit 10 high, neither medium.
// Status word: bit 0 high range, bit 1 low range, bits 2..4 gain step,
// bits 5..7 mode code + 1, bit 10 remote, bits 11..14 filter code.
// Variants: the OVZ4 ('D') echoes the interface's digital output 8 on input
// 9; the early YMP4 ('A') has no low gain range in current clamp (mode code
// 3 or above), so a low-range word there leaves the range as it is.
// A turn of the mode switch on the front panel can be set for a moment of
// the emulated clock (`EmuClock`): from then on the amplifier reads in that
// mode, until a mode command sets another.
#pragma once

#include "hardware/CommandPortEmu.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class Ymp4EmuRange : uint8_t { Medium = 0, Low = 1, High = 2 };

struct Ymp4LineEmu {
  Ymp4EmuRange range = Ymp4EmuRange::Medium;
  uint8_t step = 0;
  uint8_t modeCode = 2;     // voltage clamp
  uint8_t filterCode = 12;  // filter index 11 + 1
  bool remote = false;
  char version = 'B';       // 'A', 'B' (YMP4) or 'D' (OVZ4)
  int32_t commands = 0;     // commands taken
  int32_t ignored = 0;      // words that were no command
  int64_t turnAtNs = -1;    // the mode switch turns at this emulated time (-1 never)
  uint8_t turnModeCode = 2;
};

void Reset_Ymp4LineEmu(Ymp4LineEmu& amp);
// One latched command (bits 13..0).
void Command_Ymp4LineEmu(Ymp4LineEmu& amp, uint16_t command);
// Every YMP4-port entry of a command-port log, from `first` on; returns the
// index after the last entry.
size_t TakeLog_Ymp4LineEmu(Ymp4LineEmu& amp, const std::vector<CommandPortEntry>& log, size_t first);
uint16_t Status_Ymp4LineEmu(const Ymp4LineEmu& amp);
// The front panel's mode switch turns to `modeCode` at emulated time `atNs`.
void TurnMode_Ymp4LineEmu(Ymp4LineEmu& amp, uint8_t modeCode, int64_t atNs);
