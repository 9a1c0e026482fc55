// The Parameters window in the running program: a macro records a series,
// marks and replays it and lists the marked sweeps and traces to an ".asc"
// file; Python's csv module reads every value under its title.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RoadPool.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "platform/tests/RunCommand.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kParamsPoints = 200;

// Fixture that gives each test a scratch directory for configuration keys, the macro, the notebook
// and the outputs; SetUp clears and recreates it, and TearDown deletes it.
class ParamsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart, and removing the
    // directory first drops anything an earlier process with the same id left behind.
    run = fs::temp_directory_path() / ("qb_params_" + std::to_string(::getpid()));
    fs::remove_all(run);
    fs::create_directories(run);
  }
  void TearDown() override { fs::remove_all(run); }

  // The show flags of the configuration: flag group 1 edited, the sweep and
  // trace levels with their titles and the given fields.
  bool SetFlags(std::initializer_list<int32_t> positions) {
    // These four positions are set on every call, ahead of the caller's; a position given twice
    // just sets the same byte again.
    std::vector<int32_t> all = {936, 937, 933, 934};
    all.insert(all.end(), positions.begin(), positions.end());
    return SetFlagBytes(all);
  }
  // Flag group 1 (edited, initialised) with these bytes set and no others.
  bool SetFlagBytes(const std::vector<int32_t>& positions) {
    // The 4096 bytes go out as 128 keys of 32 values each, so any position must lie in 0..4095 to
    // stay inside the vector.
    std::vector<int32_t> bytes(4096, 0);
    for (int32_t p : {0, 3}) bytes[std::size_t(p)] = 1;
    for (int32_t p : positions) bytes[std::size_t(p)] = 1;
    // Key n carries bytes 32*(n-1) to 32*n-1: position 936 = 32*29 + 8 is the ninth value of
    // "WriteFlags30".
    for (int32_t line = 1; line <= 128; ++line) {
      std::string text = "WriteFlags" + std::to_string(line) + " ";
      // The first value gets a leading space and the rest commas, giving text like "WriteFlags1
      // 1,0,0,1,...".
      for (int32_t i = 0; i < 32; ++i) text += (i > 0 ? "," : " ") + std::to_string(bytes[std::size_t(32 * (line - 1) + i)]);
      // Returns at the first key that cannot be set, leaving the keys before it already written.
      if (!SetKey_ConfiguredStart(run, "WriteFlags" + std::to_string(line), text)) return false;
    }
    return true;
  }
  // Writes the macro to params.mac and runs the program headless on it, saving the notebook to
  // notebook.txt and both output streams to out.txt. Extra options go after the macro path. The
  // result is the program's exit status, or -1 when it did not exit normally, for example when a
  // signal ended it.
  int Run(const std::string& macro, const std::string& options = "") {
    std::ofstream(run / "params.mac", std::ios::binary) << macro;
    const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                                " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                                (run / "params.mac").string() + " " + options + " > " +
                                (run / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  // A file that cannot be opened yields an empty string, because the stream copies nothing.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Returns the first match in directory iteration order, which is unspecified when several files
  // share the extension, and an empty path when none does.
  fs::path With(const std::string& extension) const {
    for (const auto& e : fs::directory_iterator(run))
      if (e.path().extension() == extension) return e.path();
    return {};
  }
  fs::path run;
};

TEST_F(ParamsRun, AMacroReplaysTheMarkedSeriesAndListsItToAFile) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kParamsPoints, 0.0));
  // Eight positions on top of the four that SetFlags always adds.
  ASSERT_TRUE(SetFlags({252, 255, 258, 261, 393, 402, 405, 504}));
  ASSERT_EQ(Run("MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  N  PG2  TRUE\n"
                "  Replay  ScrollLeft\n"
                "  Replay  MarkIt\n"
                "  Replay  ShowIt\n"
                // The replay left the target on the last sweep.
                "  Replay  ScrollLeft\n"
                "  @  Windows  \"Parameters\"\n"
                "  Parameters  MarkedToFile\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("Problems generating Parameter Table."), std::string::npos) << notebook;
  const fs::path asc = With(".asc");
  ASSERT_FALSE(asc.empty()) << notebook;
  // The script's output is parsed below as one row per line, made of '|'-separated "title=value"
  // cells. The quoted arguments pass the .asc path and the separator.
  const std::string rows = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                      "/replay/tests/asc_listing.py '" + asc.string() + "' ', ' 2>&1");
  std::istringstream lines(rows);
  int32_t sweeps = 0, traces = 0;
  int32_t lastOffset = -1;
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');) {
      const std::size_t eq = cell.find('=');
      // A cell without '=' stops the test and prints both the script output and the raw file.
      ASSERT_NE(eq, std::string::npos) << rows << Read(asc);
      row[cell.substr(0, eq)] = cell.substr(eq + 1);
    }
    // rfind at position 0 tests for a prefix. Sweep rows must arrive numbered 1, 2, 3 in order,
    // with Count equal to that number and a single entry.
    if (row["Header"].rfind("SWEEP_1_1_", 0) == 0) {
      ++sweeps;
      EXPECT_EQ(row["Header"], "SWEEP_1_1_" + std::to_string(sweeps));
      EXPECT_EQ(row["Count"], std::to_string(sweeps));
      EXPECT_EQ(row["Entries"], "1");
      continue;
    }
    // Any other row must be the trace of the sweep just counted, so after SWEEP_1_1_2 comes
    // TRACE_1_1_2_1. A row that is neither stops the test.
    ASSERT_EQ(row["Header"], "TRACE_1_1_" + std::to_string(sweeps) + "_1") << rows;
    ++traces;
    // Three times kParamsPoints: 600 for 200 points.
    EXPECT_EQ(row["Data Points"], std::to_string(3 * kParamsPoints));
    EXPECT_EQ(row["Average Count"], "1");
    // std::stoi throws if the offset is missing or not numeric. Starting lastOffset at -1 lets a
    // first trace at offset 0 pass, and after that offsets must strictly rise.
    const int32_t offset = std::stoi(row["File Offset"]);
    EXPECT_GT(offset, lastOffset) << "each trace's samples after the one before";
    lastOffset = offset;
  }
  // Both counts must match the pool's sweeps, one trace per sweep.
  EXPECT_EQ(sweeps, Sweeps_RoadPool) << rows;
  EXPECT_EQ(traces, Sweeps_RoadPool);
}

}  // namespace

namespace {

// The configuration's default flags list the amplifier state with every
// series.
TEST_F(ParamsRun, TheDefaultFlagsListARecordedSeriesWithItsAmplifierState) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kParamsPoints, 0.0));
  // No SetFlags call, so the flags are the copied configuration's own, and the macro is RoadPool's
  // listing macro.
  ASSERT_EQ(Run(ListParameters_RoadPool), 0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Problems generating Parameter Table."), std::string::npos) << notebook;
  const fs::path asc = With(".asc");
  ASSERT_FALSE(asc.empty()) << notebook;
  const std::string text = Read(asc);
  // Only looks for the series and last-trace headers in the raw text; nothing is parsed.
  EXPECT_NE(text.find("SERIES_1_1"), std::string::npos) << text;
  EXPECT_NE(text.find("TRACE_1_1_" + std::to_string(Sweeps_RoadPool) + "_1"), std::string::npos) << text;
}

}  // namespace

namespace {

// The Parameters window's content stands at these screen points.
constexpr int32_t kLeft = 20, kTop = 60;

class ParamsScreen : public ParamsRun {
 protected:
  // The program's screen once the macro has run and the windows have drawn.
  Surface Shot(const std::string& macro, const std::string& name) {
    // Both keys are set before every shot, so each rectangle below is measured from kLeft and
    // kTop.
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "ShowParamLeft", "ShowParamLeft  " + std::to_string(kLeft)));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "ShowParamTop", "ShowParamTop  " + std::to_string(kTop)));
    // The script passed through --script waits before --screenshot takes the picture, giving the
    // windows time to draw.
    std::ofstream(run / "wait.txt", std::ios::binary) << "wait 1000\n";
    EXPECT_EQ(Run("MACRO-FILE 900\n" + macro,
                  "--script " + (run / "wait.txt").string() + " --screenshot " + (run / "shot.png").string()),
              0)
        << Read(run / "out.txt");
    KeepFile_Test(run / "shot.png", name);
    Surface shot;
    // A read failure is recorded with Error_Png's text, but the surface is still returned and the
    // test goes on.
    EXPECT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
    return shot;
  }
  // Ink in a rectangle of the window's content (design points, screen factor 1).
  static int32_t Ink(const Surface& s, int32_t x, int32_t top, int32_t width, int32_t height, Pixel back) {
    // Offsets are relative to the content origin: Ink(s, 5, 30, 112, 14, back) checks Rect{25, 90,
    // 137, 104}.
    return InkIn_Test(s, Rect{kLeft + x, kTop + top, kLeft + x + width, kTop + top + height}, back);
  }
};

TEST_F(ParamsScreen, TheFullWindowShowsTheSeriesOfTheTargetAtTheTablesPlaces) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kParamsPoints, 0.0));
  const Surface s = Shot("  @  File  \"New...\"\n"
                         "  N  PG2  TRUE\n"
                         "  Replay  ScrollLeft\n"
                         "  @  Windows  \"Parameters\"\n",
                         "params_full.png");
  // The ground colour is sampled far right of the content, where nothing is drawn.
  const Pixel back = GetPixel_Surface(s, kLeft + 700, kTop + 200);
  EXPECT_GT(Ink(s, 5, 30, 112, 14, back), 20) << "the SERIES title row, bottom 44";
  // Each value is a row's bottom, and the rectangle covers the 12 points above it: bottom 58
  // checks tops 46..58.
  for (int32_t bottom : {58, 72, 86, 142, 282})
    EXPECT_GT(Ink(s, 12, bottom - 12, 104, 12, back), 10) << "a title of column 1 at " << bottom;
  EXPECT_GT(Ink(s, 118, 46, 108, 12, back), 40) << "the Header value: frame and SERIES_1_1";
  // Checks the place where a next title would fall, at bottom 296, and expects nothing there.
  EXPECT_EQ(Ink(s, 12, 296 - 12, 104, 12, back), 0) << "no row below the comment";
  EXPECT_EQ(Ink(s, 262, 200, 230, 100, back), 0) << "the series pane has one column";
  EXPECT_GT(Ink(s, 255, 43 - 14, 82, 14, back), 20) << "Flag Group 1";
}

TEST_F(ParamsScreen, TheAmplifierPaneShowsItsTitleRowAboveTheRecordedState) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kParamsPoints, 0.0));
  const Surface s = Shot("  @  File  \"New...\"\n"
                         "  N  PG2  TRUE\n"
                         "  Replay  ScrollLeft\n"
                         "  @  Windows  \"Parameters\"\n"
                         "  Parameters  AmplifierPane\n",
                         "params_amplifier.png");
  // Sampled lower than in the full view, at 300 below the content top.
  const Pixel back = GetPixel_Surface(s, kLeft + 700, kTop + 300);
  EXPECT_GT(Ink(s, 5, 30, 112, 14, back), 20) << "the Amplifier State title row, bottom 44";
  EXPECT_GT(Ink(s, 125, 30, 72, 14, back), 10) << "its Titles box";
  EXPECT_GT(Ink(s, 12, 46, 230, 12, back), 10) << "List with Traces, bottom 58";
  // Rows at bottoms 72, 86 and 352 in column 1, and column 2 begins at x 262 with its first row
  // ending at 128.
  for (int32_t bottom : {72, 86, 352})
    EXPECT_GT(Ink(s, 12, bottom - 12, 104, 12, back), 10) << "a row of column 1 at " << bottom;
  EXPECT_GT(Ink(s, 262, 128 - 12, 104, 12, back), 10) << "column 2 starts at 128";
}

TEST_F(ParamsScreen, TheCollapsedRootViewStacksItsTwoFlaggedFields) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  // No pool is installed here, and only the two group bytes plus these four positions are set.
  ASSERT_TRUE(SetFlagBytes({2, 945, 21, 24}));
  const Surface s = Shot("  @  Windows  \"Parameters\"\n", "params_collapsed.png");
  const Pixel back = GetPixel_Surface(s, kLeft + 200, kTop + 40);
  EXPECT_GT(Ink(s, 5, 31, 60, 14, back), 10) << "ROOT at top 31";
  EXPECT_GT(Ink(s, 5, 47, 60, 12, back), 10) << "Date at top 47";
  EXPECT_GT(Ink(s, 5, 61, 60, 12, back), 10) << "Entries at top 61";
  // A framed value's frame lies on the ring just outside its rectangle.
  EXPECT_GT(Ink(s, 110, 46, 110, 14, back), 100) << "the Date value from x 111, 108 wide";
  EXPECT_EQ(Ink(s, 5, 75, 200, 5, back), 0) << "nothing below the last row in the 80 points";
  // The ROOT row's label reaches past x 110 in its own ground.
  const Pixel rootGround = GetPixel_Surface(s, kLeft + 60, kTop + 33);
  EXPECT_EQ(Ink(s, 70, 31, 40, 14, rootGround), 0) << "no Titles box in the collapsed view";
}

}  // namespace
