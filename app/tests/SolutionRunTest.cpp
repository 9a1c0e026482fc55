// The "Solution" window in the built program: chosen from the Windows menu
// without a solution base, "Create New" makes the default base in memory and
// the window shows it at the place the configuration keeps; nothing is
// written until the base is saved.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RunFolder.h"
#include "platform/tests/RunCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class SolutionRun : public programrun::RunFolderTest {};

TEST_F(SolutionRun, TheSolutionBaseWindowShowsANewBase) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SolLeft", "SolLeft 780"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SolTop", "SolTop 560"));
  const std::string shot = (run / "shot.png").string();
  // The choice's third item is "Create New".
  ASSERT_EQ(programrun::RunTraced(run, "  @  Windows  \"Solution Base\"\n  Solution  Next\n  @  File  \"Quit\"\n",
                                  "answer 3\n",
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

}  // namespace
