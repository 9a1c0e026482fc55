// A protocol's Replay events in the built program: on a data file opened from
// the command line, a Replay event steps to the next series and replays
// it (each sweep drawn and analysed); a second one looks for a marked series
// where none is, finds nothing, and the IF on "no new selection" takes its
// branch.
#include "app/tests/ConfiguredStart.h"
#include "base/Buffer.h"
#include "datafile/FileIOStore.h"
#include "datafile/tests/FileIOTestSupport.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using K = ProtocolEventKind;

// Builds the protocol "Walk" in a tree of its own heap and saves it as ASCII, returning false if
// the tree cannot be defined or the save fails; the tree is shut down after saving whatever the
// result.
bool WriteWalk(const fs::path& file) {
  InitModule_ProtTree();
  InitModule_ProtFile();
  Tree tree = DefineTree_ProtFile("ProtocolReplay.VX");
  if (tree == nullptr) return false;
  TreeNode root = Create_Tree(tree, nullptr);
  AsRoot_ProtTree(root)->version = VersionNumber_ProtTree;
  TreeNode protocol = Create_Tree(tree, root);
  std::snprintf(AsProtocol_ProtTree(protocol)->name, 32, "Walk");
  // Each call appends the next child of the protocol, so the order of calls is the order of events
  // in the file; `level` is the event's nesting depth.
  auto add = [&](K kind, int16_t level) -> ProtocolEventRecord& {
    ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, protocol));
    FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(kind), level);
    return e;
  };
  // The title goes to the notebook with a line feed, and the test tells which branch ran by
  // finding these titles there.
  auto note = [&](const char* text, int16_t level) {
    WriteValuePayload& w = As_ProtPayload<WriteValuePayload>(add(K::WriteValue, level));
    std::snprintf(w.WriteTitle, sizeof w.WriteTitle, "%s", text);
    w.WriteToNote = 1;
    w.WriteLF = 1;
  };
  // The IF is added straight after its Replay at level 0, so that IF tests that Replay's outcome;
  // `which` and `marked` are the only settings that differ between the two pairs.
  auto replay = [&](uint8_t which, bool marked) {
    ReplayPayload& r = As_ProtPayload<ReplayPayload>(add(K::Replay, 0));
    r.ReplayLevel = 3;
    r.ReplayWhich = which;
    r.ReplayMarked = marked ? 1 : 0;
    ConditionPayload& c = As_ProtPayload<ConditionPayload>(add(K::If, 0));
    c.IfLeftSource = 11;
  };
  // First pair: the notebook must show "walk: replayed" from the Else branch and never "walk:
  // nothing new" from the IF branch.
  replay(5, false);
  note("walk: nothing new", 1);
  add(K::Else, 1);
  note("walk: replayed", 1);
  add(K::EndIf, 1);
  // Second pair, asking for a marked series: no series is marked, so this IF has only its own
  // branch, closed by EndIf, and its note must appear.
  replay(2, true);
  note("walk: no marked series", 1);
  add(K::EndIf, 1);
  const bool saved = Save_ProtASCII(StrRef(file.string()), root);
  Shutdown_Tree(tree);
  return saved;
}

class ProtocolReplay : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    // The heap buffer for sample data is made before any sweep is acquired; the assertion stops
    // the test if it is null.
    State_StimBase.dataBufferHeap = Create_Buffer("/ProtocolReplayHeap", BufferOrganization::Heap);
    ASSERT_NE(State_StimBase.dataBufferHeap, nullptr);
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // CR becomes LF so substring searches work whatever line ending the program wrote.
    for (char& c : text)
      if (c == '\r') c = '\n';
    return text;
  }
};

TEST_F(ProtocolReplay, ReplayEventsStepReplayAndTellWhenNothingIsFound) {
  ASSERT_TRUE(CreateDataSet("Walk.dat"));
  // Three series of two sweeps each; the last argument is i + 10 s, for example 21 for series
  // index 2, sweep 1.
  for (int32_t s = 0; s < 3; ++s) {
    TreeNode series = NewSeries();
    for (int32_t i = 1; i <= 2; ++i) AcquireSweep(series, 1, 200, float(i + 10 * s));
  }
  StoreTreeFiles_74();
  // Closing the files lets the program open the data file afresh from its path on the command
  // line.
  CloseFiles_FileIO(true);

  const fs::path run = fs::path(dir) / "run";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(WriteWalk(run / "Walk.pro"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Walk.pro").string() + "\""));
  std::ofstream(run / "run.mac", std::ios::binary) << "MACRO-FILE 900\n"
                                                      "  @  Windows  \"Oscilloscope\"\n"
                                                      "  N  Pr1  TRUE\n";
  std::ofstream(run / "script.txt", std::ios::binary) << "wait 1500\n";
  // Output goes to out.txt so a failed exit check prints it.
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "run.mac").string() + " --script " + (run / "script.txt").string() + " " +
                              Path("Walk.dat") + " > " + (run / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Execute protocol:   Walk"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("skipped: not available"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("walk: replayed"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("walk: nothing new"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("walk: no marked series"), std::string::npos) << notebook;
  // The replay analysed the two sweeps of the series it reached.
  const size_t table = notebook.find("Sweep #");
  ASSERT_NE(table, std::string::npos) << notebook;
  // The search starts at the table header, so "      2," must be the second sweep's row and not
  // text before it.
  EXPECT_NE(notebook.find("      2,", table), std::string::npos) << notebook;
}

}  // namespace
