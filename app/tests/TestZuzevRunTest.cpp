// The built program runs a test zuzev from a protocol's TestZuzev event: the
// event is no longer passed over, and the seal resistance the test zuzev
// measured (on the simulated cell of a program without an interface) is
// what the protocol writes to the notebook.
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

namespace testzuzevrun {
namespace {

namespace fs = std::filesystem;
using K = ProtocolEventKind;

bool WriteSeal(const fs::path& file) {
  InitModule_ProtTree();
  InitModule_ProtFile();
  Tree tree = DefineTree_ProtFile("SealTest.VX");
  if (tree == nullptr) return false;
  TreeNode root = Create_Tree(tree, nullptr);
  AsRoot_ProtTree(root)->version = VersionNumber_ProtTree;
  TreeNode protocol = Create_Tree(tree, root);
  std::snprintf(AsProtocol_ProtTree(protocol)->name, 32, "Seal");
  auto add = [&](K kind) -> ProtocolEventRecord& {
    ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, protocol));
    FillDefaultEvent_ProtProcs(e, static_cast<int32_t>(kind), 0);
    return e;
  };
  add(K::TestZuzev);
  WriteValuePayload& w = As_ProtPayload<WriteValuePayload>(add(K::WriteValue));
  std::snprintf(w.WriteTitle, sizeof w.WriteTitle, "seal test ran");
  w.WriteToNote = 1;
  w.WriteLF = 1;
  const bool saved = Save_ProtASCII(StrRef(file.string()), root);
  Shutdown_Tree(tree);
  return saved;
}

class TestZuzevRun : public FileIOTest {
 protected:
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(TestZuzevRun, TheProtocolEventRunsATestZuzev) {
  const fs::path run = fs::path(dir) / "seal";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  ASSERT_TRUE(WriteSeal(run / "Seal.pro"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Seal.pro").string() + "\""));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "StartProtocol", "StartProtocol \"Seal\""));
  std::ofstream(run / "quit.mac", std::ios::binary) << "MACRO-FILE 900\n  @  File  \"Quit\"\n";
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "quit.mac").string() + " > " + (run / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Execute protocol:   Seal"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("seal test ran"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("skipped: not available"), std::string::npos) << notebook;
}

}  // namespace
}  // namespace testzuzevrun
