// A calibration's span on the emulated hardware under the virtual clock: the
// emulated clock leaves the host's and moves only by the run's own waits,
// while another thread's wait (a unit's polling thread) sleeps on the host
// and moves nothing; after the span the clock follows the host again. Off
// the virtual clock the span changes nothing.
#include "app/EmulatedLongRun.h"
#include "hardware/EmuClock.h"
#include "kyv44/Kyv44Clock.h"
#include "platform/Desktop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

class EmulatedLongRun : public ::testing::Test {
 protected:
  void TearDown() override {
    Close_Desktop();
    Reset_EmuClock();
  }
  static void OpenDesktop(bool virtualClock) {
    DesktopOptions options;
    options.virtualClock = virtualClock;
    ASSERT_EQ(Open_Desktop(options), kDesktopOk);
  }
};

TEST_F(EmulatedLongRun, OnlyTheRunsOwnWaitsMoveTheEmulatedClock) {
  OpenDesktop(true);
  SetMode_EmuClock(EmuClockMode::Real);
  Begins_EmulatedLongRun();
  EXPECT_EQ(Mode_EmuClock(), EmuClockMode::Stepped);
  const int64_t start = Now_EmuClock();
  // A polling thread's twenty waits of 10 ms take a fifth of a second of the
  // host's time and none of the emulated clock's.
  std::thread poller([] {
    for (int32_t i = 0; i < 20; ++i) Kyv44_SystemDelay(0.01);
  });
  poller.join();
  EXPECT_EQ(Now_EmuClock(), start);
  // The run's own wait of a minute passes at once, in whole steps of 10 ms.
  for (int32_t i = 0; i < 6000; ++i) Kyv44_SystemDelay(60.0);
  EXPECT_EQ(Now_EmuClock() - start, int64_t{6000} * 10'000'000);
  // Nested spans end with the outer one.
  Begins_EmulatedLongRun();
  Ends_EmulatedLongRun();
  EXPECT_EQ(Mode_EmuClock(), EmuClockMode::Stepped);
  Ends_EmulatedLongRun();
  EXPECT_EQ(Mode_EmuClock(), EmuClockMode::Real);
  EXPECT_FALSE(HasInstalledDelay_Kyv44());
  EXPECT_GE(Now_EmuClock() - start, int64_t{6000} * 10'000'000);
}

TEST_F(EmulatedLongRun, OffTheVirtualClockTheSpanChangesNothing) {
  OpenDesktop(false);
  SetMode_EmuClock(EmuClockMode::Real);
  Begins_EmulatedLongRun();
  EXPECT_EQ(Mode_EmuClock(), EmuClockMode::Real);
  EXPECT_FALSE(HasInstalledDelay_Kyv44());
  Ends_EmulatedLongRun();
  EXPECT_EQ(Mode_EmuClock(), EmuClockMode::Real);
}

}  // namespace
