// The built program's start with a YMP16 configured: on the emulated KYV3200
// the driver's search finds the board behind the amplifier port, identifies
// it by its EEPROM and takes its calibration from there; without an
// interface the program says why and runs on without asking.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class Y5StartRun : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qb_y5start_" + std::to_string(::getpid()) + "_" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A fresh start answered in "Startup Selection" (the missing configuration
  // answered "Set Defaults"), then "Quit"; the exit status.
  int Run(const std::string& choices, const std::string& options) {
    std::ofstream(dir / "run.mac", std::ios::binary)
        << "MACRO-FILE 900\n" << choices << "  Startup  Continue\n  @  File  \"Quit\"\n";
    std::ofstream(dir / "answers.txt", std::ios::binary) << "answer 4\n";
    const std::string command = std::string(QB_PROGRAM) + " --headless " + options + " --directory " +
                                dir.string() + " --save-notebook " + (dir / "notebook.txt").string() +
                                " --macro " + (dir / "run.mac").string() + " --script " +
                                (dir / "answers.txt").string() + " > " + (dir / "out.txt").string() + " 2>&1";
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

  fs::path dir;
};

TEST_F(Y5StartRun, TheEmulatedBoardIsFoundAndBringsItsCalibration) {
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n", "--emulate-hardware"), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Calibration date of YMP16: "), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("unavailable"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("NOT responding"), std::string::npos) << notebook;
  const std::string settings = Read("Quillbrooke.set");
  EXPECT_NE(settings.find("\nAmplVersion S"), std::string::npos) << "the letter the EEPROM names";
  EXPECT_NE(settings.find("\nAmplBoards 1"), std::string::npos);
  EXPECT_EQ(Read("QB_Log.txt").find("Repeat"), std::string::npos) << "the start asked nothing: " << Read("QB_Log.txt");
}

TEST_F(Y5StartRun, WithoutAnInterfaceTheStartSaysWhyAndGoesOn) {
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n", ""), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("JVT Library not found"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(Read("QB_Log.txt").find("Repeat"), std::string::npos) << "the start asked nothing: " << Read("QB_Log.txt");
}

}  // namespace
