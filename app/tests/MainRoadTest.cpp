// The main road without hardware, as a user runs it: the built program is
// started headless with a macro that makes a data file, runs a sequence of
// ten sweeps from the Control window's pool and quits. The data file it
// leaves is opened again: one series of ten sweeps whose traces are the
// templates of their sweeps (the simulated acquisition reads every input as
// the DA template of its list position), and an independent reader finds
// the same samples.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RoadPool.h"
#include "app/tests/ProgramRun.h"
#include "dialog/DialogUt.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSweeps = Sweeps_RoadPool;
constexpr double kStep = Step_RoadPool;
constexpr int32_t kSegmentPoints = 200;

class MainRoad : public programrun::ProgramRunTest {
 protected:
  // The data file's stimulus tree holds the sequences as run, in the pool's
  // records.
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

// The samples of each trace as the independent reader finds them in `path`.
std::vector<std::vector<double>> ReaderSamples(const std::string& path, const std::vector<const PulsedTrace*>& traces) {
  std::ostringstream a;
  a.precision(17);
  a << path;
  for (const PulsedTrace* t : traces)
    a << ' ' << t->dataOffset << ',' << t->dataPoints << ',' << int(t->dataFormat) << ',' << t->dataKind << ','
      << t->dataFactor << ',' << t->integerOffset;
  std::istringstream out(RunPython_FileIOTest("tree/tests/data_file.py", a.str()));
  std::string line;
  std::getline(out, line);
  std::vector<std::vector<double>> all;
  while (std::getline(out, line)) {
    std::istringstream values(line);
    all.emplace_back();
    for (double x = 0; values >> x;) all.back().push_back(x);
  }
  return all;
}

TEST_F(MainRoad, AMacroRunsTenSweepsFromThePoolIntoANewDataFile) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kSegmentPoints, 0.0));
  const std::string macro =
      "MACRO-FILE 900\n"
      "  @  File  \"New...\"\n"
      "  N  PG2  TRUE\n"
      "  @  File  \"Quit\"\n";
  ASSERT_EQ(Run(macro, "--screenshot " + (run / "road.png").string()), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  KeepFile_Test(run / "road.png", "main_road.png");
  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "Road.dat");

  ASSERT_TRUE(OpenDataSet("Road.dat", false)) << notebook;
  TreeNode group = Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 1) << "one series";
  TreeNode series = Get_Tree(group, 1);
  ASSERT_EQ(Entries_Tree(series), kSweeps) << notebook;
  std::vector<const PulsedTrace*> traces;
  for (int32_t n = 1; n <= kSweeps; ++n) {
    TreeNode sweep = Get_Tree(series, n);
    ASSERT_EQ(Entries_Tree(sweep), 1) << n;
    traces.push_back(static_cast<const PulsedTrace*>(Get_Tree(sweep, 1)));
    ASSERT_EQ(traces.back()->dataPoints, 3 * kSegmentPoints) << n;
  }
  const std::vector<std::vector<double>> reader = ReaderSamples(Path("Road.dat"), traces);
  ASSERT_EQ(reader.size(), size_t(kSweeps));
  for (int32_t n = 1; n <= kSweeps; ++n) {
    const std::vector<double>& v = reader[n - 1];
    ASSERT_EQ(v.size(), size_t(3 * kSegmentPoints)) << n;
    // Sweep n: holding, then the step to n x 10 mV (the template in volts,
    // read back through the input's 3200 units per volt), then holding again.
    EXPECT_NEAR(v[kSegmentPoints / 2], 0.0, 1e-9) << n;
    EXPECT_NEAR(v[kSegmentPoints + kSegmentPoints / 2], n * kStep, 0.5 / 3200.0) << n;
    EXPECT_NEAR(v[2 * kSegmentPoints + kSegmentPoints / 2], 0.0, 1e-9) << n;
  }
  // Our own reader finds what the independent one does.
  const std::vector<std::vector<float>> ours = AllSamples();
  ASSERT_EQ(ours.size(), size_t(kSweeps));
  for (int32_t n = 1; n <= kSweeps; ++n) {
    const std::vector<double>& v = reader[n - 1];
    ASSERT_EQ(ours[n - 1].size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(ours[n - 1][i], v[i], 1e-6) << n << " " << i;
  }
}

// The same road on the emulated interface: a first start that chooses the
// amplifier whose interface is the JVT-23, opened on the emulated hardware.
// Its analog output drives the analog input of the same number through the
// emulator's model cell, a plain wire while nothing gives it a membrane, so
// each sweep's trace is its template as the interface converted it, out and
// back in at 3200 units per volt, on the real clock.
TEST_F(MainRoad, TheSameRoadOnTheEmulatedInterfaceRecordsTheModelCell) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false,
                                                "  Startup  YMP16Plus  TRUE\n  Startup  Activate  TRUE\n",
                                                "--emulate-hardware"));
  ASSERT_TRUE(Install_RoadPool(run, kSegmentPoints, 0.0));
  ASSERT_EQ(Run("MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n",
                "--emulate-hardware"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_EQ(notebook.find("JVT Library not found"), std::string::npos) << "the emulated interface answered: " << notebook;
  ASSERT_EQ(notebook.find("JVT-23 error"), std::string::npos) << notebook;
  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "Emulated.dat");
  ASSERT_TRUE(OpenDataSet("Emulated.dat", false)) << notebook;
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), kSweeps) << notebook;
  std::vector<const PulsedTrace*> traces;
  for (int32_t n = 1; n <= kSweeps; ++n) {
    ASSERT_EQ(Entries_Tree(Get_Tree(series, n)), 1) << n;
    traces.push_back(static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, n), 1)));
    ASSERT_EQ(traces.back()->dataPoints, 3 * kSegmentPoints) << n;
  }
  const std::vector<std::vector<double>> reader = ReaderSamples(Path("Emulated.dat"), traces);
  ASSERT_EQ(reader.size(), size_t(kSweeps));
  for (int32_t n = 1; n <= kSweeps; ++n) {
    const std::vector<double>& v = reader[n - 1];
    ASSERT_EQ(v.size(), size_t(3 * kSegmentPoints)) << n;
    // One unit out and one unit in at most.
    EXPECT_NEAR(v[kSegmentPoints / 2], 0.0, 2.0 / 3200.0) << n;
    EXPECT_NEAR(v[kSegmentPoints + kSegmentPoints / 2], n * kStep, 2.0 / 3200.0) << n;
    EXPECT_NEAR(v[2 * kSegmentPoints + kSegmentPoints / 2], 0.0, 2.0 / 3200.0) << n;
  }
}

// A channel computed from the recorded one by its build instruction's
// formula is stored as the formula's values, sweep by sweep.
TEST_F(MainRoad, AComputedChannelStoresItsFormulaOverTheRecordedTrace) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kSegmentPoints, 0.0, "T1*2-0.005;NAME=\"Twice\""));
  ASSERT_EQ(Run("MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n"), 0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Math. Error"), std::string::npos) << notebook;
  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "Computed.dat");
  ASSERT_TRUE(OpenDataSet("Computed.dat", false)) << notebook;
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), kSweeps) << notebook;
  std::vector<const PulsedTrace*> traces;
  for (int32_t n = 1; n <= kSweeps; ++n) {
    TreeNode sweep = Get_Tree(series, n);
    ASSERT_EQ(Entries_Tree(sweep), 2) << n;
    for (int32_t k = 1; k <= 2; ++k) traces.push_back(static_cast<const PulsedTrace*>(Get_Tree(sweep, k)));
    EXPECT_STREQ(traces.back()->label, "Twice") << n;
    EXPECT_EQ(traces.back()->traceCount, 2) << n;
  }
  const std::vector<std::vector<double>> reader = ReaderSamples(Path("Computed.dat"), traces);
  ASSERT_EQ(reader.size(), size_t(2 * kSweeps));
  for (int32_t n = 1; n <= kSweeps; ++n) {
    const std::vector<double>& recorded = reader[2 * (n - 1)];
    const std::vector<double>& computed = reader[2 * (n - 1) + 1];
    ASSERT_EQ(computed.size(), recorded.size()) << n;
    for (size_t i = 0; i < recorded.size(); ++i)
      ASSERT_NEAR(computed[i], recorded[i] * 2 - 0.005, 1e-6) << n << " " << i;
    EXPECT_NEAR(computed[kSegmentPoints + kSegmentPoints / 2], 2 * n * kStep - 0.005, 1.0 / 3200.0) << n;
  }
}

// A computed channel whose formula fails on every sweep is no recording:
// its trace is stored without values (NaN), so neither the analysis nor the
// display takes it for a flat line at 0, and the failure is said once for
// the series, not once per sweep.
TEST_F(MainRoad, AFailingFormulaIsSaidOnceAndStoresNoValues) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kSegmentPoints, 0.0, "T9*2"));
  ASSERT_EQ(Run("MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n"), 0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  const std::string failure = "Trace-9 not found";
  const size_t at = notebook.find(failure);
  ASSERT_NE(at, std::string::npos) << notebook;
  EXPECT_EQ(notebook.find(failure, at + 1), std::string::npos) << notebook;
  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "Failed.dat");
  ASSERT_TRUE(OpenDataSet("Failed.dat", false)) << notebook;
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), kSweeps) << notebook;
  std::vector<const PulsedTrace*> traces;
  for (int32_t n = 1; n <= kSweeps; ++n) {
    TreeNode sweep = Get_Tree(series, n);
    for (int32_t k = 1; k <= 2; ++k) traces.push_back(static_cast<const PulsedTrace*>(Get_Tree(sweep, k)));
  }
  std::ostringstream a;
  a.precision(17);
  a << Path("Failed.dat");
  for (const PulsedTrace* t : traces)
    a << ' ' << t->dataOffset << ',' << t->dataPoints << ',' << int(t->dataFormat) << ',' << t->dataKind << ','
      << t->dataFactor << ',' << t->integerOffset;
  std::istringstream out(RunPython_FileIOTest("tree/tests/data_file.py", a.str()));
  std::string line;
  std::getline(out, line);
  for (int32_t n = 1; n <= kSweeps; ++n) {
    for (int32_t k = 1; k <= 2; ++k) {
      ASSERT_TRUE(std::getline(out, line)) << n;
      std::istringstream values(line);
      int32_t count = 0, missing = 0;
      for (std::string v; values >> v; ++count) missing += std::isnan(std::strtod(v.c_str(), nullptr)) ? 1 : 0;
      EXPECT_EQ(count, 3 * kSegmentPoints) << n << " " << k;
      EXPECT_EQ(missing, k == 2 ? count : 0) << "sweep " << n << " trace " << k;
    }
  }
}

// Each trace takes its kind from the channel of the running sequence that
// records it as the sweep is acquired, and the file keeps it: the digital
// bit's trace is the digital kind of its bit, beside the analog input's.
TEST_F(MainRoad, ADigitalBitsTraceIsOfItsBitsKindAsItIsAcquired) {
  constexpr int16_t kBit = 5;
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kSegmentPoints, 0.0, nullptr, true, kBit));
  ASSERT_EQ(Run("MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n"), 0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "Bits.dat");
  ASSERT_TRUE(OpenDataSet("Bits.dat", false)) << notebook;
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), kSweeps) << notebook;
  for (int32_t n = 1; n <= kSweeps; ++n) {
    TreeNode sweep = Get_Tree(series, n);
    ASSERT_EQ(Entries_Tree(sweep), 2) << n;
    const PulsedTrace& analog = *static_cast<const PulsedTrace*>(Get_Tree(sweep, 1));
    const PulsedTrace& bit = *static_cast<const PulsedTrace*>(Get_Tree(sweep, 2));
    EXPECT_EQ(analog.traceKind, static_cast<uint8_t>(TcKind::Adc)) << n;
    EXPECT_EQ(analog.traceEnumerator, analog.sourceNumber) << n;
    EXPECT_EQ(bit.traceKind, static_cast<uint8_t>(TcKind::Digital)) << n;
    EXPECT_EQ(bit.traceEnumerator, kBit + 1) << n;
  }
}

// An unstored computed trace is kept in memory for the display and the
// analysis, never in the file; FLUSH in its instruction drops it as soon as
// the sweep is stored, so the Oscilloscope no longer draws it nor its
// scale (trace 2's colour is red).
TEST_F(MainRoad, FlushDropsTheUnstoredComputedTrace) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  struct Case {
    const char* instruction;
    bool drawn;
  };
  const Case cases[] = {{"T1*2", true}, {"T1*2;FLUSH", false}};
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(run))
      if (e.path().extension() == ".dat") fs::remove(e.path());
    ASSERT_TRUE(Install_RoadPool(run, kSegmentPoints, 0.0, c.instruction, false));
    ASSERT_EQ(Run("MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n",
                  "--screenshot " + (run / "shot.png").string()),
              0)
        << Read(run / "out.txt");
    const std::string notebook = Read(run / "notebook.txt");
    Surface shot;
    ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
    int32_t red = 0;
    for (int32_t y = 0; y < shot.height; ++y)
      for (int32_t x = 0; x < shot.width; ++x) red += GetPixel_Surface(shot, x, y) == MakePixel(255, 0, 0);
    EXPECT_EQ(red > 0, c.drawn) << c.instruction << " " << red;
    const fs::path data = DataFile(run);
    ASSERT_FALSE(data.empty()) << notebook;
    const std::string name = std::string(c.drawn ? "Kept" : "Flushed") + ".dat";
    fs::copy_file(data, fs::path(dir) / name);
    ASSERT_TRUE(OpenDataSet(name, false)) << notebook;
    TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(Entries_Tree(series), kSweeps) << c.instruction << notebook;
    for (int32_t n = 1; n <= kSweeps; ++n)
      EXPECT_EQ(Entries_Tree(Get_Tree(series, n)), 1) << c.instruction << " sweep " << n;
  }
}

}  // namespace

namespace {

struct Interrupt {
  const char* item;
  int x, y;         // the switch on the screen (the configuration's place of the window)
  int32_t sweeps;   // sweeps the file keeps
};

// Ten sweeps of 1.5 s, one every 2 s; the switch is clicked 5 s into the
// run, while the third sweep is acquired. A stop lets that sweep end and
// keeps it; a break ends it at once, and a sweep whose samples did not all
// arrive is not stored.
TEST_F(MainRoad, StopEndsTheSeriesAfterItsSweepAndBreakAtOnce) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, 10000, 2.0));
  const Interrupt cases[] = {{"Stop", 399, 498, 3}, {"Break", 352, 498, 2}};
  for (const Interrupt& c : cases) {
    for (const auto& e : fs::directory_iterator(run))
      if (e.path().extension() == ".dat") fs::remove(e.path());
    std::ofstream(run / "click.txt", std::ios::binary)
        << "wait 5000\nclick " << c.x << " " << c.y << "\n";
    ASSERT_EQ(Run("MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n",
                  "--script " + (run / "click.txt").string()),
              0)
        << Read(run / "out.txt");
    const std::string notebook = Read(run / "notebook.txt");
    const fs::path data = DataFile(run);
    ASSERT_FALSE(data.empty()) << c.item << notebook;
    const std::string name = std::string(c.item) + ".dat";
    fs::copy_file(data, fs::path(dir) / name);
    ASSERT_TRUE(OpenDataSet(name, false)) << notebook;
    TreeNode group = Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot));
    ASSERT_EQ(Entries_Tree(group), 1) << c.item;
    TreeNode series = Get_Tree(group, 1);
    ASSERT_EQ(Entries_Tree(series), c.sweeps) << c.item << notebook;
    EXPECT_EQ(static_cast<PulsedSeries*>(series)->numberOfSweeps, c.sweeps) << c.item;
    for (int32_t n = 1; n <= c.sweeps; ++n)
      EXPECT_EQ(static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, n), 1))->dataPoints, 30000) << c.item << n;
  }
}

}  // namespace
