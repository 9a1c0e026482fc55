// The AD and DA channel lists on the demo dialog's list item, against an
// in-memory configuration and run state: entry layouts by run kind and flags,
// renaming and enabling after the set-up, and removing surplus channels.
#include <map>

#include "DialogFixture.h"
#include "dialog/DialogUt.h"

namespace {

std::map<std::string, int32_t> setupValues;
std::map<std::string, int32_t> stateValues;

class DialogUtListsTest : public DialogFixture {
 protected:
  // Installs services that read both maps, then opens the demo dialog with ID "D". Every list
  // below goes into its kRange item.
  void SetUp() override {
    DialogFixture::SetUp();
    setupValues.clear();
    stateValues.clear();
    Services_DialogUt s{};
    s.setupValue = [](StrRef key, int32_t) { return setupValues[std::string(key.view())]; };
    s.stateValue = [](StrRef key) { return stateValues[std::string(key.view())]; };
    InstallServices_DialogUt(s);
    ASSERT_TRUE(demo::Open("D"));
    d = &demo::Dialog;
  }
  void TearDown() override {
    // Empty services, so later tests do not read these maps.
    InstallServices_DialogUt(Services_DialogUt{});
    DialogFixture::TearDown();
  }
  // The helpers read kRange: its entry count, an entry's text through an 80-character buffer, and
  // whether an entry is enabled. Entries are numbered from 1.
  int32_t Count() const { return d->Items[demo::kRange]->EntryCount; }
  std::string Text(int32_t entry) {
    char text[80] = {};
    GetListText_ModDialogUt(*d, demo::kRange, entry, text);
    return text;
  }
  bool Enabled(int32_t entry) { return ItemEnabled_ModDialogUt(*d, demo::kRange, entry); }

  DialogPtr d = nullptr;
};

// One row: run kind, the off and full flags, and the expected entry count.
struct AdcCase {
  int32_t programKind;
  bool offEnabled, full;
  int32_t count;
};

TEST_F(DialogUtListsTest, AdcListSizesByRunKindAndFlags) {
  // Run kind 0 gives 16 AD entries alone, 18 with the separator and "off", and 69 with the full
  // list. Kinds 2 and 3 give 63, six fewer than kinds 0 and 1.
  const AdcCase cases[] = {{0, false, false, 16}, {0, true, false, 18}, {0, false, true, 69}, {1, true, true, 69},
                           {2, true, true, 63},   {3, false, true, 63}};
  for (const AdcCase& c : cases) {
    stateValues["ProgramKind"] = c.programKind;
    AdcList_DialogUt(d, demo::kRange, c.offEnabled, c.full);
    EXPECT_EQ(Count(), c.count) << c.programKind << c.offEnabled << c.full;
    // Entry 18 exists when either flag is set, but it is enabled only when the off flag is.
    if (c.offEnabled || c.full) {
      EXPECT_EQ(Enabled(18), c.offEnabled);
    }
  }
}

TEST_F(DialogUtListsTest, FullAdcListLayout) {
  // The full list runs AD-0..AD-15, a separator, "off", then the virtual, digital, chirp, lock-in
  // and image groups up to 69.
  AdcList_DialogUt(d, demo::kRange, true, true);
  const std::pair<int32_t, const char*> entries[] = {
      {1, "AD-0"},       {16, "AD-15"},    {17, "-"},         {18, "off"},     {20, "Virtual"},
      {22, "Dig-in (word)"}, {24, "Dig-0"}, {39, "Dig-15"},   {41, "Chirp_Avg"}, {48, "Chirp_Imp|Z|"},
      {50, "LockIn_Avg"}, {51, "LockIn_Phase"}, {57, "LockIn_Imp|Z|"}, {58, "LockIn_CM"}, {63, "LockIn_GP"},
      {64, "-"},         {65, "Image_W1"}, {69, "Image_Ca"}};
  for (const auto& [entry, text] : entries) EXPECT_EQ(Text(entry), text) << entry;
  // Switched off: lock-in, chirp and imaging entries are disabled.
  EXPECT_FALSE(Enabled(41));
  EXPECT_FALSE(Enabled(50));
  EXPECT_FALSE(Enabled(65));
}

TEST_F(DialogUtListsTest, PhotometryAndLockInEnabling) {
  // Kind 2 with photometry puts a separator at 58 and Photo_W1..Photo_Ca at 59..63. Lock-in and
  // spectroscopy enable their groups.
  stateValues["ProgramKind"] = 2;
  setupValues["PhotoKind"] = 1;
  setupValues["LockInOn"] = 1;
  setupValues["SpectroscopyOn"] = 1;
  AdcList_DialogUt(d, demo::kRange, true, true);
  EXPECT_EQ(Text(58), "-");
  EXPECT_EQ(Text(59), "Photo_W1");
  EXPECT_EQ(Text(63), "Photo_Ca");
  EXPECT_TRUE(Enabled(59));
  EXPECT_TRUE(Enabled(50));
  EXPECT_TRUE(Enabled(41));
  // Kind 0 with extended lock-in mode 2 enables entries 58 and 61 but not 62 or 63.
  stateValues["ProgramKind"] = 0;
  stateValues["LockInExtended"] = 1;
  stateValues["LockInMode"] = 2;
  AdcList_DialogUt(d, demo::kRange, true, true);
  EXPECT_TRUE(Enabled(58));
  EXPECT_TRUE(Enabled(61));
  EXPECT_FALSE(Enabled(62));
  EXPECT_FALSE(Enabled(63));
}

TEST_F(DialogUtListsTest, SelectionToFullNumbering) {
  stateValues["ProgramKind"] = 2;
  // Under kind 2, selection 58 maps to 64 in full numbering, six further on, while 56 is
  // unchanged. Kind 0 maps 58 to itself.
  EXPECT_EQ(MenuSelectionToAdcList_DialogUt(58), 64);
  EXPECT_EQ(MenuSelectionToAdcList_DialogUt(56), 56);
  stateValues["ProgramKind"] = 0;
  EXPECT_EQ(MenuSelectionToAdcList_DialogUt(58), 58);
}

// One row for DacList_DialogUt: its last three flags, the state's TestDA and AmplifierKind, the
// expected count and the last entry's text.
struct DacCase {
  bool clearAll, digitalWord, testDA;
  int32_t stateTestDA, amplifierKind;
  int32_t count;
  const char* last;
};

TEST_F(DialogUtListsTest, DacListVariants) {
  // Amplifier kind 3 with Test-DA gives 31 entries ending in "Test-DA". Kind 1 gives 29 unless the
  // state's TestDA is 1. The clear-all flag ends the list with "Clear all" at 30, and no digital
  // word gives 27.
  const DacCase cases[] = {{false, true, true, 0, 3, 31, "Test-DA"}, {false, true, true, 0, 1, 29, "Dig-15"},
                           {false, true, true, 1, 1, 31, "Test-DA"}, {true, true, false, 0, 3, 30, "Clear all"},
                           {false, false, true, 1, 1, 27, "Dig-15"}};
  for (const DacCase& c : cases) {
    stateValues["TestDA"] = c.stateTestDA;
    stateValues["AmplifierKind"] = c.amplifierKind;
    DacList_DialogUt(d, demo::kRange, true, true, c.clearAll, c.digitalWord, c.testDA);
    EXPECT_EQ(Count(), c.count) << c.last;
    EXPECT_EQ(Text(Count()), c.last);
  }
  // With every flag off the list has 8 entries.
  DacList_DialogUt(d, demo::kRange, false, false, false, false, false);
  EXPECT_EQ(Count(), 8);
}

TEST_F(DialogUtListsTest, UpdatesNameMonitorsStimulusAndTrigger) {
  // After the update, DA entry 1 reads "Stim-out" and entry 16 "Trig-out". With HighestDigitalBit
  // 7, bit 7 (entry 21) is enabled and bit 8 (entry 22) is not.
  setupValues = {{"CurrentIn", 0}, {"VoltageIn", 1}, {"HoldOut", 0}, {"TestTrigMode", 3}, {"TestTrigBit", 2}};
  stateValues = {{"HighestDigitalBit", 7}, {"TestDA", 1}, {"AmplifierKind", 3}};
  DacList_DialogUt(d, demo::kRange, true, true, false, true, true);
  UpdateDacMenu_DialogUt(d, demo::kRange, true, false, true, true, true, false);
  EXPECT_EQ(Text(1), "Stim-out");
  EXPECT_EQ(Text(16), "Trig-out");
  EXPECT_TRUE(Enabled(21));   // bit 7
  EXPECT_FALSE(Enabled(22));  // bit 8 beyond the interface
  EXPECT_TRUE(Enabled(31));
  AdcList_DialogUt(d, demo::kRange, false, false);
  UpdateAdcMenu_DialogUt(d, demo::kRange, false, false, false);
  EXPECT_EQ(Text(1), "I-mon");
  EXPECT_EQ(Text(2), "V-mon");
  // Run kind 2 renames AD entry 2 from "V-mon" to "E-mon".
  stateValues["ProgramKind"] = 2;
  UpdateAdcMenu_DialogUt(d, demo::kRange, false, false, false);
  EXPECT_EQ(Text(2), "E-mon");
}

TEST_F(DialogUtListsTest, CleanRemovesChannelsBeyondTheInterface) {
  // With 8 AD and 4 DA channels, the cleaned lists end at "AD-7" and "DA-3".
  stateValues["NumberAdcChannels"] = 8;
  stateValues["NumberDacChannels"] = 4;
  AdcList_DialogUt(d, demo::kRange, false, false);
  UpdateAdcMenu_DialogUt(d, demo::kRange, false, true, false);
  CleanAdcMenu_DialogUt(d, demo::kRange);
  EXPECT_EQ(Count(), 8);
  EXPECT_EQ(Text(8), "AD-7");
  DacList_DialogUt(d, demo::kRange, false, false, false, false, false);
  CleanDacMenu_DialogUt(d, demo::kRange, false);
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Text(4), "DA-3");
}

}  // namespace
