// The program's wait on the desktop's clock: on the virtual clock it moves
// the program's time on without sleeping, and many short waits of a part of
// a millisecond add up to their sum; on the wall clock it sleeps its time.
#include "app/SeriesRun.h"
#include "platform/Desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct WaitCase {
  bool virtualClock;
  double step;  // seconds of each wait
  int32_t steps;
};

TEST(ProgramClock, AWaitSleepsOnlyOnTheWallClock) {
  for (const WaitCase& c : {WaitCase{true, 0.0025, 4000}, WaitCase{false, 0.0025, 80}}) {
    DesktopOptions options;
    options.virtualClock = c.virtualClock;
    ASSERT_EQ(Open_Desktop(options), kDesktopOk);
    const double program = ProgramTime_SeriesRun();
    const double wall = WallSeconds();
    for (int32_t i = 0; i < c.steps; ++i) ProgramWait_SeriesRun(c.step);
    const double moved = ProgramTime_SeriesRun() - program;
    const double slept = WallSeconds() - wall;
    const double sum = c.step * c.steps;
    Close_Desktop();
    if (c.virtualClock) {
      EXPECT_NEAR(moved, sum, 0.0015) << "the program's time moves by the waits' sum";
      EXPECT_LT(slept, sum / 2.0) << "a wait on the virtual clock sleeps";
    } else {
      EXPECT_GE(moved, sum - 0.002);
      EXPECT_GE(slept, sum - 0.001) << "a wait on the wall clock does not sleep its time";
    }
  }
}

}  // namespace
