// The matrix and fast matrix scans with a protocol at every point, run by
// the protocol interpreter in the same polls as the scan: the grid's order,
// the protocol once per point, the setting it must not see switched, the
// tip height ordered against the lateral moves, the refusals, the hold of a
// protocol that started the scan, and a matrix over the emulated board's
// model sample.
#include "echem/SECMBoardState.h"
#include "echem/SECMMatrix.h"
#include "echem/SECMMotion.h"
#include "echem/tests/SecmScanFixture.h"
#include "hardware/SecmPiezoStageEmu.h"
#include "hardware/SecmPositionerEmu.h"
#include "protocol/ProtRun.h"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

// What a point's protocol saw when its Beep ran.
struct Visit {
  double x, y;  // the lateral set positions
  int16_t column, row;
  int16_t flag;
  bool wipe;
  float input;  // what the board's measured input reads
};
std::vector<Visit> visits;
std::vector<bool> wipeAtCall;

void Beep() {
  const bool fast = ScanParam_SECMMatrix.fast;
  Update_SECM_State_SECMGlobal();
  visits.push_back({fast ? ScanParam_SECMMatrix.targetX : xx_sollpos_SECMGlobal,
                    fast ? ScanParam_SECMMatrix.targetY : yy_sollpos_SECMGlobal, ScanParams_SECMProcs.xPoint,
                    ScanParams_SECMProcs.yPoint, ScanFlag_SECMScan, Settings_Setup.WipeAtStart,
                    SECMState_SECMGlobal.adInput});
}

// The program's exec runs the protocol to its end; this one starts it and
// lets the polls run it, as a run from the main loop goes on.
bool Exec(StrRef name, StrVar) {
  wipeAtCall.push_back(Settings_Setup.WipeAtStart);
  return StartNamedProtocol(name);
}

// The program's exec: the protocol runs to its end before the call returns.
bool ExecToTheEnd(StrRef name, StrVar message) {
  if (!Exec(name, message)) return false;
  for (int32_t n = 0; n < 1000 && State_StimBase.protocolRunning; ++n) {
    AdvanceClock_EmuClock(10'000'000);
    NextProtocol_ProtRun();
  }
  return true;
}

class SecmMatrix : public SecmScanning {
 protected:
  void SetUp() override {
    SecmScanning::SetUp();
    wipe_ = Settings_Setup.WipeAtStart;
    Settings_Setup.WipeAtStart = true;
    LinkProtocolRun(Beep, Exec);
    visits.clear();
    wipeAtCall.clear();
  }
  void TearDown() override {
    SecmScanning::TearDown();
    Settings_Setup.WipeAtStart = wipe_;
  }

  static void Grid(double width, double height, int32_t xs, int32_t ys, bool alternate, double speed) {
    Inputs_SECMScan.width = width;
    Inputs_SECMScan.height = height;
    Inputs_SECMScan.xSamples = xs;
    Inputs_SECMScan.ySamples = ys;
    Inputs_SECMScan.alternate = alternate;
    SetSpeed_SECMScan(speed);
  }

  bool wipe_ = false;
};

// The grid in the order the points are visited, each point's protocol once,
// with the point counted in the X axis's direction; lines one way or back and
// forth, the first line along or against the axis, the fast matrix on the
// piezo stage; a single line stays at the start's Y.
TEST_F(SecmMatrix, ProtocolRunsOncePerPointInGridOrder) {
  struct Case {
    uint8_t mode;
    bool alternate;
    double speed;
    int32_t lines;
    std::vector<std::pair<double, double>> points;  // from the start, µm
    std::vector<int16_t> columns;
  };
  const uint8_t matrix = ScanMode_SECMScan::Matrix, fast = ScanMode_SECMScan::FastMatrix;
  const Case cases[] = {
      {matrix, false, 10.0, 2, {{0, 0}, {10, 0}, {20, 0}, {0, 5}, {10, 5}, {20, 5}}, {0, 1, 2, 0, 1, 2}},
      {matrix, true, 10.0, 2, {{0, 0}, {10, 0}, {20, 0}, {20, 5}, {10, 5}, {0, 5}}, {0, 1, 2, 2, 1, 0}},
      {matrix, true, -10.0, 2, {{0, 0}, {-10, 0}, {-20, 0}, {-20, 5}, {-10, 5}, {0, 5}}, {2, 1, 0, 0, 1, 2}},
      {matrix, false, -10.0, 1, {{0, 0}, {-10, 0}, {-20, 0}}, {2, 1, 0}},
      {fast, true, 10.0, 2, {{0, 0}, {10, 0}, {20, 0}, {20, 5}, {10, 5}, {0, 5}}, {0, 1, 2, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.alternate << " " << c.speed << " " << c.lines);
    InitModule_SECMScan();
    std::snprintf(Inputs_SECMScan.sequence, sizeof Inputs_SECMScan.sequence, "%s", "Point");
    visits.clear();
    wipeAtCall.clear();
    Grid(20.0, 5.0, 3, c.lines, c.alternate, c.speed);
    const double x0 = c.mode == fast ? motor_xpos_SECMGlobal : xx_sollpos_SECMGlobal;
    const double y0 = c.mode == fast ? motor_ypos_SECMGlobal : yy_sollpos_SECMGlobal;
    ASSERT_TRUE(StartScan_SECMScan(c.mode));
    EXPECT_TRUE(HasLine(c.mode == fast ? "--> Fast Matrix Scan started " : "--> Matrix Scan started "));
    // The point counter moves on only once the point's protocol has ended.
    int32_t polls = 0;
    while ((ScanFlag_SECMScan != 0 || State_StimBase.protocolRunning) && polls < 2000) {
      const int32_t point = ScanParam_SECMMatrix.point;
      const bool waiting = ScanFlag_SECMScan == 4 && PointProtocolRunning_SECMScan();
      Poll();
      ++polls;
      if (waiting && PointProtocolRunning_SECMScan()) {
        ASSERT_EQ(ScanParam_SECMMatrix.point, point);
      }
    }
    ASSERT_LT(polls, 2000);
    ASSERT_EQ(visits.size(), c.points.size());
    for (size_t i = 0; i < visits.size(); ++i) {
      EXPECT_DOUBLE_EQ(visits[i].x - x0, c.points[i].first) << i;
      EXPECT_DOUBLE_EQ(visits[i].y - y0, c.points[i].second) << i;
      EXPECT_EQ(visits[i].column, c.columns[i]) << i;
      EXPECT_EQ(visits[i].row, static_cast<int16_t>(i / 3)) << i;
      EXPECT_EQ(visits[i].flag, 4) << i;
      // Switched off only for the call that starts the protocol.
      EXPECT_TRUE(visits[i].wipe) << i;
    }
    EXPECT_EQ(wipeAtCall, std::vector<bool>(c.points.size(), false));
    EXPECT_TRUE(Settings_Setup.WipeAtStart);
    EXPECT_EQ(ScanFlag_SECMScan, 0);
    EXPECT_FALSE(State_StimBase.externalEvent);
  }
}

// A protocol's matrix event holds the protocol until the scan has ended:
// the points' protocols run as its subroutines, and its next event comes
// only after the last point. A stop of the scan while a point's protocol
// runs leaves no hold behind when that protocol ends.
TEST_F(SecmMatrix, ProtocolEventHoldsUntilTheScanEnds) {
  TreeNode caller = pool_->AddProtocol("Caller");
  pool_->AddEvent(caller, ProtocolEventKind::Murovelde).payload[47] = 6;  // Matrix
  pool_->AddEvent(caller, ProtocolEventKind::Beep);
  Grid(20.0, 5.0, 2, 2, false, 10.0);
  ASSERT_TRUE(Exec(StrRef::FromC("Caller"), StrVar()));
  ASSERT_GT(RunToEnd(2000), 0);
  ASSERT_EQ(visits.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(visits[i].flag, 4) << i;
  EXPECT_EQ(visits[4].flag, 0);
  EXPECT_FALSE(State_StimBase.externalEvent);

  // The points' protocol now waits half a second after its Beep.
  pool_->AddEvent(pool_->Protocol(1), ProtocolEventKind::Empty, 0, 0.5);
  visits.clear();
  ASSERT_TRUE(Exec(StrRef::FromC("Caller"), StrVar()));
  int32_t polls = 0;
  while (visits.empty() && polls++ < 2000) Poll();
  ASSERT_EQ(visits.size(), 1u);
  ASSERT_TRUE(PointProtocolRunning_SECMScan());
  AbortScan_SECMScan();
  ASSERT_GT(RunToEnd(2000), 0);
  EXPECT_FALSE(State_StimBase.externalEvent);
  EXPECT_EQ(visits.size(), 2u);  // the point's, then the caller's
}

// Started from the window with no protocol running, each point's protocol
// may run to its end inside the call that starts it, as the program's does:
// the point still ends and the next one follows.
TEST_F(SecmMatrix, APointsProtocolThatEndsInsideTheCallEndsThePoint) {
  Hooks_ProtRun run = Hooks_ProtRun_Installed();
  run.execProtocol = ExecToTheEnd;
  InstallHooks_ProtRun(run);
  Grid(20.0, 5.0, 3, 2, false, 10.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Matrix));
  EXPECT_GT(RunToEnd(2000), 0);
  EXPECT_EQ(visits.size(), 6u);
  EXPECT_FALSE(PointProtocolRunning_SECMScan());
}

// Refused starts leave nothing running, each with its own words; a point's
// protocol that is stopped before its end stops the scan instead of leaving
// it waiting for ever.
TEST_F(SecmMatrix, Refusals) {
  struct Case {
    uint8_t mode;
    const char* sequence;
    int32_t xSamples;
    double xSlope;
    double width;
    const char* alert;
    const char* line;
  };
  const Case cases[] = {
      {ScanMode_SECMScan::Matrix, "Nothing", 3, 0.0, 20.0, "Please specify a sequence to run", nullptr},
      {ScanMode_SECMScan::Matrix, "Point", 1, 0.0, 20.0, nullptr,
       "Murovelde: a matrix needs a width and at least 2 points a line."},
      // 100 µm at 0.6: 60 µm, beyond the half range of 50 µm.
      {ScanMode_SECMScan::Matrix, "Point", 3, 0.6, 100.0, "Slope cannot be compensated: piezo out of range!", nullptr},
      // The demonstration's piezo stage reaches 90 µm.
      {ScanMode_SECMScan::FastMatrix, "Point", 3, 0.0, 100.0, "Scan aborted! Piezo out of range!", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alert != nullptr ? c.alert : c.line);
    Reset_Responder();
    std::snprintf(Inputs_SECMScan.sequence, sizeof Inputs_SECMScan.sequence, "%s", c.sequence);
    Grid(c.width, 5.0, c.xSamples, 2, false, 10.0);
    Inputs_SECMScan.xSlope = c.xSlope;
    EXPECT_FALSE(StartScan_SECMScan(c.mode));
    RunToEnd(500);
    EXPECT_EQ(ScanFlag_SECMScan, 0);
    EXPECT_TRUE(visits.empty());
    if (c.alert != nullptr) {
      EXPECT_TRUE(Asked(c.alert));
    }
    if (c.line != nullptr) {
      EXPECT_TRUE(HasLine(c.line));
    }
  }

  Inputs_SECMScan.xSlope = 0.0;
  std::snprintf(Inputs_SECMScan.sequence, sizeof Inputs_SECMScan.sequence, "%s", "Point");
  Grid(20.0, 5.0, 3, 2, false, 10.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Matrix));
  for (int32_t i = 0; i < 200 && !PointProtocolRunning_SECMScan() && ScanFlag_SECMScan != 0; ++i) Poll();
  ASSERT_TRUE(State_StimBase.protocolRunning);
  StopProtocol_ProtRun();
  ASSERT_GT(RunToEnd(100), 0);
  EXPECT_TRUE(HasLine("Murovelde: the point's protocol was stopped."));
  EXPECT_TRUE(visits.empty());
}

// The fast matrix scan returns to its start when it ends by itself; after
// an abort the tip is lifted and the piezos go back to zero instead. The
// emulated piezo stage shows where each ends.
TEST_F(SecmMatrix, FastMatrixEndsAtItsStartOrAtZeroAfterAnAbort) {
  SECM_Demo_SECMGlobal = false;
  Emulated();
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort);
    motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::XPiezo), 5.0);
    motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::YPiezo), 5.0);
    Update_SECM_State_SECMGlobal();
    Grid(20.0, 10.0, 3, 2, false, 10.0);
    ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::FastMatrix));
    bool wentBack = false;
    int32_t polls = 0;
    while ((ScanFlag_SECMScan != 0 || State_StimBase.protocolRunning) && polls++ < 5000) {
      if (abort && visits.size() == 2 && ScanFlag_SECMScan != 30) AbortScan_SECMScan();
      if (ScanFlag_SECMScan >= 15 && ScanFlag_SECMScan <= 18) wentBack = true;
      Poll();
    }
    ASSERT_LT(polls, 5000);
    EXPECT_EQ(wentBack, !abort);
    const double x = Position_SecmPiezoStageEmu(board.stage, 0), y = Position_SecmPiezoStageEmu(board.stage, 1);
    EXPECT_NEAR(x, abort ? 0.0 : 5.0, 0.01);
    EXPECT_NEAR(y, abort ? 0.0 : 5.0, 0.01);
    EXPECT_EQ(visits.size(), abort ? 2u : 6u);
    visits.clear();
  }
}

// Over a tilted sample the tip never goes down before a lateral move has
// ended: with the slope rising along the line the Z piezo is raised in the
// same poll that sends the motor on; on the way back it is lowered only once
// the motor has arrived. The emulated piezo stage shows each command.
TEST_F(SecmMatrix, TipRisesBeforeAndFallsAfterTheMove) {
  SECM_Demo_SECMGlobal = false;
  Emulated();
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  Grid(20.0, 5.0, 3, 2, true, 50.0);
  Inputs_SECMScan.xSlope = 0.1;
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Matrix));
  // Per X move from a point's end: the Z piezo's change in the poll that
  // sent the move, and whether the motor stood at its target when the Z
  // piezo changed.
  struct Move {
    int32_t line;
    double zAtSend;
    bool idleAtZ;
  };
  std::vector<Move> moves;
  int32_t polls = 0;
  bool watching = false;
  double z = 0.0;
  while ((ScanFlag_SECMScan != 0 || State_StimBase.protocolRunning) && polls++ < 20000) {
    const int32_t point = ScanParam_SECMMatrix.point;
    const double before = Position_SecmPiezoStageEmu(board.stage, 2);
    Poll();
    const double after = Position_SecmPiezoStageEmu(board.stage, 2);
    if (ScanParam_SECMMatrix.point == point + 1 && ScanParam_SECMMatrix.point < ScanParam_SECMMatrix.xSamples) {
      moves.push_back({ScanParam_SECMMatrix.line, after - before, false});
      watching = true;
      z = after;
    } else if (watching && after != z) {
      moves.back().idleAtZ = !Moving_SecmPositionerEmu(board.positioner);
      watching = false;
    }
  }
  ASSERT_LT(polls, 20000);
  ASSERT_EQ(moves.size(), 4u);
  for (const Move& m : moves) {
    SCOPED_TRACE(m.line);
    if (m.line == 1) {
      EXPECT_NEAR(m.zAtSend, 1.0, 0.01);  // 10 µm at 0.1, raised with the send
    } else {
      EXPECT_EQ(m.zAtSend, 0.0);
      EXPECT_TRUE(m.idleAtZ);
    }
  }
}

// A matrix over the emulated board's model sample: the input a point's
// protocol reads shows the disk where it lies.
TEST_F(SecmMatrix, EmulatedMatrixShowsTheModelSamplesDisk) {
  SECM_Demo_SECMGlobal = false;
  Emulated();
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  board.diskX = Position_SecmPositionerEmu(board.positioner, 0) / 100.0 + HW_SECMGlobal.direction[0] * 40.0;
  board.diskY = Position_SecmPositionerEmu(board.positioner, 1) / 100.0 + HW_SECMGlobal.direction[1] * 20.0;
  board.diskRadiusUm = 12.0;
  board.diskInput = 2.0f;
  board.adInput = 0.5f;
  Grid(80.0, 40.0, 9, 5, true, 200.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Matrix));
  std::map<std::pair<int16_t, int16_t>, float> inputs;
  size_t seen = 0;
  int32_t polls = 0;
  while ((ScanFlag_SECMScan != 0 || State_StimBase.protocolRunning) && polls++ < 40000) {
    Poll();
    if (visits.size() > seen) {
      seen = visits.size();
      inputs[{visits.back().column, visits.back().row}] = visits.back().input;
    }
  }
  ASSERT_LT(polls, 40000);
  ASSERT_EQ(inputs.size(), 45u);
  // 10 µm a step both ways: the disk covers column 4 of row 2 and its four
  // neighbours, nothing else.
  for (const auto& [at, value] : inputs) {
    const int32_t dx = at.first - 4, dy = at.second - 2;
    const bool onDisk = dx * dx + dy * dy <= 1;
    EXPECT_FLOAT_EQ(value, onDisk ? 2.0f : 0.5f) << at.first << " " << at.second;
  }
}

}  // namespace
