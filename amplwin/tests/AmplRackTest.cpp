// The rack items of the YMP5/16 window: the board switches' texts, the
// per-board clipping indicators, the hidden boards, and the external
// stimulus paths with the DA channel they rename.
#include "amplwin/tests/AmplWindowFixture.h"
#include "amplwin/VavudUdi5.h"
#include "interface/Digitizer.h"

#include <cstring>
#include <string>

namespace {

using namespace ampl;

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
  static bool On(int32_t item) { return *static_cast<const bool*>(Item(item).ValueRef); }
  AmplifierSettings_Setup saved{};
};

TEST_F(AmplRack, BoardSwitchesNameTheirBoardAndMode) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Settings_Setup.ShowAmplState = false;
  UpdateAmplStates_VavudUdi5();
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
  Settings_Setup.Amplifier.visible[0] = true;
  Settings_Setup.Amplifier.visible[1] = false;
  Settings_Setup.Amplifier.visible[2] = true;
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int32_t first : {kAmpl1, kClipping1, kTestDacToStim1, kIpip1, kVmon1, kRmemb1}) {
    EXPECT_FALSE(Item(first + 1).Visible) << Item(first + 1).Name;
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
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.vcStimScale) + " path " + std::to_string(c.path));
    Settings_Setup.VCStimScale = c.vcStimScale;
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
  UpdateExtScale_VavudUdi5();
  EXPECT_FALSE(Item(kExtScale).Enabled);
  EXPECT_EQ(*static_cast<double*>(Item(kExtScale).ValueRef), 0.0);
}

}  // namespace
