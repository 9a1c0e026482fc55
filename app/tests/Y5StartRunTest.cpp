// The built program's start with a YMP16 configured: on the emulated KYV3200
// the driver's search finds the board behind the amplifier port, identifies
// it by its EEPROM and takes its calibration from there; without an
// interface the program says why and runs on without asking.
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/tests/AmplifierStart.h"
#include "base/Strings.h"
#include "y5/Y5Scale.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Types.h"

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

// The emulated KYV3200 carries a probe selector box of eight probes: with
// probes configured the start reads the box's text, limits the probes to
// what the box has, takes its version into the configuration, and loads
// each position's calibration from its own file.
TEST_F(Y5StartRun, TheEmulatedSelectorBoxIsFoundAndLimitsTheProbes) {
  ASSERT_EQ(Start("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n", "--emulate-hardware"), 0) << Read("out.txt");
  std::string settings = Read("Quillbrooke.set");
  ASSERT_NE(settings.find("\nProbes 0\n"), std::string::npos);
  settings.replace(settings.find("\nProbes 0\n"), 10, "\nProbes 12\n");
  settings = std::regex_replace(settings, std::regex("\nCRC [0-9]+\n"), "\nCRC 0\n");  // edited by hand
  std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << settings;
  // A calibration file for each position of the emulated board.
  Assign_Strings(SerialNumber_Y5Base, "EMU001");
  LoadDefaults_Y5Scale();
  Scale_Y5Scale.BoardVersion = 'S';
  uint8_t scale[kScaleFileSize_Y5ScaleFiles];
  int32_t length = 0;
  ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, scale, length);
  std::vector<uint8_t> cfast(kCFastFileSize_Y5ScaleFiles);
  int32_t cfastLength = 0;
  Y5CFastTable table = {};
  CFastToFile_Y5ScaleFiles(table, cfast.data(), cfastLength);
  for (int32_t p = 1; p <= 8; ++p) {
    const std::string ext = p == 1 ? ".YMP" : ".YMP_" + std::to_string(p);
    std::ofstream(dir / ("SCALE-EMU001" + ext), std::ios::binary).write(reinterpret_cast<const char*>(scale), length);
    std::ofstream(dir / ("CFAST-EMU001" + ext), std::ios::binary)
        .write(reinterpret_cast<const char*>(cfast.data()), cfastLength);
  }
  SerialNumber_Y5Base[0] = 0;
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
