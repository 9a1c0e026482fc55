// Item-value records: filling them from the state, applying them as the
// user would, undo, key assignments and the relative changes.
#include "dialog/ModDialogRecord.h"

#include <cmath>
#include <limits>

#include "dialog/tests/DialogFixture.h"

namespace {

using demo::Dialog;

// Counts every record made through RecordProc_ModDialogTools, which SetUp installs, so playback
// tests can show that nothing was recorded.
int gRecorded = 0;
void CountRecord(DialogPtr, int32_t) { ++gRecorded; }

class ModDialogRecordTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    OpenDemo();
    gRecorded = 0;
    RecordProc_ModDialogTools = CountRecord;
  }
  // Actions run so far, counted as the "action" entries the demo writes into demo::Calls.
  int Actions() { return int(std::count(demo::Calls.begin(), demo::Calls.end(), "action")); }
  // Stores with the last argument true, which, as the hand-over test shows, moves
  // RelativeChange_ModDialogTools into WasRelativeChange_ModDialogTools.
  ItemValueRecord Record(int32_t item) {
    ItemValueRecord r;
    StoreItemValue_ModDialog(&Dialog, item, r, true);
    return r;
  }
};

TEST_F(ModDialogRecordTest, StoredValuesByType) {
  demo::V.volts = 0.02;
  demo::V.gain = 7;
  demo::V.multi = 0x0012;
  // A set item keeps LastBox in the record's Integer beside its bits in Set.
  Dialog.Items[demo::kMulti]->LastBox = 4;
  demo::V.on = 1;
  demo::V.range = 3;
  std::strcpy(demo::V.name, "patch");
  EXPECT_DOUBLE_EQ(Record(demo::kVolts).Real, 0.02);
  EXPECT_EQ(Record(demo::kGain).Integer, 7);
  const ItemValueRecord multi = Record(demo::kMulti);
  EXPECT_EQ(multi.Set, 0x0012);
  EXPECT_EQ(multi.Integer, 4);
  EXPECT_TRUE(Record(demo::kSwitch).Boolean);
  EXPECT_EQ(Record(demo::kRange).Integer, 3);
  const ItemValueRecord name = Record(demo::kName);
  EXPECT_STREQ(name.Text, "patch");
  EXPECT_STREQ(name.DialogName, "D");
  EXPECT_STREQ(name.ItemName, "Name");
  EXPECT_EQ(name.ItemIndex, demo::kName);
  // Item numbers outside the dialog, above or below, give ItemIndex 0.
  EXPECT_EQ(Record(99).ItemIndex, 0);
  EXPECT_EQ(Record(-3).ItemIndex, 0);
  // Combined names give the longer dialog name. They are switched off again so later stores give
  // "D".
  CombinedNames_MacEnv = true;
  EXPECT_STREQ(Record(demo::kName).DialogName, "Demo Dialog");
  CombinedNames_MacEnv = false;
}

TEST_F(ModDialogRecordTest, ADialogThatIsNotOpenGivesAKeyStrokeRecord) {
  // A default DialogRecord is not open, so the store falls back to the active key, giving
  // ItemIndex -1 and the key's code.
  DialogRecord closed;
  ActiveKey_ModDialogTools = kEvF1;
  ItemValueRecord r;
  StoreItemValue_ModDialog(&closed, demo::kOK, r, true);
  EXPECT_EQ(r.ItemIndex, -1);
  EXPECT_STREQ(r.DialogName, "");
  EXPECT_EQ(r.Code, kEvF1);
  // Played into the open dialog with true, the key gives "not-processed". Played into the closed
  // dialog, or with false, nothing runs.
  PlaybackItem_ModDialog(&Dialog, r, true);
  EXPECT_EQ(demo::Calls, std::vector<std::string>{"not-processed"});
  demo::Calls.clear();
  PlaybackItem_ModDialog(&closed, r, true);
  PlaybackItem_ModDialog(&Dialog, r, false);
  EXPECT_TRUE(demo::Calls.empty());
}

TEST_F(ModDialogRecordTest, PlaybackRunsTheItemAndStopsAtItemZero) {
  ItemValueRecord records[3];
  records[0] = Record(demo::kGain);
  records[0].Integer = 40;
  records[1].ItemIndex = 0;
  records[2] = Record(demo::kGain);
  records[2].Integer = 60;
  // Record 1 has item 0 and ends the run. Gain 40 rather than 60 shows records[2] was never
  // played, and ActiveItem is 0 afterwards.
  Playback_ModDialog(&Dialog, records, 2);
  EXPECT_EQ(demo::V.gain, 40);
  EXPECT_EQ(Actions(), 1);
  EXPECT_EQ(gRecorded, 0);  // playback is never recorded
  EXPECT_EQ(ActiveItem_ModDialogTools, 0);
  // Values outside the limits are brought back before the action runs.
  records[0].Integer = 500;
  // A count of 0 still plays records[0], so the run ends at the item-zero record. The 500 is
  // brought down to the upper limit, 100.
  Playback_ModDialog(&Dialog, records, 0);
  EXPECT_EQ(demo::V.gain, 100);
}

TEST_F(ModDialogRecordTest, AVetoOrAnUnexecutableItemChangesNothing) {
  ItemValueRecord r = Record(demo::kGain);
  r.Integer = 9;
  // The disabled item takes no value 9 and runs no action, so gain keeps the demo's 5.
  Dialog.Items[demo::kGain]->Enabled = false;
  PlaybackItem_ModDialog(&Dialog, r, true);
  EXPECT_EQ(demo::V.gain, 5);
  EXPECT_EQ(Actions(), 0);
}

TEST_F(ModDialogRecordTest, MenuChoiceWithoutANameIsIgnored) {
  ItemValueRecord r;
  // A record with index -2 and no dialog or item name makes no call into the demo.
  r.ItemIndex = -2;
  r.Integer = 1;
  PlaybackItem_ModDialog(&Dialog, r, true);
  EXPECT_TRUE(demo::Calls.empty());
}

TEST_F(ModDialogRecordTest, StringsAreCutToTheItemWidth) {
  static char text[80];
  DialogItem& name = *Dialog.Items[demo::kName];
  name.ValueRef = text;
  // With width 79, the 79 x's leave 78 in the buffer; with width 5, four remain. A played string
  // keeps at most Width − 1 characters.
  name.Width = 79;
  ItemValueRecord r = Record(demo::kName);
  std::memset(r.Text, 'x', 79);
  r.Text[79] = '\0';
  PlaybackItem_ModDialog(&Dialog, r, false);
  EXPECT_EQ(std::strlen(text), 78u);
  name.Width = 5;
  PlaybackItem_ModDialog(&Dialog, r, false);
  EXPECT_STREQ(text, "xxxx");
}

TEST_F(ModDialogRecordTest, RelativeListChangesStayInRangeAndSkipDisabledEntries) {
  // Range: "10", "100", "-", "1000"; the separator (value 2) cannot be chosen.
  ItemValueRecord r = Record(demo::kRange);
  // Each case is a start value, a step and the expected value. The separator is skipped, so 1 + 1
  // lands on 3 and 3 − 1 on 1, and steps past either end stop at 0 or 3.
  struct Case {
    uint8_t from;
    int32_t by;
    uint8_t to;
  } cases[] = {{0, 1, 1}, {1, 1, 3}, {3, 1, 3}, {3, -1, 1}, {0, -5, 0}, {1, 9, 3}, {3, -9, 0}};
  for (const Case& c : cases) {
    demo::V.range = c.from;
    r.Integer = c.by;
    // The flag makes the played Integer a step from the current entry instead of an entry number.
    WasRelativeChange_ModDialogTools = true;
    PlaybackItem_ModDialog(&Dialog, r, false);
    EXPECT_EQ(demo::V.range, c.to) << int(c.from) << " by " << c.by;
  }
  // Without relative a disabled entry changes nothing.
  demo::V.range = 0;
  r.Integer = 2;
  PlaybackItem_ModDialog(&Dialog, r, false);
  EXPECT_EQ(demo::V.range, 0);
}

TEST_F(ModDialogRecordTest, RelativeSetChangesKeepBitZeroClearedOrSet) {
  // Sets before and after, with the bit the record must name and whether it ends set. 0x0004 to
  // 0x000C sets bit 3, while an unchanged set gives bit 16 and false.
  struct Case {
    uint16_t before, after;
    int32_t bit;
    bool set;
  } cases[] = {{0x0001, 0x0000, 0, false}, {0x0000, 0x0001, 0, true}, {0x0004, 0x000C, 3, true},
               {0x000C, 0x0004, 3, false}, {0x0007, 0x0007, 16, false}};
  for (const Case& c : cases) {
    demo::V.multi = c.before;
    // Puts the old set into Dialog.LastValue, which the relative store compares with the changed
    // set.
    SnapshotHook_ModDialogRecord(&Dialog, demo::kMulti, Dialog.LastValue);
    demo::V.multi = c.after;
    WasRelativeChange_ModDialogTools = true;
    const ItemValueRecord r = Record(demo::kMulti);
    EXPECT_EQ(r.Integer, c.bit);
    EXPECT_EQ(r.Boolean, c.set);
    // Replayed on the old state, the same change happens again.
    demo::V.multi = c.before;
    WasRelativeChange_ModDialogTools = true;
    PlaybackItem_ModDialog(&Dialog, r, false);
    EXPECT_EQ(demo::V.multi, c.after) << std::hex << c.before << " -> " << c.after;
  }
}

TEST_F(ModDialogRecordTest, RelativeByteChangesStayAByte) {
  // A byte item that is not a list and has no limits of its own.
  static uint8_t level = 0;
  DialogItem& user = *Dialog.Items[demo::kUser];
  user.ValueRef = &level;
  user.ValueType = ItemValueType::Byte;
  ItemValueRecord r = Record(demo::kUser);
  // A byte without limits clamps at 0 and 255 instead of wrapping: 250 + 10 gives 255 and 3 − 10
  // gives 0.
  struct Case {
    uint8_t from;
    int32_t by;
    uint8_t to;
  } cases[] = {{250, 10, 255}, {254, 1, 255}, {3, -10, 0}, {100, 20, 120}};
  for (const Case& c : cases) {
    level = c.from;
    r.Integer = c.by;
    WasRelativeChange_ModDialogTools = true;
    PlaybackItem_ModDialog(&Dialog, r, false);
    EXPECT_EQ(level, c.to) << int(c.from) << " by " << c.by;
  }
}

// Gain is an int16 drag item with limits 1..100: a played value beyond the
// 16-bit range ends at the limit on its own side, never wraps to the other.
TEST_F(ModDialogRecordTest, PlayedInt16ValuesAreHeldBeforeNarrowing) {
  // 65537 cut to 16 bits would be 1, the lower limit, yet it ends at 100. A relative 32760 from 50
  // passes the int16 maximum and also ends at 100.
  struct Case {
    int32_t played;
    bool relative;
    int16_t from;
    int16_t to;
  } cases[] = {{40000, false, 50, 100}, {-40000, false, 50, 1}, {65537, false, 50, 100},
               {32760, true, 50, 100},  {-32800, true, 50, 1},  {42, false, 50, 42}};
  for (const Case& c : cases) {
    demo::V.gain = c.from;
    ItemValueRecord r = Record(demo::kGain);
    r.Integer = c.played;
    WasRelativeChange_ModDialogTools = c.relative;
    PlaybackItem_ModDialog(&Dialog, r, true);
    EXPECT_EQ(demo::V.gain, c.to) << c.played << (c.relative ? " relative" : "");
  }
}

TEST_F(ModDialogRecordTest, NaNAndInfinityNeverReachAnItemWithLimits) {
  // Volts holds -0.2 .. 0.2; without limits (Min = Max) a real may still
  // carry a missing value.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  DialogItem& volts = *Dialog.Items[demo::kVolts];
  struct Case {
    double played;
    bool relative;
    bool limited;
  } cases[] = {{nan, false, true}, {inf, false, true}, {-inf, false, true},
               {nan, true, true},  {0.05, false, true}, {nan, false, false}};
  for (const Case& c : cases) {
    // Min equal to Max, here both 0, means no limits, so NaN passes through and the action runs.
    volts.Min = c.limited ? -0.2 : 0.0;
    volts.Max = c.limited ? 0.2 : 0.0;
    demo::V.volts = 0.0125;
    demo::Calls.clear();
    ItemValueRecord r = Record(demo::kVolts);
    r.Real = c.played;
    WasRelativeChange_ModDialogTools = c.relative;
    PlaybackItem_ModDialog(&Dialog, r, true);
    if (!c.limited || std::isfinite(c.played)) {
      // NaN never equals itself, so a played NaN is matched with isnan.
      EXPECT_TRUE(demo::V.volts == c.played || (std::isnan(demo::V.volts) && std::isnan(c.played))) << c.played;
      EXPECT_EQ(Actions(), 1) << c.played;
    } else {
      // A value that is not finite, played absolute or relative on a limited item, is dropped
      // whole: volts keep 0.0125 and no action runs.
      EXPECT_EQ(demo::V.volts, 0.0125) << c.played << (c.relative ? " relative" : "");
      EXPECT_EQ(Actions(), 0) << c.played;
    }
  }
}

TEST_F(ModDialogRecordTest, RelativeBooleanInvertsOnlyWhileRelativeRecordingIsOn) {
  demo::V.on = 0;
  ItemValueRecord r = Record(demo::kSwitch);
  r.Boolean = true;
  PlaybackItem_ModDialog(&Dialog, r, false);
  EXPECT_EQ(demo::V.on, 1);
  // With relative recording on, a played true inverts the switch instead of setting it, and
  // playback clears the flag.
  RelativeChange_ModDialogTools = true;
  PlaybackItem_ModDialog(&Dialog, r, false);
  EXPECT_EQ(demo::V.on, 0);
  EXPECT_FALSE(RelativeChange_ModDialogTools);  // handed over
}

TEST_F(ModDialogRecordTest, StoringHandsTheRelativeStateOver) {
  RelativeChange_ModDialogTools = true;
  WasRelativeChange_ModDialogTools = false;
  ItemValueRecord r;
  // With false the relative state stays where it is; with true it moves into
  // WasRelativeChange_ModDialogTools.
  StoreItemValue_ModDialog(&Dialog, demo::kGain, r, false);
  EXPECT_TRUE(RelativeChange_ModDialogTools);
  StoreItemValue_ModDialog(&Dialog, demo::kGain, r, true);
  EXPECT_FALSE(RelativeChange_ModDialogTools);
  EXPECT_TRUE(WasRelativeChange_ModDialogTools);
  demo::V.gain = 9;
  Dialog.LastValue.Integer = 5;
  // Stored right after the hand-over, the record carries the step from LastValue: 9 − 5 = 4.
  StoreItemValue_ModDialog(&Dialog, demo::kGain, r, true);
  EXPECT_EQ(r.Integer, 4);
}

TEST_F(ModDialogRecordTest, RestoreLastValueUndoesWithoutRunningAnything) {
  Hooks_ModDialog hooks{};
  // As the storeItemValue hook it keeps Power's value from before the click, which
  // RestoreLastValue_ModDialog puts back.
  hooks.storeItemValue = SnapshotHook_ModDialogRecord;
  InstallHooks_ModDialog(hooks);
  Click("D", "Power");
  RunLoop();
  ASSERT_EQ(demo::V.on, 1);
  const int actions = Actions();
  const int recorded = gRecorded;
  RestoreLastValue_ModDialog(&Dialog);
  EXPECT_EQ(demo::V.on, 0);
  // A second restore leaves 0 rather than swapping back to 1.
  RestoreLastValue_ModDialog(&Dialog);
  EXPECT_EQ(demo::V.on, 0);
  EXPECT_EQ(Actions(), actions);
  EXPECT_EQ(gRecorded, recorded);
  EXPECT_TRUE(ConversionOK_ModDialogTools);
}

TEST_F(ModDialogRecordTest, KeyAssignmentsChangeKeysNotValues) {
  demo::V.gain = 5;
  ItemValueRecord r = Record(demo::kGain);
  r.Integer = 50;
  r.KeyAssignment = true;
  r.Code = 29;
  r.Character = 0;
  r.Modifiers = kModShift;
  // The record changes only the item's key, so the value stays 5 and no action runs.
  PlaybackItem_ModDialog(&Dialog, r, true);
  EXPECT_EQ(demo::V.gain, 5);
  EXPECT_EQ(Dialog.Items[demo::kGain]->KeyCode, 29);
  EXPECT_EQ(Actions(), 0);
  // A list's second key, capitalised for an any-case list.
  DialogItem& range = *Dialog.Items[demo::kRange];
  range.KeyAnyCase = true;
  r = Record(demo::kRange);
  r.KeyAssignment = true;
  // SecondKey sends the key to the list's second key, and the any-case list keeps it as a capital.
  r.SecondKey = true;
  r.Code = kEvCharacter;
  r.Character = 'p';
  PlaybackItem_ModDialog(&Dialog, r, true);
  EXPECT_EQ(range.SecondKeyChar, 'P');
  EXPECT_EQ(range.SecondKeyCode, kEvCharacter);
}

TEST_F(ModDialogRecordTest, KeyAssignmentsTakeTheirFlagsFromTheRecord) {
  DialogItem& gain = *Dialog.Items[demo::kGain];
  gain.KeyAnyCase = true;
  ItemValueRecord r = Record(demo::kGain);
  // Storing copies the item's any-case and front-only flags into the record.
  EXPECT_TRUE(r.AnyCase) << "a stored item carries its any-case flag";
  EXPECT_FALSE(r.FrontOnly);
  gain.KeyAnyCase = false;
  gain.KeyFrontOnly = false;
  r.KeyAssignment = true;
  r.Code = kEvCharacter;
  r.Character = 'g';
  r.Modifiers = kModShift;
  r.AnyCase = true;
  r.FrontOnly = true;
  // Playback sets the item's flags from the record, not the other way round: both turn on here and
  // off again below.
  PlaybackItem_ModDialog(&Dialog, r, true);
  EXPECT_TRUE(gain.KeyAnyCase);
  EXPECT_TRUE(gain.KeyFrontOnly);
  EXPECT_EQ(gain.KeyChar, 'G') << "an any-case key is kept in capitals";
  EXPECT_EQ(gain.KeyModifiers, 0) << "and without modifiers";
  r.AnyCase = false;
  r.FrontOnly = false;
  PlaybackItem_ModDialog(&Dialog, r, true);
  EXPECT_FALSE(gain.KeyAnyCase);
  EXPECT_FALSE(gain.KeyFrontOnly);
  EXPECT_EQ(gain.KeyModifiers, kModShift);
}

}  // namespace
