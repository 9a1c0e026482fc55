// The stimulus editor in the running program: a macro edits the pool's
// sequence, or builds a new one, in the "Zided Generator" window and
// executes it; the new series
// in the data file holds that template, as the stimulus tests' independent
// pool reader reads it out of the data file's bundle.
#include "app/tests/ConfiguredStart.h"
#include "platform/tests/RunCommand.h"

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

}  // namespace
