// What the program takes of the YMP5/YMP16 driver: its procedures installed
// into the amplifier layer (the start-up's completion, the flush of
// the panel's commands, the boards the acquisition reads, the state block of
// a series, the hardware's shutdown) and into the interface adapter (the
// quick multiplexer and test-DAC routes, the model names), the automatic
// pipette offset and the amplifier event's automatic compensations, and the
// options menu. Main thread only.
#pragma once

// The driver's modules to their start values (program start).
void InitModule_Y5Hooks();
// Installs the driver's procedures into amplifier/ and interface/.
void Install_Y5Hooks();
// The amplifier's options menu into the menu bar, when the start found a
// YMP5/16 (after the program's own menus).
void InstallMenu_Y5Hooks();
// The emulated rack of the emulated hardware (when there is one) gets what
// a calibrated YMP16 board holds in its amplifier EEPROM: the version page
// and, for every board, the default calibration dated today and an empty
// C-fast table.
void StockEmulatedBoards_Y5Hooks();
