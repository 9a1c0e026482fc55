#include "base/TermIO.h"
#include "measure/LockInBlock.h"
#include "measure/LockInCalibration.h"
#include "measure/LockInOffline.h"
#include "measure/LockInSettings.h"
#include "measure/LockInSweep.h"
#include "measure/LockInWave.h"
#include "measure/tests/LockInReference.h"
#include "settings/Setup.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/Tree.h"
#include "tree/TreeTools.h"
#include "tree/AmplTree.h"
#include "tree/tests/DataFileTestSupport.h"
#include "y5/Y5StateFile.h"
#include "y5/Y5Types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

namespace {

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

constexpr int32_t kPoints = 4000;
constexpr auto kCM = static_cast<int32_t>(LockInTraceKind::CM);
constexpr auto kRealY = static_cast<int32_t>(LockInTraceKind::RealY);
constexpr auto kImagY = static_cast<int32_t>(LockInTraceKind::ImagY);
constexpr auto kDC = static_cast<int32_t>(LockInTraceKind::DC);
constexpr auto kGM = static_cast<int32_t>(LockInTraceKind::GM);

std::vector<std::string> alerts;
std::string noted;
void RecordAlert(StrRef text) { alerts.emplace_back(text.view()); }
void NoteText(StrRef text) { noted += std::string(text.view()); }
void NoteLine() { noted += '\n'; }

// Stored data to recompute: a series of one sweep whose recorded current of
// a 1 kHz lock-in sine on the reference cell is in the data file, its
// samples held in memory, and whose sequence links a lock-in channel to it.
class LockInOfflineTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    SetEnvironment_LockInCalc({0, 10, 0, false});
    InitModule_LockInCalc();
    LockInSettings& s = Settings_LockInCalc;
    s.mode = static_cast<uint8_t>(LockInMode::SineDC);
    s.calibration = static_cast<uint8_t>(LockInCalibrationMode::Manual);
    s.manualPhaseShift = 0.0;
    s.manualAttenuation = 1.0;
    s.writeFlag = false;
    std::fill(std::begin(s.create), std::end(s.create), false);
    StimulationRecord& seq = pool.AddSequence("Lock", kDt);
    seq.usesLockIn = true;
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
    da.lockInCount1 = 1;
    da.lockInCount2 = 1;
    pool.AddSegment(pool.Channel(1, 1), kDv, 40 * kCycle, SegmentClass::Sine);
    // The acquisition's Real(Y) channel, computed from channel 1.
    StimChannelRecord& realY = pool.AddChannel(sequence);
    realY.adcInputKind = 4;
    realY.adcChannel = kRealY;
    realY.linkedChannel = 1;
    pool.AddSegment(pool.Channel(1, 2), 0.0, 40 * kCycle);

    series = NewSeries();
    sweep = NewSweep(series);
    parent = NewTrace(sweep, CellCurrent(cell, kCycle, kDt, kPoints, kAmplitude, kDv), 2, 1.0);
    PulsedTrace& p = T(parent);
    p.adcMode = 1;
    p.adChannel = p.daChannel = 1;
    p.xInterval = kDt;
    p.displaySlot = p.traceCount = 1;
    p.amplIndex = 1;
    p.gSeries = 1e-15;
    p.dataKind = 1 | CurrentMon_DataKind;
    std::strcpy(p.label, "Imon");
    ASSERT_TRUE(StoreTrace_DataFile(parent, false, false, true));
    alerts.clear();
    noted.clear();
    InstallAlerts_LockInWave({RecordAlert, nullptr, nullptr});
    InstallNotebookHooks_TermIO({NoteLine, NoteText, nullptr, nullptr, nullptr});
    subtractZero = Settings_Setup.SubtractZero;
    subtractLeak = Settings_Setup.SubtractLeak;
    Settings_Setup.SubtractZero = Settings_Setup.SubtractLeak = false;
  }
  void TearDown() override {
    State_StimBase.markedOnly = false;
    Settings_Setup.SubtractZero = subtractZero;
    Settings_Setup.SubtractLeak = subtractLeak;
    InstallAlerts_LockInWave({});
    InstallNotebookHooks_TermIO({});
    DataSetTest::TearDown();
  }

  StimChannelRecord& Wave() const { return *AsChannel_Stim(pool.Channel(1, 1)); }

  // A stored trace of the sweep beside the parent, with its trace count.
  TreeNode AddStored(const std::vector<float>& samples, int32_t count, uint16_t kind) {
    TreeNode node = NewTrace(sweep, samples, 2, 1.0);
    PulsedTrace& t = T(node);
    t.adcMode = 1;
    t.adChannel = 1 + count;
    t.xInterval = kDt;
    t.displaySlot = t.traceCount = count;
    t.amplIndex = 1;
    t.dataKind = kind;
    EXPECT_TRUE(StoreTrace_DataFile(node, false, false, true));
    return node;
  }

  // The series' amplifier state 1 in the file's amplifier-state tree.
  AmplTreeState& AddState() {
    if (h().amplTree == nullptr) EXPECT_TRUE(DefineTree_AmplTree(h().amplTree));
    if (h().amplRoot == nullptr) {
      h().amplRoot = Create_Tree(h().amplTree, nullptr);
      FillDefaultRoot_AmplTree(h().amplRoot);
    }
    static_cast<AmplTreeSeries*>(Create_Tree(h().amplTree, h().amplRoot))->seriesNumber = 5;
    auto* state = static_cast<AmplTreeState*>(Create_Tree(h().amplTree, Get_Tree(h().amplRoot, 1)));
    state->stateNumber = 1;
    static_cast<PulsedSeries*>(series)->amplStateRef = 5;
    return *state;
  }

  // The traces made by an earlier recompute taken out of the sweep.
  void DropResults() {
    for (int32_t n = Entries_Tree(sweep); n >= 1; --n) {
      TreeNode node = Get_Tree(sweep, n);
      if (IsLockInTrace_LockIn(T(node))) Delete_Tree(h().pulsedTree, node);
    }
  }

  // The stored trace of `kind` the recompute made, from the file.
  std::vector<float> Result(int32_t kind) const {
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
      const PulsedTrace& t = T(Get_Tree(sweep, n));
      if (IsLockInTrace_LockIn(t) && t.sourceNumber == kind) return FromFile(Get_Tree(sweep, n));
    }
    return {};
  }

  // The trace's samples as the data file holds them.
  std::vector<float> FromFile(TreeNode trace) const {
    PulsedTrace& t = T(trace);
    if (!LoadTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, t.dataPoints, 0, true, true)) return {};
    std::vector<float> out(t.samples, t.samples + t.loadedPoints);
    DeallocateTrace_DataFile(trace);
    t.loadedPoints = 0;
    return out;
  }

  TreeNode Labelled(const char* label) const {
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n)
      if (std::strcmp(T(Get_Tree(sweep, n)).label, label) == 0) return Get_Tree(sweep, n);
    return nullptr;
  }

  bool subtractZero = false, subtractLeak = false;
  CellModel cell;
  TestPool_Stim pool;
  TreeNode sequence = nullptr, series = nullptr, sweep = nullptr, parent = nullptr;
};

// Only CM is ticked: the CM trace is made and stored, the Real(Y) trace the
// acquisition left in the sweep is brought up to date, nothing else
// appears; the parent keeps its label and count and gets the means.
TEST_F(LockInOfflineTest, TickedAndExistingTracesAreStoredFromTheParent) {
  TreeNode old = nullptr;
  ASSERT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, old, 0));
  PulsedTrace& realY = T(old);
  realY.adcMode = 4;
  realY.dataKind = Virtual_DataKind | 1;
  realY.sourceNumber = kRealY;
  realY.adChannel = 2;
  realY.amplIndex = 1;
  realY.dataPoints = 1;
  std::strcpy(realY.label, "Real(Y)");
  Settings_LockInCalc.create[kCM] = true;

  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));

  EXPECT_EQ(Entries_Tree(sweep), 3);
  EXPECT_STREQ(T(parent).label, "Imon");
  EXPECT_EQ(T(parent).displaySlot, 1);
  EXPECT_NEAR(T(parent).valueA, cell.cm, 0.005 * cell.cm);
  TreeNode cm = Labelled("CM_1");
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(T(cm).sourceNumber, kCM);
  EXPECT_EQ(T(cm).adChannel, 1) << "made here, it names its parent's channel";
  EXPECT_EQ(T(cm).samples, nullptr) << "stored and released";
  EXPECT_GT(T(cm).dataOffset, 0);
  const std::vector<float> stored = FromFile(cm);
  ASSERT_EQ(stored.size(), 40u);
  EXPECT_TRUE(std::isnan(stored[0])) << "the skipped cycle";
  for (size_t i = 1; i < stored.size(); ++i) EXPECT_NEAR(stored[i], cell.cm, 0.005 * cell.cm) << i;
  EXPECT_STREQ(realY.label, "Real(Y)_1");
  EXPECT_EQ(realY.dataPoints, 40);
  EXPECT_GT(realY.dataOffset, 0);
  const std::vector<float> re = FromFile(old);
  const double expected = cell.Admittance(2 * std::numbers::pi / kCycle).real();
  ASSERT_EQ(re.size(), 40u);
  EXPECT_NEAR(re[20], expected, 0.005 * expected);
}

// While the traversal takes marked targets an unmarked parent is left
// alone, and so is the parent of an amplifier whose bit is clear.
TEST_F(LockInOfflineTest, UnmarkedParentsAndAmplifiersLeftOutAreNotComputed) {
  Settings_LockInCalc.create[kCM] = true;
  State_StimBase.markedOnly = true;
  SetMark_Tree(parent, false);
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  EXPECT_EQ(Entries_Tree(sweep), 1);
  SetMark_Tree(parent, true);
  Settings_LockInCalc.amplifierSet = 0xFFFE;
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  EXPECT_EQ(Entries_Tree(sweep), 1) << "amplifier 1 left out";
  Settings_LockInCalc.amplifierSet = 0x0001;
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  EXPECT_EQ(Entries_Tree(sweep), 2);
}

// CV and GP from the stored Real(Y) and Imag(Y), loaded from the file: the
// series-equivalent capacitance and conductance of the cell's admittance.
TEST_F(LockInOfflineTest, CVAndGPComeFromTheStoredRealAndImaginaryAdmittance) {
  Settings_LockInCalc.create[kRealY] = Settings_LockInCalc.create[kImagY] = true;
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  ASSERT_EQ(Entries_Tree(sweep), 3);
  std::fill(std::begin(Settings_LockInCalc.create), std::end(Settings_LockInCalc.create), false);
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, true));
  TreeNode cv = Labelled("CV_1"), gp = Labelled("GP_1");
  ASSERT_NE(cv, nullptr);
  ASSERT_NE(gp, nullptr);
  const std::complex<double> y = cell.Admittance(2 * std::numbers::pi / kCycle);
  const double norm = std::norm(y);
  const double cvExpected = norm / (2 * std::numbers::pi / kCycle * y.imag()), gpExpected = norm / y.real();
  const std::vector<float> c = FromFile(cv), g = FromFile(gp);
  ASSERT_EQ(c.size(), 40u);
  ASSERT_EQ(g.size(), 40u);
  for (size_t i = 1; i < c.size(); ++i) {
    EXPECT_NEAR(c[i], cvExpected, 0.005 * cvExpected) << i;
    EXPECT_NEAR(g[i], gpExpected, 0.005 * gpExpected) << i;
  }
  EXPECT_EQ(Entries_Tree(sweep), 5) << "nothing but CV and GP made";
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, true));
  EXPECT_EQ(Entries_Tree(sweep), 5) << "a second run brings them up to date";
}

// CV and GP without a stored Real(Y) or Imag(Y) of the parent: the notebook
// names each one missing and the parent it is missing for; nothing is made.
TEST_F(LockInOfflineTest, CVAndGPWithoutTheirSourcesNameWhatIsMissing) {
  char position[64] = {};
  AppendLabel_TreeTools(parent, position);
  const std::string real = std::string("\nLockIn Real Trace not found for: ") + position;
  const std::string imag = std::string("\nLockIn Imaginary Trace not found for: ") + position;
  const struct {
    const char* what;
    bool realY, imagY;
    std::string lines;
  } cases[] = {
      {"no Real(Y)", false, true, real}, {"no Imag(Y)", true, false, imag}, {"neither", false, false, real + imag}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    DropResults();
    Settings_LockInCalc.create[kRealY] = k.realY;
    Settings_LockInCalc.create[kImagY] = k.imagY;
    ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
    const int32_t before = Entries_Tree(sweep);
    std::fill(std::begin(Settings_LockInCalc.create), std::end(Settings_LockInCalc.create), false);
    noted.clear();
    ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, true));
    EXPECT_EQ(noted, k.lines);
    EXPECT_EQ(Entries_Tree(sweep), before);
  }
}

// Recomputed, a result trace whose lock-in channel names a zero segment gets
// the mean of its values over it as its zero offset.
TEST_F(LockInOfflineTest, AStoredResultTracesZeroIsItsMeanOverItsChannelsZeroSegment) {
  AsChannel_Stim(pool.Channel(1, 2))->zeroSegment = 1;
  Settings_LockInCalc.create[kRealY] = true;
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  TreeNode realY = Labelled("Real(Y)_1");
  ASSERT_NE(realY, nullptr);
  const std::vector<float> stored = FromFile(realY);
  ASSERT_EQ(stored.size(), 40u);
  double sum = 0;
  for (size_t i = 1; i < stored.size(); ++i) sum += stored[i];
  EXPECT_NEAR(T(realY).zeroOffset, sum / 39, 1e-6 * std::fabs(sum / 39));
}

// A data file open read-only: the recomputed trace goes to the temporary
// data file, appended the first time and in place afterwards, and the data
// file's bytes stay as they were.
TEST_F(LockInOfflineTest, AReadOnlyDataFileGetsTheRecomputedTracesInTheTemporaryFile) {
  const auto bytes = [&] {
    std::ifstream in(datPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());
  h().writable = false;
  Settings_LockInCalc.create[kCM] = true;
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  TreeNode cm = Labelled("CM_1");
  ASSERT_NE(cm, nullptr);
  EXPECT_TRUE(T(cm).inTempFile);
  EXPECT_TRUE(h().tempFile.open);
  const int32_t offset = T(cm).dataOffset;
  ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
  EXPECT_EQ(Labelled("CM_1"), cm);
  EXPECT_EQ(Entries_Tree(sweep), 2);
  EXPECT_TRUE(T(cm).inTempFile);
  EXPECT_EQ(T(cm).dataOffset, offset) << "written in place";
  EXPECT_EQ(bytes(), before) << "the data file is left alone";
  h().writable = true;
}

// The settings' V-reversal, cycles to skip and cycles to average reach the
// wave when stored data are recomputed, never while a sweep is acquired
// (the series check copied them before its first sweep); the result traces
// follow them, and the sequence's lock-in channels get the new averaging.
TEST_F(LockInOfflineTest, SettingsReachTheWaveOnlyWhenStoredDataAreRecomputed) {
  const struct {
    const char* name;
    bool setVrev;
    double vrev;
    bool setSkip;
    int16_t skip;
    int16_t pointsToAverage;
  } cases[] = {
      {"nothing set", false, 0.0, false, 0, 0},
      {"V-reversal", true, -0.01, false, 0, 0},
      {"cycles to skip", false, 0.0, true, 3, 0},
      {"cycles to average", false, 0.0, false, 0, 4},
      {"all three", true, 0.02, true, 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropResults();
    StimChannelRecord& wave = Wave();
    wave.chirpParam1 = 0.0;
    wave.lockInCount1 = 1;
    wave.lockInCount2 = 1;
    AsChannel_Stim(pool.Channel(1, 2))->compression = 1;
    LockInSettings& st = Settings_LockInCalc;
    st.setVrev = c.setVrev;
    st.vrev = c.vrev;
    st.setSkip = c.setSkip;
    st.skip = c.skip;
    st.pointsToAverage = c.pointsToAverage;
    st.create[kDC] = true;

    ASSERT_TRUE(ComputeSweep_LockIn(series, sweep, sequence));
    EXPECT_EQ(wave.chirpParam1, 0.0) << "acquisition leaves the wave";
    EXPECT_EQ(wave.lockInCount1, 1);
    EXPECT_EQ(wave.lockInCount2, 1);

    ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
    const double vrev = c.setVrev ? c.vrev : 0.0;
    const int32_t skip = c.setSkip ? c.skip : 1;
    const int32_t average = c.pointsToAverage > 0 ? c.pointsToAverage : 1;
    EXPECT_EQ(wave.chirpParam1, vrev);
    EXPECT_EQ(wave.lockInCount1, skip);
    EXPECT_EQ(wave.lockInCount2, average);
    const int32_t perCycle = static_cast<int32_t>(std::lround(kCycle / kDt));
    EXPECT_EQ(AsChannel_Stim(pool.Channel(1, 2))->compression, perCycle * average);
    const std::vector<float> dc = Result(kDC);
    ASSERT_EQ(dc.size(), size_t(40 / average));
    const size_t skipped = size_t((skip + average - 1) / average);
    const double expected = cell.DcConductance() * kDv / (kDv - vrev);
    for (size_t i = 0; i < dc.size(); ++i) {
      if (i < skipped)
        EXPECT_TRUE(std::isnan(dc[i])) << i;
      else
        EXPECT_NEAR(dc[i], expected, 1e-4 * std::fabs(expected)) << i;
    }
  }
}

// What the display takes off stored samples (the zero offset, the leak)
// is put back before the computation when its option is on.
TEST_F(LockInOfflineTest, TheZeroOffsetAndTheLeakTheDisplayTookOffArePutBack) {
  constexpr float kZero = 30e-12f, kLeak = -20e-12f;
  std::vector<float> current = CellCurrent(cell, kCycle, kDt, kPoints, kAmplitude, kDv);
  for (float& v : current) v -= kZero + kLeak;
  std::copy(current.begin(), current.end(), T(parent).samples);
  T(parent).zeroOffset = kZero;
  T(parent).leakCount = 1;
  T(parent).leakTraces = 2;
  AddStored(std::vector<float>(kPoints, kLeak), 2, Leak_DataKind);
  Settings_LockInCalc.create[kDC] = true;
  const struct {
    bool zero, leak;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "zero " << c.zero << ", leak " << c.leak);
    Settings_Setup.SubtractZero = c.zero;
    Settings_Setup.SubtractLeak = c.leak;
    ASSERT_TRUE(ComputeSweepOffline_LockIn(series, sweep, sequence, false));
    const double mean = cell.DcConductance() * kDv - kZero - kLeak + (c.zero ? kZero : 0.0) + (c.leak ? kLeak : 0.0);
    const std::vector<float> dc = Result(kDC);
    ASSERT_EQ(dc.size(), 40u);
    EXPECT_NEAR(dc[20], mean / kDv, 1e-4 * std::fabs(mean / kDv));
  }
}

// The lock-in block stored with the series: with the calibration mode
// "Measured" a measured calibration it holds is the one used, else the one
// in force; a block no acquisition can have written is refused before
// anything is stored.
TEST_F(LockInOfflineTest, TheStoredBlockGivesTheMeasuredCalibrationAndADamagedOneIsRefused) {
  const struct {
    const char* name;
    LockInCalibrationMode mode;
    bool blockValid;
    double blockAttenuation;
    uint8_t blockMode;
    bool computed;
    double attenuation;  // the one the Real(Y) trace is divided by
  } cases[] = {
      {"measured, from the block", LockInCalibrationMode::Measured, true, 2.0, 1, true, 2.0},
      {"measured, none stored", LockInCalibrationMode::Measured, false, 0.0, 1, true, 4.0},
      {"manual", LockInCalibrationMode::Manual, true, 2.0, 1, true, 1.0},
      {"unknown mode", LockInCalibrationMode::Measured, true, 2.0, 7, false, 0.0},
      {"attenuation 0", LockInCalibrationMode::Measured, true, 0.0, 1, false, 0.0},
  };
  Settings_LockInCalc.create[kRealY] = true;
  const double re = cell.Admittance(2 * std::numbers::pi / kCycle).real();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropResults();
    LockInSettings& st = Settings_LockInCalc;
    st.calibration = static_cast<uint8_t>(c.mode);
    st.cycle = kCycle;
    Critical_LockInCalc.attenuation = 4.0;
    Critical_LockInCalc.phase = 0.0;
    LockInSeriesParams& block = static_cast<PulsedSeries*>(series)->lockIn;
    InitSeriesParams_LockIn(block);
    block.flags[0] = c.blockValid;
    block.values[int32_t(LockInBlockValue::CalAttenuation)] = c.blockAttenuation;
    block.bytes[0] = c.blockMode;
    block.bytes[1] = static_cast<uint8_t>(c.mode);
    noted.clear();

    EXPECT_EQ(ComputeSweepOffline_LockIn(series, sweep, sequence, false), c.computed);
    if (!c.computed) {
      EXPECT_EQ(Entries_Tree(sweep), 1) << "nothing stored";
      EXPECT_NE(noted.find("LockIn: the lock-in values stored with this series are damaged."), std::string::npos)
          << noted;
      continue;
    }
    const std::vector<float> realY = Result(kRealY);
    ASSERT_EQ(realY.size(), 40u);
    EXPECT_NEAR(realY[20], re / c.attenuation, 5e-3 * re / c.attenuation);
  }
}

// The piecewise-linear values: a block that holds them gives them (the
// phase added to the reference, d and s taken, nothing of the calibration
// in force changed); without them they are worked out again from the
// stored cell, which a YMP5/16 board recorded with C-slow off cannot give.
TEST_F(LockInOfflineTest, PiecewiseLinearValuesComeFromTheBlockOrTheStoredState) {
  LockInSettings& st = Settings_LockInCalc;
  st.mode = static_cast<uint8_t>(LockInMode::PiecewiseLinear);
  st.calibration = static_cast<uint8_t>(LockInCalibrationMode::Measured);
  st.create[kGM] = true;
  AmplTreeState& state = AddState();
  constexpr double kCSlow = 10e-12, kGSeries = 50e-9, kStoredPhase = 0.0, kStoredS = 2.0;
  T(parent).cSlow = kCSlow;
  T(parent).gSeries = kGSeries;
  const PiecewiseLinearValues fresh =
      PiecewiseLinear_LockInCalc(2 * std::numbers::pi / kCycle * kCSlow, 0.0, kGSeries);
  const struct {
    const char* name;
    bool stored;
    uint8_t amplKind;  // 3 a YMP5/16 board, 0 another amplifier
    uint8_t cSlowRange;
    bool computed;
    double phase, s;  // the PL values used
  } cases[] = {
      {"stored, C-slow off", true, 3, 0, true, kStoredPhase, kStoredS},
      {"none stored, C-slow off", false, 3, 0, false, 0.0, 0.0},
      {"none stored, C-slow on", false, 3, 1, true, fresh.phase, fresh.s},
      {"none stored, another amplifier", false, 0, 0, true, fresh.phase, fresh.s},
  };
  const double re = cell.Admittance(2 * std::numbers::pi / kCycle).real();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropResults();
    Y5State board{};
    std::strcpy(board.StateVersion, "YMP_v9");
    board.AmplKind = c.amplKind;
    board.CSlowRange = c.cSlowRange;
    StateToFile_Y5StateFile(board, state.state.bytes);
    LockInSeriesParams& block = state.lockIn;
    InitSeriesParams_LockIn(block);
    block.flags[0] = true;
    block.values[int32_t(LockInBlockValue::CalAttenuation)] = 1.0;
    block.flags[1] = c.stored;
    block.values[int32_t(LockInBlockValue::PLPhase)] = kStoredPhase;
    block.values[int32_t(LockInBlockValue::PLD)] = 3.0;
    block.values[int32_t(LockInBlockValue::PLS)] = kStoredS;
    block.bytes[0] = st.mode;
    ExtPhase_LockInCalc = 33.0;
    Critical_LockInCalc.plD = Critical_LockInCalc.plS = 1.0;
    PLPhaseComp_LockInCalc = 0;
    alerts.clear();

    EXPECT_EQ(ComputeSweepOffline_LockIn(series, sweep, sequence, false), c.computed);
    if (!c.computed) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0], "This Series is recorded with CSlow off. It cannot replayed in PL-Mode!");
      EXPECT_EQ(Entries_Tree(sweep), 1) << "nothing stored";
      continue;
    }
    EXPECT_TRUE(alerts.empty());
    EXPECT_NEAR(Settings_LockInCalc.totPhaseShift, c.phase, 1e-9) << "the PL phase on the reference";
    EXPECT_EQ(ExtPhase_LockInCalc, c.stored ? 33.0 : fresh.phase) << "a stored phase leaves the one in force";
    EXPECT_EQ(Critical_LockInCalc.plS, c.stored ? 1.0 : fresh.s);
    if (c.phase == 0.0) {
      const std::vector<float> gm = Result(kGM);
      ASSERT_EQ(gm.size(), 40u);
      EXPECT_NEAR(gm[20], re * c.s, 5e-3 * re * c.s) << "GM is Re(Y) times s";
    }
  }
}

// A wave whose voltage channel names a recorded trace is measured against
// that recording, taken about its level whatever the level: the current of
// a resistor driven by a voltage that lags the nominal sine has the
// resistor's phase 0 and conductance, online and offline. A trace count the
// sweep does not hold is told in the notebook, and the nominal sine gives
// the lag.
TEST_F(LockInOfflineTest, TheRecordedVoltageIsTheReference) {
  constexpr double kConductance = 20e-9, kLag = 20.0;
  const double omega = 2 * std::numbers::pi / kCycle;
  std::vector<float> current(kPoints);
  for (int32_t i = 0; i < kPoints; ++i)
    current[size_t(i)] = static_cast<float>(
        kConductance * (kDv + kAmplitude * std::sin(omega * i * kDt - kLag * std::numbers::pi / 180)));
  std::copy(current.begin(), current.end(), T(parent).samples);
  TreeNode vmon = AddStored(std::vector<float>(kPoints), 3, 0);
  Settings_LockInCalc.create[kRealY] = Settings_LockInCalc.create[kImagY] = true;
  const struct {
    const char* name;
    bool offline;
    int32_t count;
    double level;  // the recording's, V
    double phase;
  } cases[] = {
      {"online, the segment's level", false, 3, kDv, 0.0},
      {"offline, the zero offset taken off", true, 3, 0.0, 0.0},
      {"offline, another level", true, 3, 0.25, 0.0},
      {"online, no such trace", false, 9, kDv, -kLag},
      {"offline, no such trace", true, 9, 0.0, -kLag},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropResults();
    noted.clear();
    for (int32_t i = 0; i < kPoints; ++i)
      T(vmon).samples[i] =
          static_cast<float>(c.level + kAmplitude * std::sin(omega * i * kDt - kLag * std::numbers::pi / 180));
    Wave().lockInCount3 = c.count;
    T(parent).valueD = 999.0;
    ASSERT_TRUE(c.offline ? ComputeSweepOffline_LockIn(series, sweep, sequence, false)
                          : ComputeSweep_LockIn(series, sweep, sequence));
    EXPECT_NEAR(std::remainder(T(parent).valueD, 360.0), c.phase, 0.2);
    EXPECT_EQ(noted.find(" ## LockIn: Vmon trace not found ## ") != std::string::npos, c.count != 3) << noted;
    if (!c.offline || c.count != 3) continue;
    const std::vector<float> realY = Result(kRealY), imagY = Result(kImagY);
    ASSERT_EQ(realY.size(), 40u);
    ASSERT_EQ(imagY.size(), 40u);
    for (size_t i = 1; i < 40; ++i) {
      EXPECT_NEAR(realY[i], kConductance, 2e-3 * kConductance) << i;
      EXPECT_NEAR(imagY[i], 0.0, 4e-3 * kConductance) << i;
    }
  }
}

}  // namespace
