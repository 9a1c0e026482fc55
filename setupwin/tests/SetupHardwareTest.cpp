// The Hardware pane's amplifier channels: the test-trigger list's entries and
// its separators, the stimulus scale 0 refused, the theoretical scaling of
// the stimulus and monitor channels.
#include "setupwin/SetupHardware.h"
#include "setupwin/tests/SetupWinFixture.h"

#include "interface/Digitizer.h"

#include <cmath>

namespace setupwintest {
namespace {

// Play fails through ASSERT, which in a helper returns only from Play; the failure is still
// recorded, and the message names the macro line that was not taken.
class SetupHardwareTest : public SetupWinTest {
 protected:
  void Play(const std::string& line) { ASSERT_TRUE(PlayLine_DialogTest(line)) << line; }
};

// The two separators come after entry 13, so the unchanged trigger they expect is the mode 3,
// channel 0, bit 2 that entry 13 left.
TEST_F(SetupHardwareTest, TriggerEntriesSetModeChannelAndBitAndSeparatorsAreRefused) {
  const struct {
    int32_t entry;
    bool taken;
    int8_t mode;
    int16_t channel, bit;
  } cases[] = {
      {9, true, 0, 0, 0},  {3, true, 1, 3, 0}, {13, true, 3, 0, 2},
      // The separators name no output: the trigger stays as it was.
      {8, false, 3, 0, 2}, {10, false, 3, 0, 2},
  };
  Settings_Setup.ActiveAmpl = 3;
  Settings_Setup.HoldOut = 0;
  // The amplifier and hold output are set before Open so that the window is built with them.
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneHardware");
  for (const auto& c : cases) {
    Play("S TestTrig " + std::to_string(c.entry));
    EXPECT_EQ(Settings_Setup.TestTrigMode, c.mode) << c.entry;
    EXPECT_EQ(Settings_Setup.TestTrigChannel, c.channel) << c.entry;
    EXPECT_EQ(Settings_Setup.TestTrigBit, c.bit) << c.entry;
    // Item 65's value follows each taken entry; after a refused separator it still holds 13, the
    // last entry taken.
    EXPECT_EQ(*static_cast<uint8_t*>(W().Items[65]->ValueRef), c.taken ? c.entry : 13) << c.entry;
  }
  // Called directly, the setter also reports a separator as refused.
  EXPECT_FALSE(SetTrigger_SetupHardware(8));
}

TEST_F(SetupHardwareTest, AStimulusScaleOfZeroIsRefused) {
  Settings_Setup.VCStimScale = 0.1;
  State_StimBase.amplifierKind = 4;  // an amplifier whose stimulus scale is typed
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneHardware");
  // Item 71 is enabled for amplifier kind 4, so the typed scale line reaches the setter.
  Play("S VCScale 0");
  EXPECT_TRUE(AskedAbout("The stimulus scale cannot be 0!"));
  EXPECT_EQ(Settings_Setup.VCStimScale, 0.1);
  const DacChannelRecord& stim = Settings_Setup.DacTheo[Settings_Setup.HoldOut];
  // The refused 0 leaves the stimulus channel's scale finite, so no division by the 0 happened.
  EXPECT_TRUE(std::isfinite(stim.scale));
  Play("S VCScale 0.5");
  EXPECT_EQ(Settings_Setup.VCStimScale, 0.5);
  // The channel's scale is the reciprocal of the stimulus scale: 1 / 0.5 = 2.0.
  EXPECT_DOUBLE_EQ(stim.scale, 2.0);
  EXPECT_STREQ(stim.name, "Stim-out");
}

TEST_F(SetupHardwareTest, InRunKind2TheStimulusScaleSetsTheOtherScales) {
  ProgramKind_StimBase = 2;
  ASSERT_NO_FATAL_FAILURE(Open());
  // The scale is set directly without opening the Hardware pane; a stimulus scale of 2.0 gives a
  // DAC scale of 1 / 2.0 = 0.5.
  ASSERT_TRUE(SetStimScale_SetupHardware(2.0));
  EXPECT_EQ(Settings_Setup.CCStimScale, 2.0);
  EXPECT_EQ(Settings_Setup.VmonInScale, 2.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.DacTheo[Settings_Setup.HoldOut].scale, 0.5);
  EXPECT_EQ(Settings_Setup.AdcTheo[Settings_Setup.VoltageIn].defaultValue, 2.0);
}

TEST_F(SetupHardwareTest, AMonitorChannelGivenUpBecomesAPlainChannel) {
  Settings_Setup.ActiveAmpl = 3;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneHardware");
  // Moving the current input from channel 0 to 2 renames channel 0 "Adc0" with default 1.0, in
  // both the settings and the digitizer, and gives channel 2 the name "CurrentIn".
  Play("S CurrentIn 2");
  EXPECT_EQ(Settings_Setup.CurrentIn, 2);
  EXPECT_STREQ(Settings_Setup.AdcTheo[0].name, "Adc0");
  EXPECT_EQ(Settings_Setup.AdcTheo[0].defaultValue, 1.0);
  EXPECT_STREQ(IO_Digitizer.ad[0].name, "Adc0");
  EXPECT_STREQ(Settings_Setup.AdcTheo[2].name, "CurrentIn");
}

}  // namespace
}  // namespace setupwintest
