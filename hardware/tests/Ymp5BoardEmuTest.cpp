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

// Old boards without a chip select answer the measurement that tells them
// apart: x64 on channel 13 only on 'P', the probe-offset DAC on channel 7 on
// 'A' and 'P', the inverted stimulus on channel 9 on 'C'.
TEST(Ymp5BoardEmu, OldBoardsAnswerTheirMeasurement) {
  struct Case {
    char version;
    uint16_t channel;
    bool x64;
    uint16_t offsetDac;
    double stimulus, testDac, volts;
  };
  const Case cases[] = {
      {'P', 13, true, 2048, 0, 0.1, 6.4},  {'A', 13, true, 2048, 0, 0.1, 0.1},  {'A', 7, false, 4095, 0, 0, 2047.0 / 2048},
      {'P', 7, false, 0, 0, 0, -1.0},      {'B', 7, false, 4095, 0, 0, 0.0},    {'C', 9, false, 2048, 1.0, 0, -1.0},
      {'B', 9, false, 2048, 1.0, 0, 0.0},  {'A', 10, false, 2048, 1.0, 0, 1.0},
  };
  for (const Case& c : cases) {
    Ymp5BoardEmu rack;
    Reset_Ymp5BoardEmu(rack, 1, false);
    rack.oldVersion = c.version;
    Command_Ymp5BoardEmu(rack, 0x2E01);
    rack.mirror[0][41] = c.channel;
    rack.mirror[0][39] = c.x64 ? 2 : 0;
    rack.mirror[0][17] = c.offsetDac;
    EXPECT_NEAR(MuxVolts_Ymp5BoardEmu(rack, c.stimulus, c.testDac), c.volts, 1e-9) << c.version << c.channel;
  }
}

// The extension board takes the pair 44/45 while no board is latched and
// selects its EEPROM with register 45 bit 3 set and bit 1 clear.
TEST(Ymp5BoardEmu, TheExtensionBoardSelectsItsEeprom) {
  Ymp5BoardEmu rack;
  Reset_Ymp5BoardEmu(rack, 1, true);
  rack.extEeprom = true;
  Command_Ymp5BoardEmu(rack, 0x2E01);  // board 0 latched: the words are the board's
  Command_Ymp5BoardEmu(rack, 0x2D80);
  EXPECT_FALSE(ExtEepromSelected_Ymp5BoardEmu(rack));
  EXPECT_EQ(rack.mirror[0][45], 8);
  Command_Ymp5BoardEmu(rack, 0x2E00);  // no board
  Command_Ymp5BoardEmu(rack, 0x2D80);  // bit 3 set, bit 1 clear
  EXPECT_TRUE(ExtEepromSelected_Ymp5BoardEmu(rack));
  Command_Ymp5BoardEmu(rack, 0x2DA0);  // bit 1 set: deselected
  EXPECT_FALSE(ExtEepromSelected_Ymp5BoardEmu(rack));
  Command_Ymp5BoardEmu(rack, 0x2D80);
  Command_Ymp5BoardEmu(rack, 0x2E01);  // a board latched: the extension is off the lines
  EXPECT_FALSE(ExtEepromSelected_Ymp5BoardEmu(rack));
}

}  // namespace
