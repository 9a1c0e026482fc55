// The exports in the running program: a macro makes a data file, runs ten
// sweeps from the pool and exports the series through the Replay menu in
// each built format and prints it; numpy, scipy, ImageMagick and pdftoppm
// read what it wrote.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RoadPool.h"
#include "platform/Png.h"
#include "platform/Surface.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSegmentPoints = 200;

class ExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    run = fs::temp_directory_path() / ("qb_export_" + std::to_string(::getpid()));
    fs::remove_all(run);
    fs::create_directories(run);
  }
  void TearDown() override { fs::remove_all(run); }

  int Run(const std::string& macro) {
    std::ofstream(run / "export.mac", std::ios::binary) << macro;
    const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                                " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                                (run / "export.mac").string() + " > " + (run / "out.txt").string() + " 2>&1";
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

TEST_F(ExportRun, AMacroExportsTheMarkedSeriesInEachFormatAndPrintsIt) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kSegmentPoints, 0.0));
  ASSERT_EQ(Run("MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  N  PG2  TRUE\n"
                // The last stored sweep is the target; one level up is its
                // series, which is marked and then exported with its sweeps.
                "  Replay  ScrollLeft\n"
                "  Replay  MarkIt\n"
                "  @  ExportTarget  \"ASCII\"\n"
                "  @  Replay  \"Export Target\"\n"
                "  @  ExportTarget  \"MatLab\"\n"
                "  @  Replay  \"Export Target\"\n"
                "  @  ExportTarget  \"PICT\"\n"
                "  @  Replay  \"Export Target\"\n"
                "  @  Replay  \"Print Target\"\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  const fs::path asc = With(".asc");
  const fs::path mat = With(".mat");
  ASSERT_FALSE(asc.empty()) << notebook;
  ASSERT_FALSE(mat.empty()) << notebook;
  const std::string source = QB_SOURCE_DIR;
  std::istringstream rows(Output("/usr/bin/python3 " + source + "/export/tests/asc_read.py '" + asc.string() + "'"));
  int32_t count = 0, columns = 0;
  rows >> count >> columns;
  EXPECT_EQ(count, Sweeps_RoadPool * 3 * kSegmentPoints);
  EXPECT_EQ(columns, 3);
  const std::string matrices = Output("/usr/bin/python3 " + source + "/export/tests/mat_read.py '" + mat.string() + "'");
  // Printed headless into a PDF in the default directory: the overlaid
  // sweeps of the series in the first cell, framed along the left margin.
  ASSERT_TRUE(fs::exists(run / "Print.pdf")) << notebook;
  EXPECT_EQ(Output("/usr/bin/pdftoppm -r 72 -png -singlefile '" + (run / "Print.pdf").string() + "' '" +
                   (run / "page").string() + "'"),
            "");
  Surface page;
  ASSERT_EQ(ReadPng_Surface((run / "page.png").c_str(), page), 0);
  int32_t ink = 0;
  const int32_t x = int32_t(0.1 * page.width);
  for (int32_t y = int32_t(0.7 * page.height); y < int32_t(0.9 * page.height) - 20; ++y)
    for (int32_t dx = -4; dx <= 4; ++dx) ink += GetPixel_Surface(page, x + dx, page.height - 1 - y) != kWhitePixel;
  EXPECT_GT(ink, 20) << "the first cell's frame";
  const fs::path pictures = asc.parent_path() / asc.stem();
  for (int32_t w = 1; w <= Sweeps_RoadPool; ++w) {
    const fs::path pict = pictures / (asc.stem().string() + "_1_1_" + std::to_string(w) + ".Pict");
    EXPECT_EQ(Output("/usr/bin/identify -format %m '" + pict.string() + "'"), "PICT") << pict;
    const std::string line = "\nTrace_1_1_" + std::to_string(w) + "_1 " + std::to_string(3 * kSegmentPoints) + " 2 ";
    EXPECT_NE(matrices.find(line), std::string::npos) << w << matrices.substr(0, 300);
  }
}

}  // namespace

namespace {

// The analysis export and printing in the running program: the default
// method measures every sweep but shows no graph, so the text export holds
// the traces alone and "Print Analysis Graphs" says that nothing is there.
TEST_F(ExportRun, AMacroReachesTheAnalysisExportAndItsPrinting) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, kSegmentPoints, 0.0));
  ASSERT_EQ(Run("MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  N  PG2  TRUE\n"
                "  @  ExportMode  \"Analysis - Graphs\"\n"
                "  @  ExportTarget  \"ASCII\"\n"
                "  @  Replay  \"Export\"\n"
                "  @  Replay  \"Print Analysis Graphs\"\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  const fs::path asc = With(".asc");
  ASSERT_FALSE(asc.empty()) << notebook;
  EXPECT_EQ(Read(asc).find("OnlineAnalysis"), std::string::npos);
  EXPECT_NE(notebook.find("Cannot print: nothing to export."), std::string::npos) << notebook;
  EXPECT_FALSE(fs::exists(run / "Print.pdf"));
}

}  // namespace
