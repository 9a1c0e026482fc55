// The front-panel setters with sending off: the DAC value each writes into
// the register shadow and the realised value it records in the state.
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

// Each test starts and ends with the register, scale and panel modules re-initialised, so the
// shadow and state that one test writes are gone before the next test runs.
class KePanelTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // The scale gets its defaults before the panel module is initialised. The setter table calls
  // this again before each case, so every case starts from the same defaults.
  static void Reset() {
    InitModule_KeSet();
    InitModule_KeScale();
    SetDefaults_KeScale();
    InitModule_KePanel();
  }
};

// Reads the register shadow at an address. With sending off, the shadow is the only place a
// setter's DAC or latch value lands.
uint16_t Shadow(int32_t address) { return SwitchState_KeSet[static_cast<size_t>(address)]; }

// One setter case. `act` calls the setter. `address` and `units` give the shadow entry it must
// write. `field` reads back the state member that records the realised value, and `value` is what
// that member must hold.
struct SetterCase {
  const char* name;
  std::function<void()> act;
  int32_t address;
  uint16_t units;
  std::function<double()> field;
  double value;
};

TEST_F(KePanelTest, SettersStoreTheRealisedValue) {
  // The realised comp scale is kSpan divided by the DAC units written. A request of 10 writes 347
  // units and records kSpan/347. A request of 2000 is above 1000, so it is taken as 1 and writes
  // 3470 units.
  constexpr double kSpan = 4095.000000000001 * 0.8474576271186439;
  // Worked values from the table. Clamp gain 100 writes 3 units and records 255/3 = 85. Gain 0
  // writes the floor of 255 and puts 1 in effect. Tau 1 is clipped to 255 units, so the state
  // holds 255/25600. A comp scale offset of 0.1 writes 153 units, and 153/250 − 0.512 brings back
  // 0.1.
  const std::vector<SetterCase> cases = {
      {"clamp gain below the minimum", [] { SetClampCtrlGain_KePanel(0); }, 33, 255,
       [] { return State_KeTypes.ClampCtrlGainInEffect; }, 1},
      {"clamp gain rounds to a DAC step", [] { SetClampCtrlGain_KePanel(100); }, 33, 3,
       [] { return State_KeTypes.ClampCtrlGain; }, 85},
      {"clamp tau clipped high", [] { SetClampCtrlTau_KePanel(1); }, 32, 255,
       [] { return State_KeTypes.ClampCtrlTau; }, 255 / 25600.0},
      {"clamp tau clipped to one step", [] { SetClampCtrlTau_KePanel(0); }, 32, 1,
       [] { return State_KeTypes.ClampCtrlTau; }, 1 / 25600.0},
      {"comp scale above 1000 becomes 1", [] { SetCompScale_KePanel(2000); }, 40, 3470,
       [] { return State_KeTypes.CompScale; }, kSpan / 3470},
      {"comp scale 10", [] { SetCompScale_KePanel(10); }, 40, 347, [] { return State_KeTypes.CompScale; },
       kSpan / 347},
      {"bandwidth picks its filter from the requested hertz", [] { SetIcelBandwidth_KePanel(1234); }, 20, 18,
       [] { return State_KeTypes.IcelBandwidth; }, 1000},
      {"filter index of the low range", [] { SetIcelFilter_KePanel(5); }, 21, 18,
       [] { return static_cast<double>(State_KeTypes.IcelFilterRange); }, 0},
      {"comp scale offset", [] { SetCompScaleOffset_KePanel(0.1); }, 4, 153,
       [] { return State_KeTypes.CompScaleOffset; }, 153 / 250.0 - 0.512},
      {"stimulus filter 3", [] { SetStimFilter_KePanel(3); }, 5, 123, [] { return State_KeTypes.StimFilterTau; },
       100e-6},
      {"gain index 6", [] { SetGain_KePanel(6); }, 18, 26, [] { return State_KeTypes.IcelGain; }, 100 * 51000.0},
  };
  // The modules are reset before each case, so no shadow entry or state field left by an earlier
  // setter can make a later case pass.
  for (const SetterCase& c : cases) {
    Reset();
    c.act();
    EXPECT_EQ(Shadow(c.address), c.units) << c.name;
    // EXPECT_DOUBLE_EQ allows only a few ULPs of difference. The expected values are therefore
    // written as the same quotients the setters form, such as 1/25600.0.
    EXPECT_DOUBLE_EQ(c.field(), c.value) << c.name;
  }
}

TEST_F(KePanelTest, BandwidthSelectsFilterIndex) {
  // 1234 Hz selects filter 15. Requests of 15000 Hz and above saturate at the top index, 21.
  const std::pair<double, int32_t> cases[] = {{0.5, 0}, {1.5, 1}, {1234, 15}, {14999, 20}, {15000, 21}, {1e9, 21}};
  for (const auto& [hertz, index] : cases) EXPECT_EQ(BandwidthToIcelFilter_KePanel(hertz), index) << hertz;
  // NaN also falls through to the top index rather than to 0.
  EXPECT_EQ(BandwidthToIcelFilter_KePanel(std::numeric_limits<double>::quiet_NaN()), 21);
  // Setting 1234 Hz must store filter 15 in range 1. It must also write latch 16 with 10, the same
  // value the high filter-range switch gives in the register tests.
  SetIcelBandwidth_KePanel(1234);
  EXPECT_EQ(State_KeTypes.IcelFilter, 15);
  EXPECT_EQ(State_KeTypes.IcelFilterRange, 1);
  EXPECT_EQ(Shadow(16), 10);
  EXPECT_EQ(Shadow(22), 20);  // section 2 follows section 1
}

TEST_F(KePanelTest, OffsetKeepsZeroCorrectionOutOfTheState) {
  // The correction is set before the offset, so the setter sees it when it converts.
  Scale_KeScale.VpelZeroCorrection = 0.0013;  // 5.2 DAC steps, applied as 5
  SetVpelOffset_KePanel(0.0101);
  // With 4000 steps per volt around −0.512 V, (0.0101 + 0.512) × 4000 = 2088.4 rounds to 2088. The
  // 5 correction steps then make 2093 in the register.
  EXPECT_EQ(Shadow(11), 2093);
  // The state records 2088/4000 − 0.512 = 0.01. That is the step actually reached, without the
  // correction and without the requested 0.0101.
  EXPECT_NEAR(State_KeTypes.VpelOffset, 0.01, 1e-12);  // not the 0.0101 asked for
}

TEST_F(KePanelTest, CompModeNeedsTheController) {
  // Without a compensation controller the request is dropped. The mode stays 0, latch 42 keeps the
  // "comp off" value 14, and bit 1 of latch 6 stays clear.
  SetCompCtrlMode_KePanel(2);
  EXPECT_EQ(State_KeTypes.CompCtrlMode, 0);
  EXPECT_EQ(Shadow(42), 14);
  EXPECT_EQ(Shadow(6) & 2, 0);
  // Once the controller is present, the same request goes through. Latch 42 gets the PI value 2
  // and bit 1 of latch 6 is set.
  State_KeTypes.CompControllerPresent = true;
  SetCompCtrlMode_KePanel(2);
  EXPECT_EQ(State_KeTypes.CompCtrlMode, 2);
  EXPECT_EQ(Shadow(42), 2);
  EXPECT_EQ(Shadow(6) & 2, 2);
}

TEST_F(KePanelTest, LoadingKeepsBothStoredOffsetsOfEachController) {
  KeState& s = State_KeTypes;
  s.CompControllerPresent = true;
  // The comp controller runs PI (mode 2) and the clamp controller runs P (mode 0). Each controller
  // holds a different offset for its P and PI modes, so an offset copied from one mode into the
  // other would show.
  s.CompCtrlMode = 2;
  s.PCompCtrlOffset = 0.02;
  s.PICompCtrlOffset = -0.03;
  s.ClampCtrlMode = 0;
  s.PClampCtrlOffset = 0.04;
  s.PIClampCtrlOffset = -0.05;
  s.CompScale = 10;
  // Loading must write the offsets of the active modes to the DACs and leave all four stored
  // offsets as they were.
  LoadTheState_KePanel();
  EXPECT_EQ(s.PCompCtrlOffset, 0.02);
  EXPECT_EQ(s.PICompCtrlOffset, -0.03);
  EXPECT_EQ(s.PClampCtrlOffset, 0.04);
  EXPECT_EQ(s.PIClampCtrlOffset, -0.05);
  // Latch 13 gets the clamp controller's P offset through the 12-bit conversion: (0.04 + 0.512) ×
  // 4000 = 2208.
  EXPECT_EQ(Shadow(13), ClipToDac12_KeSet((0.04 + 0.512) * 4000, 0));
  // PI: the offset plus the time constant's share (intercept 0, slope 1).
  EXPECT_EQ(Shadow(41), ClipToDac12_KeSet((-0.03 + s.CompCtrlTau + 0.512) * 4000, 0));
  EXPECT_EQ(s.VpelScale, 0.01);
  EXPECT_TRUE(s.TuneMode);
}

TEST_F(KePanelTest, StatusWordBits) {
  State_KeTypes.VcelEnabled = true;
  // Bit 9 of the status word means high voltage. Seeing it also switches the V-cel path off.
  GetHighVoltage_KePanel(1u << 9);
  EXPECT_TRUE(State_KeTypes.HighVoltage);
  EXPECT_FALSE(State_KeTypes.VcelEnabled);
  GetHighVoltage_KePanel(0);
  EXPECT_FALSE(State_KeTypes.HighVoltage);
  // Standby is read from bit 10 alone, so a word with only bit 9 set does not count.
  EXPECT_TRUE(StandbyEngaged_KePanel(1u << 10));
  EXPECT_FALSE(StandbyEngaged_KePanel(1u << 9));
}

TEST_F(KePanelTest, TuneModeRunsSafeSettingsButKeepsTheUsersValues) {
  KeState& s = State_KeTypes;
  s.TuneMode = false;
  // The user's own settings: gain 5, clamp mode 1 and the P controller.
  SetClampCtrlGain_KePanel(5);
  SetClampMode_KePanel(1);
  SetClampCtrlMode_KePanel(0);
  // Tune mode sends safe settings to the hardware: the gain floor 255 and the PI latch value 2.
  // The state keeps gain 5 and P.
  SetSaveMode_KePanel(true);
  EXPECT_TRUE(s.TuneMode);
  EXPECT_EQ(Shadow(33), 255);  // minimum gain in the hardware
  EXPECT_EQ(Shadow(30), 2);    // PI
  EXPECT_EQ(s.VoltageClamp, 1);
  EXPECT_EQ(s.ClampCtrlMode, 0);
  EXPECT_EQ(s.ClampCtrlGain, 5);
  // Setters called during tune mode still record the user's value.
  SetVHold_KePanel(0.05);
  EXPECT_EQ(s.VHold, 0.05);
  // Leaving tune mode sends the user's settings again. Gain 5 becomes 255/5 = 51 units, by the
  // same rule that turns 100 into 3. Latch 30 returns to the P value 14.
  SetSaveMode_KePanel(false);
  EXPECT_EQ(Shadow(33), 51);
  EXPECT_EQ(Shadow(30), 14);
  EXPECT_EQ(Shadow(28) & 2, 2);  // voltage clamp
}

}  // namespace
