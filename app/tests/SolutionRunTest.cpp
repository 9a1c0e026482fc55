// The "Solution" window in the built program: chosen from the Windows menu
// without a solution base, "Create New" makes the default base in memory and
// the window shows it at the place the configuration keeps; nothing is
// written until the base is saved.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"
#include "app/tests/RoadPool.h"
#include "app/tests/RunFolder.h"
#include "platform/tests/RunCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <utility>
#include <string>

namespace {

namespace fs = std::filesystem;

class SolutionRun : public programrun::RunFolderTest {};

TEST_F(SolutionRun, TheSolutionBaseWindowShowsANewBase) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SolLeft", "SolLeft 780"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SolTop", "SolTop 560"));
  const std::string shot = (run / "shot.png").string();
  // The choice's third item is "Create New"; the quit's question about the
  // new base is answered "Don't Save" (its third item) after the quit
  // question's default.
  ASSERT_EQ(programrun::RunTraced(run, "  @  Windows  \"Solution Base\"\n  Solution  Next\n  @  File  \"Quit\"\n",
                                  "answer 3\nanswer 2\nanswer 3\n",
                                  "--screenshot " + shot + " --save-notebook " + (run / "notebook.txt").string()),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  EXPECT_FALSE(fs::exists(run / "DefSolutionBase.sol")) << "nothing written before Save";
  // The window's left frame, its white ground, the DONE button's outline and
  // the desk beside it.
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + shot + " 779,700 1000,800 1177,781 1250,1000");
  EXPECT_EQ(probe, "1280x1024 000000 FFFFFF 000000 5A6E8C") << probe;
}

// The "Solution Changer" window from the Windows menu, with the base the
// start's question created: its "Set" button of entry 1 (driving the
// digital word to 5 with external solution 1) makes solution 1 the current
// external one, and its count list shows five entries; the configuration
// stored at the quit keeps both. The screen shows the Configure pane in
// the taller window: the word's value field in row 1 only, the window's
// ground where three entries would have ended it.
TEST_F(SolutionRun, TheChangerWindowSelectsAndConfiguresEntries) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false, "", "", true));
  for (const auto& [key, line] : std::initializer_list<std::pair<const char*, const char*>>{
           {"SolChangerLeft", "SolChangerLeft 820"},
           {"SolChangerTop", "SolChangerTop 560"},
           // The Control window out of the way, below the Solution Changer.
           {"CtrlTop", "CtrlTop 900"},
           {"SolChanger_Solutions", "SolChanger_Solutions 3"},
           {"SolChanger_Kind1", "SolChanger_Kind1 11"},
           {"SolChanger_Digital1", "SolChanger_Digital1 5"},
           {"SolChanger_SolIndex1", "SolChanger_SolIndex1 1"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;
  const std::string shot = (run / "shot.png").string();
  // "Create New" at the start; the quit stores the configuration (its
  // default) and does not save the new base.
  ASSERT_EQ(programrun::RunTraced(run,
                                  "  @  Windows  \"Solution Changer\"\n  SolChanger  Set2  TRUE\n"
                                  "  SolChanger  Configure  TRUE\n  SolChanger  SolutionCount  3\n"
                                  "  @  File  \"Quit\"\n",
                                  "answer 3\nanswer 2\nanswer 3\n", "--screenshot " + shot),
            0)
      << Read(run / "out.txt");
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_NE(set.find("\nExtSols0 1\n"), std::string::npos);
  EXPECT_NE(set.find("\nSolChanger_Solutions 5\n"), std::string::npos);
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + shot + " 1120,635 1120,651 900,678 900,694");
  EXPECT_EQ(probe, "1280x1024 000000 FFFFFF FFFFFF 5A6E8C") << probe;
}

// A changer window the configuration keeps shown is shown at start, at its
// place, over the base the start's question created; with the base off it
// stays hidden, as the Windows menu would refuse it.
TEST_F(SolutionRun, TheChangerWindowKeptShownIsShownAtStart) {
  for (const bool baseOn : {true, false}) {
    SCOPED_TRACE(baseOn ? "base on" : "base off");
    const fs::path folder = run / (baseOn ? "on" : "off");
    fs::create_directories(folder);
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(folder, "Quillbrooke.set", false, "", "", baseOn));
    for (const auto& [key, line] : std::initializer_list<std::pair<const char*, const char*>>{
             {"SolChangerLeft", "SolChangerLeft 820"},
             {"SolChangerTop", "SolChangerTop 560"},
             {"SolChangerShow", "SolChangerShow TRUE"}})
      ASSERT_TRUE(SetKey_ConfiguredStart(folder, key, line)) << key;
    const std::string shot = (folder / "shot.png").string();
    ASSERT_EQ(programrun::RunTraced(folder, "  @  File  \"Quit\"\n", baseOn ? "answer 3\nanswer 2\nanswer 3\n" : "",
                                    "--screenshot " + shot),
              0)
        << Read(folder / "out.txt");
    // Inside the window's frame: its ground, or the desk where no window is.
    const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                         "/platform/tests/png_probe.py " + shot + " 1180,600");
    EXPECT_EQ(probe, baseOn ? "1280x1024 FFFFFF" : "1280x1024 5A6E8C") << probe;
  }
}

// A protocol switches the solution changer between two entries around the
// series it starts: ten sweeps in four series, each trace recorded with the
// external solution of the entry selected before its series, as the
// independent reader finds the trace records. An event for an entry the
// changer does not use fails with its reason.
class SolutionChangerRun : public programrun::ProgramRunTest {};

TEST_F(SolutionChangerRun, AProtocolSwitchesSolutionsBetweenSeries) {
  using namespace protocolroad;
  const fs::path run = fs::path(dir) / "changer";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const fs::path set = run / "Quillbrooke.set";
  const int32_t holdOut = Key_RoadPool(set, "HoldOut");
  const int32_t currentIn = Key_RoadPool(set, "CurrentIn");
  ASSERT_GE(holdOut, 0);
  ASSERT_GE(currentIn, 0);
  ASSERT_TRUE(WritePool(run / "Branch.pgf", int16_t(holdOut == 0 ? 1 : 0), int16_t(currentIn == 0 ? 1 : 0)));
  ASSERT_TRUE(Name_RoadPool(run, run / "Branch.pgf"));
  ASSERT_TRUE(WriteOneProtocol(run / "Changer.pro", "SolutionChangerRun.VX", "Changer", [](const AddEvent& add) {
    auto change = [&](uint8_t entry) {
      As_ProtPayload<SolChangerPayload>(add(ProtocolEventKind::SolChanger, 0)).ChangerSolution = entry;
    };
    auto series = [&](const char* name) {
      std::snprintf(As_ProtPayload<SequencePayload>(add(ProtocolEventKind::Series, 0)).SeqName, 32, "%s", name);
    };
    change(1);
    series("C");
    change(2);
    series("C");
    change(1);
    series("A");
    change(2);
    series("A");
    change(5);
  }));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Changer.pro").string() + "\""));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "UseBundle", "UseBundle  FALSE"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SolChanger_Solutions", "SolChanger_Solutions 3"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SolChanger_SolIndex1", "SolChanger_SolIndex1 11"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SolChanger_SolIndex2", "SolChanger_SolIndex2 12"));
  ASSERT_EQ(ProgramRunTest::Run(run, "", kMacro_ProtocolRoad), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Solution Changer has no entry 5"), std::string::npos) << notebook;
  fs::path pul;
  for (const auto& e : fs::directory_iterator(run))
    if (e.path().extension() == ".pul") pul = e.path();
  ASSERT_FALSE(pul.empty()) << notebook;
  const std::string external =
      RunPython_FileIOTest("tree/tests/tree_file.py", "int32 " + pul.string() + " 4 244");
  EXPECT_EQ(external, "11\n11\n11\n12\n12\n12\n11\n11\n12\n12\n") << notebook;
}

// A configuration that keeps the solution base on, with a base file that
// is not there: the start asks what to do. "Create New" records the
// sweeps' external solution 1 into the data file (read back by the
// independent reader) and the quit's "Don't Save" leaves no base file,
// while the quit's question left to its default saves the base rather than
// lose it; a start nobody answers runs without the base. Either way the
// configuration keeps "SolBaseOn" on for the next start.
class SolutionStartRun : public programrun::ProgramRunFolderTest {};

TEST_F(SolutionStartRun, TheStartQuestionDecidesWhetherSweepsCarrySolutions) {
  struct Case {
    const char* what;
    // "Create New" is the question's third item; the quit's default is its
    // second, and "Don't Save" the base question's third.
    const char* script;
    const char* solutions;
    bool saved;
  };
  const Case cases[] = {
      {"created", "answer 3\nanswer 2\nanswer 3\n",
       "root 1000 \"*\"\n"
       "solution 1 \"Normal Frog Ringer\" 0.0018 \"Free Ca\" 7.2 \"NaOH\" 0.285 0\n"
       "chemical 0.14 \"NaCl\" 0\nchemical 0.0025 \"KCl\" 0\nchemical 0.0018 \"CaCl2\" 0\n"
       "chemical 0.01 \"Hepes\" 0\nend=452 size=452\n",
       false},
      {"saved", "answer 3\n",
       "root 1000 \"*\"\n"
       "solution 1 \"Normal Frog Ringer\" 0.0018 \"Free Ca\" 7.2 \"NaOH\" 0.285 0\n"
       "chemical 0.14 \"NaCl\" 0\nchemical 0.0025 \"KCl\" 0\nchemical 0.0018 \"CaCl2\" 0\n"
       "chemical 0.01 \"Hepes\" 0\nend=452 size=452\n",
       true},
      {"nobody", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = run / c.what;
    fs::create_directories(folder);
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(folder, "Quillbrooke.set", false, "", "", true));
    ASSERT_TRUE(Install_RoadPool(folder, 200, 0.0));
    ASSERT_TRUE(SetKey_ConfiguredStart(folder, "UseBundle", "UseBundle  FALSE"));
    ASSERT_TRUE(SetKey_ConfiguredStart(folder, "ExtSols0", "ExtSols0 1"));
    ASSERT_EQ(programrun::RunTraced(folder, "  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n", c.script),
              0)
        << Read(folder / "out.txt");
    const std::string log = Read(folder / "QB_Log.txt");
    fs::path sol;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".sol" && e.path().filename() != "DefSolutionBase.sol") sol = e.path();
    if (c.solutions[0] == '\0') {
      EXPECT_TRUE(sol.empty()) << sol << log;
    } else {
      ASSERT_FALSE(sol.empty()) << log;
      std::string read = RunPython_FileIOTest("tree/tests/tree_file.py", "sol " + sol.string());
      // The data file's root names the configured base file.
      const std::size_t quote = read.find('"');
      const std::size_t end = read.find('"', quote + 1);
      ASSERT_NE(end, std::string::npos) << read;
      EXPECT_EQ(read.substr(quote + 1, end - quote - 1), (folder / "DefSolutionBase.sol").string());
      read.replace(quote + 1, end - quote - 1, "*");
      EXPECT_EQ(read, c.solutions);
    }
    const fs::path base = folder / "DefSolutionBase.sol";
    EXPECT_EQ(fs::exists(base), c.saved) << log;
    if (c.saved) {
      const std::string read = RunPython_FileIOTest("tree/tests/tree_file.py", "sol " + base.string());
      EXPECT_NE(read.find("root 1000 \"\"\nsolution 1 \"Normal Frog Ringer\""), std::string::npos) << read;
    }
    const std::string set = Read(folder / "Quillbrooke.set");
    EXPECT_NE(set.find("\nSolBaseOn  TRUE"), std::string::npos);
  }
}

}  // namespace
