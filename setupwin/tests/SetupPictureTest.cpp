// Pictures of the window's panes in the patch-clamp and electrochemistry
// runs: every visible item leaves ink, the active tab's label is drawn bold,
// and the Trace Assign pane draws only the rows "ShownTraces" allows.
#include "setupwin/SetupInterface.h"
#include "setupwin/SetupPanes.h"
#include "setupwin/tests/SetupWinFixture.h"

#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "platform/Desktop.h"

namespace setupwintest {
namespace {

class PictureTest : public SetupWinTest {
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

class SetupPicture : public PictureTest, public ::testing::WithParamInterface<uint8_t> {};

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

// A KYV44 configured with a PCI board number shows its first USB unit,
// named by the bus alone; a JVT-23's unit carries the card's name, which
// takes more ink.
TEST_F(PictureTest, TheHardwarePaneShowsAKyv44OnItsFirstUsbUnit) {
  Settings_Setup.ADBoard = 3;
  Settings_Setup.ADBoardNo = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  DoHardwarePane_SetupPanes();
  const Pixel background = Background();
  const Rect board = ItemRect(28);
  const uint8_t shown = *static_cast<uint8_t*>(W().Items[28]->ValueRef);
  EXPECT_EQ(Settings_Setup.ADBoardNo, 3);
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(Entry(28, shown + 1), "USB");
  const int32_t kyv44 = InkIn_DialogTest(Picture(), board, background);
  KeepSurface_Test(Picture(), "configuration-hardware-kyv44.png");
  Settings_Setup.ADBoard = 1;
  Settings_Setup.ADBoardNo = 4;
  UpdateY5Lists_SetupDialog(true);
  EXPECT_EQ(Entry(28, 5), "2. USB-23 Card");
  const int32_t jvt23 = InkIn_DialogTest(Picture(), board, background);
  EXPECT_GT(kyv44, 0);
  EXPECT_GT(jvt23, kyv44 + 20) << "the card's name beside the unit's number";
}

INSTANTIATE_TEST_SUITE_P(RunKinds, SetupPicture, ::testing::Values(uint8_t{0}, uint8_t{2}));

}  // namespace
}  // namespace setupwintest
