// The pull-up scan on the virtual clock: the speed error's rule, and on the
// emulated board the withdrawal from a model surface whose current rises
// with the gap, stored in distance order either way, the Z piezo left at the
// travel's end, the go back, and the refusals.
#include "echem/SECMAq.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMMotion.h"
#include "echem/SECMPullup.h"
#include "echem/SECMScan.h"
#include "echem/tests/SecmScanFixture.h"
#include "hardware/SecmPiezoStageEmu.h"

#include <cmath>

namespace {

TEST(SecmSpeedError, IsTheShareTheTravelTookLonger) {
  struct Case {
    double seconds, width, speed, percent;
  };
  for (const Case& c : {Case{2.0, 10.0, 5.0, 0.0}, Case{2.2, 10.0, 5.0, 10.0}, Case{2.2, 10.0, -5.0, 10.0},
                        Case{1.0, 10.0, 5.0, -50.0}, Case{1.0, 0.0, 5.0, 0.0}}) {
    EXPECT_NEAR(SpeedError_SECMScan(c.seconds, c.width, c.speed), c.percent, 1e-9) << c.seconds << " " << c.speed;
  }
}

class SecmPullup : public SecmScanning {
 protected:
  void SetUp() override {
    SecmScanning::SetUp();
    ASSERT_NO_FATAL_FAILURE(EmulatedScanBoard());
    SecmRtBoardEmu& board = Board_SECMBoardEmu;
    board.surfaceZ = -6.0;
    board.feedbackDecayUm = 4.0;
    board.adInput = 1.0f;
  }

  // The model's current at the Z piezo's travel z.
  static double Current(double z) { return 1.0 - std::exp(-(z + 6.0) / 4.0); }

  static double PiezoZ() { return Position_SecmPiezoStageEmu(Board_SECMBoardEmu.stage, 2); }

  static int32_t PollUntilIdle(int32_t limit) {
    for (int32_t n = 1; n <= limit; ++n) {
      AdvanceClock_EmuClock(10'000'000);
      PeriodicTask_SECMProcs();
      if (ScanFlag_SECMScan == 0 && !Scanning_SECMAq() && !RelaxPiezoIsRunning_SECMGlobal) return n;
    }
    return -1;
  }

  static void Pullup(double from, double speed) {
    motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZPiezo), from);
    Inputs_SECMScan.width = 10.0;
    Inputs_SECMScan.xSamples = 11;
    SetSpeed_SECMScan(speed);
  }
};

// Up from 0 or down from 10 µm: either way the sweep runs from Z 0 to Z 10,
// each point the model's current where the piezo stood, within a piezo step.
TEST_F(SecmPullup, TheSweepRunsAlongTheDistanceEitherWay) {
  for (const double speed : {5.0, -5.0}) {
    SCOPED_TRACE(speed);
    const double from = speed > 0.0 ? 0.0 : 10.0;
    Pullup(from, speed);
    ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::PullUp));
    EXPECT_TRUE(HasLine("--> PullUp started"));
    ASSERT_GT(PollUntilIdle(1000), 0);
    const SecmPullupParams& p = ScanParam_SECMPullup;
    EXPECT_EQ(p.pointIndex, 11);
    // The sweep runs over the distance: 1 µm a point.
    EXPECT_NEAR(Series_SECMAq.xInterval, 1e-6, 1e-15);
    EXPECT_STREQ(Series_SECMAq.xUnit, "m");
    EXPECT_LT(std::fabs(p.speedError), 5.0);
    for (int32_t i = 0; i < 11; ++i) {
      const double v = ReadTrace_SECMAq(1, 1, i);
      EXPECT_GE(v, Current(i - 1.0) - 1e-6) << i;
      EXPECT_LE(v, Current(i + 1.0) + 1e-6) << i;
    }
    // The Z piezo stays at the travel's end.
    EXPECT_NEAR(PiezoZ(), from + (speed > 0.0 ? 10.0 : -10.0), 0.01);
    ASSERT_TRUE(GoBackEnabled_SECMScan());
    GoBack_SECMScan();
    ASSERT_GT(PollUntilIdle(2000), 0);
    EXPECT_NEAR(PiezoZ(), from, 0.05);
    EXPECT_FALSE(GoBackEnabled_SECMScan());
  }
}

// The speed error on the board: a loop that runs 10 % slow makes the travel
// take 10 % longer, and the error grows by that.
TEST_F(SecmPullup, ASlowLoopShowsInTheSpeedError) {
  double error[2] = {};
  for (const int slow : {0, 1}) {
    Board_SECMBoardEmu.periodScale = slow != 0 ? 1.1 : 1.0;
    Pullup(0.0, 5.0);
    ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::PullUp));
    ASSERT_GT(PollUntilIdle(1000), 0);
    error[slow] = ScanParam_SECMPullup.speedError;
    motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZPiezo), 0.0);
  }
  // On time, within the loop's own rounding and a poll; 10 % slow, 10 %
  // more than that.
  EXPECT_NEAR(error[0], 0.0, 2.5);
  EXPECT_NEAR(error[1], ((1.0 + error[0] / 100.0) * 1.1 - 1.0) * 100.0, 1.0);
}

TEST_F(SecmPullup, Refusals) {
  struct Case {
    double from, speed;
    int32_t points;
    const char* told;
  };
  // 10 µm at 5 µm/s: at most a point per 10 ms, 201; the range's end at 50 µm.
  for (const Case& c : {Case{0.0, 5.0, 300, "Murovelde: too many samples. Max samples = 201"},
                        Case{45.0, 5.0, 11, ""},
                        Case{0.0, 5.0, 1, "Murovelde: a pull-up needs a width and at least 2 points."}}) {
    SCOPED_TRACE(c.points);
    Pullup(c.from, c.speed);
    Inputs_SECMScan.xSamples = c.points;
    EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::PullUp));
    EXPECT_EQ(ScanFlag_SECMScan, 0);
    if (*c.told != '\0') {
      EXPECT_TRUE(HasLine(c.told));
    } else {
      EXPECT_TRUE(Asked("Murovelde: Piezo out of range "));
    }
  }
  EXPECT_EQ(Inputs_SECMScan.xSamples, 1);
}

}  // namespace
