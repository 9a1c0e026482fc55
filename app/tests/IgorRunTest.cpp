// The Igor Pro export in the running program: a macro records a series,
// marks it and exports it as Igor text with graphs through the Replay menu;
// the strict line reader checks the text file and python3-igor loads every
// binary wave it names.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RoadPool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class IgorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    run = fs::temp_directory_path() / ("qb_igor_" + std::to_string(::getpid()));
    fs::remove_all(run);
    fs::create_directories(run);
  }
  void TearDown() override { fs::remove_all(run); }

  int Run(const std::string& macro) {
    std::ofstream(run / "igor.mac", std::ios::binary) << macro;
    const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                                " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                                (run / "igor.mac").string() + " > " + (run / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Output(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
    return out;
  }
  fs::path With(const std::string& extension) const {
    for (const auto& e : fs::directory_iterator(run))
      if (e.path().extension() == extension) return e.path();
    return {};
  }

  fs::path run;
};

TEST_F(IgorRun, AMacroExportsTheMarkedSeriesAsIgorTextWithGraphs) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, 200, 0.0));
  ASSERT_EQ(Run("MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  N  PG2  TRUE\n"
                "  Replay  ScrollLeft\n"
                "  Replay  MarkIt\n"
                "  @  ExportTarget  \"Igor Pro\"\n"
                "  @  ExportTarget  \"Igor - Create Binary Wave\"\n"
                "  @  Replay  \"Export Target\"\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  const fs::path itx = With(".itx");
  ASSERT_FALSE(itx.empty()) << notebook;
  // "Igor - Make Graphs" is on in a fresh configuration.
  const std::string text = Read(itx);
  EXPECT_NE(text.find("\nX Display /W=(60,46,460,246) "), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("\nX DoWindow/C "), std::string::npos);
  const std::string source = QB_SOURCE_DIR;
  const std::string report = Output("/usr/bin/python3 " + source + "/export/tests/itx_check.py '" + itx.string() + "'");
  ASSERT_EQ(report.rfind("ok ", 0), 0u) << report;
  std::string waves = "/usr/bin/python3 " + source + "/export/tests/ibw_read.py";
  int32_t files = 0;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("FILE ", 0) != 0) continue;
    ++files;
    // The path command names the folder in the configured style (colons
    // here): the file itself lies in the "_Waves" folder beside the text.
    const std::string name = line.substr(line.find_last_of(":/") + 1);
    waves += " '" + (itx.parent_path() / (itx.stem().string() + "_Waves") / name).string() + "'";
  }
  EXPECT_EQ(files, Sweeps_RoadPool);
  std::istringstream read(Output(waves));
  int32_t loaded = 0;
  for (std::string line; std::getline(read, line);) {
    EXPECT_EQ(line.rfind("2 ", 0), 0u) << line.substr(0, 200);
    ++loaded;
  }
  EXPECT_EQ(loaded, files);
}

}  // namespace
