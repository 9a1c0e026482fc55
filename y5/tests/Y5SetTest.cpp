// The register layer: port words of each register kind, latch pairs, the
// named setters' bit patterns, the guards, and the board emulator's mirror
// against the driver's shadow.
#include "y5/Y5Selector.h"
#include "y5/tests/Y5Fixture.h"

#include <functional>
#include <string>

namespace {

using y5test::Y5Test;

struct WordCase {
  const char* name;
  std::function<void()> act;
  std::vector<uint16_t> words;
};

TEST_F(Y5Test, RegisterWritesBecomeTheirPortWords) {
  OpenPort();
  const std::vector<WordCase> cases = {
      {"odd 12-bit DAC", [] { SendDAC12_Y5Set(17, 0x0ABC); }, {0x104C, 0x105B, 0x106A, 0x1070}},
      {"even 12-bit DAC", [] { SendDAC12_Y5Set(16, 0x1234); }, {0x1004, 0x1013, 0x1022, 0x1030}},
      {"8-bit DAC keeps the low byte", [] { SendDAC8_Y5Set(5, 0x1FF); }, {0x05FF}},
      {"latch pair under each address",
       [] {
         Set4Switches_Y5Set(34, 5);
         Set4Switches_Y5Set(35, 9);
         SendSwitchValue_Y5Set(34);
         SendSwitchValue_Y5Set(35);
       },
       {0x2295, 0x2395}},
      {"C-slow switches send the pair twice", [] { CSlowSwitches_Y5Set(0x13); }, {0x2213, 0x2313}},
      {"tau DACs second value first", [] { TFastDacs_Y5Set(200, 100); }, {0x01C8, 0x0064}},
      {"filter-2 sections both registers", [] { F2Part2Dacs_Y5Set(30); }, {0x0C1E, 0x0D1E}},
  };
  for (const WordCase& c : cases) {
    SwitchState_Y5Set.fill(0);
    Clear();
    c.act();
    EXPECT_EQ(Words(), c.words) << c.name;
  }
  SwitchState_Y5Set.fill(0);
  CSlowSwitches_Y5Set(0x13);
  EXPECT_EQ(SwitchState_Y5Set[34], 3);
  EXPECT_EQ(SwitchState_Y5Set[35], 1);  // the fifth C-slow bit
}

struct ShadowCase {
  const char* name;
  std::function<void()> act;
  int32_t reg;
  uint16_t value;
};

TEST_F(Y5Test, NamedSettersSetTheirBits) {
  const std::vector<ShadowCase> cases = {
      {"filter 1 code 3", [] { Filter1_Y5Set(3); }, 28, 8},
      {"filter 1 code 4 clears", [] { Filter1_Y5Set(4); }, 28, 0},
      {"board latch 2", [] { Y5BoardLatch_Y5Set(2); }, 46, 4},
      {"board latch 8 is no board", [] { Y5BoardLatch_Y5Set(8); }, 46, 0},
      {"tracking tau 6 is code 0", [] { CCTrackTau_Y5Set(6); }, 25, 0},
      {"tracking tau 4", [] { CCTrackTau_Y5Set(4); }, 25, 13},
      {"bath sense inverted", [] { BathSense_Y5Set(false); }, 29, 1},
      {"stimulus source 0", [] { StimSource_Y5Set(0); }, 32, 4},
      {"output gain 4", [] { OutputAmpGain_Y5Set(4); }, 31, 3},
      {"output gain 1 decade bit", [] { OutputAmpGain_Y5Set(1); }, 30, 4},
      {"C-fast 1 range bits", [] { CFastAmp1Switches_Y5Set(5); }, 43, 5},
      {"injection caps third bit", [] { CSlowInjCaps_Y5Set(4); }, 43, 8},
      {"extension EEPROM", [] { ExtensionEEPROMSelect_Y5Set(true); }, 45, 8},
  };
  for (const ShadowCase& c : cases) {
    SwitchState_Y5Set.fill(0);
    c.act();
    EXPECT_EQ(SwitchState_Y5Set[c.reg], c.value) << c.name;
  }
}

TEST_F(Y5Test, BadOutputGainAndRegisterNumbersWriteNothing) {
  OpenPort();
  SwitchState_Y5Set.fill(0);
  Error_Y5Error = 0;
  OutputAmpGain_Y5Set(5);
  EXPECT_EQ(Error_Y5Error, kRangeError_Y5Error);
  EXPECT_EQ(SwitchState_Y5Set[30], 0);
  EXPECT_EQ(SwitchState_Y5Set[31], 0);
  // A register number beyond the map would fold into another register's
  // address (50 into 50 - 64 + ...): refused.
  Error_Y5Error = 0;
  SendDAC8_Y5Set(50, 7);
  SendDAC12_Y5Set(-1, 7);
  EXPECT_EQ(Error_Y5Error, kRangeError_Y5Error);
  EXPECT_TRUE(Words().empty());
}

TEST_F(Y5Test, WithoutSendingTheShadowStillChanges) {
  OpenPort();
  SendToHardware_Y5Set = false;
  DebugWrite_Y5Set = true;
  SendDAC8_Y5Set(3, 77);
  ProbeSpeed_Y5Set(true);
  DebugWrite_Y5Set = false;
  EXPECT_TRUE(Words().empty());
  EXPECT_EQ(SwitchState_Y5Set[3], 77);
  EXPECT_EQ(SwitchState_Y5Set[40] & 1, 1);
  EXPECT_TRUE(jvttest::NotebookHas("  dac8     "));
  EXPECT_TRUE(jvttest::NotebookHas("  switch   "));
  EXPECT_TRUE(jvttest::NotebookHas("IC8B [ 3]   77"));
  EXPECT_TRUE(jvttest::NotebookHas("L3   [40] A---"));
}

TEST_F(Y5Test, CurrentClampModeOrdersItsLatches) {
  OpenPort();
  BoardVersion_Y5Base = 'T';
  CCMode_Y5Set(true);
  // Entering: mode latch (33) first, then activation (32), then 24, then 40.
  const std::vector<uint16_t> enter = Words();
  ASSERT_EQ(enter.size(), 4u);
  EXPECT_EQ(enter[0] >> 8, 33);
  EXPECT_EQ(enter[1] >> 8, 32);
  EXPECT_EQ(enter[2] >> 8, 24);
  EXPECT_EQ(enter[3] >> 8, 40);
  Clear();
  CCMode_Y5Set(false);
  const std::vector<uint16_t> leave = Words();
  ASSERT_EQ(leave.size(), 4u);
  EXPECT_EQ(leave[0] >> 8, 32);
  EXPECT_EQ(leave[1] >> 8, 33);
  // Boards A, B and P drive the activation line inverted and have no bit 3
  // in register 24.
  BoardVersion_Y5Base = 'A';
  Clear();
  CCMode_Y5Set(true);
  EXPECT_EQ(Words().size(), 3u);
  EXPECT_EQ(SwitchState_Y5Set[32] & 8, 0);
}

TEST_F(Y5Test, EmulatedBoardMirrorsTheShadowAfterTheWholeStateLoad) {
  OpenPort();
  Ymp5BoardEmu rack;
  Reset_Ymp5BoardEmu(rack, 1, true);
  // Words before a board is latched reach no board: the start-up latches
  // its board first.
  SetY5BoardLatch_Y5Panel(0);
  InitHardware_Y5Set();
  Play(rack);
  ASSERT_EQ(SelectedBoard_Ymp5BoardEmu(rack), 0);
  EXPECT_EQ(rack.mirror[0], SwitchState_Y5Set);
  // A changed record sent again: still word for word.
  State_Y5Types.GainRange = 0;
  State_Y5Types.Gain = 4;
  State_Y5Types.Filter1 = 1;
  State_Y5Types.CSlowRange = 2;
  State_Y5Types.CSlow = 12e-12;
  State_Y5Types.VHold = -0.07;
  LoadTheState_Y5Panel();
  Play(rack);
  EXPECT_EQ(rack.mirror[0], SwitchState_Y5Set);
  EXPECT_NE(SwitchState_Y5Set[20], 4080);  // C-slow is on
}

// The register lines of the echo and the dump: a DAC's value in five
// places, a latch's set bits as the letters A..D.
TEST_F(Y5Test, RegisterLinesNameTheirRegister) {
  struct Case {
    int32_t reg;
    uint16_t value;
    const char* line;
  };
  for (const Case& c : {Case{3, 77, "IC8B [ 3]   77"}, Case{17, 0x0ABC, "IC4B [17] 2748"},
                        Case{40, 5, "L3   [40] A-C-"}, Case{45, 0, "Ext  [45] ----"}, Case{46, 15, "L5   [46] ABCD"}}) {
    SwitchState_Y5Set[c.reg] = c.value;
    char text[80] = {};
    if (IC_Kind_Y5Set(c.reg) <= 1) DacToString_Y5Set(c.reg, text); else SwitchToString_Y5Set(c.reg, text);
    EXPECT_STREQ(text, c.line);
    jvttest::Notebook().clear();
    if (IC_Kind_Y5Set(c.reg) <= 1) WriteDac_Y5Set(c.reg); else WriteSwitch_Y5Set(c.reg);
    EXPECT_TRUE(jvttest::NotebookHas(c.line)) << c.line;
  }
}

// The dump: an empty line, then 24 lines each with a DAC and a latch.
TEST_F(Y5Test, TheDumpListsEveryRegister) {
  SwitchState_Y5Set[23] = 4095;
  SwitchState_Y5Set[47] = 9;
  jvttest::Notebook().clear();
  WriteState_Y5Set();
  const std::vector<std::string>& lines = jvttest::Notebook();
  std::vector<std::string> full;
  for (const std::string& l : lines) {
    if (!l.empty()) full.push_back(l);
  }
  ASSERT_EQ(full.size(), 24u);
  EXPECT_EQ(full.front(), "IC7A [ 0]    0        IC75 [24] ----");
  EXPECT_EQ(full.back(), "IC41B[23] 4095        free [47] A--D");
  // With a probe selector box its last word follows.
  MaxSelectors_Y5Base = 4;
  SelectorPosition_Y5Selector = 2;
  SelectorBoard_Y5Selector = 1;
  SelectorDacUnits_Y5Selector = 512;
  SelectorEEPROM_Y5Selector = false;
  jvttest::Notebook().clear();
  WriteState_Y5Set();
  EXPECT_TRUE(jvttest::NotebookHas("Selector_pos= 3, board= 2, DA-units=  512, EEPROM= FALSE"))
      << ::testing::PrintToString(jvttest::Notebook());
}

}  // namespace
