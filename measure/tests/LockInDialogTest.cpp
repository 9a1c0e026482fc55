#include "measure/LockInDialog.h"

#include "dialog/ModDialog.h"
#include "dialog/tests/WindowDesk.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto kSineDC = static_cast<uint8_t>(LockInMode::SineDC);
constexpr auto kSpectroscopy = static_cast<uint8_t>(LockInMode::BasicSpectroscopy);
constexpr auto kMeasured = static_cast<uint8_t>(LockInCalibrationMode::Measured);
constexpr auto kManual = static_cast<uint8_t>(LockInCalibrationMode::Manual);
constexpr int32_t kCM = static_cast<int32_t>(LockInTraceKind::CM);
constexpr int32_t kDC = static_cast<int32_t>(LockInTraceKind::DC);
constexpr int32_t kRealY = static_cast<int32_t>(LockInTraceKind::RealY);

std::vector<std::string> WindowAlerts;
void RecordWindowAlert(StrRef text) { WindowAlerts.emplace_back(text.view()); }

// The window on a headless desk, items driven as macro lines drive them.
class LockInDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    InstallAlerts_LockInWave({RecordWindowAlert, nullptr, nullptr});
    WindowAlerts.clear();
    Settings_Setup.LockInOn = true;
    Settings_Setup.LockInShow = false;
    Settings_Setup.LockInLeft = 20;
    Settings_Setup.LockInTop = 60;
    Settings_Setup.DialogFontSize = 12;
    State_StimBase.acquiring = State_StimBase.protocolRunning = false;
    InitModule_LockInDialog();
  }
  void TearDown() override {
    Shutdown_LockInDialog();
    InstallAlerts_LockInWave({});
    SetEnvironment_LockInCalc({});
    ExtendedFields_LockInCalc = true;
    CloseDesk_DialogTest();
  }
  // The settings of a run kind, then the window brought to the front.
  void Open(uint8_t runKind, bool ymp5) {
    LockInEnvironment e;
    e.runKind = runKind;
    e.ymp5 = ymp5;
    SetEnvironment_LockInCalc(e);
    FullReset_LockInCalc();
    ExtendedFields_LockInCalc = runKind <= 1;
    Configure_LockInDialog();
    ASSERT_TRUE(Dialog_LockInDialog.Open);
    ASSERT_TRUE(Dialog_LockInDialog.Visible);
  }
  static bool Macro(const std::string& line) { return PlayLine_DialogTest("LockIn " + line); }
  static DialogItem& Item(int32_t item) { return *Dialog_LockInDialog.Items[item]; }
  static bool Defined(int32_t item) { return Item(item).Kind != ItemKind::NotKnown; }

  BufferHandle list = nullptr;
};

TEST_F(LockInDialogTest, ModesSetTheCalibrationThePhaseRangeAndTheAmplitudeTraces) {
  ASSERT_NO_FATAL_FAILURE(Open(0, false));
  LockInSettings& s = Settings_LockInCalc;
  s.mode = kSineDC;
  s.calibration = kMeasured;
  s.create[kCM] = s.create[kDC] = true;
  s.parentTrace = 3;
  Configure_LockInDialog();
  EXPECT_EQ(ListEntry_DialogTest(Dialog_LockInDialog, 3, 3), "Piecewise Linear");
  EXPECT_EQ(ListEntry_DialogTest(Dialog_LockInDialog, 8, 2), "Calculated");
  EXPECT_FALSE(ItemEnabled_ModDialogUt(Dialog_LockInDialog, 8, 2)) << "the calculated calibration needs a YMP5/16";
  EXPECT_EQ(s.parentTrace, 0) << "a measured calibration takes the linked trace";
  // Without a YMP5/16 the piecewise-linear mode is refused and the list shows
  // the mode kept.
  ASSERT_TRUE(Macro("LockInMode 2"));
  EXPECT_EQ(s.mode, kSineDC);
  EXPECT_EQ(WindowAlerts.size(), 1u);
  EXPECT_EQ(*static_cast<uint8_t*>(Item(3).ValueRef), kSineDC);
  EXPECT_TRUE(Item(72).Enabled) << "CM with Sine + DC";
  EXPECT_FALSE(Item(5).Enabled) << "the phase range outside spectroscopy";
  ASSERT_TRUE(Macro("LockInMode 4"));
  EXPECT_EQ(s.mode, kSpectroscopy);
  EXPECT_EQ(s.calibration, kManual);
  EXPECT_FALSE(s.create[kCM]);
  EXPECT_FALSE(s.create[kDC]);
  EXPECT_FALSE(Item(72).Enabled);
  EXPECT_TRUE(Item(5).Enabled);
  ASSERT_TRUE(Macro("PhaseRange180 TRUE"));
  EXPECT_TRUE(s.phaseRange180);
  ASSERT_TRUE(Macro("LockInMode 1"));
  EXPECT_EQ(s.mode, kSineDC);
  EXPECT_FALSE(s.phaseRange180) << "leaving spectroscopy puts the range back to 0 .. 360";
  EXPECT_FALSE(s.create[kCM]) << "the cleared traces stay cleared";
}

// Escape undoes everything since the window came to the front, the flags
// the mode change cleared included.
TEST_F(LockInDialogTest, CancelPutsEverySettingBack) {
  ASSERT_NO_FATAL_FAILURE(Open(0, true));
  LockInSettings& s = Settings_LockInCalc;
  s.mode = kSineDC;
  s.calibration = kMeasured;
  s.create[kCM] = true;
  s.pointsToAverage = 7;
  Configure_LockInDialog();
  EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog_LockInDialog, 8, 2)) << "a YMP5/16 offers the calculated calibration";
  const LockInSettings before = s;
  ASSERT_TRUE(Macro("LockInMode 4"));
  ASSERT_TRUE(Macro("Average 12"));
  ASSERT_TRUE(Macro("CreateRealY TRUE"));
  ASSERT_NE(s.mode, before.mode);
  ASSERT_EQ(s.pointsToAverage, 12);
  Cancel_LockInDialog();
  EXPECT_FALSE(Dialog_LockInDialog.Visible);
  EXPECT_EQ(s.mode, before.mode);
  EXPECT_EQ(s.calibration, before.calibration);
  EXPECT_TRUE(s.create[kCM]);
  EXPECT_EQ(s.create[kRealY], before.create[kRealY]);
  EXPECT_EQ(s.pointsToAverage, 7);
}

TEST_F(LockInDialogTest, TheBasicLayoutOffersOffAndOnWithoutCalibration) {
  ASSERT_NO_FATAL_FAILURE(Open(2, false));
  EXPECT_EQ(ListEntry_DialogTest(Dialog_LockInDialog, 3, 2), "On");
  for (int32_t item : {8, 9, 72, 75, 77, 78, 39, 45, 46}) EXPECT_FALSE(Defined(item)) << item;
  for (int32_t item : {5, 6, 10, 12, 22, 49, 65, 71, 76, 32, 38, 47, 48, 64, 81}) EXPECT_TRUE(Defined(item)) << item;
  ASSERT_TRUE(Macro("LockInMode 1"));
  EXPECT_EQ(Settings_LockInCalc.mode, kSpectroscopy);
  EXPECT_EQ(Settings_LockInCalc.calibration, kManual);
  ASSERT_TRUE(Macro("LockInMode 0"));
  EXPECT_EQ(Settings_LockInCalc.mode, 0);
  Settings_LockInCalc.pointsToAverage = 0;
  Update_ModDialog(&Dialog_LockInDialog);
  std::string shown = Item(49).Text;
  shown.erase(0, shown.find_first_not_of(' '));
  EXPECT_EQ(shown, "Off") << "no points to average";
}

TEST_F(LockInDialogTest, TheWindowIsRefusedWhileTheOptionIsOffOrASeriesRuns) {
  Settings_Setup.LockInOn = false;
  State_StimBase.protocolRunning = true;
  Configure_LockInDialog();
  EXPECT_TRUE(NotebookHas_DialogTest(list, "The LockIn Option in the Configuration Window has not been activated yet!"));
  Settings_Setup.LockInOn = true;
  State_StimBase.acquiring = true;
  Configure_LockInDialog();
  EXPECT_TRUE(NotebookHas_DialogTest(list, "Cannot configure LockIn while acquiring!"));
  EXPECT_FALSE(Dialog_LockInDialog.Open);
}

// The correction of an impedance calibration table replaces the manual one;
// a NaN on either side counts as a difference, so a cleared correction is
// always taken.
TEST(LockInDialogCorrection, TheManualCorrectionTakesEveryDifferingValue) {
  struct Case {
    double oldPhase, oldAttenuation, phase, attenuation;
  } cases[] = {
      {0.0, 1.0, 12.5, 0.8},
      {kNaN, kNaN, 0.0, 1.0},
      {3.0, 0.5, 3.0, 0.5},
  };
  InitModule_LockInDialog();
  for (const Case& c : cases) {
    Settings_LockInCalc.manualPhaseShift = c.oldPhase;
    Settings_LockInCalc.manualAttenuation = c.oldAttenuation;
    UpdateManualCorrection_LockInDialog(c.phase, c.attenuation);
    EXPECT_EQ(Settings_LockInCalc.manualPhaseShift, c.phase);
    EXPECT_EQ(Settings_LockInCalc.manualAttenuation, c.attenuation);
  }
}

}  // namespace
