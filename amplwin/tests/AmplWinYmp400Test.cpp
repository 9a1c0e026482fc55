// The amplifier window of a YMP400: its compensation, stimulus and reset
// items reach the YMP400's operations through the YMP4 family's dispatcher,
// and without an interface its holding, offset and mode items are the
// YMP400's own; the mirror redraws only the items bound to the YMP400.
#include "amplwin/tests/AmplWindowFixture.h"

#include "amplifier/Ymp4.h"
#include "amplifier/Ymp400Ampl.h"
#include "amplifier/Ymp400Reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ampl;

std::vector<std::string> calls;

void Record(const char* what) { calls.emplace_back(what); }

class AmplWinYmp400 : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    calls.clear();
    Window_Ymp400Ampl = Ymp400Items{};
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
    Settings_Setup.AmplVersion = 'C';
    Ymp4Driver fake;
    fake.setCFast = [] { Record("cfast"); };
    fake.setCSlow = [] { Record("cslow"); };
    fake.setCSlowRange = [] { Record("cslowrange"); };
    fake.setRsMode = [] { Record("rsmode"); };
    fake.setRsValue = [] { Record("rsvalue"); };
    fake.setStimFilter = [] { Record("stimfilter"); };
    fake.setFilter = [] { Record("filter"); };
    fake.reset = [] { Record("reset"); };
    fake.autoCSlow = [] { Record("autocslow"); };
    fake.setLFVCHold = [] { Record("lfvchold"); };
    InstallDrivers_Ymp4({}, fake);
  }
  void TearDown() override {
    InstallDrivers_Ymp4({}, {});
    InstallWindowHooks_Ymp400Ampl({});
    State_StimBase.noInterface = false;
    Window_Ymp400Ampl = Ymp400Items{};
    AmplWindowTest::TearDown();
  }
};

TEST_F(AmplWinYmp400, CompensationItemsReachTheYmp400) {
  Open();
  const Ymp400Items& w = Window_Ymp400Ampl;
  EXPECT_EQ(Item(kCFastTot).ValueRef, &w.cFast);
  EXPECT_EQ(Item(kCSlowRange).ValueRef, &w.cSlowRange);
  EXPECT_EQ(Item(kStimFilter).ValueRef, &w.extStim);
  ASSERT_TRUE(Macro("CSlowRange 2"));
  ASSERT_TRUE(Macro("RsMode 3"));
  ASSERT_TRUE(Macro("StimFilter 1"));
  ASSERT_TRUE(Macro("AutoCSlow"));
  ASSERT_TRUE(Macro("Reset"));
  EXPECT_EQ(calls, (std::vector<std::string>{"cslowrange", "rsmode", "stimfilter", "autocslow", "reset"}));
  EXPECT_EQ(w.cSlowRange, 2);
  EXPECT_EQ(w.rsRange, 3);
  EXPECT_EQ(w.extStim, 1);
}

// The YMP400's bandwidth list sends its choice by the YMP400's own table,
// with no current-clamp limit (that one is the YMP4's).
TEST_F(AmplWinYmp400, TheBandwidthListSendsTheYmp400sBandwidth) {
  Open();
  ASSERT_EQ(Item(kFilter2).Kind, ItemKind::List);
  EXPECT_EQ(Item(kFilter2).ValueRef, &Window_Ymp400Ampl.filter);
  ASSERT_TRUE(Item(kFilter2).Executable);
  State_Amplifier.recordingMode = RecordingMode::CClamp;
  Window_Ymp400Ampl.filter = 8;
  Item(kFilter2).ActionProc();
  EXPECT_EQ(calls, (std::vector<std::string>{"filter"}));
  EXPECT_EQ(Window_Ymp400Ampl.filter, 8);
  EXPECT_EQ(Settings_Setup.Bandwidth.value, 10000.0);
  State_Amplifier.recordingMode = RecordingMode::WholeCell;
}

TEST_F(AmplWinYmp400, TheLowFrequencyClampTakesTheHoldingOrTheMonitor) {
  // A layout that carries the low-frequency clamp's items.
  State_Y5Types.HasTrueCC = true;
  Open();
  ASSERT_TRUE(Defined(kLFVCVmemb));
  Window_AmplProcs.vHold = -0.07;
  ASSERT_TRUE(Macro("VmembToLFVCVmemb"));
  EXPECT_DOUBLE_EQ(Window_Ymp400Ampl.lfvcHold, -0.07);
  EXPECT_EQ(calls, (std::vector<std::string>{"lfvchold"}));
}

TEST_F(AmplWinYmp400, WithoutAnInterfaceHoldingOffsetAndModeAreTheUnits) {
  State_StimBase.noInterface = true;
  ActiveState_Ymp400.mode = Ymp400Mode::Lfvc10;
  Open();
  const Ymp400Items& w = Window_Ymp400Ampl;
  EXPECT_EQ(Item(kVHold).ValueRef, &w.vHold);
  EXPECT_EQ(Item(kIHold).ValueRef, &w.iHold);
  EXPECT_EQ(Item(kVzero).ValueRef, &w.vZero);
  EXPECT_EQ(Item(kMode).ValueRef, &w.mode);
  EXPECT_EQ(Item(kVmon1).ValueRef, &w.vMonitor);
  // The mode list shows the unit's modes.
  EXPECT_EQ(Entry(kMode, 5), "LFVC 10");
  EXPECT_EQ(w.mode, 4);
  ASSERT_TRUE(Macro("Mode 1"));
  // The driver is not active: the list's mode is the unit's.
  EXPECT_EQ(ActiveState_Ymp400.mode, Ymp400Mode::CC);
  ActiveState_Ymp400.mode = Ymp400Mode::VC;
}

TEST_F(AmplWinYmp400, WithAnInterfaceTheWindowKeepsItsOwnHolding) {
  Open();
  EXPECT_EQ(Item(kVHold).ValueRef, &Window_AmplProcs.vHold);
  EXPECT_NE(Item(kMode).ValueRef, &Window_Ymp400Ampl.mode);
}

TEST_F(AmplWinYmp400, WithAnInterfaceTheModeListSendsTheMode) {
  Ymp4Driver fake;
  fake.setMode = [] { Record("mode"); };
  InstallDrivers_Ymp4({}, fake);
  Open();
  ASSERT_TRUE(Macro("Mode 4"));
  ASSERT_TRUE(Macro("Mode 1"));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "mode"), 2);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::OnCell);
}

// The holding buttons and "V-membrane" hold the cell through the unit; the
// interface's holding output is not touched.
TEST_F(AmplWinYmp400, WithoutAnInterfaceTheHoldingButtonsMoveTheUnitsHolding) {
  State_StimBase.noInterface = true;
  Open();
  Window_AmplProcs.vHold = 0.3;
  for (int32_t item : {kHoldInc1, kHoldInc1, kHoldDec2}) Execute_ModDialog(&Dialog_Ymp5Base, item);
  EXPECT_NEAR(Window_Ymp400Ampl.vHold, 0.019, 1e-12);
  // The YMP400's soft panel has no last-holding button.
  EXPECT_EQ(Item(kLastVHold).Kind, ItemKind::NotKnown);
  EXPECT_DOUBLE_EQ(Window_AmplProcs.vHold, 0.3);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.0);
}

TEST_F(AmplWinYmp400, AYmp16WindowIsLeftAlone) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16);
  Open();
  EXPECT_NE(Item(kCFastTot).ValueRef, &Window_Ymp400Ampl.cFast);
  EXPECT_NE(Item(kStimFilter).ValueRef, &Window_Ymp400Ampl.extStim);
}

}  // namespace
