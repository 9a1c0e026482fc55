// The joined KYV44 pair of the emulated hardware, as a first start chooses
// it when the user keeps the proposed amplifier and interface: the built
// program, headless, idles while the amplifier monitor reads every input of
// both units, then the user starts a sequence from the Control window. The
// series is acquired on the units: the slave's inputs read its outputs.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kyv44pairrun {

namespace fs = std::filesystem;

constexpr int32_t kSweeps = 3;
constexpr int32_t kSegmentPoints = 200;
constexpr double kInterval = 5e-5;
constexpr double kStep = 0.1;  // volts added by each sweep
// The slave unit's DAC0 and DAC1, and its ADC0 and ADC1, each of which reads
// the output of its own number.
constexpr int16_t kSlaveDac1 = 5;
constexpr int16_t kSlaveAdc0 = 8;
constexpr int16_t kSlaveAdc1 = 9;

// The pool's sequence "Pair": the slave's DAC1 steps to n x kStep in sweep n
// and is recorded on the slave's ADC0, beside a second channel without a
// stimulus on the slave's ADC1. A simulated series answers each input with
// the template of its channel; the units answer each input with the output
// of its own number, so there the step is found on the second channel.
bool WritePairPool(const fs::path& dir) {
  const fs::path pool = dir / "Pair.pgf";
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Pair");
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.numberSweeps = kSweeps;
  s.numberLeaks = 0;
  s.sampleInterval = kInterval;
  s.sweepInterval = 0.0;
  s.checkPassed = true;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.dacChannel = kSlaveDac1;
  c.adcChannel = kSlaveAdc0;
  c.leakOn = false;
  c.storeTrace = true;
  for (int32_t k = 1; k <= 3; ++k) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
    g.duration = kSegmentPoints * kInterval;
    g.voltage = k == 2 ? kStep : 0.0;
    g.voltageIncMode = static_cast<uint8_t>(IncrementMode::Increase);
    g.voltageIncrement = k == 2 ? kStep : 0.0;
    g.durationIncrement = 0.0;
  }
  TreeNode beside = Create_Tree(PgfPoolTree_PgfBase, seq);
  if (beside == nullptr) return false;
  StimChannelRecord& m = *AsChannel_Stim(beside);
  FillDefaultChannel_PgfPool(&m);
  m.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  m.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  m.adcChannel = kSlaveAdc1;
  m.linkedChannel = 1;
  m.leakOn = false;
  m.storeTrace = true;
  // Its time runs as the first channel's: the same segments.
  for (int32_t k = 1; k <= 3; ++k) {
    TreeNode segment = Create_Tree(PgfPoolTree_PgfBase, beside);
    if (segment == nullptr) return false;
    *AsSegment_Stim(segment) = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
  }
  return Save_RoadPool(pool) && Name_RoadPool(dir, pool);
}

using Kyv44PairRun = programrun::ProgramRunFolderTest;

// Three seconds of idling give the monitor (every 0.3 s) its passes over
// all inputs; then "PG2" of the Control window (at its configured place)
// starts the sequence. The run ends when the script
// has run out.
TEST_F(Kyv44PairRun, TheMonitorKeepsThePairOpenAndASeriesIsAcquiredOnIt) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false, "", "--emulate-hardware"));
  const std::string set = ReadBytes(run / "Quillbrooke.set");
  ASSERT_NE(set.find("\nADBoard \"KYV 4+4\""), std::string::npos) << "the proposed interface";
  ASSERT_NE(set.find("\nActiveAmpl \"YMP16_USB\""), std::string::npos) << "the proposed amplifier";
  ASSERT_TRUE(WritePairPool(run));
  std::ofstream(run / "click.scr", std::ios::binary)
      << "wait 3000\nclick " << ControlPoint_ConfiguredStart(run, 235, 48) << "\nwait 2000\n";
  ASSERT_EQ(Run(run, "--emulate-hardware --script " + (run / "click.scr").string(),
                "MACRO-FILE 900\n  @  File  \"New...\"\n"),
            0)
      << ReadBytes(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  const std::string log = ReadBytes(run / "QB_Log.txt");
  ASSERT_EQ(log.find("Error in sequence"), std::string::npos) << "the pool passes its check\n" << log;
  for (const char* text : {"failed to acquire and was shutdown", "Slot configuration error"}) {
    EXPECT_EQ(notebook.find(text), std::string::npos) << text << "\n" << notebook;
    EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
  }
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Pair.dat", kSweeps, series)) << notebook;
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 2, traces));
  const std::vector<std::vector<double>> reader = programrun::ReaderSamples(Path("Pair.dat"), traces);
  ASSERT_EQ(reader.size(), traces.size());
  for (int32_t n = 1; n <= kSweeps; ++n) {
    const std::vector<double>& stimulated = reader[2 * (n - 1)];
    const std::vector<double>& beside = reader[2 * (n - 1) + 1];
    ASSERT_EQ(stimulated.size(), size_t(3 * kSegmentPoints)) << n;
    ASSERT_EQ(beside.size(), size_t(3 * kSegmentPoints)) << n;
    const size_t middle = kSegmentPoints + kSegmentPoints / 2;
    // The step went out on DAC1, so ADC1 reads it and ADC0 reads DAC0.
    EXPECT_NEAR(beside[middle], n * kStep, 2.0 / 3200.0) << n;
    EXPECT_NEAR(stimulated[middle], 0.0, 2.0 / 3200.0) << n;
    EXPECT_NEAR(beside[kSegmentPoints / 2], 0.0, 2.0 / 3200.0) << n;
  }
}

}  // namespace kyv44pairrun
