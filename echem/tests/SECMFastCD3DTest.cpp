// The fast constant-distance 3D scan: in the demonstration the grid runs
// through, its Z trace keeps 1e-10 m where the piezo stands at 0, and the
// scan goes back to its start; on the emulated board every point is
// measured the distance above a tilted surface, and no Z target past half
// the piezo's range reaches the stage.
#include "echem/SECMAq.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMFastCD3D.h"
#include "echem/SECMMotion.h"
#include "hardware/SecmRtBoardEmu.h"
#include "echem/SECMScan.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "echem/tests/SecmScanFixture.h"
#include "hardware/SecmPiezoStageEmu.h"

#include <algorithm>
#include <cmath>

namespace {

class SecmFastCD3D : public SecmScanning {
 protected:
  static void Raster(int32_t points, int32_t lines, bool alternate) {
    Inputs_SECMScan.width = 20.0;
    Inputs_SECMScan.height = 10.0;
    Inputs_SECMScan.xSamples = points;
    Inputs_SECMScan.ySamples = lines;
    Inputs_SECMScan.alternate = alternate;
    Inputs_SECMScan.stepTime = 0.01;
    Inputs_SECMScan.distance = 1.0;
  }

  // The emulated shear-force board over a surface tilted 0.1 along X.
  void EmulatedCD() {
    EmulatedShearForce(0.1, 5e-6);
  }

  static int32_t RunAll(int32_t limit) {
    for (int32_t n = 1; n <= limit; ++n) {
      Poll();
      if (ScanFlag_SECMScan == 0 && !Scanning_SECMAq() && !RelaxPiezoIsRunning_SECMGlobal) return n;
    }
    return -1;
  }
};

TEST_F(SecmFastCD3D, TheDemonstrationGridRunsThroughAndGoesBack) {
  for (const bool alternate : {false, true}) {
    SCOPED_TRACE(alternate);
    Raster(5, 3, alternate);
    ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::FastConstDist3D));
    EXPECT_TRUE(HasLine("--> Fast Constant Distance 3D Scan started "));
    ASSERT_GT(RunAll(20000), 0);
    ASSERT_EQ(Series_SECMAq.sweeps.size(), 3u);
    for (int32_t line = 1; line <= 3; ++line) {
      for (int32_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(ReadTrace_SECMAq(line, 2, i), static_cast<double>(1e-10f));
    }
    // The end went back to the start at once.
    EXPECT_FALSE(GoBackEnabled_SECMScan());
  }
}

// Lines one way, so the tip is drawn back before every fly-back: no Z output
// past half the piezo's range is ever commanded (the stage would stop at its
// end; the command is what counts).
TEST_F(SecmFastCD3D, TheDrawBackNeverCommandsPastHalfTheRange) {
  ASSERT_NO_FATAL_FAILURE(EmulatedCD());
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  Raster(3, 3, false);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::FastConstDist3D));
  int32_t polls = 0;
  while ((ScanFlag_SECMScan != 0 || RelaxPiezoIsRunning_SECMGlobal) && polls++ < 40000) Poll();
  ASSERT_LT(polls, 40000);
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 3u);
  const double half = HW_SECMGlobal.zPiezoRange / 2.0;
  EXPECT_NEAR(ZPiezoPosition_SECMGlobal(board.zCommandHigh), half, 0.01) << "the draw back reaches the top";
  EXPECT_LE(ZPiezoPosition_SECMGlobal(board.zCommandHigh), half + 1e-6);
  EXPECT_GE(ZPiezoPosition_SECMGlobal(board.zCommandLow), -half - 1e-6);
}

TEST_F(SecmFastCD3D, OnTheEmulatedBoardThePointsFollowTheSurface) {
  ASSERT_NO_FATAL_FAILURE(EmulatedCD());
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  Raster(5, 2, true);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::FastConstDist3D));
  double highest = -1e9;
  int32_t polls = 0;
  while ((ScanFlag_SECMScan != 0 || RelaxPiezoIsRunning_SECMGlobal) && polls++ < 40000) {
    Poll();
    highest = std::max(highest, Position_SecmPiezoStageEmu(board.stage, 2));
  }
  ASSERT_LT(polls, 40000);
  EXPECT_FALSE(HasLine("Scan aborted: Piezo out of range!"));
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 2u);
  // 5 µm a point along a surface tilted 0.1: 0.5 µm higher a point, in X
  // order on the line that ran back as well.
  for (int32_t line = 1; line <= 2; ++line) {
    for (int32_t i = 1; i < 5; ++i) {
      const double rise = ReadTrace_SECMAq(line, 2, i) - ReadTrace_SECMAq(line, 2, i - 1);
      EXPECT_NEAR(rise, 0.5e-6, 0.15e-6) << line << " " << i;
    }
  }
  EXPECT_LE(highest, HW_SECMGlobal.zPiezoRange / 2.0 + 1e-6);
}

}  // namespace
