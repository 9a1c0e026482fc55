// The Kelo40 in the running program: a configuration naming it on the
// emulated KYV44 starts the emulated amplifier from its stocked EEPROM,
// reaches the main loop with its amplifier window, and the configuration
// stored at "Quit" holds the amplifier's identity. A series recorded with
// it carries the amplifier's state, which the Parameters window lists and
// the data file stores; with hardware leak compensation its leak pulses
// feed the leak output, and a sequence with leak size 0 is refused.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "platform/tests/PictureFolder.h"
#include "platform/tests/RunCommand.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using KeloRun = programrun::ProgramRunTest;

// The emulated amplifier's stimulus DAC and cell-current input (its stocked
// descriptor).
constexpr int16_t kStimDac = 3;
constexpr int16_t kIcelAdc = 5;

// The road pool's "Road" on the amplifier's own stimulus and current, with
// two hardware-compensated leak pulses before the main pulse, and a third
// sequence "NoLeakSize" alike but with leak size 0.
bool InstallLeakPool(const fs::path& run) {
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  for (const char* name : {"Road", "NoLeakSize"}) {
    TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrRef::FromC(name));
    if (seq == nullptr) return false;
    StimulationRecord& s = *AsStimulation_Stim(seq);
    s.numberSweeps = 2;
    s.numberLeaks = 2;
    s.leakDelay = -0.005;
    s.leakCompMode = 1;
    s.sampleInterval = Interval_RoadPool;
    s.sweepInterval = 0.0;
    StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
    c.dacChannel = kStimDac;
    c.adcChannel = kIcelAdc;
    c.storeTrace = true;
    // The channel serves whichever clamp mode the amplifier starts in.
    c.amplMode = 0;
    c.leakOn = true;
    c.leakSize = std::string(name) == "Road" ? -0.25 : 0.0;
    c.leakHolding = -0.08;
    for (int32_t k = 1; k <= Count_Stim(Child_Stim(seq, 1)); ++k) {
      StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
      g.duration = 200 * Interval_RoadPool;
      g.voltage = k == 2 ? Step_RoadPool : 0.0;
    }
  }
  return Save_RoadPool(run / "Road.pgf");
}

// A run folder `run` whose configuration, written by a first start on the
// emulated hardware, chooses the Kelo40.
void KeloConfiguration(const fs::path& run) {
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run, "Quillbrooke.set", false, "", "--emulate-hardware"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ActiveAmpl", "ActiveAmpl \"Kelo40\""));
}

// With the service switch "KeloBoard.On" the "Kelo40" menu has "Test
// Kelo40" (without "Y5Debug.On" it answers "Not implemented yet."; the
// sections themselves run in the driver's tests, too long for a program
// run) and "Calibrate Kelo40" asks for the model cell; the start reports the calibration date, and the configuration
// stored at "Quit" also holds the Kelo40's own keys.
TEST_F(KeloRun, EmulatedAmplifierStartsAndItsIdentityIsStored) {
  const fs::path run = fs::path(dir) / "kelo";
  ASSERT_NO_FATAL_FAILURE(KeloConfiguration(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "Ampl_SerialNumber2", "Ampl_SerialNumber2 \"\""));
  std::ofstream(run / "KeloBoard.On", std::ios::binary) << "";
  const std::string shot = (run / "shot.png").string();
  // The start's note that the calibration is outdated is confirmed; the
  // calibration's start alert is cancelled: the whole calibration takes
  // minutes on the emulated unit's clock and runs in the driver's tests.
  std::ofstream(run / "answers.txt", std::ios::binary) << "answer 1\nanswer 2\n";
  ASSERT_EQ(Run(run, "--emulate-hardware --script " + (run / "answers.txt").string() + " --screenshot " + shot,
                "MACRO-FILE 900\n"
                "  @  AmplMenu  \"Calibrate Kelo40\"\n"
                "  @  AmplMenu  \"Test Kelo40\"\n"
                "  @  Windows  \"Amplifier\"\n"
                "  Y  ShowAll  1\n"
                "  Y  ClampMode  TRUE\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(shot, "kelo_window.png");
  const std::string notebook = Read(run / "notebook.txt");
  // The window (content from (0, 44)) in the Show All view: "Tune" and
  // "Clamp" with their captions, the click lighting "Clamp" in the switch-
  // on colour while "Tune" went off, and the service items "KeloBoard.On"
  // brings: the multiplexer list and the leak-shift field.
  const std::string probe =
      RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + shot +
                 " 10,240 85,240 3,237,75,263 78,237,150,263 217,220,367,234 217,282,267,298");
  std::istringstream fields(probe);
  std::string size, tune, clamp;
  fields >> size >> tune >> clamp;
  EXPECT_EQ(tune, "FFCCFF") << probe;
  EXPECT_EQ(clamp, "DD0000") << probe;
  for (std::string rect; fields >> rect;) EXPECT_GT(std::stoi(rect.substr(0, rect.find(':'))), 50) << probe;
  EXPECT_EQ(notebook.find("Kelo40 initialization failed"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Calibration date of "), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("no menu"), std::string::npos) << notebook;
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_NE(set.find("\nActiveAmpl \"Kelo40\""), std::string::npos) << set;
  EXPECT_NE(set.find("\nAmpl_SerialNumber2 \"EMU4001\""), std::string::npos) << set;
  EXPECT_NE(set.find("\nAmpl_MinRcelValue "), std::string::npos) << set;
  EXPECT_NE(set.find("\nAmpl_SoundHz_Pro_mV "), std::string::npos) << set;
  EXPECT_FALSE(fs::exists(run / "Kelo40 Test Results.txt"));
  // "Calibrate Kelo40", its start alert cancelled, neither calibrated nor
  // wrote the record, and started the amplifier again.
  const std::string log = Read(run / "QB_Log.txt");
  EXPECT_NE(log.find("Reset the Kelo40 ?"), std::string::npos) << log;
  EXPECT_EQ(log.find("Calibration "), std::string::npos) << log;
  EXPECT_EQ(log.find("Scale successfully written."), std::string::npos) << log;
}

TEST_F(KeloRun, RecordedSeriesCarriesTheAmplifiersState) {
  const fs::path run = fs::path(dir) / "kelo-series";
  ASSERT_NO_FATAL_FAILURE(KeloConfiguration(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "AmplVersion", "AmplVersion Z"));
  ASSERT_TRUE(InstallLeakPool(run));
  ASSERT_TRUE(Name_RoadPool(run, run / "Road.pgf"));
  ASSERT_EQ(Run(run, "--emulate-hardware",
                "MACRO-FILE 900\n"
                "  @  File  \"New...\"\n"
                "  N  PG2  TRUE\n"
                "  N  PG3  TRUE\n"
                "  Replay  ScrollLeft\n"
                "  @  Windows  \"Parameters\"\n"
                "  Parameters  TargetToFile\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Kelo40 initialization failed"), std::string::npos) << notebook;
  // The sequence without a leak size never starts; the other one records.
  EXPECT_NE(notebook.find(" ## Hardware leak compensation: leak size cannot be zero. ## "), std::string::npos)
      << notebook;
  EXPECT_NE(notebook.find("SetupSeries - error expanding leak compensation stimulus."), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("no stimulation on stimulus DAC"), std::string::npos) << notebook;
  // The leak pulses were read through the input they borrowed.
  EXPECT_EQ(notebook.find("AD-channel not found in input data!"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("leak trace missing!"), std::string::npos) << notebook;
  std::string listing, stored;
  for (const auto& e : fs::directory_iterator(run)) {
    const std::string bytes = ReadBytes(e.path());
    if (e.path().extension() == ".asc") listing = bytes;
    else if (e.path().extension() != ".set" && bytes.find("Ke_v9") != std::string::npos) stored = e.path().string();
  }
  ASSERT_FALSE(listing.empty()) << notebook;
  // The series' amplifier state in the Kelo40's layout: its name, the tune
  // mode it starts in and the current gain of its gain index 3 (10 x the
  // 51 kOhm shunt, in V/uA).
  const size_t state = listing.find("Kelo,");
  ASSERT_NE(state, std::string::npos) << listing;
  const std::string line = listing.substr(state, listing.find('\n', state) - state);
  EXPECT_NE(line.find("Tune-Mode"), std::string::npos) << line;
  EXPECT_NE(line.find("5.10E-01"), std::string::npos) << line;
  // The data file keeps the state block, marker and all.
  EXPECT_FALSE(stored.empty()) << "no file of the run holds a Kelo40 state block";
  // The data file's copy of the sequence as run holds the leak output the
  // compensation added on the test DAC.
  ASSERT_TRUE(OpenDataFileOf(run, "leak.dat"));
  ASSERT_GT(Entries_Tree(h().stimRoot), 0);
  TreeNode ran = Get_Tree(h().stimRoot, 1);
  ASSERT_EQ(Count_Stim(ran), 2);
  EXPECT_EQ(AsChannel_Stim(Child_Stim(ran, 2))->dacChannel, 10);
  EXPECT_EQ(AsChannel_Stim(Child_Stim(ran, 2))->stimOutputKind, static_cast<uint8_t>(StimOutputKind::Analog));
  // The board version the amplifier's descriptor names.
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_NE(set.find("\nAmplVersion A"), std::string::npos) << set.substr(0, 600);
}

}  // namespace
