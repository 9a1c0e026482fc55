#include "measure/LockInDialog.h"

#include "measure/LockInSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The correction of an impedance calibration table replaces the manual one;
// a NaN on either side counts as a difference, so a cleared correction is
// always taken.
TEST(LockInDialogTest, TheManualCorrectionTakesEveryDifferingValue) {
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
