// The program keeps running while the mouse button is held still: button
// tracking, value dragging and an open menu of the menu bar call the user
// event filter at the rate of an open menu's timer, on the virtual clock.
#include "dialog/ModDialogPopup.h"
#include "dialog/tests/DialogFixture.h"

namespace {

constexpr int32_t kFileMenu = 1;

std::vector<int64_t> gCalls;

// The calls the loops make for the program's periodic work while the button is down.
void CountingFilter(TerminalHandle, DialogPtr, EventCode& code, uint8_t&, ModifierSet&, bool mainLoop) {
  if (code == 0 && !mainLoop && Button_Desktop()) gCalls.push_back(Now_Desktop());
}

class HeldMouseTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_ModDialogPopup();
    NewMenu_Menus(kFileMenu, "File");
    AppendItem_Menus(kFileMenu, "Open");
    InsertMenu_Menus(kFileMenu, 0);
    DrawMenuBar_Menus();
    OpenDemo();
    UserEventFilter_ModDialogTools = CountingFilter;
    gCalls.clear();
  }

  static EventPoint MenuTitle() {
    int32_t left = 0, right = 0;
    TitleRect_Menus(kFileMenu, left, right);
    return {(left + right) / 2, kMenuBarHeight / 2};
  }

  // Presses at `p`, holds the button still for `holdMillis` and releases it
  // there; answers the filter calls of the last second before the release.
  int32_t CallsInLastSecondOfHold(EventPoint p, int64_t holdMillis) {
    const std::string at = std::to_string(p.h) + " " + std::to_string(p.v);
    Script("wait 600\ndown " + at + "\nwait " + std::to_string(holdMillis) + "\nup " + at + "\n");
    const int64_t release = Now_Desktop() + 600 + holdMillis;
    RunLoop();
    int32_t n = 0;
    for (const int64_t t : gCalls) n += t >= release - 1000 && t < release ? 1 : 0;
    return n;
  }
};

TEST_F(HeldMouseTest, TheUserFilterRunsWhileAButtonADragOrAMenuIsHeldStill) {
  struct Case {
    const char* what;
    EventPoint where;
  };
  // The drag starts once the double-click interval has passed, so every
  // press is held well beyond the second that is counted.
  const Case cases[] = {
      {"button", PointOf("D", "OK")},
      {"drag", PointOf("D", "Gain")},
      {"menu-bar menu", MenuTitle()},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    EXPECT_GE(CallsInLastSecondOfHold(c.where, 1500), 15) << c.what;
    EXPECT_FALSE(Button_Desktop()) << c.what;
  }
  // The tracked button was released over itself and counts as a click.
  EXPECT_EQ(demo::V.ok, 1);
  EXPECT_EQ(HilitedMenu_Menus(), 0);
}

// The dragged item's loop procedure and the redraw of changed dialogs go on
// with the filter while the value stands still.
TEST_F(HeldMouseTest, AHeldDragKeepsCallingTheLoopProcedure) {
  static int32_t loops = 0;
  loops = 0;
  demo::Dialog.Items[demo::kGain]->LoopProc = [](int32_t) { ++loops; };
  CallsInLastSecondOfHold(PointOf("D", "Gain"), 1500);
  EXPECT_GE(loops, 15);
  EXPECT_EQ(demo::V.gain, 5);
}

}  // namespace
