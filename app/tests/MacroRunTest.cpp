// Runs the built program headless with "--macro FILE" and reads what the run
// left in its notebook file and log: a macro that quits ends the run at once,
// and macro files with unknown dialogs, entries or versions stop with their
// message in the notebook.
#include <gtest/gtest.h>

#include "app/tests/ConfiguredStart.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class MacroRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qb_macro_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir)) << "the configuration the program starts with";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Plays the macro text; the exit status, or -1.
  int Play(const std::string& macro, const std::string& more = "") {
    std::ofstream(dir / "run.mac", std::ios::binary) << macro;
    const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + dir.string() +
                                " --save-notebook " + (dir / "notebook.txt").string() + " --macro " +
                                (dir / "run.mac").string() + " " + more + " > " + (dir / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  std::string Read(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir;
};

TEST_F(MacroRun, MacroChoosesQuitAndTheRunEnds) {
  ASSERT_EQ(Play("MACRO-FILE 900\r"
                 "; the run's only command\r"
                 "  @  File               \"Quit\"\r"
                 "  @  Nomenu             \"Never\"\r"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Macro file played: \"" + (dir / "run.mac").string() + "\""), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("no menu of that name"), std::string::npos) << "nothing is played after Quit";
  EXPECT_EQ(Read("QB_Log.txt").find("No more input"), std::string::npos) << "the macro ended the run, not the input";
}

TEST_F(MacroRun, MacroSavesTheNotebookThroughItsMenu) {
  ASSERT_EQ(Play("MACRO-FILE 900\n"
                 "  @  Notebook           \"Save\"\n"
                 "  @  File               \"Quit\"\n"),
            0)
      << Read("out.txt");
  // The Notebook's own file name: "Notebook_", the date and ".txt", in the
  // default directory.
  fs::path saved;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("Notebook_", 0) == 0) saved = entry.path();
  ASSERT_FALSE(saved.empty()) << "no notebook file in " << dir;
  EXPECT_EQ(saved.extension(), ".txt");
  const std::string text = Read(saved.filename().string().c_str());
  EXPECT_NE(text.find("Quillbrooke v"), std::string::npos) << text;
  EXPECT_EQ(Read("QB_Log.txt").find("No more input"), std::string::npos);
}

struct BadMacro {
  const char* text;
  const char* message;
};

TEST_F(MacroRun, BadMacroFilesStopWithTheirMessage) {
  const BadMacro cases[] = {
      {"MACRO-FILE 900\n  X  Power  TRUE\n  @  File  \"Quit\"\n",
       "line 2: no open dialog of that name: X  Power  TRUE"},
      {"MACRO-FILE 900\n  @  File  \"Save All\"\n  @  File  \"Quit\"\n", "line 2: no menu entry of that name"},
      {"MACRO-FILE 910\n  @  File  \"Quit\"\n", "Version conflict in Macro file: required: 900, in file: \" 910\""},
      {"PROTOCOL-FILE\n  @  File  \"Quit\"\n", "Not a macro file: \""},
  };
  for (const BadMacro& c : cases) {
    ASSERT_EQ(Play(c.text), 0) << c.text << Read("out.txt");
    const std::string notebook = Read("notebook.txt");
    EXPECT_NE(notebook.find(c.message), std::string::npos) << notebook;
    EXPECT_NE(notebook.find("Macro file stopped: \""), std::string::npos) << notebook;
    EXPECT_NE(Read("QB_Log.txt").find("No more input"), std::string::npos) << "the Quit line was not played";
  }
}

TEST_F(MacroRun, FilesNamedOnTheCommandLineAreRelativeToTheWorkingDirectory) {
  // The shell's working directory is not the program's default directory,
  // and the names hold characters outside ASCII ("ä", "ö" in UTF-8).
  const fs::path work = dir / "work";
  const fs::path home = dir / "h\xC3\xB6me";
  fs::create_directories(work);
  fs::create_directories(home);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(home));
  const std::string name = "M\xC3\xA4kro.mac";
  std::ofstream(work / name, std::ios::binary) << "MACRO-FILE 900\n  @  File               \"Quit\"\n";
  const std::string command = "cd " + work.string() + " && " + QB_PROGRAM + " --headless --directory " +
                              home.string() + " --save-notebook notebook.txt --macro " + name + " > " +
                              (dir / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read("out.txt");
  ASSERT_TRUE(fs::exists(work / "notebook.txt")) << "the notebook went elsewhere";
  EXPECT_FALSE(fs::exists(home / "notebook.txt"));
  EXPECT_TRUE(fs::exists(home / "QB_Log.txt")) << "the default directory keeps its name";
  std::ifstream in(work / "notebook.txt", std::ios::binary);
  std::stringstream notebook;
  notebook << in.rdbuf();
  // The notebook holds Mac OS Roman text: "ä" is 0x8A there.
  EXPECT_NE(notebook.str().find("Macro file played: \"" + (work / "M\x8Akro.mac").string() + "\""), std::string::npos)
      << notebook.str();
}

// A relative default directory is the shell's too; one that is not there
// is refused before anything is written (it would give way to the program's
// own folder).
TEST_F(MacroRun, TheDefaultDirectoryIsNamedFromTheWorkingDirectory) {
  const fs::path work = dir / "work";
  fs::create_directories(work / "home");
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(work / "home"));
  std::ofstream(work / "run.mac", std::ios::binary) << "MACRO-FILE 900\n  @  File  \"Quit\"\n";
  struct Case {
    const char* directory;
    int status;
  };
  for (const Case& c : {Case{"home", 0}, Case{"missing", 2}}) {
    const std::string command = "cd " + work.string() + " && " + QB_PROGRAM + " --headless --directory " +
                                c.directory + " --macro run.mac > " + (dir / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << c.directory;
    EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.directory << ": " << Read("out.txt");
  }
  EXPECT_TRUE(fs::exists(work / "home" / "QB_Log.txt")) << "the log went elsewhere";
  EXPECT_FALSE(fs::exists(work / "missing")) << "nothing was made for the missing folder";
}

TEST_F(MacroRun, OptionWithoutFileIsAUsageError) {
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + dir.string() + " --macro > " +
                              (dir / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
}

// The start leaves the "Get File" window in front, asking for a data file,
// and the macro plays before the main loop has drawn anything: the window
// must show its buttons on the screen, not an empty frame.
TEST_F(MacroRun, TheWindowsTheMacroFindsAreDrawn) {
  std::string settings = Read("Quillbrooke.set");
  const std::string noQuestion = "\nAskForData  FALSE";
  const std::size_t at = settings.find(noQuestion);
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, noQuestion.size(), "\nAskForData  TRUE");
  std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << settings;
  const fs::path shot = dir / "shot.png";
  ASSERT_EQ(Play("MACRO-FILE 900\n"
                 "  @  File               \"Quit\"\n",
                 "--screenshot " + shot.string()),
            0)
      << Read("out.txt");
  Surface screen;
  ASSERT_EQ(ReadPng_Surface(shot.c_str(), screen), 0) << Error_Png;
  // Inside the window's content (left 130, top 100, 246 by 182), clear of its
  // edges: the dialog's background with black text, not the white of a
  // content nobody drew.
  const Rect inside = {140, 110, 366, 272};
  int32_t white = 0;
  int32_t black = 0;
  for (int32_t y = inside.top; y < inside.bottom; ++y) {
    for (int32_t x = inside.left; x < inside.right; ++x) {
      const Pixel p = GetPixel_Surface(screen, x, y);
      white += p == kWhitePixel;
      black += p == kBlackPixel;
    }
  }
  const int32_t area = (inside.right - inside.left) * (inside.bottom - inside.top);
  EXPECT_LT(white, area / 2) << "white pixels of " << area;
  EXPECT_GT(black, 100) << "black pixels (the window's texts)";
}

// With a probe selector configured the synchronisation builds its window:
// the Windows menu brings it up, a macro line reaches its items by the
// window's identifier, and its place is stored with the configuration.
TEST_F(MacroRun, TheProbeSelectorWindowIsReachedByMenuAndMacro) {
  std::ifstream in(dir / "Quillbrooke.set", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string none = "\nProbes 0\n";
  const std::size_t at = text.find(none);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, none.size(), "\nProbes 2\n");
  std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << text;
  ASSERT_EQ(Play("MACRO-FILE 900\n"
                 "  @  Windows            \"Probe Selector\"\n"
                 "  ProbeSelector        SetColumn2  1\n"
                 "  @  File               \"Quit\"\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("no open dialog"), std::string::npos) << notebook;
  const std::string stored = Read("Quillbrooke.set");
  for (const char* line : {"Ampl_ProbeSelLeft 10", "Ampl_ProbeSelTop 64", "Ampl_ProbeSelWidth 457",
                           "Ampl_ProbeSelHeight 61", "Ampl_ProbeSelProbes 2", "Ampl_ProbeSelShow  TRUE"})
    EXPECT_NE(stored.find(line), std::string::npos) << line;
}

}  // namespace
