// Capacitance tracking in the running program on the emulated YMP16: a cell
// of 30 pF grows to 80 pF half a minute into the run, the window's tracking
// measures C-slow every 20 s of a scripted wait on the virtual clock, and
// the notebook's tracking lines (time from the Control window's timer, then
// C-slow and series conductance) follow the cell. A configuration that an
// older first start left without C-slow cycles still measures. Screenshots
// between the steps show the C-slow value inked in its field and changed,
// the C-fast field beside it as it was.
#include "app/tests/AmplifierStart.h"
#include "app/tests/CapTrackLines.h"
#include "app/tests/PngProbe.h"

#include <fstream>
#include <string>
#include <vector>

namespace ampltrackrun {
namespace {

using amplifierstart::AmplifierStart;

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
  SetKey(settings, "CRC", "0");
  std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << settings;
  std::ofstream(dir / "EmulatedCell.On", std::ios::binary) << "30 30 80\n";

  const std::string before = (dir / "before.png").string(), after = (dir / "after.png").string();
  ASSERT_EQ(Play("  @  Windows  \"Amplifier\"\n  Y  ShowAll  1\n  Y  AutoCFast\n  Y  Delay  20\n  Y  CapTrack  TRUE\n",
                 "--emulate-hardware",
                 "wait 25000\nshot " + before + "\nwait 20000\nshot " + after + "\nwait 20000\nquit\n"),
            0)
      << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  const std::vector<CapTrackLine> lines = CapTrackLines(notebook);
  ASSERT_EQ(lines.size(), 3U) << notebook;
  // Whole intervals of the delay, counted from the timer's start.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_NEAR(lines[i].seconds - lines[i - 1].seconds, 20.0, 1.0);
  EXPECT_LT(lines[0].seconds, 30.0);
  EXPECT_NEAR(lines[0].picofarads, 30.0, 3.0) << notebook;
  EXPECT_NEAR(lines[1].picofarads, 80.0, 8.0) << notebook;
  EXPECT_NEAR(lines[2].picofarads, 80.0, 8.0) << notebook;

  // The window stands at (0, 44); in the Show All view its fields lie at
  // these places of the window, each with its text inked in.
  const struct {
    const char* name;
    int32_t left, top, right, bottom;
  } fields[] = {{"CSlow", 58, 277, 128, 291},     {"CFastTot", 58, 216, 128, 230}, {"RSeries", 58, 296, 128, 310},
                {"CSlowRange", 58, 258, 128, 272}, {"Gain", 4, 33, 102, 49},       {"Zap", 3, 448, 68, 464}};
  std::string rects;
  for (const auto& f : fields)
    rects += " " + std::to_string(f.left) + "," + std::to_string(f.top + 44) + "," + std::to_string(f.right) + "," +
             std::to_string(f.bottom + 44);
  const std::vector<std::string> a = PngProbe(before, rects), b = PngProbe(after, rects);
  ASSERT_EQ(a.size(), std::size(fields) + 1);
  ASSERT_EQ(b.size(), std::size(fields) + 1);
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_GT(std::stoi(a[i + 1]), 20) << a[i + 1];
    EXPECT_GT(std::stoi(b[i + 1]), 20) << b[i + 1];
  }
  const std::string slowA = a[1], slowB = b[1], fastA = a[2], fastB = b[2];
  EXPECT_NE(slowA, slowB) << "the new C-slow is drawn";
  EXPECT_EQ(fastA, fastB) << "nothing else in its column changed";
}

}  // namespace
}  // namespace ampltrackrun
