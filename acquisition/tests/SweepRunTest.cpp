// Sweeps run without an interface: the simulation echoes the DA templates on
// the clock of the test, main and leak pulses alternate, the read-out fills
// the traces and the data file holds what an independent reader finds.
#include "acquisition/tests/ReadoutFixture.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/HardLeakComp.h"
#include "amplifier/Ymp5n.h"
#include "base/SysCalls.h"
#include "datafile/FileIOHooks.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/ADTimerTask.h"
#include "interface/JVT.h"
#include "interface/JvtBinding.h"
#include "interface/JVTBase.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "stimulus/StimTree.h"
#include "tree/DataFile.h"
#include "tree/TreeTools.h"
#include "tree/tests/TreeTestSupport.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

using acqtest::ReadoutTest;
using acqtest::SegmentSpec;

namespace {

double virtualNow = 1000.0;
double VirtualClock() { return virtualNow; }

// Segment 1 at holding, segment 2 a step of 50 mV: 100 samples each.
const std::vector<SegmentSpec> kStep = {{0.01}, {0.01}};

struct RanZuzev {
  ZuzevKind kind;
  int32_t leak;
  double start, end;
};

class SweepRunTest : public ReadoutTest {
 protected:
  void SetUp() override {
    // The data set's stimulus tree holds copies of pool sequences.
    RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                                {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                                 RamToFile_StimFile, RecordInit_StimFile,
                                 [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
    ReadoutTest::SetUp();
    InitModule_StimGen();
    for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
    for (DigitizerChannel& da : IO_Digitizer.da) {
      da.holding = 0.0;
      da.scale = 1.0;
    }
    savedType_ = GetBoardType_JVT();
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
    savedAdc_ = NumberAdcChannels_JVTBase;
    savedDac_ = NumberDacChannels_JVTBase;
    NumberAdcChannels_JVTBase = 8;
    NumberDacChannels_JVTBase = 4;
    virtualNow = 1000.0;
    InstallClock_StimRun(VirtualClock);
  }
  void TearDown() override {
    InstallClock_StimRun(nullptr);
    Settings_Setup.UserParam[0].value = 0.0;
    NumberAdcChannels_JVTBase = savedAdc_;
    NumberDacChannels_JVTBase = savedDac_;
    SetBoardType_JVT(static_cast<int32_t>(savedType_));
    Shutdown_StimGen();
    ReadoutTest::TearDown();
    ClearTreeCodecs_TreeTools();
  }

  // The sequence: a 50 mV step from holding on DA 0, recorded on AD 0.
  StimChannelRecord& StepSequence(int32_t leaks, double leakDelay) {
    StimChannelRecord& c = Sequence(leaks, kStep);
    AsStimulation_Stim(seq_)->leakDelay = leakDelay;
    pool_->AsSegment(1, 1, 2).voltage = 0.05;
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
    c.dacChannel = 0;
    c.leakOn = leaks > 0;
    c.leakSize = 0.25;
    c.leakHolding = -0.02;
    return c;
  }

  // Templates, buffers, series and first sweep as the set-up leaves them.
  void Prepare(int32_t sweep = 1) {
    int32_t total = 0, leak = 0;
    ASSERT_TRUE(Stimulus_StimGen(seq_, sweep, total, leak, 0, 0, true));
    SetUpSweep(total, leak);
    static_cast<PulsedSeries*>(AqDescr_StimRun.CurrentSeries)->amplStateRef = AddAmplSeries_Ymp5n(false, true);
    AqDescr_StimRun.SimulatedAq = true;
  }

  // The main trace (count 1) and, with leaks, its averaged leak trace (2).
  void MainAndLeakTraces(bool leaks) {
    main_ = AddTrace(1, false, leaks ? 1 : 0, leaks ? 2 : 0, 2, 1.0 / 3200.0);
    if (leaks) leak_ = AddTrace(2, true, 0, 1, 2, 1.0 / 3200.0);
  }

  // Polls the sweep as the interpreter does, 1 ms of the clock per poll,
  // until it is finished; the zuzevs it ran.
  std::vector<RanZuzev> RunSweep() {
    AcquisitionDescriptor& d = AqDescr_StimRun;
    std::vector<RanZuzev> run;
    double start = 0.0;
    if (!StartSweep_StimRun(d.SweepNumber < 2, start, 0.0)) return run;
    run.push_back({d.Kind, d.LeakIndex, d.ZuzevStartTime, d.ZuzevEndTime});
    for (int32_t poll = 0; poll < 10000; ++poll) {
      virtualNow += 1e-3;
      double last = 0.0, now = 0.0;
      bool running = true;
      if (StillAcquiring_StimRun(last, now, running)) continue;
      bool busy = false;
      const ZuzevKind before = d.Kind;
      const int32_t beforeLeak = d.LeakIndex;
      if (!ResumeMainOrLeak_StimRun(now, busy, false, false)) return run;
      if (!busy) return run;
      if (d.Kind != before || d.LeakIndex != beforeLeak) {
        run.push_back({d.Kind, d.LeakIndex, d.ZuzevStartTime, d.ZuzevEndTime});
      }
    }
    ADD_FAILURE() << "the sweep never finished";
    return run;
  }

  // Main template minus the mean leak pulse scaled to the main pulse, in volts.
  std::vector<float> Expected(int32_t points, int32_t leaks, bool subtract) const {
    const Slot_StimGen& t = SlotTable_StimGen[0];
    std::vector<float> v(points);
    for (int32_t i = 0; i < points; ++i) {
      double x = t.main[i];
      if (subtract && leaks > 0) x -= t.leak[i] / 0.25;
      v[i] = static_cast<float>(x / 3200.0);
    }
    return v;
  }

  TreeNode main_ = nullptr;
  TreeNode leak_ = nullptr;
  int32_t savedAdc_ = 0, savedDac_ = 0;
  InterfaceType savedType_ = InterfaceType::None;
};

TEST_F(SweepRunTest, SimulatedSamplesArriveAtTheClocksPaceAndEchoTheTemplate) {
  StepSequence(0, 0.0);
  Prepare();
  MainAndLeakTraces(false);
  AcquisitionDescriptor& d = AqDescr_StimRun;
  double start = 0.0, last = 0.0, now = 0.0;
  bool running = false;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0));
  EXPECT_EQ(start, 1000.0);
  EXPECT_TRUE(AqRunning_StimRun);
  virtualNow += 0.0105;  // 105 of 208 samples
  EXPECT_TRUE(StillAcquiring_StimRun(last, now, running));
  EXPECT_TRUE(running);
  virtualNow += 0.0100;  // 205 samples: the stimulus part of the template is in
  EXPECT_FALSE(StillAcquiring_StimRun(last, now, running));
  bool busy = true;
  ASSERT_TRUE(ResumeMainOrLeak_StimRun(now, busy, false, false));
  EXPECT_FALSE(busy);
  EXPECT_EQ(d.Kind, ZuzevKind::None);
  EXPECT_TRUE(d.SweepComplete);
  EXPECT_FALSE(AqRunning_StimRun);
  const std::vector<float> got = Values(main_);
  ASSERT_EQ(got.size(), 200u);
  EXPECT_EQ(got, Expected(200, 0, false));
  EXPECT_NEAR(got[150], 0.05, 1e-3);
}

TreeNode measured = nullptr;
int32_t measurements = 0;

// The sweep of a test sequence (not a regular run) gives the amplifier its
// membrane resistance once it is stored; a regular sweep does not.
TEST_F(SweepRunTest, ATestSequenceSweepGivesTheMembraneResistance) {
  for (const bool regular : {true, false}) {
    SCOPED_TRACE(regular);
    measured = nullptr;
    measurements = 0;
    Hooks_SweepReadout hooks{};
    hooks.membraneFromTestSeq = [](TreeNode sweep) {
      measured = sweep;
      ++measurements;
    };
    InstallHooks_SweepReadout(hooks);
    StepSequence(0, 0.0);
    Prepare();
    MainAndLeakTraces(false);
    AqDescr_StimRun.RegularRun = regular;
    RunSweep();
    InstallHooks_SweepReadout({});
    EXPECT_TRUE(AqDescr_StimRun.SweepComplete);
    EXPECT_EQ(measurements, regular ? 0 : 1);
    EXPECT_EQ(measured, regular ? nullptr : AqDescr_StimRun.CurrentSweep);
    TearDown();
    SetUp();
  }
}

// A second input with no DA template at its list position reads the holding.
TEST_F(SweepRunTest, InputWithoutATemplateReadsTheHolding) {
  StepSequence(0, 0.0);
  StimChannelRecord& second = pool_->AddChannel(seq_);
  second.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  second.adcChannel = 1;
  second.linkedChannel = 1;  // stimulated by channel 1's output
  Prepare();
  MainAndLeakTraces(false);
  TreeNode other = AddTrace(2, false, 0, 0, 2, 1.0);
  static_cast<PulsedTrace*>(other)->adChannel = 2;
  static_cast<PulsedTrace*>(other)->daChannel = 1;
  std::fill_n(AdcBufferAdr_ContAlloc(1), 200, int16_t{7777});
  IO_Digitizer.ad[1].scale = 1.0;
  AdcUnitsPerVolt_JVTBase[1] = 1.0;
  RunSweep();
  ASSERT_TRUE(AqRunning_StimRun == false);
  EXPECT_EQ(Values(main_), Expected(200, 0, false));
  const std::vector<float> held = Values(other);
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(*std::max_element(held.begin(), held.end()), 0.0f);
}

struct OrderCase {
  double leakDelay;
  std::vector<std::pair<ZuzevKind, int32_t>> order;
};

void PrintTo(const OrderCase& k, std::ostream* os) { *os << "LeakDelay " << k.leakDelay; }

class LeakOrderTest : public SweepRunTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(LeakOrderTest, LeaksFollowOrPrecedeTheMainPulseAfterTheLeakDelay) {
  Settings_Setup.SubtractLeak = true;
  StepSequence(4, GetParam().leakDelay);
  Prepare();
  MainAndLeakTraces(true);
  const std::vector<RanZuzev> run = RunSweep();
  std::vector<std::pair<ZuzevKind, int32_t>> order;
  for (const RanZuzev& z : run) order.emplace_back(z.kind, z.leak);
  EXPECT_EQ(order, GetParam().order);
  EXPECT_EQ(AqDescr_StimRun.Kind, ZuzevKind::None);
  EXPECT_TRUE(AqDescr_StimRun.SweepComplete);
  // The pulse after the delay starts no earlier than the delay allows.
  const double delay = std::fabs(GetParam().leakDelay);
  for (size_t i = 1; i < run.size(); ++i) {
    const bool crossing = (run[i].kind == ZuzevKind::Main) != (run[i - 1].kind == ZuzevKind::Main);
    EXPECT_GE(run[i].start + 1e-9, run[i - 1].end + (crossing ? delay : 0.0)) << i;
  }
  EXPECT_EQ(Values(main_), Expected(200, 4, true));
}

INSTANTIATE_TEST_SUITE_P(
    Delays, LeakOrderTest,
    ::testing::Values(OrderCase{0.05,
                                {{ZuzevKind::Main, 0},
                                 {ZuzevKind::LeakAfterMain, 1},
                                 {ZuzevKind::LeakAfterMain, 2},
                                 {ZuzevKind::LeakAfterMain, 3},
                                 {ZuzevKind::LeakAfterMain, 4}}},
                      OrderCase{-0.05,
                                {{ZuzevKind::LeakBeforeMain, 1},
                                 {ZuzevKind::LeakBeforeMain, 2},
                                 {ZuzevKind::LeakBeforeMain, 3},
                                 {ZuzevKind::LeakBeforeMain, 4},
                                 {ZuzevKind::Main, 0}}}));

struct CutCase {
  const char* name;
  bool timeout;     // the interface stopped delivering
  bool breakStore;  // for a break: keep what arrived
  bool read;        // the read-out runs
};

void PrintTo(const CutCase& k, std::ostream* os) { *os << k.name; }

class CutShortTest : public SweepRunTest, public ::testing::WithParamInterface<CutCase> {};

// A zuzev cut short after 120 of 200 samples: a time-out, or a break with
// "BreakStore", stores the samples that arrived and never what an earlier
// sweep left in the acquisition buffer; a break without it reads nothing and
// leaves the sweep unfinished.
TEST_P(CutShortTest, OnlyTheSamplesThatArrivedAreStored) {
  const CutCase& k = GetParam();
  StepSequence(0, 0.0);
  Prepare();
  MainAndLeakTraces(false);
  std::fill_n(AdcBufferAdr_ContAlloc(0), 200, int16_t{7777});
  Settings_Setup.BreakStore = k.breakStore;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  double start = 0.0, last = 0.0, now = 0.0;
  bool running = false, busy = false;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0));
  virtualNow += 0.01205;  // 120 samples, then nothing more
  EXPECT_TRUE(StillAcquiring_StimRun(last, now, running));
  if (k.timeout) {
    d.ReadTimeout = true;  // as the poll marks an interface's time-out
  } else {
    State_StimBase.runStatus = RunStatus::Break;
    EXPECT_FALSE(StillAcquiring_StimRun(last, now, running)) << "a break ends the polling";
  }
  EXPECT_EQ(ResumeMainOrLeak_StimRun(now, busy, false, false), k.read);
  State_StimBase.runStatus = RunStatus::Run;
  Settings_Setup.BreakStore = false;
  EXPECT_EQ(d.SweepComplete, k.read);
  const std::vector<float> got = Values(main_);
  if (!k.read) {
    EXPECT_TRUE(got.empty());
    return;
  }
  ASSERT_EQ(got.size(), 120u);
  const std::vector<float> expected = Expected(200, 0, false);
  EXPECT_EQ(got, std::vector<float>(expected.begin(), expected.begin() + 120));
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutShortTest,
                         ::testing::Values(CutCase{"timeout", true, false, true},
                                           CutCase{"break_BreakStore", false, true, true},
                                           CutCase{"break_without_BreakStore", false, false, false}));

struct SeriesCase {
  bool stored;
  int32_t sweepRecords;  // an unstored series reuses one sweep record
  const char* prefix;    // of the series, sweep and trace labels
};

void PrintTo(const SeriesCase& k, std::ostream* os) { *os << (k.stored ? "stored" : "not stored"); }

class SeriesRunTest : public SweepRunTest, public ::testing::WithParamInterface<SeriesCase> {};

// Three sweeps with two leak pulses each, set up by the engine from the pool
// sequence: the series holds the traces linked as main and leak traces, and
// the data file holds every main trace as the template minus its scaled leak
// response, as an independent reader finds it.
TEST_P(SeriesRunTest, SweepsOfAPoolSequenceAreSetUpRunAndStored) {
  Settings_Setup.SubtractLeak = true;
  StimChannelRecord& c = StepSequence(2, 0.01);
  c.storeTrace = GetParam().stored;
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.numberSweeps = 3;
  s.checkPassed = true;
  Settings_Setup.UserParam[0].value = 2.5;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  char label[32] = "";
  std::vector<std::pair<int32_t, int32_t>> places;  // offset and points of each main trace
  for (int32_t sweep = 1; sweep <= 3; ++sweep) {
    ASSERT_TRUE(SetupSweep_StimRun(label, seq_, sweep == 1, sweep, true, false, true)) << sweep;
    ASSERT_EQ(Entries_Tree(d.CurrentSweep), 2) << sweep;
    main_ = Get_Tree(d.CurrentSweep, 1);
    leak_ = Get_Tree(d.CurrentSweep, 2);
    EXPECT_EQ(P(main_).leakTraces, 2);
    EXPECT_EQ(P(leak_).leakTraces, 1);
    EXPECT_EQ(P(leak_).leakCount, 0);
    EXPECT_EQ(std::string(P(leak_).label), std::string(GetParam().prefix) + "Leak_1");
    EXPECT_EQ(AqDescr_StimRun.Kind, ZuzevKind::None);
    const std::vector<RanZuzev> run = RunSweep();
    ASSERT_EQ(run.size(), 3u) << sweep;
    ASSERT_TRUE(d.SweepComplete) << sweep;
    EXPECT_EQ(Values(main_), Expected(200, 2, true)) << sweep;
    // The sweep's time is when its first samples were taken (to a sample).
    const PulsedSweep& record = *static_cast<const PulsedSweep*>(d.CurrentSweep);
    EXPECT_NEAR(record.time, run[0].start, 1e-4) << sweep;
    EXPECT_EQ(record.userParams[0], 2.5);
    places.emplace_back(P(main_).dataOffset, P(main_).dataPoints);
  }
  TreeNode series = d.CurrentSeries;
  TreeNode copy = d.FileSequence;
  bool repeat = true;
  ASSERT_TRUE(EndOfSeries_StimRun(repeat, false));
  EXPECT_FALSE(repeat);
  EXPECT_EQ(d.PoolSequence, nullptr);
  EXPECT_EQ(Entries_Tree(series), GetParam().sweepRecords);
  EXPECT_EQ(static_cast<PulsedSeries*>(series)->label[0] == '#', !GetParam().stored);
  EXPECT_EQ(std::string(static_cast<PulsedSweep*>(Get_Tree(series, 1))->label).rfind(GetParam().prefix, 0), 0u);
  EXPECT_EQ(copy, Get_Tree(h().stimRoot, Entries_Tree(h().stimRoot)));
  EXPECT_EQ(GetStore_Tree(series), GetParam().stored);
  if (!GetParam().stored) return;
  Close_DataFile();
  ASSERT_FALSE(h().dataFile.open);
  const std::vector<float> expected = Expected(200, 2, true);
  for (const auto& [offset, points] : places) {
    PulsedTrace where = P(main_);
    where.dataOffset = offset;
    where.dataPoints = points;
    const std::vector<double> stored = acqtest::FileSamples(datPath, where);
    ASSERT_EQ(stored.size(), 200u);
    for (size_t i = 0; i < stored.size(); ++i) ASSERT_NEAR(stored[i], expected[i], 1e-3) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Storing, SeriesRunTest,
                         ::testing::Values(SeriesCase{true, 3, ""}, SeriesCase{false, 1, "#"}));

// A label a protocol left for the next sweep names that sweep only; the
// sweeps after it are numbered again.
TEST_F(SweepRunTest, AWaitingSweepLabelNamesTheNextSweepOnly) {
  StepSequence(0, 0.01);
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.numberSweeps = 2;
  s.checkPassed = true;
  std::snprintf(State_StimBase.sweepLabel, sizeof State_StimBase.sweepLabel, "%s", "drug applied at the bath inlet");
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  EXPECT_STREQ(static_cast<PulsedSweep*>(AqDescr_StimRun.CurrentSweep)->label, "drug applied at the bath inlet");
  EXPECT_EQ(State_StimBase.sweepLabel[0], '\0');
  RunSweep();
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, false, 2, true, false, true));
  EXPECT_STREQ(static_cast<PulsedSweep*>(AqDescr_StimRun.CurrentSweep)->label, "2");
}

// A sequence whose stimulus check failed makes nothing.
TEST_F(SweepRunTest, UncheckedSequenceIsRefusedBeforeAnythingIsMade) {
  StepSequence(0, 0.0);
  AsStimulation_Stim(seq_)->checkPassed = false;
  const int32_t series = Entries_Tree(group);
  const int32_t copies = Entries_Tree(h().stimRoot);
  char label[32] = "";
  EXPECT_FALSE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  EXPECT_TRUE(acqtest::AlertShown("This stimulus template is not valid !"));
  EXPECT_EQ(Entries_Tree(group), series);
  EXPECT_EQ(Entries_Tree(h().stimRoot), copies);
  EXPECT_EQ(AqDescr_StimRun.PoolSequence, nullptr);
}

struct CountCase {
  const char* first;   // build instructions of the two recording channels
  const char* second;
  int32_t firstCount, secondCount;  // 0: refused
  const char* alert;
};

void PrintTo(const CountCase& k, std::ostream* os) { *os << '"' << k.first << "\" \"" << k.second << '"'; }

class TraceCountTest : public SweepRunTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(TraceCountTest, BuildInstructionsNameTraceCountsOthersTakeTheLowestFree) {
  const CountCase& k = GetParam();
  StimChannelRecord& first = StepSequence(0, 0.0);
  StimChannelRecord& second = pool_->AddChannel(seq_);
  second.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  second.adcChannel = 1;
  second.linkedChannel = 1;
  std::strncpy(first.buildInstruction, k.first, sizeof first.buildInstruction - 1);
  std::strncpy(second.buildInstruction, k.second, sizeof second.buildInstruction - 1);
  AsStimulation_Stim(seq_)->checkPassed = true;
  char label[32] = "";
  const int32_t series = Entries_Tree(group);
  const bool made = SetupSweep_StimRun(label, seq_, true, 1, true, false, true);
  ASSERT_EQ(made, k.firstCount > 0);
  if (!made) {
    EXPECT_TRUE(acqtest::AlertShown(k.alert));
    EXPECT_TRUE(acqtest::AlertShown("Error computing TraceCount !"));
    EXPECT_EQ(Entries_Tree(group), series) << "the stored series made for the sweep is removed again";
    EXPECT_EQ(AqDescr_StimRun.PoolSequence, nullptr);
    return;
  }
  TreeNode sweep = AqDescr_StimRun.CurrentSweep;
  EXPECT_EQ(P(Get_Tree(sweep, 1)).traceCount, k.firstCount);
  EXPECT_EQ(P(Get_Tree(sweep, 2)).traceCount, k.secondCount);
}

// The build instruction's name and Y range go into the trace.
TEST_F(SweepRunTest, BuildInstructionNamesTheTraceAndSetsItsRange) {
  StimChannelRecord& c = StepSequence(0, 0.0);
  std::strcpy(c.buildInstruction, "NAME=\"Imon\", YRANGE=2.5");
  AsStimulation_Stim(seq_)->checkPassed = true;
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  const PulsedTrace& t = P(Get_Tree(AqDescr_StimRun.CurrentSweep, 1));
  EXPECT_STREQ(t.label, "Imon");
  EXPECT_DOUBLE_EQ(t.yRange, 2.5);
}

// Each keyword's error reaches the notebook, also when a later keyword of
// the same instruction reads cleanly.
TEST_F(SweepRunTest, EveryKeywordErrorOfABuildInstructionIsReported) {
  struct Case {
    const char* instruction;
    const char* error;
  };
  const Case cases[] = {
      {"NAME=\"Imon\", YRANGE=x", "Math. Error: syntax error in value of YRANGE=."},
      {"YRANGE=5 NAME=\"Imon\"", "Math. Error: illegal terminator (\"N\") of YRANGE= (legal: comma or string end)."},
  };
  for (const Case& k : cases) {
    acqtest::Notebook().clear();
    StimChannelRecord& c = StepSequence(0, 0.0);
    std::strcpy(c.buildInstruction, k.instruction);
    AsStimulation_Stim(seq_)->checkPassed = true;
    char label[32] = "";
    ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true)) << k.instruction;
    EXPECT_TRUE(acqtest::NotebookHas(k.error)) << k.instruction << "\n"
                                               << ::testing::PrintToString(acqtest::Notebook());
    EXPECT_STREQ(P(Get_Tree(AqDescr_StimRun.CurrentSweep, 1)).label, "Imon") << k.instruction;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, TraceCountTest,
    ::testing::Values(CountCase{"", "", 1, 2, ""}, CountCase{"TCOUNT=2", "", 2, 1, ""},
                      CountCase{"", "TCOUNT=1", 2, 1, ""},
                      CountCase{"TCOUNT=3", "TCOUNT=3", 0, 0, "Duplicated TraceCount definition in build instruction!"},
                      CountCase{"TCOUNT=33", "", 0, 0, "TraceCount value in build instruction too large!"}));

// Two channels storing each leak pulse: main traces 1 and 2 (their leak
// number the last one appended), then each channel's averaged leak and its
// four leak pulses; the second channel's leak counts start after the first
// one's individual leak traces.
TEST_F(SweepRunTest, StoreEachGivesAveragedAndIndividualLeakTracesInOrder) {
  StimChannelRecord& first = StepSequence(4, 0.01);
  first.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::StoreEach);
  StimChannelRecord& second = pool_->AddChannel(seq_);
  second.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  second.adcChannel = 1;
  second.linkedChannel = 1;
  second.storeTrace = true;
  second.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::StoreEach);
  AsStimulation_Stim(seq_)->checkPassed = true;
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  struct Row {
    const char* label;
    int32_t count, leakCount, partner;
  };
  const std::vector<Row> rows = {
      {"", 1, 4, 3},         {"", 2, 4, 8},        {"Leak_1", 3, 0, 1},  {"Leak1_1", 4, 1, 1},
      {"Leak2_1", 5, 2, 1},  {"Leak3_1", 6, 3, 1}, {"Leak4_1", 7, 4, 1}, {"Leak_2", 8, 0, 2},
      {"Leak1_2", 9, 1, 2},  {"Leak2_2", 10, 2, 2}, {"Leak3_2", 11, 3, 2}, {"Leak4_2", 12, 4, 2}};
  TreeNode sweep = AqDescr_StimRun.CurrentSweep;
  ASSERT_EQ(Entries_Tree(sweep), static_cast<int32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const PulsedTrace& t = P(Get_Tree(sweep, static_cast<int32_t>(i + 1)));
    if (rows[i].label[0] != '\0') {
      EXPECT_STREQ(t.label, rows[i].label) << i;
    }
    EXPECT_EQ(t.traceCount, rows[i].count) << i;
    EXPECT_EQ(t.leakCount, rows[i].leakCount) << i;
    EXPECT_EQ(t.leakTraces, rows[i].partner) << i;
    EXPECT_EQ((t.dataKind & Leak_DataKind) != 0, i >= 2) << i;
  }
}

// Each trace names the input it records (the source number) apart from its
// channel's place in the sequence (the AD-channel field and trace word A).
TEST_F(SweepRunTest, EachTraceNamesItsInputApartFromItsChannel) {
  StimChannelRecord& first = StepSequence(0, 0.0);
  first.adcChannel = 3;
  StimChannelRecord& second = pool_->AddChannel(seq_);
  second.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  second.adcInputKind = static_cast<uint8_t>(AdcInputKind::DigitalBit);
  second.adcChannel = 5;
  second.linkedChannel = 1;
  second.storeTrace = true;
  AsStimulation_Stim(seq_)->checkPassed = true;
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  TreeNode sweep = AqDescr_StimRun.CurrentSweep;
  ASSERT_EQ(Entries_Tree(sweep), 2);
  struct Row {
    char adcMode;
    int16_t source;
    int32_t channel;
  };
  const Row rows[] = {{1, 3, 1}, {3, 5, 2}};
  for (int32_t i = 0; i < 2; ++i) {
    const PulsedTrace& t = P(Get_Tree(sweep, i + 1));
    EXPECT_EQ(t.adcMode, rows[i].adcMode) << i;
    EXPECT_EQ(t.sourceNumber, rows[i].source) << i;
    EXPECT_EQ(t.adChannel, rows[i].channel) << i;
    EXPECT_EQ(t.traceWordA, rows[i].channel) << i;
  }
}

// At the start of each zuzev every trace is classified from the channel of
// the sequence being run that records it, as the program installs it: a
// digital bit is the digital kind of that bit, not a plain trace.
TEST_F(SweepRunTest, EachTraceTakesTheKindOfTheChannelThatRecordsIt) {
  struct Row {
    AdcInputKind input;
    int16_t channel;
    int32_t photoKind;
    TcKind kind;
    int32_t index;
  };
  const Row rows[] = {
      {AdcInputKind::Analog, 3, 0, TcKind::Adc, 3},
      {AdcInputKind::DigitalBit, 5, 0, TcKind::Digital, 6},
      {AdcInputKind::DigitalBit, 0, 0, TcKind::Digital, 1},
      {AdcInputKind::DigitalWord, 0, 0, TcKind::Digital, 0},
      {AdcInputKind::Analog, 4, 2, TcKind::Photometry, 1},
  };
  StimChannelRecord& first = StepSequence(0, 0.0);
  first.adcChannel = rows[0].channel;
  for (size_t i = 1; i < std::size(rows); ++i) {
    StimChannelRecord& c = pool_->AddChannel(seq_);
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
    c.adcInputKind = static_cast<uint8_t>(rows[i].input);
    c.adcChannel = rows[i].channel;
    c.photoKind = rows[i].photoKind;
    c.linkedChannel = 1;
    c.storeTrace = true;
  }
  AsStimulation_Stim(seq_)->checkPassed = true;
  NeighbourHooks_FileIO files{};
  files.assignTraceKind = AssignTraceKind_StimTree;
  InstallNeighbourHooks_FileIO(files);
  char label[32] = "";
  const bool set = SetupSweep_StimRun(label, seq_, true, 1, true, false, true) && FillSweepFields_StimRun(true);
  InstallNeighbourHooks_FileIO({});
  ASSERT_TRUE(set);
  TreeNode sweep = AqDescr_StimRun.CurrentSweep;
  ASSERT_EQ(Entries_Tree(sweep), static_cast<int32_t>(std::size(rows)));
  for (int32_t i = 0; i < Entries_Tree(sweep); ++i) {
    const PulsedTrace& t = P(Get_Tree(sweep, i + 1));
    EXPECT_EQ(t.traceKind, static_cast<uint8_t>(rows[i].kind)) << i;
    EXPECT_EQ(t.traceEnumerator, rows[i].index) << i;
    EXPECT_GE(t.displaySlot, 1) << i;
  }
}

// Each sweep keeps the digital input word last read; without a reader the
// word is 0.
TEST_F(SweepRunTest, TheSweepKeepsTheLastDigitalInputWord) {
  StepSequence(0, 0.0);
  AsStimulation_Stim(seq_)->checkPassed = true;
  InstallDigitalInput_StimRun([]() -> uint16_t { return 0xA5C3; });
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  auto& sweep = *static_cast<PulsedSweep*>(AqDescr_StimRun.CurrentSweep);
  ASSERT_TRUE(FillSweepFields_StimRun(true));
  EXPECT_EQ(sweep.digitalIn, 0xA5C3);
  InstallDigitalInput_StimRun(nullptr);
  ASSERT_TRUE(FillSweepFields_StimRun(false));
  EXPECT_EQ(sweep.digitalIn, 0);
}

// With the SECM on every trace of a sweep keeps where the probe stood
// (X, Y, Z in metres, as the SECM reports them); with it off nothing is asked.
TEST_F(SweepRunTest, EveryTraceKeepsTheProbePositionWhileTheSecmIsOn) {
  StepSequence(0, 0.0);
  AsStimulation_Stim(seq_)->checkPassed = true;
  ParamHooks_Amplifier hooks = ParamHooksGet_Amplifier();
  const ParamHooks_Amplifier saved = hooks;
  static int32_t asked = 0;
  asked = 0;
  hooks.secmParam = [](int32_t axis, double& value) {
    ++asked;
    value = 1e-6 * (axis + 1);
    return axis <= 2;
  };
  InstallParamHooks_Amplifier(hooks);
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  auto sweep = AqDescr_StimRun.CurrentSweep;
  ASSERT_GE(Entries_Tree(sweep), 1);
  for (const bool secm : {false, true}) {
    SCOPED_TRACE(secm);
    Settings_Setup.SECM = secm;
    ASSERT_TRUE(FillSweepFields_StimRun(true));
    for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
      const PulsedTrace& t = P(Get_Tree(sweep, k));
      EXPECT_EQ(t.xPosition, secm ? 1e-6 : 0.0);
      EXPECT_EQ(t.yPosition, secm ? 2e-6 : 0.0);
      EXPECT_EQ(t.zPosition, secm ? 3e-6 : 0.0);
    }
    EXPECT_EQ(asked, secm ? 3 : 0);
  }
  Settings_Setup.SECM = false;
  InstallParamHooks_Amplifier(saved);
}

// With the SECM on the series' scan record is filled for every sweep; with
// it off the record stays as it is.
TEST_F(SweepRunTest, TheSeriesScanRecordIsFilledWhileTheSecmIsOn) {
  StepSequence(0, 0.0);
  AsStimulation_Stim(seq_)->checkPassed = true;
  static int32_t filled = 0;
  filled = 0;
  InstallSeriesScan_StimRun([](PulsedSeries& series) {
    ++filled;
    series.scan.bytes[5] = 7;
  });
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  const auto& series = *static_cast<PulsedSeries*>(AqDescr_StimRun.CurrentSeries);
  for (const bool secm : {false, true}) {
    SCOPED_TRACE(secm);
    Settings_Setup.SECM = secm;
    FillAmplFields_StimRun(1);
    EXPECT_EQ(filled, secm ? 1 : 0);
    EXPECT_EQ(series.scan.bytes[5], secm ? 7 : 0);
  }
  Settings_Setup.SECM = false;
  InstallSeriesScan_StimRun(nullptr);
}

// An AD channel the interface does not have stops the start of the sweep.
TEST_F(SweepRunTest, IllegalInputChannelStopsTheStart) {
  StimChannelRecord& c = StepSequence(0, 0.0);
  AsStimulation_Stim(seq_)->checkPassed = true;
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  c.adcChannel = static_cast<int16_t>(NumberAdcChannels_JVTBase);
  AsChannel_Stim(Child_Stim(AqDescr_StimRun.FileSequence, 1))->adcChannel = c.adcChannel;
  double start = 0.0;
  EXPECT_FALSE(StartSweep_StimRun(true, start, 0.0));
  EXPECT_TRUE(acqtest::NotebookHas(" ## StimRun: illegal AD-channel: 8 ## "));
  EXPECT_FALSE(AqRunning_StimRun);
  EXPECT_EQ(AqDescr_StimRun.PoolSequence, nullptr);
}

// The copy in the data file keeps the values the pool's parameters had at
// the start; the pool sequence still refers to its parameters.
TEST_F(SweepRunTest, CopyOfTheSequenceFreezesItsParameterValues) {
  StepSequence(0, 0.0);
  AsStimulation_Stim(seq_)->checkPassed = true;
  pool_->Root().params[2] = 0.07;
  pool_->Root().params[3] = 0.015;
  StimSegmentRecord& step = pool_->AsSegment(1, 1, 2);
  step.voltageSource = 4;
  step.durationSource = 5;
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  const StimSegmentRecord& frozen =
      *AsSegment_Stim(Child_Stim(Child_Stim(AqDescr_StimRun.FileSequence, 1), 2));
  EXPECT_EQ(frozen.voltageSource, 0);
  EXPECT_EQ(frozen.durationSource, 0);
  EXPECT_DOUBLE_EQ(frozen.voltage, 0.07);
  EXPECT_DOUBLE_EQ(frozen.duration, 0.015);
  EXPECT_EQ(step.voltageSource, 4);
  EXPECT_EQ(std::string(static_cast<PulsedSeries*>(AqDescr_StimRun.CurrentSeries)->label), "P");
}

// A stop in the middle of the second sweep: the series keeps the first.
TEST_F(SweepRunTest, UnfinishedSweepIsRemovedAtTheEndOfTheSeries) {
  StepSequence(2, 0.01);
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.numberSweeps = 3;
  s.checkPassed = true;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  ASSERT_EQ(RunSweep().size(), 3u);
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, false, 2, true, false, true));
  double start = 0.0;
  ASSERT_TRUE(StartSweep_StimRun(false, start, 0.0));
  virtualNow += 0.005;
  TreeNode series = d.CurrentSeries;
  ASSERT_EQ(Entries_Tree(series), 2);
  bool repeat = true;
  ASSERT_TRUE(EndOfSeries_StimRun(repeat, true));
  EXPECT_EQ(Entries_Tree(series), 1);
  EXPECT_EQ(static_cast<PulsedSeries*>(series)->numberOfSweeps, 1);
  EXPECT_FALSE(AqRunning_StimRun);
  EXPECT_FALSE(State_StimBase.acquiring);
}

bool resumeSwitch = false;
bool ResumeSwitch() { return resumeSwitch; }
std::vector<bool> toldWaiting;

// Without an interface a zuzev waiting for its trigger waits for the
// "Resume" switch; then a beep, and about one sample is there at once.
TEST_F(SweepRunTest, SimulatedTriggerWaitEndsWithTheResumeSwitch) {
  StepSequence(0, 0.0);
  AsStimulation_Stim(seq_)->triggerMode = 2;
  Prepare();
  MainAndLeakTraces(false);
  resumeSwitch = false;
  InstallResumeSwitch_StimRun(ResumeSwitch);
  RunHooks_StimRun hooks{};
  hooks.waitingForTrigger = [](bool waiting) { toldWaiting.push_back(waiting); };
  InstallRunHooks_StimRun(hooks);
  toldWaiting.clear();
  AcquisitionDescriptor& d = AqDescr_StimRun;
  double start = 0.0, last = 0.0, now = 0.0;
  bool running = false;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0));
  EXPECT_TRUE(d.TriggerPending);
  EXPECT_EQ(toldWaiting, std::vector<bool>{true}) << "the Control window tells the wait";
  EXPECT_NE(d.StartFlags & WaitTrigger_StartFlags, 0);
  virtualNow += 1.0;  // far beyond the zuzev
  EXPECT_TRUE(StillAcquiring_StimRun(last, now, running));
  EXPECT_TRUE(d.TriggerPending);
  EXPECT_DOUBLE_EQ(last, now + d.ZuzevDuration) << "the expected end moves on while waiting";
  const int32_t beeps = BeepCount_SysCalls();
  resumeSwitch = true;
  virtualNow += 0.001;
  EXPECT_TRUE(StillAcquiring_StimRun(last, now, running));
  EXPECT_FALSE(d.TriggerPending);
  EXPECT_EQ(toldWaiting, (std::vector<bool>{true, false})) << "and that it is over";
  EXPECT_EQ(BeepCount_SysCalls(), beeps + 1);
  EXPECT_NEAR(d.SimulatedStartTime, now - 1.5e-4, 1e-9);
  virtualNow += 0.0205;
  EXPECT_FALSE(StillAcquiring_StimRun(last, now, running));
  bool busy = true;
  ASSERT_TRUE(ResumeMainOrLeak_StimRun(now, busy, false, false));
  EXPECT_EQ(Values(main_), Expected(200, 0, false));
  InstallResumeSwitch_StimRun(nullptr);
  InstallRunHooks_StimRun({});
}

// Every zuzev, leak pulses too, first sends the amplifier's pending
// commands, so that it runs with the settings its traces record.
int32_t flushes = 0;

TEST_F(SweepRunTest, EveryZuzevSendsTheAmplifiersPendingCommandsFirst) {
  StepSequence(2, 0.01);
  Prepare();
  MainAndLeakTraces(true);
  DriverHooks_Amplifier hooks{};
  hooks.flushYmp5n = [] { ++flushes; };
  InstallDriverHooks_Amplifier(hooks);
  const uint8_t kind = State_StimBase.amplifierKind;
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  flushes = 0;
  const std::vector<RanZuzev> ran = RunSweep();
  State_StimBase.amplifierKind = kind;
  InstallDriverHooks_Amplifier({});
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(flushes, 3);
}

// Simulated, the current input reads the template times the YMP5/16's
// present current range (range 1, step 2: eight times); other inputs and
// other amplifiers read it as it is.
TEST_F(SweepRunTest, TheSimulatedCurrentInputFollowsTheCurrentRange) {
  StepSequence(0, 0.0);
  Prepare();
  MainAndLeakTraces(false);
  const BoardHooks_Ymp5n saved = CurrentBoardHooks_Ymp5n();
  BoardHooks_Ymp5n boards;
  boards.gainRange = [](const AmplifierStateBlock*, int32_t& range, int32_t& step) {
    range = 1;
    step = 2;
    return true;
  };
  InstallBoardHooks_Ymp5n(boards);
  const uint8_t kind = State_StimBase.amplifierKind;
  const int16_t currentIn = Settings_Setup.CurrentIn;
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  Settings_Setup.CurrentIn = AqDescr_StimRun.AdcList[0];
  RunSweep();
  State_StimBase.amplifierKind = kind;
  Settings_Setup.CurrentIn = currentIn;
  InstallBoardHooks_Ymp5n(saved);
  // The samples as read, before the read-out scales them.
  const Slot_StimGen& t = SlotTable_StimGen[0];
  const int16_t* read = AdcBufferAdr_ContAlloc(0);
  int32_t differing = 0;
  for (int32_t i = 0; i < 200; ++i) differing += read[i] != t.main[i] * 8 ? 1 : 0;
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(read[150], t.main[150] * 8);
  EXPECT_NE(read[150], 0);
}

// A series stopped while its zuzev waits for the trigger waits no longer:
// the Control window stops telling the wait.
TEST_F(SweepRunTest, AStopDuringTheTriggerWaitEndsTheWait) {
  StepSequence(0, 0.0);
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.triggerMode = 2;
  s.checkPassed = true;
  RunHooks_StimRun hooks{};
  hooks.waitingForTrigger = [](bool waiting) { toldWaiting.push_back(waiting); };
  InstallRunHooks_StimRun(hooks);
  toldWaiting.clear();
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  double start = 0.0;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0));
  virtualNow += 1.0;
  bool repeat = true;
  EXPECT_TRUE(EndOfSeries_StimRun(repeat, true));
  InstallRunHooks_StimRun({});
  EXPECT_EQ(toldWaiting, (std::vector<bool>{true, false}));
}

// A new series' set-up tells its begin before anything else, and its end
// follows: the series' end, or the refused set-up's. A later sweep of the
// series begins nothing. On the Kelo40 a hardware-leak series' refused
// set-up takes back the leak output its expansion set up, as its end does.
std::string told;
bool plotCopied = true;

TEST_F(SweepRunTest, ASeriesTellsItsBeginAndItsEnd) {
  StepSequence(0, 0.01);
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.numberSweeps = 2;
  s.leakCompMode = 1;
  RunHooks_StimRun hooks{};
  hooks.seriesBegins = [] { told += 'b'; };
  hooks.seriesEnds = [] { told += 'e'; };
  hooks.copyOnlinePlot = [](StrRef) { return plotCopied; };
  InstallRunHooks_StimRun(hooks);
  Hooks_HardLeakComp leak;
  leak.expandStim = [](TreeNode) {
    told += 'x';
    return true;
  };
  leak.endOfSeries = [](TreeNode) { told += 'z'; };
  Install_HardLeakComp(leak);
  const uint8_t kind = State_StimBase.amplifierKind;
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Kelo40);
  struct Case {
    bool valid, plot;
    const char* setUp;  // what the set-up told
  };
  char label[32] = "";
  bool repeat = true;
  for (const Case& c : {Case{false, true, "bze"}, Case{true, false, "bxze"}, Case{true, true, "bx"}}) {
    s.checkPassed = c.valid;
    plotCopied = c.plot;
    told.clear();
    EXPECT_EQ(SetupSweep_StimRun(label, seq_, true, 1, true, false, true), c.valid && c.plot);
    EXPECT_EQ(told, c.setUp) << "valid " << c.valid << ", plot " << c.plot;
  }
  RunSweep();
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, false, 2, true, false, true));
  EXPECT_EQ(told, "bx");
  EXPECT_TRUE(EndOfSeries_StimRun(repeat, true));
  EXPECT_EQ(told, "bxze");
  State_StimBase.amplifierKind = kind;
  Install_HardLeakComp({});
  InstallRunHooks_StimRun({});
}

// Alternating leaks: the even pulses play the mirrored template and are read
// negated, so the leak holding drops out of the averaged leak.
TEST_F(SweepRunTest, AlternatingLeaksMirrorEvenPulsesAroundTheLeakHolding) {
  Settings_Setup.SubtractLeak = true;
  StimChannelRecord& c = StepSequence(2, 0.01);
  c.leakAlternate = true;
  Prepare();
  MainAndLeakTraces(true);
  ASSERT_EQ(RunSweep().size(), 3u);
  const Slot_StimGen& t = SlotTable_StimGen[0];
  const double j = LeakHoldDacUnits_StimGen[0];
  const std::vector<float> got = Values(main_);
  ASSERT_EQ(got.size(), 200u);
  for (int32_t i = 0; i < 200; ++i) {
    ASSERT_NEAR(got[i], (t.main[i] - (t.leak[i] - j) / 0.25) / 3200.0, 1e-6) << i;
  }
}

double EmulatedClock() { return 1000.0 + static_cast<double>(Now_EmuClock()) * 1e-9; }

// The Control window's running average reaches each series set up: every
// sweep is acquired that many times.
TEST_F(SweepRunTest, TheControlWindowsRunningAverageRepeatsEachSweep) {
  StepSequence(0, 0.0);
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.numberSweeps = 1;
  s.checkPassed = true;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  char label[32] = "";
  InstallRunningAverage_StimRun([] { return 3; });
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  InstallRunningAverage_StimRun(nullptr);
  EXPECT_EQ(d.Averages, 3);
  main_ = Get_Tree(d.CurrentSweep, 1);
  RunSweep();
  EXPECT_TRUE(d.SweepComplete);
  EXPECT_EQ(AverageCount_TraceBuffer(), 3) << "three repetitions of the sweep";
  EXPECT_EQ(Values(main_), Expected(200, 0, false)) << "the mean of equal repetitions";
  bool repeat = false;
  ASSERT_TRUE(EndOfSeries_StimRun(repeat, false));
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
  EXPECT_EQ(d.Averages, 1) << "without the Control window no average runs";
}

// A sample interval of a second or more is polled one sample at a time
// where the run state allows it, never in simulated acquisition; 0.9999 s
// is sampled by the interface.
struct SlowCase {
  const char* name;
  double interval;
  bool allowed;
  bool simulated;
  bool slow;
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowChoiceTest : public SweepRunTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowChoiceTest, SlowAcquisitionIsChosenWhereItMayRun) {
  const SlowCase& c = GetParam();
  StepSequence(0, 0.0);
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.sampleInterval = c.interval;
  pool_->AsSegment(1, 1, 1).duration = 100.0 * c.interval;
  pool_->AsSegment(1, 1, 2).duration = 100.0 * c.interval;
  s.numberSweeps = 1;
  s.checkPassed = true;
  const bool allowed = State_StimBase.allowSlowAq;
  State_StimBase.allowSlowAq = c.allowed;
  char label[32] = "";
  const bool setUp = SetupSweep_StimRun(label, seq_, true, 1, true, false, c.simulated);
  State_StimBase.allowSlowAq = allowed;
  ASSERT_TRUE(setUp);
  EXPECT_EQ(AqDescr_StimRun.SlowAq, c.slow);
  bool repeat = false;
  EXPECT_TRUE(EndOfSeries_StimRun(repeat, true));
}

INSTANTIATE_TEST_SUITE_P(Intervals, SlowChoiceTest,
                         ::testing::Values(SlowCase{"one_second", 1.0, true, false, true},
                                           SlowCase{"just_below", 0.9999, true, false, false},
                                           SlowCase{"not_allowed", 1.0, false, false, false},
                                           SlowCase{"simulated", 1.0, true, true, false}));

struct EndWordCase {
  const char* name;
  bool holdLastSeg;
  SegmentClass lastClass;
  int32_t setWord;  // -1: not set
  bool reset;
};

void PrintTo(const EndWordCase& c, std::ostream* os) { *os << c.name; }

class EndWordTest : public SweepRunTest, public ::testing::WithParamInterface<EndWordCase> {};

int32_t wordSet = -1;
int32_t resets = 0;

// After each zuzev a digital channel that holds its last segment makes its
// last word the output word; one ending in a continuous segment returns the
// outputs to the user's word.
TEST_P(EndWordTest, TheDigitalOutputsFollowTheChannelsLastSegment) {
  const EndWordCase& k = GetParam();
  StepSequence(0, 0.0);
  StimChannelRecord& digital = pool_->AddChannel(seq_);
  digital.stimOutputKind = static_cast<uint8_t>(StimOutputKind::DigitalWord);
  digital.adcInputKind = static_cast<uint8_t>(AdcInputKind::None);
  digital.holdLastSeg = k.holdLastSeg;
  pool_->AddSegment(pool_->Channel(1, 2), 3.0, 0.01);
  pool_->AddSegment(pool_->Channel(1, 2), 5.0, 0.01, k.lastClass);
  Prepare();
  MainAndLeakTraces(false);
  wordSet = -1;
  resets = 0;
  OutputHooks_StimRun hooks{};
  hooks.setDigitals = [](uint16_t word) { wordSet = word; };
  hooks.resetDigitals = [] { ++resets; };
  InstallOutputHooks_StimRun(hooks);
  RunSweep();
  InstallOutputHooks_StimRun({});
  EXPECT_TRUE(AqDescr_StimRun.SweepComplete);
  EXPECT_EQ(wordSet, k.setWord);
  EXPECT_EQ(resets > 0, k.reset);
}

INSTANTIATE_TEST_SUITE_P(
    Words, EndWordTest,
    ::testing::Values(EndWordCase{"holds_its_last_word", true, SegmentClass::Constant, 5, false},
                      EndWordCase{"ends_continuous", false, SegmentClass::Continuous, -1, true},
                      EndWordCase{"ends_constant", false, SegmentClass::Constant, -1, false}));

struct DacShown {
  int32_t dac = -1;
  int32_t count = 0;
};
DacShown dacShown;

// A series ended by a break in the middle of a pulse leaves no output inside
// the stimulus: every analogue output returns to its holding. A series that
// ended after its sweep finished is left alone.
TEST_F(SweepRunTest, ABreakReturnsTheOutputsToTheirHolding) {
  StepSequence(0, 0.0);
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.numberSweeps = 1;
  s.checkPassed = true;
  DriverHooks_Amplifier driver{};
  driver.showDac = [](int32_t dac, double) { dacShown = {dac, dacShown.count + 1}; };
  InstallDriverHooks_Amplifier(driver);
  for (const bool breaking : {false, true}) {
    dacShown = {};
    char label[32] = "";
    ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, true));
    if (breaking) {
      double start = 0.0, last = 0.0, now = 0.0;
      bool running = true;
      ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0));
      virtualNow += 0.015;  // into the 50 mV step
      State_StimBase.runStatus = RunStatus::Break;
      EXPECT_FALSE(StillAcquiring_StimRun(last, now, running));
    } else {
      RunSweep();
    }
    bool repeat = false;
    ASSERT_TRUE(EndOfSeries_StimRun(repeat, breaking));
    State_StimBase.runStatus = RunStatus::Run;
    if (breaking) {
      EXPECT_EQ(dacShown.count, 1);
      EXPECT_EQ(dacShown.dac, 0);
    } else {
      EXPECT_EQ(dacShown.count, 0);
    }
  }
  InstallDriverHooks_Amplifier({});
}

// The same sweep on an emulated JVT23 interface whose inputs return the
// outputs one frame later: the engine starts the zuzevs on the interface,
// polls its thread's count and reads the samples.
class InterfaceThreadTest : public SweepRunTest {
 protected:
  void SetUp() override {
    SweepRunTest::SetUp();
    Reset_JvtEmu();
    SetFramework_JvtBinding(&Framework_JvtEmu());
    InitModule_JVTBase();
    InitModule_JVT();
    AddDevice_JvtEmu(JvtEmuFamily::Jvt23, 0, 1);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    ASSERT_TRUE(InitInterface_JVT(static_cast<int32_t>(InterfaceType::Jvt23)));
    SetMode_EmuClock(EmuClockMode::Virtual);
    InstallClock_StimRun(EmulatedClock);
    for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
    AdcUnitsPerVolt_JVTBase[0] = 3200.0;
  }
  void TearDown() override {
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    Shutdown_JVT();
    InstallFifoProcs_ADTimerTask({});
    SetFramework_JvtBinding(nullptr);
    Reset_JvtEmu();
    SweepRunTest::TearDown();
  }
};

TEST_F(InterfaceThreadTest, SweepWithLeaksRunsOnTheInterface) {
  Settings_Setup.SubtractLeak = false;
  StepSequence(2, 0.01);
  AsStimulation_Stim(seq_)->checkPassed = true;
  char label[32] = "";
  ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, false, false));
  AcquisitionDescriptor& d = AqDescr_StimRun;
  main_ = Get_Tree(d.CurrentSweep, 1);
  double start = 0.0;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0));
  EXPECT_TRUE(AqRunning_StimRun);
  std::vector<std::pair<ZuzevKind, int32_t>> order{{d.Kind, d.LeakIndex}};
  bool finished = false;
  for (int32_t poll = 0; poll < 5000 && !finished; ++poll) {
    AdvanceClock_EmuClock(1'000'000);
    double last = 0.0, now = 0.0;
    bool running = true, busy = false;
    if (StillAcquiring_StimRun(last, now, running)) continue;
    ASSERT_TRUE(running);
    ASSERT_TRUE(ResumeMainOrLeak_StimRun(now, busy, false, false)) << poll;
    if (busy && (order.back().first != d.Kind || order.back().second != d.LeakIndex)) {
      order.emplace_back(d.Kind, d.LeakIndex);
    }
    finished = !busy;
  }
  ASSERT_TRUE(finished);
  EXPECT_TRUE(d.SweepComplete);
  EXPECT_FALSE(AqRunning_StimRun);
  const std::vector<std::pair<ZuzevKind, int32_t>> expected = {
      {ZuzevKind::Main, 0}, {ZuzevKind::LeakAfterMain, 1}, {ZuzevKind::LeakAfterMain, 2}};
  EXPECT_EQ(order, expected);
  // The inputs return the outputs a few frames late; memory shows the main
  // pulse with its leaks added back ("SubtractLeak" off).
  const Slot_StimGen& t = SlotTable_StimGen[0];
  const std::vector<float> got = Values(main_);
  ASSERT_EQ(got.size(), 200u);
  int32_t lag = 0;
  while (lag < 4 && got[100 + lag] < 0.025f) ++lag;
  ASSERT_LT(lag, 4);
  for (int32_t i = lag; i < 200; ++i) ASSERT_NEAR(got[i], t.main[i - lag] / 3200.0, 1e-6) << i;
}

// With the correct-interval flag a series takes the nearest interval the
// interface can sample (10.6 us becomes 10 us); without it the interval stays.
TEST_F(InterfaceThreadTest, TheCorrectIntervalFlagTakesAnIntervalTheInterfaceCanSample) {
  StepSequence(0, 0.0);
  StimulationRecord& s = *AsStimulation_Stim(seq_);
  s.checkPassed = true;
  for (const bool correct : {false, true}) {
    s.sampleInterval = 10.6e-6;
    char label[32] = "";
    ASSERT_TRUE(SetupSweep_StimRun(label, seq_, true, 1, true, correct, false));
    EXPECT_NEAR(s.sampleInterval, correct ? 10e-6 : 10.6e-6, 1e-12) << correct;
    bool repeat = false;
    EXPECT_TRUE(EndOfSeries_StimRun(repeat, true));
  }
}

}  // namespace
