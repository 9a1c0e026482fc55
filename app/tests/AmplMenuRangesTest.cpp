// The options menu's range entries with the amplifier window open, as the
// program links them: the C-slow ranges of 10 and 100 pF exist only while
// neither the extended C-fast nor the extended stimulus range is on, and the
// window's list follows each entry at once.
#include "amplwin/tests/AmplWindowFixture.h"

#include "amplifier/AmplParams.h"
#include "amplifier/Ymp5n.h"
#include "amplwin/AmplEvents.h"
#include "app/AmplWinLinks.h"
#include "shell/ModMenus.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"

#include <gtest/gtest.h>

namespace amplmenuranges {
namespace {

using namespace ampl;

constexpr uint16_t kExtendedCFast = 1 << 12;
constexpr uint16_t kExtendedStimulus = 1 << 14;

class AmplMenuRanges : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    InitModule_ModMenus();
    InitModule_Ymp5Menus();
    Install_AmplWinLinks();
    State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::WholeCell);
    // A board with both extended ranges, as its identification tells them.
    HardwareVersion_Y5Base = kExtendedCFast | kExtendedStimulus;
    CopyY5BaseFields_Y5Panel();
    State_Y5Types.GainRange = 1;
  }
  void TearDown() override {
    Shutdown_Ymp5Menus();
    InstallWindowHooks_Ymp5Menus({});
    InstallDriverHooks_Amplifier({});
    InstallBoardHooks_Ymp5n({});
    InstallParamHooks_Amplifier({});
    InstallHooks_AmplEvents({});
    AmplWindowTest::TearDown();
  }
  static bool SmallCSlowRangesOn() {
    const bool tenPF = EntryOn(kCSlowRange, 2);
    EXPECT_EQ(EntryOn(kCSlowRange, 3), tenPF);
    return tenPF;
  }
};

struct RangeCase {
  const char* what;
  int32_t* entry;
  bool extendedAfter;  // both ranges' state after the entry
};

TEST_F(AmplMenuRanges, TheWindowsCSlowRangesFollowTheRangeEntries) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Install_Ymp5Menus("YMP16", 3, false, false, false, false, false, false, false);
  ASSERT_GT(iCFastRange_Ymp5Menus, 0);
  ASSERT_GT(iVrefX2_Ymp5Menus, 0);
  ASSERT_TRUE(SmallCSlowRangesOn());
  const RangeCase cases[] = {
      {"extended C-fast on", &iCFastRange_Ymp5Menus, true},
      {"extended C-fast off", &iCFastRange_Ymp5Menus, false},
      {"extended stimulus on", &iVrefX2_Ymp5Menus, true},
      {"extended stimulus off", &iVrefX2_Ymp5Menus, false},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExecuteMenuProc_ModMenus(Ymp5Menu_Ymp5Menus, *c.entry);
    EXPECT_EQ(State_Y5Types.CFastHigh, c.extendedAfter);
    EXPECT_EQ(SmallCSlowRangesOn(), !c.extendedAfter);
    // The 1000 pF range stays in both.
    EXPECT_TRUE(EntryOn(kCSlowRange, 4));
  }
  EXPECT_FALSE(State_Y5Types.VrefX2);
}

}  // namespace
}  // namespace amplmenuranges
