// The constant-distance matrix scans in the demonstration on the virtual
// clock, with a protocol at every point run by the interpreter in the same
// polls: the grid's order by direction and meander, a single line, the
// refusals, the end (the fast one goes back, the motors' one stays), and on
// the emulated board the approach that stops each point where the model's
// surface lies.
#include "echem/SECMBoardEmu.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMCDMatrix.h"
#include "echem/SECMMotion.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "echem/tests/SecmScanFixture.h"
#include "hardware/SecmPiezoStageEmu.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct CDVisit {
  double x, y;  // the point's lateral targets, from the start
  int16_t column, row;
};
std::vector<CDVisit> cdVisits;
std::vector<double> cdHeights;  // the Z piezo where each point's protocol ran
// The model's gap under the tip when each point's protocol ran, and the
// regulation signal the approach started from.
std::vector<double> cdGaps, cdSignals;

void CDBeep() {
  cdGaps.push_back(Gap_SecmRtBoardEmu(Board_SECMBoardEmu));
  cdSignals.push_back(Board_SECMBoardEmu.approachStart);
  const SecmCDMatrixParams& p = ScanParam_SECMCDMatrix;
  cdVisits.push_back({p.targetX - p.startX, p.targetY - p.startY, ScanParams_SECMProcs.xPoint,
                      ScanParams_SECMProcs.yPoint});
  cdHeights.push_back(piezo_get_z_pos_SECMGlobal());
}

bool CDExec(StrRef name, StrVar) { return StartNamedProtocol(name); }

class SecmCDMatrix : public SecmScanning {
 protected:
  void SetUp() override {
    SecmScanning::SetUp();
    LinkProtocolRun(CDBeep, CDExec);
    cdVisits.clear();
    cdHeights.clear();
    cdGaps.clear();
    cdSignals.clear();
  }

  static void Grid(int32_t xs, int32_t ys, bool alternate, double speed) {
    Inputs_SECMScan.width = 20.0;
    Inputs_SECMScan.height = 10.0;
    Inputs_SECMScan.xSamples = xs;
    Inputs_SECMScan.ySamples = ys;
    Inputs_SECMScan.alternate = alternate;
    Inputs_SECMScan.stepTime = 0.01;
    SetSpeed_SECMScan(speed);
  }

  // The emulated shear-force board over a surface tilted `tilt` along X, a
  // pull-up of 5 µm, a measuring distance of 2 µm; 3 points 10 µm apart on
  // one line.
  void EmulatedCD(double tilt, bool collision) {
    EmulatedShearForce(tilt, 5e-6);
    std::snprintf(Inputs_SECMScan.sequence, sizeof Inputs_SECMScan.sequence, "%s", "Point");
    Grid(3, 1, false, 10.0);
    Inputs_SECMScan.distance = 2.0;
    Inputs_SECMScan.collision = collision;
  }

  static int32_t RunAll(int32_t limit) {
    for (int32_t n = 1; n <= limit; ++n) {
      Poll();
      if (ScanFlag_SECMScan == 0 && !State_StimBase.protocolRunning && !RelaxPiezoIsRunning_SECMGlobal) return n;
    }
    return -1;
  }
};

TEST_F(SecmCDMatrix, VisitsTheGridInItsOrder) {
  struct Case {
    uint8_t mode;
    int32_t xs, ys;
    bool alternate;
    double speed;
    std::vector<CDVisit> want;
  };
  const uint8_t cd = ScanMode_SECMScan::ConstDistMatrix, fast = ScanMode_SECMScan::FastConstDistMatrix;
  const std::vector<Case> cases = {
      {cd, 3, 2, false, 10.0,
       {{0, 0, 0, 0}, {10, 0, 1, 0}, {20, 0, 2, 0}, {0, 10, 0, 1}, {10, 10, 1, 1}, {20, 10, 2, 1}}},
      {cd, 3, 2, true, 10.0,
       {{0, 0, 0, 0}, {10, 0, 1, 0}, {20, 0, 2, 0}, {20, 10, 2, 1}, {10, 10, 1, 1}, {0, 10, 0, 1}}},
      {cd, 3, 2, false, -10.0,
       {{0, 0, 2, 0}, {-10, 0, 1, 0}, {-20, 0, 0, 0}, {0, 10, 2, 1}, {-10, 10, 1, 1}, {-20, 10, 0, 1}}},
      {cd, 3, 1, false, 10.0, {{0, 0, 0, 0}, {10, 0, 1, 0}, {20, 0, 2, 0}}},
      {fast, 3, 2, true, 10.0,
       {{0, 0, 0, 0}, {10, 0, 1, 0}, {20, 0, 2, 0}, {20, 10, 2, 1}, {10, 10, 1, 1}, {0, 10, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.ys << " " << c.alternate << " " << c.speed);
    cdVisits.clear();
    Grid(c.xs, c.ys, c.alternate, c.speed);
    ASSERT_TRUE(StartScan_SECMScan(c.mode));
    ASSERT_GT(RunAll(20000), 0);
    ASSERT_EQ(cdVisits.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_NEAR(cdVisits[i].x, c.want[i].x, 1e-9) << i;
      EXPECT_NEAR(cdVisits[i].y, c.want[i].y, 1e-9) << i;
      EXPECT_EQ(cdVisits[i].column, c.want[i].column) << i;
      EXPECT_EQ(cdVisits[i].row, c.want[i].row) << i;
    }
    EXPECT_TRUE(HasLine(c.mode == fast ? "--> Fast Constant Distance Matrix Scan started "
                                       : "--> Constant Distance Matrix Scan started "));
    // The fast matrix has gone back to its start already; the other stays.
    EXPECT_EQ(GoBackEnabled_SECMScan(), c.mode != fast);
  }
}

TEST_F(SecmCDMatrix, Refusals) {
  // A single point a line has no X step.
  Grid(1, 2, false, 10.0);
  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::ConstDistMatrix));
  EXPECT_TRUE(HasLine("Murovelde: a matrix needs a width and at least 2 points a line."));
  // Beyond the piezo stage's reach.
  Grid(3, 2, false, 10.0);
  Inputs_SECMScan.width = 1000.0;
  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::FastConstDistMatrix));
  EXPECT_TRUE(Asked("Scan aborted! Piezo out of range!"));
  // No protocol to run.
  Grid(3, 2, false, 10.0);
  std::snprintf(Inputs_SECMScan.sequence, sizeof Inputs_SECMScan.sequence, "%s", "Nowhere");
  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::ConstDistMatrix));
  EXPECT_TRUE(Asked("Please specify a sequence to run"));
  EXPECT_TRUE(cdVisits.empty());
}

// On the emulated board, over a surface tilted 0.1 along X, each point's
// approach stops where the model's lock-in amplitude has fallen by the break
// value, within a piezo step, and the protocol runs at the measuring
// distance above it: the heights rise 1 µm a point.
TEST_F(SecmCDMatrix, OnTheEmulatedBoardEachPointIsMeasuredAtItsDistance) {
  ASSERT_NO_FATAL_FAILURE(EmulatedCD(0.1, false));
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  // The start lifts the tip by the pull-up distance before anything else.
  const double before = Position_SecmPiezoStageEmu(board.stage, 2);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::ConstDistMatrix));
  EXPECT_NEAR(Position_SecmPiezoStageEmu(board.stage, 2) - before, 5.0, 0.01);
  ASSERT_GT(RunAll(200000), 0);
  EXPECT_FALSE(HasLine("Scan aborted: Piezo out of range!"));
  ASSERT_EQ(cdHeights.size(), 3u);
  // Each approach ended on the step where the model's lock-in amplitude at
  // resonance, 2 V × (1 − e^(−gap / 1 µm)), had fallen by the break value from
  // where it started, and not a piezo step (0.1 µm) sooner.
  const auto amplitude = [&](double gap) { return board.freeAmplitude * (1.0 - std::exp(-gap / board.decayUm)); };
  ASSERT_EQ(cdGaps.size(), 3u);
  for (size_t i = 0; i < cdGaps.size(); ++i) {
    const double end = cdGaps[i] - 2.0;  // the measuring distance above the approach's end
    EXPECT_GE(cdSignals[i] - amplitude(end), 0.5 - 1e-9) << i;
    EXPECT_LT(cdSignals[i] - amplitude(end + 0.1), 0.5) << i;
  }
  for (size_t i = 1; i < cdHeights.size(); ++i) EXPECT_NEAR(cdHeights[i] - cdHeights[i - 1], 1.0, 0.15) << i;
  // The distance above where the approach ended, itself short of the surface.
  EXPECT_GT(cdHeights[0], board.surfaceZ + 2.0);
  EXPECT_LT(cdHeights[0], board.surfaceZ + 5.0);
}

// A pull-up or measuring distance that would take the Z piezo past the top
// of its range is skipped with its warning line, and the scan goes on: every
// point still runs its protocol.
TEST_F(SecmCDMatrix, MovesPastTheRangeAreWarnedAndSkipped) {
  struct Case {
    double pullup, distance;
    const char* warning;
  };
  for (const Case& c : {Case{60e-6, 2.0, "WARNING: desired position (\"pullup\") exceeds piezo range !!"},
                        Case{5e-6, 60.0, "WARNING: desired position (\"distance\") exceeds piezo range !!"}}) {
    SCOPED_TRACE(c.warning);
    cdHeights.clear();
    ASSERT_NO_FATAL_FAILURE(EmulatedCD(0.1, false));
    CurrentParams_SECMShearForce()->pullupDistance = c.pullup;
    Inputs_SECMScan.distance = c.distance;
    const int32_t high = Board_SECMBoardEmu.zCommandHigh;
    ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::ConstDistMatrix));
    ASSERT_GT(RunAll(200000), 0);
    EXPECT_TRUE(HasLine(c.warning));
    EXPECT_EQ(cdHeights.size(), 3u);
    EXPECT_LE(ZPiezoPosition_SECMGlobal(std::max(high, Board_SECMBoardEmu.zCommandHigh)),
              HW_SECMGlobal.zPiezoRange / 2.0 + 1e-6);
  }
}

// The collision guard watches every lateral move: over a gentle slope it
// never lifts the tip; where the surface rises between two points nearly as
// much as the tip was pulled up, the guard lifts it on the way, and the
// scan goes on, each approach ending where the model puts it.
TEST_F(SecmCDMatrix, TheCollisionGuardLiftsTheTipOnlyWhereTheSurfaceRises) {
  struct Case {
    double tilt;
    bool lifts;
  };
  for (const Case& c : {Case{0.1, false}, Case{0.45, true}}) {
    SCOPED_TRACE(c.tilt);
    cdHeights.clear();
    cdGaps.clear();
    cdSignals.clear();
    ASSERT_NO_FATAL_FAILURE(EmulatedCD(c.tilt, true));
    ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::ConstDistMatrix));
    ASSERT_GT(RunAll(200000), 0);
    EXPECT_FALSE(HasLine("Scan aborted: Piezo out of range!"));
    ASSERT_EQ(cdHeights.size(), 3u);
    const SecmRtBoardEmu& board = Board_SECMBoardEmu;
    EXPECT_EQ(board.collisions > 0, c.lifts);
    // Every approach, from wherever the guard left the tip, still ends on
    // the step where the amplitude has fallen by the break value.
    const auto amplitude = [&](double gap) { return board.freeAmplitude * (1.0 - std::exp(-gap / board.decayUm)); };
    for (size_t i = 0; i < cdGaps.size(); ++i) {
      EXPECT_GE(cdSignals[i] - amplitude(cdGaps[i] - 2.0), 0.5 - 1e-9) << i;
      EXPECT_LT(cdSignals[i] - amplitude(cdGaps[i] - 1.9), 0.5) << i;
    }
  }
}

}  // namespace
