// The built program's start with a YMP400 in remote mode configured and no
// acquisition interface: with --emulate-hardware the emulated unit on the
// USB layer is put into remote mode, reset, and its identity written to the
// notebook; without any unit the start says so and, nobody answering, goes
// on without amplifier control.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/tests/ConfiguredStart.h"

namespace {

namespace fs = std::filesystem;

class Ymp400StartRun : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qb_ymp400start_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "Quillbrooke.set", false, "  Startup  YMP400remote  TRUE\n"));
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "ADBoard", "ADBoard \"No AD-Board\""));
  }
  void TearDown() override { fs::remove_all(dir); }

  int Run(const std::string& options) {
    std::ofstream(dir / "run.mac", std::ios::binary) << "MACRO-FILE 900\n  @  File  \"Quit\"\n";
    const std::string command = std::string(QB_PROGRAM) + " --headless " + options + " --directory " +
                                dir.string() + " --save-notebook " + (dir / "notebook.txt").string() +
                                " --macro " + (dir / "run.mac").string() + " > " + (dir / "out.txt").string() +
                                " 2>&1";
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    for (char& c : text)
      if (c == '\r') c = '\n';
    return text;
  }

  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  fs::path dir;
};

TEST_F(Ymp400StartRun, TheEmulatedUnitIsTakenIntoRemoteMode) {
  ASSERT_EQ(Run("--emulate-hardware"), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("YMP400 serial number:      X40001C"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("YMP400 firmware revision:  12-Mar-2014"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("communication"), std::string::npos) << notebook;
  EXPECT_EQ(Read("QB_Log.txt").find("YMP400"), std::string::npos) << "the start asked nothing: " << Read("QB_Log.txt");
}

TEST_F(Ymp400StartRun, WithoutAUnitTheStartAsksThenGoesOn) {
  ASSERT_EQ(Run(""), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("running without amplifier control"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(Count(Read("QB_Log.txt"), "YMP400: USB communication failed!"), 3) << Read("QB_Log.txt");
}

}  // namespace
