// The pop-up menu of a list item on the X11 backend under real mouse input:
// a private Xvfb server started by the test and pointer events sent through
// a second X connection open the menu, preview the entries moved over and
// choose one; a menu of the menu bar held open keeps the filter running.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "base/Buffer.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogPopup.h"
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

enum : int32_t { kRange = 1, kCount = kRange };

DialogRecord gDialog;
DialogItemPtr gItems[kCount + 1];
uint8_t gRange = 0;
std::vector<int> gPreviews;
int gFinals = 0;
int gTicks = 0;
int gHeldCalls = 0;  // filter calls from inside a tracking loop while the button is down
constexpr int32_t kFileMenu = 1;

void Fill() { FillTextField_ModDialogUt(gDialog, kRange, ItemKind::List, "Range", true, "", 20, 60, 120, 20); }

void Lists() {
  CreateMenuList_ModDialogUt(gDialog, kRange, "");
  for (const char* e : {"1 mV", "10 mV", "100 mV", "1 V"}) AddListItem_ModDialogUt(gDialog, kRange, StrRef::FromC(e));
}

void Action() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing)
    gPreviews.push_back(gRange);
  else
    ++gFinals;
}

void Filter(TerminalHandle, DialogPtr, EventCode& code, uint8_t&, ModifierSet&, bool mainLoop) {
  if (code == 0 && MenuHookItem_ModDialogTools != 0) ++gTicks;
  if (code == 0 && !mainLoop && Button_Desktop()) ++gHeldCalls;
}

class PopupX11Smoke : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb = std::make_unique<XvfbServer>("800x600x24");
    if (xvfb->Started()) xvfb->UseAsDisplay();
  }
  static void TearDownTestSuite() { xvfb.reset(); }
  void SetUp() override {
    if (!xvfb->Started()) GTEST_SKIP() << "Xvfb could not be started";
    Hooks_ModDialog hooks{};
    hooks.popupMenu = PopupMenu_ModDialogPopup;
    OpenDesktop_X11DialogTest(hooks);
    if (HasFatalFailure()) return;
    InitModule_ModDialogPopup();
    ClearRecord_ModDialogUt(gDialog);
    ASSERT_TRUE(InitializeRecord_ModDialogUt(gDialog, gItems, false, false, "Popup", "Popup", 3, 12, kCount, 60, 260,
                                             300, 120, 0));
    ASSERT_TRUE(Initialize_ModDialog(gDialog, 0, Fill, Lists, false, true, true, true, false, "P"));
    FillProcField_ModDialogUt(gDialog, kRange, &gRange, Action, nullptr);
    UserEventFilter_ModDialogTools = Filter;
    gHeldCalls = 0;
    NewMenu_Menus(kFileMenu, "File");
    AppendItem_Menus(kFileMenu, "Open");
    InsertMenu_Menus(kFileMenu, 0);
    DrawMenuBar_Menus();
    ActiveDialogPtr_6 = &gDialog;
    ActiveTerminal_5 = gDialog.Terminal;
    user = XOpenDisplay(xvfb->Name().c_str());
    ASSERT_NE(user, nullptr);
    ::Window child = 0;
    XTranslateCoordinates(user, X11WindowId_X11(), DefaultRootWindow(user), 0, 0, &rootX, &rootY, &child);
    XSync(user, False);
    Pump(300);
  }
  void TearDown() override {
    if (user) XCloseDisplay(user);
    user = nullptr;
    CloseDesktop_X11DialogTest();
  }

  static void Pump(int64_t millis) {
    const int64_t end = Now_Desktop() + millis;
    while (Now_Desktop() < end) DoPoll_ModDialogLoop(true);
  }
  // Root position of the centre of an entry of the menu opened on value `current`.
  void EntryPoint(int32_t entry, int32_t current, int& x, int& y) {
    const DialogItem& it = *gItems[kRange];
    int32_t h = 0, v = 0;
    LocalToGlobal_ModDialogTools(&gDialog, it.Rect.left, it.Rect.top + it.TextBase - 12, h, v);
    x = rootX + h + 20;
    y = rootY + v + (entry - current - 1) * kMenuItemHeight + kMenuItemHeight / 2;
  }

  // Sends pointer moves and the button from another thread with real pauses,
  // while this thread runs the loop (and the menu's own tracking loop).
  void Gesture(const std::vector<std::pair<int, int>>& path, int releaseDx) {
    std::thread sender([this, path, releaseDx] {
      auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
      pause();
      XTestFakeMotionEvent(user, DefaultScreen(user), path[0].first, path[0].second, CurrentTime);
      XTestFakeButtonEvent(user, 1, True, CurrentTime);
      XFlush(user);
      for (std::size_t i = 1; i < path.size(); ++i) {
        pause();
        XTestFakeMotionEvent(user, DefaultScreen(user), path[i].first, path[i].second, CurrentTime);
        XFlush(user);
      }
      pause();
      if (releaseDx != 0) {
        XTestFakeMotionEvent(user, DefaultScreen(user), path.back().first + releaseDx, path.back().second, CurrentTime);
        XFlush(user);
        pause();
      }
      XTestFakeButtonEvent(user, 1, False, CurrentTime);
      XFlush(user);
    });
    Pump(250 * int64_t(path.size() + 4));
    sender.join();
    Pump(300);
  }
  std::pair<int, int> Entry(int32_t entry, int32_t current) {
    int x = 0, y = 0;
    EntryPoint(entry, current, x, y);
    return {x, y};
  }

  static inline std::unique_ptr<XvfbServer> xvfb;
  Display* user = nullptr;
  int rootX = 0, rootY = 0;
};

TEST_F(PopupX11Smoke, OpensPreviewsAndChoosesWithRealMouseEvents) {
  gRange = 0;
  Gesture({Entry(1, 0), Entry(2, 0), Entry(3, 0), Entry(4, 0)}, 0);
  EXPECT_EQ(gRange, 3);
  EXPECT_EQ(gFinals, 1);
  // The entries were previewed in the order the pointer visited them.
  std::vector<int> visited;
  for (const int v : gPreviews)
    if (visited.empty() || visited.back() != v) visited.push_back(v);
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_GT(gTicks, 5);  // the program kept running while the menu was open
  EXPECT_EQ(MenuHookItem_ModDialogTools, 0);

  // Released outside the menu: nothing chosen, the value comes back, and
  // the action still runs once, knowing there was no choice.
  gPreviews.clear();
  gFinals = 0;
  Gesture({Entry(4, 3), Entry(1, 3)}, 300);
  EXPECT_EQ(gRange, 3);
  EXPECT_EQ(gFinals, 1);
  EXPECT_FALSE(gPreviews.empty());
}

// A menu of the menu bar held open without moving keeps the program's
// periodic work going: the user event filter runs from the menu's timer.
TEST_F(PopupX11Smoke, AMenuBarMenuHeldOpenKeepsTheFilterRunning) {
  int32_t left = 0, right = 0;
  ASSERT_EQ(TitleRect_Menus(kFileMenu, left, right), kDesktopOk);
  const int x = rootX + (left + right) / 2, y = rootY + kMenuBarHeight / 2;
  std::thread sender([this, x, y] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    XTestFakeMotionEvent(user, DefaultScreen(user), x, y, CurrentTime);
    XTestFakeButtonEvent(user, 1, True, CurrentTime);
    XFlush(user);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    XTestFakeButtonEvent(user, 1, False, CurrentTime);
    XFlush(user);
  });
  Pump(1600);
  sender.join();
  Pump(300);
  EXPECT_FALSE(Button_Desktop());
  EXPECT_GE(gHeldCalls, 15);
  EXPECT_EQ(HilitedMenu_Menus(), 0);
}

}  // namespace
