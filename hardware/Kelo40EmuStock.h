// The EEPROM of the emulated Kelo40 stocked as a calibrated amplifier's, for
// the program under --emulate-hardware and for the driver's tests and bench
// alike. The images' layout is the driver's: `stock` writes them, told the
// analog inputs the emulator's monitors are cabled to, so that the driver
// needs nothing of the emulator and the emulator nothing of the driver.
#pragma once

#include <cstdint>
#include <vector>

// Writes the EEPROM images into `memory` (the unit's SPI EEPROM as it is):
// TRUE when it did, FALSE with `memory` untouched.
using Kelo40EepromStocker = bool (*)(int16_t vpelAdc, int16_t icelAdc, int16_t vcelAdc, std::vector<uint8_t>& memory);

// The emulated Kelo40 of the first emulated KYV44 unit that has one gets what
// `stock` writes; nothing without such a unit.
void Stock_Kelo40EmuStock(Kelo40EepromStocker stock);
