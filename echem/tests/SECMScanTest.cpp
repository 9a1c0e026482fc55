// The scan control and the 2D line scan in the demonstration on the virtual
// clock: the menu's tables, the speed and sample rules, the exposure time,
// a line from start to its stored points, the refusals, the protocol's hold
// and the go back.
#include "echem/SECM2DScan.h"
#include "echem/SECM3DScan.h"
#include "echem/SECMAq.h"
#include "echem/SECMMatrix.h"
#include "echem/SECMMotion.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMBoardEmu.h"
#include "echem/tests/SecmScanFixture.h"
#include "hardware/SecmPiezoStageEmu.h"
#include "hardware/SecmPositionerEmu.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class SecmScan : public SecmScanning {
 protected:
  // A line along XX: 100 µm at `speed` µm/s with `samples` points.
  static void Line(double speed, int32_t samples) {
    Inputs_SECMScan.axisMode = 1;
    Inputs_SECMScan.width = 100.0;
    Inputs_SECMScan.xSamples = samples;
    SetSpeed_SECMScan(speed);
  }

  // Main-loop polls, 10 ms apart, until no scan step is left; the number of
  // polls, or -1 when `limit` passed first.
  static int32_t PollUntilIdle(int32_t limit) {
    for (int32_t n = 1; n <= limit; ++n) {
      AdvanceClock_EmuClock(10'000'000);
      PeriodicTask_SECMProcs();
      if (ScanFlag_SECMScan == 0 && !Scanning_SECMAq()) return n;
    }
    return -1;
  }
};

TEST_F(SecmScan, MenuPositionsAndCodesConvertBothWays) {
  struct Case {
    bool piezo;
    int32_t position;
    uint8_t code;
  };
  const Case cases[] = {{true, 0, 1},   {true, 1, 11},  {true, 2, 2},  {true, 9, 13}, {true, 13, 17},
                        {true, 14, 0},  {false, 9, 17}, {false, 2, 2}, {false, 10, 0}, {false, -1, 0}};
  for (const Case& c : cases) {
    HW_SECMGlobal.hasXYPiezo = c.piezo ? 1 : 0;
    EXPECT_EQ(CodeOfPosition_SECMScan(c.position), c.code) << c.piezo << " " << c.position;
  }
  struct Back {
    bool piezo;
    uint8_t code;
    int32_t position;
  };
  const Back backs[] = {{true, 14, 10}, {false, 14, 0}, {false, 17, 9}, {true, 9, 0}, {true, 12, 0}, {true, 10, 0}};
  for (const Back& b : backs) {
    HW_SECMGlobal.hasXYPiezo = b.piezo ? 1 : 0;
    EXPECT_EQ(PositionOfCode_SECMScan(b.code), b.position) << b.piezo << " " << int(b.code);
  }
}

TEST_F(SecmScan, SpeedSampleAndExposureRules) {
  MinSpeed_SECMScan = 0.001;
  const std::pair<double, double> speeds[] = {{0.0, 0.001}, {-0.0001, -0.001}, {-10.0, -10.0}, {0.002, 0.002}};
  for (const auto& [entered, kept] : speeds) {
    SetSpeed_SECMScan(entered);
    EXPECT_EQ(SpeedAndDirection_SECMScan, kept) << entered;
  }
  // 100 µm at 0.0025 µm a step: 0.5 µm spacing fits, 100 / 199 does not.
  Inputs_SECMScan.axisMode = 1;
  Inputs_SECMScan.width = 100.0;
  const std::pair<int32_t, int32_t> samples[] = {{201, 201}, {200, 201}, {2, 2}, {1001, 1001}};
  for (const auto& [entered, fitted] : samples) EXPECT_EQ(FitXSamples_SECMScan(entered, 100000), fitted) << entered;
  EXPECT_EQ(GetXSamplesDown_SECMScan(200), 161u);
  EXPECT_EQ(GetXSamplesDown_SECMScan(1001), 1001u);

  // 3D, alternate lines of 100 µm at 10 µm/s: 10 s a line.
  Inputs_SECMScan.alternate = true;
  SetSpeed_SECMScan(10.0);
  const std::pair<int32_t, std::pair<double, const char*>> exposures[] = {{15, {2.5, "min"}}, {12, {120.0, "s"}}};
  for (const auto& [lines, shown] : exposures) {
    Inputs_SECMScan.ySamples = lines;
    double value = 0.0;
    const char* unit = "";
    EXPECT_TRUE(ExposureTime_SECMScan(ScanMode_SECMScan::Raster3D, value, unit));
    EXPECT_DOUBLE_EQ(value, shown.first);
    EXPECT_STREQ(unit, shown.second);
  }
  double value = 0.0;
  const char* unit = "";
  EXPECT_FALSE(ExposureTime_SECMScan(ScanMode_SECMScan::Line2D, value, unit));
  EXPECT_DOUBLE_EQ(value, 120.0);
}

// A reserved sweep holds NaN until its points come; points outside it are
// refused, as are sweeps beyond the series' count.
TEST_F(SecmScan, SweepsAreReservedAndWritesStayInside) {
  ASSERT_TRUE(Execute_SECMAq(2, 1001, 1, "m"));
  EXPECT_TRUE(State_StimBase.scanAcquiring);
  EXPECT_TRUE(std::isnan(ReadTrace_SECMAq(1, 2, 1000)));
  const struct {
    int32_t sweep, trace, point;
    bool ok;
  } writes[] = {{1, 1, 0, true}, {1, 2, 1000, true}, {1, 1, 1001, false}, {1, 1, -1, false},
                {1, 3, 0, false}, {2, 1, 0, false},   {0, 1, 0, false}};
  for (const auto& w : writes)
    EXPECT_EQ(WriteToTrace_SECMAq(1.5, w.sweep, w.trace, w.point), w.ok) << w.sweep << w.trace << " " << w.point;
  EXPECT_EQ(ReadTrace_SECMAq(1, 2, 1000), 1.5);
  // A drain brings two points (the demonstration's buffer): one that would
  // land past either end of the trace refuses the batch after the points
  // inside, and never writes outside.
  const struct {
    int32_t at, step, room, stored, next;
  } drains[] = {{0, 1, 5, 2, 2}, {1000, -1, 5, 2, 998}, {1000, 1, 5, -1, 1001}, {0, -1, 5, -1, -1},
                {1001, 1, 5, -1, 1001}, {-1, -1, 5, -1, -1},  {10, 1, 1, 1, 11}};
  const uint8_t kinds[3] = {0, 5, 6};
  for (const auto& d : drains) {
    int32_t at = d.at;
    EXPECT_EQ(DrainBuffer_SECMAq(1, at, d.step, d.room, kinds, 2), d.stored) << d.at << " " << d.step;
    EXPECT_EQ(at, d.next) << d.at << " " << d.step;
  }
  EXPECT_FALSE(CreateNextSweep_SECMAq(2));
  EXPECT_FALSE(Execute_SECMAq(1, 10, 1, "m"));
  EXPECT_TRUE(HasLine("Cannot start a Scan while processing another one!"));
  Stop_SECMAq();
  EXPECT_FALSE(State_StimBase.acquiring);
  State_StimBase.acquiring = true;
  EXPECT_FALSE(Execute_SECMAq(1, 10, 1, "m"));
  EXPECT_TRUE(HasLine("Cannot start a Scan while acquiring!"));
}

// A demonstration line of 1001 points stores every point, in the axis's
// direction whatever the speed's sign, well within 600 polls, and ends with
// a reset record and the speed default the demonstration could not tell.
// A sweep along a length runs over the distance a point; along time it
// keeps the time a point.
TEST_F(SecmScan, SweepsAlongALengthRunOverTheDistanceAPoint) {
  struct Case {
    uint8_t mode, axis;
    int32_t samples;
    double xInterval;
    const char* unit;
  };
  namespace M = ScanMode_SECMScan;
  for (const Case& c : {Case{M::Line2D, 1, 101, 1e-6, "m"}, Case{M::Line2D, 0, 101, 0.0, "s"},
                        Case{M::Raster3D, 1, 21, 5e-6, "m"}}) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.axis));
    InitModule_SECMScan();
    Line(10.0, c.samples);
    Inputs_SECMScan.axisMode = c.axis;
    Inputs_SECMScan.ySamples = 3;
    ASSERT_TRUE(StartScan_SECMScan(c.mode));
    ASSERT_GT(PollUntilIdle(20000), 0);
    EXPECT_NEAR(Series_SECMAq.xInterval, c.xInterval, 1e-15);
    EXPECT_STREQ(Series_SECMAq.xUnit, c.unit);
  }
}

TEST_F(SecmScan, DemonstrationLineCompletes) {
  for (const double speed : {10.0, -10.0}) {
    SCOPED_TRACE(speed);
    InitModule_SECMScan();
    SECMSettings_SECMGlobal.defaultSpeed = 500.0;
    Line(speed, 1001);
    ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Line2D));
    EXPECT_TRUE(HasLine("--> 2D Scan started"));
    PeriodicTask_SECMProcs();
    const int32_t first = speed > 0 ? 0 : 1000, last = speed > 0 ? 1000 : 0;
    EXPECT_FALSE(std::isnan(ReadTrace_SECMAq(1, 1, first)));
    EXPECT_TRUE(std::isnan(ReadTrace_SECMAq(1, 1, last)));
    // Reading steps never wait: a poll that reads takes no time of its own.
    int32_t polls = 1;
    while (ScanFlag_SECMScan == 1 && polls < 600) {
      AdvanceClock_EmuClock(10'000'000);
      const double before = Seconds();
      PeriodicTask_SECMProcs();
      ++polls;
      if (ScanFlag_SECMScan == 1) {
        ASSERT_EQ(Seconds(), before) << polls;
      }
    }
    const int32_t rest = PollUntilIdle(600 - polls);
    ASSERT_GT(rest, 0);
    EXPECT_EQ(ScanParam_SECM2DScan.pointsStored, 1001);
    EXPECT_EQ(Series_SECMAq.sweeps.size(), 1u);
    for (int32_t i = 0; i < 1001; ++i) ASSERT_FALSE(std::isnan(ReadTrace_SECMAq(1, 1, i))) << i;
    EXPECT_EQ(ScanParams_SECMProcs.mode, 0);
    EXPECT_EQ(ScanParams_SECMProcs.xAxis, 1);
    EXPECT_EQ(ScanParams_SECMProcs.regulationInput, 4);
    EXPECT_EQ(SECMSettings_SECMGlobal.defaultSpeed, 500.0);
    EXPECT_FALSE(State_StimBase.scanAcquiring);
  }
}

// Refused starts leave no scan behind: a second start while a line runs,
// a line of one point, more points than the speed or the Z piezo's bits
// allow (the count is lowered), a mode that is not built.
TEST_F(SecmScan, RefusedStarts) {
  Line(10.0, 1001);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Line2D));
  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::Line2D));
  EXPECT_TRUE(HasLine("Cannot start a scan while another one is running! "));
  EXPECT_EQ(ScanFlag_SECMScan, 1);
  AbortScan_SECMScan();
  EXPECT_TRUE(AbortedByUser_SECMScan);
  EXPECT_EQ(ScanFlag_SECMScan, 0);

  Line(10.0, 1);
  StartScan_SECMScan(ScanMode_SECMScan::Line2D);
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_FALSE(Scanning_SECMAq());
  EXPECT_TRUE(HasLine("Murovelde: a line needs a width and at least 2 points."));

  Line(10.0, 2000);
  StartScan_SECMScan(ScanMode_SECMScan::Line2D);
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_EQ(Inputs_SECMScan.xSamples, 1001);
  EXPECT_TRUE(HasLine("Murovelde: too many samples. Max samples = 1001"));

  // 10 µm of the Z piezo: no more points than its bits resolve (3278, fitted
  // to the spacing).
  Inputs_SECMScan.axisMode = 4;
  Inputs_SECMScan.width = 10.0;
  Inputs_SECMScan.xSamples = 5000;
  SetSpeed_SECMScan(0.1);
  StartScan_SECMScan(ScanMode_SECMScan::Line2D);
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  const uint32_t resolved = GetXSamplesDown_SECMScan(3278);
  EXPECT_GT(resolved, 3000u);
  EXPECT_EQ(Inputs_SECMScan.xSamples, static_cast<int32_t>(resolved));
  EXPECT_TRUE(Asked("Murovelde: too many samples (bit resolution). Max samples = " + std::to_string(resolved)));

  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::TriggeredTipDown));
  EXPECT_FALSE(Scanning_SECMAq());
  EXPECT_TRUE(HasLine("Murovelde: this scan mode is not available."));
}

// A protocol's 2D event holds the protocol until the line has ended and its
// go back has brought the probe to the start; the steps never wait.
TEST_F(SecmScan, ProtocolEventHoldsUntilTheGoBackEnds) {
  Line(10.0, 101);
  uint8_t payload[256] = {};
  payload[46] = 1;  // back to the start afterwards
  payload[47] = 3;  // 2D-Scan
  const double x = xx_sollpos_SECMGlobal;
  ASSERT_TRUE(SECM_Event_SECMProcs(payload));
  EXPECT_TRUE(State_StimBase.externalEvent);
  EXPECT_TRUE(GoBackWaiting_SECMGlobal);
  bool sawGoBack = false;
  int32_t polls = 0;
  while (State_StimBase.externalEvent && polls < 2000) {
    AdvanceClock_EmuClock(10'000'000);
    PeriodicTask_SECMProcs();
    if (ScanFlag_SECMScan >= 16 && ScanFlag_SECMScan <= 18) sawGoBack = true;
    ++polls;
  }
  EXPECT_LT(polls, 2000);
  EXPECT_TRUE(sawGoBack);
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_FALSE(GoBackWaiting_SECMGlobal);
  EXPECT_FALSE(State_StimBase.scanAcquiring);
  EXPECT_EQ(xx_sollpos_SECMGlobal, x);  // no drive to the line's end
}

// Without a go back the line's end move waits for the axis to settle as a
// state of its own, and the protocol goes on once it was sent.
TEST_F(SecmScan, EndMoveIsAPolledWait) {
  Line(10.0, 101);
  uint8_t payload[256] = {};
  payload[47] = 3;
  const double x = xx_sollpos_SECMGlobal;
  ASSERT_TRUE(SECM_Event_SECMProcs(payload));
  while (ScanFlag_SECMScan == 1) PeriodicTask_SECMProcs();
  EXPECT_EQ(ScanFlag_SECMScan, 19);
  EXPECT_TRUE(State_StimBase.externalEvent);
  const double stopped = Seconds();
  for (int32_t i = 0; i < 100; ++i) PeriodicTask_SECMProcs();
  EXPECT_EQ(Seconds(), stopped);
  EXPECT_EQ(ScanFlag_SECMScan, 19);
  AdvanceClock_EmuClock(500'000'000);
  PeriodicTask_SECMProcs();
  EXPECT_EQ(ScanFlag_SECMScan, 0);
  EXPECT_FALSE(State_StimBase.externalEvent);
  // The line itself was sent one point spacing past its end.
  EXPECT_DOUBLE_EQ(xx_sollpos_SECMGlobal, x + 100.0);
}

// A go back in the demonstration keeps the saved default speed: the
// demonstration's controller tells 0.
TEST_F(SecmScan, GoBackKeepsTheDefaultSpeed) {
  SECMSettings_SECMGlobal.defaultSpeed = 500.0;
  Line(10.0, 101);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Line2D));
  ASSERT_GT(PollUntilIdle(600), 0);
  ASSERT_TRUE(GoBackEnabled_SECMScan());
  GoBack_SECMScan();
  EXPECT_EQ(ScanFlag_SECMScan, 16);
  ASSERT_GT(PollUntilIdle(2000), 0);
  EXPECT_EQ(SECMSettings_SECMGlobal.defaultSpeed, 500.0);
  EXPECT_FALSE(GoBackEnabled_SECMScan());
}

// The series stored during a line carries the line's record; after it, the
// probe's position on a reset record.
TEST_F(SecmScan, SeriesRecordFollowsTheScan) {
  Line(-10.0, 101);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Line2D));
  SecmScanRecord r;
  SeriesParams_SECMScan(r);
  EXPECT_EQ(r.mode, 2);
  EXPECT_EQ(r.xAxis, 1);
  EXPECT_DOUBLE_EQ(r.xIncrement, 1e-6);
  EXPECT_DOUBLE_EQ(r.speed, -10e-6);
  StopScan_SECMScan();
  SeriesParams_SECMScan(r);
  EXPECT_EQ(r.mode, 0);
  EXPECT_EQ(r.regulationInput, 4);
}

// Raster and depth scans in the demonstration: every line is a sweep whose
// points are stored in the XX axis's order, back-and-forth lines filling
// theirs from the far end; each line's wait is a state the main loop polls.
TEST_F(SecmScan, RasterLinesAreStoredInAxisOrder) {
  struct Case {
    uint8_t mode;
    bool alternate;
    double speed;
  };
  const Case cases[] = {{ScanMode_SECMScan::Raster3D, true, 10.0},
                        {ScanMode_SECMScan::Raster3D, false, -10.0},
                        {ScanMode_SECMScan::Depth, true, 10.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.alternate << " " << c.speed);
    InitModule_SECMScan();
    Inputs_SECMScan.width = 100.0;
    Inputs_SECMScan.height = 20.0;
    Inputs_SECMScan.xSamples = 11;
    Inputs_SECMScan.ySamples = 3;
    Inputs_SECMScan.alternate = c.alternate;
    Inputs_SECMScan.lineWait = 2.0;
    SetSpeed_SECMScan(c.speed);
    const double yy = yy_sollpos_SECMGlobal, zz = zz_sollpos_SECMGlobal;
    ASSERT_TRUE(StartScan_SECMScan(c.mode));
    std::vector<int32_t> firstPoints;  // per line, the point its first batch filled
    int32_t polls = 0, waiting = 0;
    double stepped = 0.0;  // how far the stepped axis went from its start
    while ((ScanFlag_SECMScan != 0 || Scanning_SECMAq()) && polls < 3000) {
      const int32_t line = ScanParam_SECM3DScan.line;
      const bool reading = ScanFlag_SECMScan == 2 && ScanParam_SECM3DScan.pointsStored == 0;
      if (ScanFlag_SECMScan == 5) ++waiting;
      AdvanceClock_EmuClock(10'000'000);
      PeriodicTask_SECMProcs();
      ++polls;
      stepped = std::max(stepped, c.mode == ScanMode_SECMScan::Depth ? zz - zz_sollpos_SECMGlobal
                                                                     : yy_sollpos_SECMGlobal - yy);
      if (reading && ScanParam_SECM3DScan.pointsStored > 0) {
        firstPoints.push_back(std::isnan(ReadTrace_SECMAq(line + 1, 1, 0)) ? 10 : 0);
      }
    }
    ASSERT_LT(polls, 3000);
    // Two seconds of line wait before each of three lines, 10 ms a poll.
    EXPECT_GE(waiting, 3 * 199);
    ASSERT_EQ(Series_SECMAq.sweeps.size(), 3u);
    for (int32_t line = 1; line <= 3; ++line)
      for (int32_t i = 0; i < 11; ++i) EXPECT_FALSE(std::isnan(ReadTrace_SECMAq(line, 1, i))) << line << " " << i;
    const std::vector<int32_t> forward = c.speed > 0 ? std::vector<int32_t>{0, 0, 0} : std::vector<int32_t>{10, 10, 10};
    const std::vector<int32_t> expected = c.alternate ? std::vector<int32_t>{0, 10, 0} : forward;
    EXPECT_EQ(firstPoints, expected);
    // The stepped axis went 10 µm a line: up along YY, down along ZZ.
    EXPECT_DOUBLE_EQ(stepped, 20.0);
    EXPECT_FALSE(State_StimBase.scanAcquiring);
  }
}

// A step number a mode does not know is told once, not on every poll, and
// again once it changes.
TEST_F(SecmScan, UnknownStepIsToldOnce) {
  const struct {
    uint8_t mode;
    int16_t flag;
    const char* line;
  } cases[] = {{ScanMode_SECMScan::Line2D, 14, "Murovelde 2D: unknown scan flag: 14"},
               {ScanMode_SECMScan::Raster3D, 14, "3D Scan: unknown scan flag: 14"},
               {ScanMode_SECMScan::Depth, 15, "Depth Scan: unknown scan flag: 15"},
               {ScanMode_SECMScan::Matrix, 7, "Matrix Scan: unknown scan flag: 7"},
               {ScanMode_SECMScan::FastMatrix, 8, "Fast Matrix Scan: unknown scan flag: 8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    InitModule_SECMScan();
    ScanParam_SECMScan.mode = c.mode;
    ScanParam_SECM3DScan.depth = c.mode == ScanMode_SECMScan::Depth;
    ScanParam_SECMMatrix.fast = c.mode == ScanMode_SECMScan::FastMatrix;
    ScanFlag_SECMScan = c.flag;
    for (int32_t i = 0; i < 3; ++i) DoScan_SECMScan();
    EXPECT_EQ(std::count(notebook_->lines.begin(), notebook_->lines.end(), c.line), 1);
    ScanFlag_SECMScan = 0;
  }
}

// Refused raster starts: a single line, too fine a spacing for the counter.
TEST_F(SecmScan, RasterRefusals) {
  Inputs_SECMScan.width = 100.0;
  Inputs_SECMScan.xSamples = 11;
  Inputs_SECMScan.ySamples = 1;
  SetSpeed_SECMScan(10.0);
  EXPECT_FALSE(StartScan_SECMScan(ScanMode_SECMScan::Raster3D));
  EXPECT_FALSE(Scanning_SECMAq());
  EXPECT_TRUE(HasLine("Murovelde: a scan needs a width and at least 2 points and 2 lines."));

  HW_SECMGlobal.encoderResolution = 0.1;
  Inputs_SECMScan.width = 0.5;
  Inputs_SECMScan.ySamples = 2;
  SetSpeed_SECMScan(1.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Raster3D));
  EXPECT_GT(PollUntilIdle(600), 0);
  EXPECT_TRUE(Asked("Desired resolution is too low"));
}

}  // namespace

namespace {

// A raster scan on the emulated instrument over the model sample: the disk
// of higher current shows where it lies under the probe, centred within one
// step on every line it crosses, the back-and-forth lines stored in the XX
// axis's order as the others.
TEST_F(SecmScan, EmulatedRasterShowsTheModelSamplesDisk) {
  ASSERT_NO_FATAL_FAILURE(EmulatedScanBoard());
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  // The disk 50 µm along XX and 20 µm along YY from the start, in the
  // stage's own directions.
  board.diskX = OnStage_SecmPositionerEmu(board.positioner, 0) / 100.0 + HW_SECMGlobal.direction[0] * 50.0;
  board.diskY = OnStage_SecmPositionerEmu(board.positioner, 1) / 100.0 + HW_SECMGlobal.direction[1] * 20.0;
  board.diskRadiusUm = 15.0;
  board.diskInput = 2.0f;
  Inputs_SECMScan.width = 100.0;
  Inputs_SECMScan.height = 40.0;
  Inputs_SECMScan.xSamples = 21;
  Inputs_SECMScan.ySamples = 9;
  Inputs_SECMScan.alternate = true;
  SetSpeed_SECMScan(50.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Raster3D));
  int32_t polls = 0;
  while ((ScanFlag_SECMScan != 0 || Scanning_SECMAq()) && polls < 4000) {
    AdvanceClock_EmuClock(10'000'000);
    PeriodicTask_SECMProcs();
    ++polls;
  }
  ASSERT_LT(polls, 4000);
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 9u);
  // 5 µm a step: the disk spans XX 35 to 65 µm (points 7 to 13) and YY 5
  // to 35 µm (lines 1 to 7, from 0).
  double sumX = 0.0, sumY = 0.0;
  int32_t onDisk = 0;
  for (int32_t line = 0; line < 9; ++line) {
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < 21; ++i) {
      const double v = ReadTrace_SECMAq(line + 1, 1, i);
      ASSERT_FALSE(std::isnan(v)) << line << " " << i;
      if (v < 1.0) continue;
      if (first < 0) first = i;
      EXPECT_EQ(last, first < i ? i - 1 : -1) << "the disk's points of line " << line << " lie together";
      last = i;
      sumX += i;
      sumY += line;
      ++onDisk;
    }
    if (line < 1 || line > 7) {
      EXPECT_EQ(first, -1) << line;
    } else if (line >= 2 && line <= 6) {
      ASSERT_GE(first, 0) << line;
      EXPECT_NEAR((first + last) / 2.0, 10.0, 1.0) << line;
    }
  }
  ASSERT_GT(onDisk, 0);
  EXPECT_NEAR(sumX / onDisk, 10.0, 1.0);
  EXPECT_NEAR(sumY / onDisk, 4.0, 1.0);
}

// A tilted sample: a correction that raises the tip is made before the
// lateral move, one that lowers it only once the move has ended, so the tip
// never comes down onto the sample on its way. Two lines of 100 µm along
// XX, 20 µm apart along YY on the emulated stage, the way back to the
// line's start measured from where the line ended (not from the last
// position refresh). Each relaxation of the Z piezo is told by the step that
// follows it: 7 the move back to the line's start, 8 the step along YY (XX
// has arrived), 5 the line (YY has arrived).
struct TiltRelax {
  int16_t next;
  double distance;  // µm, up positive
};
struct TiltCase {
  double xSlope, ySlope;
  std::vector<TiltRelax> relaxes;
};
void PrintTo(const TiltCase& c, std::ostream* os) { *os << "slopes " << c.xSlope << " " << c.ySlope; }
class SecmTiltedRaster : public SecmScan, public testing::WithParamInterface<TiltCase> {};

TEST_P(SecmTiltedRaster, RaisesTheTipBeforeAMoveAndLowersItAfter) {
  const TiltCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(EmulatedScanBoard());
  Inputs_SECMScan.width = 100.0;
  Inputs_SECMScan.height = 20.0;
  Inputs_SECMScan.xSamples = 11;
  Inputs_SECMScan.ySamples = 2;
  Inputs_SECMScan.alternate = false;
  Inputs_SECMScan.lineWait = 0.0;
  Inputs_SECMScan.xSlope = c.xSlope;
  Inputs_SECMScan.ySlope = c.ySlope;
  SetSpeed_SECMScan(50.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Raster3D));
  std::vector<TiltRelax> seen;
  int32_t polls = 0;
  while ((ScanFlag_SECMScan != 0 || Scanning_SECMAq()) && polls < 4000) {
    const bool relaxing = RelaxPiezoIsRunning_SECMGlobal;
    const double z = relaxing ? 0.0 : piezo_get_z_pos_SECMGlobal();
    AdvanceClock_EmuClock(10'000'000);
    PeriodicTask_SECMProcs();
    ++polls;
    if (!relaxing && RelaxPiezoIsRunning_SECMGlobal) seen.push_back({ScanFlag_SECMScan, relax_end_pos_SECMGlobal - z});
  }
  ASSERT_LT(polls, 4000);
  ASSERT_EQ(seen.size(), c.relaxes.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].next, c.relaxes[i].next) << i;
    EXPECT_NEAR(seen[i].distance, c.relaxes[i].distance, 0.1) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Slopes, SecmTiltedRaster,
    testing::Values(TiltCase{-0.01, 0.05, {{7, 1.0}, {8, 1.0}}},    // uphill both ways: raised before each move
                    TiltCase{0.01, -0.05, {{8, -1.0}, {5, -1.0}}},  // downhill both ways: lowered after each
                    TiltCase{0.01, 0.1, {{8, 1.0}}}));              // down 1 µm once XX is there, up 2 µm before YY

// A second cycle follows the first: the tip goes up to the top of the Z
// piezo's travel, the first cycle's series ends and the lines run again
// into a series of their own.
TEST_F(SecmScan, RasterCyclesRunOneAfterTheOther) {
  Inputs_SECMScan.width = 100.0;
  Inputs_SECMScan.height = 20.0;
  Inputs_SECMScan.xSamples = 11;
  Inputs_SECMScan.ySamples = 2;
  SetSpeed_SECMScan(50.0);
  ASSERT_TRUE(StartScan_SECMScan(ScanMode_SECMScan::Raster3D));
  // The scan control starts one cycle; a second is asked for once the first
  // has begun.
  ScanParam_SECM3DScan.cycles = 2;
  ASSERT_GT(PollUntilIdle(6000), 0);
  EXPECT_TRUE(HasLine("Cycle   2 of   2"));
  EXPECT_EQ(ScanParam_SECM3DScan.cycle, 2);
  EXPECT_EQ(std::count(notebook_->lines.begin(), notebook_->lines.end(), "     Line Scan   2 of   2"), 2);
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 2u);
  for (int32_t line = 1; line <= 2; ++line)
    for (int32_t i = 0; i < 11; ++i) EXPECT_FALSE(std::isnan(ReadTrace_SECMAq(line, 1, i))) << line << " " << i;
  EXPECT_FALSE(State_StimBase.scanAcquiring);
}

}  // namespace
