// Hiding every window behind the icon window and bringing them back: only
// the windows that were visible come back, the front window returns to the
// front, and clicks are ignored while user actions are disabled.
#include <gtest/gtest.h>

#include "app/IconWindow.h"
#include "app/tests/AppFixture.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "shell/Program.h"

namespace {

// Two dialogs shared by every test: one visible, one hidden before the icon window acts; SetUp
// rebuilds both and TearDown shuts them down.
DialogRecord shown, alreadyHidden;
DialogItemPtr shownItems[2], hiddenItems[2];

// Empty fill procedure handed to Initialize_ModDialog, since these tests draw no dialog content.
void Fill() {}

// Builds a dialog named `name` at horizontal position `left`, shown or hidden as `visible` says; a
// false from either initialization makes SetUp's assertion stop the test.
bool Make(DialogRecord& d, DialogItemPtr* items, const char* name, bool visible, int32_t left) {
  ClearRecord_ModDialogUt(d);
  if (!InitializeRecord_ModDialogUt(d, items, false, false, StrRef::FromC(name), StrRef::FromC(name), 0, 12, 1, left,
                                    300, 200, 100, 0))
    return false;
  return Initialize_ModDialog(d, 1, Fill, nullptr, false, true, visible, visible, false, StrRef::FromC(name));
}

class IconWindow : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Define_Program();
    // The icon window's place and size are set before it is initialized.
    Settings_Setup.IconLeft = 500;
    Settings_Setup.IconTop = 500;
    Settings_Setup.IconWidth = 180;
    Settings_Setup.IconHeight = 40;
    InitModule_IconWindow();
    ASSERT_TRUE(Initialize_IconWindow());
    ASSERT_TRUE(Make(shown, shownItems, "Shown", true, 100));
    ASSERT_TRUE(Make(alreadyHidden, hiddenItems, "Hidden", false, 400));
    // Puts `shown` in front so the first test can check that it returns there after
    // RestoreAll_IconWindow.
    BringToFront_ModDialog(&shown);
  }
  void TearDown() override {
    Shutdown_ModDialog(shown);
    Shutdown_ModDialog(alreadyHidden);
    Shutdown_IconWindow();
    AppFixture::TearDown();
  }
};

TEST_F(IconWindow, HidesTheVisibleWindowsAndBringsThemBack) {
  EXPECT_FALSE(Dialog_IconWindow.Visible) << "made hidden";
  EXPECT_STREQ(Dialog_IconWindow.IdName, "IconWindow");
  HideAll_IconWindow();
  EXPECT_TRUE(WindowsHidden_IconWindow);
  EXPECT_TRUE(Dialog_IconWindow.Visible);
  EXPECT_FALSE(shown.Visible);
  EXPECT_TRUE(shown.Open) << "hidden windows stay open";
  EXPECT_FALSE(alreadyHidden.Visible);
  RestoreAll_IconWindow();
  EXPECT_FALSE(WindowsHidden_IconWindow);
  EXPECT_FALSE(Dialog_IconWindow.Visible);
  EXPECT_TRUE(shown.Visible);
  EXPECT_FALSE(alreadyHidden.Visible) << "a window hidden before stays hidden";
  DialogPtr front = nullptr;
  ASSERT_TRUE(FrontDialog_ModDialog(front));
  EXPECT_EQ(front, &shown) << "the front window returns to the front";
}

TEST_F(IconWindow, RestoringWhenNothingIsHiddenChangesNothing) {
  // Hiding `shown` directly, not through HideAll_IconWindow, means nothing is recorded as hidden,
  // so the restore must leave it hidden.
  Hide_ModDialog(&shown);
  RestoreAll_IconWindow();
  EXPECT_FALSE(shown.Visible);
  EXPECT_FALSE(Dialog_IconWindow.Visible);
}

TEST_F(IconWindow, ClicksRestoreUnlessUserActionsAreDisabled) {
  HideAll_IconWindow();
  ASSERT_NE(Dialog_IconWindow.Handlers.BeforeEventProc, nullptr);
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  // While dialogsAllowed is false a mouse-down passes through with its code unchanged and the
  // windows stay hidden.
  State_StimBase.dialogsAllowed = false;
  EventCode code = kEvMouseDown;
  // The handler takes the event code by reference and may rewrite it, so the test reads `code`
  // back afterwards.
  Dialog_IconWindow.Handlers.BeforeEventProc(code, character, modifiers);
  EXPECT_EQ(code, kEvMouseDown);
  EXPECT_TRUE(WindowsHidden_IconWindow);
  State_StimBase.dialogsAllowed = true;
  code = kEvCharacter;
  Dialog_IconWindow.Handlers.BeforeEventProc(code, character, modifiers);
  EXPECT_TRUE(WindowsHidden_IconWindow) << "a key does not restore";
  code = kEvMouseDown;
  Dialog_IconWindow.Handlers.BeforeEventProc(code, character, modifiers);
  // An accepted click is marked kEvConsumed, so nothing further handles it.
  EXPECT_EQ(code, kEvConsumed);
  EXPECT_FALSE(WindowsHidden_IconWindow);
  EXPECT_TRUE(shown.Visible);
}

TEST_F(IconWindow, ItsCloseBoxRestoresAllWindows) {
  HideAll_IconWindow();
  ASSERT_NE(Dialog_IconWindow.Handlers.HideProc, nullptr);
  // Calling the close-box handler directly restores every window that HideAll_IconWindow hid.
  EXPECT_TRUE(Dialog_IconWindow.Handlers.HideProc(0));
  EXPECT_FALSE(WindowsHidden_IconWindow);
  EXPECT_TRUE(shown.Visible);
}

}  // namespace
