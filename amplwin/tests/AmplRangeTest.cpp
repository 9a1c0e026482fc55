// Gain range, current filter and recording mode of the YMP5/16 window on the
// emulated board: the order of gain and range switches, the refused range
// change in current clamp, the current filter's table and 5 % rule, the
// range taken into current clamp, and the voltage-monitor cable check.
#include "amplwin/tests/AmplWindowFixture.h"
#include "amplwin/VavudUdi5.h"
#include "hardware/Ymp5BoardEmu.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "platform/Responder.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIBase.h"
#include "y5/Y5Panel.h"

#include <string>

namespace {

using namespace ampl;

class AmplRange : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    Reset_Responder();
    VmonChecked_VavudUdi5 = true;
  }
  void TearDown() override {
    VmonChecked_VavudUdi5 = false;
    HardwareVersion_Y5Base = 0;
    AmplWindowTest::TearDown();
  }
  // The command word at which the board's output gain and its probe
  // resistor first change, played word by word.
  void FirstChanges(int32_t& gainAt, int32_t& resistorAt) {
    gainAt = resistorAt = -1;
    int32_t i = 0;
    for (uint16_t w : Words()) {
      const auto before = rack.mirror[0];
      Command_Ymp5BoardEmu(rack, w);
      const auto& after = rack.mirror[0];
      if (gainAt < 0 && (after[30] != before[30] || after[31] != before[31])) gainAt = i;
      if (resistorAt < 0 && (after[40] & 0xC) != (before[40] & 0xC)) resistorAt = i;
      ++i;
    }
    ClearCommandLog_JvtEmu(device_);
  }
};

TEST_F(AmplRange, TheGainGoesDownBeforeARangeSwitchAndUpAfterIt) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Gain 5"));
  Play(rack);
  int32_t gainAt = 0, resistorAt = 0;
  ASSERT_TRUE(Macro("Gain 7"));
  FirstChanges(gainAt, resistorAt);
  ASSERT_GE(gainAt, 0);
  ASSERT_GE(resistorAt, 0);
  EXPECT_LT(gainAt, resistorAt);
  ASSERT_TRUE(Macro("Gain 5"));
  FirstChanges(gainAt, resistorAt);
  EXPECT_LT(resistorAt, gainAt);
  EXPECT_EQ(State_Y5Types.GainRange, 0);
  EXPECT_EQ(State_Y5Types.Gain, 5);
}

TEST_F(AmplRange, InCurrentClampTheRangeStays) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Gain 9"));
  ASSERT_TRUE(Macro("Mode 4"));
  const uint8_t range = State_Y5Types.GainRange;
  Macro("Gain 2");
  EXPECT_EQ(State_Y5Types.GainRange, range);
  EXPECT_TRUE(jvttest::NotebookHas("Gain Range cannot be changed while in Current Clamp Mode!"));
  // The list shows the gain the board kept.
  EXPECT_EQ(GainItem_AmplGain.entry, State_Y5Types.GainRange * 7 + State_Y5Types.Gain);
}

TEST_F(AmplRange, TheHighRangeTakesCSlowDownTo100pF) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Gain 9"));
  ASSERT_TRUE(Macro("CSlowRange 3"));
  ASSERT_EQ(State_Y5Types.CSlowRange, 3);
  ASSERT_TRUE(Macro("Gain 15"));
  EXPECT_EQ(State_Y5Types.GainRange, 2);
  EXPECT_EQ(State_Y5Types.CSlowRange, 2);
  EXPECT_EQ(*static_cast<uint8_t*>(Item(kCSlowRange).ValueRef), 2);
}

TEST_F(AmplRange, CurrentClampTakesTheRangeOfItsGain) {
  State_Y5Types.HasCCRange0 = State_Y5Types.HasCCRange1 = State_Y5Types.HasCCHighGains = true;
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  const struct {
    const char* ccGain;
    const char* gain;
    int32_t range, step;
  } cases[] = {
      // 10 pA/mV from the high range: low range, highest step.
      {"CCGain 2", "Gain 15", 0, 5},
      // 1 pA/mV from the low range: medium range, lowest step.
      {"CCGain 1", "Gain 2", 1, 0},
      // The range already right keeps its step.
      {"CCGain 1", "Gain 10", 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ccGain + std::string(" ") + c.gain);
    ASSERT_TRUE(Macro("Mode 3"));
    ASSERT_TRUE(Macro(c.gain));
    ASSERT_TRUE(Macro(c.ccGain));
    ASSERT_TRUE(Macro("Mode 4"));
    EXPECT_EQ(State_Y5Types.GainRange, c.range);
    EXPECT_EQ(State_Y5Types.Gain, c.step);
  }
}

TEST_F(AmplRange, TheCurrentFilterFollowsItsTable) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  ASSERT_TRUE(Macro("Mode 3"));
  const struct {
    bool bypass, channelSwitch;
    double hz;
    int32_t filter1, response, shown;
  } cases[] = {
      // Without a filter-2 bypass the multiplexer's current gives the width.
      {false, true, 20000, 1, 0, -3},
      {false, false, 50000, 1, 0, 6},
      {false, true, 50000, 0, 0, -3},
      {true, true, 50000, 0, 2, 6},
      {true, true, 20000, 1, 2, 6},
      {true, true, 12000, 1, 0, 6},
      {true, true, 3000, 2, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + (c.bypass ? " bypass" : "") + (c.channelSwitch ? " switch" : ""));
    if (c.bypass && HardwareVersion_Y5Base == 0) {
      // The response list offers "Bypass" on the boards that have it.
      Shutdown_RozudO5Zida();
      HardwareVersion_Y5Base = 1 << 11;
      State_Y5Types.HasVmonFilter = true;
      ASSERT_NO_FATAL_FAILURE(Open());
    }
    State_Y5Types.ImonAdc = 6;
    DoSetOsciChannel_AmplProcs(6, false);
    SetF2Response_Y5Panel(0);
    BoardState_Y5Base.F2ResponseSaved = 0;
    SetCurrFilter_VavudUdi5(c.hz, c.channelSwitch, true, true);
    EXPECT_EQ(State_Y5Types.Filter1, c.filter1);
    EXPECT_EQ(State_Y5Types.F2Response, c.response);
    EXPECT_EQ(BoardState_Y5Base.ShownAdc, c.shown);
  }
}

TEST_F(AmplRange, ACurrentFilterWithin5PercentIsNotApplied) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  SetCurrFilter_VavudUdi5(3000, false, true, true);
  Settings_Setup.Bandwidth.value = State_Y5Types.F1Bandwidth;
  const double bandwidth = State_Y5Types.ImonBandwidth;
  const double f1 = State_Y5Types.F1Bandwidth;
  Clear();
  SetCurrFilter_VavudUdi5(f1 * 1.04, false, false, true);
  EXPECT_TRUE(Words().empty());
  EXPECT_EQ(State_Y5Types.ImonBandwidth, bandwidth);
  SetCurrFilter_VavudUdi5(f1 * 1.04, false, true, true);
  EXPECT_FALSE(Words().empty());
  // Bypass at no more than 15.1 kHz is always worth leaving.
  State_Y5Types.F2Response = 2;
  EXPECT_TRUE(ChangeImonBandwidth_VavudUdi5(State_Y5Types, f1 * 1.04));
}

TEST_F(AmplRange, WithRsCompensationOnlyFilter2Changes) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  SetCurrFilter_VavudUdi5(3000, false, true, true);
  const uint8_t filter1 = State_Y5Types.Filter1;
  State_Y5Types.RsOn = true;
  SetCurrFilter_VavudUdi5(25000, true, true, true);
  EXPECT_EQ(State_Y5Types.Filter1, filter1);
  // Filter 1 itself cannot change under Rs compensation.
  Macro("Filter1 0");
  EXPECT_EQ(State_Y5Types.Filter1, filter1);
  EXPECT_EQ(*static_cast<uint8_t*>(Item(kFilter1).ValueRef), filter1);
  State_Y5Types.RsOn = false;
}

TEST_F(AmplRange, TheVoltageMonitorCheckFailsAtExactly150mV) {
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp5);
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  State_Y5Types.StimDacScale = 10;
  State_Y5Types.VHold = 0;
  State_Y5Types.HasInternalVmon = false;
  const struct {
    double vmon;  // volts on the V-monitor input
    int32_t answer;
    bool asked, settled;
  } cases[] = {
      {1.49, 0, false, true},  // 0.149 V off: connected
      {1.5, 2, true, false},   // exactly 0.15 V off: "Check later"
      {1.5, 1, true, true},    // "Don't check"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vmon);
    VmonChecked_VavudUdi5 = false;
    Reset_Responder();
    jvttest::Notebook().clear();
    SetDacReal_JVT(Settings_Setup.VoltageIn, c.vmon);
    if (c.answer != 0) PushAnswer_Responder({c.answer + 1, {}});
    State_Y5Types.Mode = 1;
    CheckVinConnection_VavudUdi5();
    EXPECT_EQ(!Asked_Responder().empty(), c.asked);
    EXPECT_EQ(VmonChecked_VavudUdi5, c.settled);
    EXPECT_EQ(jvttest::NotebookHas("Checking V-monitor - measured:"), c.asked);
  }
  // "Check later" asks again at the next mode change.
  VmonChecked_VavudUdi5 = false;
  Reset_Responder();
  PushAnswer_Responder({3, {}});
  ASSERT_TRUE(Macro("Mode 1"));
  PushAnswer_Responder({2, {}});
  ASSERT_TRUE(Macro("Mode 3"));
  EXPECT_EQ(Asked_Responder().size(), 2U);
  ASSERT_TRUE(Macro("Mode 1"));
  EXPECT_EQ(Asked_Responder().size(), 2U);
}

TEST_F(AmplRange, TheChannelsAreScaledAsTheBoardIsSet) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  const SettingsRecord& s = Settings_Setup;
  for (const char* gain : {"Gain 2", "Gain 10", "Gain 16"}) {
    SCOPED_TRACE(gain);
    ASSERT_TRUE(Macro(gain));
    EXPECT_DOUBLE_EQ(IO_Digitizer.ad[s.CurrentIn].scale, 1.0 / State_Y5Types.RealCurrentGain);
    EXPECT_STREQ(IO_Digitizer.ad[s.CurrentIn].unit, "A");
  }
  EXPECT_DOUBLE_EQ(s.VCStimScale, 1.0 / State_Y5Types.StimDacScale);
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[s.HoldOut].scale, State_Y5Types.StimDacScale);
  EXPECT_DOUBLE_EQ(IO_Digitizer.ad[s.VoltageIn].scale, State_Y5Types.VmonFactor);
}

// Keys assigned to the step items (as a key file assigns them) step the
// gain list but never out of it, nor onto an entry that cannot be chosen.
TEST_F(AmplRange, TheGainKeysNeverLeaveTheList) {
  ASSERT_NO_FATAL_FAILURE(OpenOnPort());
  DialogRecord& d = Dialog_Ymp5Base;
  SetCommandKey_ModDialogUt(d, kGainInc, kEvCharacter, '+', 0, true, false);
  SetCommandKey_ModDialogUt(d, kGainDec, kEvCharacter, '-', 0, true, false);
  const struct {
    int32_t mode, start;
    char key;
    int32_t entry;
  } cases[] = {
      {3, 19, '+', 19}, {3, 0, '-', 0}, {3, 5, '+', 7}, {3, 7, '-', 5},
      // In current clamp the high range cannot be chosen.
      {4, 12, '+', 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + c.key);
    ASSERT_TRUE(Macro("Mode 3"));
    ASSERT_TRUE(Macro(c.mode == 4 ? "Gain 9" : "Gain " + std::to_string(c.start)));
    if (c.mode == 4) {
      ASSERT_TRUE(Macro("Mode 4"));
      ASSERT_TRUE(Macro("Gain " + std::to_string(c.start)));
    }
    ASSERT_EQ(GainItem_AmplGain.entry, c.start);
    Process_ModDialog(&d, kEvCharacter, static_cast<uint8_t>(c.key), 0, nullptr);
    EXPECT_EQ(GainItem_AmplGain.entry, c.entry);
    EXPECT_EQ(State_Y5Types.GainRange * 7 + State_Y5Types.Gain, c.entry);
  }
}

}  // namespace
