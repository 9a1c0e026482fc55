// Capacitance and leak tracking on a virtual clock: the schedule of its
// steps when measurements outlast the delay, its notebook lines, and the
// conditions that switch it off or hold it.
#include "amplwin/tests/AmplWindowFixture.h"
#include "amplwin/VavudUdi5.h"
#include "dialog/MacrosTools.h"
#include "platform/Responder.h"
#include "y5/Ymp5Menus.h"

#include <string>
#include <vector>

namespace {

using namespace ampl;

// The virtual clock and the cell: a C-slow measurement takes `duration`
// seconds and finds 30 pF until `bumpAt`, 100 pF after.
struct Cell {
  double now = 0, duration = 15, bumpAt = 1e9;
  std::vector<double> starts, leakStarts;
};
Cell cell;

bool MeasureCSlow(bool) {
  cell.starts.push_back(cell.now);
  cell.now += cell.duration;
  State_Y5Types.CSlow = cell.now > cell.bumpAt ? 100e-12 : 30e-12;
  State_Y5Types.GSeries = 1e-7;
  return true;
}

bool MeasureLeak() {
  cell.leakStarts.push_back(cell.now);
  State_Y5Types.GLeak = 2e-9;
  return true;
}

class AmplTrack : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    Reset_Responder();
    cell = Cell{};
    TrackProcs_VavudUdi5 procs;
    procs.now = [] { return cell.now; };
    procs.cSlow = MeasureCSlow;
    procs.gLeak = MeasureLeak;
    InstallTrackProcs_VavudUdi5(procs);
    State_StimBase.timerStart = 0;
    Settings_Setup.ScientUnits = false;
    WriteCapTrack_Ymp5Base = true;
    jvttest::Notebook().clear();
    // The layout has the tracking switch only where it is asked for.
    Settings_Setup.ShowCapTrack = true;
  }
  void TearDown() override {
    InstallTrackProcs_VavudUdi5({});
    WriteCapTrack_Ymp5Base = false;
    RecordingActive_MacrosTools = false;
    Settings_Setup.ShowCapTrack = false;
    AmplWindowTest::TearDown();
  }
  // Polls once a second until `until`, as the main loop's periodic task does.
  static void RunUntil(double until) {
    while (cell.now < until) {
      const double before = cell.now;
      CheckCapTrack_VavudUdi5();
      if (cell.now == before) cell.now += 1;
    }
  }
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const std::string& line : jvttest::Notebook())
      if (!line.empty()) lines.push_back(line);
    return lines;
  }
};

TEST_F(AmplTrack, MeasurementsLongerThanTheDelayFollowBackToBack) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("Delay 10"));
  cell.now = -15;
  ASSERT_TRUE(Macro("CapTrack TRUE"));
  // Switching on measures once at once.
  ASSERT_EQ(cell.starts, std::vector<double>{-15});
  cell.starts.clear();
  NextCapTrack_VavudUdi5 = 0;
  RunUntil(80);
  // Whole intervals keep the schedule until a step starts more than one
  // interval late: that one plans the next a whole delay after its end.
  EXPECT_EQ(cell.starts, (std::vector<double>{0, 15, 30, 45, 70}));
}

TEST_F(AmplTrack, TrackingFollowsTheCellAndLogsEachStep) {
  ASSERT_NO_FATAL_FAILURE(Open());
  cell.duration = 1;
  cell.bumpAt = 25;
  ASSERT_TRUE(Macro("Delay 10"));
  ASSERT_TRUE(Macro("CapTrack TRUE"));
  jvttest::Notebook().clear();
  RunUntil(40);
  // The schedule counts from the switching on, not from the end of the
  // first run; each line carries the time its step began.
  EXPECT_EQ(cell.starts, (std::vector<double>{0, 10, 20, 30}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "00:00:10.000    30.000pF   100.0nS   ",
                         "00:00:20.000    30.000pF   100.0nS   ",
                         "00:00:30.000   100.000pF   100.0nS   ",
                     }));
  EXPECT_DOUBLE_EQ(*static_cast<double*>(Item(kCSlow).ValueRef), 100e-12);
}

TEST_F(AmplTrack, LinesTakeTheLeakAndTheScientificForm) {
  ASSERT_NO_FATAL_FAILURE(Open());
  cell.duration = 0;
  ASSERT_TRUE(Macro("Delay 10"));
  const struct {
    bool capTrack, scientific;
    const char* line;
  } cases[] = {
      {false, false, "00:00:10.000leak:  2.000nS "},
      {true, false, "00:00:10.000    30.000pF   100.0nS   leak:  2.000nS "},
      {true, true, "        10.000   3.00000E-11   1.00000E-07 2.00000E-09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    cell.now = 0;
    Settings_Setup.ScientUnits = c.scientific;
    ASSERT_TRUE(Macro(std::string("CapTrack ") + (c.capTrack ? "TRUE" : "FALSE")));
    ASSERT_TRUE(Macro("TrackGLeak TRUE"));
    jvttest::Notebook().clear();
    RunUntil(10.5);
    EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    ASSERT_TRUE(Macro("TrackGLeak FALSE"));
    ASSERT_TRUE(Macro("CapTrack FALSE"));
  }
}

TEST_F(AmplTrack, NoDelayNoTracking) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("Delay 0"));
  ASSERT_TRUE(Macro("CapTrack TRUE"));
  EXPECT_FALSE(*static_cast<bool*>(Item(kCapTrack).ValueRef));
  bool asked = false;
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts) asked = asked || t == "You must set a DELAY time beforehand!";
  EXPECT_TRUE(asked);
  EXPECT_TRUE(cell.starts.empty());
}

TEST_F(AmplTrack, TrackingWaitsWhileItMayNotMeasure) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Macro("Delay 10"));
  ASSERT_TRUE(Macro("CapTrack TRUE"));
  cell.starts.clear();
  // Macros being recorded without being executed.
  RecordingActive_MacrosTools = true;
  ExecuteWhileRecord_MacrosTools = false;
  RunUntil(30);
  EXPECT_TRUE(cell.starts.empty());
  RecordingActive_MacrosTools = false;
  // A delay of 0 holds the steps without switching tracking off.
  ASSERT_TRUE(Macro("Delay 0"));
  RunUntil(60);
  EXPECT_TRUE(cell.starts.empty());
  ASSERT_TRUE(Macro("Delay 10"));
  RunUntil(61);
  EXPECT_EQ(cell.starts.size(), 1U);
}

}  // namespace
