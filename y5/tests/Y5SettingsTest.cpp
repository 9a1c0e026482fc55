// The configuration's "Ampl_" keys handed to the driver and taken back.
#include "y5/tests/Y5Fixture.h"

#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Select.h"
#include "y5/Y5Settings.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using y5test::Y5Test;

// Fixture for two boards in the first rack, none in a second, an Ymp5n amplifier kind and settings
// marked as stored; SetUp keeps the program's AmplSettings and TearDown puts them back, so tests
// that overwrite them leave later tests unaffected.
class Y5Settings : public Y5Test {
 protected:
  void SetUp() override {
    Y5Test::SetUp();
    saved_ = GetAmplSettings_AmplInit();
    FirstRackBoards_Y5Base = 2;
    SecondRackBoards_Y5Base = 0;
    Y5Boards_Y5Base = 2;
    IsYmp5N_Y5Base = true;
    Settings_Setup.AmplBoards = 2;
    // SetSettings_Y5Settings hands the keys to the driver only while this is false; the last test
    // sets it true to show the opposite.
    Settings_Setup.NeverStored = false;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  }
  void TearDown() override {
    SetAmplSettings_AmplInit(saved_);
    Y5Test::TearDown();
  }
  AmplSettings saved_;
};

// Both boards can take a high C-fast range and every current-clamp gain.
void CapableBoards() {
  // Board 1 comes first so that board 0 ends up selected, which the later ActiveBoard expectation
  // relies on.
  for (int32_t b : {1, 0}) {
    ASSERT_TRUE(SetY5Board_Y5Panel(b));
    State_Y5Types.HasExtendedCFast = true;
    State_Y5Types.HasCCHighGains = true;
    State_Y5Types.HasCCRange0 = true;
    State_Y5Types.HasCCRange1 = true;
  }
}

TEST_F(Y5Settings, KeysReachTheDriverAndEveryBoardAndComeBack) {
  CapableBoards();
  AmplSettings a = GetAmplSettings_AmplInit();
  a.timeoutCFast = 3.0;
  a.timeoutRsComp = 4.0;
  a.timeoutCSlow = 5.0;
  a.searchDelay = 1.5;
  a.rmembDelay = 0.25;
  a.computedCFast = true;
  // Only board 1 asks for the high C-fast range, so the per-board split shows: board 0's record
  // keeps CFastHigh false while the second board's record has it true.
  a.cFastHigh[1] = true;
  a.ccGain[0] = 2;
  a.ccGain[1] = 3;
  SetAmplSettings_AmplInit(a);
  SetSettings_Y5Settings();
  EXPECT_DOUBLE_EQ(TimeoutCFast_Y5Base, 3.0);
  EXPECT_DOUBLE_EQ(TimeoutRsComp_Y5Base, 4.0);
  EXPECT_DOUBLE_EQ(RmembDelay_Ymp5Base, 0.25);
  EXPECT_TRUE(ComputedCFast_Y5Base);
  EXPECT_EQ(State_Y5Types.ActiveBoard, 0) << "the board selected before is selected again";
  EXPECT_DOUBLE_EQ(State_Y5Types.TimeoutCSlow, 5.0);
  EXPECT_EQ(State_Y5Types.CCGain, 2);
  EXPECT_FALSE(State_Y5Types.CFastHigh);
  // GetStateAdr_Y5Select(1) gives the stored record of the second board, not the active one.
  const Y5State* second = GetStateAdr_Y5Select(1);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->CFastHigh);
  EXPECT_EQ(second->CCGain, 3);

  // Taken back: every board's ranges, the first serial number found.
  SetAmplSettings_AmplInit(AmplSettings{});
  // Every serial field is empty except ExtEEPROMVersion1, so back.serialNumber1 can only come from
  // that field.
  std::strcpy(SerialNumber1_Y5Base, "");
  std::strcpy(SerialNumber_Y5Base, "");
  std::strcpy(ExtEEPROMVersion1_Y5Base, "E-0815");
  std::strcpy(SerialNumber2_Y5Base, "");
  std::strcpy(ExtEEPROMVersion2_Y5Base, "");
  GetSettings_Y5Settings();
  const AmplSettings back = GetAmplSettings_AmplInit();
  EXPECT_DOUBLE_EQ(back.timeoutCFast, 3.0);
  EXPECT_DOUBLE_EQ(back.searchDelay, 1.5);
  EXPECT_TRUE(back.cFastHigh[1]);
  EXPECT_EQ(back.ccGain[0], 2);
  EXPECT_EQ(back.ccGain[1], 3);
  EXPECT_FALSE(back.vrefX2On[0]);
  EXPECT_EQ(std::string(back.serialNumber1), "E-0815");
  EXPECT_EQ(std::string(back.serialNumber2), "");
  EXPECT_EQ(back.ympKind, AmplKind_Y5Base);
}

// With NeverStored true, the driver's timeout stays 8.0 even though the configuration holds 1.0.
TEST_F(Y5Settings, ANeverStoredConfigurationLeavesTheDriverAlone) {
  TimeoutCFast_Y5Base = 8.0;
  AmplSettings a = GetAmplSettings_AmplInit();
  a.timeoutCFast = 1.0;
  SetAmplSettings_AmplInit(a);
  Settings_Setup.NeverStored = true;
  SetSettings_Y5Settings();
  EXPECT_DOUBLE_EQ(TimeoutCFast_Y5Base, 8.0);
}

}  // namespace
