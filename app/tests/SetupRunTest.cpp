// The Configuration window in the running program, driven by macro files: it
// opens from the Windows menu, visits every tab, takes "ShownTraces" (the
// restart question answered No, then Yes the next time) and "HideCtrlPGF",
// and is left through its window-switch list. Yes keeps the old file as
// ".s00" and writes the new one, which a reader of its own reads and the next
// start shows: twelve trace rows. The electrochemistry run lays the window out
// for itself.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "app/tests/RunFolder.h"

#include "platform/Png.h"
#include "platform/tests/RunCommand.h"
#include "platform/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using programrun::RunFolderTest;

// A scaling dialog as the screen showed it: a white box framed twice from
// x 459 to 820 and rows `top` to `bottom`, the prompt naming the channel at
// its top, then per field (its frame from x 642 to 802, 26 rows from its
// top) the label left of it and the value inside.
void ExpectScalingDialog(const std::string& file, int32_t top, int32_t bottom, std::vector<int32_t> fields) {
  Surface shot;
  ASSERT_EQ(ReadPng_Surface(file.c_str(), shot), 0) << file;
  const auto count = [&](int32_t left, int32_t t, int32_t right, int32_t b, bool dark) {
    int32_t n = 0;
    for (int32_t y = t; y < b; ++y)
      for (int32_t x = left; x < right; ++x) {
        const Pixel p = GetPixel_Surface(shot, x, y);
        if (dark ? RedOf(p) + GreenOf(p) + BlueOf(p) < 200 : p == MakePixel(0xFF, 0xFF, 0xFF)) ++n;
      }
    return n;
  };
  EXPECT_EQ(count(459, top, 460, bottom + 1, true), bottom + 1 - top) << file << ": the frame";
  EXPECT_EQ(count(466, top + 6, 476, bottom - 5, false), 10 * (bottom - 5 - top - 6)) << file << ": the ground";
  EXPECT_GT(count(478, top + 17, 600, top + 27, true), 20) << file << ": the prompt";
  for (int32_t field : fields) {
    EXPECT_EQ(count(642, field, 643, field + 26, true), 26) << file << ": field at " << field;
    EXPECT_GT(count(478, field + 8, 600, field + 18, true), 20) << file << ": label at " << field;
    EXPECT_GT(count(645, field + 3, 800, field + 23, true), 20) << file << ": value at " << field;
  }
}

// The lines of a configuration file that start with one of `keys`.
std::vector<std::string> KeyLines(const std::string& set, std::initializer_list<const char*> keys) {
  std::vector<std::string> lines;
  std::istringstream in(set);
  for (std::string line; std::getline(in, line);)
    if (std::any_of(keys.begin(), keys.end(), [&](const char* key) { return line.rfind(key, 0) == 0; }))
      lines.push_back(line);
  return lines;
}

// The trace assignment a configuration file holds.
std::vector<std::string> TraceLines(const std::string& set) { return KeyLines(set, {"TcKind", "TcEnumerator"}); }

class SetupRun : public RunFolderTest {
 protected:
  int Play(const std::string& macro, const std::string& script, const std::string& options) {
    std::ofstream(run / "run.mac", std::ios::binary) << "MACRO-FILE 900\n" << macro;
    std::ofstream(run / "script.txt", std::ios::binary) << script;
    const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                                " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                                (run / "run.mac").string() + " --script " + (run / "script.txt").string() + " " +
                                options + " > " + (run / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

// Icon configuration brings the window's switch list into it, through which
// a macro leaves the window: the first choice of the entry ends the mode the
// program starts in, the second switches icon configuration on. Before the
// restart question: a separator of the test-trigger list is refused, AD-3 for
// a second channel too (an alert), a path is cleared, the scaling listed, and
// a changed trace source asks for a restart on leaving, answered Undo.
// Temperature on AD-3 is scaled by 2 and DA-1 by 0.5 through their scaling
// dialogs, each written as the screen showed it when it asked.
constexpr const char* kVisitAndChange =
    "  @  Windows  \"Enable Icon Configuration\"\n  @  Windows  \"Enable Icon Configuration\"\n"
    "  @  Windows  \"Configuration\"\n"
    "  S  PaneHardware\n  S  TestTrig  8\n"
    "  S  PaneFiles\n  S  TempPathClear\n"
    "  S  PaneIO\n  S  TemperatureAdc  3\n  S  BandwidthAdc  3\n  S  TemperatureScale\n"
    "  S  DacScale  1\n  S  DacTable\n  S  List\n"
    "  S  PaneTrKind\n  S  TrEnum2  31\n  S  PaneMisc\n  S  WindowSwitch  0\n"
    "  S  PaneHardware\n  S  PaneFiles\n  S  PaneDisplay\n  S  PaneIO\n  S  PaneTrKind\n  S  PaneMisc\n"
    "  S  PaneGeneral\n  S  ShownTraces  12\n"
    "  S  PaneMisc\n  S  WindowSwitch  0\n"
    "  @  Windows  \"Configuration\"\n"
    "  S  PaneDisplay\n  S  HideCtrlPGF  TRUE\n"
    "  S  PaneMisc\n  S  WindowSwitch  0\n";

TEST_F(SetupRun, MacroChangesTheConfigurationAndTheNextStartShowsIt) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ShownTraces", "ShownTraces 16"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SetupLeft", "SetupLeft 15"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SetupTop", "SetupTop 44"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "TempPath", "TempPath \"" + run.string() + "/\""));
  const std::string before = Read(run / "Quillbrooke.set");
  // The alert answered OK; "Scaling" for Temperature and its factor 2;
  // "Scaling" (the third button) for DA-1 and its factor 0.5; the trace
  // restart Undo; the first restart question is answered No, the second Yes.
  const std::string temperatureShot = (run / "temperature.png").string();
  const std::string dacShot = (run / "dac.png").string();
  ASSERT_EQ(Play(kVisitAndChange,
                 "answer 1\nanswer 1\nanswer-shot " + temperatureShot + " 1 2\nanswer 4\nanswer-shot " + dacShot +
                     " 1 0.5\nanswer 2\nanswer 1\nanswer 2\n",
                 ""),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  // The listing names AD-3 once: Temperature took it with the factor typed,
  // Bandwidth was refused.
  const std::size_t ad3 = notebook.find(" AD-3:  scale: 2.000000 , offset: 0.000000");
  EXPECT_NE(ad3, std::string::npos) << notebook;
  EXPECT_EQ(notebook.find(" AD-3:", ad3 + 1), std::string::npos) << notebook;
  ExpectScalingDialog(temperatureShot, 301, 460, {355, 385});
  ExpectScalingDialog(dacShot, 311, 440, {365});
  EXPECT_TRUE(Read(run / "Quillbrooke.s00") == before) << "the old file kept as \".s00\"";
  EXPECT_FALSE(std::filesystem::exists(run / "Quillbrooke.s01"));
  const std::string stored = Read(run / "Quillbrooke.set");
  EXPECT_EQ(TraceLines(stored), TraceLines(before)) << "Undo returns to the assignment the window opened with";
  EXPECT_EQ(TraceLines(stored).size(), 2u * 37);
  EXPECT_NE(stored.find("\nTemperature \"\", \"Temperature\", \"C\",  2.000000000E+00,"), std::string::npos);
  EXPECT_NE(stored.find("\nDacTheo2 \"Dac-1\", \"V\",  5.000000000E-01,"), std::string::npos);
  const std::string check = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/settings/tests/check_set_file.py set '" +
                            (run / "Quillbrooke.set").string() + "' 'ShownTraces=12' 'HideCtrlPGF=TRUE' 'TempPath=\"\"'";
  EXPECT_EQ(std::system(check.c_str()), 0);

  // The next start: the window left open on its Trace Assign pane.
  ASSERT_EQ(Play("  @  Windows  \"Configuration\"\n  S  PaneTrKind\n", "", "--screenshot " + (run / "shot.png").string()),
            0)
      << Read(run / "out.txt");
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").string().c_str(), shot), 0);
  // The window's content starts at (15, 44); a row's kind list spans x 70 to
  // 162 and ends at y 80 + 16 (row - 1). Where nothing is drawn the pane
  // shows its ground, the configuration's "HardRGB".
  const Pixel ground = MakePixel(0xBB, 0xBB, 0xBB);
  const auto rowInk = [&](int32_t row) {
    const int32_t bottom = 44 + 80 + 16 * (row - 1);
    int32_t ink = 0;
    for (int32_t y = bottom - 14; y <= bottom; ++y)
      for (int32_t x = 15 + 70; x < 15 + 162; ++x)
        if (GetPixel_Surface(shot, x, y) != ground) ++ink;
    return ink;
  };
  EXPECT_GT(rowInk(1), 0);
  EXPECT_GT(rowInk(12), 0);
  EXPECT_EQ(rowInk(13), 0);
  EXPECT_EQ(rowInk(16), 0);

  // The electrochemistry run: its Hardware pane has the stimulus scale but no
  // third column of amplifier options.
  ASSERT_EQ(Play("  @  Windows  \"Configuration\"\n  S  PaneHardware\n", "",
                 "--run-kind echem --screenshot " + (run / "echem.png").string()),
            0)
      << Read(run / "out.txt");
  Surface echem;
  ASSERT_EQ(ReadPng_Surface((run / "echem.png").string().c_str(), echem), 0);
  const auto ink = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t n = 0;
    for (int32_t y = 44 + top; y < 44 + bottom; ++y)
      for (int32_t x = 15 + left; x < 15 + right; ++x)
        if (GetPixel_Surface(echem, x, y) != ground) ++n;
    return n;
  };
  EXPECT_GT(ink(295, 67, 370, 80), 0) << "Stim. Scale";
  EXPECT_EQ(ink(398, 60, 560, 160), 0) << "no amplifier options";
}

// A trace source changed in the window and kept: its restart question
// answered "Restart" asks the program's quit question, whose "Save and Exit"
// stores the configuration with row 2 reading source 20 and every other row
// as it was.
TEST_F(SetupRun, ATraceSourceKeptWithTheRestartIsStored) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ShownTraces", "ShownTraces 16"));
  std::vector<std::string> expected = TraceLines(Read(run / "Quillbrooke.set"));
  const auto row2 = std::find(expected.begin(), expected.end(), "TcEnumerator2 1");
  ASSERT_NE(row2, expected.end());
  *row2 = "TcEnumerator2 20";
  ASSERT_EQ(Play("  @  Windows  \"Enable Icon Configuration\"\n  @  Windows  \"Enable Icon Configuration\"\n"
                 "  @  Windows  \"Configuration\"\n  S  PaneTrKind\n  S  TrEnum2  20\n"
                 "  S  PaneMisc\n  S  WindowSwitch  0\n",
                 "answer 3\nanswer 1\n", ""),
            0)
      << Read(run / "out.txt");
  EXPECT_NE(Read(run / "QB_Log.txt").find(" - Quit"), std::string::npos);
  EXPECT_EQ(TraceLines(Read(run / "Quillbrooke.set")), expected);
}

// The Files pane's "Pgf File" button loads another stimulus pool through the
// chooser, as the Zided Generator's "Load" does; "Quit" answered "Save and
// Exit" stores the file chosen. A chooser cancelled keeps the pool in use.
TEST_F(SetupRun, ThePgfFileButtonLoadsTheChosenPool) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const std::string kept = Read(run / "Quillbrooke.set");
  const auto pgfLine = [](const std::string& set) {
    const std::size_t at = set.find("\nPgfFile ");
    return at == std::string::npos ? std::string() : set.substr(at + 1, set.find('\n', at + 1) - at - 1);
  };
  const std::filesystem::path pool = run / "Other.pgf";
  ASSERT_TRUE(Write_RoadPool(pool, 1, 1, 2, 20, 0.0));
  ASSERT_NE(pgfLine(kept), "PgfFile \"" + pool.string() + "\"");
  for (const bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "chosen" : "cancelled");
    std::ofstream(run / "Quillbrooke.set", std::ios::binary) << kept;
    const std::string answer = chosen ? "answer 1 " + pool.string() + "\n" : "answer 2\n";
    ASSERT_EQ(Play("  @  Windows  \"Configuration\"\n  S  PaneFiles\n  S  PgfFile\n  @  File  \"Quit\"\n",
                   answer + "answer 1\n", ""),
              0)
        << Read(run / "out.txt");
    const std::string notebook = Read(run / "notebook.txt");
    EXPECT_EQ(notebook.find("could not"), std::string::npos) << notebook;
    EXPECT_EQ(pgfLine(Read(run / "Quillbrooke.set")), chosen ? "PgfFile \"" + pool.string() + "\"" : pgfLine(kept));
  }
}

// Each partner switch of the Hardware pane turned on, which is Done for the
// Configuration window and opens the part's own window (the serial port's
// "Serial Port Configuration"; the sound device has none), and off again
// in the window chosen anew:
// the screen ends as a run's that only visited the pane, no window left
// over (nor a menu: SECM's "Murovelde" goes with it), and the sanitized
// program ends cleanly. Only the Control window's clock may differ; the
// notebook, where SECM reports its hardware, is kept hidden.
TEST_F(SetupRun, EachPartnerSwitchedOnAndOffLeavesNoWindowBehind) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  for (const auto& [key, value] :
       {std::pair{"SetupLeft", "300"}, {"SetupTop", "44"}, {"CtrlLeft", "0"}, {"CtrlTop", "489"},
        {"TermWasVisible", "FALSE"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, std::string(key) + " " + value)) << key;
  const std::string pane = "  @  Windows  \"Configuration\"\n  S  PaneHardware\n";
  const std::string leave = "  S  PaneMisc\n  S  WindowSwitch  0\n";
  const std::string icons =
      "  @  Windows  \"Enable Icon Configuration\"\n  @  Windows  \"Enable Icon Configuration\"\n";
  std::string switches;
  for (const auto& [on, off] : {std::pair{"LockIn  1", "LockIn  0"}, {"Chirp  1", "Chirp  0"},
                                {"Photo  2", "Photo  0"}, {"SerialIO  1", "SerialIO  0"}, {"Sound  1", "Sound  0"},
                                {"Murovelde  1", "Murovelde  0"}})
    switches += pane + "  S  " + on + "\n" + pane + "  S  " + off + "\n" + leave;
  const std::string visited = (run / "visited.png").string(), switched = (run / "switched.png").string();
  ASSERT_EQ(Play(icons + pane + leave, "", "--screenshot " + visited), 0) << Read(run / "out.txt");
  ASSERT_EQ(Play(icons + pane + leave + switches, "", "--screenshot " + switched), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("could not be activated"), std::string::npos) << notebook;
  Surface before, after;
  ASSERT_EQ(ReadPng_Surface(visited.c_str(), before), 0);
  ASSERT_EQ(ReadPng_Surface(switched.c_str(), after), 0);
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.height, after.height);
  int32_t differ = 0;
  for (int32_t y = 0; y < before.height; ++y)
    for (int32_t x = 0; x < before.width; ++x) {
      const bool clock = x >= 100 && x < 180 && y >= 489 && y < 510;
      if (!clock && GetPixel_Surface(before, x, y) != GetPixel_Surface(after, x, y)) ++differ;
    }
  EXPECT_EQ(differ, 0) << "a window or menu left over";
}

// Batch communication switched on as receiver in the General pane, then off
// again: the notebook says it started and stopped, the link's two files go
// with it and the folder's other files stay, and the sanitized
// program ends cleanly (no buffer or open file left to leak).
TEST_F(SetupRun, BatchCommunicationSwitchedOnAndOffLeavesNoFileBehind) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const std::filesystem::path batch = run / "batch";
  std::filesystem::create_directories(batch);
  std::ofstream(batch / "kept.txt", std::ios::binary) << "a user's file\n";
  // The partner's two files, made by the partner before the link starts.
  for (const char* name : {"Y5Batch.In", "Y5Batch.Out"}) std::ofstream(batch / name, std::ios::binary);
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommKind", "BatchCommKind 0"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommPath", "BatchCommPath \"" + batch.string() + "/\""));
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(batch)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> before = files();
  std::erase_if(before, [](const std::string& name) { return name.rfind("Y5Batch.", 0) == 0; });
  ASSERT_EQ(before.size(), 1u);
  const std::string on = "  @  Windows  \"Configuration\"\n  S  PaneGeneral\n  S  BatchComm  1 (2)\n";
  const std::string off = "  S  BatchComm  0 (2)\n  S  PaneMisc\n  S  WindowSwitch  0\n";
  ASSERT_EQ(Play(on + off, "", ""), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  const std::size_t started = notebook.find("Batch processing started as receiver");
  ASSERT_NE(started, std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Batch processing stopped.", started), std::string::npos) << notebook;
  EXPECT_EQ(files(), before);
  EXPECT_EQ(Read(batch / "kept.txt"), "a user's file\n");
}

// Escape in the window is Done: the window goes and the Oscilloscope comes
// to the front, its title bar striped as the front window's (grey lines at
// every other row where an inactive title is white). The second start has a
// grating monochromator: its Photometry window, opened before, goes with the
// light source switched off in the window, and the notebook it covered shows
// again.
TEST_F(SetupRun, EscapeLeavesTheWindowForTheOscilloscope) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SetupLeft", "SetupLeft 15"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SetupTop", "SetupTop 44"));
  const std::string shot = (run / "shot.png").string();
  const std::string probe = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/platform/tests/png_probe.py " + shot +
                            " 300,30 300,31 300,32";
  ASSERT_EQ(Play("  @  Windows  \"Configuration\"\n", "", "--screenshot " + shot), 0) << Read(run / "out.txt");
  EXPECT_NE(RunCommand(probe), "1280x1024 999999 FFFFFF 999999") << "the Configuration window in front";
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "CRC", "CRC 0"));
  for (const auto& [key, value] : {std::pair{"PhotoKind", "1"}, {"Photo_Version", "1"}, {"Photo_Device", "1"},
                                   {"Photo_DacFilter", "1"}, {"Photo_MinVolt", "-10"}, {"Photo_MaxVolt", "10"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, std::string(key) + " " + value)) << key;
  ASSERT_EQ(Play("  @  Windows  \"Photometry\"\n  @  Windows  \"Configuration\"\n  S  PaneHardware\n  S  Photo  0\n",
                 "key escape\n", "--screenshot " + shot),
            0)
      << Read(run / "out.txt");
  EXPECT_EQ(RunCommand(probe), "1280x1024 999999 FFFFFF 999999");
  // The Photometry window opens at (60, 83), its yellow "Undo" in the rows
  // 265 to 284 left of the Oscilloscope; there the notebook shows again,
  // white below its few lines of text.
  Surface screen;
  ASSERT_EQ(ReadPng_Surface(shot.c_str(), screen), 0);
  int32_t undo = 0, notebook = 0;
  for (int32_t y = 265; y < 285; ++y)
    for (int32_t x = 64; x < 126; ++x) {
      const Pixel p = GetPixel_Surface(screen, x, y);
      if (p == MakePixel(0xFF, 0xCC, 0x00)) ++undo;
      if (p == MakePixel(0xFF, 0xFF, 0xFF)) ++notebook;
    }
  EXPECT_EQ(undo, 0) << "the Photometry window is gone";
  EXPECT_EQ(notebook, 62 * 20) << "the notebook shows";
}

// The hardware is chosen in the window and the next start comes up with it:
// the emulated KYV 3200 with its YMP16 board, then the Kelo40 on the
// emulated KYV 4+4, then a telegraphing amplifier, which has no board to
// talk to. While the YMP16 runs, the KYV 4+4 is refused (an alert answered
// OK) before the Kelo40 is chosen: the YMP16's own interface is never
// started on a USB board, which it has not. "Quit" answered "Save and Exit"
// stores the choice. The last start picks the KYV 4+4, which has no PCI slot: the board is clamped to its USB
// entry, and the Hardware pane's board list no longer names the KYV 3200's
// PCI board.
TEST_F(SetupRun, HardwareChosenInTheWindowIsTheNextStartsHardware) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ADBoard", "ADBoard \"KYV 3200\""));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ADBoardNo", "ADBoardNo 0"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ActiveAmpl", "ActiveAmpl \"Amplifier\""));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SetupLeft", "SetupLeft 15"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SetupTop", "SetupTop 44"));
  const struct {
    const char* choice;
    const char* shows;   // the start's notebook says so
    const char* absent;  // the previous hardware's word, not said again
    const char* stored;
    const char* answers;
  } starts[] = {
      {"  S  Amplifier  3\n", nullptr, nullptr, "\nActiveAmpl \"YMP16\"", "answer 1\n"},
      {"  S  ADBoard  3\n  S  Amplifier  0\n", "Calibration date of YMP16: ", nullptr, "\nActiveAmpl \"Kelo40\"",
       "answer 1\nanswer 1\n"},
      {"  S  Amplifier  13\n  S  ADBoard  2\n", "Calibration date of Kelo", "YMP16", "\nActiveAmpl \"Amplifier\"",
       "answer 1\n"},
  };
  for (const auto& start : starts) {
    std::filesystem::remove(run / "QB_Log.txt");
    ASSERT_EQ(Play(std::string("  @  Windows  \"Configuration\"\n  S  PaneHardware\n") + start.choice +
                       "  @  File  \"Quit\"\n",
                   start.answers, "--emulate-hardware"),
              0)
        << Read(run / "out.txt");
    const std::string notebook = Read(run / "notebook.txt");
    EXPECT_NE(Read(run / "QB_Log.txt").find(" - Main loop"), std::string::npos) << start.stored;
    if (start.shows != nullptr) {
      EXPECT_NE(notebook.find(start.shows), std::string::npos) << notebook;
    }
    if (start.absent != nullptr) {
      EXPECT_EQ(notebook.find(start.absent), std::string::npos) << notebook;
    }
    EXPECT_EQ(notebook.find("initialization failed"), std::string::npos) << notebook;
    EXPECT_EQ(notebook.find("NOT responding"), std::string::npos) << notebook;
    EXPECT_EQ(notebook.find(" error: "), std::string::npos) << notebook;
    EXPECT_NE(Read(run / "Quillbrooke.set").find(start.stored), std::string::npos) << start.stored;
  }

  const std::string shot = (run / "shot.png").string();
  ASSERT_EQ(Play("  @  Windows  \"Configuration\"\n  S  PaneHardware\n  S  ADBoard  3\n", "",
                 "--emulate-hardware --screenshot " + shot),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(Read(run / "QB_Log.txt").find(" - Main loop"), std::string::npos);
  EXPECT_EQ(notebook.find("Calibration date"), std::string::npos) << "no amplifier board: " << notebook;
  EXPECT_EQ(notebook.find("NOT responding"), std::string::npos) << notebook;
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_NE(set.find("\nADBoard \"KYV 4+4\""), std::string::npos);
  EXPECT_NE(set.find("\nADBoardNo 3"), std::string::npos) << "the first USB entry";
  Surface pane;
  ASSERT_EQ(ReadPng_Surface(shot.c_str(), pane), 0);
  // The board list spans x 10 to 159 and ends at y 112 of the content, which
  // starts at (15, 44); the probes keep inside its frame. A KYV 4+4 entry is
  // a bus's name only, a short word in the middle, where the KYV 3200's
  // entry before ("1. PCI-3200 board") reaches nearly from edge to edge.
  const auto dark = [&](int32_t left, int32_t right) {
    int32_t n = 0;
    for (int32_t y = 44 + 100; y < 44 + 111; ++y)
      for (int32_t x = 15 + left; x < 15 + right; ++x) {
        const Pixel p = GetPixel_Surface(pane, x, y);
        if (RedOf(p) + GreenOf(p) + BlueOf(p) < 200) ++n;
      }
    return n;
  };
  EXPECT_GT(dark(70, 100), 0) << "the entry's name";
  EXPECT_EQ(dark(14, 55), 0) << "no PCI board named";
  EXPECT_EQ(dark(114, 155), 0) << "no PCI board named";
  // The sound and serial rows below: a label at x 13 to 80 and its list's
  // text at x 87 to 161, five rows apart from y 150 (sound) to 229
  // (serial); below each the pane's ground.
  const auto ink = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t n = 0;
    for (int32_t y = 44 + top; y < 44 + bottom; ++y)
      for (int32_t x = 15 + left; x < 15 + right; ++x) {
        const Pixel p = GetPixel_Surface(pane, x, y);
        if (RedOf(p) + GreenOf(p) + BlueOf(p) < 200) ++n;
      }
    return n;
  };
  for (const int32_t row : {150, 229}) {
    EXPECT_GT(ink(13, row, 80, row + 9), 20) << "the label of the row at " << row;
    EXPECT_GT(ink(87, row, 161, row + 8), 10) << "the list of the row at " << row;
    EXPECT_EQ(ink(13, row + 10, 80, row + 14), 0) << "below the row at " << row;
  }
}

// With its switch file present the General pane offers "Window Scaling":
// the factor typed there is proposed in the scaling's own dialog, drawn as
// the other one-value dialogs. 12 confirmed there is refused (the alert
// answered OK), 1.25 typed over the proposed 1.5 is taken and asks for a
// restart (answered No), and the quit stores it.
TEST_F(SetupRun, TheWindowScalingFactorIsConfirmedInItsOwnDialog) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::ofstream(run / "AllowWindowScaling.On", std::ios::binary) << "";
  const std::string asked = (run / "asked.png").string(), refused = (run / "refused.png").string();
  ASSERT_EQ(Play("  @  Windows  \"Enable Icon Configuration\"\n  @  Windows  \"Enable Icon Configuration\"\n"
                 "  @  Windows  \"Configuration\"\n  S  PaneGeneral\n  S  WindowScale  1.5\n  S  WindowScale  1.5\n"
                 "  S  PaneMisc\n  S  WindowSwitch  0\n",
                 "answer-shot " + asked + " 1 12\nanswer-shot " + refused + " 1\nanswer 1 1.25\nanswer 2\n", ""),
            0)
      << Read(run / "out.txt");
  ExpectScalingDialog(asked, 311, 440, {365});
  // The refusal replaces the dialog: no field frame at x 642, and its text
  // in the prompt's row reaches on to x 760, past the prompt's end.
  Surface alert;
  ASSERT_EQ(ReadPng_Surface(refused.c_str(), alert), 0);
  const auto dark = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t n = 0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x)
        if (RedOf(GetPixel_Surface(alert, x, y)) < 100) ++n;
    return n;
  };
  EXPECT_EQ(dark(642, 365, 643, 391), 0) << "the dialog is gone";
  EXPECT_GT(dark(730, 328, 760, 342), 10) << "the refusal's text";
  EXPECT_NE(Read(run / "Quillbrooke.set").find("\nWindowScaling  1.250000000E+00"), std::string::npos);
}

// The pixels of the screen's rectangle from (left, top) to (right, bottom)
// that differ between two screenshots.
int32_t Differing(const Surface& a, const Surface& b, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  int32_t n = 0;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x)
      if (GetPixel_Surface(a, x, y) != GetPixel_Surface(b, x, y)) ++n;
  return n;
}

// Another amplifier chosen in the Configuration window of the running
// program takes over the menu bar and the amplifier window at once, as a
// start on that amplifier puts them up. On the emulated KYV 4+4 the YMP16
// USB is changed to a YMP400 (which does not answer), that to the Kelo40
// and that to a YMP16 Plus, each change started on the amplifier before.
// The menu bar and the amplifier window's title then are those of a start
// on the new amplifier, pixel for pixel, and the window's items far nearer
// to that start's than to the window before (readings, lists and the
// settings carried over from the amplifier before differ). The output
// channels it stores are those a start on it stores: the Kelo40's current
// clamp carried over scaled the YMP16's stimulus for the wrong clamp.
TEST_F(SetupRun, AnAmplifierChosenInTheRunningProgramRebuildsItsMenuAndWindow) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SetupLeft", "SetupLeft 400"));
  ASSERT_NE(Read(run / "Quillbrooke.set").find("\nActiveAmpl \"YMP16_USB\""), std::string::npos);
  const std::string icons =
      "  @  Windows  \"Enable Icon Configuration\"\n  @  Windows  \"Enable Icon Configuration\"\n";
  const std::string amplifier = "  @  Windows  \"Amplifier\"\n";
  const auto shoot = [&](const std::string& macro, const std::string& name, Surface& shot) {
    const std::string file = (run / name).string();
    ASSERT_EQ(Play(icons + amplifier + macro, "", "--emulate-hardware --screenshot " + file), 0)
        << Read(run / "out.txt");
    ASSERT_EQ(ReadPng_Surface(file.c_str(), shot), 0) << file;
  };
  Surface before;
  ASSERT_NO_FATAL_FAILURE(shoot("", "before.png", before));
  const struct {
    const char* entry;
    const char* stored;
  } changes[] = {{"5", "\nActiveAmpl \"YMP400_Remote\""}, {"0", "\nActiveAmpl \"Kelo40\""},
                 {"1", "\nActiveAmpl \"YMP16_Plus\""}};
  constexpr int32_t kMenuBar = 20, kTitleBottom = 42, kWindowRight = 215, kWindowBottom = 420;
  for (const auto& change : changes) {
    SCOPED_TRACE(change.stored);
    Surface changed, started;
    ASSERT_NO_FATAL_FAILURE(shoot(std::string("  @  Windows  \"Configuration\"\n  S  PaneHardware\n  S  Amplifier  ") +
                                      change.entry + "\n  S  PaneMisc\n  S  WindowSwitch  0\n" + amplifier,
                                  "changed.png", changed));
    const std::string changedSet = Read(run / "Quillbrooke.set");
    ASSERT_NE(changedSet.find(change.stored), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(shoot("", "started.png", started));
    EXPECT_EQ(KeyLines(changedSet, {"DacTheo"}), KeyLines(Read(run / "Quillbrooke.set"), {"DacTheo"}))
        << "the output channels a start on the new amplifier stores";
    EXPECT_EQ(Differing(changed, started, 0, 0, changed.width, kMenuBar), 0) << "the new amplifier's menu bar";
    EXPECT_GT(Differing(changed, before, 0, 0, changed.width, kMenuBar), 100) << "not the one before";
    EXPECT_EQ(Differing(changed, started, 0, kMenuBar, kWindowRight, kTitleBottom), 0) << "the new window's title";
    const int32_t near = Differing(changed, started, 0, kMenuBar, kWindowRight, kWindowBottom);
    const int32_t far = Differing(changed, before, 0, kMenuBar, kWindowRight, kWindowBottom);
    EXPECT_GT(far, 10000) << "not the window before";
    EXPECT_LT(3 * near, far) << "the new window's items";
    before = started;
  }
}

// The pixels inside the I/O Control window's field of DA-n: the window's
// content at (20, 64), the fields 54 by 14 pixels inside their frames, four
// in a row 56 pixels apart from (28, 143).
std::vector<Pixel> DacField(const Surface& shot, int32_t n) {
  std::vector<Pixel> pixels;
  for (int32_t y = 143; y < 157; ++y)
    for (int32_t x = 28 + 56 * n; x < 82 + 56 * n; ++x) pixels.push_back(GetPixel_Surface(shot, x, y));
  return pixels;
}

// A DA factor chosen in the Configuration window shows in the I/O Control
// window once the window is left: DA-1 set to 1 V and DA-2 to 0.5 V while
// both are scaled by 1, then DA-1 scaled by 0.5 through its scaling dialog.
// While the dialog asks, DA-1's field still shows another value than DA-2's;
// afterwards it shows the channel's value in the new scaling, the same
// picture as DA-2's 0.5 V, and DA-2's field is as it was. The Configuration
// window stands right of the I/O Control window, which it would cover.
TEST_F(SetupRun, ADaFactorChosenInTheWindowShowsInTheIOControlWindow) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  for (const auto& [key, value] :
       {std::pair{"SetupLeft", "300"}, {"SetupTop", "44"}, {"IOParamLeft", "20"}, {"IOParamTop", "64"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, std::string(key) + " " + value)) << key;
  const std::string before = (run / "before.png").string(), after = (run / "after.png").string();
  ASSERT_EQ(Play("  @  Windows  \"Enable Icon Configuration\"\n  @  Windows  \"Enable Icon Configuration\"\n"
                 "  @  Windows  \"I/O Control\"\n  IOControl  Dac1  1.0\n  IOControl  Dac2  0.5\n"
                 "  @  Windows  \"Configuration\"\n  S  PaneIO\n  S  DacScale  1\n  S  DacTable\n"
                 "  S  PaneMisc\n  S  WindowSwitch  0\n  @  Windows  \"I/O Control\"\n",
                 "answer-shot " + before + " 4\nanswer 1 0.5\n", "--screenshot " + after),
            0)
      << Read(run / "out.txt");
  EXPECT_NE(Read(run / "Quillbrooke.set").find("\nDacTheo2 \"Dac-1\", \"V\",  5.000000000E-01,"), std::string::npos);
  Surface asked, left;
  ASSERT_EQ(ReadPng_Surface(before.c_str(), asked), 0);
  ASSERT_EQ(ReadPng_Surface(after.c_str(), left), 0);
  const std::vector<Pixel> da1 = DacField(left, 1);
  const auto dark = [](Pixel p) { return RedOf(p) + GreenOf(p) + BlueOf(p) < 200; };
  const auto ink = std::count_if(da1.begin(), da1.end(), dark);
  EXPECT_GT(ink, 20) << "the field shows a value";
  EXPECT_NE(DacField(asked, 1), DacField(asked, 2)) << "1 V and 0.5 V before";
  EXPECT_EQ(da1, DacField(left, 2)) << "DA-1's 1 V times 0.5, as DA-2's 0.5 V";
  EXPECT_EQ(DacField(left, 2), DacField(asked, 2)) << "DA-2 keeps its scaling";
}

// A change of amplifier restarts the interface, which puts every DA output
// at 0 V: the I/O Control window then shows DA-1, set to 1 V before, as it
// shows DA-2, which was never set, where without the change it still shows
// the 1 V.
TEST_F(SetupRun, AChangeOfAmplifierShowsTheRestartedOutputsAtZero) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  for (const auto& [key, value] :
       {std::pair{"SetupLeft", "300"}, {"SetupTop", "44"}, {"IOParamLeft", "20"}, {"IOParamTop", "64"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, std::string(key) + " " + value)) << key;
  const std::string configured = Read(run / "Quillbrooke.set");
  const std::string set = "  @  Windows  \"Enable Icon Configuration\"\n  @  Windows  \"Enable Icon Configuration\"\n"
                          "  @  Windows  \"I/O Control\"\n  IOControl  Dac1  1.0\n";
  const std::string change =
      "  @  Windows  \"Configuration\"\n  S  PaneHardware\n  S  Amplifier  5\n  S  PaneMisc\n  S  WindowSwitch  0\n";
  const std::string kept = (run / "kept.png").string(), changed = (run / "changed.png").string();
  const std::string io = "  @  Windows  \"I/O Control\"\n";
  ASSERT_EQ(Play(set + io, "", "--emulate-hardware --screenshot " + kept), 0) << Read(run / "out.txt");
  std::ofstream(run / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << configured;
  ASSERT_EQ(Play(set + change + io, "", "--emulate-hardware --screenshot " + changed), 0) << Read(run / "out.txt");
  ASSERT_NE(Read(run / "Quillbrooke.set").find("\nActiveAmpl \"YMP400_Remote\""), std::string::npos);
  Surface before, after;
  ASSERT_EQ(ReadPng_Surface(kept.c_str(), before), 0);
  ASSERT_EQ(ReadPng_Surface(changed.c_str(), after), 0);
  EXPECT_NE(DacField(before, 1), DacField(before, 2)) << "1 V on DA-1 without the change";
  EXPECT_EQ(DacField(after, 1), DacField(after, 2)) << "0 V on DA-1 after it";
}

class SetupRecordRun : public programrun::ProgramRunFolderTest {};

constexpr int32_t kSweeps = 2, kPoints = 100;

// A DA factor chosen in the window scales what its channel puts out: the
// sequence on DA-1 steps by 10 mV a sweep; with DA-1 scaled by 0.5
// in the Configuration window first (left through its window-switch list,
// which applies the factor), the stored trace, which reads the DA template
// back (no interface), steps by 5 mV, as the independent reader finds.
TEST_F(SetupRecordRun, ADaFactorChosenInTheWindowScalesTheStoredTrace) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const std::filesystem::path set = run / "Quillbrooke.set";
  int16_t adc = 4;
  while (adc == Key_RoadPool(set, "CurrentIn") || adc == Key_RoadPool(set, "VoltageIn")) ++adc;
  ASSERT_TRUE(Write_RoadPool(run / "Scaled.pgf", 1, adc, kSweeps, kPoints, 0.0));
  ASSERT_TRUE(Name_RoadPool(run, run / "Scaled.pgf"));
  std::ofstream(run / "script.txt", std::ios::binary) << "answer 4\nanswer 1 0.5\nanswer 1\n";
  ASSERT_EQ(Run(run, "--script " + (run / "script.txt").string(),
                "MACRO-FILE 900\n"
                "  @  Windows  \"Enable Icon Configuration\"\n  @  Windows  \"Enable Icon Configuration\"\n"
                "  @  Windows  \"Configuration\"\n  S  PaneIO\n  S  DacScale  1\n  S  DacTable\n"
                "  S  PaneMisc\n  S  WindowSwitch  0\n"
                "  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Scaled.dat", kSweeps, series)) << notebook;
  std::vector<const PulsedTrace*> traces;
  ASSERT_TRUE(SweepTraces(series, 1, traces));
  const std::vector<std::vector<double>> reader = programrun::ReaderSamples(Path("Scaled.dat"), traces);
  ASSERT_EQ(reader.size(), size_t(kSweeps));
  for (int32_t n = 1; n <= kSweeps; ++n) {
    const std::vector<double>& v = reader[n - 1];
    ASSERT_EQ(v.size(), size_t(3 * kPoints)) << n;
    EXPECT_NEAR(v[kPoints / 2], 0.0, 1e-9) << n;
    EXPECT_NEAR(v[kPoints + kPoints / 2], 0.5 * n * Step_RoadPool, 0.5 / 3200.0) << n;
  }
  EXPECT_NE(Read(set).find("\nDacTheo2 \"Dac-1\", \"V\",  5.000000000E-01,"), std::string::npos);
}

}  // namespace
