// The built program with a YMP4 in remote mode on an emulated JVT21: the
// amplifier menu is put up for it, and its entries, chosen by macro, ask
// their questions (answered by their defaults, as nobody watches; the log
// keeps what was asked).
#include <string>

#include "app/tests/Ymp4RemoteStart.h"

namespace {

using Ymp4MenuRun = amplifierstart::Ymp4RemoteStart;

TEST_F(Ymp4MenuRun, TheAmplifierMenuAsksForTheIntervals) {
  ASSERT_EQ(Run("  @  AmplMenu  \"Minimum Test Zided Interval\"\n"
                "  @  AmplMenu  \"Monitor Refresh Interval\"\n",
                "--emulate-hardware"),
            0)
      << Read("out.txt");
  const std::string log = Read("QB_Log.txt");
  EXPECT_NE(log.find("Min. Test Zided Interval [s]:"), std::string::npos) << log;
  EXPECT_NE(log.find("Monitor refresh interval [s]"), std::string::npos) << log;
  EXPECT_EQ(Read("notebook.txt").find("running without amplifier control"), std::string::npos)
      << Read("notebook.txt");
}

}  // namespace
