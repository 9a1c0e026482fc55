// The built program with a YMP16 rack of four boards behind a probe
// selector of two positions, run without an interface (acquisition
// simulated): a macro starts a high-throughput sequence of sequential
// sweeps. The data file then holds each sweep once, with the traces of
// every probe of both positions, each filed under its probe; the data file's
// copy of the sequence has a channel per probe; the pool keeps its one
// channel.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <filesystem>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace highthroughput {

namespace fs = std::filesystem;

constexpr int32_t kHtBoards = 4;
constexpr int32_t kHtPositions = 2;
constexpr int32_t kHtSweeps = 2;
constexpr int32_t kHtSegmentPoints = 100;

// The pool beside the configuration: after "Test", the high-throughput
// sequence "HT" of one channel on the first board's stimulus and current
// monitor, a step of 10 mV.
bool InstallHighThroughputPool(const fs::path& dir) {
  const fs::path set = dir / "Quillbrooke.set";
  const int32_t holdOut = Key_RoadPool(set, "HoldOut");
  const int32_t currentIn = Key_RoadPool(set, "CurrentIn");
  if (holdOut < 0 || currentIn < 0) return false;
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "HT");
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.numberSweeps = kHtSweeps;
  s.numberLeaks = 0;
  s.sampleInterval = 1e-4;
  s.sweepInterval = 0.0;
  s.runKindMode = 1;
  s.checkPassed = true;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.dacChannel = int16_t(holdOut);
  c.adcChannel = int16_t(currentIn);
  c.leakOn = false;
  c.storeTrace = true;
  for (int32_t k = 1; k <= 3; ++k) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
    g.duration = kHtSegmentPoints * s.sampleInterval;
    g.voltage = k == 2 ? 0.01 : 0.0;
    g.voltageIncMode = static_cast<uint8_t>(IncrementMode::Increase);
    g.voltageIncrement = 0.0;
    g.durationIncrement = 0.0;
  }
  const fs::path pool = dir / "HT.pgf";
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", pool.c_str());
  const bool saved = Save_PgfPool();
  Shutdown_PgfPool();
  return saved && SetKey_ConfiguredStart(dir, "PgfFile", "PgfFile \"" + pool.string() + "\"");
}

class HighThroughputRun : public programrun::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    run = fs::path(dir) / "run";
    fs::create_directories(run);
  }
  // The rack configured and the pool installed, then `before` and the
  // sequence played with storing on, then `after`; the notebook.
  std::string RunSequence(const std::string& before, const std::string& after) {
    EXPECT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false, "  Startup  YMP16  TRUE\n"));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "AmplBoards", "AmplBoards " + std::to_string(kHtBoards)));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "Probes", "Probes " + std::to_string(kHtPositions)));
    EXPECT_TRUE(InstallHighThroughputPool(run));
    EXPECT_EQ(ProgramRunTest::Run(run, "",
                                  "MACRO-FILE 900\n  @  File  \"New...\"\n" + before + "  N  PG2  TRUE\n" + after +
                                      "  @  File  \"Quit\"\n"),
              0)
        << Read(run / "out.txt");
    return Read(run / "notebook.txt");
  }
  fs::path run;
};

// The amplifier indices of each sweep's traces as the independent reader
// finds them in the data file the program left in `run`.
std::vector<std::vector<int32_t>> IndicesBySweep(const std::string& reader) {
  std::vector<std::vector<int32_t>> sweeps;
  std::istringstream in(reader);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string what, label;
    int32_t group = 0, series = 0, sweep = 0, trace = 0, index = 0;
    words >> what;
    if (what != "trace") continue;
    words >> group >> series >> sweep >> trace >> label >> index;
    if (sweep > int32_t(sweeps.size())) sweeps.resize(size_t(sweep));
    sweeps[size_t(sweep - 1)].push_back(index);
  }
  return sweeps;
}

TEST_F(HighThroughputRun, ASequenceOfSequentialSweepsRecordsEveryProbeOfTheRack) {
  // After the series the Zided Generator lists the pool's sequence.
  const std::string notebook = RunSequence("", "  @  Windows  \"Zided Generator\"\n  PgfEditor  LIST\n");
  ASSERT_FALSE(HasFailure());
  ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find(" ## HT-Template"), std::string::npos) << notebook;
  const std::size_t listing = notebook.find("PGF-stimulus: HT,");
  ASSERT_NE(listing, std::string::npos) << notebook;
  EXPECT_NE(notebook.find("CHANNEL: 1,", listing), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("CHANNEL: 2,", listing), std::string::npos) << "the pool keeps one channel\n" << notebook;

  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "HT.dat");
  // One sweep per sweep of the sequence, each with a trace of every probe:
  // probe b + 1 + (p - 1) x boards of board b at position p, the first
  // position's probes first.
  const int32_t probes = kHtBoards * kHtPositions;
  std::istringstream reader(RunPython_FileIOTest("app/tests/ht_traces.py", Path("HT.dat")));
  std::vector<std::string> traces;
  std::map<int32_t, int32_t> channelsOfStimulus;
  std::vector<std::vector<int32_t>> channels;  // link, AD, DA
  for (std::string line; std::getline(reader, line);) {
    ASSERT_EQ(line.find("BAD"), std::string::npos) << line;
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "trace") traces.push_back(line);
    if (what == "stim") {
      int32_t index = 0, count = 0;
      words >> index >> count;
      channelsOfStimulus[index] = count;
    }
    if (what == "channel") {
      int32_t link = 0, ad = 0, da = 0;
      words >> link >> ad >> da;
      channels.push_back({link, ad, da});
    }
  }
  ASSERT_EQ(traces.size(), size_t(kHtSweeps * probes)) << notebook;
  for (int32_t w = 1; w <= kHtSweeps; ++w) {
    for (int32_t k = 1; k <= probes; ++k) {
      char expected[96];
      std::snprintf(expected, sizeof expected, "trace 1 1 %d %d Imon-%02d %d %d %d %d %d", w, k, k, k,
                    int(CurrentMon_DataKind | 1), k, k, k);
      EXPECT_EQ(traces[size_t((w - 1) * probes + k - 1)], expected);
    }
  }
  // The data file's copy of the sequence has a channel per probe, each on
  // its board's stimulus output and current monitor: the boards differ, and
  // a board's probes at both positions share them.
  ASSERT_EQ(channelsOfStimulus.size(), 1u);
  ASSERT_EQ(channelsOfStimulus.begin()->second, probes);
  ASSERT_EQ(channels.size(), size_t(probes));
  std::set<std::vector<int32_t>> boardChannels;
  for (int32_t k = 1; k <= probes; ++k) {
    const std::vector<int32_t>& c = channels[size_t(k - 1)];
    EXPECT_EQ(c[0], k);
    const std::vector<int32_t>& first = channels[size_t((k - 1) % kHtBoards)];
    EXPECT_EQ(c[1], first[1]) << k;
    EXPECT_EQ(c[2], first[2]) << k;
    boardChannels.insert({c[1], c[2]});
  }
  EXPECT_EQ(boardChannels.size(), size_t(kHtBoards));

  // Our own reader files the traces the same way.
  ASSERT_TRUE(OpenDataSet("HT.dat", false)) << notebook;
  TreeNode group = Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 1);
  TreeNode series = Get_Tree(group, 1);
  ASSERT_EQ(Entries_Tree(series), kHtSweeps);
  for (int32_t w = 1; w <= kHtSweeps; ++w) {
    TreeNode sweep = Get_Tree(series, w);
    ASSERT_EQ(Entries_Tree(sweep), probes) << w;
    for (int32_t k = 1; k <= probes; ++k)
      EXPECT_EQ(int(static_cast<const PulsedTrace*>(Get_Tree(sweep, k))->amplIndex), k) << w << " " << k;
  }
}

// A probe switched off in the "Probe Selectors" window records nothing: its
// board's channel is silenced in the pass of its position only.
TEST_F(HighThroughputRun, AProbeSwitchedOffInTheWindowIsLeftOut) {
  // Board 2 at position 2 is probe 2 + 4 = 6.
  const std::string notebook =
      RunSequence("  @  Windows  \"Probe Selector\"\n  ProbeSelector  ActProbe202  FALSE\n", "");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(notebook.find(" ## HT-Template"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("no open dialog"), std::string::npos) << notebook;
  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  const std::vector<std::vector<int32_t>> sweeps = IndicesBySweep(RunPython_FileIOTest("app/tests/ht_traces.py", data));
  const std::vector<int32_t> expected = {1, 2, 3, 4, 5, 7, 8};
  ASSERT_EQ(sweeps.size(), size_t(kHtSweeps)) << notebook;
  for (const std::vector<int32_t>& sweep : sweeps) EXPECT_EQ(sweep, expected);
}

}  // namespace highthroughput
