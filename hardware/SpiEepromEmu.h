// A serial page EEPROM with the SPI serial-EEPROM instruction set (the
// large EEPROMs that hold calibration blocks): 8-bit instructions, 24-bit
// addresses, 256-byte pages, SPI mode 0 (DI taken on rising SCK edges, DO
// changed on falling edges), most significant bit first.
//
//   06 WREN   sets the write-enable latch
//   04 WRDI   clears it
//   05 RDSR   shifts out the status register (bit 0 busy, bit 1 WEL), repeated
//   03 READ   addr24, then data from the address on, running on (wrapping at
//             the end of the memory) while clocks continue
//   02 WRITE  addr24, then data bytes into the page of the address; bytes
//             past the page's end wrap to its start (needs WEL)
//   C7 CE     erases the whole memory to FF (needs WEL)
// WREN, WRDI, WRITE and CE take effect when the chip is deselected after
// whole bytes; WRITE and CE then keep the chip busy for `writeNs` and
// `eraseNs` and clear WEL. While busy only RDSR is answered. Other
// instructions are ignored (block protection is not modelled).
//
// The chip select of these EEPROMs is the caller's select procedure, not a
// line: the emulator's owner selects the chip. DO reads 1 where the chip does
// not drive it (pull-up), as on the small EEPROM's board.
#pragma once

#include <cstdint>
#include <vector>

struct SpiEepromEmu {
  std::vector<uint8_t> memory;   // size a power of two
  int64_t writeNs = 5000000;     // page write cycle, 5 ms
  int64_t eraseNs = 10000000;    // chip erase, 10 ms
  bool wel = false;
  int64_t busyUntilNs = 0;
  bool selected = false;
  bool sck = false;
  // decoder
  int32_t phase = 0;
  uint8_t instruction = 0;
  uint32_t shift = 0;
  int32_t bits = 0;              // bits of the current byte
  int32_t bytes = 0;             // whole bytes since selection
  uint32_t address = 0;
  std::vector<uint8_t> page;     // WRITE: the page being filled
  std::vector<bool> touched;
  bool driving = false;
  bool level = true;
  uint8_t outByte = 0;
  int32_t outBit = -1;
};

// Erased (all FF) memory of `bytes` (rounded up to a power of two, at least 256).
void Init_SpiEepromEmu(SpiEepromEmu& chip, uint32_t bytes);
// The select procedure's effect: chip selected or not, at `timeNs`.
void Select_SpiEepromEmu(SpiEepromEmu& chip, bool on, int64_t timeNs);
// SCK and DI at time `timeNs` (calls in time order).
void Lines_SpiEepromEmu(SpiEepromEmu& chip, bool sck, bool di, int64_t timeNs);
bool DataOut_SpiEepromEmu(const SpiEepromEmu& chip);
