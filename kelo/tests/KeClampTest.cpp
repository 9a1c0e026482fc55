// The clamp states on the emulated amplifier: the gain ramp into clamp, the
// front panel's "CLAMP OFF" button and the shutoff current turning clamp
// into off, measurements refused outside clamp and tune, and the recording
// modes keeping their own settings.
#include "kelo/KeClamp.h"
#include "kelo/KeHooks.h"
#include "kelo/KeScale.h"
#include "kelo/KeTypes.h"

#include "amplifier/Amplifier.h"
#include "base/TermIO.h"
#include "hardware/Kelo40EmuStock.h"
#include "interface/tests/JvtFixture.h"
#include "kelo/tests/KeEmulatedFixture.h"

#include <cmath>
#include <vector>

namespace {

std::vector<double> rampSteps;

class KeClampTest : public kelotest::KeEmulatedFixture {
 protected:
  void SetUp() override {
    KeEmulatedFixture::SetUp();
    Stock_Kelo40EmuStock(StockEeprom_KeHooks);
    ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
    rampSteps.clear();
    Hooks_KeClamp h;
    h.wait = [](double) { rampSteps.push_back(State_KeTypes.ClampCtrlGainInEffect); };
    InstallHooks_KeClamp(h);
  }
  void TearDown() override {
    InstallHooks_KeClamp({});
    KeEmulatedFixture::TearDown();
  }
  void Standby(bool on) {
    Kelo40EmuFaults f;
    f.standbySwitch = on;
    SetKelo40Faults_Kyv44UnitEmu(unit_, f);
  }
};

// From off the clamp starts at the calibrated minimum and doubles towards
// the remembered gain, one step a millisecond.
TEST_F(KeClampTest, ClampFromOffRampsTheGainFromTheMinimum) {
  ClampCtrlMinGain_KeScale = 1;
  SetClampOff_KeClamp();
  SetClampCtrlGain_KePanel(6);
  const double remembered = State_KeTypes.ClampCtrlGain;
  SetClampOff_KeClamp();
  rampSteps.clear();
  SetClampMode_KeClamp();
  ASSERT_TRUE(InClamp_KeClamp());
  EXPECT_FALSE(InTune_KeClamp());
  EXPECT_TRUE(State_KeTypes.Active);
  ASSERT_EQ(rampSteps.size(), 2u);
  EXPECT_NEAR(rampSteps[0], 2, 0.1);
  EXPECT_NEAR(rampSteps[1], 4, 0.2);
  EXPECT_NEAR(State_KeTypes.ClampCtrlGainInEffect, remembered, 1e-9);

  // A NaN target goes straight to the panel's lowest gain.
  rampSteps.clear();
  SetClampCtrlGainGradually_KeClamp(NAN);
  EXPECT_TRUE(rampSteps.empty());
  EXPECT_NEAR(State_KeTypes.ClampCtrlGainInEffect, 1, 0.05);
}

TEST_F(KeClampTest, ClampIsRefusedIntoOff) {
  struct Case {
    const char* what;
    bool standby;
    double upperShutoff;
    const char* line;
  };
  const Case cases[] = {
      {"CLAMP OFF engaged", true, 1e-5,
       "\"Clamp\" state cannot be set: \"CLAMP OFF\" button is engaged on Kelo40 amplifier."},
      {"current beyond the shutoff", false, -1, "Current exceeds auto shutoff limit."},
  };
  for (const Case& c : cases) {
    SetClampOff_KeClamp();
    ActivateMode_KeClamp(true, false);
    Standby(c.standby);
    UpperShutoffCurrent_KeClamp = c.upperShutoff;
    jvttest::Notebook().clear();
    SetClampMode_KeClamp();
    EXPECT_FALSE(InClamp_KeClamp()) << c.what;
    EXPECT_FALSE(InTune_KeClamp()) << c.what;
    EXPECT_FALSE(State_KeTypes.Active) << c.what;
    EXPECT_TRUE(jvttest::NotebookHas(c.line)) << c.what;
    Standby(false);
    UpperShutoffCurrent_KeClamp = 1e-5;
  }
}

TEST_F(KeClampTest, MeasuringNeedsClampOrTune) {
  SetClampOff_KeClamp();
  State_KeTypes.Rcel = 123;
  State_KeTypes.RcelReady = false;
  jvttest::Notebook().clear();
  MeasureRcel_KeClamp();
  EXPECT_TRUE(jvttest::NotebookHas("Cannot measure: neither in \"Clamp\" nor \"Tune\" mode."));
  EXPECT_EQ(State_KeTypes.Rcel, 123);
  EXPECT_FALSE(State_KeTypes.RcelReady);

  SetTuneMode_KeClamp();
  ASSERT_TRUE(InTune_KeClamp());
  MeasureRcel_KeClamp();
  EXPECT_TRUE(State_KeTypes.RcelReady);
  EXPECT_TRUE(State_KeTypes.TuneMode) << "tune keeps its save mode";
  SetClampMode_KeClamp();
  MeasureRpel_KeClamp();
  EXPECT_TRUE(State_KeTypes.RpelReady);
  EXPECT_FALSE(State_KeTypes.TuneMode) << "clamp leaves the measurement's save mode";
}

// Each recording mode keeps its filters and controller settings; current
// clamp from clamp goes through tune and clamps again.
TEST_F(KeClampTest, RecordingModesKeepTheirOwnSettings) {
  SetTuneMode_KeClamp();
  ActivateMode_KeClamp(true, false);
  SetClampMode_KeClamp();
  SetStimFilter_KePanel(2);
  SetRecMode_KeClamp(true);
  EXPECT_TRUE(InClamp_KeClamp());
  EXPECT_EQ(State_KeTypes.VoltageClamp, 0);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  SetStimFilter_KePanel(4);
  SetRecMode_KeClamp(false);
  EXPECT_EQ(State_KeTypes.VoltageClamp, 1);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
  EXPECT_EQ(State_KeTypes.StimFilter, 2);
  SetRecMode_KeClamp(true);
  EXPECT_EQ(State_KeTypes.StimFilter, 4);
}

}  // namespace
