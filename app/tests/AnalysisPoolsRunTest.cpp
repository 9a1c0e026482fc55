// The commands between the pools in the running program, with the switch
// file that enables the assigned pool: a macro acquires a series, puts the
// Analysis window into the assigned mode, duplicates the method for the
// series just acquired, copies the duplicate into the analysis pool and
// saves the pool. The analysis tests' independent reader reads the pool
// file back, the data file names the duplicate for its series, and the
// screenshot shows the assigned mode's method area.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "platform/tests/RunCommand.h"
#include "tree/Pulsed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace analysispoolsrun {
namespace {

namespace fs = std::filesystem;

class AnalysisPoolsRun : public programrun::ProgramRunTest {};

TEST_F(AnalysisPoolsRun, AMacroDuplicatesTheMethodForTheSeriesAndCopiesItIntoThePool) {
  const fs::path run = fs::path(dir) / "pools";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::ofstream(run / "EnableAssignedPool.On") << "\n";
  ASSERT_EQ(Run(run, "--screenshot " + (run / "shot.png").string(),
                "MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  Name  \"Ramp IV\"\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  Execute  TRUE\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  OnlineControl  2\r"
                "  A  Duplicate  TRUE\r"
                "  A  CopyToPool  TRUE\r"
                "  A  OnlineControl  0\r"
                "  A  Save  TRUE\r"
                "  A  OnlineControl  2\r"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");

  // The pool holds the method and, after it, the duplicate "To Pool" copied.
  const std::string dump = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                      "/analysis/tests/onl_file.py dump " + (run / "DefAnal.onl").string());
  EXPECT_NE(dump.find("method 1 Name Ramp IV\n"), std::string::npos) << dump.substr(0, 1500) << notebook;
  EXPECT_NE(dump.find("method 2 Name Ramp IV_1\n"), std::string::npos) << dump.substr(0, 1500);
  EXPECT_NE(dump.find("function 2.1 "), std::string::npos) << "the copy keeps its function";

  // The acquired series' sequence in the data file names the duplicate.
  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "Pools.dat");
  ASSERT_TRUE(OpenDataSet("Pools.dat", false)) << notebook;
  TreeNode group = Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot));
  ASSERT_NE(group, nullptr);
  TreeNode series = Get_Tree(group, Entries_Tree(group));
  ASSERT_NE(series, nullptr);
  TreeNode sweep = Get_Tree(series, 1);
  ASSERT_NE(sweep, nullptr);
  const StimulationRecord* sequence =
      AsStimulation_Stim(Child_Stim(h().stimRoot, static_cast<PulsedSweep*>(sweep)->stimIndex));
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(std::string(sequence->analysisName, strnlen(sequence->analysisName, 32)), "Ramp IV_1");

  // In the assigned mode "Duplicate" stands where "Load" stood and "Delete"
  // is gone, leaving the method frame's grey beside "Move"; the buttons are
  // in the configuration's "ButtonRGB".
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + (run / "shot.png").string() +
                                       " 30,263 380,284 320,280 390,234");
  EXPECT_EQ(probe.substr(0, 9), "1280x1024") << probe;
  EXPECT_NE(probe.find(" FFCC00 BBBBBB FFCC00 BBBBBB"), std::string::npos)
      << "Duplicate, no Delete, Move, frame: " << probe;
}

// The switch file is known before the stored mode is taken up: a program
// quit in the assigned mode starts in it again, and keeps it on quitting.
TEST_F(AnalysisPoolsRun, AStoredAssignedModeIsTakenUpAtStart) {
  const fs::path run = fs::path(dir) / "mode";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::ofstream(run / "EnableAssignedPool.On") << "\n";
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "OnlineControl", "OnlineControl 2"));
  ASSERT_EQ(Run(run, "", "MACRO-FILE 900\r  @  Windows  \"Analysis\"\r"), 0) << Read(run / "out.txt");
  const std::string settings = Read(run / "Quillbrooke.set");
  EXPECT_NE(settings.find("\nOnlineControl 2\n"), std::string::npos) << settings.substr(0, 200);
}

}  // namespace
}  // namespace analysispoolsrun
