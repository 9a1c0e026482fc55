// The periodic pipette-offset search as the window's "SearchMode" switch
// starts it: the facade's periodic task runs the window's search, and the
// offset field then shows the offset found, not the one before. A holding
// put out by anyone else shows in the holding field too, clipped as it left.
#include "amplifier/AutoZero.h"
#include "amplwin/tests/AmplWindowFixture.h"
#include "dialog/ModDialogTools.h"
#include "platform/Desktop.h"

#include <vector>

namespace {

using namespace ampl;

double driverOffset = 0.0;

class AmplSearch : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    saved = DriverHooks_AmplifierGet();
    DriverHooks_Amplifier driver = saved;
    driver.windowReady = Open_RozudO5Zida;
    driver.now = [] { return 100.0; };
    driver.searchDelay = [] { return 5.0; };
    driver.searchAutoZero = PeriodicSearch_AmplWinProcs;
    driver.drawHolding = ShowHolding_AmplWinProcs;
    InstallDriverHooks_Amplifier(driver);
    driverOffset = 0.0;
    DriverHooks_AutoZero zero;
    zero.searchYmp5n = [] { driverOffset = 0.0123; };
    zero.offsetYmp5n = [] { return driverOffset; };
    InstallDriverHooks_AutoZero(zero);
  }
  void TearDown() override {
    InstallDriverHooks_AutoZero({});
    InstallDriverHooks_Amplifier(saved);
    AmplWindowTest::TearDown();
  }
  static std::vector<Pixel> Shown(int32_t item) {
    const Surface* s = ContentSurface_Desktop(Dialog_Ymp5Base.MacWindow);
    std::vector<Pixel> pixels;
    if (s == nullptr) return pixels;
    const Rect r = ToRect_ModDialogTools(Item(item).Rect);
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) pixels.push_back(GetPixel_Surface(*s, x, y));
    return pixels;
  }
  DriverHooks_Amplifier saved;
};

TEST_F(AmplSearch, TheOffsetFieldShowsWhatThePeriodicSearchFound) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("ShowAll 1"));
  Update_ModDialog(&Dialog_Ymp5Base);
  ASSERT_TRUE(Item(kVzero).Visible);
  const std::vector<Pixel> before = Shown(kVzero);
  ASSERT_FALSE(before.empty());

  ASSERT_TRUE(Macro("SearchMode 1"));
  ASSERT_TRUE(State_Amplifier.autoSearchOn);
  State_Amplifier.nextSearchTime = 0.0;
  PeriodicTask_Amplifier();
  EXPECT_DOUBLE_EQ(State_Amplifier.pipetteOffset, 0.0123);
  EXPECT_DOUBLE_EQ(State_Amplifier.nextSearchTime, 105.0);

  // The field was drawn anew with the new offset: it differs from before,
  // and drawing it once more changes nothing.
  const std::vector<Pixel> after = Shown(kVzero);
  EXPECT_TRUE(after != before) << "the offset field still shows the old offset";
  UpdateItem_ModDialog(&Dialog_Ymp5Base, kVzero);
  EXPECT_TRUE(Shown(kVzero) == after);
  // The search button is not left inverted.
  const std::vector<Pixel> button = Shown(kAutoZero);
  UpdateItem_ModDialog(&Dialog_Ymp5Base, kAutoZero);
  EXPECT_TRUE(Shown(kAutoZero) == button);
}

// The holding set outside the window (the automatic zero, the cell
// potential, a protocol) is drawn as put out; beyond the DA range it shows
// the clipped holding, not the one asked for.
TEST_F(AmplSearch, TheHoldingFieldShowsTheHoldingPutOutElsewhere) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("ShowAll 1"));
  Update_ModDialog(&Dialog_Ymp5Base);
  ASSERT_TRUE(Item(kVHold).Visible);
  ASSERT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
  const std::vector<Pixel> before = Shown(kVHold);
  ASSERT_FALSE(before.empty());

  State_Amplifier.lastVHold = 0.05;
  SetVHold_Amplifier();
  EXPECT_DOUBLE_EQ(Window_AmplProcs.vHold, 0.05);
  const std::vector<Pixel> after = Shown(kVHold);
  EXPECT_TRUE(after != before) << "the holding field still shows the old holding";
  UpdateItem_ModDialog(&Dialog_Ymp5Base, kVHold);
  EXPECT_TRUE(Shown(kVHold) == after);

  State_Amplifier.lastVHold = 50.0;
  SetVHold_Amplifier();
  EXPECT_LT(State_Amplifier.lastVHold, 50.0);
  EXPECT_DOUBLE_EQ(Window_AmplProcs.vHold, State_Amplifier.lastVHold);
}

}  // namespace
