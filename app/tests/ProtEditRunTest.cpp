// The Protocol Editor in the running program, one start: the Windows menu
// opens it, the user inserts a Wait whose key is captured and an IF from the
// insert menu, records two presses of the Control window's "Store" into
// Command events, saves the pool and runs it (the Wait goes on at the key).
// The independent reader finds the events in the saved file, and the screen
// shows the pane of the Wait with its title and the highlight bar on its row;
// then the IF, a DigFilter and a CV event in turn show their panes: ink in
// their items' rectangles, none where only another pane has items.
#include "app/tests/ConfiguredStart.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/RunCommand.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The editor's and the Control window's content origins on the screen.
constexpr int32_t kEditorLeft = 20, kEditorTop = 60, kControlLeft = 660, kControlTop = 640;

std::string ClickAt(int32_t x, int32_t y) { return "click " + std::to_string(x) + " " + std::to_string(y) + "\n"; }
std::string EditorClick(int32_t x, int32_t y) { return ClickAt(kEditorLeft + x, kEditorTop + y); }
// A pop-up list: pressed on the item, released on the entry's row.
std::string ChooseEntry(int32_t x, int32_t y, int32_t entryY) {
  return "down " + std::to_string(kEditorLeft + x) + " " + std::to_string(kEditorTop + y) + "\nwait 50\nmove " +
         std::to_string(kEditorLeft + x) + " " + std::to_string(entryY) + "\nwait 50\nup " + std::to_string(kEditorLeft + x) + " " +
         std::to_string(entryY) + "\nwait 300\n";
}

// Dark pixels in a rectangle of the screen.
int32_t Ink(const Surface& s, int32_t left, int32_t top, int32_t width, int32_t height) {
  int32_t n = 0;
  for (int32_t y = top; y < top + height; ++y)
    for (int32_t x = left; x < left + width; ++x) {
      const Pixel p = GetPixel_Surface(s, x, y);
      if (RedOf(p) < 90 && GreenOf(p) < 90 && BlueOf(p) < 90) ++n;
    }
  return n;
}
// An item's rectangle as the panes give it: left and bottom from the pane
// origin, the width; 14 high.
struct PaneRect {
  int32_t dx, dy, w;
};
// With the frame the toolkit draws one pixel around the rectangle.
int32_t InkIn(const Surface& s, const PaneRect& r) {
  return Ink(s, kEditorLeft + 309 + r.dx - 1, kEditorTop + 166 + r.dy - 15, r.w + 2, 16);
}

class ProtEditRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb_protedit_run_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    run = pattern;
  }
  void TearDown() override { if (!HasFailure()) fs::remove_all(run); }
  std::string Read(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path run;
};

TEST_F(ProtEditRun, TheUserBuildsRecordsSavesAndRunsAProtocol) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const std::string pro = (run / "built.pro").string();
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"ProtLeft", std::to_string(kEditorLeft)},
                                   {"ProtTop", std::to_string(kEditorTop)},
                                   {"ProtWidth", "620"},
                                   {"ProtHeight", "446"},
                                   {"CtrlLeft", std::to_string(kControlLeft)},
                                   {"CtrlTop", std::to_string(kControlTop)}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, key + "  " + value)) << key;
  // The insert menu is taller than the room below it: it stands at the
  // screen's bottom, 866 high, from y 158; entry e's row is centred at
  // 167 + 16 (e - 1). The wait-type menu opens at its item, entry 1 on it.
  // The first insert makes a protocol in the empty pool and asks its name.
  std::string script = "wait 1500\nanswer 1 Built\n";
  script += ChooseEntry(560, 110, 167 + 16 * 14);            // "   Wait"
  script += ChooseEntry(420, 179, kEditorTop + 172 + 16 * 3 + 7);  // "Key"
  script += EditorClick(505, 179) + "wait 200\nkey f5\nwait 300\n";
  script += ChooseEntry(560, 110, 167 + 16 * 7);  // "   IF...Then"
  script += EditorClick(360, 70) + "wait 300\n";  // Record Macros
  script += ClickAt(kControlLeft + 200, kControlTop + 40) + "wait 200\n";
  script += ClickAt(kControlLeft + 302, kControlTop + 11) + "wait 300\n";
  script += ClickAt(kControlLeft + 302, kControlTop + 11) + "wait 300\n";
  script += EditorClick(560, 130) + "wait 200\n" + EditorClick(360, 70) + "wait 300\n";  // Stop Recording
  script += "answer 1 " + pro + "\n" + EditorClick(445, 34) + "wait 500\n";  // SAVE
  script += EditorClick(295, 31) + "wait 200\n" + EditorClick(87, 437) + "wait 500\nkey f5\nwait 1500\n";
  script += EditorClick(295, 31) + "wait 500\n";  // Home: the Wait is current
  script += "shot " + (run / "wait.png").string() + "\n";
  script += EditorClick(295, 95) + "wait 500\nshot " + (run / "if.png").string() + "\n";  // Up: the IF
  script += ChooseEntry(560, 110, 167 + 16 * 30);  // "   Digital Filters"
  script += "shot " + (run / "filter.png").string() + "\n";
  script += ChooseEntry(560, 110, 167 + 16 * 50);  // "   Cyclic Voltammetry"
  script += "shot " + (run / "cv.png").string() + "\n";
  std::ofstream(run / "run.mac", std::ios::binary) << "MACRO-FILE 900\n  @  Windows  \"Protocol Editor\"\n";
  std::ofstream(run / "script.txt", std::ios::binary) << script;
  const fs::path shot = run / "shot.png";
  const std::string command = "timeout 120 " + std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "run.mac").string() + " --script " + (run / "script.txt").string() +
                              " --screenshot " + shot.string() + " --quit-after 30 > " + (run / "out.txt").string() +
                              " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_TRUE(fs::exists(pro)) << notebook << Read(run / "out.txt");
  const std::string read = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                      "/protocol/tests/pro_file.py read " + pro);
  std::istringstream lines(read);
  std::vector<std::string> events;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("E ", 0) == 0) events.push_back(line);
  ASSERT_GE(events.size(), 5u) << read << notebook;
  EXPECT_NE(read.find("Wait 0 |{wait 0 0}: Key = F5"), std::string::npos) << read;
  EXPECT_NE(read.find(" IF "), std::string::npos) << read;
  EXPECT_NE(read.find("END_IF"), std::string::npos) << read;
  size_t commands = 0;
  for (const std::string& e : events)
    if (e.find(" Command ") != std::string::npos && e.find("Store") != std::string::npos) ++commands;
  EXPECT_EQ(commands, 2u) << read << notebook;
  // The two recorded lines were echoed to the notebook.
  EXPECT_NE(notebook.find("Store"), std::string::npos) << notebook;

  Surface s;
  ASSERT_EQ(ReadPng_Surface((run / "wait.png").c_str(), s), 0) << Error_Png;
  // The title "Wait" of the pane: dark text at the pane's top left.
  EXPECT_GT(Ink(s, kEditorLeft + 314, kEditorTop + 141, 31, 15), 10) << "pane title";
  // The highlight bar: the first row of the list inverted over its width,
  // the second row on the list's pale background.
  const auto darkRow = [&](const Surface& shot, int32_t row) {
    return Ink(shot, kEditorLeft + 150, kEditorTop + 24 + 3 + 15 * row, 120, 8);
  };
  EXPECT_GT(darkRow(s, 0), 120 * 8 * 3 / 4) << "highlight bar on the first row";
  EXPECT_LT(darkRow(s, 1), 120 * 8 / 4) << "the second row stays light";
  // Each event on a row of its own: the IF's number and name begin the
  // second row.
  EXPECT_GT(Ink(s, kEditorLeft + 8, kEditorTop + 24 + 3 + 15, 60, 8), 20) << "the second row's text";

  // Each pane: its title, its items' rectangles inked, the bar on its row,
  // and the place of the CV pane's cursor rows empty unless it is the CV's.
  const struct {
    const char* file;
    int32_t row;
    std::vector<PaneRect> inked;
    bool cursorRows;
  } panes[] = {
      {"if.png", 1, {{6, 40, 90}, {126, 40, 50}}, false},       // IfLSource, IfOp
      {"filter.png", 2, {{3, 24, 28}, {33, 24, 42}, {80, 42, 28}}, false},  // FilterSet1, Filter1, FilterSet6
      {"cv.png", 4, {{106, 20, 56}, {6, 164, 156}, {132, 146, 56}}, true},  // CVStartPot, CVBaseline, cursor
  };
  const PaneRect cursorRow{132, 146, 140};
  for (const auto& pane : panes) {
    SCOPED_TRACE(pane.file);
    Surface shot;
    ASSERT_EQ(ReadPng_Surface((run / pane.file).c_str(), shot), 0) << Error_Png;
    EXPECT_GT(Ink(shot, kEditorLeft + 314, kEditorTop + 141, 31, 15), 10) << "pane title";
    EXPECT_GT(darkRow(shot, pane.row), 120 * 8 * 3 / 4) << "highlight bar";
    for (const PaneRect& r : pane.inked) EXPECT_GT(InkIn(shot, r), r.w) << r.dx << "," << r.dy;
    if (pane.cursorRows) {
      EXPECT_GT(InkIn(shot, cursorRow), cursorRow.w);
    } else {
      EXPECT_LT(InkIn(shot, cursorRow), 4) << "another pane's place";
    }
  }
}

}  // namespace
