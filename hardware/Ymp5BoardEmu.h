// A rack of YMP5/YMP16 amplifier boards as seen from the command port: a
// register mirror per board fed by the 14-bit command words (bits 8..13 the
// register address, bits 0..7 the data), the board latch that chooses which
// board takes a word, and the monitor multiplexer's answers that the driver
// uses to tell whether a board is there.
//
// How the words are taken (the board's own latching, modelled plainly):
// - registers 0..13: the data byte is the DAC value;
// - registers 14..23 (five dual 12-bit converters on the even address): data
//   bits 4..5 give the nibble index 0..2 (3 loads the converter), bit 6
//   selects the odd converter, bits 0..3 the nibble; the load word copies
//   the collected nibbles into the converter;
// - registers 24..47 (latch pairs): the data's low nibble goes to the even
//   register of the pair, the high nibble to the odd one;
// - the pair 46/47 reaches every board of the rack and its register 46 is
//   the board latch (bit n selects board n); every other word reaches only
//   the boards the latch selects.
//
// Multiplexer answers (the selected board, volts at the mux output): channel
// 1 the EEPROM chip-select probe, 5 V on boards with an EEPROM chip select
// and 0 V on older ones; channel 5 ground (0 V); channel 10 the stimulus
// input at unit gain (x64 with register 39 bit 1); any other channel 0 V.
// A board that is absent (beyond the rack's count) answers nothing (0 V).
//
// Old boards without an EEPROM chip select (`oldVersion` 'A', 'B', 'P', or
// 'C' for a C or D board whose version only its small EEPROM holds) answer
// the measurement that tells them apart: channel 13 the test DAC, x64 with
// register 39 bit 1 on a 'P' board only; channel 7 the probe-offset DAC
// (register 17, 2048 is 0 V, full scale +-1 V) on 'A' and 'P' boards; channel
// 9 the stimulus inverted on 'C' boards. Every other old board gives 0 V there.
//
// The amplifier EEPROM (boards with an EEPROM chip select): one serial EEPROM
// per rack whose lines the selected board connects while its register 45 bit
// 3 (the EEPROM data path) is set. Its chip select is register 24 bit 2 of
// that board: active low on a large page EEPROM, active high on a small one.
// The chip itself belongs to the interface emulator, which owns the lines.
//
// The interface's extension board (KYV3200 racks) sits on the same command
// port and takes the latch pair 44/45 while no board is latched: its small
// EEPROM is connected and selected while its register 45 has bit 3 set and
// bit 1 clear (what the driver's extension select writes).
#pragma once

#include <array>
#include <cstdint>

inline constexpr int32_t kMaxBoards_Ymp5BoardEmu = 4;

enum class Ymp5EepromEmu : uint8_t { None = 0, Small = 1, Large = 2 };

struct Ymp5BoardEmu {
  int32_t boards = 1;              // boards present in the rack (0: the extension board alone)
  bool chipSelect = true;          // boards carry an EEPROM chip select
  uint16_t latch = 0;              // register 46: the selected boards
  std::array<std::array<uint16_t, 48>, kMaxBoards_Ymp5BoardEmu> mirror{};
  std::array<std::array<uint16_t, 10>, kMaxBoards_Ymp5BoardEmu> pending{};  // 12-bit DACs being loaded
  int64_t words = 0;               // command words taken
  Ymp5EepromEmu eeprom = Ymp5EepromEmu::None;
  char oldVersion = 'C';           // the kind of an old board without chip select
  bool extEeprom = false;          // an extension board with its EEPROM
  uint16_t extension = 0;          // the extension board's register 45
};

void Reset_Ymp5BoardEmu(Ymp5BoardEmu& rack, int32_t boards, bool chipSelect);
// One command word (bits 13..0) clocked in by the command port.
void Command_Ymp5BoardEmu(Ymp5BoardEmu& rack, uint16_t command);
// The board the latch selects; -1 when none or several.
int32_t SelectedBoard_Ymp5BoardEmu(const Ymp5BoardEmu& rack);
// Whether the selected board connects the amplifier EEPROM's lines and
// selects the chip.
bool EepromConnected_Ymp5BoardEmu(const Ymp5BoardEmu& rack);
bool EepromSelected_Ymp5BoardEmu(const Ymp5BoardEmu& rack);
// Whether the extension board selects its EEPROM.
bool ExtEepromSelected_Ymp5BoardEmu(const Ymp5BoardEmu& rack);
// In current clamp the board's current monitor carries the offset its CC
// offset DAC (register 15) leaves: 0.1 mV a unit, 0 at 2100 (the emulated
// board's own offset, which the trim of the service pane finds).
inline constexpr int32_t kCCOffsetZero_Ymp5BoardEmu = 2100;
inline constexpr double kCCOffsetVoltsPerUnit_Ymp5BoardEmu = 1e-4;
double CCMonitorVolts_Ymp5BoardEmu(const Ymp5BoardEmu& rack, int32_t board);
// The selected board's multiplexer output for a stimulus and a test-DAC
// input in volts.
double MuxVolts_Ymp5BoardEmu(const Ymp5BoardEmu& rack, double stimulusVolts, double testDacVolts = 0.0);
