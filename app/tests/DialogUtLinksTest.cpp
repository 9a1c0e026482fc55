// The dialog utilities in the program answer from the configuration record,
// the interface's channel names, the window switch and the Oscilloscope.
#include <gtest/gtest.h>

#include <string>

#include "app/DialogUtLinks.h"
#include "app/WindowSwitch.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "display/OsciDialog.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"

namespace {

// Saves the configuration record and AD channel 5 before each test and restores them after, so
// values the tests write through the installed services don't carry into other tests; the window
// switch is reset as well.
class DialogUtLinks : public testing::Test {
 protected:
  void SetUp() override {
    saved = Settings_Setup;
    savedAd = IO_Digitizer.ad[5];
    Install_DialogUtLinks();
  }
  void TearDown() override {
    Settings_Setup = saved;
    IO_Digitizer.ad[5] = savedAd;
    InitModule_WindowSwitch();
  }
  // Reads the services table that Install_DialogUtLinks put in place, so each test goes through
  // the program's links rather than calling the modules directly.
  static const Services_DialogUt& S() { return Services_DialogUtInstalled(); }
  SettingsRecord saved;
  DigitizerChannel savedAd;
};

TEST_F(DialogUtLinks, EveryDialogColourIsTheConfigurationsOwn) {
  struct Case {
    const char* key;
    // A pointer to member, so one table row names both the key and the field that key must read.
    RGBColor_Setup SettingsRecord::*field;
  };
  const Case cases[] = {
      {"HardRGB", &SettingsRecord::HardRGB},         {"ButtonRGB", &SettingsRecord::ButtonRGB},
      {"SwitchOnRGB", &SettingsRecord::SwitchOnRGB}, {"SwitchOffRGB", &SettingsRecord::SwitchOffRGB},
      {"TextRGB", &SettingsRecord::TextRGB},         {"OsciBackRGB", &SettingsRecord::OsciBackRGB},
      {"WBackRGB", &SettingsRecord::WBackRGB},
  };
  // Each colour distinct from white and from every other, so a key read
  // from the wrong field or not at all shows.
  uint16_t n = 1;
  for (const Case& c : cases) {
    // For n = 1 this gives {1000, 2007, 3011}, and for the seventh row, n = 7, it gives {7000,
    // 14007, 21011}; all of these fit in 16 bits.
    Settings_Setup.*c.field = RGBColor_Setup{uint16_t(n * 1000), uint16_t(n * 2000 + 7), uint16_t(n * 3000 + 11)};
    ++n;
  }
  for (const Case& c : cases) {
    const RGBColor got = S().setupColor(StrRef::FromC(c.key));
    const RGBColor_Setup& want = Settings_Setup.*c.field;
    EXPECT_EQ(got.red, want.red) << c.key;
    EXPECT_EQ(got.green, want.green) << c.key;
    EXPECT_EQ(got.blue, want.blue) << c.key;
  }
}

TEST_F(DialogUtLinks, NumbersAreReadAndWrittenInTheirFields) {
  struct Case {
    const char* key;
    int32_t index;
    int32_t value;
    // The captureless lambdas convert to this function pointer and read the field directly,
    // without going through setupValue.
    int32_t (*field)();
  };
  const Case cases[] = {
      {"DialogFont", 0, 21, [] { return int32_t(Settings_Setup.DialogFont); }},
      {"DialogFontSize", 0, 14, [] { return int32_t(Settings_Setup.DialogFontSize); }},
      {"TreeFontSize", 0, 9, [] { return int32_t(Settings_Setup.TreeFontSize); }},
      {"OnlineFont", 0, 3, [] { return int32_t(Settings_Setup.OnlineFont); }},
      {"ProtListFontSize", 0, 11, [] { return int32_t(Settings_Setup.ProtListFontSize); }},
      {"TcKind", 4, 6, [] { return int32_t(Settings_Setup.TcKind[4]); }},
      {"LockInOn", 0, 1, [] { return int32_t(Settings_Setup.LockInOn); }},
      {"ActiveAmpl", 0, 200, [] { return int32_t(Settings_Setup.ActiveAmpl); }},
  };
  for (const Case& c : cases) {
    // Each case is checked twice: the write must land in the raw field, and setupValue must read
    // the same number back.
    S().setSetupValue(StrRef::FromC(c.key), c.index, c.value);
    EXPECT_EQ(c.field(), c.value) << c.key;
    EXPECT_EQ(S().setupValue(StrRef::FromC(c.key), c.index), c.value) << c.key;
  }
  // kTraceEntries_Setup is beyond TcKind's table, and setupValue answers 0 for it.
  EXPECT_EQ(S().setupValue(StrRef::FromC("TcKind"), kTraceEntries_Setup), 0) << "an index beyond the table";
}

TEST_F(DialogUtLinks, TextsAndNamesComeFromTheirOwners) {
  Assign_Strings(Settings_Setup.CommonPath, "/keys/");
  char text[256] = "old";
  // The buffer starts as "old", so a call that left it untouched would fail the check.
  S().setupText(StrRef::FromC("CommonPath"), StrVar(text));
  EXPECT_STREQ(text, "/keys/");

  Assign_Strings(IO_Digitizer.ad[5].name, "Imon-2");
  char name[32] = "old";
  S().adcName(5, StrVar(name));
  EXPECT_STREQ(name, "Imon-2");
  // Channel 16 is out of range and empties the buffer instead of keeping the earlier name.
  S().adcName(16, StrVar(name));
  EXPECT_STREQ(name, "") << "beyond the interface's sixteen AD channels";

  // osciDialog gives the dialog only while its Open flag is set; the flag's earlier value is put
  // back at the end.
  const bool open = Dialog_OsciDialog.Open;
  Dialog_OsciDialog.Open = true;
  EXPECT_EQ(S().osciDialog(), &Dialog_OsciDialog);
  Dialog_OsciDialog.Open = false;
  EXPECT_EQ(S().osciDialog(), nullptr);
  Dialog_OsciDialog.Open = open;
}

// The key listing asks by slot: slot 0 is the Windows-menu entry
// FirstSwitchItem_WindowSwitch.
TEST_F(DialogUtLinks, SwitchEntriesAreAskedBySlot) {
  // Resets the switch tables first, so only the values set here are seen.
  InitModule_WindowSwitch();
  FirstSwitchItem_WindowSwitch = 6;
  FunctionKeys_WindowSwitch[2] = 9;
  Assign_Strings(SwitchList_WindowSwitch[2].name, "Replay");
  EXPECT_EQ(S().firstSwitchItem(), 6);
  EXPECT_EQ(S().switchFunctionKey(2), 9);
  // kSlots_WindowSwitch is past the last slot and gives key 0.
  EXPECT_EQ(S().switchFunctionKey(kSlots_WindowSwitch), 0);
  char target[64] = "> ";
  // The name is appended, so the "> " already in the buffer stays in front.
  S().appendSwitchTarget(2, StrVar(target));
  EXPECT_STREQ(target, "> Replay");
}

}  // namespace
