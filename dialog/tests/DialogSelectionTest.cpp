// Command keys across dialogs, configuration mode, value dragging with the
// mouse, boolean entries and combined-names mode.
#include "dialog/tests/DialogFixture.h"

namespace {

using demo::Calls;
using demo::Dialog;
using demo::V;

// A second dialog shared by FillSecond and the lambdas below, which capture nothing. gSecondValue
// backs check box item 2, and gSecondRuns counts runs of its action.
DialogRecord gSecond;
DialogItemPtr gSecondItems[3];
uint8_t gSecondValue = 0;
int32_t gSecondRuns = 0;

void FillSecond() {
  FillTextField_ModDialogUt(gSecond, 1, ItemKind::Button, "Low", false, "Low", 10, 30, 60, 20);
  FillTextField_ModDialogUt(gSecond, 2, ItemKind::CheckBox, "High", false, "High", 10, 60, 60, 16);
}

class DialogSelectionTest : public DialogFixture {
 protected:
  // The demo dialog opens for every test. gSecond and its counters are reset here because globals
  // keep their values from the previous test.
  void SetUp() override {
    DialogFixture::SetUp();
    OpenDemo();
    ClearRecord_ModDialogUt(gSecond);
    gSecondValue = 0;
    gSecondRuns = 0;
  }
  // Opens "Second" with ID "S2" after the demo dialog. It then binds item 2 to gSecondValue with
  // an action that counts its runs.
  void OpenSecond() {
    ASSERT_TRUE(InitializeRecord_ModDialogUt(gSecond, gSecondItems, false, false, "Second", "Second", 3, 12, 2, 600,
                                             500, 150, 100, 0));
    ASSERT_TRUE(Initialize_ModDialog(gSecond, 0, FillSecond, nullptr, false, true, false, true, false, "S2"));
    FillProcField_ModDialogUt(gSecond, 2, &gSecondValue, [] { ++gSecondRuns; }, nullptr);
  }
};

TEST_F(DialogSelectionTest, TheHigherItemWinsAndFrontOnlyKeysStopTheSearch) {
  OpenSecond();
  // Both dialogs carry option-k; the one that processes the event wins.
  SetCommandKey_ModDialogUt(Dialog, demo::kSwitch, kEvCharacter, 'k', kModOption, false, true);
  SetCommandKey_ModDialogUt(Dialog, demo::kCheck, kEvCharacter, 'k', kModOption, false, true);
  SetCommandKey_ModDialogUt(gSecond, 2, kEvCharacter, 'k', kModOption, false, false);
  Key("k", "option");
  RunLoop();
  EXPECT_EQ(V.check, 1);  // item 5 before item 2
  EXPECT_EQ(V.on, 0);
  EXPECT_EQ(gSecondRuns, 0);

  // A front-only key of a dialog that is not in front stops that dialog's
  // search; the search goes on in the next dialog.
  Dialog.InFront = false;
  Dialog.Items[demo::kCheck]->KeyFrontOnly = true;
  Key("k", "option");
  RunLoop();
  EXPECT_EQ(V.check, 1);
  EXPECT_EQ(gSecondRuns, 1);
}

TEST_F(DialogSelectionTest, CapsLockFollowsConfigurationMode) {
  // Caps lock moves the mode from 2 to 3, and a key without caps lock brings it back to 2.
  EXPECT_EQ(ConfigMode_ModDialogTools, 2);
  Key("a", "caps");
  RunLoop();
  EXPECT_EQ(ConfigMode_ModDialogTools, 3);
  Key("a");
  RunLoop();
  EXPECT_EQ(ConfigMode_ModDialogTools, 2);
  // An option-click in configuration mode picks nothing in a dialog that is
  // not configurable.
  ConfigMode_ModDialogTools = 1;
  const Rect16 before = Dialog.Items[demo::kOK]->Rect;
  Click("D", "OK", 0.5, 0.5, "option");
  RunLoop();
  EXPECT_EQ(V.ok, 0);
  EXPECT_EQ(Dialog.Items[demo::kOK]->Rect.left, before.left);
}

TEST_F(DialogSelectionTest, AbortActionRefusesClicks) {
  // With the abort flag set, a click on Power changes nothing. The flag is a global and is cleared
  // at the end.
  AbortAction_ModDialog = true;
  Click("D", "Power");
  RunLoop();
  EXPECT_EQ(V.on, 0);
  AbortAction_ModDialog = false;
}

// A press held beyond the double-click interval drags the value; the action
// runs with every step and once at the end, the value is recorded once.
TEST_F(DialogSelectionTest, DraggingAValueWithTheMouse) {
  static int32_t recorded = 0;
  recorded = 0;
  // Counts how often the gain item is recorded. The hook sees every recorded item, so other items
  // are filtered out.
  RecordProc_ModDialogTools = [](DialogPtr, int32_t item) {
    if (item == demo::kGain) ++recorded;
  };
  const EventPoint p = PointOf("D", "Gain");
  const std::string x = std::to_string(p.h);
  // The script waits 600, presses on Gain, holds for 700, then moves up 4 and then 8 pixels 50
  // apart and releases there. Two moves plus the final run give at least three actions.
  Script("wait 600\ndown " + x + " " + std::to_string(p.v) + "\nwait 700\nmove " + x + " " +
         std::to_string(p.v - 4) + "\nwait 50\nmove " + x + " " + std::to_string(p.v - 8) + "\nwait 50\nup " + x +
         " " + std::to_string(p.v - 8) + "\n");
  RunLoop();
  EXPECT_GT(V.gain, 5);  // moving up increases
  EXPECT_LE(V.gain, 100);
  EXPECT_EQ(recorded, 1);
  EXPECT_GE(std::count(Calls.begin(), Calls.end(), "action"), 3);
  EXPECT_EQ(LastSelectionMode_ModDialog, kSelectionFinal);
}

// The pointer is held at the item's edge nearest the click while the value
// is dragged, and put back where the press began when the drag ends.
TEST_F(DialogSelectionTest, DraggingHoldsThePointerAtItsAnchorAndPutsItBack) {
  // Collects the pointer position on every loop call during the drag.
  static std::vector<EventPoint> during;
  during.clear();
  Dialog.Items[demo::kGain]->LoopProc = [](int32_t) { during.push_back(Pointer_Desktop()); };
  // The press is a quarter of the way into the item. The anchor is the item's left edge at the
  // same height, the edge nearest that press.
  const EventPoint p = PointOf("D", "Gain", 0.25, 0.5);
  const EventPoint anchor = PointOf("D", "Gain", 0.0, 0.5);
  const std::string x = std::to_string(p.h);
  Script("wait 600\ndown " + x + " " + std::to_string(p.v) + "\nwait 700\nmove " + x + " " +
         std::to_string(p.v - 6) + "\nwait 50\nup " + x + " " + std::to_string(p.v - 6) + "\n");
  RunLoop();
  EXPECT_GT(V.gain, 5);
  ASSERT_FALSE(during.empty());
  EXPECT_EQ(during.back().h, anchor.h);
  EXPECT_EQ(during.back().v, anchor.v);
  // After release the pointer is back where the press began.
  EXPECT_EQ(Pointer_Desktop().h, p.h);
  EXPECT_EQ(Pointer_Desktop().v, p.v);
}

TEST_F(DialogSelectionTest, ADoubleClickOnANumberOpensTypingInstead) {
  const EventPoint p = PointOf("D", "Gain");
  const std::string at = std::to_string(p.h) + " " + std::to_string(p.v);
  // Two clicks 100 apart make a double click on the number, so typing 42 and return set the value
  // directly.
  Script("wait 600\nclick " + at + "\nwait 100\nclick " + at + "\ntype 42\nkey return\n");
  RunLoop();
  EXPECT_EQ(V.gain, 42);
}

TEST_F(DialogSelectionTest, BooleanEntriesTakeTheirFirstLetter) {
  DialogItem& gain = *Dialog.Items[demo::kGain];
  static uint8_t flag = 0;
  flag = 0;
  // Gain is rebound to a boolean flag with dragging off, so a click opens typing. "high" gives 1,
  // "low" gives 0, and "maybe" leaves 0 and clears ConversionOK.
  gain.ValueRef = &flag;
  gain.ValueType = ItemValueType::Boolean;
  gain.NoDrag = true;
  Click("D", "Gain");
  Type("high");
  Key("return");
  RunLoop();
  EXPECT_EQ(flag, 1);
  Click("D", "Gain");
  Type("low");
  Key("return");
  RunLoop();
  EXPECT_EQ(flag, 0);
  Click("D", "Gain");
  Type("maybe");
  Key("return");
  RunLoop();
  EXPECT_EQ(flag, 0);
  EXPECT_FALSE(ConversionOK_ModDialogTools);
}

TEST_F(DialogSelectionTest, ExecuteRunsTheActionWithoutChangingTheValue) {
  // Execute calls the guard, then the action, and leaves V.on at 0. A guard that returns false
  // stops both.
  Execute_ModDialog(&Dialog, demo::kSwitch);
  EXPECT_EQ(V.on, 0);
  EXPECT_EQ(Calls, (std::vector<std::string>{"guard", "action"}));
  Dialog.Handlers.ExecuteGuardProc = [](int32_t) { return false; };
  Calls.clear();
  Execute_ModDialog(&Dialog, demo::kSwitch);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(DialogSelectionTest, ExecuteLoopWithDoneAlreadySetPollsOnce) {
  static int32_t polls = 0;
  polls = 0;
  // With done already true, the event procedure still runs once.
  bool done = true;
  Execute_ModDialogLoop(Dialog.Terminal, &Dialog,
                        [](TerminalHandle, DialogPtr, EventCode&, uint8_t&, ModifierSet&, bool) { ++polls; }, done);
  EXPECT_EQ(polls, 1);
}

TEST_F(DialogSelectionTest, ForAllDoGoesOnAfterADialogClosedItself) {
  OpenSecond();
  static std::vector<std::string> seen;
  seen.clear();
  // The walk visits S2 before D, the later-opened dialog first. Shutting S2 inside the callback
  // does not stop the walk from reaching D.
  ForAllDo_ModDialogTools([](DialogPtr d) {
    seen.emplace_back(d->IdName);
    if (d == &gSecond) Shutdown_ModDialog(gSecond);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"S2", "D"}));
}

TEST_F(DialogSelectionTest, CombinedNamesPrefixItemsAndStripTheDialogName) {
  // Closes what SetUp opened first. Under combined names "My Panel: 2" loses its blanks and colon
  // to become "MyPanel2", and each item name gets it as a prefix joined by '_'.
  ShutAllModules_ModDialogLoop();
  CombinedNames_MacEnv = true;
  ASSERT_TRUE(InitializeRecord_ModDialogUt(gSecond, gSecondItems, false, false, "Second", "My Panel: 2", 3, 12, 2,
                                           600, 500, 150, 100, 0));
  ASSERT_TRUE(Initialize_ModDialog(gSecond, 0, FillSecond, nullptr, false, true, false, true, false, "S2"));
  EXPECT_STREQ(gSecond.Name, "MyPanel2");
  EXPECT_STREQ(gSecondItems[1]->Name, "MyPanel2_Low");
  CombinedNames_MacEnv = false;
}

}  // namespace
