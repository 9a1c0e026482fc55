// The test zuzev's current scale and offset in the amplifier window are the
// user's only where the configuration enables test scaling; else the window
// starts them at 1 and 0 and keeps their items from taking a drag.
#include "amplifier/StimSeal.h"
#include "amplwin/AmplWinSettings.h"
#include "amplwin/tests/AmplWindowFixture.h"

namespace {

using namespace ampl;

TEST_F(AmplWindowTest, TestScalingIsTheUsersOnlyWhereTheConfigurationEnablesIt) {
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    Settings_Setup.TestScalingEnabled = enabled;
    // What an earlier window left behind.
    Window_AmplProcs.testCurrentScale = 4.0;
    Window_AmplProcs.testCurrentOffset = 0.5;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Window_AmplProcs.testCurrentScale, enabled ? 4.0 : 1.0);
    EXPECT_EQ(Window_AmplProcs.testCurrentOffset, enabled ? 0.5 : 0.0);
    EXPECT_EQ(Item(kIScale).Enabled, enabled);
    EXPECT_EQ(Item(kIOffset).Enabled, enabled);
    Macro("IScale 2");
    EXPECT_EQ(Window_AmplProcs.testCurrentScale, enabled ? 2.0 : 1.0);
    EXPECT_EQ(State_StimSeal.currentScale, enabled ? 2.0 : 1.0);
    Shutdown_RozudO5Zida();
  }
}

}  // namespace

namespace settingsreset {

using namespace ampl;

// Leaving the Configuration window with test scaling switched off puts the
// open window's scaling back to 1 and 0 and disables its items; the zap
// button follows "ZapOnCellOnly".
TEST_F(AmplWindowTest, TheConfigurationsChangesReachTheOpenWindow) {
  Settings_Setup.TestScalingEnabled = true;
  Settings_Setup.ZapOnCellOnly = false;
  ASSERT_NO_FATAL_FAILURE(Open());
  Macro("IScale 2");
  ASSERT_EQ(Window_AmplProcs.testCurrentScale, 2.0);
  ASSERT_TRUE(Item(kZap).Enabled);
  Settings_Setup.TestScalingEnabled = false;
  Settings_Setup.ZapOnCellOnly = true;
  ResetSettings_AmplWinSettings();
  EXPECT_EQ(Window_AmplProcs.testCurrentScale, 1.0);
  EXPECT_FALSE(Item(kIScale).Enabled);
  EXPECT_FALSE(Item(kIOffset).Enabled);
  EXPECT_EQ(Item(kZap).Enabled, State_Amplifier.recordingMode == RecordingMode::OnCell);
  Shutdown_RozudO5Zida();
}

}  // namespace settingsreset
