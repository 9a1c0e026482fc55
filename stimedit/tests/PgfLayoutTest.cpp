// The window's items, views and popup lists for the run kinds and settings
// that change them.
#include "stimedit/tests/PgfEditorFixture.h"

#include "dialog/DialogUt.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/Desktop.h"
#include "platform/Font.h"
#include "platform/tests/PictureFolder.h"

namespace {

// Checks the window's id name and the names at fixed item numbers. Leaks are off from SetUp, so
// every number in the second list must stay NotKnown.
TEST_F(PgfEditor, ItemNumbersFollowTheirFormulasAndUnusedNumbersStayEmpty) {
  AddSequence("IV");
  Open();
  EXPECT_STREQ(Dialog_PgfDialog.IdName, "PgfEditor");
  const struct { int32_t item; const char* name; } names[] = {
      {1, "FullView"}, {4, "PgfWindow"}, {5, "Seq0"}, {6, "Seq0H"}, {15, "Seq5"}, {16, "Seq5H"}, {46, "Store1"},
      {47, "Class1"}, {48, "Ampl1"}, {59, "SegH1"}, {116, "Store6"}, {129, "SegH6"}, {135, "Execute"},
      {193, "p0"}, {194, "p0H"}, {211, "p9"}, {212, "p9H"}, {235, "Chan1"}, {236, "Chan1DA"}, {247, "Chan1StimID"},
      {277, "Chan4"}, {289, "Chan4StimID"}, {307, "WindowSwitch"}};
  for (const auto& n : names) EXPECT_STREQ(Item(n.item).Name, n.name) << n.item;
  for (int32_t item : {17, 41, 42, 43, 44, 45, 213, 221, 226, 248, 262, 276, 290, 308, 400})
    EXPECT_FALSE(Defined(item)) << item << " is never filled without leak items";
  // The switch list exists but sits at a negative left edge, outside the visible window.
  EXPECT_LT(Item(307).Rect.left, 0) << "the switch list is present but not seen";
}

TEST_F(PgfEditor, TheViewsHaveTheirSizesAndRestoreTheirPlaces) {
  AddSequence("IV");
  Open();
  // Expected sizes per view kind: 0 gives 604 by 531, 2 gives 604 by 286, 1 gives 345 by 130.
  const struct { int8_t view; int32_t width, height; } sizes[] = {{0, 604, 531}, {2, 604, 286}, {1, 345, 130}};
  for (const auto& s : sizes) {
    Settings_Setup.PgfViewKind = s.view;
    EXPECT_EQ(DialogWidth_PgfFill(), s.width) << int(s.view);
    EXPECT_EQ(DialogHeight_PgfFill(), s.height) << int(s.view);
  }
  ShowViewItems_PgfFill(true, false, false, false);
  std::vector<Rect16> before;
  // A snapshot of the full view's rects, stored at index item-1.
  for (int32_t item = 1; item <= 307; ++item) before.push_back(Item(item).Rect);
  const Rect16 execute = Item(kExecute).Rect;
  ShowViewItems_PgfFill(false, true, false, false);
  EXPECT_EQ(Settings_Setup.PgfViewKind, 2);
  // The condensed view doubles EXECUTE's width; a 60 px button in the full view must become 120
  // px.
  EXPECT_EQ(Item(kExecute).Rect.right - Item(kExecute).Rect.left, 2 * (execute.right - execute.left));
  EXPECT_TRUE(ItemHidden_PgfFill(kEndSeq)) << "the condensed view has no EndSeq";
  EXPECT_FALSE(ItemHidden_PgfFill(kBeginSeq));
  EXPECT_EQ(Item(kSegmentsH).Rect.top, Item(kPoolFrame).Rect.top);
  ShowViewItems_PgfFill(false, false, true, false);
  EXPECT_EQ(Settings_Setup.PgfViewKind, 1);
  // The cartoon view hides every defined item from 5 to 306.
  for (int32_t item = 5; item <= 306; ++item) {
    if (Defined(item)) {
      EXPECT_TRUE(ItemHidden_PgfFill(item)) << item;
    }
  }
  ShowViewItems_PgfFill(false, true, false, false);
  // The width is compared with the full-view width; doubling a second time after the cartoon view
  // would give four times it.
  EXPECT_EQ(Item(kExecute).Rect.right - Item(kExecute).Rect.left, 2 * (execute.right - execute.left))
      << "condensed after cartoon doubles EXECUTE once only";
  ShowViewItems_PgfFill(true, false, false, false);
  // The full view is shown twice to check that a repeated call leaves every place unchanged.
  ShowViewItems_PgfFill(true, false, false, false);
  for (int32_t item = 1; item <= 307; ++item) {
    const Rect16 r = Item(item).Rect;
    EXPECT_TRUE(r.left == before[item - 1].left && r.top == before[item - 1].top && r.right == before[item - 1].right &&
                r.bottom == before[item - 1].bottom)
        << "item " << item << " back in place";
  }
}

// With run kind 2, the AutoSample item is defined, NotStored moves to left 289 and the Vhold
// caption begins "E-in".
TEST_F(PgfEditor, TheElectrochemistryKindAddsAutoSampleAndItsCaptions) {
  ProgramKind_StimBase = 2;
  AddSequence("CV");
  Open();
  EXPECT_TRUE(Defined(kAutoSample));
  EXPECT_EQ(Item(kNotStored).Rect.left, 289);
  ShowViewItems_PgfFill(true, false, false, false);
  // rfind with position 0 only matches at the start, so this is a prefix test.
  EXPECT_EQ(Text(kVholdH).rfind("E-in", 0), 0u) << Text(kVholdH);
  // The run kind is global, so it is put back for later tests.
  ProgramKind_StimBase = 0;
}

// Leaks off with kind 0 give 3 triggers, 9 stimulus entries and offset 2; leaks on add a fourth
// trigger and the LeakOn item; kind 3 gives 8 entries and offset 1. Channel 2's CompM list has 16
// entries in every case.
TEST_F(PgfEditor, ListsFollowTheSettingsAndTheRunKind) {
  const struct { bool leaks; uint8_t kind; int32_t triggers, stimEntries, offset; } cases[] = {
      {false, 0, 3, 9, 2}, {true, 0, 4, 9, 2}, {false, 3, 3, 8, 1}};
  for (const auto& c : cases) {
    Settings_Setup.ShowPgfLeaks = c.leaks;
    ProgramKind_StimBase = c.kind;
    // The pool outlives each case, so the sequence is added only once.
    if (Count_Stim(PgfPoolRoot_PgfBase) == 0) AddSequence("IV");
    Open();
    EXPECT_EQ(Item(kExtTrigger).EntryCount, c.triggers) << c.leaks;
    EXPECT_EQ(Item(ChanBase_PgfFill(1) + kChStimID).EntryCount, c.stimEntries) << int(c.kind);
    EXPECT_EQ(StimIDItemsOffset_PgfFill, c.offset);
    EXPECT_EQ(Defined(ChanBase_PgfFill(1) + kChLeakOn), c.leaks);
    EXPECT_EQ(Item(ChanBase_PgfFill(2) + kChCompM).EntryCount, 16);
    EXPECT_NE(Entry(ChanBase_PgfFill(2) + kChCompM, 16).find("empty           "), std::string::npos);
    // Shutting down and initialising again between cases makes the next Open build its lists
    // afresh.
    Shutdown_PgfDialog();
    InitModules_PgfDialog();
  }
  ProgramKind_StimBase = 0;
}

// The amplifier names its monitor and stimulus entries in the channel rows
// lists, and disables them only when asked to; here they stay choices.
TEST_F(PgfEditor, TheAmplifiersOwnEntriesAreChoicesOfTheChannelRows) {
  // The installed services are copied here and put back at the end, so only the two amplifier
  // callbacks change.
  const Services_DialogUt saved = Services_DialogUtInstalled();
  Services_DialogUt services = saved;
  // Each callback renames entry 1 and enables it unless disabling is asked for.
  services.updateAdcMenuAmplifier = [](DialogPtr d, int32_t item, bool disable) {
    ChangeListText_ModDialogUt(*d, item, 1, "Imon1");
    EnableItemInList_ModDialogUt(*d, item, 1, !disable);
  };
  services.updateDacMenuAmplifier = [](DialogPtr d, int32_t item, bool disable) {
    ChangeListText_ModDialogUt(*d, item, 1, "Stim-1");
    EnableItemInList_ModDialogUt(*d, item, 1, !disable);
  };
  InstallServices_DialogUt(services);
  AddSequence("IV");
  Open();
  // Called with false, so the test expects both renamed entries to come out enabled.
  UpdateY5Lists_PgfFill(false);
  const int32_t ad = ChanBase_PgfFill(1) + kChAD;
  const int32_t da = ChanBase_PgfFill(1) + kChDA;
  EXPECT_EQ(Entry(ad, 1), "Imon1");
  EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog_PgfDialog, ad, 1));
  EXPECT_EQ(Entry(da, 1), "Stim-1");
  EXPECT_TRUE(ItemEnabled_ModDialogUt(Dialog_PgfDialog, da, 1));
  InstallServices_DialogUt(saved);
}

// Reads entry 3 of segment 1's voltage-type list and entry 4 of segment 6's time-type list.
TEST_F(PgfEditor, ParameterEntriesShowTheNamesCutAtSixteen) {
  AddSequence("IV");
  StimRootRecord& root = pool->Root();
  const struct { const char* first; const char* second; const char* entry3; const char* entry4; } cases[] = {
      {"Vstep", "", "p1: \"Vstep\"", "p2: \"\""},
      {"", "Vstep", "p1", "p2"},
      {"AVeryLongName", "", "p1: \"AVeryLongNa", "p2: \"\""}};
  for (const auto& c : cases) {
    std::strcpy(root.paramNames[0], c.first);
    std::strcpy(root.paramNames[1], c.second);
    Open();
    EXPECT_EQ(Entry(SegBase_PgfFill(1) + kSegVtype, 3), c.entry3);
    EXPECT_EQ(Entry(SegBase_PgfFill(6) + kSegTtype, 4), c.entry4);
    Shutdown_PgfDialog();
    InitModules_PgfDialog();
  }
}

// setupColor returns red for SwitchOnRGB and white for every other key. Sequence button 0 and
// channel 1 must show more than 20 red pixels, and channel 2 none.
TEST_F(PgfEditor, TheActivePoolButtonAndChannelAreDrawnInTheSwitchOnColour) {
  Services_DialogUt services{};
  services.setupColor = [](StrRef key) {
    return key.view() == "SwitchOnRGB" ? RGBColor{0xFFFF, 0, 0} : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  };
  InstallServices_DialogUt(services);
  AddSequence("IV", 2);
  Open();
  UpdateEverything_PgfBase(false);
  Flush_Desktop();
  const Surface* s = ContentSurface_Desktop(Dialog_PgfDialog.MacWindow);
  ASSERT_NE(s, nullptr);
  const Pixel red = MakePixel(255, 0, 0);
  for (int32_t item : {SeqButton_PgfFill(0), ChanBase_PgfFill(1)}) {
    const Rect r = ToRect_ModDialogTools(Item(item).Rect);
    EXPECT_GT(PixelsOf_Test(*s, r, red), 20) << Item(item).Name;
  }
  const Rect off = ToRect_ModDialogTools(Item(ChanBase_PgfFill(2)).Rect);
  EXPECT_EQ(PixelsOf_Test(*s, off, red), 0) << "the other channel's switch is off";
  // Empty services are installed at the end, not the ones that were active before.
  InstallServices_DialogUt(Services_DialogUt{});
}

}  // namespace

// Every caption of the full view fits its item, measured in the window's own
// font as the toolkit draws it (which clips a caption to its item): in the
// run kinds whose captions differ, with the leak frame and the filter factor.
TEST_F(PgfEditor, EveryCaptionOfTheFullViewFitsItsItem) {
  // Run kinds 0, 2 and 3, plus kind 0 with amplifier kind 3; leaks and auto filter are on for all
  // of them.
  const struct { uint8_t kind; uint8_t amplifierKind; } cases[] = {{0, 0}, {0, 3}, {2, 0}, {3, 0}};
  Settings_Setup.ShowPgfLeaks = true;
  Settings_Setup.AutoFilter = true;
  for (const auto& c : cases) {
    ProgramKind_StimBase = c.kind;
    State_StimBase.amplifierKind = c.amplifierKind;
    State_StimBase.allowSlowAq = true;
    // The rows show channels of two digits.
    TreeNode s = Count_Stim(PgfPoolRoot_PgfBase) == 0 ? AddSequence("IV", MaxChannels_PgfBase, 1)
                                                       : Child_Stim(PgfPoolRoot_PgfBase, 1);
    for (int32_t k = 1; k <= Count_Stim(s); ++k) AsChannel_Stim(Child_Stim(s, k))->leakOn = true;
    AsStimulation_Stim(s)->numberLeaks = 4;
    AsStimulation_Stim(s)->useScanRates = true;
    Open();
    // Plays a macro line that selects channel 32, so that two-digit channel numbers are shown.
    ASSERT_TRUE(Play("PgfEditor SetChan 32"));
    for (int32_t item = 1; item <= 307; ++item) {
      // Skips undefined or invisible items, and those placed off-window with a negative left edge
      // or one at 10000 or beyond.
      if (!Defined(item) || !Item(item).Visible || Item(item).Rect.left < 0 || Item(item).Rect.left >= 10000) continue;
      const DialogItem& it = Item(item);
      int32_t margin = 0;
      switch (it.Kind) {
        case ItemKind::Text:
        // Text items add 2 px when Justify is 1 and TextLeft otherwise; radio buttons add 16 plus
        // TextLeft. A checkbox with LabelOffset 14 and TextLeft 2 needs 16 px beyond its text.
        case ItemKind::FramedText: margin = it.Justify == 1 ? 2 : it.TextLeft; break;
        case ItemKind::Button:
        case ItemKind::Switch:
        case ItemKind::FramedBool:
        case ItemKind::Pane: margin = it.Kind == ItemKind::Pane ? it.TextLeft : 2; break;
        case ItemKind::RadioButton: margin = 16 + it.TextLeft; break;
        case ItemKind::CheckBox: margin = it.LabelOffset + it.TextLeft; break;
        // Item kinds not listed carry no caption to measure.
        default: continue;
      }
      // Trailing blanks leave no ink.
      std::string text = Text(item);
      // An all-blank text gives npos from find_last_not_of; npos+1 wraps to 0, so the whole text
      // is erased and then skipped.
      text.erase(text.find_last_not_of(' ') + 1);
      if (text.empty()) continue;
      const int32_t needed = TextWidth_Font(it.Font, it.Size, it.Style, text) + margin;
      EXPECT_LE(needed, it.Rect.right - it.Rect.left)
          << "run kind " << int(c.kind) << ": " << it.Name << " \"" << text << "\" is cut";
    }
    Shutdown_PgfDialog();
    InitModules_PgfDialog();
  }
  // The three globals changed by this test are put back.
  ProgramKind_StimBase = 0;
  State_StimBase.amplifierKind = 0;
  State_StimBase.allowSlowAq = false;
}
