// The emulator switch --emulate-fault in the running program: a command line
// it cannot serve is refused before anything starts, and a dead probe input
// on the emulated rack fails "Full Test"'s probe part, whose report is
// written before the print question.
#include "app/tests/AmplifierStart.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace emulatedfaultrun {
namespace {

using amplifierstart::AmplifierStart;

// The self-test's file script, which knows the files from their layout alone.
std::string SelftestFile(const std::string& mode, const std::filesystem::path& file) {
  return std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/selftest_file.py " + mode + " '" +
         file.string() + "'";
}

// What a command prints, and its exit status.
std::string Output(const std::string& command, int& status) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  status = pclose(pipe);
  return text;
}

// The value a report reading gives for `label` in the group `title`; NaN
// when the group or the value is missing.
double ReportValue(const std::string& reading, const std::string& title, const std::string& label) {
  const std::size_t group = reading.find("TITLE " + title + "\n");
  if (group == std::string::npos) return std::nan("");
  const std::size_t next = reading.find("TITLE ", group + 1);
  const std::size_t value = reading.find("VALUE " + label + " ", group);
  if (value == std::string::npos || value > next) return std::nan("");
  return std::atof(reading.c_str() + value + 7 + label.size());
}

// Each command line is refused with exit status 2 and its reason, before the
// program writes its log or configuration.
TEST_F(AmplifierStart, AFaultTheEmulatorCannotGiveIsRefusedBeforeTheStart) {
  struct Case {
    const char* options;
    const char* reason;
  };
  const Case cases[] = {
      {"--emulate-fault DeadProbeInput", "--emulate-fault works on the emulated hardware only"},
      {"--emulate-hardware --emulate-fault ProbeOnFire", "ProbeOnFire is not a fault of the emulator"},
      {"--emulate-hardware --emulate-fault DeadProbeInput:5", "DeadProbeInput:5 is not a fault of the emulator"},
      {"--emulate-hardware --emulate-fault DeadProbeInput:", "DeadProbeInput: is not a fault of the emulator"},
      {"--emulate-hardware --emulate-fault ClippedProbe:1", "ClippedProbe:1 is not a fault of the emulator"},
      {"--emulate-hardware --emulate-fault clippedprobe", "clippedprobe is not a fault of the emulator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(Run("", c.options), 2);
    const std::string out = Read("out.txt");
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "QB_Log.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Quillbrooke.set"));
  }
  // The refusal names the faults there are.
  EXPECT_NE(Read("out.txt").find("its faults: DeadProbeInput[:BOARD], MuxGain069,"), std::string::npos);
}

// "Full Test" of the first board ("Active Only") of the emulated rack of
// two, the probe input of board 1 or 2 dead: the first board's probe check
// asks again ("YMP-Probe gain wrong:", its default goes on) and its status
// alert says "Probe: NOT ok", while a dead probe on the other board leaves
// the first one passing every part, with nothing to print. The failed test
// writes its report before it asks whether to print it; the self-test's own
// reader reads the 10 MOhm check's input gain from it: nothing, where a
// healthy probe gives its nominal 0.5.
TEST_F(AmplifierStart, ADeadProbeInputFailsTheProbeAndItsReportComesBeforeThePrintQuestion) {
  struct Case {
    const char* fault;
    const char* probe;
    bool asksAgain;
  };
  const Case cases[] = {{"DeadProbeInput", "NOT ok", true}, {"DeadProbeInput:2", "OK", false}};
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  const std::string limits = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                             "/y5test/tests/selftest_nominal.py '" + (dir / "Selftest_1x0.YMP").string() + "'";
  ASSERT_EQ(std::system(limits.c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::filesystem::remove(dir / "QB_Log.txt");
    std::filesystem::remove(dir / "Selftest-1.txt");
    // A new solution base, "Active Only", the cables confirmed with Return.
    ASSERT_EQ(Run("  @  Calibrate  \"Full Test\"\n", std::string("--emulate-hardware --emulate-fault ") + c.fault,
                  "answer 3\nanswer 3\nwait 500\nkey return\n"),
              0)
        << Read("out.txt");
    const std::string log = Read("QB_Log.txt");
    EXPECT_EQ(log.find("YMP-Probe gain wrong:") != std::string::npos, c.asksAgain) << log;
    const std::size_t status = log.find("Status of YMP16/2, 1. amplifier:");
    ASSERT_NE(status, std::string::npos) << log;
    const std::string alert = log.substr(status, log.find(" -> item", status) - status);
    EXPECT_NE(alert.find(std::string("\n    Probe:     ") + c.probe + "\n"), std::string::npos) << alert;
    // The report's file is chosen as it is written.
    const std::size_t written = log.find("Dialog 2100: Save Cancel", status);
    const std::size_t asked = log.find("Do you want to print it now?", status);
    if (!c.asksAgain) {
      EXPECT_NE(alert.find("Amplifier:     OK\n"), std::string::npos) << alert;
      EXPECT_EQ(written, std::string::npos) << log;
      EXPECT_EQ(asked, std::string::npos) << log;
      continue;
    }
    ASSERT_NE(written, std::string::npos) << log;
    ASSERT_NE(asked, std::string::npos) << log;
    EXPECT_LT(written, asked);

    int exit = -1;
    const std::string reading = Output(SelftestFile("report", dir / "Selftest-1.txt"), exit);
    EXPECT_EQ(exit, 0) << reading;
    const double gain = ReportValue(reading, "YMP5: Input10M", "Gain");
    ASSERT_FALSE(std::isnan(gain)) << reading;
    EXPECT_LT(std::abs(gain), 0.1) << reading;
  }
}

}  // namespace
}  // namespace emulatedfaultrun
