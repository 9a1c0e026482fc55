#include "base/TermIO.h"
#include "hardware/Ymp5CellEmu.h"
#include "interface/ADMeasure.h"
#include "measure/ChirpSettings.h"
#include "measure/ChirpSweep.h"
#include "measure/ChirpTemplate.h"
#include "measure/LockInSettings.h"
#include "settings/Setup.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <numbers>
#include <vector>

namespace {

// 1024-point chirps at 10 us: bins of 97.66 Hz, 8 points a cycle at the
// top, so 127 spectrum points.
constexpr double kDt = 1e-5;
constexpr int32_t kN = 1024;
constexpr int32_t kP = 8;
constexpr int32_t kK = kN / kP - 1;
constexpr double kAmplitude = 0.01;
constexpr double kLevel = -0.04;
constexpr int32_t kLead = 200;  // samples of the constant segment before the chirps
constexpr int32_t kChirps = 4;
constexpr int32_t kPoints = kLead + kChirps * kN;

double BinHz(int32_t k) { return k / (kN * kDt); }

// Series resistance before the membrane's resistance and capacitance.
struct Cell {
  double rs = 10e6, rm = 500e6, cm = 20e-12;
  std::complex<double> Admittance(double hz) const {
    const std::complex<double> membrane(1.0 / rm, 2 * std::numbers::pi * hz * cm);
    return 1.0 / (rs + 1.0 / membrane);
  }
};

// The command the stimulus generator plays: the level, then the chirps.
std::vector<double> Command() {
  const float* unit = SpectroscopyTemplate_Chirp(kN);
  std::vector<double> v(kPoints, kLevel);
  for (int32_t c = 0; c < kChirps; ++c)
    for (int32_t i = 0; i < kN; ++i) v[static_cast<size_t>(kLead + c * kN + i)] = kLevel + kAmplitude * unit[i];
  return v;
}

// The cell's current as a converter that averages over the sample
// interval reads it: the mean over the interval its command was held, the
// membrane integrated exactly under the held command.
std::vector<float> SyntheticCurrent(const Cell& cell, const std::vector<double>& command) {
  const double gm = 1.0 / cell.rm;
  const double tau = cell.cm / (1.0 / cell.rs + gm);
  const double decay = std::exp(-kDt / tau);
  double vm = command[0] / (1.0 + cell.rs * gm);
  std::vector<float> out(command.size());
  for (size_t j = 0; j < command.size(); ++j) {
    const double vinf = command[j] / (1.0 + cell.rs * gm);
    const double meanVm = vinf + (vm - vinf) * tau / kDt * (1.0 - decay);
    out[j] = static_cast<float>((command[j] - meanVm) / cell.rs);
    vm = vinf + (vm - vinf) * decay;
  }
  return out;
}

std::vector<float> EmulatedCurrent(const Ymp5CellParams& params, const std::vector<double>& command) {
  Ymp5CellState cell{};
  Init_Ymp5CellEmu(cell, params, 0);
  SetStimulus_Ymp5CellEmu(cell, command[0], 0);
  int64_t now = 200'000'000;
  ReadCurrent_Ymp5CellEmu(cell, now);
  const int64_t dtNs = static_cast<int64_t>(std::llround(kDt * 1e9));
  std::vector<float> out(command.size());
  for (size_t j = 0; j < command.size(); ++j) {
    SetStimulus_Ymp5CellEmu(cell, command[j], now);
    now += dtNs;
    out[j] = static_cast<float>(ReadCurrent_Ymp5CellEmu(cell, now));
  }
  return out;
}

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
    StimulationRecord& s = pool.AddSequence("Chirp", kDt);
    s.usesChirp = true;
    sequence = pool.Sequence(1);
    StimChannelRecord& da = pool.AddChannel(sequence);
    da.stimOutputKind = 1;
    da.adcInputKind = 1;
    da.linkedChannel = 1;
    da.stimFlags |= Spectroscopy_StimFlags;
    da.chirpMode = static_cast<uint8_t>(ChirpMode::Spectroscopy);
    da.chirpAmplitude = kAmplitude;
    da.chirpParam2 = BinHz(1);
    da.chirpParam3 = 1.0 / (kP * kDt);
    da.chirpParam4 = kP;
    da.chirpCount1 = 2;
    pool.AddSegment(pool.Channel(1, 1), kLevel, kLead * kDt);
    for (int32_t c = 0; c < kChirps; ++c) pool.AddSegment(pool.Channel(1, 1), kLevel, kN * kDt, SegmentClass::Chirp);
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

// A converter that averages over its sample interval reads the staircase of
// the command without the droop between its steps that the transfer
// function takes off: its gain reads high by 1 / sinc(pi f dt).
std::complex<double> AsAveraged(std::complex<double> y, double hz) {
  const double x = std::numbers::pi * hz * kDt;
  return y * x / std::sin(x);
}

Ymp5CellParams Emulated(const Cell& cell) {
  Ymp5CellParams params;
  params.Cm = cell.cm;
  params.Gm = 1.0 / cell.rm;
  params.Rs = cell.rs;
  return params;
}

TEST_F(ChirpSweepTest, TheEmulatedBoardsCellGivesItsAdmittancePerBin) {
  const Cell cell;
  Record(EmulatedCurrent(Emulated(cell), Command()));
  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, false));
  ExpectAdmittance([&](double hz) { return AsAveraged(cell.Admittance(hz), hz); }, 0.01, 1.0);
  // The spectra: K points from the start frequency in its steps.
  const PulsedTrace& y = TraceAt(4);
  EXPECT_EQ(y.dataPoints, kK);
  EXPECT_DOUBLE_EQ(y.xStart, BinHz(1));
  EXPECT_DOUBLE_EQ(y.xInterval, BinHz(1));
  EXPECT_STREQ(y.xUnit, "Hz");
  EXPECT_STREQ(y.label, "Chirp_Admit(Y)");
  EXPECT_EQ(y.yRange, ChirpSettings_Chirp.yRangeAdmitY);
  // The two segments skipped are the constant one and the first chirp: the
  // other three chirps are averaged.
  const PulsedTrace& a = TraceAt(2);
  EXPECT_EQ(a.dataPoints, kN);
  EXPECT_EQ(a.averageCount, 3);
  for (int32_t i : {0, 100, 1023}) {
    double sum = 0;
    for (int32_t c = 1; c < kChirps; ++c) sum += current[static_cast<size_t>(kLead + c * kN + i)];
    EXPECT_NEAR(average[static_cast<size_t>(i)], sum / 3, 1e-15) << i;
  }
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
