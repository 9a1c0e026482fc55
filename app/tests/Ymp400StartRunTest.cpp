// The built program's start with a YMP400 in remote mode configured and no
// acquisition interface: with --emulate-hardware the emulated unit on the
// USB layer is put into remote mode, reset, and its identity written to the
// notebook; without any unit the start says so and, nobody answering, goes
// on without amplifier control.
#include <fstream>
#include <string>

#include "app/tests/AmplifierStart.h"

#include "app/tests/ConfiguredStart.h"

namespace {

using amplifierstart::AmplifierStart;

class Ymp400StartRun : public AmplifierStart {
 protected:
  void SetUp() override {
    AmplifierStart::SetUp();
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "Quillbrooke.set", false, "  Startup  YMP400remote  TRUE\n"));
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "ADBoard", "ADBoard \"No AD-Board\""));
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(Ymp400StartRun, TheEmulatedUnitIsTakenIntoRemoteMode) {
  ASSERT_EQ(Run("", "--emulate-hardware"), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("YMP400 serial number:      X40001C"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("YMP400 firmware revision:  12-Mar-2014"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("communication"), std::string::npos) << notebook;
  EXPECT_EQ(Read("QB_Log.txt").find("YMP400"), std::string::npos) << "the start asked nothing: " << Read("QB_Log.txt");
}

// The start sends the unit the configured gain, the one its window shows,
// and not the gain list's first entry.
TEST_F(Ymp400StartRun, TheStartSendsTheUnitTheConfiguredGain) {
  std::ofstream(dir / "Y400Debug.On", std::ios::binary) << "1\n";
  ASSERT_EQ(Run("", "--emulate-hardware"), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("\"set_gain 1.0\""), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("\"set_gain 0.005\""), std::string::npos) << notebook;
}

TEST_F(Ymp400StartRun, WithoutAUnitTheStartAsksThenGoesOn) {
  ASSERT_EQ(Run("", ""), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("running without amplifier control"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(Count(Read("QB_Log.txt"), "YMP400: USB communication failed!"), 3) << Read("QB_Log.txt");
}

}  // namespace
