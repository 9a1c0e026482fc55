// Items that show a setting through a value of their own: a macro line
// changes the item and the setting follows, converted as the item shows it.
#include "setupwin/tests/SetupWinFixture.h"

#include <functional>

namespace setupwintest {
namespace {

TEST_F(SetupWinTest, MirroredItemsWriteTheirSettings) {
  // These settings are set before Open because the mirrored items take their values when the
  // window opens.
  Settings_Setup.ScientUnits = true;
  Settings_Setup.NotebookDigits = 10;
  Settings_Setup.BatchCommNoWrite = false;
  Settings_Setup.ActiveAmpl = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(*static_cast<int16_t*>(W().Items[136]->ValueRef), 4) << "10 characters are 4 digits in scientific units";
  EXPECT_EQ(*static_cast<uint8_t*>(W().Items[19]->ValueRef), 1) << "Logging ticked while writing";
  EXPECT_EQ(*static_cast<uint8_t*>(W().Items[26]->ValueRef), 2) << "the YMP16 USB's entry";
  EXPECT_EQ(*static_cast<uint8_t*>(W().Items[29]->ValueRef), 1) << "demonstration mode while no interface is open";
  // Each case selects a pane, plays a line on a mirrored item and reads the setting through a
  // lambda, since the settings differ in type. The item's value is not the setting itself: FALSE
  // for BatchLogging gives a BatchCommNoWrite of 1, FixedProtocols 2 gives 15, AmplProtocols 3
  // gives 12, NoteDigs 5 gives 11, ShownIOValues 2 gives 8, ProbeSel 5 gives 4, and 2e6 gives
  // 2000000 bytes.
  const struct {
    const char* pane;
    const char* line;
    std::function<int32_t()> setting;
    int32_t expected;
  } cases[] = {
      {"PaneGeneral", "S BatchLogging FALSE", [] { return int32_t(Settings_Setup.BatchCommNoWrite); }, 1},
      {"PaneDisplay", "S FixedProtocols 2", [] { return int32_t(Settings_Setup.FixedProtocols); }, 15},
      {"PaneDisplay", "S AmplProtocols 3", [] { return int32_t(Settings_Setup.AmplProtocols); }, 12},
      {"PaneDisplay", "S NoteDigs 5", [] { return int32_t(Settings_Setup.NotebookDigits); }, 11},
      {"PaneIO", "S ShownIOValues 2", [] { return int32_t(Settings_Setup.ShownValues); }, 8},
      {"PaneHardware", "S MultiChannels 3", [] { return int32_t(Settings_Setup.MultiChannels); }, 3},
      {"PaneHardware", "S ProbeSel 5", [] { return int32_t(Settings_Setup.Probes); }, 4},
      {"PaneFiles", "S MaxFile 2e6", [] { return Settings_Setup.MaxFileBytes; }, 2000000},
  };
  for (const auto& c : cases) {
    // All cases run in the one open window, each after the line that selects its pane.
    ASSERT_TRUE(PlayLine_DialogTest(std::string("S ") + c.pane)) << c.pane;
    ASSERT_TRUE(PlayLine_DialogTest(c.line)) << c.line;
    EXPECT_EQ(c.setting(), c.expected) << c.line;
  }
}

// The list shows the trigger's entry, which it names "Trig-out".
TEST_F(SetupWinTest, TriggerListShowsTheTestTrigger) {
  const struct {
    int8_t mode;
    int16_t channel, bit;
    uint8_t value;
    const char* entry;
  } cases[] = {{0, 0, 0, 9, "off"}, {1, 5, 0, 5, "Trig-out"}, {3, 0, 6, 17, "Trig-out"}};
  for (const auto& c : cases) {
    Settings_Setup.TestTrigMode = c.mode;
    Settings_Setup.TestTrigChannel = c.channel;
    Settings_Setup.TestTrigBit = c.bit;
    // Each case builds the window afresh from the trigger settings, then shuts it down and
    // reinitialises the module for the next case.
    ASSERT_TRUE(Initialize_SetupDialog());
    const uint8_t shown = *static_cast<uint8_t*>(W().Items[65]->ValueRef);
    EXPECT_EQ(shown, c.value) << int(c.mode);
    // Entry numbers list entries from 1, so the 0-based value is shifted by one.
    EXPECT_EQ(Entry(65, shown + 1), c.entry) << int(c.mode);
    Shutdown_SetupDialog();
    InitModule_SetupDialog();
  }
}

// A value name emptied in the I/O Control pane is listed by its number.
TEST_F(SetupWinTest, EmptiedValueNameTakesItsNumber) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(PlayLine_DialogTest("S PaneIO"));
  ASSERT_TRUE(PlayLine_DialogTest("S ValNameIndex 2"));
  ASSERT_TRUE(PlayLine_DialogTest("S ValName 'Holding'"));
  EXPECT_STREQ(Settings_Setup.ValueName[2], "Holding");
  ASSERT_TRUE(PlayLine_DialogTest("S ValName ''"));
  // The emptied name at index 2 becomes "Value-3", its index plus one; index 0, never named here,
  // reads "Value-1".
  EXPECT_STREQ(Settings_Setup.ValueName[2], "Value-3");
  EXPECT_STREQ(Settings_Setup.ValueName[0], "Value-1");
}

}  // namespace
}  // namespace setupwintest
