#include "base/TermIO.h"
#include "measure/LockInCalibration.h"
#include "measure/LockInContinuous.h"
#include "measure/LockInSettings.h"
#include "measure/LockInSweep.h"
#include "measure/tests/LockInReference.h"
#include "settings/Setup.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <cstring>
#include <vector>

namespace {

// An acquired sweep in memory: the recorded current of a sine segment and
// the sweep's lock-in traces, as the acquisition engine leaves them.
class LockInSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironment_LockInCalc({0, 10, 0, false});
    InitModule_LockInCalc();
    Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::SineDC);
    Settings_LockInCalc.calibration = static_cast<uint8_t>(LockInCalibrationMode::Manual);
    StimulationRecord& s = pool.AddSequence("Lock", kDt);
    s.usesLockIn = true;
    sequence = pool.Sequence(1);
    StimChannelRecord& da = pool.AddChannel(sequence);
    da.stimOutputKind = 1;
    da.adcInputKind = 1;
    da.linkedChannel = 1;
    da.stimFlags |= LockIn_StimFlags;
    da.sineMode = 2;
    da.sineLockIn = true;
    da.sineCycle = kCycle;
    da.sineAmplitude = kAmplitude;
    da.lockInCount1 = 1;  // the first cycle is skipped
    da.lockInCount2 = 1;
    pool.AddSegment(pool.Channel(1, 1), kDv, 40 * kCycle, SegmentClass::Sine);
    for (int16_t kind : {1, 7}) {
      StimChannelRecord& c = pool.AddChannel(sequence);
      c.adcInputKind = 4;
      c.adcChannel = kind;
      c.linkedChannel = 1;
      pool.AddSegment(pool.Channel(1, Count_Stim(sequence)), 0.0, 40 * kCycle);
    }
    InitModule_Pulsed();
    tree = Define_Tree("LockInSweep.VX", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    TreeNode root = Create_Tree(tree, nullptr);
    series = Create_Tree(tree, Create_Tree(tree, root));
    sweep = Create_Tree(tree, series);
    current = CellCurrent(CellModel{}, kCycle, kDt, 4000, kAmplitude, kDv);
    Trace(current.data(), 4000, 1, 1, 0);
    cm.assign(50, -1.0f);
    Trace(cm.data(), 50, 2, 4, 1);
    average.assign(4000, -1.0f);
    Trace(average.data(), 4000, 3, 4, 7);
  }
  void TearDown() override { Shutdown_Tree(tree); }

  PulsedTrace& Trace(float* samples, int32_t points, int32_t channel, int adcMode, int16_t kind) {
    PulsedTrace& t = *static_cast<PulsedTrace*>(Create_Tree(tree, sweep));
    t.samples = samples;
    t.loadedPoints = t.dataPoints = points;
    t.adChannel = channel;
    t.daChannel = 1;
    t.adcMode = static_cast<char>(adcMode);
    t.sourceNumber = kind;
    t.traceCount = Entries_Tree(sweep);
    t.xInterval = kDt;
    t.timeOffset = 2.0;
    t.averageCount = 1;
    t.amplIndex = 1;
    t.gSeries = 1e-15;
    if (adcMode == 4) t.dataKind = Virtual_DataKind;
    return t;
  }
  const PulsedTrace& TraceAt(int32_t n) const { return *static_cast<const PulsedTrace*>(Get_Tree(sweep, n)); }
  PulsedTrace& Parent() { return *static_cast<PulsedTrace*>(Get_Tree(sweep, 1)); }

  TestPool_Stim pool;
  TreeNode sequence = nullptr;
  Tree tree = nullptr;
  TreeNode series = nullptr, sweep = nullptr;
  std::vector<float> current, cm, average;
};

TEST_F(LockInSweepTest, TheSweepsLockInTracesGetTheirValues) {
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  // 40 averages of one cycle, the skipped first NaN; the trace's other 10
  // points are 0.
  EXPECT_TRUE(std::isnan(cm[0]));
  for (int32_t i = 1; i < 40; ++i) EXPECT_NEAR(cm[static_cast<size_t>(i)], 10e-12, 0.005 * 10e-12) << i;
  for (int32_t i = 40; i < 50; ++i) EXPECT_EQ(cm[static_cast<size_t>(i)], 0.0f) << i;
  const PulsedTrace& t = TraceAt(2);
  EXPECT_STREQ(t.label, "CM_1");
  EXPECT_STREQ(t.yUnit, "F");
  EXPECT_DOUBLE_EQ(t.xInterval, kCycle);
  EXPECT_DOUBLE_EQ(t.timeOffset, 2.0 + kCycle / 2);
  EXPECT_EQ(t.yRange, Settings_LockInCalc.yRange[1]);
  // The Avg trace holds the mean cycle, not the sum of 40.
  const PulsedTrace& a = TraceAt(3);
  EXPECT_EQ(a.loadedPoints, 100);
  double expected = 0;
  for (int32_t c = 1; c < 40; ++c) expected += current[static_cast<size_t>(c * 100 + 25)];
  EXPECT_NEAR(average[25], expected / 39, 1e-15);
  EXPECT_STREQ(a.label, "Avg_1");
  // The parent keeps the means.
  EXPECT_NEAR(TraceAt(1).valueA, 10e-12, 0.005 * 10e-12);
  EXPECT_TRUE(LastResults_LockIn().valid);
}

// A result trace's zero offset is the mean of its values over the zero
// segment its lock-in channel names, not over the trace's trailing zeros;
// without such a segment it stays; the Avg trace takes the parent's.
TEST_F(LockInSweepTest, AResultTracesZeroIsItsMeanOverItsChannelsZeroSegment) {
  Parent().zeroOffset = 3e-12;
  const struct {
    int32_t zeroSegment;
    bool mean;
  } cases[] = {{0, false}, {1, true}, {2, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.zeroSegment);
    AsChannel_Stim(pool.Channel(1, 2))->zeroSegment = k.zeroSegment;
    PulsedTrace& cmTrace = *static_cast<PulsedTrace*>(Get_Tree(sweep, 2));
    cmTrace.zeroOffset = 7.0;
    ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
    double sum = 0;
    for (int32_t i = 1; i < 40; ++i) sum += cm[static_cast<size_t>(i)];
    if (k.mean) {
      EXPECT_NEAR(cmTrace.zeroOffset, sum / 39, 1e-6 * sum / 39);
    } else {
      EXPECT_EQ(cmTrace.zeroOffset, 7.0);
    }
    EXPECT_EQ(TraceAt(3).zeroOffset, 3e-12);
  }
}

TEST_F(LockInSweepTest, NothingIsComputedWithLockInOffOrWithoutALockInWave) {
  Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::Off);
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  EXPECT_EQ(cm[0], -1.0f);
  Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::SineDC);
  AsChannel_Stim(pool.Channel(1, 1))->sineLockIn = false;
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  EXPECT_EQ(cm[0], -1.0f);
}

// The current of a sine segment through the admittance y seen along a
// recording path that scales it by attenuation and delays it by lag degrees;
// the level's current dc is not affected.
std::vector<float> PathCurrent(std::complex<double> y, double dc, double attenuation, double lag, int32_t points) {
  const double omega = 2 * std::numbers::pi / kCycle;
  const std::complex<double> seen = y * std::polar(attenuation, -lag * std::numbers::pi / 180.0);
  std::vector<float> out(static_cast<size_t>(points));
  for (int32_t i = 0; i < points; ++i) {
    const double t = i * kDt;
    out[static_cast<size_t>(i)] =
        static_cast<float>(kAmplitude * (seen.real() * std::sin(omega * t) + seen.imag() * std::cos(omega * t)) + dc);
  }
  return out;
}

std::string* sweepNotebook = nullptr;
void NoteText(StrRef text) { *sweepNotebook += std::string(text.view()); }
void NoteLine() { *sweepNotebook += '\n'; }

// A measured calibration's sweep on a 10 MOhm resistor finds the recording
// path's attenuation and phase; taken over at the end of the series, they
// give the cell behind the same path its values.
TEST_F(LockInSweepTest, AMeasuredCalibrationOnAResistorCorrectsTheCellBehindThePath) {
  std::string lines;
  sweepNotebook = &lines;
  InstallNotebookHooks_TermIO({NoteLine, NoteText, nullptr, nullptr, nullptr});
  Settings_LockInCalc.calibration = static_cast<uint8_t>(LockInCalibrationMode::Measured);
  Settings_LockInCalc.writeFlag = true;
  // Without manual calibration the parent is the current monitor.
  Parent().dataKind |= CurrentMon_DataKind;
  Settings_LockInCalc.cycle = kCycle;
  Settings_LockInCalc.interval = kDt;
  ExecutionMode_LockInCalc = 1;
  CalibrationFlag_LockInCalc = true;
  constexpr double kAttenuation = 0.8, kLag = 10.0, kResistor = 1e-7;
  current = PathCurrent(kResistor, kResistor * kDv, kAttenuation, kLag, 4000);
  Parent().samples = current.data();
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  EXPECT_NEAR(Settings_LockInCalc.intAttenuation, kAttenuation, 1e-4);
  EXPECT_NEAR(Settings_LockInCalc.intPhase, 360.0 - kLag, 0.01);
  EXPECT_NE(lines.find("             LockIn External Calibration:"), std::string::npos) << lines;
  EXPECT_NE(lines.find("External Calibration successful!"), std::string::npos) << lines;
  CheckCalibration_LockInCalc(0);
  EXPECT_TRUE(Critical_LockInCalc.measuredValid);
  EXPECT_FALSE(CalibrationFlag_LockInCalc);

  const CellModel cell;
  const double omega = 2 * std::numbers::pi / kCycle;
  current = PathCurrent(cell.Admittance(omega), cell.DcConductance() * kDv, kAttenuation, kLag, 4000);
  Parent().samples = current.data();
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  for (int32_t i = 1; i < 40; ++i) EXPECT_NEAR(cm[static_cast<size_t>(i)], 10e-12, 0.005 * 10e-12) << i;
  InstallNotebookHooks_TermIO({});
  sweepNotebook = nullptr;
}

// A calibration sweep without a membrane step cannot find the conductance.
TEST_F(LockInSweepTest, ACalibrationSweepOnZeroVoltsFails) {
  ExecutionMode_LockInCalc = 1;
  CalibrationFlag_LockInCalc = true;
  AsSegment_Stim(pool.Segment(1, 1, 1))->voltage = 0.0;
  Settings_LockInCalc.intAttenuation = 0.5;
  EXPECT_FALSE(ComputeSweep_LockIn(series, sweep, sequence));
  EXPECT_EQ(Settings_LockInCalc.intAttenuation, 0.5);
  CheckCalibration_LockInCalc(0);
}

// The report of a sweep: the sums and the phase on one line, then in a
// patch-clamp run the membrane's values of the mode, the amplifier named
// when there are several; a sine on 0 V has no membrane resistance.
TEST_F(LockInSweepTest, TheReportGivesTheMembraneValuesOfTheMode) {
  std::string lines;
  sweepNotebook = &lines;
  InstallNotebookHooks_TermIO({NoteLine, NoteText, nullptr, nullptr, nullptr});
  // Put back however the test ends.
  struct Restore {
    int16_t boards = Settings_Setup.AmplBoards;
    ~Restore() {
      Settings_Setup.AmplBoards = boards;
      InstallNotebookHooks_TermIO({});
      sweepNotebook = nullptr;
    }
  } restore;
  Settings_LockInCalc.writeFlag = true;
  Parent().cSlow = 10e-12;
  Parent().gSeries = 50e-9;
  Parent().amplIndex = 2;
  struct Case {
    const char* what;
    LockInMode mode;
    double level;
    uint8_t runKind;
    int16_t boards;
    std::vector<std::string> membrane;  // the second line's labels in order; none: no second line
    const char* ending;
  } cases[] = {
      {"Sine + DC", LockInMode::SineDC, kDv, 0, 1, {"  RS:", "  RM:", "  CM:"}, "F "},
      {"Sine + DC on 0 V", LockInMode::SineDC, 0.0, 0, 1, {"  RS:", "  RM: (hold=0)   CM:"}, "F "},
      {"two amplifiers", LockInMode::SineDC, kDv, 1, 2, {"  RS:", "  RM:", "  CM:"}, "F   Ampl-2"},
      {"On Cell", LockInMode::OnCell, kDv, 0, 1, {"  GM:", "  CM:"}, "F"},
      {"Piecewise Linear", LockInMode::PiecewiseLinear, kDv, 0, 1, {"  dGS:", "  dGM:", "  dCM:"}, "F"},
      {"electrochemistry", LockInMode::SineDC, kDv, 2, 1, {}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    lines.clear();
    SetEnvironment_LockInCalc({k.runKind, 10, 0, false});
    Settings_LockInCalc.mode = static_cast<uint8_t>(k.mode);
    Settings_Setup.AmplBoards = k.boards;
    AsSegment_Stim(pool.Segment(1, 1, 1))->voltage = k.level;
    PLPhaseComp_LockInCalc = 0;
    ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
    std::vector<std::string> line;
    for (size_t from = 0, to; from < lines.size(); from = to + 1) {
      to = lines.find('\n', from);
      if (to == std::string::npos) to = lines.size();
      if (to > from) line.push_back(lines.substr(from, to - from));
    }
    ASSERT_EQ(line.size(), k.membrane.empty() ? 1u : 2u) << lines;
    EXPECT_EQ(line[0].rfind("  A: ", 0), 0u) << line[0];
    EXPECT_NE(line[0].find("  Phase:"), std::string::npos) << line[0];
    EXPECT_EQ(line[0].back(), '\xA1') << line[0];
    if (k.membrane.empty()) continue;
    size_t at = 0;
    for (const std::string& label : k.membrane) {
      const size_t found = line[1].find(label, at);
      ASSERT_NE(found, std::string::npos) << label << " in " << line[1];
      at = found + label.size();
    }
    EXPECT_EQ(line[1].find("nan"), std::string::npos) << line[1];
    EXPECT_EQ(line[1].substr(line[1].size() - std::strlen(k.ending)), k.ending) << line[1];
  }
}

// In Piecewise Linear mode a request computes the PL values from the cell
// the amplifier's C-slow describes; a PL phase measurement ends there.
TEST_F(LockInSweepTest, APiecewiseLinearRequestComputesThePLValues) {
  struct Case {
    int32_t request;
    bool computed;
  } cases[] = {{2, true}, {1, false}, {0, true}};
  Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::PiecewiseLinear);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.request);
    std::fill(cm.begin(), cm.end(), -1.0f);
    PulsedTrace& parent = Parent();
    parent.cSlow = 10e-12;
    parent.gSeries = 50e-9;
    Critical_LockInCalc.plPhaseValid = false;
    Critical_LockInCalc.plD = 3.0;
    Critical_LockInCalc.plS = 4.0;
    ExtPhase_LockInCalc = 7.0;
    PLPhaseComp_LockInCalc = k.request;
    EXPECT_EQ(ComputeSweep_LockIn(series, sweep, sequence), k.computed);
    const PiecewiseLinearValues pl = PiecewiseLinear_LockInCalc(2 * std::numbers::pi / kCycle * 10e-12, 0.0, 50e-9);
    EXPECT_EQ(PLPhaseComp_LockInCalc, 0);
    EXPECT_DOUBLE_EQ(Critical_LockInCalc.plD, k.request != 0 ? pl.d : 3.0);
    EXPECT_DOUBLE_EQ(Critical_LockInCalc.plS, k.request != 0 ? pl.s : 4.0);
    EXPECT_DOUBLE_EQ(ExtPhase_LockInCalc, k.request != 0 ? pl.phase : 7.0);
    EXPECT_EQ(Critical_LockInCalc.plPhaseValid, k.request != 0);
    EXPECT_EQ(cm[5] != -1.0f && std::isfinite(cm[5]), k.computed) << cm[5];
  }
}

TEST(LockInPiecewiseLinear, ThePhaseAndValuesOfACell) {
  struct Case {
    double omegaC, g0, gs;
    double phase, d, s;
  } cases[] = {
      // Without a membrane conductance: -2 atan(omega C / Gs), into [0, 360].
      {1e-9, 0.0, 1e-9, 270.0, 1.0, 2.0},
      // 2 (atan 1 - atan 1/2) - 180 degrees.
      {1e-9, 1e-9, 1e-9, 2 * (45.0 - 26.56505117707799) + 180.0, 2.0, 5.0},
      {2e-9, 0.0, 1e-9, 360.0 - 2 * 63.43494882292201, 4.0, 5.0},
  };
  for (const Case& k : cases) {
    const PiecewiseLinearValues v = PiecewiseLinear_LockInCalc(k.omegaC, k.g0, k.gs);
    EXPECT_NEAR(v.phase, k.phase, 1e-9) << k.omegaC << " " << k.g0;
    EXPECT_NEAR(v.d, k.d, 1e-12);
    EXPECT_NEAR(v.s, k.s, 1e-12);
  }
}

// Chunk-wise, in blocks that split averages, the lock-in traces get the
// values the sweep computation gives the whole sweep and the Avg trace its
// mean cycle; a trace buffer shorter than the sweep's averages is filled and
// never passed.
TEST_F(LockInSweepTest, BlockByBlockTheTracesGetTheSweepsValues) {
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  const std::vector<float> whole = cm;
  const std::vector<float> wholeCycle(average.begin(), average.begin() + 100);
  struct Case {
    int32_t block, buffer;
  } cases[] = {{300, 4000}, {7, 4000}, {4000, 4000}, {300, 25}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.block) + " " + std::to_string(k.buffer));
    // As the engine leaves the buffers at a sweep's start, with a mark
    // behind a short one.
    std::fill(cm.begin(), cm.end(), std::nanf(""));
    std::fill(cm.begin() + std::min<int32_t>(k.buffer, 50), cm.end(), -1.0f);
    std::fill(average.begin(), average.end(), std::nanf(""));
    ASSERT_TRUE(SetupContinuous_LockInCalc(sequence));
    InitContinuousSweep_LockInCalc(series, sweep, k.buffer);
    for (int32_t start = 0; start < 4000; start += k.block) {
      ComputeChunk_LockInCalc(Get_Tree(sweep, 1), 1, current.data() + start, std::min(k.block, 4000 - start));
    }
    ComputeResults_LockInCalc();
    FinishContinuous_LockInCalc();
    const int32_t held = std::min(k.buffer, 50);
    EXPECT_EQ(TraceAt(2).loadedPoints, held);
    EXPECT_TRUE(std::isnan(cm[0]));
    for (int32_t i = 1; i < std::min(held, 40); ++i)
      EXPECT_EQ(cm[static_cast<size_t>(i)], whole[static_cast<size_t>(i)]) << i;
    for (int32_t i = 40; i < held; ++i) EXPECT_EQ(cm[static_cast<size_t>(i)], 0.0f) << i;
    for (int32_t i = held; i < 50; ++i) EXPECT_EQ(cm[static_cast<size_t>(i)], -1.0f) << i;
    // A short buffer ends the computation where it is full: its mean cycle
    // holds fewer cycles.
    if (k.buffer < 50) continue;
    EXPECT_EQ(TraceAt(3).loadedPoints, 100);
    for (int32_t j = 0; j < 100; ++j)
      EXPECT_FLOAT_EQ(average[static_cast<size_t>(j)], wholeCycle[static_cast<size_t>(j)]) << j;
  }
}

// Chunk-wise with a recorded voltage as the reference: its blocks and the
// parent's arrive in either order, or all of the voltage after the current,
// and the phase of the cell behind a voltage that lags the nominal sine is
// measured all the same; without the recording the nominal sine adds the
// lag.
TEST_F(LockInSweepTest, BlockByBlockTheRecordedVoltageIsTheReference) {
  constexpr double kLag = 20.0 * std::numbers::pi / 180;
  const CellModel cell;
  const double omega = 2 * std::numbers::pi / kCycle;
  const std::complex<double> y = cell.Admittance(omega);
  std::vector<float> voltage(4000);
  for (int32_t i = 0; i < 4000; ++i) {
    const double phase = omega * i * kDt - kLag;
    voltage[size_t(i)] = static_cast<float>(kDv + kAmplitude * std::sin(phase));
    current[size_t(i)] = static_cast<float>(kAmplitude * (y.real() * std::sin(phase) + y.imag() * std::cos(phase)) +
                                            cell.DcConductance() * kDv);
  }
  // A recording without a zero offset: the wave about the segment's level.
  PulsedTrace& vmon = Trace(voltage.data(), 4000, 9, 1, 0);
  vmon.displaySlot = 4;
  const struct {
    const char* name;
    int32_t block;
    bool voltageFirst, voltageLast;
    int32_t count;  // the wave's voltage channel
    double lag;  // degrees the result lags the cell's phase
  } cases[] = {
      {"300, voltage first", 300, true, false, 4, 0.0},
      {"300, current first", 300, false, false, 4, 0.0},
      {"7, voltage first", 7, true, false, 4, 0.0},
      {"whole sweep", 4000, false, false, 4, 0.0},
      {"all the voltage after the current", 300, false, true, 4, 0.0},
      {"no such trace", 300, true, false, 9, 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AsChannel_Stim(pool.Channel(1, 1))->lockInCount3 = c.count;
    Parent().valueD = 999.0;
    ASSERT_TRUE(SetupContinuous_LockInCalc(sequence));
    InitContinuousSweep_LockInCalc(series, sweep, 4000);
    const auto Deliver = [&](int32_t n, const std::vector<float>& samples, int32_t start) {
      ComputeChunk_LockInCalc(Get_Tree(sweep, n), 1, samples.data() + start, std::min(c.block, 4000 - start));
    };
    for (int32_t start = 0; start < 4000; start += c.block) {
      if (c.voltageFirst) Deliver(4, voltage, start);
      Deliver(1, current, start);
      if (!c.voltageFirst && !c.voltageLast) Deliver(4, voltage, start);
    }
    if (c.voltageLast)
      for (int32_t start = 0; start < 4000; start += c.block) Deliver(4, voltage, start);
    ComputeResults_LockInCalc();
    FinishContinuous_LockInCalc();
    const double expected = std::arg(y) * 180 / std::numbers::pi - c.lag;
    EXPECT_NEAR(std::remainder(Parent().valueD - expected, 360.0), 0.0, 0.2);
  }
}

// Two sine segments, the voltage's blocks all after the current's: each
// segment gets only its own points (its first cycle skipped), and the
// values are those of the whole sweep.
TEST_F(LockInSweepTest, BlockByBlockTheRecordedVoltageKeepsEachSegmentsPoints) {
  AsSegment_Stim(Child_Stim(pool.Channel(1, 1), 1))->duration = 20 * kCycle;
  pool.AddSegment(pool.Channel(1, 1), kDv, 20 * kCycle, SegmentClass::Sine);
  std::vector<float> voltage(4000);
  for (int32_t i = 0; i < 4000; ++i)
    voltage[size_t(i)] = static_cast<float>(kDv + kAmplitude * std::sin(2 * std::numbers::pi * i * kDt / kCycle));
  PulsedTrace& vmon = Trace(voltage.data(), 4000, 9, 1, 0);
  vmon.displaySlot = 4;
  AsChannel_Stim(pool.Channel(1, 1))->lockInCount3 = 4;
  ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
  const std::vector<float> whole(cm.begin(), cm.begin() + 40);
  ASSERT_TRUE(std::isnan(whole[0]) && std::isnan(whole[20])) << "each segment skips its first cycle";

  std::fill(cm.begin(), cm.end(), -1.0f);
  ASSERT_TRUE(SetupContinuous_LockInCalc(sequence));
  InitContinuousSweep_LockInCalc(series, sweep, 4000);
  constexpr int32_t kBlock = 300;
  for (int32_t start = 0; start < 4000;) {
    const int32_t end = std::min(start + kBlock, start < 2000 ? 2000 : 4000);
    ComputeChunk_LockInCalc(Get_Tree(sweep, 1), start < 2000 ? 1 : 2, current.data() + start, end - start);
    start = end;
  }
  for (int32_t start = 0; start < 4000; start += kBlock)
    ComputeChunk_LockInCalc(Get_Tree(sweep, 4), 1, voltage.data() + start, std::min(kBlock, 4000 - start));
  ComputeResults_LockInCalc();
  FinishContinuous_LockInCalc();
  for (size_t i = 0; i < 40; ++i) {
    if (std::isnan(whole[i]))
      EXPECT_TRUE(std::isnan(cm[i])) << i;
    else
      EXPECT_NEAR(cm[i], whole[i], 1e-5 * std::fabs(whole[i])) << i;
  }
}

TEST_F(LockInSweepTest, NothingIsComputedChunkWiseWithLockInOff) {
  Settings_LockInCalc.mode = static_cast<uint8_t>(LockInMode::Off);
  EXPECT_FALSE(SetupContinuous_LockInCalc(sequence));
  InitContinuousSweep_LockInCalc(series, sweep, 4000);
  ComputeChunk_LockInCalc(Get_Tree(sweep, 1), 1, current.data(), 4000);
  ComputeResults_LockInCalc();
  EXPECT_EQ(cm[5], -1.0f);
}

// A chunk-wise sweep without the parent its lock-in channels name: nothing
// is computed, and the results say so in the notebook.
TEST_F(LockInSweepTest, AChunkWiseSweepWithoutItsParentSaysSoAndLeavesItsTraces) {
  std::string lines;
  sweepNotebook = &lines;
  InstallNotebookHooks_TermIO({NoteLine, NoteText, nullptr, nullptr, nullptr});
  Parent().adcMode = 4;  // no recorded trace of the linked channel
  ASSERT_TRUE(SetupContinuous_LockInCalc(sequence));
  InitContinuousSweep_LockInCalc(series, sweep, 4000);
  ComputeChunk_LockInCalc(Get_Tree(sweep, 1), 1, current.data(), 4000);
  ComputeResults_LockInCalc();
  FinishContinuous_LockInCalc();
  InstallNotebookHooks_TermIO({});
  sweepNotebook = nullptr;
  EXPECT_EQ(cm[5], -1.0f);
  EXPECT_NE(lines.find("LockIn Error: The selected Parent Trace is not valid."
                       "Please check your settings in the LockIn Configuration dialog"),
            std::string::npos)
      << lines;
}

}  // namespace
