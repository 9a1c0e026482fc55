// A continuous recording as a user starts it: the built program, headless,
// plays a macro that makes a data file and presses the Control window's
// button of a sequence whose last segment is continuous. The sweep is read,
// processed and stored chunk by chunk while it runs; the data file it leaves
// holds the whole recording, as an independent reader finds it.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RoadPool.h"
#include "app/tests/ProgramRun.h"
#include "datafile/FileIOStore.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kInterval = 5e-5;
constexpr double kStepSeconds = 0.01;

// The pool of the road runs with its sequence "Road" turned into one sweep:
// 10 ms at holding, 10 ms at 10 mV, then a continuous segment of `seconds`;
// or, with `gapFree`, `sweeps` sweeps of 10 ms at holding, 10 ms at 10 mV and
// 10 ms at holding again in "Gap Free Mode".
bool WriteContinuousPool(const fs::path& dir, double seconds, bool gapFree = false, int32_t sweeps = 3) {
  const fs::path set = dir / "Quillbrooke.set";
  const int32_t holdOut = Key_RoadPool(set, "HoldOut");
  const int32_t currentIn = Key_RoadPool(set, "CurrentIn");
  if (holdOut < 0 || currentIn < 0) return false;
  const fs::path pool = dir / "Road.pgf";
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Road");
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.numberSweeps = gapFree ? sweeps : 1;
  s.gapFree = gapFree;
  s.numberLeaks = 0;
  s.sampleInterval = kInterval;
  s.sweepInterval = 0.0;
  s.noContinuousRedraw = false;
  s.checkPassed = true;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.dacChannel = static_cast<int16_t>(holdOut == 0 ? 1 : 0);
  c.adcChannel = static_cast<int16_t>(currentIn == 0 ? 1 : 0);
  c.leakOn = false;
  c.storeTrace = true;
  for (int32_t k = 1; k <= 3; ++k) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
    g.duration = k == 3 && !gapFree ? seconds : kStepSeconds;
    g.voltage = k == 2 ? 0.01 : 0.0;
    g.voltageIncrement = 0.0;
    g.durationIncrement = 0.0;
    if (k == 3 && !gapFree) g.segClass = static_cast<uint8_t>(SegmentClass::Continuous);
  }
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", pool.c_str());
  const bool saved = Save_PgfPool();
  Shutdown_PgfPool();
  if (!saved) return false;
  return SetKey_ConfiguredStart(dir, "PgfFile", "PgfFile \"" + pool.string() + "\"");
}

class RoadRun : public programrun::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    run = fs::path(dir) / "run";
    fs::create_directories(run);
  }

  int Run(const std::string& macro, const std::string& options = "") const {
    return ProgramRunTest::Run(run, options, macro);
  }

  fs::path run;
};

// The program started on the emulated hardware in real time with the macro
// `macro`; its process id, or 0.
pid_t Spawn(const fs::path& run, const std::string& macro) {
  std::ofstream(run / "road.mac", std::ios::binary) << macro;
  std::vector<std::string> args = {QB_PROGRAM,          "--headless",         "--real-clock",
                                   "--emulate-hardware", "--directory",        run.string(),
                                   "--macro",            (run / "road.mac").string(), "--quit-after",
                                   "900"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, QB_PROGRAM, nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

fs::path FileEndingIn(const fs::path& run, const char* extension) {
  for (const auto& e : fs::directory_iterator(run))
    if (e.path().extension() == extension) return e.path();
  return {};
}

// Waits (at most a minute) until the data file in `run` holds more than
// `bytes` bytes: the recording is under way.
bool Recording(const fs::path& run, uintmax_t bytes) {
  for (int i = 0; i < 1200; ++i) {
    const fs::path data = FileEndingIn(run, ".dat");
    std::error_code error;
    if (!data.empty() && fs::file_size(data, error) > bytes && !error) return true;
    ::usleep(50000);
  }
  return false;
}

// The samples of `t` in the data file `path`, as the independent reader
// finds them.
std::vector<double> ReadTrace(const std::string& path, const PulsedTrace& t) {
  std::ostringstream a;
  a.precision(17);
  a << path << ' ' << t.dataOffset << ',' << t.dataPoints << ',' << int(t.dataFormat) << ',' << t.dataKind << ','
    << t.dataFactor << ',' << t.integerOffset;
  std::istringstream out(RunPython_FileIOTest("tree/tests/data_file.py", a.str()));
  std::string line;
  std::getline(out, line);
  std::getline(out, line);
  std::istringstream values(line);
  std::vector<double> v;
  for (double x = 0; values >> x;) v.push_back(x);
  return v;
}

// A continuous recording of ten minutes killed (SIGKILL) after a few seconds:
// the data file left behind opens with what had been recorded, in the
// program and in the independent reader.
TEST_F(RoadRun, AKilledContinuousRecordingOpensWithWhatItRecorded) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false,
                                                "  Startup  YMP16Plus  TRUE\n  Startup  Activate  TRUE\n",
                                                "--emulate-hardware"));
  ASSERT_TRUE(WriteContinuousPool(run, 600.0));
  const pid_t pid = Spawn(run, "MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n");
  ASSERT_NE(pid, 0);
  // Two seconds of samples (two bytes each).
  const bool recording = Recording(run, 256 + 2 * static_cast<uintmax_t>(2.0 / kInterval));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(recording) << "no recording";
  const fs::path data = FileEndingIn(run, ".dat");
  const uintmax_t bytes = fs::file_size(data);
  for (const auto& e : fs::directory_iterator(run)) fs::copy(e.path(), fs::path(dir) / e.path().filename());
  ASSERT_TRUE(OpenDataSet(data.filename().string(), false));
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), 1);
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, 1), 1));
  EXPECT_GT(t.dataPoints, static_cast<int32_t>(0.5 / kInterval));
  EXPECT_LE(static_cast<uintmax_t>(t.dataOffset) + 2 * static_cast<uintmax_t>(t.dataPoints), bytes);
  const std::vector<double> v = ReadTrace(Path(data.filename().string()), t);
  ASSERT_EQ(v.size(), size_t(t.dataPoints));
  // The step, echoed by the emulated cell's path, then the holding.
  EXPECT_NEAR(v[100], 0.0, 2.0 / 3200.0);
  EXPECT_NEAR(v[300], 0.01, 2.0 / 3200.0);
  EXPECT_NEAR(v.back(), 0.0, 2.0 / 3200.0);
}

class ContinuousRoad : public RoadRun, public ::testing::WithParamInterface<double> {};

// 20 s fit the trace buffers (500000 points); 60 s pass through them three
// times and are shown from the file.
TEST_P(ContinuousRoad, TheControlWindowRecordsAContinuousSequenceChunkByChunk) {
  const double seconds = GetParam();
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(WriteContinuousPool(run, seconds));
  ASSERT_EQ(Run("MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n"), 0)
      << ReadBytes(run / "out.txt");
  const std::string notebook = ReadBytes(run / "notebook.txt");
  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "Continuous.dat");
  ASSERT_TRUE(OpenDataSet("Continuous.dat", false)) << notebook;
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), 1) << notebook;
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, 1), 1));
  const int32_t points = static_cast<int32_t>((2 * kStepSeconds + seconds) / kInterval + 0.5);
  ASSERT_EQ(t.dataPoints, points) << notebook;
  const std::vector<double> v = ReadTrace(Path("Continuous.dat"), t);
  ASSERT_EQ(v.size(), size_t(points));
  // The step, echoed by the simulated input, then the holding to the end.
  EXPECT_NEAR(v[100], 0.0, 1e-9);
  EXPECT_NEAR(v[300], 0.01, 0.5 / 3200.0);
  for (size_t i = 400; i < v.size(); i += 997) ASSERT_NEAR(v[i], 0.0, 1e-9) << i;
}

INSTANTIATE_TEST_SUITE_P(Lengths, ContinuousRoad, ::testing::Values(20.0, 60.0));

// A gap-free sequence on an emulated interface, from the Control window:
// its three sweeps run as one stream, each stored as its template came back;
// on the JVT23 and on the KYV44 a first start offers.
struct Interface {
  const char* name;
  const char* choices;  // the first start's choices, or none
  const char* board;   // the configuration's "ADBoard"
};

class GapFreeRoad : public RoadRun, public ::testing::WithParamInterface<Interface> {};

TEST_P(GapFreeRoad, AGapFreeSequenceRunsAsOneStreamOnTheEmulatedInterface) {
  const Interface& i = GetParam();
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(
      run, "Quillbrooke.set", false, std::string(i.choices) + "  Startup  Activate  TRUE\n",
      "--emulate-hardware"));
  ASSERT_NE(ReadBytes(run / "Quillbrooke.set").find(std::string("\nADBoard \"") + i.board + "\""), std::string::npos)
      << i.name;
  ASSERT_TRUE(WriteContinuousPool(run, 0.0, true));
  ASSERT_EQ(Run("MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n", "--emulate-hardware"), 0)
      << ReadBytes(run / "out.txt");
  const std::string notebook = ReadBytes(run / "notebook.txt");
  ASSERT_EQ(notebook.find("GapFree"), std::string::npos) << notebook;
  ASSERT_EQ(notebook.find(std::string(i.board) + " error"), std::string::npos) << notebook;
  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "GapFree.dat");
  ASSERT_TRUE(OpenDataSet("GapFree.dat", false)) << notebook;
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), 3) << notebook;
  for (int32_t n = 1; n <= 3; ++n) {
    const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, n), 1));
    ASSERT_EQ(t.dataPoints, 600) << n;
    const std::vector<double> v = ReadTrace(Path("GapFree.dat"), t);
    ASSERT_EQ(v.size(), 600u) << n;
    // One unit out and one unit in at most.
    EXPECT_NEAR(v[100], 0.0, 2.0 / 3200.0) << n;
    EXPECT_NEAR(v[300], 0.01, 2.0 / 3200.0) << n;
    EXPECT_NEAR(v[500], 0.0, 2.0 / 3200.0) << n;
  }
}

// A termination signal (the machine shutting down, say) in the middle of a
// long gap-free recording stops the recording as the Stop button would: the
// sweeps recorded so far are stored and the program quits in order, without
// waiting for the hundreds of sweeps still to come. The sweep under way keeps
// what had come in of it. Three programs run side by side, each signalled at
// another place of its stream, so that the signal falls at different places
// of a sweep.
TEST_F(RoadRun, ATerminationSignalStopsAGapFreeRecordingAndKeepsItsSweeps) {
  constexpr int32_t kSweeps = 20000;  // ten minutes
  constexpr int32_t kRuns = 3;
  pid_t pids[kRuns] = {};
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false,
                                                "  Startup  YMP16Plus  TRUE\n  Startup  Activate  TRUE\n",
                                                "--emulate-hardware"));
  for (int32_t k = 0; k < kRuns; ++k) {
    const fs::path folder = run / std::to_string(k);
    fs::create_directories(folder);
    // The configuration made once, its paths moved to the run's folder.
    std::string set = ReadBytes(run / "Quillbrooke.set");
    for (std::size_t at = set.find(run.string()); at != std::string::npos; at = set.find(run.string(), at + folder.string().size())) {
      set.replace(at, run.string().size(), folder.string());
    }
    std::ofstream(folder / "Quillbrooke.set", std::ios::binary) << set;
    ASSERT_TRUE(WriteContinuousPool(folder, 0.0, true, kSweeps));
    pids[k] = Spawn(folder, "MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n");
    ASSERT_NE(pids[k], 0);
  }
  bool recording[kRuns] = {};
  for (int32_t k = 0; k < kRuns; ++k) {
    recording[k] = Recording(run / std::to_string(k), 50000 + 7000 * static_cast<uintmax_t>(k));
    ::kill(pids[k], recording[k] ? SIGTERM : SIGKILL);
  }
  int status[kRuns] = {};
  bool exited[kRuns] = {};
  for (int i = 0; i < 600; ++i) {
    bool all = true;
    for (int32_t k = 0; k < kRuns; ++k) {
      if (!exited[k]) exited[k] = ::waitpid(pids[k], &status[k], WNOHANG) != 0;
      all = all && exited[k];
    }
    if (all) break;
    ::usleep(50000);
  }
  for (int32_t k = 0; k < kRuns; ++k) {
    SCOPED_TRACE(k);
    if (!exited[k]) {
      ::kill(pids[k], SIGKILL);
      ::waitpid(pids[k], &status[k], 0);
      ADD_FAILURE() << "still recording 30 s after the signal";
      continue;
    }
    ASSERT_TRUE(recording[k]) << "no recording";
    ASSERT_TRUE(WIFEXITED(status[k]));
    EXPECT_EQ(WEXITSTATUS(status[k]), 0);
    const std::string name = "Stopped" + std::to_string(k) + ".dat";
    fs::copy_file(FileEndingIn(run / std::to_string(k), ".dat"), fs::path(dir) / name);
    ASSERT_TRUE(OpenDataSet(name, false));
    TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
    ASSERT_NE(series, nullptr);
    const int32_t sweeps = Entries_Tree(series);
    EXPECT_GT(sweeps, 0);
    EXPECT_LT(sweeps, kSweeps);
    for (int32_t n = 1; n <= sweeps; ++n) {
      const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, n), 1));
      ASSERT_GT(t.dataPoints, 0) << n;
      if (n < sweeps) {
        ASSERT_EQ(t.dataPoints, 600) << n;
      } else {
        ASSERT_LE(t.dataPoints, 600) << n;
      }
    }
    CloseFiles_FileIO(false);
  }
}

INSTANTIATE_TEST_SUITE_P(Interfaces, GapFreeRoad,
                         ::testing::Values(Interface{"JVT23", "  Startup  YMP16Plus  TRUE\n", "JVT-23"},
                                           Interface{"KYV44", "", "KYV 4+4"}),
                         [](const ::testing::TestParamInfo<Interface>& p) { return std::string(p.param.name); });

}  // namespace
