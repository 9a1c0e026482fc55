// The stimulus editor in the running program: a macro edits the pool's
// sequence, or builds a new one, in the "Zided Generator" window and
// executes it; the new series
// in the data file holds that template, as the stimulus tests' independent
// pool reader reads it out of the data file's bundle. The screen shows the
// window's picture of the sequence in each of its three views.
#include "app/tests/ConfiguredStart.h"
#include "platform/Font.h"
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
  Surface Shot(const std::string& macro, const std::string& name, const std::string& script = "wait 1000\n") {
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "PgfLeft", "PgfLeft  " + std::to_string(kLeft)));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "PgfTop", "PgfTop  " + std::to_string(kTop)));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "CtrlTop", "CtrlTop  900"));
    // The run before stored the configuration with its checksum.
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "CRC", "CRC 0"));
    std::ofstream(run / "wait.txt", std::ios::binary) << script;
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

// Items of the full view by their places in the window's content.
struct ItemPlace {
  const char* name;
  int32_t left, top, right, bottom;
};
Rect OnScreen(const ItemPlace& p) { return Rect{kLeft + p.left, kTop + p.top, kLeft + p.right, kTop + p.bottom}; }
constexpr ItemPlace kInteractiveMode{"InteractiveMode", 2, 61, 106, 76};
constexpr ItemPlace kGapFree{"GapFree", 106, 61, 206, 76};

// A radio's dot: the middle of its circle (2 to 14 points from its left
// edge) is painted while it is on.
bool RadioOn(const Surface& s, const ItemPlace& p) {
  return GetPixel_Surface(s, kLeft + p.left + 8, kTop + (p.top + p.bottom) / 2) == MakePixel(0, 0, 0);
}
std::string ClickOn(const ItemPlace& p) {
  return "click " + std::to_string(kLeft + p.left + 40) + " " + std::to_string(kTop + (p.top + p.bottom) / 2) + "\n";
}

// The user clicks the mode radios: each sets its own mode, and a click on
// "Interactive Mode" after "Gap Free Mode" gives the interactive mode back.
TEST_F(StimEditScreen, EachModeRadioSetsItsOwnMode) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const struct { std::string clicks; bool gapFree; const char* file; } cases[] = {
      {ClickOn(kGapFree), true, "stimedit_gapfree.png"},
      {ClickOn(kGapFree) + "wait 300\n" + ClickOn(kInteractiveMode), false, "stimedit_interactive.png"}};
  for (const auto& c : cases) {
    const Surface s = Shot("  @  Windows  \"Zided Generator\"\r", c.file, "wait 1500\n" + c.clicks + "wait 800\n");
    ASSERT_GT(s.width, kLeft + 600) << c.file;
    EXPECT_EQ(RadioOn(s, kGapFree), c.gapFree) << c.file;
    EXPECT_EQ(RadioOn(s, kInteractiveMode), !c.gapFree) << c.file;
  }
}

// Dark (text) pixels in a rectangle of the screen.
int32_t DarkIn(const Surface& s, Rect r) {
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const Pixel p = GetPixel_Surface(s, x, y);
      if (RedOf(p) < 100 && GreenOf(p) < 100 && BlueOf(p) < 100) ++n;
    }
  return n;
}

// Eleven segments paged right once: the columns show segments 6 to 11, so
// the sixth column holds a segment (its amplitude field in the white of an
// active value); the rows past the only channel show their lists "off".
TEST_F(StimEditScreen, SegmentColumnsPageByFiveAndEmptyRowsShowOff) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::string macro = "  @  Windows  \"Zided Generator\"\r";
  for (int32_t k = 0; k < 8; ++k) macro += "  PgfEditor  Class1  7\r";
  macro += "  PgfEditor  RightSeg  TRUE\r";
  const Surface s = Shot(macro, "stimedit_paged.png");
  ASSERT_GT(s.width, kLeft + 600);
  // Column 6 starts at 98 + 5 * 66; its amplitude field 21 points further.
  const ItemPlace ampl6{"Ampl6", 98 + 5 * 66 + 21, 250, 98 + 5 * 66 + 64, 264};
  EXPECT_GT(PixelsOf_Test(s, OnScreen(ampl6), MakePixel(255, 255, 255)), 43 * 14 / 2) << "segment 11 is shown";
  // Row r's DA list: x 72 to 126, from 159 + 14 (r - 1) to 172 + 14 (r - 1).
  for (int32_t row = 2; row <= 4; ++row) {
    const ItemPlace list{"ChanDA", 73, 160 + 14 * (row - 1), 110, 171 + 14 * (row - 1)};
    EXPECT_GT(DarkIn(s, OnScreen(list)), 12) << "row " << row << " reads \"off\"";
  }
}

// Captions the full view used to cut, at their places: each is drawn to its
// whole width in the dialog font (the configuration's font number, size 10).
TEST_F(StimEditScreen, CaptionsOfTheFullViewAreDrawnWhole) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::ifstream in(run / "Quillbrooke.set", std::ios::binary);
  const std::string set((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(set, m, std::regex("\nDialogFont +(\\d+)")));
  const int16_t font = int16_t(std::stoi(m[1]));
  const Surface s = Shot("  @  Windows  \"Zided Generator\"\r", "stimedit_captions.png");
  ASSERT_GT(s.width, kLeft + 600);
  // The active channel's switch is drawn inverted: only its width is probed.
  const struct { ItemPlace place; const char* text; uint8_t style; bool light; } captions[] = {
      {{"DacDelayH", 175, 359, 230, 371}, "Delay: DA", 0, true},
      {{"InteractiveMode", 18, 61, 106, 76}, "Interactive Mode", 0, true},
      {{"Chan1", 34, 159, 70, 172}, "Ch-1", kBold_Font, false}};
  for (const auto& c : captions) {
    const Rect r = OnScreen(c.place);
    const int32_t width = TextWidth_Font(font, 10, c.style, c.text);
    // The ink's first and last columns inside the item's frame.
    int32_t first = -1, last = -1;
    for (int32_t x = r.left + 1; x < r.right - 1; ++x) {
      if (DarkIn(s, Rect{x, r.top + 2, x + 1, r.bottom - 2}) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0) << c.place.name;
    EXPECT_GE(last - first + 1, width - 3) << c.place.name << " \"" << c.text << "\" is drawn whole";
    if (c.light) {
      EXPECT_EQ(DarkIn(s, Rect{first + width + 1, r.top + 2, r.right - 3, r.bottom - 2}), 0)
          << c.place.name << ": nothing else is drawn after the caption within its item";
    }
  }
}

}  // namespace
