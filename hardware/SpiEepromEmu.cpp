// SPI mode 0 state machine of a page EEPROM.
#include "hardware/SpiEepromEmu.h"

#include <algorithm>

namespace {

// These are the decoder's stages within one selection: the instruction byte, three address bytes,
// write data, output, or ignoring the rest.
enum Phase : int32_t { kInstruction = 0, kAddress = 1, kWriteData = 2, kOut = 3, kIgnore = 4 };

constexpr uint8_t kWren = 0x06;
constexpr uint8_t kWrdi = 0x04;
constexpr uint8_t kRdsr = 0x05;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWrite = 0x02;
constexpr uint8_t kChipErase = 0xC7;

bool Busy(const SpiEepromEmu& chip, int64_t timeNs) {
  return timeNs < chip.busyUntilNs;
}

// Bit 0 is set while a write or erase is still timing out; bit 1 is the write-enable latch.
uint8_t Status(const SpiEepromEmu& chip, int64_t timeNs) {
  return static_cast<uint8_t>((Busy(chip, timeNs) ? 1 : 0) | (chip.wel ? 2 : 0));
}

void ResetDecoder(SpiEepromEmu& chip) {
  chip.phase = kInstruction;
  chip.shift = 0;
  chip.bits = 0;
  chip.bytes = 0;
  chip.driving = false;
  chip.outBit = -1;
  chip.page.clear();
}

// The count includes the instruction byte, so bytes 2 to 4 form the address. Data byte k, counted
// from 5, lands at page offset (address + k − 5) & 0xFF, wrapping within the 256-byte page.
void CompleteByte(SpiEepromEmu& chip, uint8_t byte, int64_t timeNs) {
  ++chip.bytes;
  switch (chip.phase) {
    case kInstruction:
      chip.instruction = byte;
      // While busy, only a status read is decoded. Every other instruction is ignored, and
      // Deselected also does nothing while busy.
      if (Busy(chip, timeNs) && byte != kRdsr) {
        chip.phase = kIgnore;
      } else if (byte == kRead || byte == kWrite) {
        chip.phase = kAddress;
        chip.address = 0;
      } else if (byte == kRdsr) {
        chip.phase = kOut;
      } else if (byte == kWren || byte == kWrdi || byte == kChipErase) {
        chip.phase = kIgnore;  // acted on at deselection
      } else {
        chip.instruction = 0;
        chip.phase = kIgnore;
      }
      break;
    case kAddress:
      chip.address = (chip.address << 8) | byte;
      if (chip.bytes == 4) {
        // The mask relies on a power-of-two size. For example, 0x12345 on a 64 KiB chip becomes
        // 0x2345.
        chip.address &= static_cast<uint32_t>(chip.memory.size() - 1);
        if (chip.instruction == kRead) {
          chip.phase = kOut;
        } else {
          chip.phase = kWriteData;
          const uint32_t start = chip.address & ~0xFFu;
          // A copy of the page takes the data, and only touched offsets are committed at
          // deselection, so untouched bytes keep their contents.
          chip.page.assign(chip.memory.begin() + start, chip.memory.begin() + start + 256);
          chip.touched.assign(256, false);
        }
      }
      break;
    case kWriteData: {
      const uint32_t offset = (chip.address + static_cast<uint32_t>(chip.bytes - 5)) & 0xFF;
      chip.page[offset] = byte;
      chip.touched[offset] = true;
      break;
    }
    default:
      break;
  }
}

void Deselected(SpiEepromEmu& chip, int64_t timeNs) {
  // Deselecting partway through a byte cancels the instruction.
  if (chip.bits != 0 || Busy(chip, timeNs)) {
    return;  // not on a byte boundary, or busy: nothing happens
  }
  switch (chip.instruction) {
    case kWren:
      // The latch changes only if the instruction byte alone was sent.
      if (chip.bytes == 1) chip.wel = true;
      break;
    case kWrdi:
      if (chip.bytes == 1) chip.wel = false;
      break;
    case kChipErase:
      if (chip.bytes == 1 && chip.wel) {
        std::fill(chip.memory.begin(), chip.memory.end(), 0xFF);
        chip.busyUntilNs = timeNs + chip.eraseNs;
        chip.wel = false;
      }
      break;
    case kWrite:
      // More than four bytes means at least one data byte followed the address.
      if (chip.bytes > 4 && chip.wel && chip.phase == kWriteData) {
        const uint32_t start = chip.address & ~0xFFu;
        for (uint32_t i = 0; i < 256; ++i) {
          if (chip.touched[i]) chip.memory[start + i] = chip.page[i];
        }
        chip.busyUntilNs = timeNs + chip.writeNs;
        chip.wel = false;
      }
      break;
    default:
      break;
  }
}

}  // namespace

void Init_SpiEepromEmu(SpiEepromEmu& chip, uint32_t bytes) {
  uint32_t size = 256;
  // The size is rounded up to a power of two, at least 256 and at most 16 MiB; for example, 1000
  // becomes 1024.
  while (size < bytes && size < (1u << 24)) {
    size <<= 1;
  }
  // The timing settings survive reinitialisation, while all other state is cleared.
  const int64_t writeNs = chip.writeNs;
  const int64_t eraseNs = chip.eraseNs;
  chip = SpiEepromEmu{};
  chip.writeNs = writeNs;
  chip.eraseNs = eraseNs;
  chip.memory.assign(size, 0xFF);
}

void Select_SpiEepromEmu(SpiEepromEmu& chip, bool on, int64_t timeNs) {
  if (on == chip.selected) {
    return;
  }
  if (!on) {
    Deselected(chip, timeNs);
  }
  // Both edges of the select line clear the decoder, so each selection starts with a fresh
  // instruction.
  ResetDecoder(chip);
  chip.instruction = 0;
  chip.selected = on;
}

void Lines_SpiEepromEmu(SpiEepromEmu& chip, bool sck, bool di, int64_t timeNs) {
  // Edges are tracked even while deselected, so a clock already high at selection does not count
  // as rising.
  const bool rising = sck && !chip.sck;
  const bool falling = !sck && chip.sck;
  chip.sck = sck;
  if (!chip.selected) {
    return;
  }
  if (rising) {
    chip.shift = ((chip.shift << 1) | (di ? 1u : 0u)) & 0xFF;
    if (++chip.bits == 8) {
      chip.bits = 0;
      CompleteByte(chip, static_cast<uint8_t>(chip.shift), timeNs);
    }
  } else if (falling && chip.phase == kOut) {
    // A new byte is fetched when the previous one is used up and is shifted out most significant
    // bit first. The status is re-read for each byte, so polling sees the busy bit clear.
    if (chip.outBit < 0) {
      if (chip.instruction == kRdsr) {
        chip.outByte = Status(chip, timeNs);
      } else {
        chip.outByte = chip.memory[chip.address];
        chip.address = (chip.address + 1) & static_cast<uint32_t>(chip.memory.size() - 1);
      }
      chip.outBit = 7;
    }
    chip.driving = true;
    chip.level = ((chip.outByte >> chip.outBit) & 1) != 0;
    --chip.outBit;
  }
}

bool DataOut_SpiEepromEmu(const SpiEepromEmu& chip) {
  // The line reads high whenever the chip is not driving it.
  return chip.selected && chip.driving ? chip.level : true;
}
