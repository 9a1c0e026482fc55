// A dialog with a text field, a button and a pop-up list on the X11 backend,
// driven by real X input: a private Xvfb server started by the test, and
// synthetic mouse and key events sent through a second X connection.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/Buffer.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "dialog/tests/X11DialogDesktop.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "platform/Menus.h"
#include "platform/X11Backend.h"
#include "platform/tests/XvfbServer.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// kCount equals the last item number. gItems therefore has kCount + 1 slots, so item numbers 1 to
// kCount index it directly.
enum : int32_t { kName = 1, kGo, kRange, kCount = kRange };

DialogRecord gDialog;
DialogItemPtr gItems[kCount + 1];
// The edit field writes the name here. It is set to at most 31 characters, leaving room for the
// terminator.
char gName[32] = "";
uint8_t gRange = 0;
// The Go button's proc counts presses here.
int32_t gPressed = 0;

void Fill() {
  FillTextField_ModDialogUt(gDialog, kName, ItemKind::EditText, "Name", true, "", 20, 40, 160, 20);
  FillTextField_ModDialogUt(gDialog, kGo, ItemKind::Button, "Go", true, "Go", 200, 40, 60, 22);
  // Fill creates the items and Lists creates the Range entries; Initialize_ModDialog calls them.
  // The selected entry lands in gRange, counted from 0.
  FillTextField_ModDialogUt(gDialog, kRange, ItemKind::List, "Range", true, "", 20, 80, 120, 20);
}

void Lists() {
  CreateMenuList_ModDialogUt(gDialog, kRange, "");
  for (const char* e : {"1 mV", "10 mV", "100 mV"}) AddListItem_ModDialogUt(gDialog, kRange, StrRef::FromC(e));
}

class DialogX11Smoke : public testing::Test {
 protected:
  // One Xvfb server serves the whole suite. If it fails to start, every test skips in SetUp.
  static void SetUpTestSuite() {
    xvfb = std::make_unique<XvfbServer>("800x600x24");
    if (xvfb->Started()) xvfb->UseAsDisplay();
  }
  static void TearDownTestSuite() { xvfb.reset(); }
  void SetUp() override {
    if (!xvfb->Started()) GTEST_SKIP() << "Xvfb could not be started";
    OpenDesktop_X11DialogTest(Hooks_ModDialog{});
    // OpenDesktop may fail an assertion inside a helper, which returns only from that helper, so
    // the fatal failure is checked here.
    if (HasFatalFailure()) return;
    // The shared record is cleared so nothing from an earlier test stays in it.
    ClearRecord_ModDialogUt(gDialog);
    ASSERT_TRUE(InitializeRecord_ModDialogUt(gDialog, gItems, false, false, "Smoke", "Smoke", 3, 12, kCount, 60, 260,
                                             300, 120, 0));
    ASSERT_TRUE(Initialize_ModDialog(gDialog, 0, Fill, Lists, false, true, true, true, false, "S"));
    FillEdittextField_ModDialogUt(gDialog, kName, gName, 31);
    FillProcField_ModDialogUt(gDialog, kName, gName, nullptr, nullptr);
    FillProcField_ModDialogUt(gDialog, kGo, nullptr, [] { ++gPressed; }, nullptr);
    FillProcField_ModDialogUt(gDialog, kRange, &gRange, nullptr, nullptr);
    // The active dialog and terminal point at this dialog, so the polled input reaches it.
    ActiveDialogPtr_6 = &gDialog;
    ActiveTerminal_5 = gDialog.Terminal;
    // A second connection sends the synthetic events. They travel through the server like a real
    // user's input.
    user = XOpenDisplay(xvfb->Name().c_str());
    ASSERT_NE(user, nullptr);
    ::Window child = 0;
    // The window origin in root coordinates is saved for ItemPoint.
    XTranslateCoordinates(user, X11WindowId_X11(), DefaultRootWindow(user), 0, 0, &rootX, &rootY, &child);
    // Key events go to the focused window, so the dialog's window takes the focus.
    XSetInputFocus(user, X11WindowId_X11(), RevertToParent, CurrentTime);
    XSync(user, False);
    // Pumping lets the window map and draw before any input arrives.
    Pump(300);
  }
  void TearDown() override {
    if (user) XCloseDisplay(user);
    user = nullptr;
    CloseDesktop_X11DialogTest();
  }

  // Runs the main loop for a while on the real clock.
  static void Pump(int64_t millis) {
    // Pump polls without sleeping until the real clock passes the end time.
    const int64_t end = Now_Desktop() + millis;
    while (Now_Desktop() < end) DoPoll_ModDialogLoop(true);
  }
  // Screen position of a point of an item, in the X root window.
  void ItemPoint(int32_t item, int32_t dx, int32_t dy, int& x, int& y) {
    // The item-local point is converted to window coordinates, then to root coordinates by adding
    // the saved origin.
    Point p{gItems[item]->Rect.left + dx, gItems[item]->Rect.top + dy};
    LocalToGlobal_Painter(*PortOf_Graphics(gDialog.Window), p);
    x = rootX + p.h;
    y = rootY + p.v;
  }
  void Press(int x, int y) {
    XTestFakeMotionEvent(user, DefaultScreen(user), x, y, CurrentTime);
    // The button press is delayed 20 ms after the motion.
    XTestFakeButtonEvent(user, 1, True, 20);
  }
  void Release(int x, int y) {
    // Release moves first, so a drag can end somewhere other than where it began.
    XTestFakeMotionEvent(user, DefaultScreen(user), x, y, 20);
    XTestFakeButtonEvent(user, 1, False, 20);
    XSync(user, False);
  }
  void Key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(user, sym);
    // Each key goes down and up with no XSync, so callers sync after a run of keys.
    XTestFakeKeyEvent(user, code, True, 10);
    XTestFakeKeyEvent(user, code, False, 10);
  }

  static inline std::unique_ptr<XvfbServer> xvfb;
  Display* user = nullptr;
  int rootX = 0, rootY = 0;
};

TEST_F(DialogX11Smoke, TextFieldButtonAndListRespondToRealInput) {
  int x = 0, y = 0;
  // The point (30, 11) lies inside the 60 × 22 Go button.
  ItemPoint(kGo, 30, 11, x, y);
  Press(x, y);
  Release(x, y);
  Pump(600);
  EXPECT_EQ(gPressed, 1);

  ItemPoint(kName, 20, 10, x, y);
  Press(x, y);
  Release(x, y);
  // Return ends the edit, after which gName must hold "cell".
  for (KeySym k : {XK_c, XK_e, XK_l, XK_l, XK_Return}) Key(k);
  XSync(user, False);
  Pump(1500);
  EXPECT_STREQ(gName, "cell");

  // The pop-up opens with the present entry under the item; two entries
  // further down is "100 mV".
  ItemPoint(kRange, 10, 10, x, y);
  Press(x, y);
  XSync(user, False);
  Release(x, y + 2 * kMenuItemHeight);
  Pump(1500);
  EXPECT_EQ(gRange, 2);
}

}  // namespace
