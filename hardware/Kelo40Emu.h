// An emulated Kelo40 two-electrode voltage-clamp amplifier: the receiving
// end of its 48 register addresses, the status bits it reports and the
// select line of its serial EEPROM, with a hidden truth (seeded) of the
// parts a calibration measures.
//
// The model (where nothing else is known, the plain physical behaviour):
// - Command words (14 bits: address in bits 8 to 13, data in bits 0 to 7)
//   write an 8-bit DAC, a 4-bit latch pair (the even address gets the low
//   nibble, the address above it the high one) or, through the even address
//   of a dual 12-bit DAC, one nibble of channel A (data 0x, 1x, 2x) or B
//   (4x, 5x, 6x); 30 or 70 hex loads the channel.
// - Status word: bit 10 while the standby latch bit (address 6, bit 2) or
//   the front panel's standby switch is set, bit 9 while high voltage is
//   injected.
// - The EEPROM is connected while address 6 bit 3 is clear.
// - Each offset DAC puts u / 4000 - 0.512 volts through its true gain and
//   offset on its path, where it cancels the path's own offset: a monitor
//   reads the path's offset less the DAC's volts.
// - Four monitor outputs, cabled to the unit's analog inputs 4 to 7: V-pel,
//   I-cel, V-cel (V-comp while the voltage-clamp source bit, address 6 bit 0,
//   is set) and the multiplexer (channel in address 34: 1 V-pel, 2 I-cel,
//   10 I-comp, any other 0 V).
//
// Not thread-safe: one emulator per test, main thread only.
#pragma once

#include <array>
#include <cstdint>

struct Kelo40EmuTruth {
  double offsetDacGain[5] = {};    // V-cel, V-pel, I-cel, V-comp, I-comp
  double offsetDacOffset[5] = {};  // volts at the DAC's zero
  double pathOffset[5] = {};       // the path's own offset the DAC cancels
};

struct Kelo40EmuFaults {
  bool highVoltage = false;
  bool standbySwitch = false;  // the front panel's standby switch is on
  bool stuckOffsetDac[5] = {};  // the DAC's output stays at its highest code
};

struct Kelo40Emu {
  std::array<uint16_t, 48> registers{};
  // The three nibbles of each 12-bit channel not yet loaded (index: even
  // address, channel B at +1).
  std::array<uint16_t, 48> pending{};
  Kelo40EmuTruth truth;
  Kelo40EmuFaults faults;
};

// Registers cleared, the truth drawn from `seed` (the same seed gives the
// same amplifier).
void Reset_Kelo40Emu(Kelo40Emu& amp, uint32_t seed);
void Command_Kelo40Emu(Kelo40Emu& amp, uint16_t command);
uint16_t StatusWord_Kelo40Emu(const Kelo40Emu& amp);
bool EepromSelected_Kelo40Emu(const Kelo40Emu& amp);
bool Standby_Kelo40Emu(const Kelo40Emu& amp);
// The volts an offset DAC (0 V-cel, 1 V-pel, 2 I-cel, 3 V-comp, 4 I-comp)
// puts on its path.
double OffsetDacVolts_Kelo40Emu(const Kelo40Emu& amp, int32_t which);

enum class Kelo40EmuOutput : uint8_t { Vpel = 0, Icel = 1, Vcel = 2, Mux = 3 };
// The first of the unit's analog inputs the monitor outputs are cabled to.
inline constexpr int32_t kFirstInput_Kelo40Emu = 4;
double OutputVolts_Kelo40Emu(const Kelo40Emu& amp, Kelo40EmuOutput output);
