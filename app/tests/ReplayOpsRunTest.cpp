// The tree operations in the running program: a macro marks a series of
// four sweeps at four levels, averages it from the Replay menu and shows the
// result, whose trace the Oscilloscope draws at the mean level.
#include "app/tests/ConfiguredStart.h"
#include "base/Buffer.h"
#include "datafile/FileIOStore.h"
#include "datafile/tests/FileIOTestSupport.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "settings/Setup.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ReplayOpsRun : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    // Acquire allocates every sample block from this heap, so it must exist before the first sweep
    // is built.
    State_StimBase.dataBufferHeap = Create_Buffer("/ReplayOpsRunHeap", BufferOrganization::Heap);
    ASSERT_NE(State_StimBase.dataBufferHeap, nullptr);
  }
  // One sweep of two real32 traces: the first at 0 V, the second at `level`
  // with a small sine.
  void Acquire(TreeNode series, double level) {
    TreeNode sweep = nullptr;
    ASSERT_TRUE(AddSweep_TreeTools(h().pulsedTree, series, sweep, 0));
    // Points the sweep at the stimulation entry count as it stands when the sweep is added.
    static_cast<PulsedSweep*>(sweep)->stimIndex = Entries_Tree(h().stimRoot);
    for (int32_t k = 0; k < 2; ++k) {
      TreeNode trace = nullptr;
      ASSERT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, trace, 0));
      auto& t = *static_cast<PulsedTrace*>(trace);
      t.dataFormat = 2;
      t.dataFactor = t.scaleFactor = 1.0;
      t.xInterval = 1e-4;
      t.dataPoints = kPoints;
      t.yRange = 10.0;
      t.averageCount = 1;
      std::memcpy(t.yUnit, "V", 2);
      std::memcpy(t.xUnit, "s", 2);
      void* block = nullptr;
      // Each point takes four bytes as a float: 500 points give a 2000-byte block, the same size
      // as blockBytes below.
      Allocate_Buffer(State_StimBase.dataBufferHeap, kPoints * 4, block);
      ASSERT_NE(block, nullptr);
      auto* samples = static_cast<float*>(block);
      // A level of 3 V gives samples between 2.8 and 3.2 V, the ±0.2 V band that the screenshot
      // checks look for.
      for (int32_t i = 0; i < kPoints; ++i) samples[i] = k == 0 ? 0.0f : float(level + 0.2 * std::sin(i * 0.1));
      t.samples = samples;
      t.sampleBuffer = State_StimBase.dataBufferHeap;
      t.blockBytes = kPoints * 4;
      t.loadedPoints = kPoints;
      ASSERT_TRUE(StoreTrace_DataFile(trace, false, false, true));
      // Once stored, the block is released, so the replayed program can read the samples only from
      // the file.
      DeallocateTrace_DataFile(trace);
    }
    AppendSweep_FileIO(GetParent_Tree(series), series, sweep, false);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Shifting by 8 turns each 16-bit channel into 8 bits, so 0x9FFF becomes 0x9F.
  static Pixel Of(const RGBColor_Setup& c) { return MakePixel(c.red >> 8, c.green >> 8, c.blue >> 8); }
  // The drawing area's rows of +10 V (top) and -10 V (bottom), from its grid.
  struct Volts {
    int32_t top = 0, bottom = 0;
    // Maps volts linearly onto rows, with 0 V midway and rows growing downward: for top 100 and
    // bottom 300, Row(4) = 200 − 4·200/20 = 160 and Row(10) = 100.
    double Row(double v) const { return 0.5 * (top + bottom) - v * (bottom - top) / 20.0; }
  };
  // A row counts as a grid line when at least 60 of its pixels have the grid colour; the first
  // such row is the top and the last is the bottom. If no row qualifies, both stay 0, which the
  // size check in the test rejects.
  static Volts Grid(const Surface& s) {
    const Pixel grid = Of(RGBColor_Setup{0, 0x9FFF, 0x9FFF});
    Volts g;
    for (int32_t y = 0; y < s.height; ++y) {
      int32_t n = 0;
      for (int32_t x = 0; x < s.width; ++x) n += GetPixel_Surface(s, x, y) == grid;
      if (n < 60) continue;
      if (g.top == 0) g.top = y;
      g.bottom = y;
    }
    return g;
  }
  static int32_t InkInRows(const Surface& s, Pixel colour, double lo, double hi) {
    int32_t n = 0;
    // Rounding lo up and hi down counts only whole rows inside the band, and the range is clamped
    // to the image.
    for (int32_t y = std::max(0, int32_t(std::ceil(lo))); y <= std::min(s.height - 1, int32_t(std::floor(hi))); ++y)
      for (int32_t x = 0; x < s.width; ++x) n += GetPixel_Surface(s, x, y) == colour;
    return n;
  }
  static constexpr int32_t kPoints = 500;
};

TEST_F(ReplayOpsRun, AMacroAveragesAMarkedSeriesAndTheOscilloscopeShowsTheMean) {
  ASSERT_TRUE(CreateDataSet("Average.dat"));
  TreeNode series = NewSeries();
  // 500 points at 1e-4 s fill a 0.05 s page, so each whole sweep fits across the screen.
  static_cast<PulsedSeries*>(series)->pageWidth = kPoints * 1e-4;
  // The levels 1, 3, 5 and 7 V have a mean of 4 V, and the sines are in phase, so the average runs
  // from 3.8 to 4.2 V.
  for (double level : {1.0, 3.0, 5.0, 7.0}) Acquire(series, level);
  CloseFiles_FileIO(true);

  const fs::path run = fs::path(dir) / "run";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::ofstream(run / "run.mac", std::ios::binary)
      << "MACRO-FILE 900\n"
         "  @  File  \"Close\"\n"
         "  @  File  \"Open Modify...\"\n"
         "  @  Windows  \"Oscilloscope\"\n"
         "  @  Windows  \"Replay\"\n"
         "  O  OverlSwp  FALSE\n"
         "  Replay  HighShow  4; Trace\n"
         "  Replay  Tracing  3; Sweep\n"
         "  Replay  ScrollRight\n"
         "  Replay  MarkIt\n"
         "  @  Replay  \"Average Sweep\"\n"
         // The result lies in a group of its own after the series' group.
         "  Replay  ScrollLeft\n"
         "  Replay  ScrollDown\n"
         "  Replay  ScrollRight\n"
         "  Replay  ShowIt\n";
  std::ofstream(run / "script.txt", std::ios::binary) << "answer 1\nwait 1500\n";
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "run.mac").string() + " --script " + (run / "script.txt").string() +
                              " --screenshot " + (run / "shot.png").string() + " " + Path("Average.dat") + " > " +
                              (run / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  // The run fails if either message appears in the notebook, even when the picture looks right.
  EXPECT_EQ(notebook.find("Average:"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("There are no Marked Targets"), std::string::npos) << notebook;
  KeepFile_Test(run / "shot.png", "replay_average.png");
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  const Volts g = Grid(shot);
  // Needs the grid to be over 100 rows tall, so that a band 0.4 V wide spans a few rows.
  ASSERT_GT(g.bottom - g.top, 100) << "the grid is seen";
  // The second trace's colour at the mean, 4 V, and at none of the levels
  // the sweeps were recorded at.
  const Pixel red = Of(RGBColor_Setup{65535, 0, 0});
  // Row(4.2) lies above Row(3.8) because rows grow downward, and the 1.5-row margins allow for
  // line width.
  EXPECT_GT(InkInRows(shot, red, g.Row(4.2) - 1.5, g.Row(3.8) + 1.5), 100) << notebook;
  // The levels are 2 V apart, so each band of ±0.2 V with a 0.5-row margin lies clear of the
  // 3.8–4.2 V mean band.
  for (double level : {1.0, 3.0, 5.0, 7.0})
    EXPECT_EQ(InkInRows(shot, red, g.Row(level + 0.2) - 0.5, g.Row(level - 0.2) + 0.5), 0) << level;
}

}  // namespace
