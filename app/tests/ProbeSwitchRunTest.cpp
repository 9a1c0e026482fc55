// The built program with a YMP16 and the probe selector box of the emulated
// KYV3200: a macro line works the "Probe Selectors" window's probe button,
// and the box is sent to that probe (the box's word is told in the
// notebook by the driver's debug lines of the switch file "YmpSelector.On").
// Before the amplifier window told the board switch it was ready, the
// button moved nothing.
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

class ProbeSwitchRun : public AmplifierStart {
 protected:
  // A first start makes the configuration of a YMP16; then it is given
  // eight probes, each position its calibration files, and the switch file
  // that names the box and turns its debug lines on.
  void Configure() {
    ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "--emulate-hardware",
                  "answer 4\n"),
              0)
        << Read("out.txt");
    std::string settings = Read("Quillbrooke.set");
    ASSERT_NE(settings.find("\nProbes 0\n"), std::string::npos);
    settings.replace(settings.find("\nProbes 0\n"), 10, "\nProbes 8\n");
    settings = std::regex_replace(settings, std::regex("\nCRC [0-9]+\n"), "\nCRC 0\n");  // edited by hand
    std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << settings;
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
      std::ofstream(dir / ("SCALE-EMU001" + ext), std::ios::binary)
          .write(reinterpret_cast<const char*>(scale), length);
      std::ofstream(dir / ("CFAST-EMU001" + ext), std::ios::binary)
          .write(reinterpret_cast<const char*>(cfast.data()), cfastLength);
    }
    SerialNumber_Y5Base[0] = 0;
    std::ofstream(dir / "YmpSelector.On", std::ios::binary) << "EMU001A01x08\n";
  }
};

TEST_F(ProbeSwitchRun, TheProbeButtonSendsTheBoxToItsProbe) {
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_EQ(Run("  @  Windows  \"Probe Selector\"\n"
                "  ProbeSelector  SetProbe103  1\n"
                "  @  Windows  \"Amplifier\"\n",
                "--emulate-hardware", "answer 4\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("no open dialog"), std::string::npos) << notebook;
  // The start visits every position for its calibration; the macro's
  // lines come after the welcome.
  const std::size_t welcome = notebook.find("Welcome to Quillbrooke");
  ASSERT_NE(welcome, std::string::npos) << notebook;
  EXPECT_NE(notebook.find(" ProbeSelector: board = 0, position = 2", welcome), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("Read Timeout"), std::string::npos) << notebook;
}

}  // namespace
