#include "dialog/DialogUt.h"
#include "interface/ADMeasure.h"
#include "measure/ChirpSettings.h"
#include "measure/ChirpSweep.h"
#include "measure/LockInSettings.h"
#include "measure/tests/ChirpReference.h"
#include "settings/Setup.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"
#include "tree/TreeTools.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// Stored data to recompute: a series of one sweep whose recorded response
// to the chirps is in the data file, the samples held in memory; the
// amplifier's index 1 names the result traces.
class ChirpOfflineTest : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    SampleCorrection_ADMeasure = -0.5;
    Settings_Setup.SpectroscopyOn = true;
    SetEnvironment_LockInCalc({0, 10, 0, false});
    Reset_ChirpSettings(ChirpSettings_Chirp);
    sequence = SpectroscopySequence_ChirpTest(pool);
    series = NewSeries();
    sweep = NewSweep(series);
    parent = NewTrace(sweep, EmulatedCurrent(Emulated(Cell{}), Command()), 2, 1.0);
    PulsedTrace& p = T(parent);
    p.adcMode = 1;
    p.adChannel = p.daChannel = 1;
    p.sourceNumber = 0;
    p.xInterval = kDt;
    p.displaySlot = p.traceCount = 1;
    p.traceKind = static_cast<uint8_t>(TcKind::Adc);
    p.traceEnumerator = 0;
    p.dataKind = 1;  // little-endian samples
    std::strcpy(p.label, "Imon");
    ASSERT_TRUE(StoreTrace_DataFile(parent, false, false, true));
  }
  void TearDown() override {
    SampleCorrection_ADMeasure = 0.0;
    ReleaseAnalysis_Chirp();
    DataSetTest::TearDown();
  }

  // The sweep's trace labelled `label`; nullptr for none.
  TreeNode Labelled(const char* label) const {
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n)
      if (std::strcmp(T(Get_Tree(sweep, n)).label, label) == 0) return Get_Tree(sweep, n);
    return nullptr;
  }

  TestPool_Stim pool;
  TreeNode sequence = nullptr, series = nullptr, sweep = nullptr, parent = nullptr;
};

// Only "Phase" is ticked: the phase trace is made, the impedance trace the
// sweep already holds from this parent is brought up to date, nothing else
// appears; each new trace is stored, released and classified as a chirp
// trace of its own, while the parent keeps its kind and count.
TEST_F(ChirpOfflineTest, TickedAndExistingTracesAreStoredAndTheParentKeepsItsKind) {
  TreeNode old = nullptr;
  ASSERT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, old, 0));
  PulsedTrace& impedance = T(old);
  impedance.adcMode = 4;
  impedance.dataKind = Virtual_DataKind | 1;
  impedance.sourceNumber = 28;
  impedance.adChannel = 1;
  impedance.dataPoints = 1;
  std::strcpy(impedance.label, "Chirp_Imp|Z|");
  std::fill(std::begin(ChirpSettings_Chirp.create), std::end(ChirpSettings_Chirp.create), false);
  ChirpSettings_Chirp.create[2] = true;  // kind 22, "Phase"

  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, true));

  EXPECT_EQ(Entries_Tree(sweep), 3);
  const PulsedTrace& p = T(parent);
  EXPECT_EQ(p.traceKind, static_cast<uint8_t>(TcKind::Adc));
  EXPECT_EQ(p.displaySlot, 1);
  EXPECT_STREQ(p.label, "Imon");
  TreeNode phase = Labelled("Chirp_Phase_1");
  ASSERT_NE(phase, nullptr);
  const PulsedTrace& f = T(phase);
  EXPECT_EQ(f.traceKind, static_cast<uint8_t>(TcKind::Chirp));
  EXPECT_EQ(f.traceEnumerator, 1);
  EXPECT_EQ(f.sourceNumber, 22);
  EXPECT_EQ(f.dataPoints, kK);
  EXPECT_EQ(f.averageCount, 3);
  EXPECT_EQ(f.samples, nullptr);
  EXPECT_GT(f.dataOffset, 0);
  EXPECT_STREQ(impedance.label, "Chirp_Imp|Z|_1");
  EXPECT_EQ(impedance.dataPoints, kK);
  EXPECT_GT(impedance.dataOffset, 0);
  EXPECT_EQ(Labelled("Chirp_Admit(Y)_1"), nullptr);
}

// A data file open read-only: the new trace goes to the temporary data
// file, and the data file's bytes stay as they were.
TEST_F(ChirpOfflineTest, AReadOnlyDataFileGetsItsNewTracesInTheTemporaryFile) {
  const auto bytes = [&] {
    std::ifstream in(datPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());
  h().writable = false;
  std::fill(std::begin(ChirpSettings_Chirp.create), std::end(ChirpSettings_Chirp.create), false);
  ChirpSettings_Chirp.create[2] = true;  // kind 22, "Phase"

  ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, true));

  TreeNode phase = Labelled("Chirp_Phase_1");
  ASSERT_NE(phase, nullptr);
  EXPECT_TRUE(T(phase).inTempFile);
  EXPECT_TRUE(h().tempFile.open);
  EXPECT_EQ(T(phase).dataPoints, kK);
  EXPECT_EQ(bytes(), before) << "the data file is left alone";
  h().writable = true;
}

// The stored admittance and phase against numpy's spectrum of the stored
// response over the played chirp's, computed from the raw trace or from a
// chirp average of the same chirps in the sweep (the only parent then, for
// which no Chirp_Avg is made).
TEST_F(ChirpOfflineTest, StoredSpectraAgreeWithNumpy) {
  std::fill(std::begin(ChirpSettings_Chirp.create), std::end(ChirpSettings_Chirp.create), false);
  ChirpSettings_Chirp.create[0] = ChirpSettings_Chirp.create[1] = ChirpSettings_Chirp.create[2] = true;
  std::vector<float> mean(kN, 0.0f);
  for (int32_t c = 1; c < kChirps; ++c)
    for (int32_t i = 0; i < kN; ++i)
      mean[static_cast<size_t>(i)] += T(parent).samples[kLead + c * kN + i] / (kChirps - 1);
  for (const bool fromAverage : {false, true}) {
    SCOPED_TRACE(fromAverage);
    if (fromAverage) {
      ChirpSettings_Chirp.inputSource = static_cast<uint8_t>(ChirpInputSource::ChirpAverage);
      TreeNode node = nullptr;
      ASSERT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, node, 0));
      PulsedTrace& a = T(node);
      a.adcMode = 4;
      a.dataKind = Virtual_DataKind | 1;
      a.sourceNumber = 21;
      a.adChannel = 1;
      a.xInterval = kDt;
      a.averageCount = kChirps - 1;
      a.displaySlot = 5;
      a.samples = mean.data();
      a.loadedPoints = a.dataPoints = kN;
      std::strcpy(a.label, "Chirp_Avg_1");
    }
    ASSERT_TRUE(ComputeSweep_Chirp(series, sweep, sequence, true));
    TreeNode admit = Labelled("Chirp_Admit(Y)_1"), phase = Labelled("Chirp_Phase_1");
    ASSERT_NE(admit, nullptr);
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(T(admit).averageCount, kChirps - 1);
    auto where = [](TreeNode n) { return std::to_string(T(n).dataOffset) + "," + std::to_string(T(n).dataPoints); };
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << "/usr/bin/python3 " << QB_SOURCE_DIR << "/measure/tests/chirp_spectrum_reference.py '" << datPath << "' "
        << where(parent) << ' ' << kLead << ' ' << kN << " 1 " << kChirps - 1 << ' ' << kAmplitude << ' ' << kK
        << ' ' << where(admit) << ' ' << where(phase);
    FILE* pipe = popen(cmd.str().c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<double> out;
    char line[128];
    while (std::fgets(line, sizeof line, pipe) != nullptr) out.push_back(std::strtod(line, nullptr));
    pclose(pipe);
    ASSERT_EQ(out.size(), 2u) << cmd.str();
    EXPECT_LT(out[0], 2e-3) << "gain";
    EXPECT_LT(out[1], 0.1) << "phase, degrees";
  }
  // The raw computation made one chirp average; the second took the one
  // given and made none.
  int32_t averages = 0;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) averages += T(Get_Tree(sweep, n)).sourceNumber == 21;
  EXPECT_EQ(averages, 2);
}

}  // namespace
