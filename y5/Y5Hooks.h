// What the program takes of the YMP5/YMP16 driver: its procedures installed
// into the amplifier layer (the start-up's completion, the flush of
// the panel's commands, the boards the acquisition reads, the state block of
// a series, the hardware's shutdown) and into the interface adapter (the
// quick multiplexer and test-DAC routes, the model names), the automatic
// pipette offset and the amplifier event's automatic compensations, and the
// options menu. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "hardware/Ymp5CellEmu.h"

// The driver's modules to their start values (program start).
void InitModule_Y5Hooks();
// Installs the driver's procedures into amplifier/ and interface/.
void Install_Y5Hooks();
// The amplifier's options menu into the menu bar, when the start found a
// YMP5/16 (after the program's own menus).
void InstallMenu_Y5Hooks();
// The emulated rack of the emulated hardware (when there is one) gets the
// amplifier EEPROM the last run in the current folder left
// (SaveEmulatedBoards_Y5Hooks), so a calibration outlives the run; without
// that file, or for a board the kept EEPROM lacks, what a calibrated YMP16
// board holds: the default calibration dated today and an empty C-fast
// table. A kept file that is not whole (Check_Y5EmuImage) is refused with
// its reason in the log and the notebook, and the rack is stocked as new.
// The version page always names the rack the configuration has.
void StockEmulatedBoards_Y5Hooks();
// At the end of an emulated run: each emulated rack's amplifier EEPROM as
// the run left it, its whole memory in the file "EmulatedEEPROM_<interface>.bin"
// (KYV3200, JVT23 or JVT21) of the current folder, for a reader of its
// pages to see what a calibration stored and for the next start to take
// up. Nothing without an emulated rack.
void SaveEmulatedBoards_Y5Hooks();
// After the start found the emulated rack: a pipette sealed on a cell on
// each board's probe (EmulatedCell_Y5Hooks), whose current the board's
// monitor and the interface's current input read, against the compensations
// the driver sets for that board; a board without an internal V-monitor
// has its monitor on the voltage input. The switch file "EmulatedCell.On" may name
// the membrane: its first line "C" (pF), or "C T C2" for a cell of C pF that
// becomes C2 pF T seconds of emulated time later. Nothing without an
// emulated rack or when the start found no board.
void AttachEmulatedCell_Y5Hooks();
struct CellSwitch_Y5Hooks {
  double membrane = 0.0;       // F
  double changeAt = -1.0;      // s after the start; negative: never
  double membraneAfter = 0.0;  // F
};
// The switch file's line; false (the cell untouched) unless it holds one
// or three numbers, the membranes above 0 and at most 1000 pF, the time
// from 0 to a day.
bool ParseEmulatedCell_Y5Hooks(StrRef line, CellSwitch_Y5Hooks& cell);
// The board's compensation circuits and gains as the driver set them: what
// an emulated cell on the board answers against.
Ymp5Analog EmulatedBoardAnalog_Y5Hooks(int32_t board, const std::array<uint16_t, 48>& registers);
// The emulated cell: 2 pF pipette, 20 pF membrane behind 20 Mohm series
// resistance, 480 Mohm membrane resistance, no seal leak; so a step to V
// settles to V / 500 Mohm, and the transients of an 80 mV step stay within
// the monitor's range at the start's gain.
Ymp5CellParams EmulatedCell_Y5Hooks();
