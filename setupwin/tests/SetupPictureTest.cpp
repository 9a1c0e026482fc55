// Pictures of the window's panes in the patch-clamp and electrochemistry
// runs: every visible item leaves ink, the active tab's label is drawn bold,
// and the Trace Assign pane draws only the rows "ShownTraces" allows.
#include "setupwin/SetupPanes.h"
#include "setupwin/tests/SetupWinFixture.h"

#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "platform/Desktop.h"

namespace setupwintest {
namespace {

class SetupPicture : public SetupWinTest, public ::testing::WithParamInterface<uint8_t> {
 protected:
  const Surface& Picture() {
    Update_ModDialog(&W());
    Flush_Desktop();
    const Surface* s = ContentSurface_Desktop(W().MacWindow);
    EXPECT_NE(s, nullptr);
    return *s;
  }
  Rect ItemRect(int32_t item) { return ToRect_ModDialogTools(W().Items[item]->Rect); }
  Pixel Background() { return GetPixel_Surface(Picture(), 660, 494); }
};

TEST_P(SetupPicture, EveryPaneDrawsItsItems) {
  ProgramKind_StimBase = GetParam();
  Settings_Setup.ShownTraces = 10;
  ASSERT_NO_FATAL_FAILURE(Open());
  void (*const entries[])() = {DoGeneralPane_SetupPanes, DoHardwarePane_SetupPanes, DoFilesPane_SetupPanes,
                               DoDisplayPane_SetupPanes, DoIOPane_SetupPanes,       DoTrKindPane_SetupPanes,
                               DoMiscPane_SetupPanes};
  const Pixel background = Background();
  int32_t boldInk = 0, plainInk = 0;
  for (int32_t p = 0; p < 7; ++p) {
    entries[p]();
    const Surface& s = Picture();
    KeepSurface_Test(s, "configuration-" + std::to_string(GetParam()) + "-pane-" + std::to_string(p + 1) + ".png");
    ExpectInkInItems_DialogTest(W(), {}, background);
    // The General tab's label, bold while its pane is shown.
    const Rect tab = ItemRect(kTabs_SetupPanes[0]);
    const int32_t ink = InkIn_DialogTest(s, {tab.left + 4, tab.top + 3, tab.right - 4, tab.bottom - 3}, GetPixel_Surface(s, tab.left + 3, tab.top + 4));
    if (p == 0) boldInk = ink;
    if (p == 1) plainInk = ink;
    if (p == 5) {
      const Rect tenth = ItemRect(TraceKind_SetupDialogBase(10));
      const Rect eleventh = ItemRect(TraceKind_SetupDialogBase(11));
      EXPECT_GT(InkIn_DialogTest(s, tenth, background), 0);
      EXPECT_EQ(InkIn_DialogTest(s, {eleventh.left - 1, eleventh.top - 1, eleventh.right + 1, eleventh.bottom + 1},
                                 background),
                0);
      const Rect second = ItemRect(TraceKind_SetupDialogBase(17));
      EXPECT_EQ(InkIn_DialogTest(s, second, background), 0);
    }
  }
  EXPECT_GT(boldInk, plainInk) << "the active tab is drawn bold";
}

INSTANTIATE_TEST_SUITE_P(RunKinds, SetupPicture, ::testing::Values(uint8_t{0}, uint8_t{2}));

}  // namespace
}  // namespace setupwintest
