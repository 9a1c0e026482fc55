// Microwire state machine of the 93C46 in x8 organisation.
#include "hardware/Eeprom93C46Emu.h"

#include <cstring>

namespace {

// Stored in the chip's int32_t `phase` field, so the values are fixed numbers rather than an enum
// type.
enum Phase : int32_t {
  kWaitStart = 0,   // leading zeros until the start bit
  kCommand = 1,     // opcode and address bits (9)
  kData = 2,        // 8 data bits of WRITE or WRAL
  kReading = 3,     // DO shifts data out
  kDone = 4,        // instruction complete; further clocks ignored
};

enum Op : uint8_t { kNone = 0, kWrite = 1, kErase = 2, kEraseAll = 3, kWriteAll = 4 };

// Busy strictly before `busyUntilNs`. With the initial 0 and non-negative times, the chip is never
// busy until something has been programmed.
bool Busy(const Eeprom93C46Emu& chip, int64_t timeNs) {
  return timeNs < chip.busyUntilNs;
}

void StartProgramming(Eeprom93C46Emu& chip, int64_t timeNs) {
  const uint8_t op = chip.pendingOp;
  chip.pendingOp = kNone;
  // The pending op is consumed even when writing is disabled, so an instruction given before EWEN
  // is dropped rather than kept for later.
  if (op == kNone || !chip.writeEnabled) {
    return;
  }
  switch (op) {
    case kWrite: chip.memory[chip.address & 0x7F] = chip.pendingData; break;
    case kErase: chip.memory[chip.address & 0x7F] = 0xFF; break;
    case kEraseAll: std::memset(chip.memory, 0xFF, sizeof chip.memory); break;
    case kWriteAll: std::memset(chip.memory, chip.pendingData, sizeof chip.memory); break;
    default: return;
  }
  // The busy window starts only when something was programmed; EWEN, EWDS and READ never make the
  // chip busy.
  chip.busyUntilNs = timeNs + chip.programNs;
}

void DecodeCommand(Eeprom93C46Emu& chip) {
  // The start bit was consumed in kWaitStart and not shifted in, so the 9 bits are opcode A6..A0.
  // For example, READ of address 5 (1 0 0000101) gives shift 0x105, opcode 2, address 5.
  chip.opcode = (chip.shift >> 7) & 3;
  chip.address = chip.shift & 0x7F;
  // kDone is the default, so ERASE, EWEN, EWDS and ERAL ignore any further clocks until CS falls.
  chip.phase = kDone;
  switch (chip.opcode) {
    case 2:  // READ: the dummy zero comes with the last address bit
      chip.phase = kReading;
      chip.driving = true;
      chip.level = false;
      chip.readBit = 7;
      break;
    case 1:  // WRITE
      chip.phase = kData;
      chip.shift = 0;
      chip.bits = 0;
      break;
    case 3:  // ERASE
      chip.pendingOp = kErase;
      break;
    default:
      // For opcode 0 the top two address bits pick the sub-instruction; the low five bits are
      // ignored.
      switch ((chip.address >> 5) & 3) {
        case 3: chip.writeEnabled = true; break;
        case 0: chip.writeEnabled = false; break;
        case 2: chip.pendingOp = kEraseAll; break;
        default:  // WRAL
          chip.phase = kData;
          chip.shift = 0;
          chip.bits = 0;
          break;
      }
      break;
  }
}

void RisingEdge(Eeprom93C46Emu& chip, bool di, int64_t timeNs) {
  if (Busy(chip, timeNs)) {
    return;
  }
  switch (chip.phase) {
    case kWaitStart:
      if (di) {
        chip.statusMode = false;
        chip.driving = false;
        chip.phase = kCommand;
        chip.shift = 0;
        chip.bits = 0;
      }
      break;
    case kCommand:
      chip.shift = (chip.shift << 1) | (di ? 1u : 0u);
      if (++chip.bits == 9) {
        DecodeCommand(chip);
      }
      break;
    case kData:
      chip.shift = (chip.shift << 1) | (di ? 1u : 0u);
      // The opcode kept from decoding tells WRITE (1) from WRAL (0), since both share this phase.
      if (++chip.bits == 8) {
        chip.pendingData = static_cast<uint8_t>(chip.shift);
        chip.pendingOp = chip.opcode == 1 ? kWrite : kWriteAll;
        chip.phase = kDone;
      }
      break;
    case kReading:
      // Each rising edge presents the next bit, MSB first. Until the first edge, `level` holds the
      // dummy 0 set at decode. After D0 the address moves on and wraps from 127 to 0.
      chip.level = ((chip.memory[chip.address & 0x7F] >> chip.readBit) & 1) != 0;
      if (--chip.readBit < 0) {
        chip.readBit = 7;
        chip.address = (chip.address + 1) & 0x7F;
      }
      break;
    default:
      break;
  }
}

}  // namespace

void Init_Eeprom93C46Emu(Eeprom93C46Emu& chip) {
  // The write-cycle time survives the reset; every other field, including the memory, starts over.
  const int64_t programNs = chip.programNs;
  chip = Eeprom93C46Emu{};
  chip.programNs = programNs;
  std::memset(chip.memory, 0xFF, sizeof chip.memory);
}

void Lines_Eeprom93C46Emu(Eeprom93C46Emu& chip, bool cs, bool sk, bool di, int64_t timeNs) {
  // A falling CS starts any pending programming and resets the decoder. SK is still tracked while
  // deselected, so a rising SK seen only after selection is not counted twice.
  if (!cs) {
    if (chip.cs) {
      StartProgramming(chip, timeNs);
      chip.phase = kWaitStart;
      chip.driving = false;
      chip.statusMode = false;
    }
    chip.cs = false;
    chip.sk = sk;
    return;
  }
  if (!chip.cs) {
    chip.phase = kWaitStart;
    chip.driving = false;
    // Status mode follows whenever any programming has started since init, not only while busy; DO
    // then reads ready once `busyUntilNs` has passed, until a start bit clears the mode.
    chip.statusMode = chip.busyUntilNs > 0;
    chip.cs = true;
    chip.sk = sk;
    return;
  }
  if (sk && !chip.sk) {
    RisingEdge(chip, di, timeNs);
  }
  chip.sk = sk;
}

bool DataOut_Eeprom93C46Emu(const Eeprom93C46Emu& chip, int64_t timeNs) {
  // Status takes precedence over read data; undriven DO reads 1 as the pull-up.
  if (chip.cs && chip.statusMode) {
    return !Busy(chip, timeNs);
  }
  if (chip.cs && chip.driving) {
    return chip.level;
  }
  return true;
}
