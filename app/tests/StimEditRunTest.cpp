// The stimulus editor in the running program: a macro edits the pool's
// sequence, or builds a new one, in the "Zided Generator" window and
// executes it; the new series
// in the data file holds that template, as the stimulus tests' independent
// pool reader reads it out of the data file's bundle. The screen shows the
// window's picture of the sequence in each of its three views.
#include "app/tests/ConfiguredStart.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "platform/tests/RunCommand.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class StimEditRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb_stimedit_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    run = pattern;
  }
  void TearDown() override { fs::remove_all(run); }

  int Run(const std::string& macro, const std::string& options = "") {
    std::ofstream(run / "edit.mac", std::ios::binary) << macro;
    const std::string command = std::string(QB_PROGRAM) + " --headless " + options + " --directory " + run.string() +
                                " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                                (run / "edit.mac").string() + " > " + (run / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  fs::path DataFile() const {
    for (const auto& e : fs::directory_iterator(run))
      if (e.path().extension() == ".dat") return e.path();
    return {};
  }
  // The stimulus tree of the bundle, written out as a pool file and dumped
  // by the independent reader.
  std::string TemplateDump() const {
    const fs::path dat = DataFile();
    const std::string header =
        RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tree/tests/data_file.py " + dat.string());
    std::smatch m;
    if (!std::regex_search(header, m, std::regex("item\\d+=(\\d+),(\\d+),\\.pgf"))) return "";
    std::ifstream in(dat, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t offset = std::stoul(m[1]), length = std::stoul(m[2]);
    if (offset + length > bytes.size()) return "";
    std::ofstream(run / "series.pgf", std::ios::binary) << bytes.substr(offset, length);
    return RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/stimulus/tests/pgf_file.py dump " +
                      (run / "series.pgf").string());
  }
  fs::path run;
};

TEST_F(StimEditRun, AMacroEditsAndExecutesASequenceWhoseSeriesHoldsTheTemplate) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  SweepNo  3\r"
                "  PgfEditor  Vinc1  10\r"
                "  PgfEditor  Ampl1  -20\r"
                "  PgfEditor  Dur2  15\r"
                "  PgfEditor  Execute  TRUE\r"),
            0);
  ASSERT_FALSE(DataFile().empty()) << "the series was stored";
  const std::string dump = TemplateDump();
  EXPECT_NE(dump.find("seq 1 NumberSweeps 3\n"), std::string::npos) << dump.substr(0, 2000);
  EXPECT_NE(dump.find("seg 1.1.1 Voltage bf947ae147ae147b\n"), std::string::npos) << "-20 mV";
  EXPECT_NE(dump.find("seg 1.1.1 VoltageIncrement 3f847ae147ae147b\n"), std::string::npos) << "+10 mV a sweep";
  EXPECT_NE(dump.find("seg 1.1.2 Duration 3f8eb851eb851eb8\n"), std::string::npos) << "15 ms";
}

TEST_F(StimEditRun, AMacroBuildsANewSequenceAndItsSeriesHoldsIt) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  New  TRUE\r"
                "  PgfEditor  Class2  7\r"
                "  PgfEditor  Ampl2  -20\r"
                "  PgfEditor  SweepNo  2\r"
                "  PgfEditor  Execute  TRUE\r"),
            0);
  ASSERT_FALSE(DataFile().empty()) << "the series was stored";
  const std::string dump = TemplateDump();
  EXPECT_NE(dump.find("seq 1 EntryName Sequence-2\n"), std::string::npos) << dump.substr(0, 2000);
  EXPECT_NE(dump.find("seq 1 NumberSweeps 2\n"), std::string::npos);
  EXPECT_NE(dump.find("seg 1.1.2 Voltage bf947ae147ae147b\n"), std::string::npos) << "the inserted segment, -20 mV";
  EXPECT_EQ(dump.find("seg 1.1.3 "), std::string::npos) << "two segments";
}

TEST_F(StimEditRun, TheReplayMenuCopiesTheSeriesTemplateIntoThePool) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::ofstream(run / "answers.txt", std::ios::binary) << "answer 1 Copied IV\n";
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  Ampl1  -20\r"
                "  PgfEditor  Execute  TRUE\r"
                "  @  Replay  \"Copy PGF to PGF-Pool\"\r"
                "  PgfEditor  List  TRUE\r",
                "--script " + (run / "answers.txt").string()),
            0);
  std::ifstream in(run / "notebook.txt", std::ios::binary);
  const std::string notebook((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(notebook.find("PGF-stimulus: Copied IV,  Sequence: 2"), std::string::npos)
      << "the copy is the pool's second entry and the window shows it\n" << notebook;
}

TEST_F(StimEditRun, TheTemplateViewFollowsTheReplayTarget) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  Execute  TRUE\r"
                "  PgfEditor  New  TRUE\r"
                "  PgfEditor  Execute  TRUE\r"
                "  @  Replay  \"Show PGF-Template\"\r"
                "  PgfEditor  List  TRUE\r"
                "  Replay  ScrollUp\r"
                "  PgfEditor  List  TRUE\r"),
            0);
  std::ifstream in(run / "notebook.txt", std::ios::binary);
  const std::string notebook((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t second = notebook.find("PGF-stimulus: Sequence-2,");
  ASSERT_NE(second, std::string::npos) << "the template of the second series\n" << notebook;
  EXPECT_NE(notebook.find("PGF-stimulus: Test,", second), std::string::npos)
      << "then, the target moved, the first series' template\n" << notebook;
}

// The window's content stands at these screen points; the Control window is
// moved down out of its way.
constexpr int32_t kLeft = 20, kTop = 60;

class StimEditScreen : public StimEditRun {
 protected:
  // The program's screen once the macro has run and the windows have drawn.
  Surface Shot(const std::string& macro, const std::string& name) {
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "PgfLeft", "PgfLeft  " + std::to_string(kLeft)));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "PgfTop", "PgfTop  " + std::to_string(kTop)));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "CtrlTop", "CtrlTop  900"));
    // The run before stored the configuration with its checksum.
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "CRC", "CRC 0"));
    std::ofstream(run / "wait.txt", std::ios::binary) << "wait 1000\n";
    EXPECT_EQ(Run("MACRO-FILE 900\r" + macro,
                  "--script " + (run / "wait.txt").string() + " --screenshot " + (run / "shot.png").string()),
              0);
    KeepFile_Test(run / "shot.png", name);
    Surface shot;
    EXPECT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
    return shot;
  }
};

// The picture item's place in the window's content in each view: 3 points
// below the draw-mode list (bottom 371) in the full view, 4 below the
// segments frame moved up to the pool frame's top (bottom 173) in the
// condensed one, 4 below the view tabs (bottom 17) in the cartoon.
struct PictureView {
  const char* item;
  int32_t left, top;
  const char* file;
};
constexpr int32_t kPictureWidth = 333, kPictureHeight = 105;

// The levels span -80 to +20 mV; the picture adds 3 % of the span above and
// below.
int32_t LevelRow(const PictureView& v, double mV) {
  constexpr double top = 20 + 3, bottom = -80 - 3;
  return kTop + v.top + int32_t(std::lround((top - mV) / (top - bottom) * (kPictureHeight - 1)));
}

int32_t InkAtLevel(const Surface& s, const PictureView& v, double mV) {
  const int32_t row = LevelRow(v, mV);
  const Pixel white = MakePixel(255, 255, 255);
  return InkIn_Test(s, Rect{kLeft + v.left + 1, row - 2, kLeft + v.left + kPictureWidth - 1, row + 3}, white);
}

TEST_F(StimEditScreen, ThePictureHasInkAtTheSegmentLevelsInEveryView) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const PictureView views[] = {{"FullView", 6, 374, "stimedit_full.png"},
                               {"CondensedView", 6, 177, "stimedit_condensed.png"},
                               {"CartoonView", 4, 21, "stimedit_cartoon.png"}};
  for (const PictureView& v : views) {
    // Three 10 ms segments at -80, +20 and -40 mV from a holding of 0 mV.
    const Surface s = Shot("  @  Windows  \"Zided Generator\"\r"
                           "  PgfEditor  SweepNo  1\r"
                           "  PgfEditor  Ampl1  -80\r"
                           "  PgfEditor  Ampl2  20\r"
                           "  PgfEditor  Ampl3  -40\r"
                           "  PgfEditor  " + std::string(v.item) + "  1\r",
                           v.file);
    std::ifstream in(run / "notebook.txt", std::ios::binary);
    const std::string notebook((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << v.file << "\n" << notebook;
    ASSERT_GT(s.width, kLeft + 600) << v.file;
    // A segment is a third of the picture's width.
    for (double level : {-80.0, 20.0, -40.0})
      EXPECT_GT(InkAtLevel(s, v, level), kPictureWidth / 5) << v.file << " the segment at " << level << " mV";
    // Between the levels only the edges and the axis cross.
    EXPECT_LT(InkAtLevel(s, v, -10), 25) << v.file << " between +20 and -40 mV";
    EXPECT_LT(InkAtLevel(s, v, 5), 25) << v.file << " between +20 and 0 mV";
  }
}

}  // namespace
