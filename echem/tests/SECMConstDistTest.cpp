// The constant-distance 3D scan in the demonstration on the virtual clock:
// every approach ends at once, so the grid runs through; each line a sweep
// of the measured input, the Z piezo's position (stored as 1e-10 m where the
// demonstration's piezo reads 0) and the slope; every wait a polled step.
// The distance traces' names are checked in the program's stored series
// (SecmRun), which has the data tree this series in memory lacks.
#include "echem/SECMAq.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMConstDist.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "hardware/SecmRtBoardEmu.h"
#include "echem/tests/SecmScanFixture.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class SecmConstDist : public SecmScanning {};

TEST_F(SecmConstDist, TheGridRunsThroughWithEveryWaitPolled) {
  struct Case {
    bool alternate;
    double speed;
  };
  for (const Case& c : {Case{true, 20.0}, Case{false, -20.0}}) {
    SCOPED_TRACE(testing::Message() << c.alternate << " " << c.speed);
    InitModule_SECMScan();
    Inputs_SECMScan.width = 40.0;
    Inputs_SECMScan.height = 20.0;
    Inputs_SECMScan.xSamples = 5;
    Inputs_SECMScan.ySamples = 3;
    Inputs_SECMScan.alternate = c.alternate;
    Inputs_SECMScan.distance = 2.0;
    Inputs_SECMScan.collision = false;
    SetSpeed_SECMScan(c.speed);
    const double yy = yy_sollpos_SECMGlobal;
    ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::ConstDist3D));
    EXPECT_TRUE(HasLine("--> Constant Distance 3D Scan started "));
    int32_t polls = 0;
    double farthest = 0.0, longestPoll = 0.0;
    while ((ScanFlag_SECMScan != 0 || Scanning_SECMAq()) && polls < 20000) {
      const double before = Seconds();
      AdvanceClock_EmuClock(10'000'000);
      PeriodicTask_SECMProcs();
      longestPoll = std::max(longestPoll, Seconds() - before);
      ++polls;
      farthest = std::max(farthest, yy_sollpos_SECMGlobal - yy);
    }
    ASSERT_LT(polls, 20000);
    // The settling and measuring waits (0.5 s and more, 0.2 s) are polled
    // steps; a poll takes no longer than a few commands to the controller.
    EXPECT_LT(longestPoll, 0.45);
    EXPECT_GE(polls, 15 * 120);
    EXPECT_DOUBLE_EQ(farthest, 20.0);
    ASSERT_EQ(Series_SECMAq.sweeps.size(), 3u);
    for (int32_t line = 1; line <= 3; ++line) {
      for (int32_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(std::isnan(ReadTrace_SECMAq(line, 1, i))) << line << " " << i;
        EXPECT_FLOAT_EQ(ReadTrace_SECMAq(line, 2, i), 1e-10f) << line << " " << i;
      }
    }
  }
}

// On the emulated board over a surface rising 0.05 µm a µm along XX: each
// point's approach steps the Z piezo down until the shear force's amplitude
// has fallen by the break value, so the heights measured (drawn back by the
// same distance at every point) rise 0.5 µm from point to point, 10 µm
// apart.
TEST_F(SecmConstDist, OnTheEmulatedBoardTheHeightsFollowATiltedSurface) {
  ASSERT_NO_FATAL_FAILURE(EmulatedShearForce(0.05, 10e-6));
  Inputs_SECMScan.width = 40.0;
  Inputs_SECMScan.height = 0.0;
  Inputs_SECMScan.xSamples = 5;
  Inputs_SECMScan.ySamples = 1;
  Inputs_SECMScan.alternate = false;
  Inputs_SECMScan.distance = 1.0;
  Inputs_SECMScan.collision = false;
  SetSpeed_SECMScan(20.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::ConstDist3D));
  int32_t polls = 0;
  while ((ScanFlag_SECMScan != 0 || Scanning_SECMAq()) && polls < 20000) {
    AdvanceClock_EmuClock(10'000'000);
    PeriodicTask_SECMProcs();
    ++polls;
  }
  ASSERT_LT(polls, 20000);
  EXPECT_FALSE(HasLine("Scan aborted: Piezo out of range!"));
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 1u);
  const double first = ReadTrace_SECMAq(1, 2, 0);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(ReadTrace_SECMAq(1, 2, i) - first, 0.5e-6 * i, 0.15e-6) << i;
    EXPECT_TRUE(std::isfinite(ReadTrace_SECMAq(1, 3, i))) << i;
  }
  // Measured the distance above where the approach ended, itself short of
  // the surface: above the first point's surface by more than the distance.
  EXPECT_GT(first, (Board_SECMBoardEmu.surfaceZ + 1.0) * 1e-6);
  EXPECT_LT(first, (Board_SECMBoardEmu.surfaceZ + 4.0) * 1e-6);
}

// A series stored while the scan runs carries the distance control's values
// (no "unknown scan mode!" is asked).
TEST_F(SecmConstDist, TheSeriesRecordCarriesTheDistanceControl) {
  InitModule_SECMScan();
  Inputs_SECMScan.width = 40.0;
  Inputs_SECMScan.height = 20.0;
  Inputs_SECMScan.xSamples = 5;
  Inputs_SECMScan.ySamples = 3;
  Inputs_SECMScan.distance = 2.0;
  Inputs_SECMScan.collision = true;
  SetSpeed_SECMScan(20.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::ConstDist3D));
  for (int32_t n = 0; n < 200 && !Scanning_SECMAq(); ++n) Poll();
  ASSERT_TRUE(Scanning_SECMAq());
  SecmScanRecord r{};
  SeriesParams_SECMScan(r);
  EXPECT_FALSE(Asked("unknown scan mode!"));
  const SecmConstDist3DParams& p = ScanParam_SECMConstDist;
  EXPECT_EQ(r.mode, ScanMode_SECMScan::ConstDist3D);
  EXPECT_EQ(r.distance, 2.0);
  EXPECT_EQ(r.pullupDistance, p.approach.pullupDistance);
  EXPECT_EQ(r.breakValue, p.approach.breakValue);
  EXPECT_EQ(r.collisionPrevention, 1);
  EXPECT_NEAR(r.xIncrement, 10e-6, 1e-15);
  EXPECT_NEAR(r.speed, 20e-6, 1e-15);
  AbortScan_SECMScan();
}

// A grid of one point a line divides by zero nowhere: the start is refused.
TEST_F(SecmConstDist, OnePointLinesAreRefused) {
  Inputs_SECMScan.xSamples = 1;
  Inputs_SECMScan.ySamples = 3;
  SetSpeed_SECMScan(20.0);
  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::ConstDist3D));
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_FALSE(Scanning_SECMAq());
}

}  // namespace
