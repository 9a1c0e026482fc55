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

using programrun::ReaderSamples;

class MainRoad : public programrun::ProgramRunFolderTest {
 protected:
  // Makes a data file, runs the sequence "Road" from the Control window's
  // pool and quits.
  int RunRoad(const std::string& options = "") const {
    return Run(run, options, "MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n");
  }
};

TEST_F(MainRoad, AMacroRunsTenSweepsFromThePoolIntoANewDataFile) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kSegmentPoints, 0.0));
  ASSERT_EQ(RunRoad("--screenshot " + (run / "road.png").string()), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  KeepFile_Test(run / "road.png", "main_road.png");
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Road.dat", kSweeps, series)) << notebook;
  ASSERT_EQ(Entries_Tree(LastGroup()), 1) << "one series";
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 1, traces));
  for (const PulsedTrace* t : traces) ASSERT_EQ(t->dataPoints, 3 * kSegmentPoints);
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
  ASSERT_EQ(RunRoad("--emulate-hardware"), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_EQ(notebook.find("JVT Library not found"), std::string::npos) << "the emulated interface answered: " << notebook;
  ASSERT_EQ(notebook.find("JVT-23 error"), std::string::npos) << notebook;
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Emulated.dat", kSweeps, series)) << notebook;
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 1, traces));
  for (const PulsedTrace* t : traces) ASSERT_EQ(t->dataPoints, 3 * kSegmentPoints);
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
  ASSERT_EQ(RunRoad(), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Math. Error"), std::string::npos) << notebook;
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Computed.dat", kSweeps, series)) << notebook;
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 2, traces));
  for (size_t k = 1; k < traces.size(); k += 2) {
    EXPECT_STREQ(traces[k]->label, "Twice") << k;
    EXPECT_EQ(traces[k]->traceCount, 2) << k;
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
  ASSERT_EQ(RunRoad(), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  const std::string failure = "Trace-9 not found";
  const size_t at = notebook.find(failure);
  ASSERT_NE(at, std::string::npos) << notebook;
  EXPECT_EQ(notebook.find(failure, at + 1), std::string::npos) << notebook;
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Failed.dat", kSweeps, series)) << notebook;
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 2, traces));
  const std::vector<std::string> lines = programrun::ReaderLines(Path("Failed.dat"), traces);
  ASSERT_EQ(lines.size(), traces.size());
  for (int32_t n = 1; n <= kSweeps; ++n) {
    for (int32_t k = 1; k <= 2; ++k) {
      std::istringstream values(lines[size_t(2 * (n - 1) + k - 1)]);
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
  ASSERT_EQ(RunRoad(), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Bits.dat", kSweeps, series)) << notebook;
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 2, traces));
  for (int32_t n = 1; n <= kSweeps; ++n) {
    const PulsedTrace& analog = *traces[size_t(2 * (n - 1))];
    const PulsedTrace& bit = *traces[size_t(2 * (n - 1) + 1)];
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
    ASSERT_EQ(RunRoad("--screenshot " + (run / "shot.png").string()), 0) << Read(run / "out.txt");
    const std::string notebook = Read(run / "notebook.txt");
    Surface shot;
    ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
    int32_t red = 0;
    for (int32_t y = 0; y < shot.height; ++y)
      for (int32_t x = 0; x < shot.width; ++x) red += GetPixel_Surface(shot, x, y) == MakePixel(255, 0, 0);
    EXPECT_EQ(red > 0, c.drawn) << c.instruction << " " << red;
    TreeNode series = nullptr;
    ASSERT_TRUE(OpenSeriesOf(run, std::string(c.drawn ? "Kept" : "Flushed") + ".dat", kSweeps, series))
        << c.instruction << notebook;
    for (int32_t n = 1; n <= kSweeps; ++n)
      EXPECT_EQ(Entries_Tree(Get_Tree(series, n)), 1) << c.instruction << " sweep " << n;
  }
}

}  // namespace

namespace {

struct Interrupt {
  const char* item;
  int x, y;         // the switch in the Control window's content
  int32_t sweeps;   // sweeps the file keeps
};

// Ten sweeps of 1.5 s, one every 2 s; the switch is clicked 5 s into the
// run, while the third sweep is acquired. A stop lets that sweep end and
// keeps it; a break ends it at once, and a sweep whose samples did not all
// arrive is not stored.
TEST_F(MainRoad, StopEndsTheSeriesAfterItsSweepAndBreakAtOnce) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, 10000, 2.0));
  const Interrupt cases[] = {{"Stop", 399, 9, 3}, {"Break", 352, 9, 2}};
  for (const Interrupt& c : cases) {
    for (const auto& e : fs::directory_iterator(run))
      if (e.path().extension() == ".dat") fs::remove(e.path());
    std::ofstream(run / "click.txt", std::ios::binary)
        << "wait 5000\nclick " << ControlPoint_ConfiguredStart(run, c.x, c.y) << "\n";
    ASSERT_EQ(RunRoad("--script " + (run / "click.txt").string()), 0) << Read(run / "out.txt");
    const std::string notebook = Read(run / "notebook.txt");
    TreeNode series = nullptr;
    ASSERT_TRUE(OpenSeriesOf(run, std::string(c.item) + ".dat", c.sweeps, series)) << c.item << notebook;
    ASSERT_EQ(Entries_Tree(LastGroup()), 1) << c.item;
    EXPECT_EQ(static_cast<PulsedSeries*>(series)->numberOfSweeps, c.sweeps) << c.item;
    for (int32_t n = 1; n <= c.sweeps; ++n)
      EXPECT_EQ(static_cast<PulsedTrace*>(Get_Tree(Get_Tree(series, n), 1))->dataPoints, 30000) << c.item << n;
  }
}

}  // namespace
