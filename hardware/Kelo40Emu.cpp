#include "hardware/Kelo40Emu.h"

#include <random>

namespace {

constexpr int32_t kOffsetDacs[5] = {10, 11, 12, 44, 45};

bool IsDac12Pair(int32_t even) { return even == 10 || even == 12 || even == 40 || even == 44; }

bool IsLatch(int32_t address) {
  switch (address) {
    case 0: case 2: case 6: case 8: case 14: case 16: case 28: case 30: case 34: case 36: case 42: case 46:
      return true;
    default:
      return false;
  }
}

}  // namespace

void Reset_Kelo40Emu(Kelo40Emu& amp, uint32_t seed) {
  amp.registers.fill(0);
  amp.pending.fill(0);
  amp.faults = Kelo40EmuFaults{};
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Kelo40EmuTruth& t = amp.truth;
  t = Kelo40EmuTruth{};
  for (int32_t i = 0; i < 5; ++i) {
    t.offsetDacGain[i] = 1 + 0.02 * unit(random);
    t.offsetDacOffset[i] = 0.005 * unit(random);
  }
  for (double& offset : t.pathOffset) offset = 0.02 * unit(random);
}

void Command_Kelo40Emu(Kelo40Emu& amp, uint16_t command) {
  const int32_t address = (command >> 8) & 0x3F;
  const uint16_t data = command & 0xFF;
  if (address >= 48) return;
  if (IsLatch(address)) {
    amp.registers[static_cast<size_t>(address)] = data & 0xF;
    amp.registers[static_cast<size_t>(address) + 1] = data >> 4;
    return;
  }
  if (IsDac12Pair(address)) {
    const size_t channel = static_cast<size_t>(address) + ((data & 0x40) != 0 ? 1 : 0);
    const int32_t step = (data >> 4) & 3;
    if (step == 3) {
      amp.registers[channel] = amp.pending[channel];
      return;
    }
    const int32_t shift = 4 * step;
    amp.pending[channel] = static_cast<uint16_t>((amp.pending[channel] & ~(0xF << shift)) | ((data & 0xF) << shift));
    return;
  }
  amp.registers[static_cast<size_t>(address)] = data;
}

bool Standby_Kelo40Emu(const Kelo40Emu& amp) { return (amp.registers[6] & 4) != 0; }

uint16_t StatusWord_Kelo40Emu(const Kelo40Emu& amp) {
  uint16_t word = 0;
  if (amp.faults.highVoltage) word |= 1u << 9;
  if (Standby_Kelo40Emu(amp) || amp.faults.standbySwitch) word |= 1u << 10;
  return word;
}

bool EepromSelected_Kelo40Emu(const Kelo40Emu& amp) { return (amp.registers[6] & 8) == 0; }

double OffsetDacVolts_Kelo40Emu(const Kelo40Emu& amp, int32_t which) {
  const uint16_t code = amp.faults.stuckOffsetDac[which] ? 4095 : amp.registers[static_cast<size_t>(kOffsetDacs[which])];
  const double volts = code / 4000.0 - 0.512;
  return amp.truth.offsetDacGain[which] * volts + amp.truth.offsetDacOffset[which];
}

double OutputVolts_Kelo40Emu(const Kelo40Emu& amp, Kelo40EmuOutput output) {
  enum : int32_t { kVcel, kVpel, kIcel, kVcomp, kIcomp, kNone };
  int32_t path = kNone;
  switch (output) {
    case Kelo40EmuOutput::Vpel: path = kVpel; break;
    case Kelo40EmuOutput::Icel: path = kIcel; break;
    case Kelo40EmuOutput::Vcel: path = (amp.registers[6] & 1) != 0 ? kVcomp : kVcel; break;
    case Kelo40EmuOutput::Mux:
      switch (amp.registers[34]) {
        case 1: path = kVpel; break;
        case 2: path = kIcel; break;
        case 10: path = kIcomp; break;
        default: break;
      }
      break;
  }
  if (path == kNone) return 0.0;
  return amp.truth.pathOffset[path] - OffsetDacVolts_Kelo40Emu(amp, path);
}
