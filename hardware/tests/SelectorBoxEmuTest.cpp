// The probe selector box as its words describe it: positions per board,
// the DAC loaded from three nibbles into the board last addressed, and the
// EEPROM level; the user's digital lines in bits 0..5 never matter.
#include "hardware/SelectorBoxEmu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace {

TEST(SelectorBoxEmu, WordsSetPositionsDacAndEepromLevel) {
  SelectorBoxEmu box;
  Reset_SelectorBoxEmu(box);
  EXPECT_DOUBLE_EQ(HoldingVolts_SelectorBoxEmu(box, 0), 0.0);
  struct Case {
    uint16_t command;
    int32_t board, position;
  };
  for (const Case c : {Case{0x0500, 0, 5}, Case{0x2F3F, 2, 15}, Case{0x1000, 1, 0}, Case{0x3715, 3, 7}}) {
    Command_SelectorBoxEmu(box, c.command);
    EXPECT_EQ(box.position[static_cast<std::size_t>(c.board)], c.position) << std::hex << c.command;
  }
  // 3072 = 0xC00, least significant nibble first, into board 3 (last named).
  for (const uint16_t w : {0x0080, 0x1080, 0x2C80, 0x3080}) Command_SelectorBoxEmu(box, static_cast<uint16_t>(w | 0x2A));
  EXPECT_EQ(box.dacUnits[3], 3072);
  EXPECT_EQ(box.dacLoads[3], 1);
  EXPECT_DOUBLE_EQ(HoldingVolts_SelectorBoxEmu(box, 3), -0.1);
  EXPECT_EQ(box.dacUnits[0], 2048);
  // Nibbles alone load nothing.
  Command_SelectorBoxEmu(box, 0x0F80);
  EXPECT_EQ(box.dacUnits[3], 3072);
  Command_SelectorBoxEmu(box, 0x0840);
  EXPECT_TRUE(box.eepromLevel);
  Command_SelectorBoxEmu(box, 0x00C0);  // EEPROM and DAC bits: taken as EEPROM
  EXPECT_FALSE(box.eepromLevel);
  EXPECT_EQ(box.dacLoads[3], 1);
  EXPECT_EQ(box.position[3], 7);
}

TEST(SelectorBoxEmu, TheTextIsZeroEnded) {
  SelectorBoxEmu box;
  Reset_SelectorBoxEmu(box);
  SetText_SelectorBoxEmu(box, "SER001A02x08");
  EXPECT_EQ(box.eeprom.memory[0], 'S');
  EXPECT_EQ(box.eeprom.memory[11], '8');
  EXPECT_EQ(box.eeprom.memory[12], 0);
  EXPECT_EQ(box.eeprom.memory[13], 0xFF);
}

}  // namespace
