// Capacitance tracking in the running program on the emulated YMP16: a cell
// of 30 pF grows to 80 pF half a minute into the run, the window's tracking
// measures C-slow every 20 s of a scripted wait on the virtual clock, and
// the notebook's tracking lines (time from the Control window's timer, then
// C-slow and series conductance) follow the cell. A configuration that an
// older first start left without C-slow cycles still measures.
#include "app/tests/AmplifierStart.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace ampltrackrun {
namespace {

using amplifierstart::AmplifierStart;

struct TrackLine {
  double seconds = 0;  // since the timer's start
  double picofarads = 0;
};

std::vector<TrackLine> TrackLines(const std::string& notebook) {
  static const std::regex kLine(R"((\d\d):(\d\d):(\d\d\.\d\d\d) +(\d+\.\d\d\d)pF  +[0-9.]+[a-zA-Z]?S   )");
  std::vector<TrackLine> lines;
  std::istringstream in(notebook);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) continue;
    lines.push_back({std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stod(m[3]), std::stod(m[4])});
  }
  return lines;
}

// `key`'s value in the configuration text becomes `value`.
void SetKey(std::string& settings, const std::string& key, const std::string& value) {
  settings = std::regex_replace(settings, std::regex("\n" + key + " +[^\n]*\n"), "\n" + key + "  " + value + "\n");
}

TEST_F(AmplifierStart, TrackingFollowsTheEmulatedCellOnTheVirtualClock) {
  ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "--emulate-hardware",
                "answer 4\n"),
            0)
      << Read("out.txt");
  std::string settings = Read("Quillbrooke.set");
  SetKey(settings, "ShowCapTrack", "TRUE");
  SetKey(settings, "Ampl_WriteCapTrack", "TRUE");
  SetKey(settings, "ScientUnits", "FALSE");
  SetKey(settings, "Ampl_CSlowCycles", "0");
  settings = std::regex_replace(settings, std::regex("\nCRC [0-9]+\n"), "\nCRC 0\n");
  std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << settings;
  std::ofstream(dir / "EmulatedCell.On", std::ios::binary) << "30 30 80\n";

  ASSERT_EQ(Play("  @  Windows  \"Amplifier\"\n  Y  AutoCFast\n  Y  Delay  20\n  Y  CapTrack  TRUE\n",
                 "--emulate-hardware", "wait 65000\nquit\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  const std::vector<TrackLine> lines = TrackLines(notebook);
  ASSERT_EQ(lines.size(), 3U) << notebook;
  // Whole intervals of the delay, counted from the timer's start.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_NEAR(lines[i].seconds - lines[i - 1].seconds, 20.0, 1.0);
  EXPECT_LT(lines[0].seconds, 30.0);
  EXPECT_NEAR(lines[0].picofarads, 30.0, 3.0) << notebook;
  EXPECT_NEAR(lines[1].picofarads, 80.0, 8.0) << notebook;
  EXPECT_NEAR(lines[2].picofarads, 80.0, 8.0) << notebook;
}

}  // namespace
}  // namespace ampltrackrun
