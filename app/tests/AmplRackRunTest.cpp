// The YMP5/16 window on an emulated rack of two boards in the running
// program: the emulator builds as many boards as the configuration names, a
// macro switches boards and sets each one's C-slow and Filter 2, and with
// the switch file "Y5Debug.On" the service pane pokes a register; the
// notebook's state lines and register dump show what each board took, and
// a range change in current clamp is refused; each board's row reads its
// own monitors. Each board has a cell of its own on its probe, which the
// automatic C-slow and the tracking measure.
#include "app/tests/AmplifierStart.h"
#include "app/tests/CapTrackLines.h"
#include "app/tests/PngProbe.h"
#include "hardware/Ymp5ModelEmu.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace amplrackrun {
namespace {

using amplifierstart::AmplifierStart;

std::vector<std::string> Lines(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  return lines;
}

}  // namespace
}  // namespace amplrackrun

namespace amplrackrun {
namespace {

// Every board of the emulated rack has a cell of its own on its probe, the
// one "EmulatedCell.On" names: the second board's automatic C-slow finds it,
// and the first board keeps what it had. Tracking then follows the second
// board's cell as its membrane grows on the virtual clock, a notebook line
// for each step.
TEST_F(AmplifierStart, EachBoardOfTheRackHasACellOnItsProbe) {
  ASSERT_NO_FATAL_FAILURE(
      StartTwoBoardRack({{"ShowCapTrack", "TRUE"}, {"Ampl_WriteCapTrack", "TRUE"}, {"ScientUnits", "FALSE"}}));
  std::ofstream(dir / "EmulatedCell.On", std::ios::binary) << "45 30 90\n";

  ASSERT_EQ(Play("  @  Windows  \"Amplifier\"\n"
                 "  Y  Ampl1  TRUE\n  Y  CSlowRange  2\n  Y  CSlow  20\n"
                 "  Y  Ampl2  TRUE\n  Y  AutoCFast\n  Y  AutoCSlow\n  Y  ListState\n"
                 "  Y  Ampl1  TRUE\n  Y  ListState\n"
                 "  Y  Ampl2  TRUE\n  Y  Delay  20\n  Y  CapTrack  TRUE\n",
                 "--emulate-hardware", "answer 4\nwait 45000\nquit\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  const std::vector<std::string> states = Lines(notebook, "YMP16/2-");
  ASSERT_EQ(states.size(), 2U) << notebook;
  ASSERT_EQ(states[0].rfind("YMP16/2-2, ", 0), 0U) << states[0];
  ASSERT_EQ(states[1].rfind("YMP16/2-1, ", 0), 0U) << states[1];
  // The listing's last number is the board's C-slow, in engineering form
  // ("45.2p") without "ScientUnits".
  const auto cslow = [](const std::string& line) {
    const std::string last = line.substr(line.rfind(',') + 1);
    std::size_t end = 0;
    const double value = std::stod(last, &end);
    return last.compare(end, 1, "p") == 0 ? value * 1e-12 : value;
  };
  EXPECT_NEAR(cslow(states[0]), 45e-12, 4.5e-12) << states[0];
  EXPECT_NEAR(cslow(states[1]), 20e-12, 1e-14) << states[1];
  const std::vector<CapTrackLine> track = CapTrackLines(notebook);
  ASSERT_EQ(track.size(), 2U) << notebook;
  EXPECT_NEAR(track[1].seconds - track[0].seconds, 20.0, 1.0);
  EXPECT_NEAR(track[0].picofarads, 45.0, 4.5) << notebook;
  EXPECT_NEAR(track[1].picofarads, 90.0, 9.0) << notebook;
}

}  // namespace
}  // namespace amplrackrun

namespace amplrackrun {
namespace {

// One run on the emulated rack of two boards with the service pane: the
// first board, in current clamp, keeps its gain range, and back in whole
// cell it takes a gain and a holding; the second takes C-slow, series
// resistance, Filter 2 and, its stimulus switched to the external input, a
// scale, and the pane pokes one of its registers; the key file's key steps
// the gain from the keyboard. The notebook's state lines and register dumps
// show what each board took. The second board, at its highest gain and held
// half a volt from its cell's reversal, clips. Screenshots show the second
// board's fields, the gain after the key with the active board's clipping
// colours, and the first board's fields after its switch is clicked with
// the inactive board's; the service pane is inked where its items are, and
// each board's current and voltage read-outs show its own monitors. The
// menu bar's "Calibrate" menu runs the digital I/O tests.
TEST_F(AmplifierStart, ARackShowsEachBoardsSettingsAndReadoutsAndTheKeysStepTheGain) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  std::ofstream(dir / "Y5Debug.On", std::ios::binary) << "";
  std::ofstream(dir / "Quillbrooke.key", std::ios::binary) << "MACRO-FILE 900\n  Y  GainDec  Key Char -\n";

  const std::string second = (dir / "second.png").string(), stepped = (dir / "stepped.png").string(),
                    first = (dir / "first.png").string();
  // The start's file dialog is answered, the window brought to the front
  // by its title bar; the first board's switch lies at (40, 104).
  ASSERT_EQ(Play("  @  Windows  \"Amplifier\"\n  Y  ShowAll  1\n"
                 "  Y  Ampl1  TRUE\n  Y  Mode  3\n  Y  Gain  9\n  Y  Mode  4\n  Y  Gain  2\n"
                 "  Y  Mode  3\n  Y  Gain  9\n  Y  VHold  -500\n  Y  ListState\n"
                 "  Y  Ampl2  TRUE\n  Y  Gain  18\n  Y  VHold  500\n"
                 "  Y  CSlowRange  2\n  Y  CSlow  20\n  Y  RSeries  10\n  Y  Filter2  2\n"
                 "  Y  TestDacToStim2  2\n  Y  ExtScale  0.5\n  Y  Y5_Address  7\n  Y  Y5_Switch  300\n  Y  ListState\n"
                 "  @  Calibrate  \"Digital I/O Test\"\n",
                 "--emulate-hardware",
                 "answer 4\nwait 500\nkey return\nwait 500\nclick 300 33\nwait 1000\nshot " + second +
                     "\nkey -\nwait 500\nshot " + stepped + "\nclick 40 104\nwait 500\nkey -\nwait 500\nshot " + first +
                     "\nquit\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  // In current clamp the gain range stays.
  EXPECT_NE(notebook.find("Gain Range cannot be changed while in Current Clamp Mode!"), std::string::npos) << notebook;
  // Board 2 took the C-slow and Filter 2; board 1 kept its own.
  const std::vector<std::string> states = Lines(notebook, "YMP16/2-");
  ASSERT_EQ(states.size(), 2U) << notebook;
  EXPECT_EQ(states[0].rfind("YMP16/2-1, ", 0), 0U) << states[0];
  EXPECT_EQ(states[0].find(" 2.00E-11"), std::string::npos) << states[0];
  EXPECT_EQ(states[1].rfind("YMP16/2-2, ", 0), 0U) << states[1];
  EXPECT_NE(states[1].find(" 2.00E-11"), std::string::npos) << states[1];
  EXPECT_NE(states[1].find(" 2.04E+03, "), std::string::npos) << states[1];
  // The pane held the 8-bit register to its width.
  const std::vector<std::string> dumps = Lines(notebook, "IC25B[ 7]");
  ASSERT_EQ(dumps.size(), 2U) << notebook;
  EXPECT_EQ(dumps[0].rfind("IC25B[ 7]    0 ", 0), 0U) << dumps[0];
  EXPECT_EQ(dumps[1].rfind("IC25B[ 7]  255 ", 0), 0U) << dumps[1];
  // With the service switch file the "Calibrate" menu stands in the menu
  // bar too, with the digital I/O tests the full test does not run.
  EXPECT_NE(notebook.find("User digital port -> User digital port"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Digital I/O test passed."), std::string::npos) << notebook;

  // Screen places (the window stands at (0, 44)).
  const struct {
    const char* name;
    int32_t left, top, right, bottom;
  } places[] = {
      {"Gain", 4, 77, 102, 93},          {"CSlow", 58, 373, 128, 387},      {"RSeries", 58, 392, 128, 406},
      {"Filter2", 137, 460, 205, 473},   {"ExtScale", 152, 524, 205, 537},  {"Y5_TestMode", 395, 64, 480, 80},
      {"Y5_AddressH", 395, 331, 548, 349}, {"Y5_F2Source", 395, 399, 515, 413},
  };
  std::string rects;
  for (const auto& p : places)
    rects += " " + std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.right) + "," +
             std::to_string(p.bottom);
  const std::vector<std::string> a = PngProbe(second, rects), b = PngProbe(stepped, rects), c = PngProbe(first, rects);
  ASSERT_EQ(a.size(), std::size(places) + 1);
  ASSERT_EQ(b.size(), std::size(places) + 1);
  ASSERT_EQ(c.size(), std::size(places) + 1);
  for (std::size_t i = 0; i < std::size(places); ++i) {
    SCOPED_TRACE(places[i].name);
    EXPECT_GT(std::stoi(a[i + 1]), 20) << a[i + 1];
    EXPECT_GT(std::stoi(c[i + 1]), 20) << c[i + 1];
  }
  EXPECT_NE(a[1], b[1]) << "the key stepped the gain";
  for (std::size_t i = 2; i <= 5; ++i) EXPECT_NE(a[i], c[i]) << places[i - 1].name << " is the board's own";
  EXPECT_EQ(a[6], c[6]) << "the pane stays";

  // Each board's row shows its own monitors, whichever board is active: the
  // first board's voltage read-out -500 mV, the second's 500 mV (the same
  // in both shots), and their currents, the second clipping, differ.
  const struct {
    const char* name;
    int32_t left, top, right, bottom;
  } readouts[] = {{"Ipip1", 4, 121, 71, 139}, {"Vmon1", 72, 121, 140, 139},
                  {"Ipip2", 4, 158, 71, 176}, {"Vmon2", 72, 158, 140, 176}};
  std::string readoutRects;
  for (const auto& r : readouts)
    readoutRects += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                    std::to_string(r.bottom);
  std::vector<std::vector<std::string>> shown;
  for (const std::string& shot : {second, first}) {
    SCOPED_TRACE(shot);
    shown.push_back(PngProbe(shot, readoutRects));
    const std::vector<std::string>& row = shown.back();
    ASSERT_EQ(row.size(), std::size(readouts) + 1);
    for (std::size_t i = 0; i < std::size(readouts); ++i) EXPECT_GT(std::stoi(row[i + 1]), 20) << readouts[i].name;
    EXPECT_NE(row[1], row[3]) << "the boards' currents";
    EXPECT_NE(row[2], row[4]) << "the boards' voltages";
  }
  EXPECT_EQ(shown[0][4], shown[1][4]) << "the second board's voltage, active and inactive";

  // The second board clips and its indicator, from (56, 135) to (82, 145),
  // shows on its row with the row's colours swapped: the switches' "off"
  // colour of the configuration (FFCCFF) on the active board's red, red on
  // the inactive board's "off" colour. The gain keys poll the clipping
  // latches.
  const struct {
    const char* shot;
    const std::string& path;
    const char *indicator, *row;
  } clips[] = {{"active", stepped, "FFCCFF", "FF0000"}, {"inactive", first, "FF0000", "FFCCFF"}};
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.shot);
    const std::vector<std::string> found = PngProbe(clip.path, "57,136 80,143 85,140");
    ASSERT_EQ(found.size(), 4U);
    EXPECT_EQ(found[1], clip.indicator);
    EXPECT_EQ(found[2], clip.indicator);
    EXPECT_EQ(found[3], clip.row);
  }
}

}  // namespace
}  // namespace amplrackrun

namespace amplrackrun {
namespace {

// A group of the report as the program judged it: its value lines and how
// many of them are marked FAILED.
struct ReportGroup {
  int values = 0;
  int failed = 0;
};

// The report's groups by title: a title line, then its values, each line
// marked when it failed; a blank line ends the group.
std::map<std::string, ReportGroup> ReportGroups(const std::string& written) {
  std::map<std::string, ReportGroup> groups;
  std::string group;
  std::istringstream in(written);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool failed = line.find("FAILED") != std::string::npos;
    if (!line.empty() && line[0] != ' ' && !failed) {
      group = line;
      continue;
    }
    const std::string title = line.empty() || line[0] == ' ' ? group : line.substr(0, 12);
    if (line.empty()) {
      group.clear();
      continue;
    }
    ++groups[title].values;
    if (failed) ++groups[title].failed;
  }
  return groups;
}

// What the independent reader finds in a report: its "TITLE …" and
// "VALUE …" lines.
std::string ReportLines(const std::filesystem::path& file) {
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                              "/y5test/tests/selftest_file.py report '" + file.string() + "'";
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  EXPECT_EQ(pclose(pipe), 0);
  return text;
}

// "Full Test" of the options menu's "Calibrate" submenu on the emulated
// rack, played by macro with the tests switched off ("YmpTest.Off"): each
// board in turn is prepared, its limits loaded from the limits file beside
// the configuration, its mux path measured, and its status alert says that
// no part ran rather than that every part passed; the amplifier is
// re-initialised after each board. "Save Protocol" then writes one report
// per board, which the report reader of the self-test's tests reads. A
// second run with the service switch file "Y5Debug.On" shows the "Test
// Plot" window, which the first run does not.
TEST_F(AmplifierStart, FullTestOnTheRackTellsEachBoardsStatusAndSaveProtocolWritesItsReports) {
  ASSERT_NO_FATAL_FAILURE(StartTwoBoardRack());
  const std::string limits = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/selftest_file.py write '" +
                             (dir / "Selftest_1x0.YMP").string() + "' --bits 16382 > /dev/null";
  ASSERT_EQ(std::system(limits.c_str()), 0);
  std::ofstream(dir / "YmpTest.Off", std::ios::binary) << "";

  // Each board's cable instructions are confirmed with Return; every alert
  // takes its default ("All" boards). The first board's instructions are
  // shot before they are answered.
  const std::string plain = (dir / "plain.png").string();
  ASSERT_EQ(Run("  @  Calibrate  \"Full Test\"\n  @  Calibrate  \"Save Protocol\"\n", "--emulate-hardware",
                "wait 500\nshot " + plain + "\nkey return\nwait 500\nkey return\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("Testing the YMP16/2, 1. amplifier ..."), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Testing the YMP16/2, 2. amplifier ..."), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("Aborted."), std::string::npos) << notebook;
  const std::string log = Read("QB_Log.txt");
  for (const char* board : {"1", "2"}) {
    const std::string status = std::string("Status of YMP16/2, ") + board +
                               ". amplifier:\n    Amplifier:     skipped\n    Probe:     skipped\n"
                               "    Connections:     skipped -> item 1";
    EXPECT_NE(log.find(status), std::string::npos) << log;
  }
  std::size_t resets = 0;
  for (std::size_t at = log.find("Amplifier re-initialized!"); at != std::string::npos;
       at = log.find("Amplifier re-initialized!", at + 1))
    ++resets;
  EXPECT_EQ(resets, 2U) << log;

  for (const char* board : {"1", "2"}) {
    SCOPED_TRACE(board);
    const std::string report = ReportLines(dir / (std::string("Selftest-") + board + ".txt"));
    EXPECT_NE(report.find(std::string("TITLE YMP16 Serial # EMU001 - S,      ") + board + ". board\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("TITLE Test Protocol - Version 1.0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("TITLE MuxTransfer\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nVALUE Gain "), std::string::npos) << report;
  }

  // With the service switch file (its first line 1: no register echo) the
  // same run shows the "Test Plot" window behind the first board's
  // instructions, its Abort switch at (30, 318) to (100, 330) on the
  // screen; without it nothing is there. "Calibrate" then calibrates both
  // boards ("All" by default; the bench frees the probes as asked) with the
  // tests still off: no C-fast table is made, and each board's record and
  // the table it had are stored.
  std::ofstream(dir / "Y5Debug.On", std::ios::binary) << "1\n";
  const std::string service = (dir / "service.png").string();
  ASSERT_EQ(Run("  @  Calibrate  \"Full Test\"\n  @  Calibrate  \"Calibrate\"\n", "--emulate-hardware",
                "wait 500\nshot " + service + "\nkey return\nwait 500\nkey return\n"),
            0)
      << Read("out.txt");
  const std::vector<std::string> shown = PngProbe(service, "30,318,100,330"), absent = PngProbe(plain, "30,318,100,330");
  ASSERT_EQ(shown.size(), 2U);
  ASSERT_EQ(absent.size(), 2U);
  EXPECT_GT(std::stoi(shown[1]), 20) << shown[1];
  EXPECT_EQ(std::stoi(absent[1]), 0) << absent[1];
  const std::string calibrated = Read("notebook.txt");
  EXPECT_EQ(calibrated.find("Aborted."), std::string::npos);
  const std::string alerts = Read("QB_Log.txt");
  EXPECT_NE(alerts.find("Calibrate all or the active amplifier only: -> item 4"), std::string::npos) << alerts;
  EXPECT_NE(alerts.find("OK Calibration successful. -> item 1"), std::string::npos) << alerts;
  for (const char* board : {"1", "2"}) {
    const std::string name = std::string("YMP16/2, ") + board + ". amplifier: ";
    EXPECT_NE(calibrated.find(name + "Calibration successful!"), std::string::npos) << calibrated;
    EXPECT_NE(calibrated.find(name + "Generating CFast Table skipped."), std::string::npos) << calibrated;
  }
  // Both boards' records and tables went to the amplifier's EEPROM.
  std::size_t stored = 0;
  for (std::size_t at = calibrated.find("Scale record saved.\nCFast Table saved."); at != std::string::npos;
       at = calibrated.find("Scale record saved.\nCFast Table saved.", at + 1))
    ++stored;
  EXPECT_EQ(stored, 2U) << calibrated;
}

}  // namespace
}  // namespace amplrackrun

namespace amplrackrun {
namespace {

// "Full Test" with the tests on, on a single emulated YMP16, against the
// nominal limits file (selftest_nominal.py): the bench plugs the cables the
// instructions list when they are confirmed with Return and pulls them when
// asked to remove them, so the connection part measures each cable's path
// and passes; every section then writes its group into the report, which
// the report reader of the self-test's tests reads, and the amplifier's
// groups below pass: filter 1's corners and Q, the stimulus buffer, scaling
// and filter among them. The sections' waits pass on the emulator's virtual
// clock.
TEST_F(AmplifierStart, FullTestWithTheTestsOnPassesTheConnectionsAndReportsEverySection) {
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "--emulate-hardware",
                "answer 4\n"),
            0)
      << Read("out.txt");
  ASSERT_NE(Read("Quillbrooke.set").find("\nAmplBoards 1\n"), std::string::npos);
  const std::string limits = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                             "/y5test/tests/selftest_nominal.py '" + (dir / "Selftest_1x0.YMP").string() + "'";
  ASSERT_EQ(std::system(limits.c_str()), 0);

  ASSERT_EQ(Run("  @  Calibrate  \"Full Test\"\n  @  Calibrate  \"Save Protocol\"\n", "--emulate-hardware",
                "wait 500\nkey return\n"),
            0)
      << Read("out.txt");
  const std::string log = Read("QB_Log.txt");
  EXPECT_NE(log.find("    Connections:     OK"), std::string::npos) << log;
  EXPECT_EQ(log.find("Connection test failed:"), std::string::npos) << log;
  const std::string report = ReportLines(dir / "Selftest.txt");
  for (const char* title : {"TITLE Dac-0 to Test Input\n", "TITLE Dac-1 to Stim Input\n", "TITLE VMon to Adc-0\n",
                            "TITLE IMon1 to Adc-1\n", "TITLE IMon2 to Adc-2\n", "TITLE ExtCCStim\n"}) {
    EXPECT_NE(report.find(title), std::string::npos) << title << report;
  }
  // A group of each section: mux, current monitor, filter 2, integrator,
  // stimulus path, C-fast and C-slow, current clamp, probe.
  for (const char* title : {"TITLE MuxTransfer\n", "TITLE Filter1 Response\n", "TITLE F2 Response\n",
                            "TITLE Auto Zero\n", "TITLE Stim Buffer\n", "TITLE CSlow\n", "TITLE CC FeedThru\n",
                            "TITLE CMR\n"}) {
    EXPECT_NE(report.find(title), std::string::npos) << title << report;
  }
  const std::string written = Read("Selftest.txt");
  std::map<std::string, ReportGroup> groups = ReportGroups(written);
  for (const char* title : {"MuxTransfer", "Filter1 Response", "Probe Offset Dac", "Slow Tau", "HF Comp",
                            "Probe To IMon1",
                            "Output Amp", "Output Amp Filter", "Filter 2", "Clipping", "Stim Buffer", "Stim Scaling",
                            "Stim Dac And Filter", "Stim Filter", "G-Leak", "V-ref", "Vp Offset Dac", "R Series",
                            "Rs comp tau", "CFastAmp1_10pF", "CFastAmp2_10pF", "CFastAmp1_100pF", "CFastAmp2_100pF",
                            "CSlow", "GSeries", "Rs factor", "CSlow to 1 pF", "CSlow to 10 pF", "CFastTaus"}) {
    EXPECT_NE(written.find("\n" + std::string(title) + "\n"), std::string::npos) << title;
    EXPECT_EQ(groups[title].failed, 0) << title << "\n" << written;
  }
}

// "Full Test" on the program's single emulated YMP16 against the nominal
// limits, the auto-zero's 100 s on the virtual clock: filter 2 (its source
// switch, the six responses, their reference through the multiplexer and
// the rest through the board's I-monitor input, and the offset DAC on that
// input) and the test integrator's outputs and auto-zero loop pass. The
// limits file is the nominal one: the driver's timing corrections for the
// KYV3200 hold for the emulated one, so the reference's absolute phase
// finds the filter's corner.
TEST_F(AmplifierStart, FullTestPassesFilter2AndTheIntegratorAgainstTheNominalLimits) {
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "--emulate-hardware",
                "answer 4\n"),
            0)
      << Read("out.txt");
  const std::filesystem::path file = dir / "Selftest_1x0.YMP";
  const std::string limits =
      std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/selftest_nominal.py '" + file.string() + "'";
  ASSERT_EQ(std::system(limits.c_str()), 0);

  ASSERT_EQ(Run("  @  Calibrate  \"Full Test\"\n  @  Calibrate  \"Save Protocol\"\n", "--emulate-hardware",
                "wait 500\nkey return\n"),
            0)
      << Read("out.txt");
  const std::string written = Read("Selftest.txt");
  std::map<std::string, ReportGroup> groups = ReportGroups(written);
  struct Group {
    const char* title;
    int values;
  };
  for (const Group g : {Group{"Filter 2", 3}, Group{"Mux Source", 1}, Group{"F2 Response", 6}, Group{"Offset Dac", 1},
                        Group{"Out 1 pF", 1}, Group{"Out 10 pF", 1}, Group{"Auto Zero", 1}}) {
    EXPECT_EQ(groups[g.title].values, g.values) << g.title << "\n" << written;
    EXPECT_EQ(groups[g.title].failed, 0) << g.title << "\n" << written;
  }
  // The current clamp's groups, the tracking slopes timed on the emulated
  // clock the board moves with.
  const std::size_t cc = written.find("\nCC FeedThru\n");
  const std::size_t leak = written.find("\nG-Leak\n", cc);
  ASSERT_NE(leak, std::string::npos) << written;
  const std::string clamp = written.substr(cc, leak - cc);
  for (const char* title : {"\nCCStepResponse ", "\nCCGains\n", "\nCCTracking "}) {
    EXPECT_NE(clamp.find(title), std::string::npos) << title << clamp;
  }
  EXPECT_EQ(clamp.find("FAILED"), std::string::npos) << clamp;
  // The probe's groups to the report's end, its current noise bands among
  // them.
  const std::size_t probe = written.find("Input10M\n");
  ASSERT_NE(probe, std::string::npos) << written;
  const std::string tail = written.substr(probe);
  for (const char* title : {"\nCMR\n", "\nTest1pF\n", "\nTest10pF\n", "\nNoise   - low :", "        - high:"}) {
    EXPECT_NE(tail.find(title), std::string::npos) << title << tail;
  }
  EXPECT_EQ(tail.find("FAILED"), std::string::npos) << tail;
}

}  // namespace
}  // namespace amplrackrun

namespace amplrackrun {
namespace {

// The lines "name<TAB>value" the blocks' script, which knows the stored
// blocks from their byte layouts alone, prints for `kind` and a file; none
// when it fails.
std::map<std::string, std::string> Blocks(const std::string& kind, const std::filesystem::path& file) {
  const std::string command =
      std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5/tests/y5_blocks.py " + kind + " '" + file.string() + "'";
  std::map<std::string, std::string> fields;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return fields;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) fields[line.substr(0, tab)] = line.substr(tab + 1);
  }
  if (pclose(pipe) != 0) fields.clear();
  return fields;
}

// "Calibrate" with the tests on, on a single emulated YMP16, by macro with
// the default answers: the bench frees the probe, whose own current noise
// the C-fast table's noise checks find on the board's current monitor, and
// the run ends successful with the table made. The program's end leaves
// the rack's EEPROM in the folder, where the blocks' script finds the
// board's calibration as this run made it (its tag, the HF compensation
// found in the medium and high range in place of the stocked one, its byte
// sums) and the C-fast table it generated.
TEST_F(AmplifierStart, CalibrateWithTheTestsOnMakesTheTableAndSucceeds) {
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "--emulate-hardware",
                "answer 4\n"),
            0)
      << Read("out.txt");
  const std::filesystem::path image = dir / "EmulatedEEPROM_KYV3200.bin";
  std::map<std::string, std::string> stocked = Blocks("eeprom", image);
  ASSERT_EQ(stocked["scale0.sumMatches"], "1");
  const std::string limits = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                             "/y5test/tests/selftest_file.py write '" + (dir / "Selftest_1x0.YMP").string() +
                             "' --bits 16382 > /dev/null";
  ASSERT_EQ(std::system(limits.c_str()), 0);
  ASSERT_EQ(Run("  @  Calibrate  \"Calibrate\"\n", "--emulate-hardware", "wait 500\nkey return\nwait 500\n"), 0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("YMP16: Generating CFast Table successful!"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("suspiciously low"), std::string::npos) << notebook;
  const std::string log = Read("QB_Log.txt");
  EXPECT_NE(log.find("OK Calibration successful. -> item 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("Some errors occurred during the calibration!"), std::string::npos) << log;

  std::map<std::string, std::string> found = Blocks("eeprom", image);
  EXPECT_EQ(found["marker"], "EEPROM_Ymp");
  EXPECT_EQ(found["scale0.sumMatches"], "1");
  EXPECT_EQ(found["cfast0.sumMatches"], "1");
  EXPECT_EQ(found["scale0.Tag"].rfind("YMP16/0/0", 0), 0U) << found["scale0.Tag"];
  EXPECT_EQ(found["scale0.tailZero"], "1");
  for (const char* range : {"1", "2"}) {
    for (const char* dac : {"HFCompDac", "GainTrimDac"}) {
      const std::string key = std::string("scale0.Range.") + range + "." + dac;
      SCOPED_TRACE(key);
      ASSERT_FALSE(found[key].empty());
      EXPECT_NE(found[key], stocked[key]);
      EXPECT_GT(std::stoi(found[key]), 0);
      EXPECT_LT(std::stoi(found[key]), 4095);
    }
  }
  // Constants the calibration found, as the EEPROM holds them, meet the
  // emulated board (the rack's model of seed 2) within 2 %.
  Ymp5ModelEmu model;
  Seed_Ymp5ModelEmu(model, 2);
  const Ymp5TruthEmu& t = model.truth[0];
  struct Constant {
    const char* key;
    double truth;
  };
  for (const Constant& c : {Constant{"scale0.kCFastAmp", 255 * t.currents.stimulusGain / t.cfast.amp1Dac},
                            Constant{"scale0.kGLeak", 4095 / (t.currents.gLeak * t.currents.feedback[1])}}) {
    ASSERT_FALSE(found[c.key].empty()) << c.key;
    EXPECT_NEAR(std::stod(found[c.key]), c.truth, 0.02 * c.truth) << c.key;
  }
  // Each of the table's three sections has weights beyond its two copied
  // short entries, where the stocked table had none.
  EXPECT_EQ(found["cfast0.count"], "2307");
  for (const char* section : {"0", "1", "2"}) {
    const std::string key = std::string("cfast0.section.") + section + ".nonZero";
    ASSERT_FALSE(found[key].empty()) << key;
    EXPECT_GT(std::stoi(found[key]), 0) << key;
    EXPECT_EQ(stocked[key], "0") << key;
  }
}

}  // namespace
}  // namespace amplrackrun

