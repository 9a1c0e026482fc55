// The rack items of the YMP5/16 window: the board switches' texts, the
// per-board clipping indicators, the hidden boards, and the external
// stimulus paths with the DA channel they rename.
#include "amplwin/tests/AmplWindowFixture.h"
#include "amplwin/VavudUdi5.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "interface/Digitizer.h"
#include "platform/Desktop.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace ampl;

// Fixture with three YMP5/16 boards. SetUp saves the per-board amplifier settings; TearDown
// restores them and resets the state display, clipping bits, board count and YMP5N flag.
class AmplRack : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    Settings_Setup.AmplBoards = 3;
    Y5Boards_Y5Base = 3;
    IsYmp5N_Y5Base = true;
    saved = Settings_Setup.Amplifier;
  }
  void TearDown() override {
    Settings_Setup.Amplifier = saved;
    Settings_Setup.ShowAmplState = false;
    ClippingSet_Y5Base = 0;
    Y5Boards_Y5Base = 1;
    IsYmp5N_Y5Base = false;
    AmplWindowTest::TearDown();
  }
  // Reads the indicator's state through its value pointer as a bool.
  static bool On(int32_t item) { return *static_cast<const bool*>(Item(item).ValueRef); }
  // Pixels of an indicator drawn in (or near) `ink`; its fill counts only
  // when it lies near the ink itself, which the callers rule out.
  static int32_t InkOf(int32_t item, Pixel ink) {
    const Surface* s = ContentSurface_Desktop(Dialog_Ymp5Base.MacWindow);
    // Returns -1 without a surface, which fails every positive-count check of the callers.
    if (s == nullptr) return -1;
    const Rect r = ToRect_ModDialogTools(Item(item).Rect);
    int32_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        if (Near(GetPixel_Surface(*s, x, y), ink)) ++n;
    return n;
  }
  static bool Near(Pixel a, Pixel b) {
    // The three channel differences summed must stay below 120: (40, 40, 39) is near black at 119,
    // (40, 40, 40) is not at 120.
    return std::abs(RedOf(a) - RedOf(b)) + std::abs(GreenOf(a) - GreenOf(b)) + std::abs(BlueOf(a) - BlueOf(b)) < 120;
  }
  static Pixel Fill(int32_t item) {
    // An indicator that is on is filled with its hilite colour, otherwise with its back colour;
    // 16-bit channels are cut to 8 bits, 0xFFFF giving 255.
    const RGBColor& c = On(item) ? Item(item).HiliteColor : Item(item).BackColor;
    return MakePixel(uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8));
  }
  AmplifierSettings_Setup saved{};
};

// A clipping board's "Clip" stands out from its indicator's fill: dark on
// the active board's swapped colours, light on the other boards' red.
TEST_F(AmplRack, TheClippingTextStandsOutOnItsFill) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ClippingSet_Y5Base = 0b111;
  for (const int32_t active : {1, 0}) {
    SCOPED_TRACE("active board " + std::to_string(active));
    State_Y5Types.ActiveBoard = static_cast<uint8_t>(active);
    // The colours are refilled after the active board changes and before drawing.
    FillDialogColors_RozudO5Zida(true);
    SetClippingFlag_VavudUdi5();
    Update_ModDialog(&Dialog_Ymp5Base);
    for (int32_t b = 0; b < 3; ++b) {
      SCOPED_TRACE(b);
      ASSERT_TRUE(On(kClipping1 + b));
      const Pixel ink = b == active ? kBlackPixel : kWhitePixel;
      // The fill must be far from the ink, or InkOf would count the fill as text.
      ASSERT_FALSE(Near(Fill(kClipping1 + b), ink));
      EXPECT_GT(InkOf(kClipping1 + b, ink), 5);
    }
  }
}

// A single board's indicator shows nothing on black until it clips, then
// light text on red.
TEST_F(AmplRack, ASingleBoardsClipTextShowsOnlyWhileItClips) {
  Settings_Setup.AmplBoards = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    uint8_t bits;
    int32_t lightAtLeast, lightAtMost;
  } cases[] = {{0, 0, 0}, {1, 6, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int32_t{c.bits});
    ClippingSet_Y5Base = c.bits;
    SetClippingFlag_VavudUdi5();
    Update_ModDialog(&Dialog_Ymp5Base);
    ASSERT_EQ(On(kClipping1), c.bits != 0);
    // The fill is never near white, on or off, so every light pixel counted is text.
    ASSERT_FALSE(Near(Fill(kClipping1), kWhitePixel));
    const int32_t light = InkOf(kClipping1, kWhitePixel);
    EXPECT_GE(light, c.lightAtLeast);
    EXPECT_LE(light, c.lightAtMost);
  }
}

TEST_F(AmplRack, BoardSwitchesNameTheirBoardAndMode) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Settings_Setup.ShowAmplState = false;
  UpdateAmplStates_VavudUdi5();
  // kAmpl1 + 2 is the third board's switch; without the state shown it gives only the board's
  // number.
  EXPECT_STREQ(Item(kAmpl1 + 2).Text, "3. Amplifier");
  Settings_Setup.ShowAmplState = true;
  const struct {
    uint8_t mode;
    const char* text;
  } cases[] = {{3, "3. Ampl: WholeCell"}, {1, "3. Ampl: OnCell"}, {4, "3. Ampl: CClamp"}, {0, "3. Ampl: InOut"}};
  for (const auto& c : cases) {
    State_StimBase.recordingMode = c.mode;
    UpdateAmplStates_VavudUdi5();
    EXPECT_STREQ(Item(kAmpl1 + 2).Text, c.text);
  }
}

TEST_F(AmplRack, EachBoardShowsItsOwnClipping) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Without the interface the last reading stands.
  ClippingSet_Y5Base = 0b010;
  SetClippingFlag_VavudUdi5();
  for (int32_t b = 0; b < 3; ++b) {
    EXPECT_EQ(On(kClipping1 + b), b == 1) << b;
    EXPECT_EQ(Item(kClipping1 + b).Visible, b == 1) << b;
  }
  ClippingSet_Y5Base = 0b101;
  SetClippingFlag_VavudUdi5();
  for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(Item(kClipping1 + b).Visible, b != 1) << b;
  // Erasing turns off and hides every indicator whatever the bits hold.
  EraseClipping_VavudUdi5();
  for (int32_t b = 0; b < 3; ++b) {
    EXPECT_FALSE(On(kClipping1 + b)) << b;
    EXPECT_FALSE(Item(kClipping1 + b).Visible) << b;
  }
}

TEST_F(AmplRack, ASingleBoardHasOneIndicator) {
  Settings_Setup.AmplBoards = 1;
  ASSERT_NO_FATAL_FAILURE(Open());
  ClippingSet_Y5Base = 1;
  SetClippingFlag_VavudUdi5();
  EXPECT_TRUE(On(kClipping1));
  ClippingSet_Y5Base = 0;
  SetClippingFlag_VavudUdi5();
  EXPECT_FALSE(On(kClipping1));
}

TEST_F(AmplRack, AHiddenBoardHidesItsSixItems) {
  // Board 1 is hidden; each group lays its items out per board, so first + 1 is board 1's item.
  Settings_Setup.Amplifier.visible[0] = true;
  Settings_Setup.Amplifier.visible[1] = false;
  Settings_Setup.Amplifier.visible[2] = true;
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int32_t first : {kAmpl1, kClipping1, kTestDacToStim1, kIpip1, kVmon1, kRmemb1}) {
    EXPECT_FALSE(Item(first + 1).Visible) << Item(first + 1).Name;
    // Clipping indicators are visible only while their board clips, so the shown boards'
    // indicators are not expected visible.
    if (first != kClipping1) {
      EXPECT_TRUE(Item(first).Visible) << Item(first).Name;
      EXPECT_TRUE(Item(first + 2).Visible) << Item(first + 2).Name;
    }
  }
}

TEST_F(AmplRack, TheCommonStimulusRenamesItsDaChannel) {
  for (int32_t b = 0; b < 3; ++b) Settings_Setup.Amplifier.visible[b] = true;
  ASSERT_NO_FATAL_FAILURE(Open());
  const int32_t dac = State_Y5Types.StimDac;
  ASSERT_GE(dac, 0);
  ASSERT_LT(dac, kDaChannels_Digitizer);
  // Path 0 must give back this channel's own 0.5 scale.
  Settings_Setup.DacTheo[dac].scale = 0.5;
  Settings_Setup.DacTheo[dac].offset = 3;
  const struct {
    double vcStimScale;
    int32_t path;
    const char* name;
    double scale;
  } cases[] = {
      {0.1, 1, "CommonStim", 10.0},
      // A damaged scale cannot make the channel's scale infinite.
      {0.0, 1, "CommonStim", 10.0},
      {-2.0, 1, "CommonStim", 10.0},
      {0.2, 1, "CommonStim", 5.0},
      {0.1, 0, nullptr, 0.5},
  };
  // The common stimulus sets the channel scale to 1 / VCStimScale: 0.1 gives 10 and 0.2 gives 5,
  // while 0 and -2 fall back to 0.1 and give 10. Path 0 restores the name Dac<n> and the DacTheo
  // scale.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.vcStimScale) + " path " + std::to_string(c.path));
    Settings_Setup.VCStimScale = c.vcStimScale;
    // Switching to the other path first makes the next macro a real change of path in every case.
    ASSERT_TRUE(Macro("TestDacToStim1 " + std::to_string(c.path == 1 ? 0 : 1)));
    ASSERT_TRUE(Macro("TestDacToStim1 " + std::to_string(c.path)));
    const DigitizerChannel& ch = IO_Digitizer.da[dac];
    const std::string name = c.name != nullptr ? c.name : "Dac" + std::to_string(dac);
    EXPECT_STREQ(ch.name, name.c_str());
    EXPECT_STREQ(ch.unit, "V");
    EXPECT_DOUBLE_EQ(ch.scale, c.scale);
  }
  // With the common stimulus the external scale is the board's no more.
  ASSERT_TRUE(Macro("TestDacToStim1 1"));
  // The external scale is updated after the path change, so the item reflects path 1.
  UpdateExtScale_VavudUdi5();
  EXPECT_FALSE(Item(kExtScale).Enabled);
  EXPECT_EQ(*static_cast<double*>(Item(kExtScale).ValueRef), 0.0);
}

}  // namespace
