// The analysis editor's links in the running program. With the assigned
// pool switched on ("EnableAssignedPool.On"), a series whose sequence names
// an analysis method leaves a copy of that method in the data file, read
// back from the stored bundle by the analysis tests' independent reader;
// in mode 0 the series' copy of the sequence names the method in use, read
// back by the stimulus tests' reader. The Zided Generator's "Edit" beside
// the analysis name brings the "Analysis" window to the front with that
// method active, checked on the screenshot.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RunFolder.h"
#include "platform/tests/RunCommand.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

class AnalysisLinksRun : public programrun::RunFolderTest {
 protected:
  // The bundle's part of that extension written out as a file of its own
  // and dumped by `reader`.
  std::string BundlePart(const std::string& extension, const std::string& reader) const {
    const fs::path dat = DataFile();
    const std::string header =
        RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tree/tests/data_file.py " + dat.string());
    std::smatch m;
    if (!std::regex_search(header, m, std::regex("item\\d+=(\\d+),(\\d+),\\" + extension))) return header;
    const std::string bytes = Read(dat);
    const std::size_t offset = std::stoul(m[1]), length = std::stoul(m[2]);
    if (offset + length > bytes.size()) return header;
    const fs::path part = run / ("part" + extension);
    std::ofstream(part, std::ios::binary) << bytes.substr(offset, length);
    return RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + reader + " dump " + part.string());
  }
};

// Mode 1 copies the pool's method the sequence names (letter case aside);
// mode 0 copies nothing more, the method in use being there already, and
// the second series' sequence names it in place of the unknown name typed.
TEST_F(AnalysisLinksRun, ASeriesLeavesItsSequencesMethodInTheDataFile) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::ofstream(run / "EnableAssignedPool.On") << "";
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  Name  \"Ramp IV\"\r"
                "  A  OnlineControl  1\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  AnalName  \"ramp iv\"\r"
                "  PgfEditor  Execute  TRUE\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  OnlineControl  0\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  AnalName  Other\r"
                "  PgfEditor  Execute  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Allocation of Analysis-Plot failed"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Analysis \"Other\" not found in Analysis Tree!"), std::string::npos) << notebook;
  ASSERT_FALSE(DataFile().empty());

  const std::string methods = BundlePart(".onl", "/analysis/tests/onl_file.py");
  EXPECT_NE(methods.find("method 1 Name Ramp IV\n"), std::string::npos) << methods.substr(0, 1500);
  EXPECT_EQ(methods.find("method 2 "), std::string::npos) << "the placeholder gave way, nothing was copied twice";
  EXPECT_NE(methods.find("function 1.1 "), std::string::npos) << "with its function";

  const std::string sequences = BundlePart(".pgf", "/stimulus/tests/pgf_file.py");
  EXPECT_NE(sequences.find("seq 1 AnalysisName ramp iv\n"), std::string::npos) << sequences.substr(0, 1500);
  EXPECT_NE(sequences.find("seq 2 AnalysisName Ramp IV\n"), std::string::npos) << sequences.substr(0, 1500);
}

// The assigned mode entered once the data file exists: the data file's
// methods are the ones in use up to the end of the program, which releases
// the analysis pool and leaves the data file's tree to the data file (a
// tree released twice ends the program under the address sanitizer). The
// second series finds its method among the file's and copies nothing.
TEST_F(AnalysisLinksRun, TheAssignedModeRunsOnTheDataFilesMethodsUntilTheEnd) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::ofstream(run / "EnableAssignedPool.On") << "";
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  Name  \"Ramp IV\"\r"
                "  A  OnlineControl  1\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  AnalName  \"Ramp IV\"\r"
                "  PgfEditor  Execute  TRUE\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  OnlineControl  2\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  Execute  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("cannot switch"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("Allocation of Analysis-Plot failed"), std::string::npos) << notebook;
  const std::string methods = BundlePart(".onl", "/analysis/tests/onl_file.py");
  EXPECT_NE(methods.find("method 1 Name Ramp IV\n"), std::string::npos) << methods.substr(0, 1500);
  EXPECT_EQ(methods.find("method 2 "), std::string::npos) << methods.substr(0, 1500);
  EXPECT_TRUE(std::regex_search(Read(run / "Quillbrooke.set"), std::regex("\nOnlineControl +2\r?\n")))
      << "the assigned mode is kept";
}

// Two methods, the second active; "Edit" beside the sequence's analysis
// name makes the first active and brings the window to the front: its
// first method row drawn in the configuration's "SwitchOnRGB", the second
// in its "SwitchOffRGB" (probed right of its name). The window's content
// starts at (10, 206), the rows at y 252.
TEST_F(AnalysisLinksRun, EditBesideTheAnalysisNameShowsThatMethod) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_EQ(Run("MACRO-FILE 900\r"
                "  @  Windows  \"Analysis\"\r"
                "  A  Name  \"Ramp IV\"\r"
                "  A  New  TRUE\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  AnalName  \"ramp iv\"\r"
                "  PgfEditor  AnalEdit  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string probe = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                       "/platform/tests/png_probe.py " + (run / "shot.png").string() +
                                       " 110,252 210,252");
  EXPECT_EQ(probe.substr(0, 9), "1280x1024") << probe;
  EXPECT_NE(probe.find(" DD0000 FFCCFF"), std::string::npos) << "first row active, second plain: " << probe;
}

}  // namespace
