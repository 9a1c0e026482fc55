// The built program runs a test zuzev from a protocol's TestZuzev event: the
// event is no longer passed over, and the seal resistance the test zuzev
// measured (on the simulated cell of a program without an interface) is
// what the protocol writes to the notebook.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProtocolRoad.h"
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
using protocolroad::AddEvent;
using protocolroad::WriteOneProtocol;

bool WriteSeal(const fs::path& file) {
  return WriteOneProtocol(file, "SealTest.VX", "Seal", [](const AddEvent& add) {
    add(K::TestZuzev, 0);
    WriteValuePayload& w = As_ProtPayload<WriteValuePayload>(add(K::WriteValue, 0));
    std::snprintf(w.WriteTitle, sizeof w.WriteTitle, "seal test ran");
    w.WriteToNote = 1;
    w.WriteLF = 1;
  });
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
