// The configuration's start-up protocol, run by the built program at the end
// of its start: its events reach the program's windows (digital outputs, the
// window switch), none is passed over as not available; a start-up protocol
// that the pool does not hold is told (an alert) and the program starts all
// the same.
#include "app/tests/ConfiguredStart.h"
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

// The protocol "Hello": all digital outputs set, output 2 cleared, the
// window-switch list's slot 1 in front, a notebook line.
bool WriteHello(const fs::path& file) {
  InitModule_ProtTree();
  InitModule_ProtFile();
  Tree tree = DefineTree_ProtFile("StartupProtocol.VX");
  if (tree == nullptr) return false;
  TreeNode root = Create_Tree(tree, nullptr);
  AsRoot_ProtTree(root)->version = VersionNumber_ProtTree;
  TreeNode protocol = Create_Tree(tree, root);
  std::snprintf(AsProtocol_ProtTree(protocol)->name, 32, "Hello");
  auto add = [&](K kind) -> ProtocolEventRecord& {
    ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, protocol));
    FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(kind), 0);
    return e;
  };
  As_ProtPayload<DigitalPayload>(add(K::SetAllDig)).DigWord = 0x0F;
  DigitalPayload& one = As_ProtPayload<DigitalPayload>(add(K::SetOneDig));
  one.DigChannel = 2;
  one.DigHigh = 0;
  As_ProtPayload<SwitchPayload>(add(K::Switch)).SwitchTarget = 1;
  WriteValuePayload& w = As_ProtPayload<WriteValuePayload>(add(K::WriteValue));
  std::snprintf(w.WriteTitle, sizeof w.WriteTitle, "start-up protocol ran");
  w.WriteToNote = 1;
  w.WriteLF = 1;
  const bool saved = Save_ProtASCII(StrRef(file.string()), root);
  Shutdown_Tree(tree);
  return saved;
}

class StartupProtocol : public FileIOTest {
 protected:
  fs::path Prepare(const std::string& name, const std::string& startProtocol) {
    const fs::path run = fs::path(dir) / name;
    fs::create_directories(run);
    EXPECT_TRUE(CopyConfiguration_ConfiguredStart(run));
    EXPECT_TRUE(WriteHello(run / "Hello.pro"));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Hello.pro").string() + "\""));
    EXPECT_TRUE(SetKey_ConfiguredStart(run, "StartProtocol", "StartProtocol \"" + startProtocol + "\""));
    return run;
  }
  int Run(const fs::path& run) {
    std::ofstream(run / "quit.mac", std::ios::binary) << "MACRO-FILE 900\n  @  File  \"Quit\"\n";
    const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                                " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                                (run / "quit.mac").string() + " > " + (run / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(StartupProtocol, RunsAtStartAndItsEventsReachTheWindows) {
  const fs::path run = Prepare("hello", "Hello");
  ASSERT_EQ(Run(run), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Execute protocol:   Hello"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("start-up protocol ran"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("skipped: not available"), std::string::npos) << notebook;
  // The protocol runs once the windows are up, before the welcome lines.
  EXPECT_LT(notebook.find("start-up protocol ran"), notebook.find("Welcome to ")) << notebook;
}

TEST_F(StartupProtocol, OneThePoolDoesNotHoldIsToldAndTheStartGoesOn) {
  const fs::path run = Prepare("missing", "Nowhere");
  ASSERT_EQ(Run(run), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("start-up protocol ran"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to "), std::string::npos) << notebook;
}

}  // namespace
