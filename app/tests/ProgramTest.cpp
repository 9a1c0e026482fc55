// Runs the built program headless as CI does and looks at what it left:
// exit status, the screenshot (read by an independent PNG reader) and the log.
#include <gtest/gtest.h>

#include "app/tests/ConfiguredStart.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("qb_program_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir)) << "the configuration the program starts with";
    // These runs are about the Notebook: the Control window, the main window
    // that would stand in front of it, starts hidden.
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "CtrlShow", "CtrlShow  FALSE"));
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program with the arguments; the exit status, or -1.
  int Run(const std::string& arguments) {
    const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + dir.string() + " " +
                                arguments + " > " + (dir / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  std::string Log() const {
    std::ifstream in(dir / "QB_Log.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // "WIDTH HEIGHT" and then the colours "RRGGBB" at the points, read by the
  // platform tests' png_probe.py, which prints them on one line as
  // "WIDTHxHEIGHT RRGGBB ...".
  std::vector<std::string> Probe(const fs::path& png, const std::vector<std::pair<int, int>>& points) {
    std::string command = "python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + png.string();
    for (auto [x, y] : points) command += " " + std::to_string(x) + "," + std::to_string(y);
    command += " > " + (dir / "probe.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dir / "probe.txt");
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (!words.empty()) std::replace(words[0].begin(), words[0].end(), 'x', ' ');
    return words;
  }

  void Write(const char* name, const char* text) {
    std::ofstream out(dir / name);
    out << text;
  }

  fs::path dir;
};

bool Dark(const std::string& rgb) { return std::stoul(rgb, nullptr, 16) < 0x808080 && rgb.size() == 6; }

TEST_F(Program, HeadlessRunEndsByItselfWithScreenshotAndLog) {
  const fs::path shot = dir / "start.png";
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "a.set"));
  ASSERT_EQ(Run("--screenshot " + shot.string() + " a.set b.dat"), 0);
  ASSERT_TRUE(fs::exists(shot));
  // Menu bar: white strip with the titles; console content white; desk blue-grey.
  std::vector<std::pair<int, int>> points = {{5, 5}, {100, 300}, {1000, 300}};
  for (int x = 18; x < 90; x += 2) points.push_back({x, 10});
  const std::vector<std::string> p = Probe(shot, points);
  ASSERT_EQ(p.size(), points.size() + 1);
  EXPECT_EQ(p[0], "1280 1024");
  EXPECT_EQ(p[1], "FFFFFF") << "menu bar";
  EXPECT_EQ(p[2], "FFFFFF") << "console content";
  EXPECT_EQ(p[3], "5A6E8C") << "desk";
  int dark = 0;
  for (std::size_t i = 4; i < p.size(); ++i) dark += Dark(p[i]);
  EXPECT_GT(dark, 3) << "the application menu's title";
  const std::string log = Log();
  EXPECT_NE(log.find("Quillbrooke v0.1"), std::string::npos) << log;
  EXPECT_NE(log.find("Command line: \"a.set\", \"b.dat\""), std::string::npos) << log;
  EXPECT_NE(log.find("Shutting down"), std::string::npos) << "the end-of-program procedure ran";
}

// The Notebook is a buffer window of the editor and has its scroll bars: the
// horizontal one beside the grow box is drawn (arrows, thumb and its grey
// track), while the rest of that row is the Notebook's white text area.
TEST_F(Program, NotebookShowsItsScrollBars) {
  const fs::path shot = dir / "bars.png";
  ASSERT_EQ(Run("--screenshot " + shot.string()), 0);
  std::vector<std::pair<int, int>> bar;
  for (int x = 560; x < 690; x += 2) bar.push_back({x, 552});
  std::vector<std::pair<int, int>> text;
  for (int x = 100; x < 400; x += 4) text.push_back({x, 552});
  std::vector<std::pair<int, int>> points = bar;
  points.insert(points.end(), text.begin(), text.end());
  const std::vector<std::string> p = Probe(shot, points);
  ASSERT_EQ(p.size(), points.size() + 1);
  int dark = 0;
  for (std::size_t i = 1; i <= bar.size(); ++i) dark += Dark(p[i]);
  EXPECT_GT(dark, int(bar.size()) / 2) << "the horizontal scroll bar";
  int darkText = 0;
  for (std::size_t i = 1 + bar.size(); i < p.size(); ++i) darkText += Dark(p[i]);
  EXPECT_EQ(darkText, 0) << "the Notebook's text area beside it";
}

// Each script ends with a long wait and a key that must never be reached:
// the program has to quit before its input runs out.
bool QuitByItself(const std::string& log) {
  return log.find(" - Quit") != std::string::npos && log.find("No more input") == std::string::npos;
}

TEST_F(Program, CommandQQuitsFromTheFileMenu) {
  Write("quit.txt", "wait 200\nkey q cmd\nwait 60000\nkey x\n");
  ASSERT_EQ(Run("--script " + (dir / "quit.txt").string()), 0);
  EXPECT_TRUE(QuitByItself(Log())) << Log();
}

TEST_F(Program, QuitRequestOfTheWindowSystemQuits) {
  // The key's release comes between the key and the request.
  Write("request.txt", "wait 200\nkey a\nquit\nwait 60000\nkey x\n");
  ASSERT_EQ(Run("--script " + (dir / "request.txt").string()), 0);
  EXPECT_TRUE(QuitByItself(Log())) << Log();
}

TEST_F(Program, CloseBoxOfTheConsoleQuits) {
  Write("close.txt", "wait 200\nclick 32 52\nwait 60000\nkey x\n");
  ASSERT_EQ(Run("--script " + (dir / "close.txt").string()), 0);
  EXPECT_TRUE(QuitByItself(Log())) << Log();
}

TEST_F(Program, AboutBoxEndsOnAKeyAndTheMenusWorkAfterIt) {
  // Press on the application menu, release on its only entry; a key ends
  // the box, and Command-Q then reaches the File menu.
  Write("about.txt",
        "down 45 10\nwait 50\nmove 60 30\nwait 50\nup 60 30\nwait 300\nkey a\nwait 100\nkey q cmd\n"
        "wait 60000\nkey x\n");
  const fs::path shot = dir / "about.png";
  ASSERT_EQ(Run("--script " + (dir / "about.txt").string() + " --screenshot " + shot.string()), 0);
  EXPECT_TRUE(QuitByItself(Log())) << Log();
  const std::vector<std::string> p = Probe(shot, {{300, 330}});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1], "FFFFFF") << "the box is gone, the console shows there";
}

TEST_F(Program, ZoomBoxEnlargesTheConsoleAndRedrawsIt) {
  Write("zoom.txt", "wait 200\nclick 707 52\nwait 200\n");
  const fs::path shot = dir / "zoom.png";
  ASSERT_EQ(Run("--script " + (dir / "zoom.txt").string() + " --screenshot " + shot.string()), 0);
  std::vector<std::pair<int, int>> points = {{1000, 300}};
  // The zoomed content starts 43 pixels down; the version is its second line.
  for (int y = 60; y <= 70; y += 2) {
    for (int x = 10; x < 120; x += 3) points.push_back({x, y});
  }
  const std::vector<std::string> p = Probe(shot, points);
  ASSERT_EQ(p.size(), points.size() + 1);
  EXPECT_EQ(p[1], "FFFFFF") << "the zoomed console covers the desk";
  int dark = 0;
  for (std::size_t i = 2; i < p.size(); ++i) dark += Dark(p[i]);
  EXPECT_GT(dark, 3) << "the version line is drawn again after the zoom";
}

// The lines of a text file the program stored.
std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int DarkIn(const std::vector<std::string>& probe, std::size_t first, std::size_t count) {
  int dark = 0;
  for (std::size_t i = first; i < first + count && i < probe.size(); ++i) dark += Dark(probe[i]);
  return dark;
}

// Points over a piece of one text row of the console: its rows start 67
// pixels down, 15 apart (an empty line, the version, the welcome lines, then
// what was typed).
std::vector<std::pair<int, int>> RowPoints(int y, int x, int width) {
  std::vector<std::pair<int, int>> points;
  for (int dy = 0; dy <= 10; dy += 2) {
    for (int dx = 0; dx < width; dx += 2) points.push_back({x + dx, y + dy});
  }
  return points;
}

TEST_F(Program, TypedTextGoesIntoTheNotebookThroughTheEditor) {
  // Activating the Notebook puts the cursor at the start of its last line;
  // End moves it behind the last start-up line and return opens a new one.
  Write("type.txt", "wait 200\nkey end\nkey return\ntype Typed into List\nwait 200\n");
  const fs::path shot = dir / "typed.png";
  const fs::path notebook = dir / "notebook.txt";
  ASSERT_EQ(Run("--script " + (dir / "type.txt").string() + " --screenshot " + shot.string() +
                " --save-notebook " + notebook.string()),
            0);
  const std::vector<std::string> lines = Lines(notebook);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "");
  // The first start chose the KYV44 interface and no unit is connected:
  // the start says so and goes on without it.
  EXPECT_EQ(lines[1], "KYV 4+4 error: No Device. Please, check power and connections.");
  EXPECT_EQ(lines[2], "Quillbrooke v0.1, 12-Dec-2026") << "a start-up line written as console output";
  EXPECT_EQ(lines[4], "Welcome to Quillbrooke - v0.1, 12-Dec-2026") << "the version text from the \"v\" on";
  EXPECT_EQ(lines[5], "Configuration file: \"" + (dir / "Quillbrooke.set").string() + "\"");
  EXPECT_EQ(lines[7], "Typed into List");

  // The typed line is drawn as far as its last word; the row below is empty.
  const int typedRow = 68 + 7 * 15;
  const std::vector<std::pair<int, int>> typedStart = RowPoints(typedRow, 24, 40);
  const std::vector<std::pair<int, int>> typedEnd = RowPoints(typedRow, 100, 24);
  const std::vector<std::pair<int, int>> below = RowPoints(typedRow + 15, 24, 200);
  std::vector<std::pair<int, int>> points = typedStart;
  points.insert(points.end(), typedEnd.begin(), typedEnd.end());
  points.insert(points.end(), below.begin(), below.end());
  const std::vector<std::string> p = Probe(shot, points);
  ASSERT_EQ(p.size(), points.size() + 1);
  EXPECT_GT(DarkIn(p, 1, typedStart.size()), 10) << "the typed line's first word";
  EXPECT_GT(DarkIn(p, 1 + typedStart.size(), typedEnd.size()), 5) << "the typed line's last word";
  EXPECT_EQ(DarkIn(p, 1 + typedStart.size() + typedEnd.size(), below.size()), 0) << "nothing below it";
  EXPECT_TRUE(Log().find("Shutting down") != std::string::npos) << Log();
}

// With another window in front, a menu command's output stands in the
// Notebook's next row, as the Notebook's own events would show it: not at its
// bottom row below a gap, with the earlier lines scrolled up.
TEST_F(Program, MenuOutputWithMarkersInFrontShowsBelowTheNotebooksText) {
  // Windows > Markers (the third entry, after the Control window and the
  // Oscilloscope), its window dragged off the Notebook (it stays in
  // front), then File > File Status, chosen with the mouse.
  Write("status.txt",
        "wait 200\ndown 210 10\nwait 50\nmove 220 64\nwait 50\nup 220 64\nwait 200\n"
        "drag 100 31 850 631\nwait 200\n"
        "down 113 10\nwait 50\nmove 130 124\nwait 50\nup 130 124\nwait 200\n");
  const fs::path shot = dir / "status.png";
  const fs::path notebook = dir / "notebook.txt";
  ASSERT_EQ(Run("--script " + (dir / "status.txt").string() + " --screenshot " + shot.string() +
                " --save-notebook " + notebook.string()),
            0);
  const std::vector<std::string> lines = Lines(notebook);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[8].rfind("NO open file", 0), 0u) << lines[8];

  const std::vector<std::pair<int, int>> version = RowPoints(68 + 2 * 15, 24, 120);
  const std::vector<std::pair<int, int>> status = RowPoints(68 + 8 * 15, 24, 120);
  const std::vector<std::pair<int, int>> bottom = RowPoints(512, 24, 120);
  std::vector<std::pair<int, int>> points = version;
  points.insert(points.end(), status.begin(), status.end());
  points.insert(points.end(), bottom.begin(), bottom.end());
  const std::vector<std::string> p = Probe(shot, points);
  ASSERT_EQ(p.size(), points.size() + 1);
  EXPECT_GT(DarkIn(p, 1, version.size()), 10) << "the version line in its row";
  EXPECT_GT(DarkIn(p, 1 + version.size(), status.size()), 10) << "the status line below the earlier text";
  EXPECT_EQ(DarkIn(p, 1 + version.size() + status.size(), bottom.size()), 0) << "nothing on the bottom row";
}

TEST_F(Program, QuitAfterOnTheVirtualClock) {
  Write("long.txt", "wait 3600000\nkey a\n");
  ASSERT_EQ(Run("--quit-after 2 --script " + (dir / "long.txt").string()), 0);
  EXPECT_NE(Log().find(" - Quit"), std::string::npos);
}

TEST_F(Program, BadOptionsAreRefused) {
  EXPECT_EQ(Run("--no-such-option"), 2);
  EXPECT_EQ(Run("--quit-after soon"), 2);
  EXPECT_EQ(Run("--script " + (dir / "missing.txt").string()), 2);
}

TEST_F(Program, TerminationSignalQuitsInOrder) {
  const std::string directory = dir.string();
  std::vector<std::string> args = {QB_PROGRAM, "--headless", "--real-clock", "--quit-after", "60",
                                   "--directory", directory};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, QB_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
  // Wait until it runs its main loop (the log names the version first).
  for (int i = 0; i < 200 && Log().find("Quillbrooke v0.1") == std::string::npos; ++i) ::usleep(20000);
  ::usleep(300000);
  struct rusage before {};
  getrusage(RUSAGE_CHILDREN, &before);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = Log();
  EXPECT_NE(log.find(" - Quit"), std::string::npos) << log;
  EXPECT_LT(log.find(" - Quit"), log.find("Shutting down"));
}

// The Notebook window is up with its menu: clearing it from a macro leaves
// its date line and an empty line in "List", and nothing of the start.
TEST_F(Program, NotebookMenuClearsTheNotebook) {
  Write("clear.mac", "MACRO-FILE 900\r  @  Notebook  \"Clear\"\r");
  const fs::path notebook = dir / "notebook.txt";
  ASSERT_EQ(Run("--macro " + (dir / "clear.mac").string() + " --save-notebook " + notebook.string()), 0);
  const std::vector<std::string> lines = Lines(notebook);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d\d-[A-Z][a-z][a-z]-\d{4} \d\d:\d\d:\d\d)"))) << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2].rfind("Macro file played: ", 0), 0u) << lines[2];
}

// Names given with the options are taken from the folder the program was
// started in, although the program then works in its default directory.
TEST_F(Program, RelativeFileNamesOfTheOptionsAreTheStartingFolders) {
  const fs::path work = dir / "work";
  fs::create_directories(work);
  const std::string command = "cd " + work.string() + " && " + std::string(QB_PROGRAM) +
                              " --headless --directory " + dir.string() +
                              " --screenshot shot.png --save-notebook notebook.txt --quit-after 1 > out.txt 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command;
  EXPECT_TRUE(fs::exists(work / "shot.png"));
  EXPECT_TRUE(fs::exists(work / "notebook.txt"));
  EXPECT_FALSE(fs::exists(dir / "shot.png")) << "not in the default directory";
}

// The dialog toolkit's switch files reach it in the running program: each
// one found is announced in the notebook as the toolkit starts.
TEST_F(Program, TheDialogToolkitsSwitchFilesAreRead) {
  Write("CombinedNames.On", "");
  Write("WriteAllDialogs.On", "");
  const fs::path notebook = dir / "notebook.txt";
  ASSERT_EQ(Run("--quit-after 1 --save-notebook " + notebook.string()), 0);
  std::ifstream in(notebook);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  EXPECT_NE(text.find("TellTaleFile: \"CombinedNames.On\""), std::string::npos) << text;
  EXPECT_NE(text.find("TellTaleFile: \"WriteAllDialogs.On\""), std::string::npos) << text;
}

}  // namespace

namespace {

std::string Output(const std::string& command, const fs::path& out) {
  const int rc = std::system((command + " > " + out.string() + " 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command;
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProgramTerminal, HelpListsTheOptions) {
  const fs::path out = fs::temp_directory_path() / ("qb_help_" + std::to_string(::getpid()) + ".txt");
  const std::string text = Output(std::string(QB_PROGRAM) + " --help", out);
  fs::remove(out);
  for (const char* option : {"--headless", "--x11", "--screenshot FILE", "--script FILE", "--quit-after SECONDS",
                             "--real-clock", "--directory DIR", "--save-notebook FILE", "--macro FILE", "--help",
                             "-NOLOGO", "\"Startup Selection\""})
    EXPECT_NE(text.find(option), std::string::npos) << option << " in\n" << text;
}

// A newcomer's first run on a machine without a display: the terminal says
// that it ran headless, what it did and how to see the windows.
TEST(ProgramTerminal, WithoutADisplayTheFirstRunSaysWhatItDid) {
  const fs::path dir = fs::temp_directory_path() / ("qb_nodisplay_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string text = Output("env -u DISPLAY -u QB_HEADLESS " + std::string(QB_PROGRAM) + " --directory " +
                                      dir.string(),
                                  dir / "out.txt");
  EXPECT_NE(text.find("ran headless"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Startup Selection\""), std::string::npos) << text;
  EXPECT_NE(text.find("ended by itself"), std::string::npos) << text;
  EXPECT_NE(text.find((dir / "QB_Log.txt").string()), std::string::npos) << text;
  EXPECT_NE(text.find("DISPLAY=:0 ./run.sh"), std::string::npos) << text;
  EXPECT_NE(text.find("--screenshot screen.png"), std::string::npos) << text;
  const std::string quiet = Output(std::string(QB_PROGRAM) + " --headless --directory " + dir.string(), dir / "q.txt");
  EXPECT_EQ(quiet.find("ran headless"), std::string::npos) << "an explicit --headless run is not told";
  fs::remove_all(dir);
}

}  // namespace
