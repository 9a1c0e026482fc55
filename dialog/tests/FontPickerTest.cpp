// The font picker and the "Font Selection" window on the headless desktop.
// The picker is modal: the program's user event filter, which its loop keeps
// calling, plays the user (reads the window, picks entries, presses buttons).
#include <map>

#include "DialogFixture.h"
#include "PictureCheck.h"
#include "dialog/DialogUt.h"
#include "dialog/FontPicker.h"
#include "dialog/FontsDialog.h"
#include "platform/Font.h"

namespace {

// The script for PlayUser and what it records: the content rectangle of the picker window and
// whether item 6 marked the font as fixed.
struct PickerScript {
  int32_t pressItem = 1;      // Done or Cancel
  const char* choose = nullptr;  // a font name to pick from the list first
  Rect content;
  bool sawFixed = false;
  int32_t polls = 0;
};
// PlayUser is a plain function with no context, so the script lives in a global.
PickerScript P;

// Walks the dialog list after RootDialog_ModDialogTools and returns the first dialog with that
// name, or nullptr.
DialogPtr Named(const char* name) {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (std::strcmp(d->Name, name) == 0) return d;
  return nullptr;
}

void PlayUser(TerminalHandle, DialogPtr, EventCode&, uint8_t&, ModifierSet&, bool) {
  DialogPtr d = Named("FontPicker");
  // polls rises only while the picker is open. The script therefore acts once, on the first poll
  // the picker sees.
  if (!d || ++P.polls > 1) return;
  ContentRect_Desktop(d->MacWindow, P.content);
  if (P.choose) {
    // Item 3 is the font list. Entries count from 1 and the value from 0, so entry e is stored as
    // e - 1. Item 3 is then executed so the picker reacts to the choice.
    for (int32_t e = 1; e <= d->Items[3]->EntryCount; ++e) {
      char text[80] = {};
      GetListText_ModDialogUt(*d, 3, e, text);
      if (std::strcmp(text, P.choose) == 0) *static_cast<uint8_t*>(d->Items[3]->ValueRef) = uint8_t(e - 1);
    }
    Execute_ModDialog(d, 3);
  }
  // This is read after any choice, so it reflects the chosen font.
  P.sawFixed = *static_cast<uint8_t*>(d->Items[6]->ValueRef) != 0;
  // As the tests use it, item 1 is Done and item 2 is Cancel.
  Execute_ModDialog(d, P.pressItem);
}

class FontPickerTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    P = PickerScript{};
    // The picker's loop keeps calling the user event filter, which is how PlayUser gets to act.
    UserEventFilter_ModDialogTools = PlayUser;
  }
  void TearDown() override {
    // Restoring the no-op filter keeps later tests from being played.
    UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
    DialogFixture::TearDown();
  }
};

TEST_F(FontPickerTest, OpensAt80WhenGivenNoPlaceAndCancelKeepsTheFont) {
  int16_t font = kHelvetica_Font;
  int16_t size = 12;
  P.pressItem = 2;
  P.choose = "Courier";
  // Passing 0, 0 as the place opens the picker at a content left of 80. Cancel leaves font and
  // size unchanged even after Courier is chosen, and the picker is closed afterwards.
  GetFont_FontPicker(font, size, true, 0, 0);
  EXPECT_EQ(P.content.left, 80);
  EXPECT_EQ(font, kHelvetica_Font);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(Named("FontPicker"), nullptr);
}

struct FixedCase {
  const char* font;
  bool fixed;
};

TEST_F(FontPickerTest, DoneReturnsTheChoiceAndMarksMonospacedFonts) {
  const FixedCase cases[] = {{"Courier", true}, {"Helvetica", false}, {"Monaco", true}};
  for (const FixedCase& c : cases) {
    P = PickerScript{};
    P.choose = c.font;
    int16_t font = kGeneva_Font;
    int16_t size = 14;
    GetFont_FontPicker(font, size, false, 200, 150);
    // Fonts are compared by name on both sides rather than by number.
    EXPECT_EQ(GetFontName_Font(font), GetFontName_Font(GetFNum_Font(c.font))) << c.font;
    EXPECT_EQ(size, 14);
    EXPECT_EQ(P.sawFixed, c.fixed) << c.font;
  }
}

TEST_F(FontPickerTest, ReturnActsAsDone) {
  P.pressItem = 0;  // nobody presses; Return is typed
  P.choose = "Monaco";
  std::string error;
  // The Return keystroke is queued before the picker opens, so its loop receives it with no button
  // pressed.
  RunScript_Headless("key return\n", error);
  int16_t font = kCourier_Font;
  int16_t size = 9;
  GetFont_FontPicker(font, size, true, 100, 100);
  EXPECT_EQ(GetFontName_Font(font), GetFontName_Font(kMonaco_Font));
  EXPECT_EQ(size, 9);
}

// Globals for the captureless service and broadcast lambdas.
std::map<std::string, int32_t> setup;
std::vector<int32_t> broadcasts;

class FontsDialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    setup = {{"DialogFont", kGeneva_Font},  {"DialogFontSize", 12}, {"TreeFont", kMonaco_Font},
             {"TreeFontSize", 9},           {"OnlineFont", kHelvetica_Font}, {"OnlineFontSize", 10},
             {"ProtListFont", kCourier_Font}, {"ProtListFontSize", 11}};
    broadcasts.clear();
    Services_DialogUt s{};
    s.setupValue = [](StrRef key, int32_t) { return setup[std::string(key.view())]; };
    s.setSetupValue = [](StrRef key, int32_t, int32_t value) { setup[std::string(key.view())] = value; };
    InstallServices_DialogUt(s);
    InitModule_FontsDialog();
    ASSERT_TRUE(demo::Open("D"));
    // The demo dialog records every broadcast it receives, so the tests can count what the fonts
    // dialog sends.
    demo::Dialog.Handlers.BroadcastProc = [](int32_t message) {
      broadcasts.push_back(message);
      return true;
    };
  }
  void TearDown() override {
    Shutdown_FontsDialog();
    InstallServices_DialogUt(Services_DialogUt{});
    DialogFixture::TearDown();
  }
};

TEST_F(FontsDialogTest, TryItUndoAndClosing) {
  ASSERT_TRUE(InitDialog_FontsDialog());
  // Calling it again with the dialog already open still succeeds.
  ASSERT_TRUE(InitDialog_FontsDialog());  // already open
  Select_FontsDialog();
  DialogPtr d = Dialog_FontsDialog();
  ASSERT_TRUE(d->Visible);
  // Item 5 shows the tree font as read from the set-up.
  EXPECT_EQ(d->Items[5]->Font, kMonaco_Font);
  EXPECT_EQ(d->Items[5]->Size, 9);
  d->Items[5]->Size = 14;  // as the picker would leave it
  Execute_ModDialog(d, 3);  // Try It
  // Try It writes the chosen size and broadcasts message 3 once.
  EXPECT_EQ(setup["TreeFontSize"], 14);
  EXPECT_EQ(broadcasts, (std::vector<int32_t>{3}));
  Execute_ModDialog(d, 2);  // Undo
  // Undo restores 9 and sends a second broadcast, yet the item keeps 14.
  EXPECT_EQ(setup["TreeFontSize"], 9);
  EXPECT_EQ(broadcasts.size(), 2u);
  EXPECT_EQ(d->Items[5]->Size, 14);  // the buttons keep the choice
  // Hiding returns true and applies the choice again, which brings a third broadcast.
  EXPECT_TRUE(d->Handlers.HideProc(0));  // closing applies like Done
  EXPECT_EQ(setup["TreeFontSize"], 14);
  EXPECT_EQ(broadcasts.size(), 3u);
}

// The fonts dialog as the screen shows it: every item drawn in its
// rectangle and the title in place.
TEST_F(FontsDialogTest, Screenshot) {
  Select_FontsDialog();
  DialogPtr d = Dialog_FontsDialog();
  ASSERT_TRUE(d->Visible);
  // The window is drawn before the screen is saved and checked.
  Update_ModDialog(d);
  PictureFolder_DialogTest pictures;
  ASSERT_TRUE(pictures.SaveScreen("fonts.png"));
  // Every item's rectangle must hold some ink, and the title from item 0 must be in place.
  ExpectInkInItems_DialogTest(*d);
  ExpectTitleInPlace_DialogTest(d->MacWindow, d->Items[0]->Text);
}

}  // namespace
