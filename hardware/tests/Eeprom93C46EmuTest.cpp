/*
 * Tests the 93C46 emulation by driving it as a Microwire master through CS, SK and DI. Master
 * keeps one clock `t`: each pin change advances it by 1000 and passes it to the chip, and each DO
 * read samples at that same time. Every instruction is framed the same way: CS high with SK low, a
 * start bit of 1, a 2-bit opcode, then a 7-bit address. After a write or erase, the chip is only
 * ready again once `programNs` has passed since CS dropped.
 */
#include "hardware/Eeprom93C46Emu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the three pins of the chip as a Microwire master, one pin state
// per microsecond.
struct Master {
  Eeprom93C46Emu chip;
  // Only ever grows, so the chip sees its pin changes in time order; WaitReady and the tests move
  // it directly to pass programming time.
  int64_t t = 0;

  Master() { Init_Eeprom93C46Emu(chip); }

  void Pins(bool cs, bool sk, bool di) {
    t += 1000;
    Lines_Eeprom93C46Emu(chip, cs, sk, di, t);
  }
  bool Out() const { return DataOut_Eeprom93C46Emu(chip, t); }
  // One clocked bit; returns DO after the rising edge.
  bool Bit(bool di) {
    // SK goes low then high with DI unchanged, so the chip latches DI on the rising edge.
    Pins(true, false, di);
    Pins(true, true, di);
    return Out();
  }
  void Bits(uint32_t value, int n) {
    // Most significant bit first: Bits(2, 2) clocks 1 then 0.
    for (int i = n - 1; i >= 0; --i) Bit(((value >> i) & 1) != 0);
  }
  void Deselect() { Pins(false, false, false); }
  // Ten clocks in all: one start bit, two opcode bits and seven address bits.
  void Instruction(uint32_t opcode, uint32_t address) {
    Pins(true, false, false);
    Bit(true);
    Bits(opcode, 2);
    Bits(address, 7);
  }
  void Enable() {
    // Opcode 00 with address bits 11xxxxx enables writing; writes are refused from power-up until
    // then.
    Instruction(0, 0x60);
    Deselect();
  }
  void Write(uint8_t address, uint8_t value) {
    Instruction(1, address);
    Bits(value, 8);
    Deselect();  // programming starts
  }
  void WaitReady() {
    // No pin changes here; the next Pins call adds another 1000 on top.
    t += chip.programNs;
  }
  std::vector<uint8_t> Read(uint8_t address, int n, bool* dummy = nullptr) {
    Instruction(2, address);
    // Sampled after the last address clock and before any data clock, where the chip drives the
    // leading dummy 0.
    if (dummy != nullptr) *dummy = Out();
    std::vector<uint8_t> bytes;
    for (int i = 0; i < n; ++i) {
      uint8_t b = 0;
      // Bytes are built MSB first; the chip keeps shifting across byte and address boundaries for
      // as long as CS stays high.
      for (int k = 0; k < 8; ++k) b = static_cast<uint8_t>((b << 1) | (Bit(false) ? 1 : 0));
      bytes.push_back(b);
    }
    Deselect();
    return bytes;
  }
};

}  // namespace

TEST(Eeprom93C46Emu, ErasedAtStartAndReadWithALeadingDummyZero) {
  Master m;
  bool dummy = true;
  EXPECT_EQ(m.Read(0, 2, &dummy), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_FALSE(dummy);
}

TEST(Eeprom93C46Emu, WriteNeedsEnableAndShowsBusyThenReady) {
  Master m;
  m.Write(5, 0x3C);  // writing is disabled at power-up
  EXPECT_EQ(m.Read(5, 1)[0], 0xFF);

  m.Enable();
  m.Write(5, 0x3C);
  m.Pins(true, false, false);  // CS high after the write: status on DO
  EXPECT_FALSE(m.Out());
  // Programming began at the Deselect inside Write, one step before this Pins call, so adding
  // programNs puts the time past its end.
  m.t += m.chip.programNs;
  EXPECT_TRUE(m.Out());
  m.Deselect();
  EXPECT_EQ(m.Read(5, 1)[0], 0x3C);
}

TEST(Eeprom93C46Emu, InstructionsWhileBusyAreIgnored) {
  Master m;
  m.Enable();
  m.Write(1, 0x11);
  // Programming of address 1 is still running, so this whole instruction is dropped and address 2
  // stays erased.
  m.Write(2, 0x22);  // still programming address 1
  m.WaitReady();
  EXPECT_EQ(m.Read(1, 2), (std::vector<uint8_t>{0x11, 0xFF}));
}

TEST(Eeprom93C46Emu, SequentialReadRunsOnAndWraps) {
  Master m;
  m.Enable();
  // Writes the last two addresses and address 0; a read from 126 must wrap from 127 to 0 and
  // return 127, 128, 1.
  for (uint8_t a : {126, 127, 0}) {
    m.Write(a, static_cast<uint8_t>(a + 1));
    m.WaitReady();
  }
  EXPECT_EQ(m.Read(126, 3), (std::vector<uint8_t>{127, 128, 1}));
}

TEST(Eeprom93C46Emu, EraseEraseAllWriteAllAndDisable) {
  Master m;
  m.Enable();
  m.Instruction(0, 0x20);  // WRAL 00 01xxxxx
  m.Bits(0x5A, 8);
  m.Deselect();
  m.WaitReady();
  EXPECT_EQ(m.Read(77, 1)[0], 0x5A);

  m.Instruction(3, 77);  // ERASE
  m.Deselect();
  m.WaitReady();
  // Only address 77 is erased; its neighbours keep the WRAL value.
  EXPECT_EQ(m.Read(76, 3), (std::vector<uint8_t>{0x5A, 0xFF, 0x5A}));

  m.Instruction(0, 0x00);  // EWDS
  m.Deselect();
  m.Write(3, 0x00);
  m.WaitReady();
  EXPECT_EQ(m.Read(3, 1)[0], 0x5A);

  m.Enable();
  m.Instruction(0, 0x40);  // ERAL 00 10xxxxx
  m.Deselect();
  m.WaitReady();
  EXPECT_EQ(m.Read(3, 1)[0], 0xFF);
}

TEST(Eeprom93C46Emu, LeadingZerosBeforeTheStartBitAreIgnored) {
  Master m;
  m.Enable();
  m.Write(9, 0x81);
  m.WaitReady();
  m.Pins(true, false, false);
  // Two zero clocks before the start bit; the chip must wait for the 1 and still decode READ at
  // address 9.
  m.Bit(false);
  m.Bit(false);
  m.Bit(true);
  m.Bits(2, 2);
  m.Bits(9, 7);
  uint8_t b = 0;
  for (int k = 0; k < 8; ++k) b = static_cast<uint8_t>((b << 1) | (m.Bit(false) ? 1 : 0));
  EXPECT_EQ(b, 0x81);
}
