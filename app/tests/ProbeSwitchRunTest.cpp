// The built program with a YMP16 and the probe selector box of the emulated
// KYV3200: a macro line works the "Probe Selectors" window's probe button,
// and the box is sent to that probe (the box's word is told in the
// notebook by the driver's debug lines of the switch file "YmpSelector.On").
// Before the amplifier window told the board switch it was ready, the
// button moved nothing.
#include <fstream>
#include <string>

#include "app/tests/AmplifierStart.h"
#include "app/tests/Y5ProbeFiles.h"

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
    ASSERT_NO_FATAL_FAILURE(y5probefiles::SetProbes(dir, 8));
    y5probefiles::WriteCalibrations(dir);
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
