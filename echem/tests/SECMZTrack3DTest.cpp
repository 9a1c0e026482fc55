// The surface-tracked 3D scan on the emulated board: refused without Z
// tracking; over a tilted model surface the Z trace of every line follows
// the tilt; the traces by regulation input; a board abort stops the scan
// without completing the line or starting another.
#include "echem/SECMAq.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMMotion.h"
#include "echem/SECMScan.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "echem/SECMShearForceWindow.h"
#include "echem/SECMZTrack3D.h"
#include "echem/tests/SecmScanFixture.h"
#include "hardware/SecmPiezoStageEmu.h"

#include <cmath>

namespace {

class SecmZTrack3D : public SecmScanning {
 protected:
  void SetUp() override {
    SecmScanning::SetUp();
    ASSERT_NO_FATAL_FAILURE(ShearForceUnit());
    Board_SECMBoardEmu.surfaceZ = -10.0;
    Board_SECMBoardEmu.tiltX = 0.05;
    InitModule_SECMScan();
    Inputs_SECMScan.width = 40.0;
    Inputs_SECMScan.height = 10.0;
    Inputs_SECMScan.xSamples = 21;
    Inputs_SECMScan.ySamples = 3;
    Inputs_SECMScan.lineWait = 0.0;
    SetSpeed_SECMScan(20.0);
  }
  void TearDown() override {
    if (IsZTrackActive_SECMShearForce()) DoStartZTrack_SECMShearForce();
    SecmScanning::TearDown();
  }

  static void Track() {
    DoStartZTrack_SECMShearForce();
    for (int32_t n = 0; n < 100; ++n) Poll();
  }
};

TEST_F(SecmZTrack3D, NeedsZTracking) {
  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::ZTrack3D));
  EXPECT_TRUE(Asked("Please turn ON Z-Tracking in the Const. Dist. Dialog before starting this Scan Type!"));
  EXPECT_EQ(ScanFlag_SECMScan, 0);
}

// The lock-in amplitude regulates, the measured input is another: three
// traces, the last the Z piezo's position (m), which climbs 0.05 µm a µm
// along every line, within 2 %, whichever way the line runs.
TEST_F(SecmZTrack3D, TheZTraceFollowsTheSurfaceTilt) {
  Track();
  ASSERT_TRUE(IsZTrackActive_SECMShearForce());
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::ZTrack3D));
  EXPECT_EQ(ScanParam_SECMZTrack3D.tracesPerSweep, 3);
  int32_t polls = 0;
  while (ScanFlag_SECMScan != 0 && polls++ < 20000) Poll();
  ASSERT_LT(polls, 20000);
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 3u);
  for (int32_t line = 1; line <= 3; ++line) {
    const double rise = (ReadTrace_SECMAq(line, 3, 20) - ReadTrace_SECMAq(line, 3, 0)) / 40e-6;
    EXPECT_NEAR(rise, 0.05, 0.05 * 0.02) << line;
  }
  EXPECT_TRUE(IsZTrackActive_SECMShearForce());
}

// Regulating on the measured input itself: two traces, the second the Z
// piezo's position, which follows the tilt.
TEST_F(SecmZTrack3D, RegulatingOnTheMeasuredInputRecordsTwoTraces) {
  Track();
  Inputs_SECMScan.channel[0] = static_cast<uint8_t>(GetRegulationInput_SECMShearForce() + 1);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::ZTrack3D));
  EXPECT_EQ(ScanParam_SECMZTrack3D.tracesPerSweep, 2);
  int32_t polls = 0;
  while (ScanFlag_SECMScan != 0 && polls++ < 20000) Poll();
  ASSERT_LT(polls, 20000);
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 3u);
  EXPECT_EQ(Series_SECMAq.traceCount, 2);
  const double rise = (ReadTrace_SECMAq(2, 2, 20) - ReadTrace_SECMAq(2, 2, 0)) / 40e-6;
  EXPECT_NEAR(rise, 0.05, 0.05 * 0.02);
}

// The board aborts a line as its last point comes: the scan stops, that
// point is not taken to complete the line, and no line follows.
TEST_F(SecmZTrack3D, ABoardAbortLeavesTheLineIncomplete) {
  Track();
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::ZTrack3D));
  const SecmZTrack3DParams& p = ScanParam_SECMZTrack3D;
  int32_t polls = 0;
  while (!(ScanFlag_SECMScan == 2 && p.pointIndex == p.points - 1) && polls++ < 20000) Poll();
  ASSERT_LT(polls, 20000);
  const int32_t line = p.line;
  const int32_t taken = p.pointIndex;
  // With the Track switch off the stop leaves the board's buffer as it is:
  // the line's last point waits there when the abort is seen.
  ShowTrack_SECMShearForce(false);
  Board_SECMBoardEmu.abortLoop = true;
  AdvanceClock_EmuClock(300'000'000);
  for (int32_t n = 0; n < 300; ++n) Poll();
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_EQ(p.line, line);
  EXPECT_EQ(p.pointIndex, taken);
  EXPECT_TRUE(std::isnan(ReadTrace_SECMAq(line + 1, 1, p.reverse ? 0 : p.points - 1)));
  EXPECT_FALSE(motor_IsMoving_SECMGlobal());
  ShowTrack_SECMShearForce(true);
}

}  // namespace
