// Pop-up menus of list items under real mouse events on the headless
// desktop: preview while open, the final choice, no choice, check-mark
// entries, and the user event filter kept running while the menu is open.
#include "dialog/BasicItemDraw.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogPopup.h"
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/PictureCheck.h"

namespace {

using demo::Dialog;

// One callback as a test saw it: the selection mode, the Range value and the item's text at that
// moment. The text shows which entry was on display.
struct Seen {
  uint8_t mode;
  uint8_t value;
  std::string text;
};
// The callbacks take no test object, so what they see goes into these globals, and SetUp empties
// them for each test. gActions is filled by the action procedure and gLoops by the loop procedure.
std::vector<Seen> gActions, gLoops;
std::vector<int64_t> gFilterTimes;
int gRecorded = 0;

void NoteAction() {
  const DialogItem& it = *Dialog.Items[demo::kRange];
  gActions.push_back({GetSelectionMode_ModDialog(), demo::V.range, it.Text});
}
void NoteLoop(int32_t item) {
  gLoops.push_back({GetSelectionMode_ModDialog(), demo::V.range, Dialog.Items[item]->Text});
}
// A time stamp is taken only for calls with code 0 made while MenuHookItem_ModDialogTools is
// nonzero. The filter test measures the gaps between these stamps.
void NoteFilter(TerminalHandle, DialogPtr, EventCode& code, uint8_t&, ModifierSet&, bool) {
  if (code == 0 && MenuHookItem_ModDialogTools != 0) gFilterTimes.push_back(Now_Desktop());
}
// Counts only records of the Range item, so a record of any other item cannot change the expected
// counts.
void CountRecord(DialogPtr, int32_t item) {
  if (item == demo::kRange) ++gRecorded;
}

class ModDialogPopupTest : public DialogFixture {
 protected:
  // The pop-up hook goes in before the module and the demo dialog are set up. The Range callbacks
  // can only be attached after OpenDemo has created the items, and the globals are cleared last so
  // each test starts from zero.
  void SetUp() override {
    DialogFixture::SetUp();
    Hooks_ModDialog hooks{};
    hooks.popupMenu = PopupMenu_ModDialogPopup;
    InstallHooks_ModDialog(hooks);
    InitModule_ModDialogPopup();
    OpenDemo();
    DialogItem& range = *Dialog.Items[demo::kRange];
    range.ActionProc = NoteAction;
    range.LoopProc = NoteLoop;
    RecordProc_ModDialogTools = CountRecord;
    gActions.clear();
    gLoops.clear();
    gFilterTimes.clear();
    gRecorded = 0;
  }

  // Entry tops in the open menu of the Range list: "10", "100", "-", "1000".
  static int32_t EntryTop(int32_t e) {
    // Tops of entries 1 to 4 from the menu's top. Entries are 16 high and the separator is 8, so
    // "1000" starts at 33 + 8 = 41.
    const int32_t tops[] = {0, 1, 17, 33, 41};
    return tops[e];
  }
  // The global centre of an entry of the Range menu opened on value `current`.
  EventPoint EntryPoint(int32_t entry, int32_t current) {
    const DialogItem& it = *Dialog.Items[demo::kRange];
    int32_t h = 0, v = 0;
    // This point lies 12 above the item's text base, and the formula below puts the top of the
    // current entry there.
    LocalToGlobal_ModDialogTools(&Dialog, it.Rect.left, it.Rect.top + it.TextBase - 12, h, v);
    const int32_t height = entry == 3 ? 8 : 16;
    // On value 1 the current entry is "100" with top 17, so entry 4 gives v − 17 + 41 + 8 / 2 = v
    // + 28. The h + 20 keeps the point 20 in from the item's left.
    return {h + 20, v - EntryTop(current + 1) + EntryTop(entry) + height / 2};
  }
  std::string At(EventPoint p) { return std::to_string(p.h) + " " + std::to_string(p.v); }
  // Press on the item, visit the entries, release on the last point.
  void Choose(const std::vector<EventPoint>& path) {
    // Presses on the item after 600 ms, visits each point 200 ms apart and releases on the last
    // point, so that point decides the choice. RunLoop then plays the script.
    const EventPoint start = PointOf("D", "Range");
    Script("wait 600\ndown " + At(start) + "\n");
    for (const EventPoint& p : path) Script("wait 200\nmove " + At(p) + "\n");
    Script("wait 200\nup " + At(path.back()) + "\n");
    RunLoop();
  }
  // Keeps actions in every mode but choosing, that is a final choice or no choice.
  std::vector<Seen> Finals() {
    std::vector<Seen> f;
    for (const Seen& s : gActions)
      if (s.mode != kSelectionChoosing) f.push_back(s);
    return f;
  }
};

TEST_F(ModDialogPopupTest, ChoosingAnEntryPreviewsAndApplies) {
  // From value 1 the path hovers "10" (value 0), then "1000" (value 3), where the button goes up.
  demo::V.range = 1;
  Choose({EntryPoint(1, 1), EntryPoint(4, 1)});
  EXPECT_EQ(demo::V.range, 3);
  // Previews ran the action with the hovered value, while still choosing.
  bool previewedFirst = false;
  for (const Seen& s : gActions) previewedFirst |= s.mode == kSelectionChoosing && s.value == 0 && s.text == "10 nA";
  EXPECT_TRUE(previewedFirst);
  const std::vector<Seen> finals = Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].mode, kSelectionFinal);
  EXPECT_EQ(finals[0].value, 3);
  EXPECT_EQ(finals[0].text, "1000 nA");
  EXPECT_EQ(gRecorded, 1);
  EXPECT_EQ(MenuHookItem_ModDialogTools, 0);
  EXPECT_FALSE(Exists_Menus(kPopupMenuId_ModDialogPopup));
}

TEST_F(ModDialogPopupTest, NoChoiceRestoresTheValueAndStillRunsAndRecords) {
  demo::V.range = 1;
  // A point 300 pixels right of the first entry lies outside the menu. A release there chooses
  // nothing, even though "1000" was previewed on the way.
  const EventPoint outside{EntryPoint(1, 1).h + 300, EntryPoint(1, 1).v};
  Choose({EntryPoint(1, 1), EntryPoint(4, 1), outside});
  EXPECT_EQ(demo::V.range, 1);
  const std::vector<Seen> finals = Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].mode, kSelectionNoChoice);
  EXPECT_EQ(finals[0].value, 1);
  EXPECT_EQ(gRecorded, 1);
}

TEST_F(ModDialogPopupTest, TheSameEntryRunsNoFinalActionUnlessActionOnly) {
  demo::V.range = 1;
  // Entry 2 is "100", the value already set. The choice runs no final action but still records
  // once.
  Choose({EntryPoint(2, 1)});
  EXPECT_EQ(demo::V.range, 1);
  EXPECT_TRUE(Finals().empty());
  EXPECT_EQ(gRecorded, 1);
  Dialog.Items[demo::kRange]->ActionOnly = true;
  Choose({EntryPoint(2, 1)});
  ASSERT_EQ(Finals().size(), 1u);
  EXPECT_EQ(Finals()[0].mode, kSelectionFinal);
}

TEST_F(ModDialogPopupTest, SeparatorsAndDisabledEntriesShowTheirTextOnly) {
  demo::V.range = 1;
  EnableItemInList_ModDialogUt(Dialog, demo::kRange, 1, false);
  const EventPoint outside{EntryPoint(1, 1).h + 300, EntryPoint(1, 1).v};
  // Hovers the separator and the disabled "10". The loop procedure sees their text with the value
  // still 1, and no action ever gets 0.
  Choose({EntryPoint(3, 1), EntryPoint(1, 1), outside});
  bool sawSeparator = false, sawDisabled = false;
  for (const Seen& s : gLoops) {
    sawSeparator |= s.text == "-" && s.value == 1;
    sawDisabled |= s.text == "10" && s.value == 1;
  }
  EXPECT_TRUE(sawSeparator);
  EXPECT_TRUE(sawDisabled);
  for (const Seen& s : gActions) EXPECT_NE(s.value, 0);
}

TEST_F(ModDialogPopupTest, CheckMarkEntriesToggleTheirBit) {
  static uint16_t marks = 0x0000;
  DialogItem& range = *Dialog.Items[demo::kRange];
  range.AuxRef = &marks;
  range.AuxCount = 4;  // "1000" is the check-mark entry of bit 0
  demo::V.range = 1;
  Choose({EntryPoint(4, 1)});
  EXPECT_EQ(marks, 0x0001);
  EXPECT_EQ(demo::V.range, 1);
  ASSERT_EQ(Finals().size(), 1u);
  Choose({EntryPoint(4, 1)});
  EXPECT_EQ(marks, 0x0000);
}

TEST_F(ModDialogPopupTest, TheUserFilterRunsWhileTheMenuIsOpen) {
  UserEventFilter_ModDialogTools = NoteFilter;
  demo::V.range = 1;
  const EventPoint p = EntryPoint(2, 1);
  const EventPoint start = PointOf("D", "Range");
  Script("wait 600\ndown " + At(start) + "\nmove " + At(p) + "\nwait 1000\nup " + At(p) + "\n");
  Submit();
  // Anything recorded before RunLoop is dropped, so only times from the gesture remain.
  gFilterTimes.clear();
  RunLoop();
  ASSERT_GE(gFilterTimes.size(), 10u);
  // Ticks after the preview's own call: 0.1 s after opening, then every 0.05 s.
  std::vector<int64_t> gaps;
  for (std::size_t i = 2; i < gFilterTimes.size(); ++i) gaps.push_back(gFilterTimes[i] - gFilterTimes[i - 1]);
  for (const int64_t gap : gaps) {
    EXPECT_GE(gap, 50);
    EXPECT_LE(gap, 70);
  }
  EXPECT_GE(gFilterTimes[1] - gFilterTimes[0], 90);
}

TEST_F(ModDialogPopupTest, KeysAndBackgroundClicksRunTheActionWithoutAMenu) {
  // PopupMenu_ModDialogPopup takes only an item index, so the dialog comes from
  // DialogPtr_ModDialog. With a key as the active event, no menu opens and the action runs once as
  // final.
  DialogPtr_ModDialog = &Dialog;
  ActiveKey_ModDialogTools = kEvCharacter;
  PopupMenu_ModDialogPopup(demo::kRange);
  ASSERT_EQ(gActions.size(), 1u);
  EXPECT_EQ(gActions[0].mode, kSelectionFinal);
  EXPECT_EQ(gRecorded, 1);
  // A list without a menu ignores the execution altogether.
  Dialog.Items[demo::kRange]->Menu = false;
  PopupMenu_ModDialogPopup(demo::kRange);
  EXPECT_EQ(gActions.size(), 1u);
  EXPECT_EQ(gRecorded, 1);
}

// The open menu as the screen shows it while the pointer is on "1000": that
// entry highlighted (white on black), the others not.
TEST_F(ModDialogPopupTest, OpenMenuScreenshot) {
  InstallKindDrawProcs_ModDialogIcons();
  Update_ModDialog(&Dialog);
  static PictureFolder_DialogTest* pictures = nullptr;
  static bool shot = false;
  // These are statics because the loop procedure below is a lambda without captures and can reach
  // only statics.
  static int32_t hotBlack = 0, otherBlack = 0, spot = 0;
  PictureFolder_DialogTest folder;
  pictures = &folder;
  shot = false;
  hotBlack = otherBlack = 0;
  InstallTrackingIdle_Desktop(nullptr);
  demo::V.range = 1;
  static EventPoint hot, other;
  hot = EntryPoint(4, 1);
  other = EntryPoint(2, 1);
  Dialog.Items[demo::kRange]->LoopProc = [](int32_t) {
    // Runs once, while "1000" (value 3) is previewed. The boxes are 20 by 8 round each entry's
    // centre, so spot is 160: the hot box needs more than 80 black pixels, the other fewer than
    // 40.
    if (shot || demo::V.range != 3) return;
    shot = pictures->SaveScreen("popup.png");
    const Pixel black = MakePixel(0, 0, 0);
    const Rect around{-10, -4, 10, 4};
    spot = (around.right - around.left) * (around.bottom - around.top);
    hotBlack = PixelsOf_DialogTest(Screen_Desktop(), OffsetRect(around, hot.h, hot.v), black);
    otherBlack = PixelsOf_DialogTest(Screen_Desktop(), OffsetRect(around, other.h, other.v), black);
  };
  Choose({EntryPoint(4, 1)});
  ASSERT_TRUE(shot);
  EXPECT_GT(hotBlack, spot / 2);  // the entry's text stays white
  EXPECT_LT(otherBlack, spot / 4);
  // Puts back the basic draw procedures that the icon kinds replaced at the start.
  InstallKindDrawProcs_ModDialogTools(BasicProcs_BasicItemDraw());
}

}  // namespace
