// The tip down on the virtual clock: its stop levels, the ramps' order in
// the sweep, the demonstration's ramp that only a stop ends, and on the
// emulated board a ramp that stops where the model sample's current has
// fallen to its level.
#include "display/DisplayBuffers.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMMotion.h"
#include "echem/SECMTipDown.h"
#include "echem/SECMScan.h"
#include "echem/tests/SecmScanFixture.h"
#include "hardware/SecmPiezoStageEmu.h"
#include "hardware/SecmPositionerEmu.h"
#include "hardware/SecmRtBoardEmu.h"

#include <cmath>
#include <vector>

namespace {

TEST(SecmTipDownLevels, LieAroundTheStartValue) {
  struct Case {
    double start;
    uint8_t kind;
    double level, low, high;
  };
  for (const Case& c : {Case{-2e-9, 0, 10.0, -2.2e-9, -1.8e-9}, Case{1.0, 0, 5.0, 0.95, 1.05},
                        Case{-2e-9, 1, 0.5e-9, -2.5e-9, -1.5e-9}, Case{0.0, 0, 10.0, 0.0, 0.0}}) {
    double low = 0.0, high = 0.0;
    StopLevels_SECMTipDown(c.start, c.kind, c.level, low, high);
    EXPECT_NEAR(low, c.low, 1e-15) << c.start << " " << int(c.kind);
    EXPECT_NEAR(high, c.high, 1e-15) << c.start << " " << int(c.kind);
  }
}

// The old ramp 10 .. 14; the new ramp's points 1, 2, ... written from the
// last point down. Once the ramp ends the newest is at 0 and the old points
// follow, moved up by as many as came.
TEST(SecmTipDownRamp, TheNewestPointIsAtTheFront) {
  struct Case {
    int32_t received;
    std::vector<float> want;
  };
  for (const Case& c : {Case{0, {10, 11, 12, 13, 14}}, Case{1, {1, 10, 11, 12, 13}}, Case{2, {2, 1, 10, 11, 12}},
                        Case{5, {5, 4, 3, 2, 1}}}) {
    std::vector<float> trace = {10, 11, 12, 13, 14};
    for (int32_t k = 0; k < c.received; ++k) trace[static_cast<size_t>(4 - k)] = static_cast<float>(k + 1);
    ShiftRamp_SECMTipDown(trace, c.received);
    EXPECT_EQ(trace, c.want) << c.received;
  }
}

class SecmTipDown : public SecmScanning {
 protected:
  static void Ramp(double width, int32_t points, double speed, uint8_t kind, double level) {
    Inputs_SECMScan.width = width;
    Inputs_SECMScan.xSamples = points;
    Inputs_SECMScan.stopKind = kind;
    Inputs_SECMScan.stopLevel[kind] = level;
    SetSpeed_SECMScan(speed);
  }
};

// The demonstration's board brings no data and no ramp end: the ramp waits
// until the user stops it, and the sweep keeps what it was made with.
TEST_F(SecmTipDown, TheDemonstrationsRampRunsUntilStopped) {
  Ramp(20.0, 201, 10.0, 0, 10.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::TipDown));
  for (int32_t n = 0; n < 300; ++n) Poll();
  EXPECT_EQ(ScanFlag_SECMScan, 2);
  EXPECT_EQ(ScanParam_SECMScan.axisMode, 4);
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 1u);
  EXPECT_TRUE(std::isnan(ReadTrace_SECMAq(1, 1, 200)));
  AbortScan_SECMScan();
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_TRUE(GoBackEnabled_SECMScan());
}

// 0.1 µm a point towards a surface 10 µm below, the current falling as
// 1 − exp(−gap / 3 µm): a 10 % stop level stops the ramp where the gap is
// 3·ln(1 / (1 − 0.9·(1 − e^(−10/3)))) = 6.07 µm, within a step; the sweep
// holds the ramp from its last point down.
TEST_F(SecmTipDown, AnEmulatedRampStopsAtItsLevel) {
  ASSERT_NO_FATAL_FAILURE(EmulatedScanBoard());
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  board.surfaceZ = -10.0;
  board.feedbackDecayUm = 3.0;
  board.adInput = 1.0f;
  Ramp(20.0, 201, 10.0, 0, 10.0);
  // The stop levels go to the board only: the oscilloscope's display ranges
  // stay the user's.
  const DisplayState shown = State_Display;
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::TipDown));
  int32_t polls = 0;
  while (ScanFlag_SECMScan != 0 && polls++ < 1000) Poll();
  ASSERT_LT(polls, 1000);
  for (int32_t slot = 0; slot < kSlots_Display; ++slot) {
    EXPECT_EQ(State_Display.DisplayBuffers[slot].YMin, shown.DisplayBuffers[slot].YMin) << slot;
    EXPECT_EQ(State_Display.DisplayBuffers[slot].YMax, shown.DisplayBuffers[slot].YMax) << slot;
  }
  const double gap = 3.0 * std::log(1.0 / (1.0 - 0.9 * (1.0 - std::exp(-10.0 / 3.0))));
  EXPECT_NEAR(Position_SecmPiezoStageEmu(board.stage, 2), -10.0 + gap, 0.1);
  const SecmTipDownParams& p = ScanParam_SECMTipDown;
  EXPECT_NEAR(p.received, 40, 1);
  EXPECT_NEAR(p.low, 0.9 * p.startValue, 1e-6);
  for (int32_t i = 0; i < p.received; ++i) {
    const double z = -0.1 * (i + 1);
    EXPECT_NEAR(ReadTrace_SECMAq(1, 1, 200 - i), 1.0 - std::exp(-(z + 10.0) / 3.0), 1e-4) << i;
  }
  EXPECT_TRUE(std::isnan(ReadTrace_SECMAq(1, 1, 200 - p.received)));
}

// A surface 25 µm below and a 50 % stop level: the first ramp of 20 µm ends
// without reaching it, the piezo relaxes while the ZZ motor steps the tip
// down by the ramp, and the second ramp stops where the current has halved
// (a gap of 3·ln 2 µm), within a step. Its points came to the front of the
// sweep, newest at 0, the first ramp's moved up behind them: the current
// rises with the index all the way.
TEST_F(SecmTipDown, ASecondRampShiftsTheFirstOnesPointsUp) {
  ASSERT_NO_FATAL_FAILURE(EmulatedScanBoard());
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  board.surfaceZ = -25.0;
  board.feedbackDecayUm = 3.0;
  board.adInput = 1.0f;
  board.gapFollowsZZ = true;
  board.zzReferenceUm = OnStage_SecmPositionerEmu(board.positioner, 2) / 100.0;
  Inputs_SECMScan.approachMode = 0;
  Ramp(20.0, 201, 10.0, 0, 50.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::TipDown));
  int32_t polls = 0;
  while (ScanFlag_SECMScan != 0 && polls++ < 3000) Poll();
  ASSERT_LT(polls, 3000);
  EXPECT_NEAR(Gap_SecmRtBoardEmu(board), 3.0 * std::log(2.0), 0.1);
  const SecmTipDownParams& p = ScanParam_SECMTipDown;
  EXPECT_TRUE(p.shift);
  EXPECT_GT(p.received, 0);
  EXPECT_LT(p.received, 201);
  EXPECT_NEAR(ReadTrace_SECMAq(1, 1, 0), 0.5, 0.02);
  for (int32_t i = 1; i < 201; ++i) {
    ASSERT_FALSE(std::isnan(ReadTrace_SECMAq(1, 1, i))) << i;
    EXPECT_GT(ReadTrace_SECMAq(1, 1, i), ReadTrace_SECMAq(1, 1, i - 1)) << i;
  }
}

// "ZZ only" never relaxes the Z piezo, not even one that stands low.
TEST_F(SecmTipDown, ZZOnlyNeverRelaxes) {
  ASSERT_NO_FATAL_FAILURE(EmulatedScanBoard());
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZPiezo), -5.0);
  for (const uint8_t mode : {uint8_t{1}, uint8_t{0}}) {
    Inputs_SECMScan.approachMode = mode;
    Ramp(20.0, 201, 10.0, 0, 10.0);
    ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::TipDown));
    EXPECT_EQ(RelaxPiezoIsRunning_SECMGlobal, mode == 0) << int(mode);
    EXPECT_EQ(ScanParam_SECMScan.axisMode, mode == 0 ? 4 : 3);
    AbortScan_SECMScan();
    RelaxPiezoIsRunning_SECMGlobal = false;
  }
}

}  // namespace
