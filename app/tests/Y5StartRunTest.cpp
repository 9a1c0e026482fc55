// The built program's start with a YMP16 configured: on the emulated KYV3200
// (or, for the YMP16 Plus, its own emulated JVT-23) the driver's search finds
// the board behind the amplifier port, identifies it by its EEPROM and takes
// its calibration from there; without an interface the program says why and
// runs on without asking.
#include <filesystem>
#include <fstream>
#include <string>

#include "app/tests/AmplifierStart.h"
#include "app/tests/Y5ProbeFiles.h"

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

// The YMP16 behind the KYV3200, and the YMP16 Plus with its own JVT-23.
TEST_F(Y5StartRun, TheEmulatedBoardIsFoundAndBringsItsCalibration) {
  struct Case {
    const char* choice;
    const char* name;
    const char* letter;
  };
  for (const Case& c : {Case{"YMP16", "YMP16", "S"}, Case{"YMP16Plus", "YMP16_Plus", "Q"}}) {
    for (const char* name : {"Quillbrooke.set", "QB_Log.txt", "notebook.txt"}) std::filesystem::remove(dir / name);
    ASSERT_EQ(Start("  Startup  " + std::string(c.choice) + "  TRUE\n  Startup  Activate  TRUE\n", "--emulate-hardware"),
              0)
        << Read("out.txt");
    const std::string notebook = Read("notebook.txt");
    EXPECT_NE(notebook.find("Calibration date of " + std::string(c.name) + ": "), std::string::npos) << notebook;
    EXPECT_EQ(notebook.find("unavailable"), std::string::npos) << notebook;
    EXPECT_EQ(notebook.find("NOT responding"), std::string::npos) << notebook;
    const std::string settings = Read("Quillbrooke.set");
    EXPECT_NE(settings.find("\nAmplVersion " + std::string(c.letter)), std::string::npos) << "the letter the EEPROM names";
    EXPECT_NE(settings.find("\nAmplBoards 1"), std::string::npos);
    EXPECT_EQ(Read("QB_Log.txt").find("Repeat"), std::string::npos) << "the start asked nothing: " << Read("QB_Log.txt");
  }
}

// The emulated KYV3200 carries a probe selector box of eight probes: with
// probes configured the start reads the box's text, limits the probes to
// what the box has, takes its version into the configuration, and loads
// each position's calibration from its own file.
TEST_F(Y5StartRun, TheEmulatedSelectorBoxIsFoundAndLimitsTheProbes) {
  ASSERT_EQ(Start("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n", "--emulate-hardware"), 0) << Read("out.txt");
  ASSERT_NO_FATAL_FAILURE(y5probefiles::SetProbes(dir, 12));
  y5probefiles::WriteCalibrations(dir);
  ASSERT_EQ(Run("", "--emulate-hardware", "answer 4\n"), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_EQ(notebook.find("Selector"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("No SCALE file"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("   YMP16_1_8: "), std::string::npos) << notebook;
  const std::string stored = Read("Quillbrooke.set");
  EXPECT_NE(stored.find("\nProbes 8\n"), std::string::npos) << "limited to the box's probes";
  EXPECT_NE(stored.find("\nAmpl_SelectorVersion A\n"), std::string::npos) << "the box's version letter";
}

TEST_F(Y5StartRun, WithoutAnInterfaceTheStartSaysWhyAndGoesOn) {
  ASSERT_EQ(Start("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n", ""), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("JVT Library not found"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(Read("QB_Log.txt").find("Repeat"), std::string::npos) << "the start asked nothing: " << Read("QB_Log.txt");
}

}  // namespace
