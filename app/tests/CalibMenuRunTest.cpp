// The "Calibrate" menu's windows in the running program on the emulated
// rack of two boards: the status alert "Full Test" ends a board with, and
// the "External Gain Calibration" dialog, each shot while it stands and
// read by its pixels; "Full Test" against the nominal limits.
#include "app/tests/AmplifierStart.h"
#include "app/tests/PngProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace calibmenurun {
namespace {

using amplifierstart::AmplifierStart;

// The self-test's file script, which knows the files from their layout alone.
std::string SelftestFile(const std::string& mode, const std::filesystem::path& file) {
  return std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/selftest_file.py " + mode + " '" +
         file.string() + "'";
}

int32_t Ink(const std::string& field) { return std::stoi(field.substr(0, field.find(':'))); }
std::string Crc(const std::string& field) { return field.substr(field.find(':') + 1); }

// "Full Test" of the active board with the tests switched off: its status
// alert (at (420, 310) on the screen) shows its title line and a line for
// each part, nothing below them but its OK switch. "External Gain
// Calibration" then shows its title, a label and a field for each gain
// range, each field holding the range's factor 1.000000 (the first one
// selected); Cancel keeps them, and nothing is saved.
TEST_F(AmplifierStart, TheStatusAlertAndTheGainDialogShowTheirLines) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  ASSERT_EQ(std::system((SelftestFile("write", dir / "Selftest_1x0.YMP") + " --bits 16382 > /dev/null").c_str()), 0);
  std::ofstream(dir / "YmpTest.Off", std::ios::binary) << "";
  const std::string status = (dir / "status.png").string(), gain = (dir / "gain.png").string();
  // A new solution base, "Active Only", the probe freed, the cables
  // confirmed with Return, the cables taken off; the status alert and the
  // gain dialog are shot as they are answered.
  ASSERT_EQ(Run("  @  Calibrate  \"Full Test\"\n  @  Calibrate  \"External Gain Calibration\"\n", "--emulate-hardware",
                "answer 3\nanswer 3\nanswer 4\nwait 500\nkey return\nanswer 1\nanswer-shot " + status +
                    " 1\nanswer 1\nanswer-shot " + gain + " 2\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Testing the YMP16/2, 1. amplifier ..."), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("Testing the YMP16/2, 2. amplifier ..."), std::string::npos) << notebook;

  const std::vector<std::string> alert =
      PngProbe(status, "440,328,640,342 455,344,600,358 455,360,600,374 455,376,610,390 440,396,700,404 "
                       "760,412,838,428");
  ASSERT_EQ(alert.size(), 7U);
  for (size_t line = 1; line <= 4; ++line) EXPECT_GT(Ink(alert[line]), 20) << "line " << line;
  EXPECT_EQ(Ink(alert[5]), 0) << "below the lines";
  EXPECT_GT(Ink(alert[6]), 20) << "the OK switch";

  const std::vector<std::string> dialog =
      PngProbe(gain, "482,305,681,320 482,351,597,380 493,380,619,395 493,410,631,425 645,348,800,368 "
                     "645,378,800,398 645,408,800,428 470,440,620,470");
  ASSERT_EQ(dialog.size(), 9U);
  for (size_t i = 1; i <= 7; ++i) EXPECT_GT(Ink(dialog[i]), 20) << "item " << i;
  // The same factor in the two fields that are not selected; the selected
  // one is drawn inverted.
  EXPECT_EQ(Crc(dialog[6]), Crc(dialog[7]));
  EXPECT_NE(Crc(dialog[5]), Crc(dialog[6]));
  EXPECT_EQ(Ink(dialog[8]), 0) << "below the fields";
  EXPECT_EQ(notebook.find("saved."), std::string::npos) << notebook;
}

// "Full Test" of the active board with the tests on, against a limits file
// the emulated board does not meet: its status alert says which parts
// failed and asks for the reports to be printed; the report is written
// before the print question, whose default prints it (the file choice lists
// it), and the self-test's own reader reads its failed lines.
TEST_F(AmplifierStart, AFailedFullTestWritesItsReportBeforeThePrintQuestion) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  ASSERT_EQ(std::system((SelftestFile("write", dir / "Selftest_1x0.YMP") + " --bits 16382 > /dev/null").c_str()), 0);
  ASSERT_EQ(Run("  @  Calibrate  \"Full Test\"\n", "--emulate-hardware",
                "answer 3\nanswer 3\nanswer 4\nwait 500\nkey return\n"),
            0)
      << Read("out.txt");
  const std::string log = Read("QB_Log.txt");
  const std::size_t status = log.find("Status of YMP16/2, 1. amplifier:");
  // The report's file is chosen (its name in the limits file's folder by
  // default) as it is written.
  const std::size_t written = log.find("Dialog 2100: Save Cancel", status);
  const std::size_t asked = log.find("Do you want to print it now?");
  const std::size_t listed = log.find("Selftest-1.txt Name: Selftest-1.txt");
  ASSERT_NE(status, std::string::npos) << log;
  EXPECT_NE(log.find("NOT ok", status), std::string::npos) << log;
  EXPECT_NE(log.find("Please, print now the protocol file(s)", status), std::string::npos) << log;
  ASSERT_NE(asked, std::string::npos) << log;
  ASSERT_NE(listed, std::string::npos) << log;
  ASSERT_NE(written, std::string::npos) << log;
  EXPECT_LT(written, asked);
  EXPECT_LT(asked, listed);
  EXPECT_TRUE(std::filesystem::exists(dir / "Print.pdf"));
  const std::string command = SelftestFile("report", dir / "Selftest-1.txt");
  std::string report;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) report += buffer;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_NE(report.find("TITLE Test Protocol - Version 1.0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("FAILED"), std::string::npos) << report;
}

// The groups of a self-test report that failed: a group's title stands on
// a line of its own, its values on the indented lines below; a group of one
// value has it on the title's line, whose label ends before the value
// (" Gain", or two blanks).
std::set<std::string> FailedGroups(const std::string& report) {
  std::set<std::string> failed;
  std::string group;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with("Failed parameters")) continue;
    if (line[0] != ' ') {
      const std::size_t end = std::min({line.find(" Gain"), line.find(" GAIN"), line.find("  ")});
      group = line.substr(0, end);
    }
    if (line.find("FAILED") != std::string::npos) failed.insert(group);
  }
  return failed;
}

// "Full Test" with the tests on, of both boards of the emulated rack of two
// ("All"), against the nominal limits (selftest_nominal.py), then "Save
// Protocol": every group of each board's report meets its limits, the HF
// compensation's and the fast readings the interface's timing moves among
// them; each board's status alert says "OK" for the amplifier, the probe
// and the connections.
TEST_F(AmplifierStart, FullTestAgainstTheNominalLimitsPassesEveryModelledGroup) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  const std::string limits = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                             "/y5test/tests/selftest_nominal.py '" + (dir / "Selftest_1x0.YMP").string() + "'";
  ASSERT_EQ(std::system(limits.c_str()), 0);
  // A new solution base, "All", each board's cables confirmed with Return
  // (the second board's long after the first: its dialog waits for the key
  // on the virtual clock).
  ASSERT_EQ(Run("  @  Calibrate  \"Full Test\"\n  @  Calibrate  \"Save Protocol\"\n", "--emulate-hardware",
                "answer 3\nanswer 4\nwait 500\nkey return\nwait 900000\nkey return\n"),
            0)
      << Read("out.txt");
  const std::string log = Read("QB_Log.txt");
  EXPECT_EQ(log.find("-> Cancel (no more input)"), std::string::npos) << log;
  for (const int board : {1, 2}) {
    SCOPED_TRACE(board);
    const std::string report = Read("Selftest-" + std::to_string(board) + ".txt");
    for (const char* group : {"\nHF Comp\n", "\nHF Gain ", "\nProbe To IMon1\n", "\nCSlow to 10 pF\n",
                              "\nExtCCStim\n", "\nF2 Response\n", "\nAuto Zero\n", "\nCCTracking ", "\nCMR\n"}) {
      EXPECT_NE(report.find(group), std::string::npos) << group << report;
    }
    for (const std::string& group : FailedGroups(report)) ADD_FAILURE() << group << "\n" << report;
    const std::string heading = "Status of YMP16/2, " + std::to_string(board) + ". amplifier:";
    const std::size_t status = log.find(heading);
    ASSERT_NE(status, std::string::npos) << log;
    const std::string alert = log.substr(status, log.find(" -> item", status) - status);
    EXPECT_NE(alert.find("    Amplifier:     OK\n"), std::string::npos) << alert;
    EXPECT_NE(alert.find("    Probe:     OK\n"), std::string::npos) << alert;
    EXPECT_NE(alert.find("    Connections:     OK"), std::string::npos) << alert;
    EXPECT_EQ(alert.find("Connections:     NOT ok"), std::string::npos) << alert;
  }
}

}  // namespace
}  // namespace calibmenurun
