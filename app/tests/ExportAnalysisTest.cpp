// The analysis in the exports of the running program: a stored series is
// exported with the notebook lines its analysis writes, then as a MAT-file
// with the analysis graph, each sweep replayed with its analysis on the way.
#include "analysis/OnlineProcs.h"
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RoadPool.h"
#include "base/Buffer.h"
#include "datafile/FileIOStore.h"
#include "datafile/tests/FileIOTestSupport.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "tree/TreeFiles.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Fixture for the analysis export tests. It builds on FileIOTest and adds a heap data buffer. Its
// helpers read a file, capture a command's output and write the analysis file that the running
// program loads.
class ExportAnalysis : public FileIOTest {
 protected:
  // The base setup runs first, and then the heap buffer is created and stored in State_StimBase. A
  // null buffer fails the setup, so no test body runs without one.
  void SetUp() override {
    FileIOTest::SetUp();
    State_StimBase.dataBufferHeap = Create_Buffer("/ExportAnalysisHeap", BufferOrganization::Heap);
    ASSERT_NE(State_StimBase.dataBufferHeap, nullptr);
  }
  // Reads the whole file as bytes. A file that cannot be opened gives an empty string, which the
  // tests check for or print as context.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the command through the shell with stderr merged into stdout and returns all of the text.
  // The tests compare it with "" to mean that the tool printed nothing.
  static std::string Output(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    // Appends 4096-byte chunks until fread returns 0 at the end of the pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
    return out;
  }
  // One method: graph 0 in window 1 plots the square of the sweep count
  // against the sweep count; both values go to the notebook. With curves,
  // graph 1 in window 2 plots each sweep's first trace against its time.
  static bool AnalysisFile(const fs::path& path, bool curves = false) {
    // The root is created without a parent and filled with defaults. Its graph 0 is then assigned
    // to window 1.
    Tree tree = DefineTree_OnlineProcs("ExportAnalysis.VX");
    auto* root = AsRoot_OnlineBase(Create_Tree(tree, nullptr));
    FillDefaultRoot_OnlineProcs(root);
    root->graphWindow[0] = 1;
    // Functions are referenced by creation order from 1. SweepCount is function 1 and Multiply is
    // function 2. Both operands of Multiply are 1, so it squares the sweep count: sweep 4 gives 4
    // × 4 = 16.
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
    // Entry 0 of graph 0 uses function 1 as x and function 2 as y. This gives the pairs (1,1),
    // (2,4), (3,9), (4,16) that the first test expects.
    e.xFunction = 1;
    e.yFunction = 2;
    // TraceX and Trace become functions 3 and 4. They are kept out of the notebook, and graph 1,
    // in window 2, plots them against each other without overlay.
    if (curves) {
      for (AnalysisFunctionKind kind : {AnalysisFunctionKind::TraceX, AnalysisFunctionKind::Trace}) {
        AnalysisFunctionRecord* f = AsFunction_OnlineBase(Create_Tree(tree, method));
        FillDefaultFunction_OnlineProcs(f, int32_t(kind));
        f->toNotebook = false;
      }
      root->graphWindow[1] = 2;
      AnalysisGraphRecord& trace = method->graphs[1];
      trace.active = 1;
      trace.overlay = false;
      trace.entries[0].active = true;
      trace.entries[0].xFunction = 3;
      trace.entries[0].yFunction = 4;
    }
    // The tree is shut down whether or not the store succeeded, and only the result of the store
    // is returned.
    const bool stored = Store_TreeFiles(StrRef(path.string()), nullptr, tree, true) == 0;
    Shutdown_Tree(tree);
    return stored;
  }
};

TEST_F(ExportAnalysis, EachExportedSweepIsAnalysedAndItsNotebookLinesCopied) {
  ASSERT_TRUE(CreateDataSet("Stored.dat"));
  TreeNode series = NewSeries();
  // Four sweeps are acquired, so the sweep counts 1 to 4 and their squares 1, 4, 9 and 16 appear
  // in both exports.
  for (int32_t i = 1; i <= 4; ++i) AcquireSweep(series, 2, 200, float(i));
  // The data set is closed here, before the separate program opens Stored.dat.
  CloseFiles_FileIO(true);

  const fs::path run = fs::path(dir) / "run";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(AnalysisFile(run / "Graphs.onl"));
  // Points the configuration at the analysis file and sets OnlineControl to 0. Each key must be
  // written, or the test stops and names the key that failed.
  for (const auto& [key, line] : std::vector<std::pair<std::string, std::string>>{
           {"OnlineFile", "OnlineFile \"" + (run / "Graphs.onl").string() + "\""}, {"OnlineControl", "OnlineControl 0"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;
  // Nothing is shown before the exports: whatever analysis they hold, they
  // ran themselves.
  std::ofstream(run / "run.mac", std::ios::binary) << "MACRO-FILE 900\n"
                                                      "  @  Windows  \"Replay\"\n"
                                                      "  Replay  HighShow  3; Sweep\n"
                                                      "  Replay  Tracing  2; Series\n"
                                                      "  Replay  ScrollRight\n"
                                                      "  @  ExportMode  \"Traces\"\n"
                                                      "  @  ExportMode  \"Analysis - Notebook\"\n"
                                                      "  @  ExportTarget  \"ASCII\"\n"
                                                      "  @  Replay  \"Export\"\n"
                                                      "  @  ExportMode  \"Analysis - Graphs\"\n"
                                                      "  @  ExportTarget  \"MatLab\"\n"
                                                      "  @  Replay  \"Export\"\n"
                                                      "  @  Replay  \"Print\"\n"
                                                      "  @  File  \"Quit\"\n";
  // Both output streams of the program go to out.txt, which is printed only if the exit check
  // fails.
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "run.mac").string() + " " + Path("Stored.dat") + " > " +
                              (run / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  // WEXITSTATUS is read only after WIFEXITED, because a program killed by a signal has no exit
  // status.
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  // The ASCII export is written beside the data file, as Stored.asc.
  const std::string asc = Read(fs::path(dir) / "Stored.asc");
  ASSERT_FALSE(asc.empty()) << notebook;
  // Each row holds the sweep, its count and its square. Sweep 1 gives 1 and 1.00E+00, and sweep 4
  // gives 4 and 1.60E+01.
  for (const char* row : {"      1,          1,   1.00E+00", "      4,          4,   1.60E+01"})
    EXPECT_NE(asc.find(row), std::string::npos) << row << "\n" << asc << notebook;
  const fs::path mat = fs::path(dir) / "Stored.mat";
  ASSERT_TRUE(fs::exists(mat)) << notebook;
  const std::string matrices =
      Output("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/export/tests/mat_read.py '" + mat.string() + "'");
  // The graph overlays its series, so it goes out once at the end: the four
  // sweeps' rows, the sweep counts, then their squares.
  EXPECT_NE(matrices.find("\nStored_Online1 4 2 1.0 2.0 3.0 4.0 1.0 4.0 9.0 16.0"), std::string::npos) << matrices;
  // The print: the series' sweeps in the first cell of three, its graph in
  // the second, both framed along the left margin.
  ASSERT_TRUE(fs::exists(run / "Print.pdf")) << notebook;
  // pdftoppm renders the single page at 72 dpi to page.png. Empty output means it reported no
  // error.
  EXPECT_EQ(Output("/usr/bin/pdftoppm -r 72 -png -singlefile '" + (run / "Print.pdf").string() + "' '" +
                   (run / "page").string() + "'"),
            "");
  Surface page;
  ASSERT_EQ(ReadPng_Surface((run / "page.png").c_str(), page), 0);
  // Counts non-white pixels in a nine-pixel-wide band centred at a tenth of the page width,
  // between the given fractions of the height. A page 612 pixels wide gives x = 61, so columns 57
  // to 65 are checked.
  const auto frame = [&page](double top, double bottom) {
    int32_t ink = 0;
    const int32_t x = int32_t(0.1 * page.width);
    for (int32_t y = int32_t(top * page.height); y < int32_t(bottom * page.height); ++y)
      for (int32_t dx = -4; dx <= 4; ++dx) ink += GetPixel_Surface(page, x + dx, y) != kWhitePixel;
    return ink;
  };
  EXPECT_GT(frame(0.05, 0.3), 20) << "the sweeps' cell";
  EXPECT_GT(frame(0.38, 0.6), 20) << "the graph's cell";
  // Fewer than 20 inked pixels in the lower band shows that the third cell was left empty.
  EXPECT_LT(frame(0.7, 0.9), 20) << "the third cell has no frame";
}

// A trace-valued graph in the running program: ten sweeps acquired from
// the pool and exported as their series; every sweep's curve goes out after
// the series as a pair of columns, in a matrix named without the series.
TEST_F(ExportAnalysis, TraceValuedGraphsGoOutAsColumnPairs) {
  const fs::path run = fs::path(dir) / "run";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  // Sets up the acquisition pool with 200 points per segment. The macro's File "New..." then
  // creates the data file, so this test stores none beforehand.
  ASSERT_TRUE(Install_RoadPool(run, 200, 0.0));
  // Passing true adds the trace-valued graph 1 to the analysis file.
  ASSERT_TRUE(AnalysisFile(run / "Curves.onl", true));
  for (const auto& [key, line] : std::vector<std::pair<std::string, std::string>>{
           {"OnlineFile", "OnlineFile \"" + (run / "Curves.onl").string() + "\""}, {"OnlineControl", "OnlineControl 0"}})
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, line)) << key;
  std::ofstream(run / "run.mac", std::ios::binary) << "MACRO-FILE 900\n"
                                                      "  @  File  \"New...\"\n"
                                                      "  N  PG2  TRUE\n"
                                                      "  Replay  ScrollLeft\n"
                                                      "  @  ExportMode  \"Traces\"\n"
                                                      "  @  ExportMode  \"Analysis - Graphs\"\n"
                                                      "  @  ExportTarget  \"MatLab\"\n"
                                                      "  @  Replay  \"Export\"\n"
                                                      "  @  File  \"Quit\"\n";
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "run.mac").string() + " > " + (run / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "out.txt");
  // The name of the exported file is not fixed, so the directory is scanned for a .mat file. If
  // there are several, the last one listed is used.
  fs::path mat;
  for (const auto& e : fs::directory_iterator(run))
    if (e.path().extension() == ".mat") mat = e.path();
  ASSERT_FALSE(mat.empty()) << Read(run / "notebook.txt");
  const std::string matrices =
      Output("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/export/tests/mat_read.py '" + mat.string() + "'");
  // Graph 1 is looked up by the suffix _Online2, just as graph 0 came out as Stored_Online1 in the
  // first test.
  const std::size_t at = matrices.find("_Online2 ");
  ASSERT_NE(at, std::string::npos) << matrices.substr(0, 400) << Read(run / "notebook.txt");
  std::istringstream line(matrices.substr(at));
  std::string name;
  int32_t rows = 0, columns = 0;
  // The reader prints the matrix name first, then its row count and its column count.
  line >> name >> rows >> columns;
  // One time column and one sample column per sweep: with ten sweeps that is 20 columns, and each
  // sweep has 3 × 200 = 600 rows.
  EXPECT_EQ(columns, 2 * Sweeps_RoadPool) << "time and samples of each sweep";
  EXPECT_EQ(rows, 3 * 200) << "the pool's sweeps of three segments";
}

}  // namespace
