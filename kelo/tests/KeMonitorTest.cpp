// The monitor loop on the emulated amplifier, polled on a clock of the
// test's own: the high-voltage indicator and the V-cel re-enable, the front
// panel's "CLAMP OFF" button, the open-input protection and the tone.
#include "kelo/KeClamp.h"
#include "kelo/KeHooks.h"
#include "kelo/KeMonitor.h"
#include "kelo/KeScale.h"
#include "kelo/KeTypes.h"

#include "amplifier/AmplParams.h"
#include "hardware/EmuClock.h"
#include "hardware/Kelo40EmuStock.h"
#include "hardware/Kyv44UnitEmu.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/tests/JvtFixture.h"
#include "kelo/tests/KeEmulatedFixture.h"

#include <cmath>

namespace {

double now = 0;
int32_t alertsShown = 0;
int32_t indicatorDraws = 0;

class KeMonitorTest : public kelotest::KeEmulatedFixture {
 protected:
  void SetUp() override {
    KeEmulatedFixture::SetUp();
    Stock_Kelo40EmuStock(StockEeprom_KeHooks);
    ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
    now = 1000;
    alertsShown = indicatorDraws = 0;
    Hooks_KeMonitor h;
    h.now = [] { return now; };
    h.showAlert = [] { ++alertsShown; };
    h.showHighVoltage = [] { ++indicatorDraws; };
    InstallHooks_KeMonitor(h);
    std::fill(std::begin(AdcVolts_Amplifier), std::end(AdcVolts_Amplifier), 0.0);
  }
  void TearDown() override {
    InstallHooks_KeMonitor({});
    std::fill(std::begin(AdcVolts_Amplifier), std::end(AdcVolts_Amplifier), 0.0);
    KeEmulatedFixture::TearDown();
  }
  void Faults(bool highVoltage, bool standby) {
    Kelo40EmuFaults f;
    f.highVoltage = highVoltage;
    f.standbySwitch = standby;
    SetKelo40Faults_Kyv44UnitEmu(unit_, f);
  }
  // Every 0.1 s of the emulated clock for `seconds`: V-cel read as the
  // amplifier layer keeps it, then a poll.
  static void PollReadingFor(double seconds) {
    const double end = now + seconds;
    while (now < end - 1e-9) {
      Wait_VexaBoards(0.1);
      AdcVolts_Amplifier[State_KeTypes.VcelAdc] = ReadAdcReal_JVT(State_KeTypes.VcelAdc);
      MonitorLoop_KeMonitor();
      now += 0.1;
    }
  }
  // Polls every 0.1 s for `seconds`.
  void PollFor(double seconds) {
    const double end = now + seconds;
    while (now < end - 1e-9) {
      MonitorLoop_KeMonitor();
      now += 0.1;
    }
  }
};

TEST_F(KeMonitorTest, HighVoltageBlinksAndVcelComesBackFiveSecondsAfterIt) {
  ASSERT_TRUE(State_KeTypes.VcelEnabled);
  Faults(true, false);
  PollFor(2.0);
  EXPECT_EQ(indicatorDraws, 4) << "toggled at 0, 0.5, 1.0 and 1.5 s";
  EXPECT_FALSE(State_KeTypes.VcelEnabled);
  const double lastHighVoltagePoll = now - 0.1;
  Faults(false, false);
  MonitorLoop_KeMonitor();
  EXPECT_FALSE(State_KeMonitor.highVoltageShown);
  EXPECT_EQ(State_KeMonitor.nextHighVoltageTick, 0);
  now = lastHighVoltagePoll + 4.9;
  MonitorLoop_KeMonitor();
  EXPECT_FALSE(State_KeTypes.VcelEnabled);
  now = lastHighVoltagePoll + 5.0;
  MonitorLoop_KeMonitor();
  EXPECT_TRUE(State_KeTypes.VcelEnabled);
}

TEST_F(KeMonitorTest, ClampOffButtonTurnsClampOffWithOneLine) {
  SetClampMode_KeClamp();
  ASSERT_TRUE(InClamp_KeClamp());
  Faults(false, true);
  jvttest::Notebook().clear();
  MonitorLoop_KeMonitor();
  now += 0.1;
  MonitorLoop_KeMonitor();
  EXPECT_FALSE(InClamp_KeClamp());
  EXPECT_FALSE(InTune_KeClamp());
  int32_t lines = 0;
  for (const std::string& line : jvttest::Notebook())
    if (line.find("\"CLAMP OFF\" button has been engaged on Kelo40 amplifier.") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1);
}

// 3 V on the disabled V-cel input is 45 V at the electrode: held for 3 s
// while high voltage blinks it lowers the controllers and shows the alert,
// unless the alert's "Show Alert" is cleared.
TEST_F(KeMonitorTest, OpenInputHeldThreeSecondsLowersTheControllers) {
  for (const bool showAlert : {true, false}) {
    ResetOpenInputMode_KeClamp();
    SetClampMode_KeClamp();
    SetClampCtrlMode_KePanel(1);
    SetClampCtrlGain_KePanel(20);
    alertsShown = 0;
    State_KeMonitor.showAlert = showAlert;
    Faults(true, false);
    AdcVolts_Amplifier[State_KeTypes.VcelAdc] = 3.0;
    PollFor(2.9);
    EXPECT_FALSE(State_KeClamp.openInput.active) << "not yet 3 s";
    PollFor(0.3);
    EXPECT_EQ(State_KeClamp.openInput.active, showAlert);
    EXPECT_EQ(alertsShown, showAlert ? 1 : 0);
    if (showAlert) {
      EXPECT_EQ(State_KeTypes.ClampCtrlMode, 0);
      EXPECT_NEAR(State_KeTypes.ClampCtrlGainInEffect, ClampCtrlMinGain_KeScale, 0.1);
      // Leaving it gives the controllers back.
      SetTuneMode_KeClamp();
      EXPECT_FALSE(State_KeClamp.openInput.active);
      EXPECT_EQ(State_KeTypes.ClampCtrlMode, 1);
      EXPECT_NEAR(State_KeTypes.ClampCtrlGain, 20, 1);
    }
    Faults(false, false);
  }
}

// Out of the bath nothing loads the current electrode: clamped with the PI
// controller, its output runs onto the high-voltage stage, the amplifier
// reports high voltage and the disabled V-cel input reads a fifteenth of the
// 45 V there. Readings taken as the amplifier layer keeps them bring on
// open-input mode after 3 s; its lowered controllers take the output back
// off the high-voltage stage.
TEST_F(KeMonitorTest, ElectrodesOutOfTheBathEnterOpenInputMode) {
  ResetOpenInputMode_KeClamp();
  State_KeMonitor.showAlert = true;
  SetKelo40Cell_Kyv44UnitEmu(unit_, Kelo40EmuCellSwitch::Open);
  SetRecMode_KeClamp(false);
  SetClampMode_KeClamp();
  SetClampCtrlMode_KePanel(1);
  PollReadingFor(2.9);
  EXPECT_TRUE(State_KeTypes.HighVoltage);
  EXPECT_FALSE(State_KeTypes.VcelEnabled);
  EXPECT_NEAR(std::fabs(AdcVolts_Amplifier[State_KeTypes.VcelAdc]) * 15, 45, 0.5);
  EXPECT_FALSE(State_KeClamp.openInput.active) << "not yet 3 s";
  PollReadingFor(0.3);
  EXPECT_TRUE(State_KeClamp.openInput.active);
  EXPECT_EQ(alertsShown, 1);
  EXPECT_EQ(State_KeTypes.ClampCtrlMode, 0);
  EXPECT_FALSE(State_KeTypes.HighVoltage);
}

// The bench lifts the electrodes out of the bath at a planned moment of the
// emulated clock: until then the clamp holds without high voltage, and the
// open input it meets from then on brings open-input mode 3 s later.
TEST_F(KeMonitorTest, ElectrodesLiftedAtAPlannedMomentEnterOpenInputModeFromThen) {
  ResetOpenInputMode_KeClamp();
  State_KeMonitor.showAlert = true;
  SetRecMode_KeClamp(false);
  SetClampMode_KeClamp();
  SetClampCtrlMode_KePanel(1);
  // A poll's readings take emulated time of their own beyond its wait.
  const int64_t liftNs = Now_EmuClock() + 2'000'000'000;
  SetKelo40CellLater_Kyv44UnitEmu(unit_, Kelo40EmuCellSwitch::Open, liftNs);
  while (Now_EmuClock() < liftNs - 300'000'000) PollReadingFor(0.1);
  EXPECT_EQ(Kelo40_Kyv44UnitEmu(unit_).cellSwitch, Kelo40EmuCellSwitch::Bath);
  EXPECT_FALSE(State_KeTypes.HighVoltage);
  while (Now_EmuClock() < liftNs) PollReadingFor(0.1);
  PollReadingFor(0.1);
  EXPECT_EQ(Kelo40_Kyv44UnitEmu(unit_).cellSwitch, Kelo40EmuCellSwitch::Open);
  EXPECT_TRUE(State_KeTypes.HighVoltage);
  PollReadingFor(2.8);
  EXPECT_FALSE(State_KeClamp.openInput.active) << "not yet 3 s";
  PollReadingFor(1.0);
  EXPECT_TRUE(State_KeClamp.openInput.active);
  EXPECT_EQ(alertsShown, 1);
}

TEST_F(KeMonitorTest, ToneFollowsTheSourceAndStopsBelowAHundredHertz) {
  struct Case {
    int32_t mode;
    double value;
    double hertz;
  };
  const Case cases[] = {{1, 50e-6, 50}, {1, -0.2e-3, 200}, {2, 1e-3, 1000}, {4, 100e3, 1000}, {0, 1.0, 0}};
  for (const Case& c : cases) EXPECT_NEAR(ToneFrequency_KeMonitor(c.mode, c.value), c.hertz, 1e-9) << c.mode;
}

TEST_F(KeMonitorTest, TrackingMeasuresOnlyTickedResistancesAtItsInterval) {
  SetTuneMode_KeClamp();
  State_KeTypes.RcelReady = false;
  MonitorLoop_KeMonitor();
  EXPECT_FALSE(State_KeTypes.RcelReady);
  EXPECT_EQ(State_KeMonitor.nextMeasureResTick, 0) << "no box ticked, no time advanced";
  State_KeMonitor.trackRcel = true;
  MonitorLoop_KeMonitor();
  EXPECT_TRUE(State_KeTypes.RcelReady);
  EXPECT_NEAR(State_KeMonitor.nextMeasureResTick, now + TrackInterval_KeMonitor, 1e-9);
  EXPECT_TRUE(State_KeTypes.TuneMode);
}

}  // namespace
