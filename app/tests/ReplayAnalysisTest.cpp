// A stored series replayed by macro in the built program shows the analysis
// of its sweeps in "Analysis1": the configuration names an analysis file
// whose method plots the square of the sweep count against the sweep count,
// and the screenshot shows that graph's markers rising from the lower left
// to the upper right of the window, where the sweeps' values put them.
#include "analysis/OnlineProcs.h"
#include "app/tests/ConfiguredStart.h"
#include "base/Buffer.h"
#include "datafile/FileIOStore.h"
#include "datafile/tests/FileIOTestSupport.h"
#include "platform/Png.h"
#include "platform/tests/PictureFolder.h"
#include "tree/Pulsed.h"
#include "tree/TreeFiles.h"

#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ReplayAnalysis : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    State_StimBase.dataBufferHeap = Create_Buffer("/ReplayAnalysisHeap", BufferOrganization::Heap);
    ASSERT_NE(State_StimBase.dataBufferHeap, nullptr);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // One method: graph 0 in window 1 plots function 2 (function 1 times
  // itself) against function 1 (the sweep count), red square markers
  // without lines.
  static bool AnalysisFile(const fs::path& path) {
    Tree tree = DefineTree_OnlineProcs("ReplayAnalysis.VX");
    auto* root = AsRoot_OnlineBase(Create_Tree(tree, nullptr));
    FillDefaultRoot_OnlineProcs(root);
    root->graphWindow[0] = 1;
    auto* method = AsMethod_OnlineBase(Create_Tree(tree, root));
    FillDefaultMethod_OnlineProcs(root, method);
    FillDefaultFunction_OnlineProcs(AsFunction_OnlineBase(Create_Tree(tree, method)),
                                    int32_t(AnalysisFunctionKind::SweepCount));
    AnalysisFunctionRecord* square = AsFunction_OnlineBase(Create_Tree(tree, method));
    FillDefaultFunction_OnlineProcs(square, int32_t(AnalysisFunctionKind::Multiply));
    square->leftOperand = 1;
    square->rightOperand = 1;
    AnalysisGraphRecord& graph = method->graphs[0];
    graph.active = 1;
    GraphEntryRecord& e = graph.entries[0];
    e.active = true;
    e.xFunction = 1;
    e.yFunction = 2;
    e.connect = false;
    e.traceColor = false;
    e.marker = uint8_t(GraphMarkerKind::Square);
    e.markerSize = 6;
    e.color = RGBColor{0xFFFF, 0, 0};
    const bool stored = Store_TreeFiles(StrRef(path.string()), nullptr, tree, true) == 0;
    Shutdown_Tree(tree);
    return stored;
  }
};

TEST_F(ReplayAnalysis, AReplayedSeriesDrawsItsGraphInAnalysisOne) {
  ASSERT_TRUE(CreateDataSet("Stored.dat"));
  TreeNode series = NewSeries();
  for (int32_t i = 1; i <= 4; ++i) AcquireSweep(series, 2, 200, float(i));
  CloseFiles_FileIO(true);

  const fs::path run = fs::path(dir) / "run";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(AnalysisFile(run / "Graphs.onl"));
  // The method is the current one whatever the series' stimulation is
  // called; window 1 stands alone on the desk's right.
  for (const auto& [key, line] : std::vector<std::pair<std::string, std::string>>{
           {"OnlineFile", "OnlineFile \"" + (run / "Graphs.onl").string() + "\""},
           {"OnlineControl", "OnlineControl 0"},
           {"Graph1Left", "Graph1Left 860"},
           {"Graph1Top", "Graph1Top 100"},
           {"Graph1Width", "Graph1Width 400"},
           {"Graph1Height", "Graph1Height 300"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;
  std::ofstream(run / "run.mac", std::ios::binary)
      << "MACRO-FILE 900\n"
         "  @  Windows  \"Analysis Window 1\"\n"
         "  @  Windows  \"Replay\"\n"
         "  Replay  HighShow  3; Sweep\n"
         "  Replay  Tracing  2; Series\n"
         "  Replay  ScrollRight\n"
         "  @  Replay  \"Show\"\n";
  std::ofstream(run / "script.txt", std::ios::binary) << "wait 1500\n";
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "run.mac").string() + " --script " + (run / "script.txt").string() +
                              " --screenshot " + (run / "shot.png").string() + " " + Path("Stored.dat") + " > " +
                              (run / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  // Each sweep of the series was analysed in turn.
  for (const char* row : {"      1,          1,   1.00E+00", "      4,          4,   1.60E+01"})
    EXPECT_NE(notebook.find(row), std::string::npos) << row << notebook;
  KeepFile_Test(run / "shot.png", "replay_analysis.png");
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  // The window's content spans 860..1260 across and 100..400 down. The
  // function labels are red too, but stand in the other two quarters.
  auto red = [&shot](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t n = 0;
    for (int32_t y = top; y < bottom && y < shot.height; ++y)
      for (int32_t x = left; x < right && x < shot.width; ++x) {
        const Pixel p = shot.Row(y)[x];
        if (RedOf(p) > 200 && GreenOf(p) < 80 && BlueOf(p) < 80) ++n;
      }
    return n;
  };
  EXPECT_GT(red(860, 250, 1060, 400), 4) << "the first sweep's marker, lower left";
  EXPECT_GT(red(1060, 100, 1260, 250), 4) << "the last sweep's marker, upper right";
}

}  // namespace
