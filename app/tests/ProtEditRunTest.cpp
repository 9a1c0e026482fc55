// The Protocol Editor in the running program, one start: the Windows menu
// opens it, the user inserts a Wait whose key is captured and an IF from the
// insert menu, records two presses of the Control window's "Store" into
// Command events, saves the pool and runs it (the Wait goes on at the key).
// The independent reader finds the events in the saved file, and the screen
// shows the pane of the Wait with its title and the highlight bar on its row.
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
  ASSERT_EQ(ReadPng_Surface(shot.c_str(), s), 0) << Error_Png;
  // The title "Wait" of the pane: dark text at the pane's top left.
  int32_t dark = 0;
  for (int32_t y = kEditorTop + 141; y < kEditorTop + 156; ++y)
    for (int32_t x = kEditorLeft + 314; x < kEditorLeft + 345; ++x) {
      const Pixel p = GetPixel_Surface(s, x, y);
      if (RedOf(p) < 90 && GreenOf(p) < 90 && BlueOf(p) < 90) ++dark;
    }
  EXPECT_GT(dark, 10) << "pane title";
  // The highlight bar: the first row of the list inverted over its width,
  // the second row on the list's pale background.
  const auto darkRow = [&](int32_t top) {
    int32_t n = 0;
    for (int32_t y = top; y < top + 8; ++y)
      for (int32_t x = kEditorLeft + 150; x < kEditorLeft + 270; ++x) {
        const Pixel p = GetPixel_Surface(s, x, y);
        if (RedOf(p) < 90 && GreenOf(p) < 90 && BlueOf(p) < 90) ++n;
      }
    return n;
  };
  const int32_t rowTop = kEditorTop + 24 + 3;
  EXPECT_GT(darkRow(rowTop), 120 * 8 * 3 / 4) << "highlight bar on the first row";
  EXPECT_LT(darkRow(rowTop + 15), 120 * 8 / 4) << "the second row stays light";
}

}  // namespace
