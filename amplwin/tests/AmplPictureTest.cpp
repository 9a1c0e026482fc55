// The amplifier window as drawn: every visible item leaves ink inside its
// rectangle, the headings of gain and holding are black, and a view cuts
// the window so that the right column is not drawn in it.
#include "amplwin/tests/AmplWindowFixture.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "platform/Desktop.h"

namespace {

using namespace ampl;

TEST_F(AmplWindowTest, EveryItemOfTheShowAllViewIsDrawnInItsPlace) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("ShowAll 1"));
  Update_ModDialog(&Dialog_Ymp5Base);
  // The window-switch list lies left of the window, the drag frame right of it.
  ExpectInkInItems_DialogTest(Dialog_Ymp5Base, {kWindowSwitch, kDragFrame});
  const Surface* s = ContentSurface_Desktop(Dialog_Ymp5Base.MacWindow);
  ASSERT_NE(s, nullptr);
  EXPECT_GE(s->width, 374);
  for (int32_t item : {kGainH, kVHoldH}) {
    const Rect r = ToRect_ModDialogTools(Item(item).Rect);
    const int32_t area = (r.right - r.left) * (r.bottom - r.top);
    // The list or field lies on the lower half of its heading.
    EXPECT_GT(PixelsOf_DialogTest(*s, r, MakePixel(0, 0, 0)), area / 3) << Item(item).Name;
  }
}

TEST_F(AmplWindowTest, TheMonitorViewEndsBelowTheBoardReadouts) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("Monitor 1"));
  Update_ModDialog(&Dialog_Ymp5Base);
  const Surface* s = ContentSurface_Desktop(Dialog_Ymp5Base.MacWindow);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 212);
  EXPECT_EQ(s->height, YposMonitor_RuvadE5Vavu);
  // The readouts are in it, drawn.
  const Rect r = ToRect_ModDialogTools(Item(kIpip1).Rect);
  EXPECT_GT(InkIn_DialogTest(*s, r, MakePixel(255, 255, 255)), 0);
}

}  // namespace
