/*
 * Finds the first emulated unit that carries a Kelo40 and gives `stock` the analog inputs of its
 * V-pel, I-cel and V-cel monitors with a copy of its SPI EEPROM. The copy is written back only
 * when `stock` returns true.
 */
#include "hardware/Kelo40EmuStock.h"

#include "hardware/Kelo40Emu.h"
#include "hardware/Kyv44UnitEmu.h"

void Stock_Kelo40EmuStock(Kelo40EepromStocker stock) {
  const int32_t unit = Kelo40Unit_Kyv44UnitEmu();
  if (unit < 0 || stock == nullptr) return;
  auto input = [](Kelo40EmuOutput output) {
    return static_cast<int16_t>(kFirstInput_Kelo40Emu + static_cast<int32_t>(output));
  };
  std::vector<uint8_t> memory = EepromMemory_Kyv44UnitEmu(unit, Kyv44UnitEmuEeprom::SpiPage);
  if (stock(input(Kelo40EmuOutput::Vpel), input(Kelo40EmuOutput::Icel), input(Kelo40EmuOutput::Vcel), memory)) {
    SetEepromMemory_Kyv44UnitEmu(unit, Kyv44UnitEmuEeprom::SpiPage, memory);
  }
}
