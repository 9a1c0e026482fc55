#include "base/SysClock.h"

#include <gtest/gtest.h>

#include <bit>

TEST(SysClock, ByteOrderAndTicks) {
  EXPECT_EQ(IsLittleEndian(), std::endian::native == std::endian::little);
  EXPECT_EQ(TicksOfSeconds_SysClock(10.0), 601U);
  EXPECT_EQ(TicksOfSeconds_SysClock(0.0), 0U);
  EXPECT_EQ(TicksOfSeconds_SysClock(-5.0), 0U);
  // Wraps like a 32-bit counter instead of overflowing.
  EXPECT_EQ(TicksOfSeconds_SysClock(4294967296.0 / 60.1667 + 1.0), 60U);
  const double now = ElapsedSeconds();
  const uint32_t ticks = Tick_Count();
  EXPECT_NEAR(static_cast<double>(ticks), now * 60.1667, 2.0);
}

TEST(SysClock, WaitSleepsAllButTheLast20Milliseconds) {
  EXPECT_EQ(SleepPartOfWait_SysClock(0.015), 0.0);
  EXPECT_EQ(SleepPartOfWait_SysClock(0.02), 0.0);
  EXPECT_DOUBLE_EQ(SleepPartOfWait_SysClock(1.0), 0.98);
}

// Precision, not speed: a wait never ends before its deadline, and ends soon
// after it because the last 20 ms are polled.
TEST(SysClock, WaitsEndAtTheirDeadline) {
  for (double seconds : {0.0, -1.0, 0.005, 0.03}) {
    const double start = ElapsedSeconds();
    WaitSeconds(seconds);
    const double took = ElapsedSeconds() - start;
    EXPECT_GE(took, seconds > 0 ? seconds : 0.0);
    EXPECT_LT(took, (seconds > 0 ? seconds : 0.0) + 0.05);
  }
  const double start = ElapsedSeconds();
  SleepSeconds(0.01);
  EXPECT_GE(ElapsedSeconds() - start, 0.01);
  Mach_Sleep(-1.0);  // returns at once
}
