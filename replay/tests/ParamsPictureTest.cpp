// Pictures of the "Parameters" window on the headless desktop: the full
// layout of the trace pane in the patch-clamp and electrochemistry run kinds
// and the collapsed ROOT view, checked for ink at the places of the item
// table. With QB_KEEP_PICTURES set the pictures are kept for people.
#include "platform/tests/PictureFolder.h"
#include "replay/tests/ParamsFixture.h"
#include "shell/MacEnv.h"

#include <map>

namespace {

class ParamsPicture : public ParamsFixture {
 protected:
  static const Surface& Content() {
    Flush_Desktop();
    return *ContentSurface_Desktop(Dialog_ShowPulsed.MacWindow);
  }
  // The most frequent pixel of the window: its background.
  static Pixel Background(const Surface& s) {
    std::map<Pixel, int32_t> count;
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) ++count[GetPixel_Surface(s, x, y)];
    Pixel best = 0;
    int32_t most = 0;
    for (auto [p, n] : count)
      if (n > most) {
        best = p;
        most = n;
      }
    return best;
  }
  static Rect Box(int32_t left, int32_t top, int32_t width, int32_t height) {
    return Rect{left, top, left + width, top + height};
  }
  // Ink of a title checkbox of a row whose value item's bottom edge stands
  // at `bottom` in column x: the checkbox at x + 7, 104 x 12.
  static int32_t TitleInk(const Surface& s, int32_t x, int32_t bottom) {
    return InkIn_Test(s, Box(x + 7, bottom - 12, 104, 12), Background(s));
  }
  void Picture(uint8_t kind, const char* name) {
    ProgramKind_StimBase = kind;
    TreeNode series = MakeSeries(1, 1);
    OpenReplay(Child(Child(series, 1), 1));
    OpenParams();
    SetPane_56(952);
    NewSelection_TreeProcs(Child(Child(series, 1), 1), true);
    RunLoop();
    KeepSurface_Test(Content(), name);
  }
};

TEST_F(ParamsPicture, ThePatchClampTracePaneShowsItsCompensationRows) {
  ASSERT_EQ(ScreenFactor_MacEnv, 1.0);
  Picture(0, "params_kind0.png");
  const Surface& s = Content();
  EXPECT_EQ(s.width, 752);
  EXPECT_GT(TitleInk(s, 5, 58), 20) << "Header";
  EXPECT_GT(TitleInk(s, 5, 142), 20) << "Leak Count";
  EXPECT_GT(TitleInk(s, 255, 296), 20) << "M-conductance";
  EXPECT_GT(TitleInk(s, 255, 352), 20) << "Ext. Sol. Value";
  EXPECT_EQ(TitleInk(s, 505, 200), 0) << "no third column without SECM";
  EXPECT_GT(InkIn_Test(s, Box(5, 30, 112, 14), Background(s)), 20) << "the TRACE title row";
  const RGBColor_Setup& on = Settings_Setup.SwitchOnRGB;
  EXPECT_GT(PixelsOf_Test(s, Box(255, 29, 82, 14), MakePixel(on.red >> 8, on.green >> 8, on.blue >> 8)), 200)
      << "the edited flag group in the on colour";
}

TEST_F(ParamsPicture, TheElectrochemistryTracePaneEndsWhereItsRowsEnd) {
  Picture(2, "params_kind2.png");
  const Surface& s = Content();
  EXPECT_EQ(s.height, 21 * 14 + 50 + 14) << "the amplifier pane's rows and its List with Traces row";
  EXPECT_GT(TitleInk(s, 255, 240), 20) << "OCP";
  EXPECT_GT(TitleInk(s, 255, 282), 20) << "Solution Value";
  EXPECT_EQ(TitleInk(s, 255, 296), 0) << "no M-conductance";
  EXPECT_EQ(TitleInk(s, 255, 338), 0) << "no External Solution";
  EXPECT_GT(TitleInk(s, 5, 142), 20) << "Amplifier Mode";
}

TEST_F(ParamsPicture, TheCollapsedRootViewShowsTheRootTitleAndItsTwoFields) {
  for (uint8_t kind : {uint8_t(0), uint8_t(2)}) {
    ProgramKind_StimBase = kind;
    OpenParams();
    uint8_t* one = Group(1);
    std::fill(one + 21, one + 955, uint8_t{0});
    one[945] = one[21] = one[24] = 1;
    SetPane_56(2);
    RunLoop();
    const Surface& s = Content();
    KeepSurface_Test(s, kind == 0 ? "params_collapsed0.png" : "params_collapsed2.png");
    const Pixel back = Background(s);
    EXPECT_EQ(s.width, 230);
    EXPECT_EQ(s.height, 80);
    EXPECT_GT(InkIn_Test(s, Box(5, 31, 60, 14), back), 10) << "ROOT at top 31";
    EXPECT_GT(InkIn_Test(s, Box(5, 47, 60, 12), back), 10) << "Date at top 47";
    EXPECT_GT(InkIn_Test(s, Box(5, 61, 60, 12), back), 10) << "Entries at top 61";
    EXPECT_GT(InkIn_Test(s, Box(111, 47, 108, 12), back), 10) << "the Date value from x 111";
    EXPECT_GT(InkIn_Test(s, Box(111, 61, 108, 12), back), 10) << "the Entries value";
    EXPECT_EQ(InkIn_Test(s, Box(5, 74, 225, 6), back), 0) << "nothing below the last row";
    Shutdown_ShowPulsed();
    InitModule_ShowPulsed();
  }
}

}  // namespace
