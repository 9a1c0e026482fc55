#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "measure/ChirpContinuous.h"
#include "measure/ChirpModule.h"
#include "measure/ChirpSettings.h"
#include "measure/ChirpSweep.h"
#include "measure/LockInSettings.h"
#include "measure/tests/ChirpReference.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace {

// An acquired sweep in memory: a channel that plays the spectroscopy chirp
// and records the current, and the chirp traces the acquisition made for
// it.
class ChirpSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The emulated converter reads the mean over a sample interval: its
    // sample belongs to the middle of the interval the command was held.
    SampleCorrection_ADMeasure = -0.5;
    Settings_Setup.SpectroscopyOn = true;
    Settings_Setup.SubtractZero = false;
    SetEnvironment_LockInCalc({0, 10, 0, false});
    Reset_ChirpSettings(ChirpSettings_Chirp);
    sequence = SpectroscopySequence_ChirpTest(pool);
    for (int16_t kind : {21, 22, 23}) {
      StimChannelRecord& c = pool.AddChannel(sequence);
      c.adcInputKind = 4;
      c.adcChannel = kind;
      c.linkedChannel = 1;
      pool.AddSegment(pool.Channel(1, Count_Stim(sequence)), 0.0, kPoints * kDt);
    }
    InitModule_Pulsed();
    tree = Define_Tree("ChirpSweep.VX", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    TreeNode root = Create_Tree(tree, nullptr);
    series = Create_Tree(tree, Create_Tree(tree, root));
    sweep = Create_Tree(tree, series);
    average.assign(kN, -1.0f);
    phase.assign(kK, -1.0f);
    admittance.assign(kK, -1.0f);
  }
  void TearDown() override {
    SampleCorrection_ADMeasure = 0.0;
    Shutdown_Tree(tree);
    ReleaseAnalysis_Chirp();
  }

  // The recorded current and the three chirp traces.
  void Record(std::vector<float> samples) {
    current = std::move(samples);
    Trace(current.data(), kPoints, 1, 1, 0);
    Trace(average.data(), kN, 2, 4, 21);
    Trace(phase.data(), kK, 3, 4, 22);
    Trace(admittance.data(), kK, 4, 4, 23);
  }
  PulsedTrace& Trace(float* samples, int32_t points, int32_t channel, int adcMode, int16_t kind) {
    PulsedTrace& t = *static_cast<PulsedTrace*>(Create_Tree(tree, sweep));
    t.samples = samples;
    t.loadedPoints = t.dataPoints = points;
    t.adChannel = channel;
    t.daChannel = 1;
    t.adcMode = static_cast<char>(adcMode);
    t.sourceNumber = kind;
    t.traceCount = t.displaySlot = Entries_Tree(sweep);
    t.xInterval = kDt;
    t.averageCount = 1;
    if (adcMode == 4) t.dataKind = Virtual_DataKind;
    return t;
  }
  const PulsedTrace& TraceAt(int32_t n) const { return *static_cast<const PulsedTrace*>(Get_Tree(sweep, n)); }

  // The spectrum against the admittance y(f), bin by bin.
  template <typename Admittance>
  void ExpectAdmittance(Admittance y, double gainTolerance, double phaseTolerance) {
    for (int32_t i = 0; i < kK; ++i) {
      const std::complex<double> expected = y(BinHz(i + 1));
      EXPECT_NEAR(admittance[static_cast<size_t>(i)] / std::abs(expected), 1.0, gainTolerance) << "bin " << i + 1;
      EXPECT_NEAR(phase[static_cast<size_t>(i)], std::arg(expected) * 180 / std::numbers::pi, phaseTolerance)
          << "bin " << i + 1;
    }
  }

  TestPool_Stim pool;
  TreeNode sequence = nullptr;
  Tree tree = nullptr;
  TreeNode series = nullptr, sweep = nullptr;
  std::vector<float> current, average, phase, admittance;
};

TEST_F(ChirpSweepTest, TheEmulatedBoardsCellGivesItsAdmittancePerBin) {
  const Cell cell;
  Record(EmulatedCurrent(Emulated(cell), Command()));
  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  ExpectAdmittance([&](double hz) { return AsAveraged(cell.Admittance(hz), hz); }, 0.01, 1.0);
  // The spectra: K points from the start frequency in its steps.
  const PulsedTrace& y = TraceAt(4);
  const PulsedTrace& a = TraceAt(2);
  EXPECT_EQ(y.dataPoints, kK);
  EXPECT_DOUBLE_EQ(y.xStart, BinHz(1));
  EXPECT_DOUBLE_EQ(y.xInterval, BinHz(1));
  EXPECT_STREQ(y.xUnit, "Hz");
  EXPECT_TRUE(y.traceFlag) << "the X start applies: the display and the export read sample k at bin k + 1";
  EXPECT_FALSE(a.traceFlag) << "the average keeps its time axis";
  EXPECT_STREQ(y.label, "Chirp_Admit(Y)");
  EXPECT_EQ(y.yRange, ChirpSettings_Chirp.yRangeAdmitY);
  // The two segments skipped are the constant one and the first chirp: the
  // other three chirps are averaged.
  EXPECT_EQ(a.dataPoints, kN);
  EXPECT_EQ(a.averageCount, 3);
  for (int32_t i : {0, 100, 1023}) {
    double sum = 0;
    for (int32_t c = 1; c < kChirps; ++c) sum += current[static_cast<size_t>(kLead + c * kN + i)];
    EXPECT_NEAR(average[static_cast<size_t>(i)], sum / 3, 1e-15) << i;
  }
}

// Switched off, the spectroscopy gives its template and analysis arrays
// back; the next sweep computed makes them again and gives the same spectra.
TEST_F(ChirpSweepTest, TakenDownItsArraysAreFreedAndMadeAgainWhenNeeded) {
  Record(EmulatedCurrent(Emulated(Cell{}), Command()));
  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  EXPECT_EQ(TemplatePoints_Chirp(), kN);
  EXPECT_EQ(AnalysisPoints_Chirp(), kN);
  const std::vector<float> before = admittance;
  Shutdown_Chirp();
  EXPECT_EQ(TemplatePoints_Chirp(), 0);
  EXPECT_EQ(AnalysisPoints_Chirp(), 0);
  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  EXPECT_EQ(AnalysisPoints_Chirp(), kN);
  EXPECT_EQ(admittance, before);
}

TEST_F(ChirpSweepTest, ASyntheticNetworkGivesItsAdmittancePerBin) {
  const Cell network{5e6, 1e9, 33e-12};
  Record(SyntheticCurrent(network, Command()));
  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  ExpectAdmittance([&](double hz) { return AsAveraged(network.Admittance(hz), hz); }, 0.01, 1.0);
}

// The correction trace records a 10 MOhm resistor in the same sweep: its
// transfer function is a flat 1/R, and the cell's spectrum divided by it,
// times the reference factor, is the cell's admittance, the converter's
// own share divided out.
TEST_F(ChirpSweepTest, AReferenceResistorCorrectsToTheCellsAdmittance) {
  const Cell cell;
  Record(EmulatedCurrent(Emulated(cell), Command()));
  Ymp5CellParams resistor;
  resistor.Gseal = 1e-7;
  std::vector<float> reference = EmulatedCurrent(resistor, Command());
  // Recorded without a stimulus channel of its own: no parent itself.
  Trace(reference.data(), kPoints, 1, 1, 0).daChannel = 0;
  ChirpSettings_Chirp.correctionMode = 5;
  ChirpSettings_Chirp.refCorrection = true;
  const struct {
    bool useResistor;
    double resistor;
  } cases[] = {{false, 0.0}, {true, 1e7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.useResistor);
    ChirpSettings_Chirp.refUseResistor = c.useResistor;
    ChirpSettings_Chirp.refResistor = c.resistor;
    ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
    ExpectAdmittance([&](double hz) { return cell.Admittance(hz); }, 0.01, 1.0);
  }
}

std::string* notebook = nullptr;
void NoteText(StrRef text) { *notebook += std::string(text.view()); }
void NoteLine() { *notebook += '\n'; }

TEST_F(ChirpSweepTest, AMissingCorrectionTraceIsReportedAndNothingWritten) {
  Record(EmulatedCurrent(Emulated(Cell{}), Command()));
  std::string lines;
  notebook = &lines;
  InstallNotebookHooks_TermIO({NoteLine, NoteText, nullptr, nullptr, nullptr});
  const struct {
    int32_t count;
    const char* line;
  } cases[] = {{7, "Chirp: correction trace 7 not found."}, {34, "Chirp: correction trace buffer 2 not found."}};
  for (const auto& c : cases) {
    lines.clear();
    ChirpSettings_Chirp.correctionMode = c.count;
    EXPECT_FALSE(ComputeSweep_Chirp(series, sweep, sequence, false));
    EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    EXPECT_EQ(admittance[0], -1.0f);
  }
  InstallNotebookHooks_TermIO({});
  notebook = nullptr;
}

// A sweep recorded chunk by chunk: the pieces arrive in sizes that cut
// chirps anywhere, and the trace keeps only its last piece in memory. The
// chirps summed as they came give the whole sweep's spectra, the zero
// offset measured meanwhile taken off as before.
TEST_F(ChirpSweepTest, ChunkWiseRecordingGivesTheWholeSweepsSpectra) {
  Settings_Setup.SubtractZero = true;
  Record(EmulatedCurrent(Emulated(Cell{}), Command()));
  PulsedTrace& recorded = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  recorded.zeroOffset = 2e-12;
  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  const std::vector<float> wholeAverage = average, wholePhase = phase, wholeAdmittance = admittance;
  const int32_t wholeCount = TraceAt(2).averageCount;
  average.assign(kN, -1.0f);
  phase.assign(kK, -1.0f);
  admittance.assign(kK, -1.0f);

  ASSERT_TRUE(SetupContinuous_Chirp(sequence));
  SweepContinuous_Chirp(series, sweep);
  const std::vector<float> samples = current;
  std::fill(current.begin(), current.end(), std::nanf(""));
  for (int32_t first = 0; first < kPoints; first += 777) {
    const int32_t count = std::min(777, kPoints - first);
    std::copy_n(samples.begin() + first, count, current.begin());
    recorded.loadedPoints = count;
    ChunkContinuous_Chirp(Get_Tree(sweep, 1), first, samples.data() + first, count);
  }
  for (int32_t n = 2; n <= 4; ++n) EXPECT_TRUE(FillsContinuous_Chirp(TraceAt(n))) << n;
  EXPECT_FALSE(FillsContinuous_Chirp(TraceAt(1)));
  ResultsContinuous_Chirp(series, sweep, kPoints);
  FinishContinuous_Chirp();
  EXPECT_EQ(average, wholeAverage);
  EXPECT_EQ(phase, wholePhase);
  EXPECT_EQ(admittance, wholeAdmittance);
  EXPECT_EQ(TraceAt(2).averageCount, wholeCount);
  EXPECT_EQ(TraceAt(4).loadedPoints, kK);
  EXPECT_FALSE(FillsContinuous_Chirp(TraceAt(2))) << "the series ended";
}

// A sweep quit in the middle of its third chirp, read whole or chunk by
// chunk: the average is of the chirps recorded whole, divided by their
// number, not by the chirps planned or with a half chirp counted as one.
TEST_F(ChirpSweepTest, AQuitSweepAveragesOnlyTheChirpsRecordedWhole) {
  Record(SyntheticCurrent(Cell{}, Command()));
  PulsedTrace& recorded = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  const std::vector<float> wholeAverage = average;
  const int32_t lost = 2;  // the third chirp, cut, and the fourth, never played
  const int32_t expectedCount = TraceAt(2).averageCount - lost;
  ASSERT_GE(expectedCount, 1);
  float scale = 0.0f;
  for (float v : wholeAverage) scale = std::max(scale, std::abs(v));
  const int32_t quit = kLead + 2 * kN + kN / 2;
  const auto expectWholeChirps = [&](const char* path) {
    EXPECT_EQ(TraceAt(2).averageCount, expectedCount) << path;
    for (int32_t i = 0; i < kN; i += 7)
      ASSERT_NEAR(average[static_cast<size_t>(i)], wholeAverage[static_cast<size_t>(i)], 1e-3f * scale)
          << path << ", point " << i;
  };

  average.assign(kN, -1.0f);
  recorded.loadedPoints = recorded.dataPoints = quit;
  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  expectWholeChirps("trace ending mid-chirp");

  average.assign(kN, -1.0f);
  recorded.dataPoints = kPoints;
  const std::vector<float> samples = current;
  ASSERT_TRUE(SetupContinuous_Chirp(sequence));
  SweepContinuous_Chirp(series, sweep);
  for (int32_t first = 0; first < quit; first += 777) {
    const int32_t count = std::min(777, quit - first);
    recorded.loadedPoints = count;
    ChunkContinuous_Chirp(Get_Tree(sweep, 1), first, samples.data() + first, count);
  }
  ResultsContinuous_Chirp(series, sweep, kPoints);
  FinishContinuous_Chirp();
  expectWholeChirps("chunk-wise, quit");
}

TEST_F(ChirpSweepTest, NothingIsComputedWithoutSpectroscopy) {
  Record(EmulatedCurrent(Emulated(Cell{}), Command()));
  Settings_Setup.SpectroscopyOn = false;
  EXPECT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  Settings_Setup.SpectroscopyOn = true;
  AsStimulation_Stim(sequence)->usesChirp = false;
  EXPECT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  AsStimulation_Stim(sequence)->usesChirp = true;
  AsChannel_Stim(pool.Channel(1, 1))->stimFlags &= static_cast<uint16_t>(~Spectroscopy_StimFlags);
  EXPECT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  EXPECT_EQ(admittance[0], -1.0f);
  EXPECT_EQ(average[0], -1.0f);
}

TEST_F(ChirpSweepTest, ChirpTracesAreTold) {
  Record(EmulatedCurrent(Emulated(Cell{}), Command()));
  EXPECT_FALSE(IsChirpTrace_Chirp(TraceAt(1)));
  for (int32_t n = 2; n <= 4; ++n) EXPECT_TRUE(IsChirpTrace_Chirp(TraceAt(n))) << n;
}

}  // namespace
