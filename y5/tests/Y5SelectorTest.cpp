// The probe selector box: its identity text, the holding DAC values, and
// the box driven over the emulated interfaces (its EEPROM read through the
// serial transport, positions and holdings as the emulated box took them).
// The emulated box decodes the words from its own reading of the word
// layout, so the driver's words are checked against another reader.
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "y5/Y5Hooks.h"
#include "y5/Y5Select.h"
#include "y5/Y5Selector.h"

#include "y5/tests/Y5Fixture.h"

#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/AutoZero.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/Ymp5nStates.h"
#include "hardware/SelectorBoxEmu.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using y5test::Y5Test;

TEST_F(Y5Test, TheSelectorTextIsCheckedPartByPart) {
  struct Case {
    const char* text;
    bool rack;
    int32_t board;
    bool ok;
    int32_t blocks, probes;
    const char* error;
  };
  const Case cases[] = {
      {"SER001A02x08", false, 0, true, 2, 8, ""},
      {"SER001A02x16", false, 0, true, 2, 16, ""},
      {"SER001A02x17", false, 0, false, 0, 0, "Faulty Selector EEPROM string (4)"},
      {"SER001A02-08", false, 0, false, 0, 0, "Faulty Selector EEPROM string (1)"},
      {"SER001Aabx08", false, 0, false, 0, 0, "Faulty Selector EEPROM string (2)"},
      {"SER001A02xzz", false, 0, false, 0, 0, "Faulty Selector EEPROM string (3)"},
      {"SER001A02x-8", false, 0, false, 0, 0, "Faulty Selector EEPROM string (3)"},
      {"SER001A-2x08", false, 0, false, 0, 0, "Faulty Selector EEPROM string (2)"},
      {"SER001A02x0", false, 0, false, 0, 0, "Empty Selector EEPROM"},
      {"SER001A02x0", true, 1, false, 0, 0, "Empty Selector-2 EEPROM"},
      {"", false, 0, false, 0, 0, "Empty Selector EEPROM"},
      // A box that names no boards serves at least its own.
      {"SER001A00x04", false, 0, true, 1, 4, ""},
  };
  for (const Case& c : cases) {
    IsYmp5N_Y5Base = c.rack;
    State_Y5Types.ActiveBoard = static_cast<uint8_t>(c.board);
    SelectorNumber_Y5Base[0] = 0;
    SelectorVersion_Y5Base = 0;
    int32_t blocks = 0, probes = 0;
    char error[128] = "stale";
    EXPECT_EQ(ParseEEPROM_Y5Selector(StrRef::FromC(c.text), blocks, probes, error), c.ok) << c.text;
    EXPECT_STREQ(error, c.error) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(blocks, c.blocks) << c.text;
    EXPECT_EQ(probes, c.probes) << c.text;
    EXPECT_STREQ(SelectorNumber_Y5Base, "SER001");
    EXPECT_EQ(SelectorVersion_Y5Base, 'A');
  }
}

TEST_F(Y5Test, TheHoldingBecomesBoxDacUnits) {
  struct Case {
    double vhold, vpOffset;
    uint16_t units;
  };
  // 2048 is 0 V, 10240 units per volt, inverted. Beyond about +-0.2 V the
  // box gives its nearest end: the lowest 12 bits would be a wrong, even
  // opposite, potential on the cell.
  const Case cases[] = {
      {0.0, 0.0, 2048},   {-0.1, 0.0, 3072}, {0.1, 0.0, 1024},    {0.2, 0.0, 0},     {-0.19990234375, 0.0, 4095},
      {0.3, 0.0, 0},      {-0.5, 0.0, 4095}, {2.5, 0.0, 0},       {-2.5, 0.0, 4095}, {0.0, 0.05, 1536},
      {-0.05, 0.05, 2048},
  };
  for (const Case& c : cases) {
    State_Y5Types.VpOffset = c.vpOffset;
    EXPECT_EQ(HoldingUnits_Y5Selector(c.vhold), c.units) << c.vhold << " " << c.vpOffset;
  }
  double v = 3.0;
  ClipSelectorHold_Y5Selector(v);
  EXPECT_DOUBLE_EQ(v, 2.048);
  v = -3.0;
  ClipSelectorHold_Y5Selector(v);
  EXPECT_DOUBLE_EQ(v, -2.047);
}

TEST_F(Y5Test, TheWordsCarryTheUsersDigitalLines) {
  const uint16_t user = 0x2D;
  EXPECT_EQ(PositionWord_Y5Selector(5, 2, 0xFFC0 | user), 0x2000 | 0x0500 | user);
  EXPECT_EQ(EEPROMWord_Y5Selector(true, 1, user), 0x1000 | 0x0800 | 0x0040 | user);
  EXPECT_EQ(EEPROMWord_Y5Selector(false, 1, user), 0x1000 | 0x0040 | user);
  EXPECT_EQ(DacNibbleWord_Y5Selector(0xC, 2, user), 0x2000 | 0x0C00 | 0x0080 | user);
  EXPECT_EQ(DacLoadWord_Y5Selector(user), 0x3000 | 0x0080 | user);
}

// One board behind the interface's command port with a box on the word-wise
// digital port (output 8, its EEPROM answering on input 16).
class SelectorTest : public Y5Test, public ::testing::WithParamInterface<InterfaceType> {
 protected:
  void Start(const std::string& text) {
    ASSERT_TRUE(Init(GetParam()));
    const bool rack = GetParam() == InterfaceType::Kyv3200;
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(2), FrameworkOutput_JVT(1),
                             FrameworkOutput_JVT(0)};
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, rack ? FrameworkOutput_JVT(9) : 9));
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 1, true, FrameworkInput_JVT(7), dacs));
    ASSERT_TRUE(AttachSelectorBox_JvtEmu(device_, rack ? FrameworkOutput_JVT(8) : 8, rack ? FrameworkInput_JVT(16) : 16,
                                         text));
    SendToHardware_Y5Set = true;
    InitModule_Y5Selector();
    Y5Boards_Y5Base = 1;
  }
  SelectorBoxEmu Box() {
    FlushCache_VexaBoards();
    return SelectorBox_JvtEmu(device_);
  }
};

TEST_P(SelectorTest, TheStartReadsTheBoxAndSwitchesProbes) {
  Start("SEL042C01x08");
  const uint16_t user = 0x15;
  SetDigital_JVT(8, static_cast<uint16_t>(0x4000 | user));
  MaxSelectors_Y5Base = 16;  // as configured
  char error[128] = {};
  ASSERT_TRUE(ActivateSelector_Y5Selector(error)) << error;
  EXPECT_STREQ(SelectorNumber_Y5Base, "SEL042");
  EXPECT_EQ(SelectorVersion_Y5Base, 'C');
  EXPECT_EQ(MaxSelectors_Y5Base, 8);
  EXPECT_LE(MaxDigBitOut_Y5Base, 5);
  EXPECT_LE(MaxDigBitIn_Y5Base, 13);
  EXPECT_EQ(State_Y5Types.SelectorPosition, 1);
  EXPECT_EQ(Box().position[0], 0);
  // Each position keeps its own holding; the box puts the selected one's out.
  SetVHold_Y5Panel(-0.05);
  Flush_Y5Panel();
  EXPECT_EQ(Box().dacUnits[0], 2560);
  SetSelector_Y5Panel(3);
  EXPECT_EQ(State_Y5Types.SelectorPosition, 3);
  EXPECT_EQ(Box().position[0], 2);
  EXPECT_EQ(Box().dacUnits[0], 2048) << "a new position starts at 0 mV";
  SetVHold_Y5Panel(0.08);
  EXPECT_NEAR(HoldingVolts_SelectorBoxEmu(Box(), 0), 0.08, 1 / 10240.0);
  SetSelector_Y5Panel(1);
  EXPECT_EQ(Box().position[0], 0);
  EXPECT_DOUBLE_EQ(State_Y5Types.VHold, -0.05);
  EXPECT_NEAR(HoldingVolts_SelectorBoxEmu(Box(), 0), -0.05, 1 / 10240.0);
  // Positions the box does not have change nothing.
  const int32_t words = Box().words;
  SetSelector_Y5Selector(0);
  SetSelector_Y5Selector(9);
  EXPECT_EQ(Box().words, words);
  EXPECT_EQ(State_Y5Types.SelectorPosition, 1);
  // The user's digital lines never moved.
  EXPECT_EQ(GetDigitalOutState_JVT() & 0x3F, user);
  EXPECT_EQ(DigitalOut_JvtEmu(device_, GetParam() == InterfaceType::Kyv3200 ? FrameworkOutput_JVT(8) : 8) & 0x3F, user);
}

TEST_P(SelectorTest, AFaultyTextIsReported) {
  Start("SEL042C01x20");
  MaxSelectors_Y5Base = 16;
  char error[128] = {};
  EXPECT_FALSE(ActivateSelector_Y5Selector(error));
  EXPECT_STREQ(error, "Faulty Selector EEPROM string (4)");
  EXPECT_EQ(MaxSelectors_Y5Base, 16) << "nothing taken from a faulty box";
}

// The facade's holding (the amplifier window's) reaches the board's state,
// which every stored series carries, and the box of the selected probe.
TEST_P(SelectorTest, TheFacadesHoldingReachesTheStateAndTheBox) {
  Start("SEL042C01x08");
  MaxSelectors_Y5Base = 8;
  char error[128] = {};
  ASSERT_TRUE(ActivateSelector_Y5Selector(error)) << error;
  const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  const DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  const StartHooks_AmplInit start = StartHooksGet_AmplInit();
  Install_Y5Hooks();
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  State_StimBase.daRange = 10.24;
  Settings_Setup.VCStimScale = 0.1;
  Settings_Setup.CCStimScale = 1e-9;
  SetMode_Amplifier(RecordingMode::WholeCell);
  State_Amplifier.lastVHold = -0.05;
  SetVHold_Amplifier();
  EXPECT_DOUBLE_EQ(State_Y5Types.VHold, -0.05);
  EXPECT_DOUBLE_EQ(State_Y5Types.VHoldSet, -0.05);
  EXPECT_EQ(Box().dacUnits[0], 2560);
  SetMode_Amplifier(RecordingMode::CClamp);
  State_Amplifier.lastVHold = 0.3;
  SetVHold_Amplifier();
  EXPECT_DOUBLE_EQ(State_Y5Types.CCIHold, 0.3e-9);
  EXPECT_DOUBLE_EQ(State_Y5Types.VHold, -0.05) << "current clamp leaves the potential";
  SetMode_Amplifier(RecordingMode::WholeCell);
  InstallBoardHooks_Ymp5n(boards);
  InstallDriverHooks_Amplifier(driver);
  InstallStartHooks_AmplInit(start);
  InstallParamHooks_Amplifier({});
  InstallDriverHooks_AutoZero({});
  InstallStateHooks_Ymp5n({});
  InstallDriverHooks_Y5AD({});
}

INSTANTIATE_TEST_SUITE_P(Interfaces, SelectorTest,
                         ::testing::Values(InterfaceType::Jvt21, InterfaceType::Jvt23, InterfaceType::Kyv3200));

TEST_F(Y5Test, TheSwitchFileSuppliesTheTextAndTellsThePositions) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23));
  Switch("YmpSelector.On", "SWF001D02x04");
  SendToHardware_Y5Set = true;
  MaxSelectors_Y5Base = 16;
  Y5Boards_Y5Base = 1;
  char error[128] = {};
  ASSERT_TRUE(ActivateSelector_Y5Selector(error)) << error;
  EXPECT_EQ(MaxSelectors_Y5Base, 4);
  EXPECT_TRUE(jvttest::NotebookHas(" ProbeSelector: blocks = 2, probes = 4"));
  EXPECT_TRUE(jvttest::NotebookHas(" ProbeSelector: board = 0, position = 0"));
}

TEST_F(Y5Test, AClosedInterfaceHasNoBoxToRead) {
  MaxSelectors_Y5Base = 3;
  Y5Boards_Y5Base = 2;
  int32_t blocks = 0, probes = 0;
  char error[128] = {};
  EXPECT_TRUE(ReadEEPROM_8(blocks, probes, error));
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(probes, 3);
}

// The program's hooks: the "Probe Selectors" window's board and position
// switch reaches the box through the driver.
TEST_P(SelectorTest, TheInstalledBoardSwitchMovesTheBox) {
  Start("SEL042C01x08");
  MaxSelectors_Y5Base = 8;
  char error[128] = {};
  ASSERT_TRUE(ActivateSelector_Y5Selector(error)) << error;
  const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  const DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  const StartHooks_AmplInit start = StartHooksGet_AmplInit();
  Install_Y5Hooks();
  const BoardHooks_Ymp5n installed = CurrentBoardHooks_Ymp5n();
  ASSERT_NE(installed.setBoard, nullptr);
  installed.setBoard(0, 5);
  EXPECT_EQ(State_Y5Types.SelectorPosition, 5);
  EXPECT_EQ(Box().position[0], 4);
  installed.setBoard(0, 2);
  EXPECT_EQ(Box().position[0], 1);
  InstallBoardHooks_Ymp5n(boards);
  InstallDriverHooks_Amplifier(driver);
  InstallStartHooks_AmplInit(start);
  InstallParamHooks_Amplifier({});
  InstallDriverHooks_AutoZero({});
  InstallStateHooks_Ymp5n({});
  InstallDriverHooks_Y5AD({});
}

// With the amplifier window ready (as the program's window answers), the
// full switch of the "Probe Selectors" window and the amplifier event takes
// the box to the probe and gives each probe its own holding back; the
// installed driver also names the present current range.
TEST_P(SelectorTest, TheFullSwitchMovesTheBoxAndGivesEachProbeItsHolding) {
  Start("SEL042C01x08");
  MaxSelectors_Y5Base = 8;
  char error[128] = {};
  ASSERT_TRUE(ActivateSelector_Y5Selector(error)) << error;
  const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  const DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  const StartHooks_AmplInit start = StartHooksGet_AmplInit();
  Install_Y5Hooks();
  BoardHooks_Ymp5n ready = CurrentBoardHooks_Ymp5n();
  ready.windowReady = [] { return true; };
  InstallBoardHooks_Ymp5n(ready);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  Settings_Setup.Probes = 8;
  Settings_Setup.AmplBoards = 1;
  InitState_Ymp5n();

  SetVHold_Y5Panel(-0.05);
  Flush_Y5Panel();
  State_Amplifier.lastVHold = -0.05;
  SetY5Board_Ymp5n(0, 3);
  EXPECT_EQ(Box().position[0], 2);
  EXPECT_EQ(State_Y5Types.SelectorPosition, 3);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.0) << "a probe never visited starts at 0";
  EXPECT_EQ(Box().dacUnits[0], 2048);
  SetY5Board_Ymp5n(0, 1);
  EXPECT_EQ(Box().position[0], 0);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, -0.05);
  EXPECT_NEAR(HoldingVolts_SelectorBoxEmu(Box(), 0), -0.05, 1 / 10240.0);

  State_Y5Types.GainRange = 2;
  State_Y5Types.Gain = 3;
  EXPECT_EQ(EIS_GetCurrentRangeIndex_Amplifier(nullptr), -15);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  EXPECT_EQ(EIS_GetCurrentRangeIndex_Amplifier(nullptr), -1);

  State_StimBase.amplifierKind = 0;
  State_Amplifier = AmplifierRun{};
  Settings_Setup.Probes = 0;
  InitState_Ymp5n();
  InstallBoardHooks_Ymp5n(boards);
  InstallDriverHooks_Amplifier(driver);
  InstallStartHooks_AmplInit(start);
  InstallParamHooks_Amplifier({});
  InstallDriverHooks_AutoZero({});
  InstallStateHooks_Ymp5n({});
  InstallDriverHooks_Y5AD({});
}

}  // namespace

namespace {

// Results and stored states are kept per zero-based selector index: position
// p of a selector with n positions is index p - 1; without a selector, and
// for a position outside 1..n, every position shares index 0.
TEST(SelectorIndex, APositionOfTheSelectorIsItsIndexPlusOne) {
  struct Case {
    int32_t positions, position, index;
  };
  const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 5, 0},  {4, 0, 0},   {4, 1, 0},   {4, 2, 1},
                        {4, 4, 3}, {4, 5, 0}, {4, -1, 0}, {16, 16, 15}, {16, 17, 0}};
  for (const Case& c : cases) {
    MaxSelectors_Y5Base = c.positions;
    EXPECT_EQ(GetSelectorIndex_Y5Select(c.position), c.index) << c.positions << " positions, position " << c.position;
  }
  MaxSelectors_Y5Base = 0;
}

}  // namespace
