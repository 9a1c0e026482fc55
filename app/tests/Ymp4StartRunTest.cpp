// The built program's start with a YMP4 in remote mode configured on a
// JVT21: with --emulate-hardware the emulated amplifier on the interface's
// digital lines answers the link check, its board version is found and the
// log file is written with its checksum line; without any hardware the
// interface does not open and the program goes on without amplifier
// control.
#include <string>

#include "app/tests/Ymp4RemoteStart.h"

namespace {

using Ymp4StartRun = amplifierstart::Ymp4RemoteStart;

TEST_F(Ymp4StartRun, TheEmulatedAmplifierAnswersOnTheDigitalLines) {
  std::ofstream(dir / "Y4Protocol.On") << "\n";
  ASSERT_EQ(Run("", "--emulate-hardware"), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("running without amplifier control"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("gain [V-monitor]"), std::string::npos) << "the stimulus reaches the monitor: " << notebook;
  EXPECT_EQ(Read("QB_Log.txt").find("YMP4 communication failed!"), std::string::npos) << Read("QB_Log.txt");
  const std::string log = Read("Y4Protocol.txt");
  EXPECT_NE(log.find("   YMP4 initialization"), std::string::npos) << log;
  const std::string check = "python3 " + std::string(QB_SOURCE_DIR) + "/amplifier/tests/y4_log_crc.py '" +
                            (dir / "Y4Protocol.txt").string() + "' > '" + (dir / "crc.txt").string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << Read("crc.txt");
}

TEST_F(Ymp4StartRun, WithoutHardwareTheStartGoesOn) {
  ASSERT_EQ(Run("", ""), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
}

}  // namespace
