// The emulated Kelo40 of the emulated KYV44 unit (when there is one) gets
// the EEPROM of a calibrated amplifier, cabled as the emulator is: what the
// program does under --emulate-hardware, for the driver's tests and bench.
#pragma once

#include "hardware/Kelo40Emu.h"
#include "hardware/Kyv44UnitEmu.h"
#include "kelo/KeHooks.h"

#include <cstdint>
#include <vector>

namespace kelotest {

inline void StockEmulatedAmplifier() {
  const int32_t unit = Kelo40Unit_Kyv44UnitEmu();
  if (unit < 0) return;
  StockedInputs_KeHooks inputs;
  inputs.vpelAdc = kFirstInput_Kelo40Emu + static_cast<int16_t>(Kelo40EmuOutput::Vpel);
  inputs.icelAdc = kFirstInput_Kelo40Emu + static_cast<int16_t>(Kelo40EmuOutput::Icel);
  inputs.vcelAdc = kFirstInput_Kelo40Emu + static_cast<int16_t>(Kelo40EmuOutput::Vcel);
  std::vector<uint8_t> memory = EepromMemory_Kyv44UnitEmu(unit, Kyv44UnitEmuEeprom::SpiPage);
  if (StockEeprom_KeHooks(inputs, memory)) SetEepromMemory_Kyv44UnitEmu(unit, Kyv44UnitEmuEeprom::SpiPage, memory);
}

}  // namespace kelotest
