// The Kelo40 in the running program: a configuration naming it on the
// emulated KYV44 starts the emulated amplifier from its stocked EEPROM,
// reaches the main loop with its amplifier window, and the configuration
// stored at "Quit" holds the amplifier's identity. A series recorded with
// it carries the amplifier's state, which the Parameters window lists and
// the data file stores; with hardware leak compensation its leak pulses
// feed the leak output, and a sequence with leak size 0 is refused. Before
// it "Calibrate Kelo40" runs the whole calibration on the emulated unit, its
// minutes of waits and acquisitions taking seconds on the run's clock, and
// the window goes Off, Tune, Clamp and measures R-cel; its screenshots
// with and without the service switch file "KeloBoard.On" are probed, and
// so is the clamp-control alert that clamping electrodes lifted out of the
// bath brings up.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "hardware/Kelo40Emu.h"
#include "platform/tests/PictureFolder.h"
#include "platform/tests/RunCommand.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using KeloRun = programrun::ProgramRunTest;

// The emulated amplifier's stimulus DAC and cell-current input (its stocked
// descriptor).
constexpr int16_t kStimDac = 3;
constexpr int16_t kIcelAdc = 5;
// The main pulse of the leak pool's sequences (volts in voltage clamp).
constexpr double kLeakPoolStep = 0.05;
// The wait between the leak pulses and the main pulse, s.
constexpr double kLeakPoolDelay = 0.05;
// The seed the emulated hardware draws its Kelo40's parts from.
constexpr uint32_t kEmulatedSeed = 40;

// The road pool's "Road" on the amplifier's own stimulus and current, with
// two hardware-compensated leak pulses before the main pulse, a third
// sequence "NoLeakSize" alike but with leak size 0, and a fourth "Bare"
// alike without leak pulses.
bool InstallLeakPool(const fs::path& run) {
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  for (const char* name : {"Road", "NoLeakSize", "Bare"}) {
    const bool bare = std::string(name) == "Bare";
    TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrRef::FromC(name));
    if (seq == nullptr) return false;
    StimulationRecord& s = *AsStimulation_Stim(seq);
    s.numberSweeps = 2;
    s.numberLeaks = bare ? 0 : 2;
    // The leak pulses far enough apart for the model cell to settle between them.
    s.leakDelay = -kLeakPoolDelay;
    s.leakCompMode = bare ? 0 : 1;
    s.sampleInterval = Interval_RoadPool;
    s.sweepInterval = 0.0;
    StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
    c.dacChannel = kStimDac;
    c.adcChannel = kIcelAdc;
    c.storeTrace = true;
    // The channel serves whichever clamp mode the amplifier starts in.
    c.amplMode = 0;
    c.leakOn = !bare;
    c.leakSize = std::string(name) == "Road" ? -0.25 : 0.0;
    // The leak pulses start from the holding; their averaged leak trace takes
    // them for the leak template, and each one's own trace is stored too.
    c.leakHoldMode = 1;
    c.leakHolding = 0.0;
    c.leakStoreMode = bare ? 0 : static_cast<uint8_t>(LeakStoreMode::StoreEach);
    for (int32_t k = 1; k <= Count_Stim(Child_Stim(seq, 1)); ++k) {
      StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
      g.duration = 200 * Interval_RoadPool;
      g.voltage = k == 2 ? kLeakPoolStep : 0.0;
    }
  }
  return Save_RoadPool(run / "Road.pgf");
}

// A series with hardware leak compensation loses no sweep: every trace,
// its leak traces too, is stored, and the interface ran each sweep to its end.
void ExpectSeriesWhole(const std::string& notebook) {
  for (const char* line :
       {"Storing traces failed.", "The acquisition interface stopped before the sweep was complete."}) {
    EXPECT_EQ(notebook.find(line), std::string::npos) << line << "\n" << notebook;
  }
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
// stored as the run ends also holds the Kelo40's own keys. With the model
// cell's electrodes out of the bath ("KeloCellOut.On") the clamp meets an
// open input: the clamp-control alert comes up with its three lines and
// "Clamp", the present state, framed as the default.
TEST_F(KeloRun, EmulatedAmplifierStartsAndItsIdentityIsStored) {
  const fs::path run = fs::path(dir) / "kelo";
  ASSERT_NO_FATAL_FAILURE(KeloConfiguration(run));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "Ampl_SerialNumber2", "Ampl_SerialNumber2 \"\""));
  std::ofstream(run / "KeloBoard.On", std::ios::binary) << "";
  // The model cell's electrodes are out of the bath from the start.
  std::ofstream(run / "KeloCellOut.On", std::ios::binary) << "\n";
  const std::string shot = (run / "shot.png").string();
  const std::string alertShot = (run / "alert.png").string();
  // The start's note that the calibration is outdated is confirmed; the
  // calibration's start alert is cancelled (the next test calibrates).
  // Clamped out of the bath, the current electrode runs onto the high-voltage
  // stage: some seconds later the clamp-control alert is shown, Return takes
  // its framed "Clamp", and the run ends as its script does.
  std::ofstream(run / "answers.txt", std::ios::binary)
      << "answer 1\nanswer 2\nwait 8000\nshot " << alertShot << "\nkey return\n";
  ASSERT_EQ(Run(run, "--emulate-hardware --script " + (run / "answers.txt").string() + " --screenshot " + shot,
                "MACRO-FILE 900\n"
                "  @  AmplMenu  \"Calibrate Kelo40\"\n"
                "  @  AmplMenu  \"Test Kelo40\"\n"
                "  @  Windows  \"Amplifier\"\n"
                "  Y  ShowAll  1\n"
                "  Y  VCMode  TRUE\n"
                "  Y  ClampMode  TRUE\n"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(shot, "kelo_window.png");
  KeepFile_Test(alertShot, "kelo_alert_in_the_run.png");
  const std::string notebook = Read(run / "notebook.txt");
  // The clamp-control alert (content from (80, 80)): its three lines of text
  // in their rows, the three buttons in place, the default button's thick
  // frame above and below "Clamp" and none round "Tune" or "Off".
  const std::string alert =
      RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + alertShot +
                 " 85,102,455,118 85,128,455,144 85,154,455,170 140,239 235,239 330,239 270,233 270,256 175,233"
                 " 175,256 365,233 365,256");
  std::istringstream alertFields(alert);
  std::string alertSize;
  alertFields >> alertSize;
  for (int32_t line = 1; line <= 3; ++line) {
    std::string rect;
    alertFields >> rect;
    EXPECT_GT(std::stoi(rect.substr(0, rect.find(':'))), 50) << "line " << line << ": " << alert;
  }
  for (const char* expected : {"FFCC00", "FFCC00", "FFCC00", "000000", "000000", "CCCCCC", "CCCCCC", "CCCCCC",
                               "CCCCCC"}) {
    std::string colour;
    alertFields >> colour;
    EXPECT_EQ(colour, expected) << alert;
  }
  // The window (content from (0, 44)) in the Show All view, the alert gone
  // with its "Clamp": "Tune" and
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
  const std::string shot = (run / "shot.png").string();
  ASSERT_EQ(Run(run, "--emulate-hardware --screenshot " + shot,
                "MACRO-FILE 900\n"
                "  @  AmplMenu  \"Calibrate Kelo40\"\n"
                "  @  Windows  \"Amplifier\"\n"
                "  Y  ClampOff\n"
                "  Y  TuneMode  TRUE\n"
                "  Y  ClampMode  TRUE\n"
                "  Y  Rcel\n"
                "  @  File  \"New...\"\n"
                "  N  PG2  TRUE\n"
                "  N  PG3  TRUE\n"
                "  Replay  ScrollLeft\n"
                "  @  Windows  \"Parameters\"\n"
                "  Parameters  TargetToFile\n"
                "  @  Windows  \"Amplifier\"\n"
                "  Y  ShowAll  1\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(shot, "kelo_window_plain.png");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("Kelo40 initialization failed"), std::string::npos) << notebook;
  // "Calibrate Kelo40" on the emulated unit, its start alert and three
  // instructions answered by their defaults (the bench switching the model
  // cell), succeeded and wrote its record; the start after it reports the
  // new calibration date.
  const std::string log = Read(run / "QB_Log.txt");
  for (const char* said : {"Connect both probes (Cel and Pel) to Model Cell.", "OK Switch Cel to OFF. -> item 1",
                           "OK Switch Cel and Pel to ON, Rm to 100k and Cm to OFF! -> item 1",
                           "OK Switch Cel and Pel to BATH. -> item 1", "OK Calibration succeeded. -> item 1",
                           "OK Scale successfully written. -> item 1"}) {
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  }
  EXPECT_EQ(log.find("Calibration failed in "), std::string::npos) << log;
  EXPECT_NE(notebook.find("Calibration date of Kelo: "), std::string::npos) << notebook;
  // The window without "KeloBoard.On" (content from (0, 44)) in the Show All
  // view after Off, Tune, Clamp and R-cel: "Clamp" lit and "Tune" off; where
  // the service items stand with the switch file (the multiplexer list, the
  // leak-shift field) nothing is drawn; the R-cel field holds the measured
  // resistance's six digits (an unmeasured "0" with its unit inks some 150
  // pixels there, six digits some 400). Without a compensation electrode the
  // window is 434 high: its R-cel row near the bottom is drawn whole, down to
  // its value field's lower frame, and below it, where the 574-pixel window
  // with one would still reach, is desktop. The I-mon readout (framed from (3, 97) to
  // (71, 116)) and the R-cel value (from (54, 455) to (139, 474)) hold
  // their texts whole: ink inside, none in the two columns along either
  // side of the frame, where a text too wide for its field is cut.
  const std::string probe =
      RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/platform/tests/png_probe.py " + shot +
                 " 10,240 85,240 200,600 1000,900 217,220,367,234 217,282,267,298 56,457,138,474 100,474"
                 " 6,98,69,116 4,98,6,116 69,98,71,116 55,456,57,474 137,456,139,474 141,455,197,471");
  std::istringstream fields(probe);
  std::string size, tune, clamp, below, desktop, mux, shift, rcel, rcelFrame;
  fields >> size >> tune >> clamp >> below >> desktop >> mux >> shift >> rcel >> rcelFrame;
  EXPECT_EQ(tune, "FFCCFF") << probe;
  EXPECT_EQ(clamp, "DD0000") << probe;
  EXPECT_EQ(below, desktop) << probe;
  EXPECT_EQ(mux.substr(0, mux.find(':')), "0") << probe;
  EXPECT_EQ(shift.substr(0, shift.find(':')), "0") << probe;
  EXPECT_GT(std::stoi(rcel.substr(0, rcel.find(':'))), 300) << probe;
  EXPECT_EQ(rcelFrame, "000000") << probe;
  auto ink = [](const std::string& rect) { return std::stoi(rect.substr(0, rect.find(':'))); };
  std::string imon, imonLeft, imonRight, rcelLeft, rcelRight, track;
  fields >> imon >> imonLeft >> imonRight >> rcelLeft >> rcelRight >> track;
  EXPECT_GT(ink(imon), 40) << "I-mon's value: " << probe;
  EXPECT_EQ(ink(imonLeft), 0) << "I-mon's value cut on the left: " << probe;
  EXPECT_EQ(ink(imonRight), 0) << "I-mon's value cut on the right: " << probe;
  EXPECT_EQ(ink(rcelLeft), 0) << "R-cel's value cut on the left: " << probe;
  EXPECT_EQ(ink(rcelRight), 0) << "R-cel's value cut on the right: " << probe;
  EXPECT_GT(ink(track), 20) << "R-cel's track box: " << probe;
  // The sequence without a leak size never starts; the other one records.
  EXPECT_NE(notebook.find(" ## Hardware leak compensation: leak size cannot be zero. ## "), std::string::npos)
      << notebook;
  EXPECT_NE(notebook.find("SetupSeries - error expanding leak compensation stimulus."), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("no stimulation on stimulus DAC"), std::string::npos) << notebook;
  ExpectSeriesWhole(notebook);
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
  // The series' amplifier state in the Kelo40's layout: its name and the
  // clamp state it was recorded in (current clamp, the mode the amplifier
  // starts in).
  const size_t state = listing.find("Kelo,");
  ASSERT_NE(state, std::string::npos) << listing;
  const std::string line = listing.substr(state, listing.find('\n', state) - state);
  EXPECT_NE(line.find("C-Clamp"), std::string::npos) << line;
  // Its gain (V/µA) is the calibrated one of gain index 3 at the 1 kHz filter:
  // the table's 0.51 V/µA times what the calibration found of the emulated
  // unit's current probe, gain stage and filter (measured against its test
  // DAC), within a per cent; the uncalibrated record would show 0.51.
  {
    std::istringstream fieldsOfLine(line);
    std::string name, mode, holding, gain;
    std::getline(fieldsOfLine, name, ',');
    std::getline(fieldsOfLine, mode, ',');
    std::getline(fieldsOfLine, holding, ',');
    std::getline(fieldsOfLine, gain, ',');
    Kelo40Emu unit;
    Reset_Kelo40Emu(unit, kEmulatedSeed);
    const Kelo40EmuTruth& t = unit.truth;
    const double expected = 0.51 * t.icelHeadstageGain * t.icelGainFactor * t.icelFilterGain / t.testGain;
    EXPECT_NEAR(std::stod(gain), expected, 0.01 * expected) << line;
  }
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

// On the model cell in voltage clamp (its electrodes put back into the cell
// after the calibration) a series with hardware leak compensation records
// what a series without leak pulses records, less the leak current: the
// step's current in its stored I-cel trace, as the independent reader finds
// it, is under a tenth of the uncompensated one on the plateau and at its
// largest, and it rests where that one rests. Its leak pulses are stored each (an averaged and an own trace
// per pulse take them): a template they fed twice would leave the current
// turned over instead of cancelled.
TEST_F(KeloRun, HardwareLeakCompensationCancelsTheModelCellsLeakCurrent) {
  const fs::path run = fs::path(dir) / "kelo-leak";
  ASSERT_NO_FATAL_FAILURE(KeloConfiguration(run));
  ASSERT_TRUE(InstallLeakPool(run));
  ASSERT_TRUE(Name_RoadPool(run, run / "Road.pgf"));
  std::ofstream(run / "KeloCellIn.On", std::ios::binary) << "";
  // Leaks added back to the traces: none may be added to a compensated one.
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "SubtractLeak", "SubtractLeak FALSE"));
  ASSERT_EQ(Run(run, "--emulate-hardware",
                "MACRO-FILE 900\n"
                "  @  AmplMenu  \"Calibrate Kelo40\"\n"
                "  @  Windows  \"Amplifier\"\n"
                "  Y  VCMode  TRUE\n"
                "  Y  ClampMode  TRUE\n"
                "  @  File  \"New...\"\n"
                "  N  PG4  TRUE\n"
                "  N  PG2  TRUE\n"
                "  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ExpectSeriesWhole(notebook);
  ASSERT_TRUE(OpenDataFileOf(run, "leak.dat")) << notebook;
  TreeNode group = LastGroup();
  ASSERT_EQ(Entries_Tree(group), 2) << notebook;
  // Both sweeps of the compensated series are stored, each with the leak
  // pulses' averaged trace and one trace per pulse (Store Each).
  TreeNode compensatedSeries = Get_Tree(group, 2);
  ASSERT_EQ(Entries_Tree(compensatedSeries), 2) << notebook;
  for (int32_t n = 1; n <= 2; ++n) {
    TreeNode sweep = Get_Tree(compensatedSeries, n);
    int32_t leakTraces = 0;
    for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
      const auto* t = static_cast<const PulsedTrace*>(Get_Tree(sweep, k));
      if ((t->dataKind & Leak_DataKind) != 0 && t->dataPoints > 0) ++leakTraces;
      // The leak current was never subtracted from the I-cel trace: it names
      // no leak trace that a reader would add back.
      if ((t->dataKind & Leak_DataKind) == 0) EXPECT_EQ(t->leakTraces, 0) << "sweep " << n << " trace " << k;
    }
    EXPECT_EQ(leakTraces, 3) << "sweep " << n;
  }
  // Each series runs on the program's clock: its second sweep starts a
  // sweep's length after the first (the zuzevs the emulated unit plays, and
  // the compensated one's leak delay), give or take the program's polls. On
  // the host's clock the program's time ran on meanwhile by the host's
  // speed, and the template met a response of another time.
  const double zuzev = 600 * Interval_RoadPool;
  for (const auto& [n, length] : {std::pair{1, zuzev}, std::pair{2, 3 * zuzev + kLeakPoolDelay}}) {
    TreeNode series = Get_Tree(group, n);
    ASSERT_EQ(Entries_Tree(series), 2) << "series " << n;
    const double spacing = static_cast<const PulsedSweep*>(Get_Tree(series, 2))->time -
                           static_cast<const PulsedSweep*>(Get_Tree(series, 1))->time;
    EXPECT_GE(spacing, length - 1e-3) << "series " << n;
    EXPECT_LT(spacing, length + 10e-3) << "series " << n;
  }
  // The series without leak pulses first (it also lets the clamp settle),
  // then the compensated one. Per series, the first sweep's I-cel trace: its
  // resting current (the second half of the first segment), the current
  // above it on the step's plateau (its second half), and the largest
  // current above it in 25-sample means from the step on (the membrane's
  // current rises and falls through the clamp and the filters: a template
  // out of time with the pulse leaves its edges there).
  std::vector<double> rests, plateaus, peaks;
  for (int32_t n = 1; n <= 2; ++n) {
    TreeNode sweep = Get_Tree(Get_Tree(group, n), 1);
    ASSERT_NE(sweep, nullptr);
    const PulsedTrace* icel = nullptr;
    for (int32_t k = 1; k <= Entries_Tree(sweep) && icel == nullptr; ++k) {
      const auto* t = static_cast<const PulsedTrace*>(Get_Tree(sweep, k));
      if ((t->dataKind & Leak_DataKind) == 0 && t->sourceNumber == kIcelAdc) icel = t;
    }
    ASSERT_NE(icel, nullptr) << "series " << n;
    const std::vector<std::vector<double>> read = programrun::ReaderSamples(DataFile(run).string(), {icel});
    ASSERT_EQ(read.size(), 1u);
    const std::vector<double>& v = read[0];
    ASSERT_EQ(v.size(), 600u) << "series " << n;
    auto mean = [&](size_t from, size_t to) {
      double sum = 0;
      for (size_t i = from; i < to; ++i) sum += v[i];
      return sum / static_cast<double>(to - from);
    };
    rests.push_back(mean(100, 200));
    plateaus.push_back(mean(300, 400) - rests.back());
    double peak = 0;
    for (size_t from = 200; from < 600; from += 25) {
      peak = std::max(peak, std::fabs(mean(from, from + 25) - rests.back()));
    }
    peaks.push_back(peak);
  }
  // 50 mV on the model cell's 100 kOhm.
  ASSERT_GT(std::fabs(plateaus[0]), 100e-9) << "no leak current to compensate";
  EXPECT_LT(std::fabs(plateaus[1]), 0.1 * std::fabs(plateaus[0]))
      << "compensated " << plateaus[1] << " A of " << plateaus[0] << " A on the plateau";
  EXPECT_LT(peaks[1], 0.1 * peaks[0]) << "compensated at most " << peaks[1] << " A of " << peaks[0] << " A";
  // At rest nothing is compensated: the compensated series rests near where
  // the other one does (the offsets of two paths apart), far from the
  // converter's rails at some 20 uA.
  EXPECT_LT(std::fabs(rests[1] - rests[0]), 0.5 * std::fabs(plateaus[0]))
      << "resting at " << rests[1] << " A, not " << rests[0] << " A";
}

}  // namespace
