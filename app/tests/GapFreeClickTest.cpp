// A gap-free stream on the emulated interface while the user clicks in the
// I/O Control window: the built program, headless, with a macro and an event
// script.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/RoadPool.h"
#include "app/tests/ProgramRun.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr double kInterval = 1e-4;
constexpr int32_t kSweeps = 5;
constexpr double kSegment = 0.3;

// The sequence "Road" of the pool, gap-free: five sweeps of 0.3 s at
// holding, 0.3 s at 10 mV and 0.3 s at holding again.
bool WriteGapFreePool(const fs::path& dir) {
  const fs::path set = dir / "Quillbrooke.set";
  const int32_t holdOut = Key_RoadPool(set, "HoldOut");
  const int32_t currentIn = Key_RoadPool(set, "CurrentIn");
  if (holdOut < 0 || currentIn < 0) return false;
  const fs::path pool = dir / "Road.pgf";
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Road");
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.numberSweeps = kSweeps;
  s.gapFree = true;
  s.numberLeaks = 0;
  s.sampleInterval = kInterval;
  s.sweepInterval = 0.0;
  s.checkPassed = true;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.dacChannel = static_cast<int16_t>(holdOut == 0 ? 1 : 0);
  c.adcChannel = static_cast<int16_t>(currentIn == 0 ? 1 : 0);
  c.leakOn = false;
  c.storeTrace = true;
  for (int32_t k = 1; k <= 3; ++k) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
    g.duration = kSegment;
    g.voltage = k == 2 ? 0.01 : 0.0;
    g.voltageIncrement = 0.0;
    g.durationIncrement = 0.0;
  }
  return Save_RoadPool(pool) && Name_RoadPool(dir, pool);
}

using GapFreeClick = programrun::ProgramRunFolderTest;

// The user starts the gap-free sequence from the Control window and, 2.5 s
// later, clicks "Clear" of the I/O Control window (shown at its default place,
// its "Clear" button at 45,119). The click is refused with its line in the
// notebook, the stream runs on and the run ends by itself (a run that hangs is
// ended by `timeout` and fails), with every sweep whole in the data file.
TEST_F(GapFreeClick, AClearClickDuringAGapFreeStreamIsRefusedAndTheStreamRunsOn) {
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false,
                                                "  Startup  YMP16Plus  TRUE\n  Startup  Activate  TRUE\n",
                                                "--emulate-hardware"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "IOParamShow", "IOParamShow  TRUE"));
  ASSERT_TRUE(WriteGapFreePool(run));
  std::ofstream(run / "road.mac", std::ios::binary) << "MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n"
                                                        "  @  File  \"Quit\"\n";
  std::ofstream(run / "click.scr", std::ios::binary) << "wait 2500\nclick 45 119\n";
  const std::string command = "timeout 120 " + std::string(QB_PROGRAM) + " --headless --emulate-hardware --directory " +
                              run.string() + " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "road.mac").string() + " --script " + (run / "click.scr").string() + " > " +
                              (run / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  ASSERT_EQ(WEXITSTATUS(rc), 0) << ReadBytes(run / "out.txt");
  const std::string notebook = ReadBytes(run / "notebook.txt");
  EXPECT_NE(notebook.find("DA- and AD-functions are NOT allowed during gap-free acquisition!"), std::string::npos)
      << notebook;
  EXPECT_EQ(notebook.find("GapFree"), std::string::npos) << notebook;
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "GapFree.dat", kSweeps, series)) << notebook;
  const int32_t points = static_cast<int32_t>(3 * kSegment / kInterval + 0.5);
  for (int32_t n = 1; n <= kSweeps; ++n) {
    EXPECT_EQ(static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, n), 1))->dataPoints, points) << n;
  }
}

}  // namespace
