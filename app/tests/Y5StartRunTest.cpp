// The built program's start with a YMP16 configured: on the emulated KYV3200
// the driver's search finds the board behind the amplifier port, identifies
// it by its EEPROM and takes its calibration from there; without an
// interface the program says why and runs on without asking.
#include <string>

#include "app/tests/AmplifierStart.h"

namespace {

using amplifierstart::AmplifierStart;

// A fresh start answered in "Startup Selection" (the missing configuration
// answered "Set Defaults"), then "Quit".
class Y5StartRun : public AmplifierStart {
 protected:
  int Start(const std::string& choices, const std::string& options) {
    return Run(choices + "  Startup  Continue\n", options, "answer 4\n");
  }
};

TEST_F(Y5StartRun, TheEmulatedBoardIsFoundAndBringsItsCalibration) {
  ASSERT_EQ(Start("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n", "--emulate-hardware"), 0) << Read("out.txt");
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
  ASSERT_EQ(Start("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n", ""), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("JVT Library not found"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(Read("QB_Log.txt").find("Repeat"), std::string::npos) << "the start asked nothing: " << Read("QB_Log.txt");
}

}  // namespace
