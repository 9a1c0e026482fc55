// Sequences acquired through the interpreter on the test's clock: the wait
// before the first sweep, a break during a sweep with and without
// "BreakStore", automatic sampling refused, the imaging partner's start
// handshake and the probe repetition's tests.
#include "acquisition/tests/ReadoutFixture.h"
#include "acquisition/Continuous.h"
#include "acquisition/SweepReadout.h"
#include "amplifier/ProbeSelector.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/tests/TwoBoardRack.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtRunState.h"
#include "protocol/ProtFile.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "tree/Pulsed.h"
#include "tree/TreeHooks.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using K = ProtocolEventKind;

double virtualNow = 1000.0;
double VirtualClock() { return virtualNow; }

std::vector<std::string> okAlerts;
std::vector<TreeNode> imagingStarts;
bool partnerTakes = false;
bool TakeStart(TreeNode sequence) {
  imagingStarts.push_back(sequence);
  return partnerTakes;
}

class ProtSeq : public acqtest::ReadoutTest {
 protected:
  void SetUp() override {
    RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                                {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                                 RamToFile_StimFile, RecordInit_StimFile,
                                 [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
    ReadoutTest::SetUp();
    InitModule_StimGen();
    for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
    savedType_ = GetBoardType_JVT();
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
    savedAdc_ = NumberAdcChannels_JVTBase;
    savedDac_ = NumberDacChannels_JVTBase;
    NumberAdcChannels_JVTBase = 8;
    NumberDacChannels_JVTBase = 4;
    virtualNow = 1000.0;
    InstallClock_StimRun(VirtualClock);
    Hooks_ProtRun hooks{};
    hooks.now = VirtualClock;
    hooks.imagingStart = TakeStart;
    InstallHooks_ProtRun(hooks);
    UiHooks_Tree ui{};
    ui.okAlert = [](StrRef text) { okAlerts.emplace_back(text.view()); };
    ui.writeAlertLine = [](StrRef text) { acqtest::Notebook().emplace_back(text.view()); };
    InstallUiHooks_TreeHooks(ui);
    okAlerts.clear();
    imagingStarts.clear();
    partnerTakes = false;
    State_StimBase.noInterface = true;
    Settings_Setup.MinWaitTime = 0.0;
    Settings_Setup.WipeAtStart = false;
    Settings_Setup.BreakStore = false;
    saved_ = Settings_Setup;
    InitVariables_22();
  }
  void TearDown() override {
    State_StimBase.runStatus = RunStatus::Break;
    StopSeq_ProtRun();
    InitVariables_22();
    State_StimBase.protocolRunning = false;
    State_StimBase.noInterface = false;
    ProgramKind_StimBase = 0;
    InitModule_Continuous();
    Settings_Setup = saved_;
    InstallUiHooks_TreeHooks(UiHooks_Tree{});
    InstallHooks_ProtRun({});
    InstallClock_StimRun(nullptr);
    NumberAdcChannels_JVTBase = savedAdc_;
    NumberDacChannels_JVTBase = savedDac_;
    SetBoardType_JVT(static_cast<int32_t>(savedType_));
    Shutdown_StimGen();
    ReadoutTest::TearDown();
    ClearTreeCodecs_TreeTools();
  }

  // Pool sequence "P": a 50 mV step on DA 0 recorded on AD 0, two segments
  // of `seconds` each (100 µs samples).
  StimulationRecord& MakeSequence(int32_t sweeps, double interval, double seconds = 0.01) {
    StimChannelRecord& c = Sequence(0, {{seconds}, {seconds}});
    pool_->AsSegment(1, 1, 2).voltage = 0.05;
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
    c.dacChannel = 0;
    StimulationRecord& s = *AsStimulation_Stim(seq_);
    s.numberSweeps = sweeps;
    s.sweepInterval = interval;
    s.checkPassed = true;
    return s;
  }

  static bool Busy() { return State_StimBase.acquiring || AcquiringAD_10 || State_StimBase.protocolRunning; }

  // Polls the interpreter, `step` seconds of the clock each, until nothing
  // runs; FALSE when it never ended.
  static bool RunToEnd(double step, int32_t limit = 100000) {
    for (int32_t poll = 0; poll < limit && Busy(); ++poll) {
      virtualNow += step;
      NextProtocol_ProtRun();
    }
    return !Busy();
  }

  int32_t SeriesCount() const { return Entries_Tree(group); }
  TreeNode LastSeries() const { return Get_Tree(group, Entries_Tree(group)); }
  static double SweepTime(TreeNode series, int32_t n) { return static_cast<PulsedSweep*>(Get_Tree(series, n))->time; }

  int32_t savedAdc_ = 0, savedDac_ = 0;
  InterfaceType savedType_ = InterfaceType::None;
  SettingsRecord saved_{};
};

struct DeferCase {
  const char* name;
  bool waitFirst;     // "Wait before 1. sweep"
  bool interactive;
  double interval;    // sweep interval, seconds
  double firstAfter;  // first sweep's start after the start, seconds
};

void PrintTo(const DeferCase& c, std::ostream* os) { *os << c.name; }

class ProtSeqDefer : public ProtSeq, public ::testing::WithParamInterface<DeferCase> {};

// The first sweep waits one sweep interval only when the sequence asks for
// it, the start is interactive and the interval is a real one; the sweeps
// after it keep their interval.
TEST_P(ProtSeqDefer, TheFirstSweepWaitsOneIntervalOnlyWhenAsked) {
  const DeferCase& c = GetParam();
  StimulationRecord& s = MakeSequence(3, c.interval);
  s.noStartWait = !c.waitFirst;
  const double start = virtualNow;
  ASSERT_TRUE(StartSeq_ProtRun(seq_, false, c.interactive));
  const int32_t before = SeriesCount();
  if (c.firstAfter > 0.0) {
    EXPECT_TRUE(State_StimBase.acquiring) << "the series counts as acquired while it waits";
    EXPECT_EQ(AqDescr_StimRun.CurrentSeries, nullptr) << "nothing is made before the first sweep";
  }
  ASSERT_TRUE(RunToEnd(1e-3));
  ASSERT_EQ(SeriesCount(), before + (c.firstAfter > 0.0 ? 1 : 0));
  TreeNode series = LastSeries();
  ASSERT_EQ(Entries_Tree(series), 3);
  EXPECT_NEAR(SweepTime(series, 1) - start, c.firstAfter, 2e-3);
  const double spacing = std::max(c.interval, 0.02);
  EXPECT_NEAR(SweepTime(series, 2) - SweepTime(series, 1), spacing, 2e-3);
  EXPECT_NEAR(SweepTime(series, 3) - SweepTime(series, 2), spacing, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Starts, ProtSeqDefer,
                         ::testing::Values(DeferCase{"wait_interactive", true, true, 0.5, 0.5},
                                           DeferCase{"no_wait", false, true, 0.5, 0.0},
                                           DeferCase{"wait_not_interactive", true, false, 0.5, 0.0},
                                           DeferCase{"wait_without_interval", true, true, 0.0, 0.0}));

// A series started by the user is a regular run; one started for the
// amplifier (not interactive: its test sequence) is not, and each of its
// stored sweeps goes back to the amplifier for the membrane resistance.
int32_t membraneSweeps = 0;

TEST_F(ProtSeq, OnlyANonInteractiveStartHandsItsSweepsToTheAmplifier) {
  for (const bool interactive : {true, false}) {
    SCOPED_TRACE(interactive);
    membraneSweeps = 0;
    Hooks_SweepReadout readout{};
    readout.membraneFromTestSeq = [](TreeNode) { ++membraneSweeps; };
    InstallHooks_SweepReadout(readout);
    StimulationRecord& s = MakeSequence(2, 0.0);
    s.noStartWait = true;
    ASSERT_TRUE(StartSeq_ProtRun(seq_, false, interactive));
    EXPECT_EQ(AqDescr_StimRun.RegularRun, interactive);
    ASSERT_TRUE(RunToEnd(1e-3));
    InstallHooks_SweepReadout({});
    EXPECT_EQ(membraneSweeps, interactive ? 0 : 2);
  }
}

// A break during the wait before the first sweep ends the series with
// nothing made.
TEST_F(ProtSeq, ABreakWhileTheFirstSweepWaitsMakesNoSeries) {
  StimulationRecord& s = MakeSequence(2, 1.0);
  s.noStartWait = false;
  const int32_t before = SeriesCount();
  ASSERT_TRUE(StartSeq_ProtRun(seq_, false, true));
  virtualNow += 0.3;
  NextProtocol_ProtRun();
  State_StimBase.runStatus = RunStatus::Break;
  ASSERT_TRUE(RunToEnd(1e-3));
  EXPECT_EQ(SeriesCount(), before);
}

struct BreakCase {
  const char* name;
  bool breakStore;
  int32_t sweeps;  // sweeps the series keeps
  int32_t points;  // samples of the broken sweep's trace
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class ProtSeqBreak : public ProtSeq, public ::testing::WithParamInterface<BreakCase> {};

// A break 30 ms into the second sweep (2 × 25 ms of 100 µs samples): with
// "BreakStore" the series keeps the samples that arrived, without it the
// broken sweep is dropped and the first stays.
TEST_P(ProtSeqBreak, ABreakKeepsThePartialSweepOnlyWithBreakStore) {
  const BreakCase& c = GetParam();
  MakeSequence(3, 0.0, 0.025);
  Settings_Setup.BreakStore = c.breakStore;
  ASSERT_TRUE(StartSeq_ProtRun(seq_, false, true));
  TreeNode series = AqDescr_StimRun.CurrentSeries;
  ASSERT_NE(series, nullptr);
  for (int32_t poll = 0; poll < 1000 && AqDescr_StimRun.SweepNumber < 2; ++poll) {
    virtualNow += 1e-3;
    NextProtocol_ProtRun();
  }
  ASSERT_EQ(AqDescr_StimRun.SweepNumber, 2);
  virtualNow = AqDescr_StimRun.SimulatedStartTime + 0.03005;
  NextProtocol_ProtRun();
  ASSERT_EQ(AqDescr_StimRun.SweepNumber, 2) << "the second sweep is still under way";
  State_StimBase.runStatus = RunStatus::Break;
  NextProtocol_ProtRun();
  ASSERT_FALSE(Busy());
  ASSERT_EQ(Entries_Tree(series), c.sweeps);
  TreeNode sweep = Get_Tree(series, c.sweeps);
  ASSERT_GE(Entries_Tree(sweep), 1);
  EXPECT_EQ(static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->dataPoints, c.points);
}

INSTANTIATE_TEST_SUITE_P(Breaks, ProtSeqBreak,
                         ::testing::Values(BreakCase{"BreakStore", true, 2, 300},
                                           BreakCase{"no_BreakStore", false, 1, 500}));

struct ContinuousBreakCase {
  const char* name;
  bool breakStore;
  int32_t sweeps;  // sweeps the series keeps
};

void PrintTo(const ContinuousBreakCase& c, std::ostream* os) { *os << c.name; }

class ProtSeqContinuous : public ProtSeq, public ::testing::WithParamInterface<ContinuousBreakCase> {};

// A break 0.15 s into a continuous recording (less than a page of its
// sequence) lets the recording stop by itself: with "BreakStore" the sweep keeps what
// was recorded, without it the sweep is dropped.
TEST_P(ProtSeqContinuous, ABreakLetsTheRecordingKeepWhatBreakStoreAsks) {
  const ContinuousBreakCase& c = GetParam();
  Settings_Setup.FixedXWidth = false;
  Settings_Setup.StartTime = 0.0;
  Settings_Setup.EndTime = 1.0;
  State_StimBase.maxSamplePoints = 100000;
  State_StimBase.maxStimPoints = 200000;
  MakeSequence(1, 0.0);
  // The page of the sequence is its stored part before the continuous
  // segment: half a second, longer than the recording lasts before the break.
  pool_->AsSegment(1, 1, 1).duration = 0.5;
  pool_->AsSegment(1, 1, 2).duration = 10.0;
  pool_->AsSegment(1, 1, 2).segClass = static_cast<uint8_t>(SegmentClass::Continuous);
  Settings_Setup.BreakStore = c.breakStore;
  const int32_t before = SeriesCount();
  ASSERT_TRUE(StartSeq_ProtRun(seq_, false, true));
  ASSERT_TRUE(Running_Continuous);
  for (int32_t poll = 0; poll < 3; ++poll) {
    virtualNow += 0.05;
    NextProtocol_ProtRun();
  }
  State_StimBase.runStatus = RunStatus::Break;
  ASSERT_TRUE(RunToEnd(0.05, 1000));
  EXPECT_EQ(Run_Continuous.Discarded, c.sweeps == 0);
  InitModule_Continuous();
  ASSERT_EQ(SeriesCount(), before + (c.sweeps > 0 ? 1 : 0)) << "a discarded sweep takes its series along";
  if (c.sweeps == 0) return;
  ASSERT_EQ(Entries_Tree(LastSeries()), c.sweeps);
  const PulsedTrace& t = *static_cast<PulsedTrace*>(Get_Tree(Get_Tree(LastSeries(), 1), 1));
  EXPECT_GT(t.dataPoints, 1000);
  EXPECT_LT(t.dataPoints, 2500);
}

INSTANTIATE_TEST_SUITE_P(Breaks, ProtSeqContinuous,
                         ::testing::Values(ContinuousBreakCase{"BreakStore", true, 1},
                                           ContinuousBreakCase{"no_BreakStore", false, 0}));

struct AutoCase {
  const char* name;
  uint8_t programKind;
  bool autoSample;
  bool started;
};

void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }

class ProtSeqAuto : public ProtSeq, public ::testing::WithParamInterface<AutoCase> {};

// A Series event asking for automatic sampling in the electrochemistry run
// kind starts: the amplifier has none to make, which is no reason to refuse
// the series; elsewhere the flag changes nothing.
TEST_P(ProtSeqAuto, AutomaticSamplingIsAskedOnlyInTheElectrochemistryKind) {
  const AutoCase& c = GetParam();
  MakeSequence(1, 0.0);
  std::snprintf(AsStimulation_Stim(seq_)->entryName, 32, "P");
  ProgramKind_StimBase = c.programKind;
  Run_5.sweep = 3;  // the run's series before had three sweeps
  ProtocolEventRecord event{};
  event.kind = static_cast<uint8_t>(K::Series);
  SequencePayload& s = As_ProtPayload<SequencePayload>(event);
  std::snprintf(s.SeqName, sizeof s.SeqName, "P");
  s.SeqAutoSample = c.autoSample ? 1 : 0;
  const int32_t before = SeriesCount();
  EXPECT_EQ(Process_Pgf_Event_50(event, virtualNow), c.started);
  EXPECT_EQ(SeriesCount(), before + (c.started ? 1 : 0));
  EXPECT_TRUE(okAlerts.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProtSeqAuto,
                         ::testing::Values(AutoCase{"electrochemistry_auto", 2, true, true},
                                           AutoCase{"electrochemistry_plain", 2, false, true},
                                           AutoCase{"patch_clamp_auto", 0, true, true}));

// The method event's start: the sequence "P" with method block 7, or a
// refusal; every after-series and break step is counted.
TreeNode methodSequence = nullptr;
bool methodRefuses = false;
int32_t methodBreaks = 0;
int32_t seriesEnds = 0;

bool FakeMethod(ProtocolEventRecord&, TreeNode& sequence, int32_t& methodIndex) {
  if (methodRefuses) return false;
  sequence = methodSequence;
  methodIndex = 7;
  return true;
}

struct MethodCase {
  const char* name;
  bool installed;
  bool refuses;
  uint8_t programKind;
  bool succeeds;
  int32_t newSeries;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class ProtSeqMethod : public ProtSeq, public ::testing::WithParamInterface<MethodCase> {};

// A CV event starts the method's sequence as a series that keeps the
// method's block index and name, also in the electrochemistry run kind;
// a method that cannot run fails the event; without the methods the event
// is skipped and the run goes on.
TEST_P(ProtSeqMethod, AMethodEventStartsItsSequenceWithTheMethodsBlock) {
  const MethodCase& c = GetParam();
  MakeSequence(1, 0.0);
  std::snprintf(AsStimulation_Stim(seq_)->entryName, 32, "CV");
  ProgramKind_StimBase = c.programKind;
  methodSequence = seq_;
  methodRefuses = c.refuses;
  methodBreaks = seriesEnds = 0;
  Hooks_ProtRun hooks{};
  hooks.now = VirtualClock;
  if (c.installed) {
    hooks.methodStart = FakeMethod;
    hooks.methodBreak = [] { ++methodBreaks; };
  }
  InstallHooks_ProtRun(hooks);
  DisplayHooks_StimRun display{};
  display.afterSeries = [] { ++seriesEnds; };
  InstallDisplayHooks_StimRun(display);
  ProtocolEventRecord event{};
  event.kind = static_cast<uint8_t>(K::CV);
  const int32_t before = SeriesCount();
  EXPECT_EQ(Process_Method_Event_ProtRunSeq(event, virtualNow), c.succeeds);
  ASSERT_EQ(SeriesCount(), before + c.newSeries);
  if (c.newSeries > 0) {
    const PulsedSeries& series = *static_cast<PulsedSeries*>(LastSeries());
    EXPECT_EQ(series.methodIndex, 7);
    EXPECT_STREQ(series.methodName, "CV");
    ASSERT_TRUE(RunToEnd(1e-3));
    EXPECT_EQ(seriesEnds, 1);
  }
  EXPECT_TRUE(okAlerts.empty());
  State_StimBase.runStatus = RunStatus::Break;
  StopSeq_ProtRun();
  EXPECT_EQ(methodBreaks > 0, c.installed && c.newSeries > 0);
  InstallDisplayHooks_StimRun(DisplayHooks_StimRun{});
  // The next plain series carries no method.
  MakeSequence(1, 0.0);
  State_StimBase.runStatus = RunStatus::Run;
  ASSERT_TRUE(StartSeq_ProtRun(seq_, false, false));
  EXPECT_EQ(static_cast<PulsedSeries*>(LastSeries())->methodIndex, 0);
  EXPECT_STREQ(static_cast<PulsedSeries*>(LastSeries())->methodName, "");
}

INSTANTIATE_TEST_SUITE_P(Methods, ProtSeqMethod,
                         ::testing::Values(MethodCase{"electrochemistry", true, false, 2, true, 1},
                                           MethodCase{"patch_clamp", true, false, 0, true, 1},
                                           MethodCase{"refused", true, true, 2, false, 0},
                                           MethodCase{"not_installed", false, false, 2, true, 0}));

// Without a partner (the default) a start is not held; with one the series
// starts only when remote control answers, and a break gives up waiting.
TEST_F(ProtSeq, AStartWaitsForTheImagingPartnersAnswer) {
  MakeSequence(2, 0.0);
  int32_t before = SeriesCount();
  ASSERT_TRUE(StartSeq_ProtRun(seq_, false, true));
  EXPECT_EQ(SeriesCount(), before + 1) << "nobody took the start: the series starts at once";
  ASSERT_TRUE(RunToEnd(1e-3));

  partnerTakes = true;
  before = SeriesCount();
  ASSERT_TRUE(StartSeq_ProtRun(seq_, false, true));
  EXPECT_EQ(imagingStarts.back(), seq_);
  EXPECT_TRUE(ImagingPending_ProtRun());
  EXPECT_TRUE(State_StimBase.acquiring);
  for (int32_t poll = 0; poll < 100; ++poll) {
    virtualNow += 1e-3;
    NextProtocol_ProtRun();
  }
  EXPECT_EQ(SeriesCount(), before) << "nothing runs before the answer";
  EXPECT_FALSE(StartSeq_ProtRun(seq_, false, true)) << "a local start is refused meanwhile";
  ASSERT_TRUE(StartSeq_ProtRun(seq_, true, true)) << "the answer";
  EXPECT_FALSE(ImagingPending_ProtRun());
  EXPECT_EQ(SeriesCount(), before + 1);
  ASSERT_TRUE(RunToEnd(1e-3));
  EXPECT_EQ(Entries_Tree(LastSeries()), 2);

  before = SeriesCount();
  ASSERT_TRUE(StartSeq_ProtRun(seq_, false, true));
  State_StimBase.runStatus = RunStatus::Break;
  NextProtocol_ProtRun();
  EXPECT_FALSE(ImagingPending_ProtRun());
  EXPECT_FALSE(State_StimBase.acquiring);
  EXPECT_EQ(SeriesCount(), before);
}

// A protocol's Series event that waits for the partner holds the run; the
// answer for another sequence is refused with its words, the answer for
// this one lets the event run again and acquire.
TEST_F(ProtSeq, AProtocolWaitsForThePartnerAndRunsItsSeriesAgain) {
  MakeSequence(1, 0.0);
  std::snprintf(AsStimulation_Stim(seq_)->entryName, 32, "P");
  StimulationRecord& other = pool_->AddSequence("Q", 1e-4, 1);
  other.checkPassed = true;
  TreeNode q = pool_->Sequence(2);
  Tree tree = DefineTree_ProtFile("ProtSeq.VX");
  ASSERT_NE(tree, nullptr);
  ProtocolTree_ProtBase = tree;
  ProtocolRoot_ProtBase = Create_Tree(tree, nullptr);
  TreeNode protocol = Create_Tree(tree, ProtocolRoot_ProtBase);
  std::snprintf(AsProtocol_ProtTree(protocol)->name, 32, "Imaged");
  ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, protocol));
  e.kind = static_cast<uint8_t>(K::Series);
  std::snprintf(e.name, 32, "%s", Keyword_ProtTree(e.kind));
  std::snprintf(As_ProtPayload<SequencePayload>(e).SeqName, 32, "P");
  Protocol_ProtBase = protocol;
  LastEvent_ProtBase = 0;
  partnerTakes = true;
  const int32_t before = SeriesCount();
  StartProtocol_ProtRun(0, 0, false, true);
  for (int32_t poll = 0; poll < 50; ++poll) {
    virtualNow += 1e-3;
    NextProtocol_ProtRun();
  }
  EXPECT_TRUE(State_StimBase.protocolRunning);
  EXPECT_EQ(AqDescr_StimRun.ImagingState, 2);
  EXPECT_EQ(SeriesCount(), before);

  EXPECT_FALSE(StartSeq_ProtRun(q, true, true));
  ASSERT_EQ(okAlerts.size(), 1u);
  EXPECT_EQ(okAlerts[0], "Cannot start sequence \"Q\": waiting for sequence \"P\".");

  ASSERT_TRUE(StartSeq_ProtRun(seq_, true, true));
  EXPECT_EQ(AqDescr_StimRun.ImagingState, 3);
  ASSERT_TRUE(RunToEnd(1e-3));
  EXPECT_EQ(SeriesCount(), before + 1);
  EXPECT_EQ(imagingStarts.size(), 1u) << "the event run again does not ask the partner twice";
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  ProtocolTree_ProtBase = nullptr;
  Shutdown_Tree(tree);
}

struct RepeatCase {
  int32_t seriesRepeats, position, sweepRepeats, engineSweep;
  int32_t sweep;  // the sweep number reached
  bool lastSweep, repeatDone;
};

// The probe selector's repetitions: the series is over only once every
// position had it, and each sweep's repetition once the engine reached the
// sequence's last sweep.
TEST_F(ProtSeq, TheProbeRepetitionEndsWithItsLastPosition) {
  MakeSequence(3, 0.0);
  const RepeatCase cases[] = {
      {0, 0, 0, 0, 2, false, true},  {0, 0, 0, 0, 3, true, true},  {3, 2, 0, 0, 3, false, false},
      {3, 4, 0, 0, 3, true, true},   {3, 4, 0, 0, 2, false, true}, {0, 0, 2, 2, 2, false, false},
      {0, 0, 2, 3, 3, true, true},
  };
  Run_5.sequence = seq_;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  for (const RepeatCase& c : cases) {
    d.SeriesRepeats = c.seriesRepeats;
    d.ProbePosition = c.position;
    d.SweepRepeats = c.sweepRepeats;
    d.SweepNumber = c.engineSweep;
    EXPECT_EQ(LastSweepOfSeries_15(seq_, c.sweep), c.lastSweep) << c.seriesRepeats << " " << c.position;
    EXPECT_EQ(EndOfRepeat_16(), c.repeatDone) << c.seriesRepeats << " " << c.sweepRepeats;
  }
  InitVariables_22();
  EXPECT_EQ(d.SeriesRepeats, 0);
  EXPECT_EQ(d.SweepRepeats, 0);
  EXPECT_TRUE(EndOfRepeat_16());
}

// High-throughput sequences started as the Control window starts a
// sequence, on a rack of two boards behind a two-position selector: each
// sweep of a sequential-sweeps template runs at both positions, and the
// series keeps one sweep per sweep of the sequence with the traces of all
// four probes; a sequential-series template ends after its one series.
TEST_F(ProtSeq, AHighThroughputTemplateRunsAtEveryProbePosition) {
  const uint8_t kind = State_StimBase.amplifierKind;
  const DigitizerChannel inputs[2] = {IO_Digitizer.ad[0], IO_Digitizer.ad[1]};
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.Probes = 2;
  Settings_Setup.VoltageIn = 14;
  for (int32_t a = 0; a < 2; ++a) {
    Settings_Setup.AdcTheo[a].factor = 1.0;
    Settings_Setup.AdcTheo[a].offset = 0.0;
    IO_Digitizer.ad[a].scale = 1.0;
  }
  twoboardrack::Install_TwoBoardRack();
  StimulationRecord& s = MakeSequence(3, 0.0);
  // Sequential sweeps, then sequential series: each ends with one series.
  for (uint8_t mode : {1, 2}) {
    InitModule_ProbeSelector();
    Setup_ProbeSelector();
    s.runKindMode = mode;
    ASSERT_TRUE(StartSeq_ProtRun(seq_, false, true));
    EXPECT_TRUE(RunToEnd(1e-3, 20000)) << "the cycle ends with its last position";
    EXPECT_EQ(Count_Stim(seq_), 1) << "the pool shows its one channel again";
    ASSERT_EQ(SeriesCount(), mode);
    TreeNode series = LastSeries();
    ASSERT_EQ(Entries_Tree(series), 3) << int(mode);
    // Sequential series are not cycled yet: the series runs once.
    if (mode == 2) continue;
    for (int32_t n = 1; n <= 3; ++n) {
      TreeNode sweep = Get_Tree(series, n);
      ASSERT_EQ(Entries_Tree(sweep), 4) << int(mode) << " " << n;
      for (int32_t k = 1; k <= 4; ++k) {
        EXPECT_EQ(static_cast<PulsedTrace*>(Get_Tree(sweep, k))->traceCount, k) << n << " " << k;
      }
    }
  }
  s.runKindMode = 1;
  EXPECT_TRUE(ProbeCycleRuns_StimRun(seq_));
  BoardHooks_Ymp5n unswitchable = CurrentBoardHooks_Ymp5n();
  unswitchable.windowReady = nullptr;
  InstallBoardHooks_Ymp5n(unswitchable);
  EXPECT_FALSE(ProbeCycleRuns_StimRun(seq_)) << "boards that cannot be switched record under no other probe";
  InstallBoardHooks_Ymp5n({});
  InitModule_ProbeSelector();
  State_StimBase.amplifierKind = kind;
  IO_Digitizer.ad[0] = inputs[0];
  IO_Digitizer.ad[1] = inputs[1];
}

int demoQuestions = 0;
bool demoAnswer = false;
bool AskDemo() {
  ++demoQuestions;
  return demoAnswer;
}

// An interface that failed since the start: the user is asked once whether
// to acquire demo data. Cancel starts nothing; after Yes the series are
// simulated without asking again, and each says so in its comment.
TEST_F(ProtSeq, DemoDataAreAskedForOnceAndMarked) {
  Hooks_ProtRun hooks{};
  hooks.now = VirtualClock;
  hooks.askDemo = AskDemo;
  InstallHooks_ProtRun(hooks);
  State_StimBase.noInterface = false;
  const InterfaceState state = facade_JVT.state;
  facade_JVT.state = InterfaceState::Error;
  ShowDenoAlert_12 = true;
  MakeSequence(2, 0.0);
  demoQuestions = 0;
  demoAnswer = false;
  const int32_t before = SeriesCount();
  EXPECT_FALSE(StartSeq_ProtRun(seq_, false, true));
  ASSERT_TRUE(RunToEnd(1e-3));
  EXPECT_EQ(demoQuestions, 1);
  EXPECT_EQ(SeriesCount(), before);
  // Each simulated series is named in the notebook as well.
  std::vector<std::string>& notebook = acqtest::Notebook();
  notebook.clear();
  UiHooks_Tree ui{};
  ui.okAlert = [](StrRef text) { okAlerts.emplace_back(text.view()); };
  ui.writeAlertLine = [](StrRef text) { acqtest::Notebook().emplace_back(text.view()); };
  ui.writeLine = [](StrRef text) { acqtest::Notebook().emplace_back(text.view()); };
  InstallUiHooks_TreeHooks(ui);
  auto simulatedLines = [&notebook] {
    const std::string said = "\": simulated data, no interface acquired it.";
    int32_t lines = 0;
    for (const std::string& line : notebook)
      lines += line.rfind("Series \"", 0) == 0 && line.size() > said.size() &&
               line.compare(line.size() - said.size(), said.size(), said) == 0;
    return lines;
  };
  demoAnswer = true;
  for (int32_t n = 1; n <= 2; ++n) {
    facade_JVT.state = InterfaceState::Error;  // still not ready
    ASSERT_TRUE(StartSeq_ProtRun(seq_, false, true));
    ASSERT_TRUE(RunToEnd(1e-3));
    ASSERT_EQ(SeriesCount(), before + n);
    EXPECT_EQ(Entries_Tree(LastSeries()), 2);
    const std::string comment(StrRef(static_cast<PulsedSeries*>(LastSeries())->comment).view());
    EXPECT_EQ(comment.rfind("SIMULATED DATA; ", 0), 0u) << comment;
    EXPECT_EQ(simulatedLines(), n);
  }
  EXPECT_EQ(demoQuestions, 2);
  facade_JVT.state = state;
  ShowDenoAlert_12 = true;
}

// "Next" pressed while the second of five sweeps runs ends the series after
// that sweep.
TEST_F(ProtSeq, NextDuringTheSecondSweepEndsTheSeriesAfterIt) {
  MakeSequence(5, 0.1);
  const int32_t before = SeriesCount();
  ASSERT_TRUE(StartSeq_ProtRun(seq_, false, true));
  for (int32_t poll = 0; poll < 100000 && AqDescr_StimRun.SweepNumber < 2; ++poll) {
    virtualNow += 1e-3;
    NextProtocol_ProtRun();
  }
  ASSERT_EQ(AqDescr_StimRun.SweepNumber, 2);
  State_StimBase.runStatus = RunStatus::Next;
  ASSERT_TRUE(RunToEnd(1e-3));
  ASSERT_EQ(SeriesCount(), before + 1);
  EXPECT_EQ(Entries_Tree(LastSeries()), 2);
}

int32_t average = 1;
std::vector<int32_t> averagesSeen;
int32_t GetAverage() { return average; }
void SetAverage(int32_t n) {
  average = n;
  averagesSeen.push_back(n);
}

// A Series event that sets the running-average count holds it for its
// series and gives the Control window its own count back at the end.
TEST_F(ProtSeq, ASeriesEventsAverageCountLastsForItsSeries) {
  Hooks_ProtRun hooks{};
  hooks.now = VirtualClock;
  hooks.getAverage = GetAverage;
  hooks.setAverage = SetAverage;
  InstallHooks_ProtRun(hooks);
  MakeSequence(2, 0.0);
  std::snprintf(AsStimulation_Stim(seq_)->entryName, 32, "P");
  Tree tree = DefineTree_ProtFile("ProtSeqAverage.VX");
  ASSERT_NE(tree, nullptr);
  ProtocolTree_ProtBase = tree;
  ProtocolRoot_ProtBase = Create_Tree(tree, nullptr);
  TreeNode protocol = Create_Tree(tree, ProtocolRoot_ProtBase);
  std::snprintf(AsProtocol_ProtTree(protocol)->name, 32, "Averaged");
  ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, protocol));
  e.kind = static_cast<uint8_t>(K::Series);
  std::snprintf(e.name, 32, "%s", Keyword_ProtTree(e.kind));
  SequencePayload& q = As_ProtPayload<SequencePayload>(e);
  std::snprintf(q.SeqName, 32, "P");
  q.SeqSetAverages = 1;
  q.SeqAverages = 4;
  Protocol_ProtBase = protocol;
  LastEvent_ProtBase = 0;
  average = 1;
  averagesSeen.clear();
  const int32_t before = SeriesCount();
  StartProtocol_ProtRun(0, 0, false, true);
  EXPECT_TRUE(averagesSeen.empty()) << "a start leaves the Control window's count alone";
  virtualNow += 1e-3;
  NextProtocol_ProtRun();
  EXPECT_TRUE(State_StimBase.acquiring);
  EXPECT_EQ(average, 4) << "during the series";
  ASSERT_TRUE(RunToEnd(1e-3));
  EXPECT_EQ(SeriesCount(), before + 1);
  EXPECT_EQ(average, 1) << "after it";
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  ProtocolTree_ProtBase = nullptr;
  Shutdown_Tree(tree);
}

int32_t conditionBeeps = 0;

// IF on the last sweep (9) and on the series name (15) asks the Replay
// window's target, not the series acquired last; a counter on the right
// side compares with 0.
TEST_F(ProtSeq, ConditionsOnTheDataTreeReadTheReplayTarget) {
  Hooks_ProtRun hooks{};
  hooks.now = VirtualClock;
  hooks.beep = [] { ++conditionBeeps; };
  InstallHooks_ProtRun(hooks);
  TreeNode acquired = NewSeries();
  NewSweep(acquired);
  std::snprintf(static_cast<PulsedSeries*>(acquired)->label, 32, "Acquired");
  TreeNode target = NewSeries();
  TreeNode first = NewSweep(target);
  TreeNode last = NewSweep(target);
  std::snprintf(static_cast<PulsedSeries*>(target)->label, 32, "Target");
  AqDescr_StimRun.CurrentSeries = acquired;
  AqDescr_StimRun.CurrentSweep = Get_Tree(acquired, 1);
  State_StimBase.lastAcquiredSeries = acquired;
  TreeHandle& h = State_StimBase.handle;
  TreeNode const savedSeries = h.series, savedSweep = h.sweep;

  Tree tree = DefineTree_ProtFile("ProtSeqCondition.VX");
  ASSERT_NE(tree, nullptr);
  ProtocolTree_ProtBase = tree;
  ProtocolRoot_ProtBase = Create_Tree(tree, nullptr);
  TreeNode protocol = Create_Tree(tree, ProtocolRoot_ProtBase);
  std::snprintf(AsProtocol_ProtTree(protocol)->name, 32, "Conditions");
  auto add = [&](K kind, int16_t level) -> ProtocolEventRecord& {
    ProtocolEventRecord& e = *AsEvent_ProtTree(Create_Tree(tree, protocol));
    e.kind = static_cast<uint8_t>(kind);
    e.level = level;
    std::snprintf(e.name, 32, "%s", Keyword_ProtTree(e.kind));
    return e;
  };
  ConditionPayload& c = As_ProtPayload<ConditionPayload>(add(K::If, 0));
  add(K::Beep, 1);
  add(K::EndIf, 1);
  Protocol_ProtBase = protocol;
  LastEvent_ProtBase = 2;

  struct Case {
    const char* what;
    uint8_t left, op, right;
    const char* text;
    TreeNode series, sweep;
    bool taken;
  };
  const Case cases[] = {
      {"first sweep of the target", 9, 0, 0, "", target, first, false},
      {"last sweep of the target", 9, 0, 0, "", target, last, true},
      {"no target", 9, 0, 0, "", nullptr, nullptr, false},
      {"target named", 15, 0, 0, "Targ", target, last, true},
      {"acquired series not the target", 15, 0, 0, "Acq", target, last, false},
      {"no target series", 15, 0, 0, "Acq", nullptr, nullptr, false},
      {"value 2 > repeat counter", 4, 0, 7, "", nullptr, nullptr, true},
      {"value 2 > sweep counter", 4, 0, 8, "", nullptr, nullptr, true},
      {"value 2 < repeat counter", 4, 1, 7, "", nullptr, nullptr, false},
  };
  const double register0 = Settings_Setup.Value[0];
  Settings_Setup.Value[0] = 2.0;
  for (const Case& k : cases) {
    c.IfLeftSource = k.left;
    c.IfLeftChannel = 0;
    c.IfOperator = k.op;
    c.IfRightSource = k.right;
    std::snprintf(c.IfText, sizeof c.IfText, "%s", k.text);
    h.series = k.series;
    h.sweep = k.sweep;
    conditionBeeps = 0;
    StartProtocol_ProtRun(0, 2, false, true);
    // A sequence acquired meanwhile makes the sweep counter a number.
    Run_5.sequence = seq_;
    Run_5.sweep = 3;
    Run_5.repeatCount = 4;
    ASSERT_TRUE(RunToEnd(1e-3)) << k.what;
    EXPECT_EQ(conditionBeeps, k.taken ? 1 : 0) << k.what;
  }
  Settings_Setup.Value[0] = register0;
  h.series = savedSeries;
  h.sweep = savedSweep;
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  ProtocolTree_ProtBase = nullptr;
  Shutdown_Tree(tree);
}

}  // namespace
