// The fast 3D scan on the virtual clock: the refusals before anything
// moves, and on the emulated board a raster swept by the piezo stage, lines
// back and forth stored in X order, the Z output following the slope along
// a line, and the way back to the start when the scan ends.
#include "echem/SECMAq.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMFast3D.h"
#include "echem/SECMMotion.h"
#include "echem/SECMScan.h"
#include "echem/tests/SecmScanFixture.h"
#include "hardware/SecmPiezoStageEmu.h"

#include <cmath>
#include <string>

namespace {

class SecmFast3D : public SecmScanning {
 protected:
  static void Raster(double width, double height, int32_t points, int32_t lines, bool alternate) {
    Inputs_SECMScan.width = width;
    Inputs_SECMScan.height = height;
    Inputs_SECMScan.xSamples = points;
    Inputs_SECMScan.ySamples = lines;
    Inputs_SECMScan.alternate = alternate;
    Inputs_SECMScan.stepTime = 0.01;
    Inputs_SECMScan.lineWait = 0.0;
    Inputs_SECMScan.xSlope = Inputs_SECMScan.ySlope = 0.0;
  }

  static int32_t RunAll(int32_t limit) {
    for (int32_t n = 1; n <= limit; ++n) {
      AdvanceClock_EmuClock(10'000'000);
      PeriodicTask_SECMProcs();
      if (ScanFlag_SECMScan == 0 && !Scanning_SECMAq() && !RelaxPiezoIsRunning_SECMGlobal) return n;
    }
    return -1;
  }
};

TEST_F(SecmFast3D, RefusalsLeaveEverythingWhereItIs) {
  struct Case {
    double width, height, xSlope, ySlope;
    int32_t points, lines;
    std::string told;
  };
  // 1.53 µm: 1000 points at most. The corner (0, H) out of the Z range while
  // (W, H) is inside. Beyond the stage's reach. One point or one line.
  for (const Case& c : {Case{1.53, 1.0, 0.0, 0.0, 1001, 3, "Murovelde: too many samples. Max samples = 1000"},
                        Case{10.0, 10.0, -4.0, 6.0, 11, 3, "Slope cannot be compensated: piezo out of range!"},
                        Case{1000.0, 10.0, 0.0, 0.0, 11, 3, "Scan aborted! Piezo out of range!"},
                        Case{10.0, 10.0, 0.0, 0.0, 1, 3, "Murovelde: a fast 3D scan needs"},
                        Case{10.0, 10.0, 0.0, 0.0, 11, 1, "Murovelde: a fast 3D scan needs"}}) {
    SCOPED_TRACE(c.told);
    Raster(c.width, c.height, c.points, c.lines, false);
    Inputs_SECMScan.xSlope = c.xSlope;
    Inputs_SECMScan.ySlope = c.ySlope;
    EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::Fast3D));
    EXPECT_EQ(ScanFlag_SECMScan, 0);
    bool told = Asked(c.told);
    for (const std::string& line : notebook_->lines) told = told || line.rfind(c.told, 0) == 0;
    EXPECT_TRUE(told);
    EXPECT_FALSE(Scanning_SECMAq());
  }
  EXPECT_EQ(Inputs_SECMScan.xSamples, 11);
}

// 5 lines of 11 points, back and forth, over a disk in the middle of the
// image: every line keeps the disk at its middle points, in X order. The Z
// output (trace 3) rises by the X slope along each line, and the scan goes
// back to where it started.
TEST_F(SecmFast3D, OnTheEmulatedBoardLinesAreStoredInXOrder) {
  ASSERT_NO_FATAL_FAILURE(EmulatedScanBoard());
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  const double x0 = piezo_get_x_pos_SECMGlobal(), y0 = piezo_get_y_pos_SECMGlobal(), z0 = piezo_get_z_pos_SECMGlobal();
  board.diskX = Position_SecmPiezoStageEmu(board.stage, 0) + 10.0;
  board.diskY = Position_SecmPiezoStageEmu(board.stage, 1) + 4.0;
  board.diskX += OnStage_SecmPositionerEmu(board.positioner, 0) / 100.0;
  board.diskY += OnStage_SecmPositionerEmu(board.positioner, 1) / 100.0;
  board.diskRadiusUm = 3.5;
  board.diskInput = 2.0f;
  board.adInput = 0.5f;
  Raster(20.0, 8.0, 11, 5, true);
  Inputs_SECMScan.xSlope = 0.1;
  Inputs_SECMScan.channel[1] = 5;
  Inputs_SECMScan.channel[2] = 5;
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Fast3D));
  EXPECT_TRUE(HasLine("--> Fast 3D Scan started"));
  ASSERT_GT(RunAll(5000), 0);
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 5u);
  for (int32_t line = 1; line <= 5; ++line) {
    for (int32_t i = 0; i < 11; ++i) {
      const double dx = std::fabs(i * 2.0 - 10.0), dy = std::fabs((line - 1) * 2.0 - 4.0);
      const bool onDisk = std::hypot(dx, dy) < 3.5;
      EXPECT_FLOAT_EQ(ReadTrace_SECMAq(line, 1, i), onDisk ? 2.0f : 0.5f) << line << " " << i;
      if (i > 0) {
        EXPECT_NEAR(ReadTrace_SECMAq(line, 3, i) - ReadTrace_SECMAq(line, 3, i - 1), 0.2, 0.01) << line << " " << i;
      }
    }
  }
  EXPECT_NEAR(piezo_get_x_pos_SECMGlobal(), x0, 0.01);
  EXPECT_NEAR(piezo_get_y_pos_SECMGlobal(), y0, 0.01);
  EXPECT_NEAR(piezo_get_z_pos_SECMGlobal(), z0, 0.01);
  EXPECT_FALSE(GoBackEnabled_SECMScan());
}

}  // namespace
