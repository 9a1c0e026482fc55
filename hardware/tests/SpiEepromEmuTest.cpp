/*
 * Checks the emulated SPI EEPROM by driving its select, clock and data lines through a bit-banging
 * Master. Master moves its own time t forward 1000 ns on every line change, so a test steps over
 * the chip's write or erase busy time by adding writeNs or eraseNs to t. The opcodes used are 06
 * write enable, 04 write disable, 05 status, 02 write and 03 read, each with a 24-bit address, and
 * C7 chip erase.
 */
#include "hardware/SpiEepromEmu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An SPI mode-0 master: DI set while SCK is low, DO read before the rising edge.
struct Master {
  SpiEepromEmu chip;
  int64_t t = 0;

  // 131072 bytes unless a test asks for a smaller chip.
  explicit Master(uint32_t bytes = 131072) { Init_SpiEepromEmu(chip, bytes); }

  void Select(bool on) {
    t += 1000;
    Select_SpiEepromEmu(chip, on, t);
  }
  uint8_t Byte(uint8_t out) {
    uint8_t in = 0;
    // Bits go out most significant first, and each incoming bit is sampled while SCK is still low.
    for (int i = 7; i >= 0; --i) {
      const bool di = ((out >> i) & 1) != 0;
      t += 1000;
      Lines_SpiEepromEmu(chip, false, di, t);
      in = static_cast<uint8_t>((in << 1) | (DataOut_SpiEepromEmu(chip) ? 1 : 0));
      t += 1000;
      Lines_SpiEepromEmu(chip, true, di, t);
    }
    return in;
  }
  void Command(std::initializer_list<uint8_t> bytes) {
    Select(true);
    for (uint8_t b : bytes) Byte(b);
    Select(false);
  }
  uint8_t Status() {
    Select(true);
    Byte(0x05);
    const uint8_t s = Byte(0);
    Select(false);
    return s;
  }
  void Write(uint32_t address, const std::vector<uint8_t>& data) {
    // Write enable is sent in a select cycle of its own, ahead of the write.
    Command({0x06});
    Select(true);
    for (uint8_t b : {uint8_t{0x02}, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)}) Byte(b);
    for (uint8_t b : data) Byte(b);
    Select(false);
  }
  std::vector<uint8_t> Read(uint32_t address, int n) {
    Select(true);
    for (uint8_t b : {uint8_t{0x03}, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)}) Byte(b);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < n; ++i) bytes.push_back(Byte(0));
    Select(false);
    return bytes;
  }
};

}  // namespace

TEST(SpiEepromEmu, StatusShowsWriteEnableAndBusy) {
  Master m;
  EXPECT_EQ(m.Status(), 0);
  m.Command({0x06});
  EXPECT_EQ(m.Status(), 2);
  m.Command({0x04});
  EXPECT_EQ(m.Status(), 0);
  m.Write(0x100, {1, 2, 3});
  // Bit 0 is busy and bit 1 is write enable. The write clears write enable and starts the busy
  // time.
  EXPECT_EQ(m.Status(), 1);  // busy, WEL cleared by the write
  m.t += m.chip.writeNs;
  EXPECT_EQ(m.Status(), 0);
}

TEST(SpiEepromEmu, PageWriteWrapsInsideItsPageAndReadRunsOn) {
  Master m;
  m.Write(0x1FE, {0xA1, 0xA2, 0xA3});
  m.t += m.chip.writeNs;
  EXPECT_EQ(m.Read(0x1FE, 2), (std::vector<uint8_t>{0xA1, 0xA2}));
  // Pages are 256 bytes, so the third byte after 0x1FE and 0x1FF wraps to 0x100, not 0x200.
  EXPECT_EQ(m.Read(0x100, 1)[0], 0xA3);  // wrapped to the page start
  // A read is not bound by pages: it goes from 0x1FF into 0x200, which is still erased (0xFF).
  EXPECT_EQ(m.Read(0x1FF, 2), (std::vector<uint8_t>{0xA2, 0xFF}));  // reading crosses the page
}

TEST(SpiEepromEmu, WritesWithoutEnableOrWhileBusyAreIgnored) {
  Master m;
  m.Select(true);
  // A write without write enable leaves the erased 0xFF in place.
  for (uint8_t b : {0x02, 0x00, 0x00, 0x10, 0x55}) m.Byte(b);
  m.Select(false);
  EXPECT_EQ(m.Read(0x10, 1)[0], 0xFF);

  m.Write(0x20, {0x01});
  // The second Write's enable and write fall inside the first write's busy time, so 0x21 stays
  // 0xFF.
  m.Write(0x21, {0x02});  // busy: WREN and WRITE ignored
  m.t += m.chip.writeNs;
  EXPECT_EQ(m.Read(0x20, 2), (std::vector<uint8_t>{0x01, 0xFF}));
}

TEST(SpiEepromEmu, ChipEraseNeedsEnable) {
  Master m;
  m.Write(0x0, {0x00});
  m.t += m.chip.writeNs;
  // Without write enable the chip erase is ignored, so the 0x00 written at 0 survives.
  m.Command({0xC7});
  EXPECT_EQ(m.Read(0x0, 1)[0], 0x00);
  m.Command({0x06});
  m.Command({0xC7});
  EXPECT_EQ(m.Status() & 1, 1);
  m.t += m.chip.eraseNs;
  EXPECT_EQ(m.Read(0x0, 1)[0], 0xFF);
}

TEST(SpiEepromEmu, InstructionCutShortOfAByteDoesNothing) {
  Master m;
  m.Select(true);
  // Only seven of the eight bits of 06 are clocked before deselect, so write enable must stay off.
  for (int i = 7; i >= 1; --i) {  // seven bits of 06
    const bool di = ((0x06 >> i) & 1) != 0;
    m.t += 1000;
    Lines_SpiEepromEmu(m.chip, false, di, m.t);
    m.t += 1000;
    Lines_SpiEepromEmu(m.chip, true, di, m.t);
  }
  m.Select(false);
  EXPECT_EQ(m.Status(), 0);
}

TEST(SpiEepromEmu, AddressesWrapAtTheEndOfTheMemory) {
  Master m(1024);
  m.Write(0x3FF, {0x77});
  m.t += m.chip.writeNs;
  // 0x1003FF wraps to 0x3FF on a 1024-byte chip, and the next byte wraps to 0x000, still erased.
  EXPECT_EQ(m.Read(0x1003FF, 2), (std::vector<uint8_t>{0x77, 0xFF}));
}
