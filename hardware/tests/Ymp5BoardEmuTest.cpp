// The YMP5/YMP16 rack emulator: command words into the register mirrors of
// the latched boards, and the multiplexer's answers.
#include "hardware/Ymp5BoardEmu.h"

#include <gtest/gtest.h>

namespace {

TEST(Ymp5BoardEmu, WordsReachOnlyTheLatchedBoards) {
  Ymp5BoardEmu rack;
  Reset_Ymp5BoardEmu(rack, 2, true);
  Command_Ymp5BoardEmu(rack, 0x0577);  // no board latched yet: lost
  EXPECT_EQ(rack.mirror[0][5], 0);
  Command_Ymp5BoardEmu(rack, 0x2E02);  // latch: board 1
  EXPECT_EQ(SelectedBoard_Ymp5BoardEmu(rack), 1);
  Command_Ymp5BoardEmu(rack, 0x0577);
  for (uint16_t w : {0x104C, 0x105B, 0x106A, 0x1070}) Command_Ymp5BoardEmu(rack, w);  // reg 17 := 0ABC
  for (uint16_t w : {0x1004, 0x1013, 0x1022, 0x1030}) Command_Ymp5BoardEmu(rack, w);  // reg 16 := 0234
  Command_Ymp5BoardEmu(rack, 0x2395);  // pair 34/35 := 5, 9
  EXPECT_EQ(rack.mirror[1][5], 0x77);
  EXPECT_EQ(rack.mirror[1][17], 0x0ABC);
  EXPECT_EQ(rack.mirror[1][16], 0x0234);
  EXPECT_EQ(rack.mirror[1][34], 5);
  EXPECT_EQ(rack.mirror[1][35], 9);
  EXPECT_EQ(rack.mirror[0][17], 0);
  EXPECT_EQ(rack.mirror[0][46], 2);  // the latch pair reaches every board
  // Nibbles without their load word change nothing yet.
  Command_Ymp5BoardEmu(rack, 0x1041);
  EXPECT_EQ(rack.mirror[1][17], 0x0ABC);
}

TEST(Ymp5BoardEmu, MultiplexerAnswers) {
  struct Case {
    int32_t boards;
    bool chipSelect;
    uint16_t latch, channel, x64;
    double stimulus, volts;
  };
  const Case cases[] = {
      {1, true, 1, 1, 0, 0, 5.0},   {1, false, 1, 1, 0, 0, 0.0},  {1, true, 1, 5, 0, 2, 0.0},
      {1, true, 1, 10, 0, 0.5, 0.5}, {1, true, 1, 10, 2, 0.01, 0.64}, {1, true, 2, 1, 0, 0, 0.0},
      {2, true, 2, 1, 0, 0, 5.0},
  };
  for (const Case& c : cases) {
    Ymp5BoardEmu rack;
    Reset_Ymp5BoardEmu(rack, c.boards, c.chipSelect);
    Command_Ymp5BoardEmu(rack, static_cast<uint16_t>(0x2E00 | c.latch));
    Command_Ymp5BoardEmu(rack, static_cast<uint16_t>(0x2900 | (c.channel << 4)));  // pair 40/41: mux
    Command_Ymp5BoardEmu(rack, static_cast<uint16_t>(0x2600 | (c.x64 << 4)));      // pair 38/39: x64
    EXPECT_NEAR(MuxVolts_Ymp5BoardEmu(rack, c.stimulus), c.volts, 1e-12) << c.channel << " " << c.latch;
  }
}

}  // namespace

// The selected board connects the rack's EEPROM with register 45 bit 3 and
// selects it with register 24 bit 2: low on a large EEPROM, high on a small.
TEST(Ymp5BoardEmu, TheSelectedBoardConnectsAndSelectsTheEeprom) {
  struct Case {
    Ymp5EepromEmu kind;
    bool chipSelect;
    int32_t latch;
    uint16_t reg45, reg24;
    bool connected, selected;
  };
  const Case cases[] = {
      {Ymp5EepromEmu::Large, true, 1, 8, 0, true, true},    {Ymp5EepromEmu::Large, true, 1, 8, 4, true, false},
      {Ymp5EepromEmu::Small, true, 1, 8, 4, true, true},    {Ymp5EepromEmu::Small, true, 1, 8, 0, true, false},
      {Ymp5EepromEmu::Large, true, 1, 0, 0, false, false},  // data path off
      {Ymp5EepromEmu::Large, true, 4, 8, 0, false, false},  // board 2 is not in a rack of two
      {Ymp5EepromEmu::Large, false, 1, 8, 0, false, false},  // no chip select on these boards
      {Ymp5EepromEmu::None, true, 1, 8, 0, false, false},
  };
  for (const Case& c : cases) {
    Ymp5BoardEmu rack;
    Reset_Ymp5BoardEmu(rack, 2, c.chipSelect);
    rack.eeprom = c.kind;
    Command_Ymp5BoardEmu(rack, static_cast<uint16_t>(46 << 8 | c.latch));
    Command_Ymp5BoardEmu(rack, static_cast<uint16_t>(44 << 8 | c.reg45 << 4));
    Command_Ymp5BoardEmu(rack, static_cast<uint16_t>(24 << 8 | c.reg24));
    EXPECT_EQ(EepromConnected_Ymp5BoardEmu(rack), c.connected) << static_cast<int>(c.kind) << " " << c.latch;
    EXPECT_EQ(EepromSelected_Ymp5BoardEmu(rack), c.selected) << static_cast<int>(c.kind) << " " << c.latch;
  }
}
