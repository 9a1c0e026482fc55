// The built program works on a data file in its Replay window by macro: the
// levels set, a series stepped to and replayed (each sweep drawn and
// analysed), a sweep marked and the marked target deleted. The file the
// program leaves is read back by the independent readers of the data-file
// tests: its tree lacks exactly that sweep. A series the program acquires
// leaves its last stored sweep the target.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "base/Buffer.h"
#include "datafile/FileIOStore.h"
#include "datafile/tests/FileIOTestSupport.h"
#include "platform/tests/PictureFolder.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ReplayRun : public FileIOTest {
 protected:
  // A sample heap of its own: a dialog test run before may have shut the
  // buffer module down, and with it the data-file tests' shared heap.
  void SetUp() override {
    FileIOTest::SetUp();
    State_StimBase.dataBufferHeap = Create_Buffer("/ReplayRunHeap", BufferOrganization::Heap);
    ASSERT_NE(State_StimBase.dataBufferHeap, nullptr);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Python(const std::string& script, const std::string& arguments) {
    const std::string command = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/" + script + " " + arguments;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
  }
  // The labels of the sweeps of the file's first series, as the independent
  // readers find them: the bundle's ".pul" item cut out by its table entry,
  // its records listed in file order.
  std::vector<std::string> SweepLabels(const std::string& data) {
    const std::string header = Python("tree/tests/data_file.py", data);
    const size_t at = header.find(",.pul");
    EXPECT_NE(at, std::string::npos) << header;
    if (at == std::string::npos) return {};
    const size_t item = header.rfind("=", at);
    const std::string entry = header.substr(item + 1, at - item - 1);
    const int64_t start = std::stoll(entry.substr(0, entry.find(',')));
    const int64_t length = std::stoll(entry.substr(entry.find(',') + 1));
    const std::string bytes = Read(data);
    const std::string pul = Path("cut.pul");
    std::ofstream(pul, std::ios::binary) << bytes.substr(size_t(start), size_t(length));
    std::istringstream lines(Python("tree/tests/tree_file.py", "read " + pul));
    std::vector<std::string> labels;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      int32_t level = -1, first = 0;
      if (!(fields >> level >> first) || level != 3) continue;
      // The word after a sweep record's mark word starts its label.
      char text[5] = {};
      std::memcpy(text, &first, 4);
      labels.emplace_back(text);
    }
    return labels;
  }
};

TEST_F(ReplayRun, AMarkedSweepDeletedByMacroIsGoneFromTheFile) {
  ASSERT_TRUE(CreateDataSet("Replay.dat"));
  TreeNode series = NewSeries();
  for (int32_t i = 1; i <= 4; ++i) {
    TreeNode sweep = AcquireSweep(series, 2, 200, float(i));
    std::snprintf(static_cast<PulsedSweep*>(sweep)->label, 32, "W%d", i);
  }
  // The labels came after the sweeps were appended: the tree is stored anew.
  StoreTreeFiles_74();
  CloseFiles_FileIO(true);
  ASSERT_EQ(SweepLabels(Path("Replay.dat")), (std::vector<std::string>{"W1", "W2", "W3", "W4"}));

  const fs::path run = fs::path(dir) / "run";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  std::ofstream(run / "run.mac", std::ios::binary)
      << "MACRO-FILE 900\n"
         "  @  File  \"Close\"\n"
         "  @  File  \"Open Modify...\"\n"
         "  @  Windows  \"Oscilloscope\"\n"
         "  @  Windows  \"Replay\"\n"
         "  Replay  HighShow  4; Trace\n"
         "  Replay  Tracing  3; Sweep\n"
         "  Replay  ScrollRight\n"
         "  Replay  ShowIt\n"
         "  Replay  ScrollUp\n"
         "  Replay  ScrollUp\n"
         "  Replay  MarkIt\n"
         "  @  Replay  \"Delete Target\"\n";
  // The file opened from the command line is read-only: it is opened again
  // for modifying (the chooser proposes it). The question of the deletion is
  // answered "Yes"; then time to draw.
  std::ofstream(run / "script.txt", std::ios::binary) << "answer 1\nanswer 2\nwait 1500\n";
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "run.mac").string() + " --script " + (run / "script.txt").string() +
                              " --screenshot " + (run / "shot.png").string() + " " + Path("Replay.dat") + " > " +
                              (run / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Cannot replay"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Existing file opened read-write"), std::string::npos) << notebook;
  // The series' replay analysed its four sweeps in order.
  const size_t table = notebook.find("Sweep #");
  ASSERT_NE(table, std::string::npos) << notebook;
  size_t at = table;
  for (const char* row : {"      1,", "      2,", "      3,", "      4,"}) {
    at = notebook.find(row, at);
    EXPECT_NE(at, std::string::npos) << row << notebook;
  }
  KeepFile_Test(run / "shot.png", "replay_run.png");
  EXPECT_EQ(SweepLabels(Path("Replay.dat")), (std::vector<std::string>{"W1", "W3", "W4"})) << notebook;
}

// A simulated series of ten sweeps run from the Control window's pool by
// macro, with the Replay window open down to the traces (the configuration
// of a first start shows the root only); "Delete" from the Replay menu then
// removes the target, which the last stored sweep must be: the file keeps
// its first nine sweeps, as the independent reader finds them.
TEST_F(ReplayRun, TheLastSweepOfASimulatedSeriesIsTheTarget) {
  const fs::path run = fs::path(dir) / "series";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(Install_RoadPool(run, 200, 0.0));
  std::ofstream(run / "run.mac", std::ios::binary) << "MACRO-FILE 900\n"
                                                      "  @  File  \"New...\"\n"
                                                      "  @  Windows  \"Replay\"\n"
                                                      "  Replay  HighShow  4; Trace\n"
                                                      "  Replay  Tracing  3; Sweep\n"
                                                      "  N  PG2  TRUE\n"
                                                      "  @  Replay  \"Delete\"\n";
  // "Yes" to the question of the deletion; then time to draw.
  std::ofstream(run / "script.txt", std::ios::binary) << "answer 2\nwait 1500\n";
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "run.mac").string() + " --script " + (run / "script.txt").string() +
                              " --screenshot " + (run / "shot.png").string() + " > " + (run / "out.txt").string() +
                              " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Cannot delete"), std::string::npos) << notebook;
  KeepFile_Test(run / "shot.png", "replay_series.png");
  const fs::path data = programrun::FindDataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, Path("Series.dat"));
  ASSERT_TRUE(OpenDataSet("Series.dat", false)) << notebook;
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)), 1);
  ASSERT_NE(series, nullptr) << notebook;
  ASSERT_EQ(Entries_Tree(series), Sweeps_RoadPool - 1) << notebook;
  std::vector<const PulsedTrace*> traces;
  for (int32_t n = 1; n < Sweeps_RoadPool; ++n) {
    EXPECT_EQ(static_cast<PulsedSweep*>(Get_Tree(series, n))->sweepCount, n);
    traces.push_back(static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, n), 1)));
  }
  // Sweep n steps to n x 10 mV in its middle segment.
  const std::vector<std::vector<double>> samples = programrun::ReaderSamples(Path("Series.dat"), traces);
  ASSERT_EQ(samples.size(), traces.size());
  for (int32_t n = 1; n < Sweeps_RoadPool; ++n) {
    const std::vector<double>& v = samples[size_t(n - 1)];
    ASSERT_EQ(v.size(), size_t(600)) << n;
    EXPECT_NEAR(v[300], n * Step_RoadPool, 0.5 / 3200.0) << n;
  }
}

}  // namespace
