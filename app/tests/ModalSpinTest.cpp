// "Full Test" of every board of an emulated rack whose second board's cable
// instructions ("External Test") nobody answers: the script has run out or
// the quit time has passed. The instructions take their "Cancel", the run
// ends as it does when a person cancels, and the program quits on its own.
#include "app/tests/AmplifierStart.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace modalspin {
namespace {

using amplifierstart::AmplifierStart;

struct EndCase {
  const char* name;
  const char* script;
  const char* options;
  const char* cancelLine;  // the log's word on the instructions nobody answered
};

class ModalSpin : public AmplifierStart {
 protected:
  // A run that does not end is killed after two minutes: its exit status is
  // then timeout's 124, not the program's 0.
  int RunBounded(const EndCase& c) {
    std::ofstream(dir / "run.mac", std::ios::binary)
        << "MACRO-FILE 900\n  @  Calibrate  \"Full Test\"\n  @  Calibrate  \"Save Protocol\"\n  @  File  \"Quit\"\n";
    std::ofstream(dir / "script.txt", std::ios::binary) << c.script;
    const std::string command = std::string("timeout -s KILL 120 ") + QB_PROGRAM + " --headless --emulate-hardware " +
                                c.options + " --directory " + dir.string() + " --save-notebook " +
                                (dir / "notebook.txt").string() + " --macro " + (dir / "run.mac").string() +
                                " --script " + (dir / "script.txt").string() + " > " + (dir / "out.txt").string() +
                                " 2>&1";
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  // The log's alerts of the self-test, from "Full Test"'s question up to
  // "Save Protocol"'s, without their time stamps or the cancel line.
  std::vector<std::string> TestAlerts(const std::string& cancelLine) const {
    std::vector<std::string> alerts;
    const std::string log = Read("QB_Log.txt");
    std::size_t at = log.find("Test all or the active amplifier only:");
    at = at == std::string::npos ? log.size() : log.rfind('\n', at) + 1;
    while (at < log.size()) {
      std::size_t end = log.find('\n', at);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      at = end + 1;
      if (line.find("Write protocol(s)") != std::string::npos) break;
      const std::size_t text = line.find(" - ");
      const std::string bare = text == std::string::npos ? line : line.substr(text + 3);
      if (bare != cancelLine) alerts.push_back(bare);
    }
    return alerts;
  }
};

TEST_F(ModalSpin, InstructionsNobodyAnswersEndTheTestAsACancelAndTheProgramQuits) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  const std::string limits = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                             "/y5test/tests/selftest_file.py write '" + (dir / "Selftest_1x0.YMP").string() +
                             "' --bits 16382 > /dev/null";
  ASSERT_EQ(std::system(limits.c_str()), 0);
  std::ofstream(dir / "YmpTest.Off", std::ios::binary) << "";
  const std::filesystem::path root = dir;

  // The first board's instructions are confirmed with Return; a person
  // cancels the second's with Escape, the others leave them to nobody.
  const EndCase cases[] = {
      {"a person cancels", "wait 500\nkey return\nwait 500\nkey escape\n", "", ""},
      {"the script ran out", "wait 500\nkey return\n", "", "ExternalTest -> Cancel (no more input)"},
      {"the quit time passed", "wait 500\nkey return\nwait 600000\nkey escape\n", "--quit-after 60",
       "ExternalTest -> Cancel (program ended)"},
  };
  std::string cancelledNotebook;
  std::vector<std::string> cancelledAlerts;
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(root / "QB_Log.txt");
    std::filesystem::remove(root / "notebook.txt");
    ASSERT_EQ(RunBounded(c), 0) << Read("out.txt");
    const std::string log = Read("QB_Log.txt");
    if (*c.cancelLine != '\0') {
      EXPECT_NE(log.find(std::string(" - ") + c.cancelLine + "\n"), std::string::npos) << log;
    }
    EXPECT_NE(log.find(" - Quit\n"), std::string::npos) << log;
    const std::string notebook = Read("notebook.txt");
    EXPECT_NE(notebook.find("Testing the YMP16/2, 2. amplifier ...\n   ... Aborted.\n"), std::string::npos) << notebook;
    EXPECT_NE(notebook.find("Amplifier YMP16-2 was not tested."), std::string::npos) << notebook;
    const std::vector<std::string> alerts = TestAlerts(c.cancelLine);
    ASSERT_FALSE(alerts.empty()) << log;
    if (cancelledAlerts.empty()) {
      cancelledNotebook = notebook;
      cancelledAlerts = alerts;
      continue;
    }
    EXPECT_EQ(notebook, cancelledNotebook);
    EXPECT_EQ(alerts, cancelledAlerts);
  }
  EXPECT_FALSE(std::filesystem::exists(root / "Selftest-2.txt"));
}

}  // namespace
}  // namespace modalspin
