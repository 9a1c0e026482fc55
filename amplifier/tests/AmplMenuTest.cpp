/*
 * Drives the amplifier menu functions through a scripted responder. Each test queues an answer (an
 * item number plus the typed texts), calls a menu function, then checks what it stored or
 * returned. SetUp and TearDown reset the responder, so queued answers and recorded questions never
 * pass from one test to the next.
 */
#include "amplifier/AmplInit.h"
#include "amplifier/AmplMenu.h"
#include "platform/Responder.h"

#include <gtest/gtest.h>

namespace amplmenutest {
namespace {

class AmplMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset_Responder(); }
  void TearDown() override { Reset_Responder(); }
  static void Answer(int32_t item, std::vector<std::string> texts) { PushAnswer_Responder({item, std::move(texts)}); }
};

struct IntervalCase {
  const char* typed;
  double stored;
};

TEST_F(AmplMenuTest, MinimumTestZuzevInterval) {
  // A negative entry is not stored as typed: "-1" ends as 0.3. Zero and positive entries are kept,
  // so "0" gives 0.0 and "2.5" gives 2.5.
  const IntervalCase cases[] = {{"-1", 0.3}, {"0", 0.0}, {"2.5", 2.5}};
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(c.typed);
    AmplSettings s = GetAmplSettings_AmplInit();
    s.testZuzevInt = 1.0;
    SetAmplSettings_AmplInit(s);
    Answer(1, {c.typed});
    SetZuzevInterval_AmplMenu();
    EXPECT_DOUBLE_EQ(GetAmplSettings_AmplInit().testZuzevInt, c.stored);
  }
}

TEST_F(AmplMenuTest, RsCompSettingsStoreFractionsAndAtLeastOneSecond) {
  double overshoot = 0.02;
  double backoff = 0.02;
  double timeout = 8.0;
  // Item 1 accepts the dialog. The typed percentages become fractions: "5" gives 0.05 and "2"
  // gives 0.02. The typed timeout "0.5" is raised to 1.0 second.
  Answer(1, {"5", "2", "0.5"});
  ASSERT_TRUE(SetAutoRsComp_AmplMenu(overshoot, backoff, timeout));
  EXPECT_DOUBLE_EQ(overshoot, 0.05);
  EXPECT_DOUBLE_EQ(backoff, 0.02);
  EXPECT_DOUBLE_EQ(timeout, 1.0);
  ASSERT_FALSE(Asked_Responder().empty());
  const std::vector<std::string>& shown = Asked_Responder().back().texts;
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Auto Rs-Comp Settings:"), shown.end());
}

TEST_F(AmplMenuTest, CancelledRsCompSettingsChangeNothing) {
  double overshoot = 0.02;
  double backoff = 0.03;
  double timeout = 8.0;
  // Item 2 cancels the dialog: it returns false, and all three out-parameters keep their values.
  Answer(2, {"50", "50", "0"});
  EXPECT_FALSE(SetAutoRsComp_AmplMenu(overshoot, backoff, timeout));
  EXPECT_DOUBLE_EQ(overshoot, 0.02);
  EXPECT_DOUBLE_EQ(backoff, 0.03);
  EXPECT_DOUBLE_EQ(timeout, 8.0);
}

}  // namespace
}  // namespace amplmenutest
