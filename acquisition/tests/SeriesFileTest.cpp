// Whole series through the program's data file: a pool loaded from its file,
// a series of ten sweeps with leak pulses run from the main loop's side
// (StartSeries_StimRun and its polls) on the emulated interface with a model
// cell in front of its input and without an interface, the data set closed
// and opened again: every stored trace is the expected response, in the
// reopened set and for the independent reader.
#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "acquisition/SweepReadout.h"
#include "acquisition/TraceBuffer.h"
#include "acquisition/tests/ReadoutFixture.h"
#include "amplifier/Amplifier.h"
#include "amplifier/ProbeSelector.h"
#include "amplifier/TestSequence.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/tests/TwoBoardRack.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStore.h"
#include "datafile/tests/FileIOTestSupport.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/ADTimerTask.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JvtBinding.h"
#include "platform/Responder.h"
#include "tree/RunState.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "stimulus/StimTree.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/TreeFiles.h"
#include "tree/tests/TreeTestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int32_t kSweeps = 10;
constexpr int32_t kPoints = 200;
constexpr double kGain = 0.5;  // of the model cell on the emulated input
constexpr double kSweepInterval = 0.1;

double virtualNow = 1000.0;
double VirtualClock() { return virtualNow; }
double EmulatedClock() { return 1000.0 + static_cast<double>(Now_EmuClock()) * 1e-9; }

// What the display hook saw of each finished sweep: the traces in memory and
// the templates the sweep was played from.
struct Shown {
  int32_t sweepNumber;
  double time;
  std::vector<std::vector<float>> traces;
  std::vector<double> mainTemplate, leakTemplate;
};
std::vector<Shown>* shown = nullptr;

void RememberSweep(TreeNode, TreeNode, TreeNode sweep) {
  Shown s;
  s.sweepNumber = AqDescr_StimRun.SweepNumber;
  s.time = static_cast<const PulsedSweep*>(sweep)->time;
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(sweep, k));
    s.traces.emplace_back(t.samples, t.samples + t.dataPoints);
  }
  const Slot_StimGen& slot = SlotTable_StimGen[0];
  s.mainTemplate.assign(slot.main, slot.main + kPoints);
  s.leakTemplate.assign(slot.leak, slot.leak + kPoints);
  shown->push_back(std::move(s));
}

struct Road {
  const char* name;
  bool emulated;
};

void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

class SeriesFixture : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    InitModule_StimTree();
    acqtest::Notebook().clear();
    NotebookHooks_TermIO notes{};
    notes.startLine = acqtest::StartLine;
    notes.write = acqtest::Write;
    InstallNotebookHooks_TermIO(notes);
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    acqtest::InstallTraceList(true);
    State_StimBase.maxSamplePoints = 1000;
    State_StimBase.maxStimPoints = 2000;
    State_StimBase.maxStimTraces = 5;
    State_StimBase.dialogsAllowed = false;
    State_StimBase.askForReplace = false;
    Settings_Setup.ADBoard = 4;
    Settings_Setup.CurrentIn = 15;
    Settings_Setup.HoldOut = 0;
    Settings_Setup.SubtractLeak = true;
    Settings_Setup.MinWaitTime = 0.0;
    IO_Digitizer.ad[0].scale = 1.0;
    IO_Digitizer.ad[0].offset = 0.0;
    for (DigitizerChannel& da : IO_Digitizer.da) {
      da.holding = 0.0;
      da.scale = 1.0;
    }
    for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
    AdcUnitsPerVolt_JVTBase[0] = 1.0;
    savedAdc_ = NumberAdcChannels_JVTBase;
    savedDac_ = NumberDacChannels_JVTBase;
    NumberAdcChannels_JVTBase = 8;
    NumberDacChannels_JVTBase = 4;
    MinSamplingTime_JVTBase = 5e-6;
    savedType_ = GetBoardType_JVT();
    SetBoardType_JVT(static_cast<int32_t>(InterfaceType::None));
    InitModule_ContAlloc();
    InitModule_TraceBuffer();
    InstallHooks_SweepReadout({});
    InitAqDescr_StimRun();
    InitModule_StimGen();
    virtualNow = 1000.0;
    InstallClock_StimRun(VirtualClock);
    shown = &shown_;
    DisplayHooks_StimRun hooks{};
    hooks.displayOnlineSweep = RememberSweep;
    InstallDisplayHooks_StimRun(hooks);
  }

  void TearDown() override {
    if (SeriesRunning_StimRun()) PollSeries_StimRun(true);
    if (emulated_) {
      SetMode_EmuClock(EmuClockMode::Stepped, 20000);
      Shutdown_JVT();
      InstallFifoProcs_ADTimerTask({});
      SetFramework_JvtBinding(nullptr);
      Reset_JvtEmu();
    }
    InstallDisplayHooks_StimRun({});
    acqtest::InstallTraceList(false);
    shown = nullptr;
    InstallClock_StimRun(nullptr);
    DeallocateTraceAndAdcBuffers_ContAlloc();
    InitModule_TraceBuffer();
    InitAqDescr_StimRun();
    Shutdown_StimGen();
    pool_.reset();
    NumberAdcChannels_JVTBase = savedAdc_;
    NumberDacChannels_JVTBase = savedDac_;
    SetBoardType_JVT(static_cast<int32_t>(savedType_));
    InstallNotebookHooks_TermIO({});
    Reset_Responder();
    State_StimBase.maxSamplePoints = 500000;
    State_StimBase.maxStimPoints = 2000000;
    FileIOTest::TearDown();
  }

  // The emulated JVT23 (or another interface, a KYV3200 with its racks)
  // whose analog input 0 reads output 0 through a model cell of gain kGain.
  void OpenEmulatedInterface(InterfaceType type = InterfaceType::Jvt23, int32_t racks = 1) {
    emulated_ = true;
    Reset_JvtEmu();
    SetFramework_JvtBinding(&Framework_JvtEmu());
    InitModule_JVTBase();
    InitModule_JVT();
    device_ = AddDevice_JvtEmu(static_cast<JvtEmuFamily>(type), 0, racks);
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    ASSERT_TRUE(InitInterface_JVT(static_cast<int32_t>(type)));
    SetMode_EmuClock(EmuClockMode::Virtual);
    ModelCellParams cell;
    cell.gain = kGain;
    SetCell_JvtEmu(0, 0, cell);
    InstallClock_StimRun(EmulatedClock);
    for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
    AdcUnitsPerVolt_JVTBase[0] = 3200.0;
    NumberAdcChannels_JVTBase = 8;
    NumberDacChannels_JVTBase = 4;
  }

  // The pool: a step from holding on DA 0, 10 mV larger in every sweep,
  // recorded on AD 0, with two leak pulses after the main pulse; written to
  // its file and loaded from there.
  // `interval` and `segmentPoints` give other sample intervals and lengths,
  // `sweeps` and `leaks` other counts; `more` adds to the sequence.
  TreeNode LoadPool(double interval = 1e-4, int32_t segmentPoints = 100, int32_t sweeps = kSweeps,
                    int32_t leaks = 2, const std::function<void(TestPool_Stim&)>& more = {}) {
    pool_.reset();  // one pool at a time: it is the program's
    pool_ = std::make_unique<TestPool_Stim>();
    StimulationRecord& s = pool_->AddSequence("IV", interval, sweeps);
    s.numberLeaks = leaks;
    s.leakDelay = 0.01;
    s.sweepInterval = kSweepInterval;
    s.actualAdcChannels = 1;
    s.actualDacChannels = 1;
    StimChannelRecord& c = pool_->AddChannel(pool_->Sequence(1));
    c.linkedChannel = 1;
    c.adcChannel = 0;
    c.dacChannel = 0;
    c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
    c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
    c.storeTrace = true;
    c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::StoreAverage);
    c.leakOn = true;
    c.leakSize = 0.25;
    c.leakHolding = -0.02;
    c.compression = 1;
    pool_->AddSegment(pool_->Channel(1, 1), 0.0, segmentPoints * interval);
    StimSegmentRecord& step = pool_->AddSegment(pool_->Channel(1, 1), 0.05, segmentPoints * interval);
    step.voltageIncrement = 0.01;
    step.voltageIncMode = static_cast<uint8_t>(IncrementMode::Increase);
    if (more) more(*pool_);
    const std::string file = Path("pool.pgf");
    EXPECT_EQ(Store_TreeFiles(StrRef(file), nullptr, PgfPoolTree_PgfBase, true), 0);
    Shutdown_PgfPool();
    Assign_Strings(Settings_Setup.PgfFile, StrRef(file));
    EXPECT_TRUE(Load_PgfPool());
    EXPECT_EQ(Count_Stim(PgfPoolRoot_PgfBase), 1);
    TreeNode sequence = Child_Stim(PgfPoolRoot_PgfBase, 1);
    EXPECT_TRUE(sequence != nullptr && AsStimulation_Stim(sequence)->checkPassed);
    return sequence;
  }

  // Polls as the main loop does, 1 ms per poll, until the series has ended.
  int32_t RunToTheEnd(bool emulated, int32_t stopAfterSweep = 0) {
    int32_t polls = 0;
    for (; polls < 100000; ++polls) {
      if (emulated) {
        AdvanceClock_EmuClock(1'000'000);
      } else {
        virtualNow += 1e-3;
      }
      const bool stop = stopAfterSweep > 0 && static_cast<int32_t>(shown_.size()) >= stopAfterSweep;
      if (!PollSeries_StimRun(stop)) break;
    }
    return polls;
  }

  // The expected stored traces of a shown sweep, in volts: the averaged leak
  // response less its zero (the leak holding, the mean of the second half of
  // the first segment) scaled to the main pulse, and the main response minus
  // it. The emulated input reads kGain of the output.
  static std::vector<std::vector<double>> Expected(const Shown& s, bool emulated) {
    const double g = emulated ? kGain : 1.0;
    double zero = 0.0;
    for (int32_t i = 50; i < 100; ++i) zero += s.leakTemplate[i] / 50.0;
    std::vector<double> main(kPoints), leak(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
      leak[i] = g * (s.leakTemplate[i] - zero) / 0.25 / 3200.0;
      main[i] = g * s.mainTemplate[i] / 3200.0 - leak[i];
    }
    return {main, leak};
  }

  // The emulated input returns the output a few samples late: the lag at
  // which the values fit, checked from there on.
  static void ExpectFits(const std::vector<float>& got, const std::vector<double>& want, bool emulated,
                         const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    const double tolerance = 2.0 / 3200.0;
    int32_t bestLag = -1;
    for (int32_t lag = 0; lag <= (emulated ? 4 : 0) && bestLag < 0; ++lag) {
      bool fits = true;
      for (size_t i = static_cast<size_t>(lag); i < got.size() && fits; ++i) {
        fits = std::fabs(got[i] - want[i - static_cast<size_t>(lag)]) <= tolerance;
      }
      if (fits) bestLag = lag;
    }
    EXPECT_GE(bestLag, 0) << what << ": got[150] " << got[150] << " want[150] " << want[150];
  }

  std::unique_ptr<TestPool_Stim> pool_;
  std::vector<Shown> shown_;
  bool emulated_ = false;
  int32_t device_ = -1;
  int32_t savedAdc_ = 0, savedDac_ = 0;
  InterfaceType savedType_ = InterfaceType::None;
};

class SeriesFileTest : public SeriesFixture, public ::testing::WithParamInterface<Road> {};

TEST_P(SeriesFileTest, TenSweepsWithLeaksAreStoredAndReadBackAsAcquired) {
  const bool emulated = GetParam().emulated;
  if (emulated) OpenEmulatedInterface();
  TreeNode sequence = LoadPool();
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, !emulated));
  EXPECT_TRUE(SeriesRunning_StimRun());
  RunToTheEnd(emulated);
  EXPECT_FALSE(SeriesRunning_StimRun());
  ASSERT_EQ(static_cast<int32_t>(shown_.size()), kSweeps);
  for (int32_t n = 1; n <= kSweeps; ++n) {
    const Shown& s = shown_[static_cast<size_t>(n - 1)];
    EXPECT_EQ(s.sweepNumber, n);
    // The step of sweep n, as played.
    EXPECT_NEAR(s.mainTemplate[150] / 3200.0, 0.05 + 0.01 * (n - 1), 1.0 / 3200.0) << n;
    if (n > 1) {
      EXPECT_GE(s.time - shown_[static_cast<size_t>(n - 2)].time, kSweepInterval - 1e-3) << n;
    }
    ASSERT_EQ(s.traces.size(), 2u) << n;
    const std::vector<std::vector<double>> want = Expected(s, emulated);
    ExpectFits(s.traces[0], want[0], emulated, "memory main " + std::to_string(n));
    ExpectFits(s.traces[1], want[1], emulated, "memory leak " + std::to_string(n));
  }

  const std::string dat = Path("Cell.dat");
  CloseFiles_FileIO(false);
  ASSERT_FALSE(h().dataFile.open);
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, 1), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), kSweeps);
  // The frozen copy of the sequence came back with the data set.
  ASSERT_GE(Entries_Tree(h().stimRoot), 1);
  const StimulationRecord& copy = *AsStimulation_Stim(Get_Tree(h().stimRoot, 1));
  EXPECT_STREQ(copy.entryName, "IV");
  EXPECT_EQ(copy.numberLeaks, 2);
  for (int32_t n = 1; n <= kSweeps; ++n) {
    TreeNode sweep = Get_Tree(series, n);
    ASSERT_EQ(Entries_Tree(sweep), 2) << n;
    const std::vector<std::vector<double>> want = Expected(shown_[static_cast<size_t>(n - 1)], emulated);
    for (int32_t k = 1; k <= 2; ++k) {
      TreeNode trace = Get_Tree(sweep, k);
      PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
      ASSERT_TRUE(LoadRawTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, t.dataPoints, 0, true, true));
      const std::vector<float> loaded(t.samples, t.samples + t.loadedPoints);
      DeallocateTrace_DataFile(trace);
      const std::string what = "sweep " + std::to_string(n) + " trace " + std::to_string(k);
      ExpectFits(loaded, want[static_cast<size_t>(k - 1)], emulated, "reopened " + what);
      const std::vector<float>& acquired = shown_[static_cast<size_t>(n - 1)].traces[static_cast<size_t>(k - 1)];
      const std::vector<double> read = acqtest::FileSamples(dat, t);
      ASSERT_EQ(read.size(), acquired.size()) << what;
      for (size_t i = 0; i < read.size(); ++i) {
        ASSERT_NEAR(read[i], acquired[i], 1.0 / 3200.0) << what << " sample " << i;
        ASSERT_NEAR(loaded[i], acquired[i], 1.0 / 3200.0) << what << " sample " << i;
      }
    }
  }
}

// A trace list whose first trace count is bound to the traces of AD-2: at
// the zuzev start the trace recorded on AD-2 takes that place and the trace
// of AD-1 the next free one, as when the data file is read back; the stored
// trace numbers of the set-up stay.
int32_t BoundTraceList(StrRef key, int32_t index) {
  if (key.view() == "ShownTraces") return 16;
  if (index != 1) return 0;
  if (key.view() == "TcKind") return static_cast<int32_t>(TcKind::Adc);
  return key.view() == "TcEnumerator" ? 2 : 0;
}

TEST_F(SeriesFixture, TracesTakeTheirPlaceInTheTraceListByKind) {
  // Both inputs scaled one unit per AD unit, whatever ran before.
  struct Inputs {
    DigitizerChannel ad[2] = {IO_Digitizer.ad[1], IO_Digitizer.ad[2]};
    double units[2] = {AdcUnitsPerVolt_JVTBase[1], AdcUnitsPerVolt_JVTBase[2]};
    ~Inputs() {
      for (int32_t i = 0; i < 2; ++i) {
        IO_Digitizer.ad[i + 1] = ad[i];
        AdcUnitsPerVolt_JVTBase[i + 1] = units[i];
      }
    }
  } saved;
  for (int32_t i = 1; i <= 2; ++i) {
    IO_Digitizer.ad[i].scale = 1.0;
    AdcUnitsPerVolt_JVTBase[i] = 1.0;
  }
  Services_DialogUt services{};
  services.setupValue = BoundTraceList;
  InstallServices_DialogUt(services);
  TreeNode sequence = LoadPool(1e-4, 100, 1, 0, [](TestPool_Stim& pool) {
    AsChannel_Stim(pool.Channel(1, 1))->adcChannel = 1;
    StimChannelRecord& second = pool.AddChannel(pool.Sequence(1));
    second.linkedChannel = 1;
    second.adcChannel = 2;
    second.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
    second.storeTrace = true;
    second.compression = 1;
    pool.AddSegment(pool.Channel(1, 2), 0.0, 0.01);
    pool.AddSegment(pool.Channel(1, 2), 0.0, 0.01);
    AsStimulation_Stim(pool.Sequence(1))->actualAdcChannels = 2;
  });
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  TreeNode sweep = AqDescr_StimRun.CurrentSweep;
  ASSERT_NE(sweep, nullptr);
  ASSERT_EQ(Entries_Tree(sweep), 2);
  const PulsedTrace& ad1 = *static_cast<const PulsedTrace*>(Get_Tree(sweep, 1));
  const PulsedTrace& ad2 = *static_cast<const PulsedTrace*>(Get_Tree(sweep, 2));
  EXPECT_EQ(ad1.traceCount, 1);
  EXPECT_EQ(ad2.traceCount, 2);
  EXPECT_EQ(ad2.displaySlot, 1);
  EXPECT_EQ(ad1.displaySlot, 2);
  RunToTheEnd(false);
  EXPECT_EQ(shown_.size(), 1u);
  acqtest::InstallTraceList(true);
}

// A channel that keeps its averaged leak ("Store Avg.") in a sequence
// without leak pulses: the sweep holds its trace alone and reaches the file
// (an empty leak trace could not be stored and took the sweep with it).
TEST_F(SeriesFixture, ASequenceWithoutLeakPulsesStoresItsSweep) {
  TreeNode sequence = LoadPool(1e-4, 100, 2, 0);
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  RunToTheEnd(false);
  EXPECT_FALSE(acqtest::NotebookHas("Storing traces failed."));
  ASSERT_EQ(shown_.size(), 2u);
  CloseFiles_FileIO(false);
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, 1), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), 2);
  for (int32_t n = 1; n <= 2; ++n) {
    TreeNode sweep = Get_Tree(series, n);
    ASSERT_EQ(Entries_Tree(sweep), 1) << n;
    PulsedTrace& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
    EXPECT_EQ(t.dataKind & Leak_DataKind, 0) << n;
    EXPECT_EQ(t.dataPoints, 200) << n;
  }
}

// A sweep that would pass the data file's limit (lowered here) stops the
// series with its notebook line before anything of it is written; the sweep
// before it stays in the file.
TEST_F(SeriesFixture, ASweepPastTheFileLimitStopsTheSeriesAndKeepsTheSweepsBefore) {
  TreeNode sequence = LoadPool(1e-4, 100, 3, 0);
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  // Room for one sweep of 200 int16 points behind the header.
  SetFileLimit_DataFile(kSize_BundleHeader + 400 + 100);
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  RunToTheEnd(false);
  SetFileLimit_DataFile(0);
  EXPECT_TRUE(acqtest::NotebookHas(LimitStop_DataFile));
  State_StimBase.runStatus = RunStatus::Run;
  CloseFiles_FileIO(false);
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, 1), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), 1);
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, 1), 1));
  EXPECT_EQ(t.dataPoints, 200);
  EXPECT_EQ(t.dataOffset, kSize_BundleHeader);
}

// The program quitting in the middle of a sweep does not wait for the rest
// of it: the sweep keeps the samples that had arrived.
TEST_F(SeriesFixture, AQuitKeepsWhatHadArrivedOfTheSweepUnderWay) {
  TreeNode sequence = LoadPool(1e-4, 100, 2, 0);
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  // Half of the first sweep's 200 samples have come.
  for (int32_t poll = 0; poll < 10; ++poll) {
    virtualNow += 1e-3;
    ASSERT_TRUE(PollSeries_StimRun(false));
  }
  State_StimBase.runStatus = RunStatus::Quit;
  PollSeries_StimRun(true);
  State_StimBase.runStatus = RunStatus::Run;
  EXPECT_FALSE(SeriesRunning_StimRun());
  CloseFiles_FileIO(false);
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, 1), 1);
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(Entries_Tree(series), 1);
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, 1), 1));
  EXPECT_GE(t.dataPoints, 90);
  EXPECT_LT(t.dataPoints, 200);
}

// A series polled one sample at a time keeps every sample at its place: the
// stored trace follows the stimulus sample by sample (the model cell's share
// of it), not only the last value polled.
TEST_F(SeriesFixture, SlowAcquisitionStoresEveryPolledSample) {
  OpenEmulatedInterface();
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  State_StimBase.allowSlowAq = true;
  TreeNode sequence = LoadPool(1.0, 3, 1, 0);
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, false));
  ASSERT_TRUE(AqDescr_StimRun.SlowAq);
  const double started = EmulatedClock();
  RunToTheEnd(true);
  State_StimBase.allowSlowAq = false;
  ASSERT_EQ(shown_.size(), 1u);
  const Shown& s = shown_[0];
  ASSERT_EQ(s.traces.size(), 1u);
  const std::vector<float>& got = s.traces[0];
  ASSERT_EQ(got.size(), 6u);
  // One sample per second: the sweep took its six seconds.
  EXPECT_GE(EmulatedClock() - started, 6.0);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i], kGain * s.mainTemplate[i] / 3200.0, 2.0 / 3200.0) << "sample " << i;
  }
  EXPECT_NEAR(got[1], 0.0, 2.0 / 3200.0);
  EXPECT_NEAR(got[4], kGain * 0.05, 2.0 / 3200.0);
}

// Slow acquisition of more than sixteen inputs: the sixteen AD inputs of a
// two-rack interface and a multiplexed input make seventeen list entries,
// each polled into its own trace, and the stimulated input still holds its
// response.
TEST_F(SeriesFixture, SlowAcquisitionOfSeventeenInputsStoresEveryTrace) {
  OpenEmulatedInterface(InterfaceType::Kyv3200, 2);
  NumberAdcChannels_JVTBase = 18;
  Services_DialogUt traceList{};
  traceList.setupValue = [](StrRef key, int32_t) { return key.view() == "ShownTraces" ? 20 : 0; };
  InstallServices_DialogUt(traceList);
  const DigitizerChannels digitizer = IO_Digitizer;
  double units[kAdcChannels_JVTBase];
  std::copy(AdcUnitsPerVolt_JVTBase, AdcUnitsPerVolt_JVTBase + kAdcChannels_JVTBase, units);
  for (int32_t i = 1; i < kAdChannels_Digitizer; ++i) {
    AdcUnitsPerVolt_JVTBase[i] = 3200.0;
    IO_Digitizer.ad[i].scale = 1.0;
    IO_Digitizer.ad[i].offset = 0.0;
  }
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  State_StimBase.allowSlowAq = true;
  TreeNode sequence = LoadPool(1.0, 3, 1, 0, [](TestPool_Stim& pool) {
    for (int32_t n = 2; n <= 17; ++n) {
      StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
      c.linkedChannel = 1;
      c.adcChannel = static_cast<int16_t>(n <= 16 ? n - 1 : 17);
      c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
      c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
      c.storeTrace = true;
      c.compression = 1;
      pool.AddSegment(pool.Channel(1, n), 0.0, 3.0);
      pool.AddSegment(pool.Channel(1, n), 0.0, 3.0);
    }
  });
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  const bool started = StartSeries_StimRun(sequence, label, false);
  if (started) RunToTheEnd(true);
  IO_Digitizer = digitizer;
  std::copy(std::begin(units), std::end(units), AdcUnitsPerVolt_JVTBase);
  State_StimBase.allowSlowAq = false;
  ASSERT_TRUE(started);
  EXPECT_EQ(AsStimulation_Stim(sequence)->actualAdcChannels, 17);
  ASSERT_EQ(shown_.size(), 1u);
  const Shown& s = shown_[0];
  ASSERT_EQ(s.traces.size(), 17u);
  for (const std::vector<float>& t : s.traces) EXPECT_EQ(t.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(s.traces[0][i], kGain * s.mainTemplate[i] / 3200.0, 2.0 / 3200.0) << "sample " << i;
  }
  EXPECT_NEAR(s.traces[0][4], kGain * 0.05, 2.0 / 3200.0);
}

// A running average with a sweep interval repeats the sweep at that
// interval, not at once, and shows the sweep once, when the last
// repetition is in.
TEST_F(SeriesFixture, AveragedRepetitionsKeepTheSweepInterval) {
  TreeNode sequence = LoadPool(1e-4, 100, 1, 0);
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  InstallRunningAverage_StimRun([] { return 3; });
  char label[32] = "";
  const bool started = StartSeries_StimRun(sequence, label, true);
  InstallRunningAverage_StimRun(nullptr);
  ASSERT_TRUE(started);
  const double begin = virtualNow;
  RunToTheEnd(false);
  EXPECT_EQ(AverageCount_TraceBuffer(), 3);
  EXPECT_GE(virtualNow - begin, 2 * kSweepInterval) << "three repetitions a sweep interval apart";
  EXPECT_LT(virtualNow - begin, 3 * kSweepInterval);
  ASSERT_EQ(shown_.size(), 1u);
  ASSERT_EQ(shown_[0].traces.size(), 1u);
  const std::vector<float>& got = shown_[0].traces[0];
  ASSERT_EQ(got.size(), 200u);
  EXPECT_NEAR(got[150], 0.05, 1e-6) << "the mean of equal repetitions";
}

// A slow series waiting for its trigger takes no sample and steps no output
// while the trigger stays away, however long; the trigger's arrival is its
// first sample, and the others follow a sample interval apart, each at its
// place.
TEST_F(SeriesFixture, SlowAcquisitionWaitsForItsTrigger) {
  OpenEmulatedInterface();
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
  State_StimBase.allowSlowAq = true;
  TreeNode sequence = LoadPool(1.0, 3, 1, 0, [](TestPool_Stim& pool) {
    AsStimulation_Stim(pool.Sequence(1))->triggerMode = 2;
  });
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  static bool waiting = false;
  RunHooks_StimRun hooks{};
  hooks.waitingForTrigger = [](bool w) { waiting = w; };
  InstallRunHooks_StimRun(hooks);
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, false));
  State_StimBase.allowSlowAq = false;
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  ASSERT_TRUE(d.SlowAq);
  for (int32_t poll = 0; poll < 10000; ++poll) {
    AdvanceClock_EmuClock(1'000'000);
    ASSERT_TRUE(PollSeries_StimRun(false)) << "poll " << poll;
  }
  EXPECT_TRUE(d.TriggerPending) << "ten seconds without a trigger";
  EXPECT_TRUE(waiting) << "the Control window tells the wait";
  EXPECT_EQ(d.SlowSampleCount, 0);
  EXPECT_TRUE(shown_.empty());
  const double triggered = EmulatedClock();
  Trigger_JvtEmu(device_);
  RunToTheEnd(true);
  InstallRunHooks_StimRun({});
  EXPECT_FALSE(d.TriggerPending);
  EXPECT_FALSE(waiting);
  ASSERT_EQ(shown_.size(), 1u);
  const Shown& s = shown_[0];
  ASSERT_EQ(s.traces.size(), 1u);
  const std::vector<float>& got = s.traces[0];
  ASSERT_EQ(got.size(), 6u);
  // Six samples a second apart from the trigger on, not from the start.
  EXPECT_GE(EmulatedClock() - triggered, 5.0);
  EXPECT_LT(EmulatedClock() - triggered, 7.5);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i], kGain * s.mainTemplate[i] / 3200.0, 2.0 / 3200.0) << "sample " << i;
  }
  EXPECT_NEAR(got[4], kGain * 0.05, 2.0 / 3200.0);
}

// A build instruction that switches the recording mode at a segment: the
// series takes the switch (the digital word goes out on its switching
// output, with the amplifier's switch words at the segment's first sample);
// two channels asking for a switch are refused with the reason.
int32_t switchIndex = -1;
bool SwitchWords(bool, int16_t* words, int32_t index, int32_t length, StrVar) {
  switchIndex = index;
  std::fill(words, words + length, int16_t{0});
  words[index] = 0x0F0F;
  return true;
}

TEST_F(SeriesFixture, ASeriesTakesTheModeSwitchItsBuildInstructionAsks) {
  Hooks_StimGen hooks{};
  hooks.modeSwitch = SwitchWords;
  InstallHooks_StimGen(hooks);
  auto wordOutput = [](int32_t instructions) {
    return [instructions](TestPool_Stim& pool) {
      StimChannelRecord& word = pool.AddChannel(pool.Sequence(1));
      word.linkedChannel = 2;
      word.stimOutputKind = static_cast<uint8_t>(StimOutputKind::DigitalWord);
      pool.AddSegment(pool.Channel(1, 2), 0.0, 0.01);
      pool.AddSegment(pool.Channel(1, 2), 0.0, 0.01);
      std::snprintf(AsChannel_Stim(pool.Channel(1, 1))->buildInstruction, 16, "VC-SWITCH=2");
      if (instructions > 1) std::snprintf(word.buildInstruction, sizeof word.buildInstruction, "CC-SWITCH=1");
    };
  };
  switchIndex = -1;
  TreeNode sequence = LoadPool(1e-4, 100, 1, 0, wordOutput(1));
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  EXPECT_EQ(AqDescr_StimRun.ModeSwitchSegment, 2);
  EXPECT_EQ(AqDescr_StimRun.ModeSwitchChannel, 0);
  EXPECT_EQ(switchIndex, 100);
  const int16_t* list = AqDescr_StimRun.DacList;
  const int16_t* at = std::find(list, list + 2, int16_t{9});
  ASSERT_NE(at, list + 2) << "the word goes out on the switching output";
  const int16_t* words = AqDescr_StimRun.DacBufferList[at - list];
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words[100], 0x0F0F);
  State_Amplifier.recordingMode = RecordingMode::CClamp;
  RunToTheEnd(false);
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell) << "the switch to voltage clamp took effect";

  acqtest::Notebook().clear();
  TreeNode twice = LoadPool(1e-4, 100, 1, 0, wordOutput(2));
  ASSERT_NE(twice, nullptr);
  EXPECT_FALSE(StartSeries_StimRun(twice, label, true));
  EXPECT_TRUE(acqtest::NotebookHas("only one channel can have switch instruction"));
  InstallHooks_StimGen(Hooks_StimGen{});
}

INSTANTIATE_TEST_SUITE_P(Roads, SeriesFileTest,
                         ::testing::Values(Road{"simulated", false}, Road{"emulated_model_cell", true}));

struct DisplayCalls {
  std::vector<TreeNode> selected, drawn;
  std::vector<bool> afterSweep;  // its last-sweep flag
  bool shownAlready = false;
};
DisplayCalls* calls = nullptr;

// Each finished sweep is selected, drawn unless chunk-wise acquisition has
// shown it, and handed to the after-sweep steps, the last one as such; the
// series counts the sweeps shown, and each sweep's timer runs from the run
// state's timer start.
TEST_F(SeriesFixture, EveryFinishedSweepIsShownOnce) {
  for (const bool shownAlready : {false, true}) {
    SCOPED_TRACE(shownAlready);
    DisplayCalls seen;
    seen.shownAlready = shownAlready;
    calls = &seen;
    DisplayHooks_StimRun hooks{};
    hooks.selectSweep = [](TreeNode, TreeNode, TreeNode sweep) { calls->selected.push_back(sweep); };
    hooks.shownAlready = [] { return calls->shownAlready; };
    hooks.displayOnlineSweep = [](TreeNode, TreeNode series, TreeNode sweep) {
      EXPECT_EQ(static_cast<PulsedSeries*>(series)->numberOfSweeps, static_cast<PulsedSweep*>(sweep)->sweepCount);
      calls->drawn.push_back(sweep);
    };
    hooks.afterSweep = [](bool last) { calls->afterSweep.push_back(last); };
    InstallDisplayHooks_StimRun(hooks);
    State_StimBase.timerStart = 990.0;
    TreeNode sequence = LoadPool();
    ASSERT_NE(sequence, nullptr);
    if (!h().dataFile.open) {
      ASSERT_TRUE(CreateDataSet("Cell.dat"));
    }
    char label[32] = "";
    ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
    TreeNode series = AqDescr_StimRun.CurrentSeries;
    RunToTheEnd(false);
    ASSERT_EQ(Entries_Tree(series), kSweeps);
    std::vector<TreeNode> sweeps;
    for (int32_t n = 1; n <= kSweeps; ++n) {
      sweeps.push_back(Get_Tree(series, n));
      const PulsedSweep& w = *static_cast<const PulsedSweep*>(Get_Tree(series, n));
      EXPECT_NEAR(w.timer, w.time - 990.0, 1e-9) << n;
      EXPECT_GT(w.timer, 10.0) << n;
    }
    // Each zuzev start selects its sweep as well: the sweeps in turn.
    seen.selected.erase(std::unique(seen.selected.begin(), seen.selected.end()), seen.selected.end());
    EXPECT_EQ(seen.selected, sweeps);
    EXPECT_EQ(seen.drawn, shownAlready ? std::vector<TreeNode>{} : sweeps);
    std::vector<bool> lastFlags(kSweeps, false);
    lastFlags.back() = true;
    EXPECT_EQ(seen.afterSweep, lastFlags);
    State_StimBase.timerStart = 0.0;
    calls = nullptr;
  }
}

// A channel that holds its last segment leaves the step of the last sweep as
// the new holding of its output; without it the holding stays.
TEST_F(SeriesFixture, HoldLastSegmentLeavesTheLastStepAsTheHolding) {
  const bool clamp = State_Amplifier.clampActive;
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold);
    TreeNode sequence = LoadPool();
    ASSERT_NE(sequence, nullptr);
    AsChannel_Stim(Child_Stim(sequence, 1))->holdLastSeg = hold;
    if (!h().dataFile.open) {
      ASSERT_TRUE(CreateDataSet("Cell.dat"));
    }
    State_Amplifier.lastVHold = -0.06;
    State_Amplifier.clampActive = false;  // no amplifier to put the holding out
    char label[32] = "";
    ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
    RunToTheEnd(false);
    EXPECT_NEAR(State_Amplifier.lastVHold, hold ? 0.05 + 0.01 * (kSweeps - 1) : -0.06, 1e-6);
  }
  State_Amplifier.clampActive = clamp;
}

enum class Ending { KilledAfterSweep, KilledInNextSweep, Stopped, BrokenInNextSweep };

struct EndCase {
  const char* name;
  Ending ending;
  int32_t afterSweep;  // k: sweeps 1..k are finished when the series ends
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndingTest : public SeriesFixture, public ::testing::WithParamInterface<EndCase> {};

// With "FileFlush" 2 every finished sweep is appended to the data set at
// once: a program killed after sweep k, or while sweep k + 1 was being
// acquired, a series stopped after sweep k or broken off within sweep k + 1,
// leaves a data set that opens with sweeps 1..k, each as acquired.
TEST_P(EndingTest, TheDataSetOpensWithEveryFinishedSweep) {
  const EndCase& c = GetParam();
  Settings_Setup.FileFlush = 2;
  int fds[2] = {-1, -1};
  pid_t child = -1;
  const bool killed = c.ending == Ending::KilledAfterSweep || c.ending == Ending::KilledInNextSweep;
  if (killed) {
    ASSERT_EQ(pipe(fds), 0);
    child = fork();
    ASSERT_GE(child, 0);
  }
  if (child <= 0) {
    // The acquiring program: in the child when it is to be killed.
    TreeNode sequence = LoadPool();
    bool ok = sequence != nullptr && CreateDataSet("Cell.dat");
    char label[32] = "";
    ok = ok && StartSeries_StimRun(sequence, label, true);
    bool told = false;
    for (int32_t poll = 0; ok && poll < 100000 && !told; ++poll) {
      virtualNow += 1e-3;
      const bool done = static_cast<int32_t>(shown_.size()) >= c.afterSweep;
      bool ready = done;
      if (c.ending == Ending::KilledInNextSweep || c.ending == Ending::BrokenInNextSweep) {
        ready = done && AqDescr_StimRun.SweepNumber == c.afterSweep + 1 && AqRunning_StimRun &&
                AqDescr_StimRun.Kind == ZuzevKind::Main;
      }
      if (ready && c.ending == Ending::Stopped) {
        PollSeries_StimRun(true);
        told = true;
      } else if (ready && c.ending == Ending::BrokenInNextSweep) {
        // A break in the middle of the zuzev: the sweep is not kept.
        State_StimBase.runStatus = RunStatus::Break;
        told = !PollSeries_StimRun(false);
        State_StimBase.runStatus = RunStatus::Run;
        EXPECT_FALSE(SeriesRunning_StimRun());
      } else if (ready) {
        const char word = 'k';
        told = write(fds[1], &word, 1) == 1;
        for (;;) pause();
      } else {
        ok = PollSeries_StimRun(false);
      }
    }
    if (child == 0) _exit(1);  // never told: the parent sees no word
    ASSERT_TRUE(told);
    ASSERT_EQ(static_cast<int32_t>(shown_.size()), c.afterSweep);
    CloseFiles_FileIO(false);
  } else {
    close(fds[1]);
    char word = 0;
    const bool told = read(fds[0], &word, 1) == 1;
    close(fds[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(told) << "the series never reached sweep " << c.afterSweep;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  TreeNode group = Get_Tree(h().pulsedRoot, 1);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 1);
  TreeNode series = Get_Tree(group, 1);
  ASSERT_EQ(Entries_Tree(series), c.afterSweep);
  const std::string dat = Path("Cell.dat");
  for (int32_t n = 1; n <= c.afterSweep; ++n) {
    TreeNode sweep = Get_Tree(series, n);
    ASSERT_EQ(Entries_Tree(sweep), 2) << n;
    // The leak trace holds the step of sweep n scaled to the main pulse.
    TreeNode trace = Get_Tree(sweep, 2);
    PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
    ASSERT_TRUE(LoadRawTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, t.dataPoints, 0, true, true));
    ASSERT_EQ(t.loadedPoints, kPoints) << n;
    const std::vector<float> loaded(t.samples, t.samples + t.loadedPoints);
    DeallocateTrace_DataFile(trace);
    EXPECT_NEAR(loaded[150], 0.05 + 0.01 * (n - 1), 2.0 / 3200.0) << n;
    EXPECT_NEAR(loaded[50], 0.0, 2.0 / 3200.0) << n;
    const std::vector<double> read = acqtest::FileSamples(dat, t);
    ASSERT_EQ(read.size(), loaded.size()) << n;
    for (size_t i = 0; i < read.size(); ++i) ASSERT_NEAR(read[i], loaded[i], 1e-6) << n << " " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingTest,
                         ::testing::Values(EndCase{"killed_after_sweep_3", Ending::KilledAfterSweep, 3},
                                           EndCase{"killed_in_sweep_5", Ending::KilledInNextSweep, 4},
                                           EndCase{"stopped_after_sweep_6", Ending::Stopped, 6},
                                           EndCase{"break_in_sweep_3", Ending::BrokenInNextSweep, 2}));

struct FaultCase {
  const char* name;
  JvtEmuFault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

int32_t breaks = 0;

class InterfaceFaultTest : public SeriesFixture, public ::testing::WithParamInterface<FaultCase> {};

// An interface that fails while a sweep is acquired ends the series: the
// scientist is told in an alert and in the notebook, the Control window goes
// to break, the sweeps acquired before stay in the data set and the program
// does not wait for samples that can no longer come.
TEST_P(InterfaceFaultTest, AFailingInterfaceIsToldAndBreaksTheRun) {
  OpenEmulatedInterface();
  breaks = 0;
  RunHooks_StimRun hooks{};
  hooks.setBreak = [] {
    ++breaks;
    State_StimBase.runStatus = RunStatus::Break;
  };
  InstallRunHooks_StimRun(hooks);
  State_StimBase.runStatus = RunStatus::Run;
  TreeNode sequence = LoadPool();
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, false));
  TreeNode series = AqDescr_StimRun.CurrentSeries;
  bool faulted = false;
  int32_t pollsAfterFault = 0;
  for (int32_t poll = 0; poll < 100000; ++poll) {
    AdvanceClock_EmuClock(1'000'000);
    if (!faulted && shown_.size() == 2 && AqDescr_StimRun.SweepNumber == 3 && AqRunning_StimRun) {
      SetFault_JvtEmu(device_, GetParam().fault, true);
      faulted = true;
    }
    if (faulted) ++pollsAfterFault;
    if (!PollSeries_StimRun(false)) break;
  }
  SetFault_JvtEmu(device_, GetParam().fault, false);
  ASSERT_TRUE(faulted);
  EXPECT_FALSE(SeriesRunning_StimRun());
  EXPECT_LT(pollsAfterFault, 100) << "the run waited for samples that could not come";
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(State_StimBase.runStatus, RunStatus::Break);
  ASSERT_EQ(Asked_Responder().size(), 1u) << "one alert";
  const std::string told = Asked_Responder().front().texts.back();
  EXPECT_FALSE(told.empty());
  EXPECT_TRUE(acqtest::NotebookHas(told)) << "the notebook keeps what the alert said";
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_EQ(Entries_Tree(series), 2) << "the broken sweep is not kept";
  InstallRunHooks_StimRun({});
  State_StimBase.runStatus = RunStatus::Run;
}

INSTANTIATE_TEST_SUITE_P(Faults, InterfaceFaultTest,
                         ::testing::Values(FaultCase{"input_overflow", JvtEmuFault::Overflow},
                                           FaultCase{"link_lost", JvtEmuFault::LinkLost}));

struct RunCalls {
  std::vector<std::string> events;
  std::vector<std::pair<int32_t, int32_t>> solutions;
  int32_t selections = 0;
  bool refuseSolution = false;
};
RunCalls* runCalls = nullptr;

// The first zuzev of a series writes "Execute Series: " and the sequence's
// name to the event log when "WriteEvents" is on; every zuzev selects its
// sweep in the Replay window and adds the sweep's solutions; a solution that
// cannot be added stops the start.
TEST_F(SeriesFixture, EveryZuzevStartSelectsItsSweepAndAddsItsSolutions) {
  const bool events = Settings_Setup.WriteEvents;
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    RunCalls seen;
    seen.refuseSolution = refuse;
    runCalls = &seen;
    RunHooks_StimRun hooks{};
    hooks.writeEvent = [](StrRef text) { runCalls->events.emplace_back(text.view()); };
    hooks.addSolution = [](int32_t internal, int32_t external) {
      runCalls->solutions.emplace_back(internal, external);
      return !runCalls->refuseSolution;
    };
    InstallRunHooks_StimRun(hooks);
    DisplayHooks_StimRun display{};
    display.selectSweep = [](TreeNode, TreeNode, TreeNode) { ++runCalls->selections; };
    display.displayOnlineSweep = RememberSweep;
    InstallDisplayHooks_StimRun(display);
    Settings_Setup.WriteEvents = true;
    Settings_Setup.ShowSol = 1;
    Settings_Setup.IntSols[0] = 3;
    Settings_Setup.ExtSols[0] = 7;
    TreeNode sequence = LoadPool();
    ASSERT_NE(sequence, nullptr);
    if (!h().dataFile.open) {
      ASSERT_TRUE(CreateDataSet("Cell.dat"));
    }
    char label[32] = "";
    shown_.clear();
    const bool started = StartSeries_StimRun(sequence, label, true);
    if (refuse) {
      EXPECT_FALSE(started);
      EXPECT_FALSE(SeriesRunning_StimRun());
      EXPECT_EQ(AqDescr_StimRun.PoolSequence, nullptr);
      EXPECT_TRUE(seen.events.empty());
      EXPECT_EQ(seen.solutions.size(), 1u);
    } else {
      ASSERT_TRUE(started);
      RunToTheEnd(false);
      ASSERT_EQ(static_cast<int32_t>(shown_.size()), kSweeps);
      // One main pulse and two leak pulses per sweep.
      EXPECT_EQ(seen.events, std::vector<std::string>{"Execute Series: IV"});
      const std::vector<std::pair<int32_t, int32_t>> pairs(3 * kSweeps, {3, 7});
      EXPECT_EQ(seen.solutions, pairs);
      EXPECT_EQ(seen.selections, 3 * kSweeps + kSweeps) << "each zuzev start and each finished sweep";
    }
    runCalls = nullptr;
  }
  InstallRunHooks_StimRun({});
  Settings_Setup.WriteEvents = events;
  Settings_Setup.IntSols[0] = Settings_Setup.ExtSols[0] = 0;
}

struct MonitorCase {
  const char* name;
  int16_t currentIn, voltageIn;
  bool clipping;  // the YMP5/16 board reports clipping
  uint16_t mainKind;
};

void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

class MonitorTest : public SeriesFixture, public ::testing::WithParamInterface<MonitorCase> {};

// A trace recorded from the amplifier's current or voltage monitor is marked
// as such, in memory and in the data set; a current monitor of a board that
// clipped during the sweep is marked as clipped. Leak traces keep only their
// leak mark.
TEST_P(MonitorTest, MonitorTracesCarryTheirKindAndClipping) {
  const MonitorCase& c = GetParam();
  const uint8_t kind = State_StimBase.amplifierKind;
  const int16_t currentIn = Settings_Setup.CurrentIn, voltageIn = Settings_Setup.VoltageIn;
  Settings_Setup.CurrentIn = c.currentIn;
  Settings_Setup.VoltageIn = c.voltageIn;
  if (c.clipping) {
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
    BoardHooks_Ymp5n boards{};
    boards.boards = [] { return int32_t{1}; };
    boards.activeBoard = [] { return int32_t{0}; };
    boards.board = [](int32_t index, Y5BoardView& view) {
      if (index != 0) return false;
      view = Y5BoardView{};
      view.imon = 0;
      view.stimDac = 0;
      view.clipping = true;
      return true;
    };
    InstallBoardHooks_Ymp5n(boards);
  }
  TreeNode sequence = LoadPool();
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  TreeNode series = AqDescr_StimRun.CurrentSeries;
  RunToTheEnd(false);
  ASSERT_EQ(Entries_Tree(series), kSweeps);
  CloseFiles_FileIO(false);
  InstallBoardHooks_Ymp5n({});
  State_StimBase.amplifierKind = kind;
  Settings_Setup.CurrentIn = currentIn;
  Settings_Setup.VoltageIn = voltageIn;
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  series = Get_Tree(Get_Tree(h().pulsedRoot, 1), 1);
  for (int32_t n = 1; n <= kSweeps; ++n) {
    TreeNode sweep = Get_Tree(series, n);
    ASSERT_EQ(Entries_Tree(sweep), 2);
    const uint16_t monitorBits = CurrentMon_DataKind | VoltageMon_DataKind | Clipping_DataKind;
    EXPECT_EQ(static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->dataKind & monitorBits, c.mainKind) << n;
    EXPECT_EQ(static_cast<PulsedTrace*>(Get_Tree(sweep, 2))->dataKind & (monitorBits | Leak_DataKind), Leak_DataKind)
        << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, MonitorTest,
    ::testing::Values(MonitorCase{"plain_input", 15, 14, false, 0},
                      MonitorCase{"current_monitor", 0, 14, false, CurrentMon_DataKind},
                      MonitorCase{"voltage_monitor", 15, 0, false, VoltageMon_DataKind},
                      MonitorCase{"clipping_current_monitor", 0, 14, true, CurrentMon_DataKind | Clipping_DataKind}));

// A high-throughput sequence of sequential sweeps on a rack of two boards
// behind a three-position selector with position 2 switched off: each sweep
// runs at positions 1 and 3 and the data set holds one sweep per sweep of
// the sequence with the traces of all four probes, main traces first; the
// stored sequence has a channel per probe and the pool its one channel.
TEST_F(SeriesFixture, ASequentialSweepsTemplateRecordsEveryActiveProbeInOneSweep) {
  const uint8_t kind = State_StimBase.amplifierKind;
  const int16_t boards = Settings_Setup.AmplBoards, probes = Settings_Setup.Probes;
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.Probes = 3;
  twoboardrack::Install_TwoBoardRack();
  InitModule_ProbeSelector();
  Setup_ProbeSelector();
  for (int32_t b = 0; b < 2; ++b) SetProbeActive_ProbeSelector(b, 2, false);
  // Moving the boards rescales the inputs from their configured factors.
  const auto theo0 = Settings_Setup.AdcTheo[0], theo1 = Settings_Setup.AdcTheo[1];
  Settings_Setup.AdcTheo[0].factor = Settings_Setup.AdcTheo[1].factor = 1.0;
  Settings_Setup.AdcTheo[0].offset = Settings_Setup.AdcTheo[1].offset = 0.0;
  const int16_t voltageIn = Settings_Setup.VoltageIn, currentIn = Settings_Setup.CurrentIn;
  const int16_t holdOut = Settings_Setup.HoldOut;
  const DigitizerChannel input1 = IO_Digitizer.ad[1];
  const double units1 = AdcUnitsPerVolt_JVTBase[1];
  Settings_Setup.VoltageIn = 14;
  AdcUnitsPerVolt_JVTBase[1] = 1.0;
  IO_Digitizer.ad[1].scale = 1.0;
  TreeNode sequence = LoadPool();
  ASSERT_NE(sequence, nullptr);
  AsStimulation_Stim(sequence)->runKindMode = 1;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  TreeNode series = AqDescr_StimRun.CurrentSeries;
  RunToTheEnd(false);
  EXPECT_EQ(Count_Stim(sequence), 1) << "the pool shows its one channel again";
  EXPECT_EQ(Entries_Tree(series), kSweeps);
  CloseFiles_FileIO(false);
  InstallBoardHooks_Ymp5n({});
  State_StimBase.amplifierKind = kind;
  Settings_Setup.AmplBoards = boards;
  Settings_Setup.Probes = probes;
  Settings_Setup.AdcTheo[0] = theo0;
  Settings_Setup.AdcTheo[1] = theo1;
  Settings_Setup.VoltageIn = voltageIn;
  Settings_Setup.CurrentIn = currentIn;
  Settings_Setup.HoldOut = holdOut;
  IO_Digitizer.ad[1] = input1;
  AdcUnitsPerVolt_JVTBase[1] = units1;
  Settings_Setup.CurrentIn = currentIn;
  Settings_Setup.HoldOut = holdOut;
  IO_Digitizer.ad[1] = input1;
  AdcUnitsPerVolt_JVTBase[1] = units1;
  InitModule_ProbeSelector();
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  series = Get_Tree(Get_Tree(h().pulsedRoot, 1), 1);
  ASSERT_EQ(Entries_Tree(series), kSweeps);
  for (int32_t n = 1; n <= kSweeps; ++n) {
    TreeNode sweep = Get_Tree(series, n);
    ASSERT_EQ(Entries_Tree(sweep), 8) << n;
    const int32_t want[8] = {1, 2, 5, 6, 1, 2, 5, 6};
    const int32_t counts[8] = {1, 2, 5, 6, 7, 8, 11, 12};  // leak traces after the six probes
    for (int32_t k = 1; k <= 8; ++k) {
      const PulsedTrace& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, k));
      EXPECT_EQ(static_cast<int32_t>(t.amplIndex), want[k - 1]) << n << " " << k;
      EXPECT_EQ(t.traceCount, counts[k - 1]) << n << " " << k;
      EXPECT_EQ((t.dataKind & Leak_DataKind) != 0, k > 4) << n << " " << k;
      EXPECT_EQ(t.adChannel, (k - 1) % 4 + 1) << "the trace's channel of the stored sequence";
    }
  }
  TreeNode stored = Get_Tree(h().stimRoot, static_cast<PulsedSweep*>(Get_Tree(series, 1))->stimIndex);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(Count_Stim(stored), 4);
  for (int32_t n = 1; n <= 4; ++n) EXPECT_EQ(AsChannel_Stim(Child_Stim(stored, n))->dacChannel, (n - 1) % 2) << n;
}

std::vector<double>* playedLevels = nullptr;
void RememberPlayedLevels(TreeNode, TreeNode, TreeNode) {
  for (int32_t k = 0; k < 2; ++k) {
    const Slot_StimGen& slot = SlotTable_StimGen[k];
    playedLevels->push_back(slot.main != nullptr ? slot.main[150] / 3200.0 : -1.0);
  }
}

// A high-throughput sequence whose step comes from pool parameter 1: on a
// rack of two boards each probe plays its own bank (probe 1 bank 0, probe 2
// bank 1), and the data file's copy of the sequence holds for each probe's
// channel the level that channel was played with.
TEST_F(SeriesFixture, AProbesStoredSequenceHoldsTheParameterBankItWasPlayedFrom) {
  const uint8_t kind = State_StimBase.amplifierKind;
  const int16_t boards = Settings_Setup.AmplBoards, probes = Settings_Setup.Probes;
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.Probes = 3;
  twoboardrack::Install_TwoBoardRack();
  InitModule_ProbeSelector();
  Setup_ProbeSelector();
  for (int32_t b = 0; b < 2; ++b) {
    SetProbeActive_ProbeSelector(b, 2, false);
    SetProbeActive_ProbeSelector(b, 3, false);
  }
  const auto theo0 = Settings_Setup.AdcTheo[0], theo1 = Settings_Setup.AdcTheo[1];
  Settings_Setup.AdcTheo[0].factor = Settings_Setup.AdcTheo[1].factor = 1.0;
  Settings_Setup.AdcTheo[0].offset = Settings_Setup.AdcTheo[1].offset = 0.0;
  const int16_t voltageIn = Settings_Setup.VoltageIn, currentIn = Settings_Setup.CurrentIn;
  const DigitizerChannel input1 = IO_Digitizer.ad[1];
  const double units1 = AdcUnitsPerVolt_JVTBase[1];
  Settings_Setup.VoltageIn = 14;
  AdcUnitsPerVolt_JVTBase[1] = 1.0;
  IO_Digitizer.ad[1].scale = 1.0;
  Hooks_StimGen gen{};
  gen.segmentAmplitude = SegmentAmplitude_ProbeSelector;
  InstallHooks_StimGen(gen);
  std::vector<double> played;
  playedLevels = &played;
  DisplayHooks_StimRun display{};
  display.displayOnlineSweep = RememberPlayedLevels;
  InstallDisplayHooks_StimRun(display);
  TreeNode sequence = LoadPool(1e-4, 100, 1, 2, [](TestPool_Stim& pool) {
    StimSegmentRecord& step = *AsSegment_Stim(Child_Stim(pool.Channel(1, 1), 2));
    step.voltageSource = 2;
    step.voltageIncrement = 0.0;
  });
  ASSERT_NE(sequence, nullptr);
  double* params = AsRoot_Stim(PgfPoolRoot_PgfBase)->params;
  params[0] = 0.03;
  params[ParamsPerBank_Stim] = 0.07;
  AsStimulation_Stim(sequence)->runKindMode = 1;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  const bool started = StartSeries_StimRun(sequence, label, true);
  TreeNode series = AqDescr_StimRun.CurrentSeries;
  if (started) RunToTheEnd(false);
  InstallHooks_StimGen(Hooks_StimGen{});
  playedLevels = nullptr;
  InstallBoardHooks_Ymp5n({});
  State_StimBase.amplifierKind = kind;
  Settings_Setup.AmplBoards = boards;
  Settings_Setup.Probes = probes;
  Settings_Setup.AdcTheo[0] = theo0;
  Settings_Setup.AdcTheo[1] = theo1;
  Settings_Setup.VoltageIn = voltageIn;
  Settings_Setup.CurrentIn = currentIn;
  IO_Digitizer.ad[1] = input1;
  AdcUnitsPerVolt_JVTBase[1] = units1;
  InitModule_ProbeSelector();
  ASSERT_TRUE(started);
  ASSERT_EQ(played.size(), 2u);
  EXPECT_NEAR(played[0], 0.03, 1.0 / 3200.0) << "probe 1 plays bank 0";
  EXPECT_NEAR(played[1], 0.07, 1.0 / 3200.0) << "probe 2 plays bank 1";
  ASSERT_EQ(Entries_Tree(series), 1);
  TreeNode stored = Get_Tree(h().stimRoot, static_cast<PulsedSweep*>(Get_Tree(series, 1))->stimIndex);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(Count_Stim(stored), 2);
  for (int32_t n = 1; n <= 2; ++n) {
    const StimSegmentRecord& step = *AsSegment_Stim(Child_Stim(Child_Stim(stored, n), 2));
    EXPECT_EQ(step.voltageSource, 0) << n;
    EXPECT_NEAR(step.voltage, played[static_cast<size_t>(n - 1)], 1.0 / 3200.0) << "channel " << n;
  }
}

TreeNode lastSelected = nullptr;

// A series whose set-up is refused (here the online analysis cannot make its
// plot) is told, leaves no empty series or sequence copy behind, and the
// Replay window's target is the last sweep that exists.
TEST_F(SeriesFixture, ARefusedSeriesLeavesNothingBehind) {
  DisplayHooks_StimRun display{};
  display.selectSweep = [](TreeNode, TreeNode, TreeNode sweep) { lastSelected = sweep; };
  display.displayOnlineSweep = RememberSweep;
  InstallDisplayHooks_StimRun(display);
  TreeNode sequence = LoadPool();
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  RunToTheEnd(false);
  TreeNode group = Get_Tree(h().pulsedRoot, 1);
  ASSERT_EQ(Entries_Tree(group), 1);
  TreeNode lastSweep = Get_Tree(Get_Tree(group, 1), kSweeps);
  const int32_t copies = Entries_Tree(h().stimRoot);
  RunHooks_StimRun hooks{};
  hooks.copyOnlinePlot = [](StrRef) { return false; };
  InstallRunHooks_StimRun(hooks);
  lastSelected = nullptr;
  EXPECT_FALSE(StartSeries_StimRun(sequence, label, true));
  InstallRunHooks_StimRun({});
  EXPECT_TRUE(acqtest::AlertShown("Allocation of Analysis-Plot failed"));
  EXPECT_FALSE(SeriesRunning_StimRun());
  EXPECT_EQ(Entries_Tree(group), 1) << "no empty series is left";
  EXPECT_EQ(Entries_Tree(h().stimRoot), copies) << "no copy of the sequence is left";
  EXPECT_EQ(lastSelected, lastSweep);
  // The data set still takes the next series.
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  RunToTheEnd(false);
  EXPECT_EQ(Entries_Tree(group), 2);
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 2)), kSweeps);
}

// An input whose scale is 0 or not a number would record zeros and then fail
// to store its trace, losing the sweep's later traces with it: the series is
// refused before anything is added, with the input named.
TEST_F(SeriesFixture, AnInputWithoutAScaleRefusesTheSeriesBeforeAnythingIsAdded) {
  TreeNode sequence = LoadPool();
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  const int32_t adc = AsChannel_Stim(Child_Stim(sequence, 1))->adcChannel;
  ASSERT_TRUE(adc >= 0 && adc < 16);
  const DigitizerChannel input = IO_Digitizer.ad[adc];
  for (const double scale : {0.0, std::nan("")}) {
    SCOPED_TRACE(scale);
    IO_Digitizer.ad[adc].scale = scale;
    std::snprintf(IO_Digitizer.ad[adc].name, sizeof IO_Digitizer.ad[adc].name, "%s", "Imon");
    const int32_t groups = Entries_Tree(h().pulsedRoot);
    const int32_t copies = Entries_Tree(h().stimRoot);
    char label[32] = "";
    EXPECT_FALSE(StartSeries_StimRun(sequence, label, true));
    EXPECT_TRUE(acqtest::AlertShown("The input Imon (AD-" + std::to_string(adc) +
                                    ") has no scale: set its scale in the I/O Control window."));
    EXPECT_FALSE(SeriesRunning_StimRun());
    EXPECT_EQ(Entries_Tree(h().pulsedRoot), groups);
    if (groups > 0) {
      EXPECT_EQ(Entries_Tree(Get_Tree(h().pulsedRoot, groups)), 0) << "no empty series is left";
    }
    EXPECT_EQ(Entries_Tree(h().stimRoot), copies) << "no copy of the sequence is left";
  }
  IO_Digitizer.ad[adc] = input;
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  RunToTheEnd(false);
  EXPECT_EQ(Entries_Tree(Get_Tree(Get_Tree(h().pulsedRoot, 1), 1)), kSweeps);
}

// Every trace of a sweep takes, when its sweep starts, the time of its first
// sample relative to the stimulus, the amplifier's values of the moment and
// the solutions of the configuration; the values come back from the data
// set.
TEST_F(SeriesFixture, TracesTakeTheAmplifierValuesOfTheirSweep) {
  const double resistance = Settings_Setup.PipetteResistance.value;
  const double bandwidth = Settings_Setup.Bandwidth.value;
  const int16_t currentIn = Settings_Setup.CurrentIn;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.IntSols[0] = 4;
  Settings_Setup.ExtSols[0] = 9;
  Settings_Setup.Bandwidth.value = 3000.0;
  const uint8_t inputRange = Settings_Setup.AdcInputRanges[0];
  Settings_Setup.AdcInputRanges[0] = 2;  // a fifth of the interface's range
  TreeNode sequence = LoadPool();
  ASSERT_NE(sequence, nullptr);
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, 1));
  // Every second sample is kept, from the second on: the first kept sample
  // lies one interval after the stimulus starts.
  c.compression = 2;
  c.compressionOffset = 1;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  // The resistance the amplifier reports changes while the series runs.
  std::vector<double> resistances;
  for (int32_t poll = 0; poll < 100000; ++poll) {
    virtualNow += 1e-3;
    Settings_Setup.PipetteResistance.value = 5e6 + 1e5 * static_cast<double>(shown_.size());
    // The input's range changes too; the series keeps that of its first sweep.
    if (!shown_.empty()) Settings_Setup.AdcInputRanges[0] = 3;
    if (!PollSeries_StimRun(false)) break;
  }
  ASSERT_EQ(static_cast<int32_t>(shown_.size()), kSweeps);
  CloseFiles_FileIO(false);
  Settings_Setup.PipetteResistance.value = resistance;
  Settings_Setup.Bandwidth.value = bandwidth;
  Settings_Setup.CurrentIn = currentIn;
  Settings_Setup.IntSols[0] = Settings_Setup.ExtSols[0] = 0;
  Settings_Setup.AdcInputRanges[0] = inputRange;
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, 1), 1);
  ASSERT_EQ(Entries_Tree(series), kSweeps);
  for (int32_t n = 1; n <= kSweeps; ++n) {
    const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, n), 1));
    EXPECT_NEAR(t.timeOffset, 1e-4, 1e-12) << n;
    EXPECT_NEAR(t.pipetteResistance, 5e6 + 1e5 * (n - 1), 1e-3) << n;
    EXPECT_NEAR(t.bandwidth, 3000.0, 1e-9) << n;
    EXPECT_EQ(t.intSolution, 4) << n;
    EXPECT_EQ(t.extSolution, 9) << n;
    EXPECT_EQ(t.amplIndex, 1) << n;
    EXPECT_NEAR(t.yRange, 0.2 * State_StimBase.adRange, 1e-9) << n;
  }
}

// A series that is not stored stays in memory only until the next series is
// set up: the new one follows the stored series directly.
TEST_F(SeriesFixture, AnUnstoredSeriesMakesWayForTheNextSeries) {
  TreeNode sequence = LoadPool();
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  RunToTheEnd(false);
  TreeNode group = Get_Tree(h().pulsedRoot, 1);
  AsChannel_Stim(Child_Stim(sequence, 1))->storeTrace = false;
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  RunToTheEnd(false);
  ASSERT_EQ(Entries_Tree(group), 2);
  EXPECT_EQ(static_cast<PulsedSeries*>(Get_Tree(group, 2))->label[0], '#');
  AsChannel_Stim(Child_Stim(sequence, 1))->storeTrace = true;
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  RunToTheEnd(false);
  ASSERT_EQ(Entries_Tree(group), 2) << "the unstored series is gone";
  EXPECT_NE(static_cast<PulsedSeries*>(Get_Tree(group, 2))->label[0], '#');
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 2)), kSweeps);
  CloseFiles_FileIO(false);
  ASSERT_TRUE(OpenDataSet("Cell.dat", false));
  group = Get_Tree(h().pulsedRoot, 1);
  ASSERT_EQ(Entries_Tree(group), 2);
  for (int32_t k = 1; k <= 2; ++k) EXPECT_EQ(Entries_Tree(Get_Tree(group, k)), kSweeps) << k;
}

// With "FileFlush" 2 a series in a group the file does not hold yet (made
// since the file was last written) is appended sweep by sweep all the same:
// the file as it is on disk after sweep 3 opens with the earlier series and
// the three sweeps.
TEST_F(SeriesFixture, SweepsOfASeriesInANewGroupReachTheFileOneByOne) {
  const int8_t flush = Settings_Setup.FileFlush;
  Settings_Setup.FileFlush = 2;
  TreeNode sequence = LoadPool();
  ASSERT_NE(sequence, nullptr);
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  char label[32] = "";
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  RunToTheEnd(false);
  TreeNode group = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(h().pulsedTree, h().pulsedRoot, group, 1, Entries_Tree(h().pulsedRoot) + 1));
  shown_.clear();
  ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
  // The data set's files as a killed program would leave them.
  std::map<std::string, std::vector<char>> onDisk;
  const std::filesystem::path folder = std::filesystem::path(Path("Cell.dat")).parent_path();
  for (int32_t poll = 0; poll < 100000 && onDisk.empty(); ++poll) {
    virtualNow += 1e-3;
    ASSERT_TRUE(PollSeries_StimRun(false));
    if (shown_.size() != 3 || AqDescr_StimRun.SweepNumber != 4) continue;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().stem() != "Cell") continue;
      std::ifstream in(e.path(), std::ios::binary);
      onDisk[e.path().extension().string()].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  ASSERT_FALSE(onDisk.empty());
  RunToTheEnd(false);
  CloseFiles_FileIO(false);
  Settings_Setup.FileFlush = flush;
  for (const auto& [extension, bytes] : onDisk) {
    std::ofstream out(folder / ("Copy" + extension), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_TRUE(OpenDataSet("Copy.dat", false));
  ASSERT_EQ(Entries_Tree(h().pulsedRoot), 2);
  EXPECT_EQ(Entries_Tree(Get_Tree(Get_Tree(h().pulsedRoot, 1), 1)), kSweeps);
  TreeNode newGroup = Get_Tree(h().pulsedRoot, 2);
  ASSERT_EQ(Entries_Tree(newGroup), 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(newGroup, 1)), 3);
}

// The membrane resistance from a test sequence's sweeps on the emulated
// interface: the model cell in front of its input answers a command of V
// with V / R, read through a current monitor of 1 nA per volt. Each sweep's
// step between the measured segment and the next (0 V, 50 mV growing by
// 10 mV per sweep, 80 mV) gives back the cell's R.
std::vector<double>* found = nullptr;
void MembraneOfSweep(TreeNode, TreeNode, TreeNode sweep) {
  Settings_Setup.SealResistance.value = 0.0;
  RmembFromTestSeq_TestSequence(sweep);
  found->push_back(Settings_Setup.SealResistance.value);
}

// Runs the test sequence as a series that is not a regular run and collects
// the resistance each stored sweep gives.
void RunForResistances(TreeNode sequence, const std::function<void()>& runToTheEnd, std::vector<double>& into) {
  found = &into;
  DisplayHooks_StimRun hooks{};
  hooks.displayOnlineSweep = MembraneOfSweep;
  InstallDisplayHooks_StimRun(hooks);
  char label[32] = "";
  const bool started = StartSeries_StimRun(sequence, label, false);
  if (started) runToTheEnd();
  found = nullptr;
  ASSERT_TRUE(started) << [] {
    std::string all;
    for (const std::string& l : acqtest::Notebook()) all += l + "\n";
    for (const std::string& a : acqtest::Alerts()) all += a + "\n";
    return all;
  }();
}

struct MembraneCase {
  double ohm;
  int32_t relevantY;
};

// While it lives, DA 0 is the amplifier's stimulus output, as the program's
// check knows, and the stimulus scale is 1 V/V.
class AmplifierStimOutput {
 public:
  AmplifierStimOutput() : stimScale_(Settings_Setup.VCStimScale) {
    Hooks_CheckStim outputs{};
    outputs.maxDacVolt = MaxDacVolt_Ymp5n;
    outputs.isStimDac = IsStimDac_Ymp5n;
    InstallHooks_CheckStim(outputs);
    Settings_Setup.VCStimScale = 1.0;
  }
  ~AmplifierStimOutput() {
    InstallHooks_CheckStim(Hooks_CheckStim{});
    Settings_Setup.VCStimScale = stimScale_;
  }
  AmplifierStimOutput(const AmplifierStimOutput&) = delete;
  AmplifierStimOutput& operator=(const AmplifierStimOutput&) = delete;

 private:
  double stimScale_;
};

TEST_F(SeriesFixture, ATestSequenceFindsTheModelCellsMembraneResistance) {
  const MembraneCase cases[] = {{100e6, 1}, {500e6, 1}, {100e6, 2}, {500e6, 2}};
  OpenEmulatedInterface();
  const int16_t currentIn = Settings_Setup.CurrentIn;
  const uint8_t mode = State_StimBase.recordingMode;
  const double scale = IO_Digitizer.ad[0].scale;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::WholeCell);
  IO_Digitizer.ad[0].scale = 1e-9;
  const AmplifierStimOutput output;
  bool first = true;
  for (const MembraneCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ohm) + " ohm, relevant Y " + std::to_string(c.relevantY));
    ModelCellParams cell;
    cell.gain = 1.0 / (c.ohm * 1e-9);
    cell.R = c.ohm;
    cell.C = 1e-13;
    cell.noise = 1e-3;
    SetCell_JvtEmu(0, 0, cell);
    TreeNode sequence = LoadPool(1e-4, 100, 2, 0, [&c](TestPool_Stim& pool) {
      pool.AddSegment(pool.Channel(1, 1), 0.08, 100 * 1e-4);
      StimChannelRecord& ch = *AsChannel_Stim(pool.Channel(1, 1));
      ch.stimFlags |= StimScale_StimFlags;
      ch.relevantYSegment = c.relevantY;
      ch.leakOn = false;
      ch.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
    });
    ASSERT_NE(sequence, nullptr);
    if (first) {
      ASSERT_TRUE(CreateDataSet("Cell.dat"));
    }
    first = false;
    std::vector<double> resistances;
    ASSERT_NO_FATAL_FAILURE(RunForResistances(sequence, [this] { RunToTheEnd(true); }, resistances));
    ASSERT_EQ(resistances.size(), 2u);
    for (double r : resistances) EXPECT_NEAR(r, c.ohm, 0.02 * c.ohm);
  }
  Settings_Setup.CurrentIn = currentIn;
  State_StimBase.recordingMode = mode;
  IO_Digitizer.ad[0].scale = scale;
}

// In current clamp the test sequence's segments are currents put out through
// the amplifier's current-clamp command (1 nA/V), and the recording is the
// voltage monitor: the model cell's membrane (R parallel 2 pF) charges to
// R times the current, read with a gain of R x 1 nA/V, so each sweep's step
// gives the cell's R.
TEST_F(SeriesFixture, ACurrentClampTestSequenceFindsTheModelCellsMembraneResistance) {
  const MembraneCase cases[] = {{100e6, 1}, {500e6, 1}, {500e6, 2}};
  OpenEmulatedInterface();
  const int16_t currentIn = Settings_Setup.CurrentIn;
  const int16_t voltageIn = Settings_Setup.VoltageIn;
  const uint8_t mode = State_StimBase.recordingMode;
  const double ccStimScale = Settings_Setup.CCStimScale;
  Settings_Setup.CurrentIn = 1;
  Settings_Setup.VoltageIn = 0;
  Settings_Setup.CCStimScale = 1e-9;
  State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::CClamp);
  const AmplifierStimOutput output;
  // The amplifier's current-clamp command input takes 1 nA per volt: the
  // stimulus output's scale, as the amplifier's factor hands it on.
  const double daScale = IO_Digitizer.da[0].scale;
  IO_Digitizer.da[0].scale = 1.0 / Settings_Setup.CCStimScale;
  Hooks_StimGen gen{};
  gen.stimFactor = AmplStimFactor_Ymp5n;
  InstallHooks_StimGen(gen);
  bool first = true;
  for (const MembraneCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ohm) + " ohm, relevant Y " + std::to_string(c.relevantY));
    ModelCellParams cell;
    cell.gain = c.ohm * 1e-9;
    cell.R = c.ohm;
    cell.C = 2e-12;
    cell.noise = 1e-4;
    SetCell_JvtEmu(0, 0, cell);
    TreeNode sequence = LoadPool(1e-4, 100, 2, 0, [&c](TestPool_Stim& pool) {
      pool.AddSegment(pool.Channel(1, 1), 80e-12, 100 * 1e-4);
      StimChannelRecord& ch = *AsChannel_Stim(pool.Channel(1, 1));
      ch.stimFlags |= StimScale_StimFlags;
      ch.relevantYSegment = c.relevantY;
      ch.leakOn = false;
      ch.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
      StimSegmentRecord& step = *AsSegment_Stim(pool.Segment(1, 1, 2));
      step.voltage = 50e-12;
      step.voltageIncrement = 10e-12;
    });
    ASSERT_NE(sequence, nullptr);
    if (first) {
      ASSERT_TRUE(CreateDataSet("CellCC.dat"));
    }
    first = false;
    std::vector<double> resistances;
    ASSERT_NO_FATAL_FAILURE(RunForResistances(sequence, [this] { RunToTheEnd(true); }, resistances));
    ASSERT_EQ(resistances.size(), 2u);
    for (double r : resistances) EXPECT_NEAR(r, c.ohm, 0.02 * c.ohm);
  }
  Settings_Setup.CurrentIn = currentIn;
  Settings_Setup.VoltageIn = voltageIn;
  Settings_Setup.CCStimScale = ccStimScale;
  State_StimBase.recordingMode = mode;
  IO_Digitizer.da[0].scale = daScale;
  InstallHooks_StimGen(Hooks_StimGen{});
}

// Sweeps the resistance rule cannot use change no value: a recording that is
// not the current input, a stimulus not put out through the scaling, no step.
TEST_F(SeriesFixture, ATestSequenceSweepWithoutAUsableStepChangesNoValue) {
  using Change = void (*)(StimChannelRecord&, StimSegmentRecord&);
  const Change changes[] = {
      [](StimChannelRecord&, StimSegmentRecord&) { Settings_Setup.CurrentIn = 3; },
      [](StimChannelRecord& c, StimSegmentRecord&) { c.stimFlags &= ~StimScale_StimFlags; },
      [](StimChannelRecord&, StimSegmentRecord& s) { s.voltage = 0.0; s.voltageIncrement = 0.0; },
  };
  const int16_t currentIn = Settings_Setup.CurrentIn;
  Settings_Setup.CurrentIn = 0;
  const AmplifierStimOutput output;
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    Settings_Setup.CurrentIn = 0;
    TreeNode sequence = LoadPool(1e-4, 100, 1, 0, [&changes, i](TestPool_Stim& pool) {
      StimChannelRecord& ch = *AsChannel_Stim(pool.Channel(1, 1));
      ch.stimFlags |= StimScale_StimFlags;
      ch.leakOn = false;
      ch.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
      changes[i](ch, *AsSegment_Stim(pool.Segment(1, 1, 2)));
    });
    ASSERT_NE(sequence, nullptr);
    if (i == 0) {
      ASSERT_TRUE(CreateDataSet("Cell.dat"));
    }
    std::vector<double> resistances;
    found = &resistances;
    DisplayHooks_StimRun hooks{};
    hooks.displayOnlineSweep = [](TreeNode, TreeNode, TreeNode sweep) {
      Settings_Setup.SealResistance.value = 7.0;
      RmembFromTestSeq_TestSequence(sweep);
      found->push_back(Settings_Setup.SealResistance.value);
    };
    InstallDisplayHooks_StimRun(hooks);
    char label[32] = "";
    ASSERT_TRUE(StartSeries_StimRun(sequence, label, true));
    RunToTheEnd(false);
    found = nullptr;
    EXPECT_EQ(resistances, std::vector<double>{7.0});
  }
  Settings_Setup.CurrentIn = currentIn;
}

// What the lock-in's installed steps of a series were given.
struct LockInCalls {
  bool answer = true;
  std::vector<std::pair<TreeNode, TreeNode>> verified;  // stimulus, channel
  std::vector<TreeNode> stored;
  std::vector<RunStatus> ended;
};
LockInCalls* lockInCalls = nullptr;

// A series whose stimulus plays a lock-in sine has its recorded channel
// verified before the first sweep (a refusal leaves no series behind) and
// its block stored; every series that ran ends with the lock-in's step.
TEST_F(SeriesFixture, ALockInSeriesIsVerifiedFirstAndEveryRunSeriesEndsWithTheLockIn) {
  struct Case {
    const char* what;
    bool lockIn, answer;
    bool started;
    size_t verified;
  } cases[] = {
      {"an accepted lock-in series", true, true, true, 1},
      {"a refused lock-in series", true, false, false, 1},
      {"no lock-in stimulus", false, true, true, 0},
  };
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TreeNode sequence = LoadPool(1e-4, 100, 1, 0, [&k](TestPool_Stim& pool) {
      StimChannelRecord& ch = *AsChannel_Stim(pool.Channel(1, 1));
      ch.leakOn = false;
      ch.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
      if (!k.lockIn) return;
      ch.stimFlags |= LockIn_StimFlags;
      ch.sineMode = 2;
      ch.sineCycle = 1e-3;
      ch.sineAmplitude = 0.01;
      ch.lockInCount2 = 1;
      pool.AddSegment(pool.Channel(1, 1), -0.04, 0.01).segClass = static_cast<uint8_t>(SegmentClass::Sine);
    });
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ((AsChannel_Stim(Child_Stim(sequence, 1))->stimFlags & LockIn_StimFlags) != 0, k.lockIn);
    LockInCalls calls;
    calls.answer = k.answer;
    lockInCalls = &calls;
    LockInHooks_StimRun hooks{};
    hooks.verify = [](TreeNode, TreeNode da, TreeNode channel) {
      lockInCalls->verified.emplace_back(da, channel);
      return lockInCalls->answer;
    };
    hooks.storeValues = [](TreeNode series) { lockInCalls->stored.push_back(series); };
    hooks.seriesEnded = [](RunStatus status) { lockInCalls->ended.push_back(status); };
    InstallLockInHooks_StimRun(hooks);
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    TreeNode group = Get_Tree(h().pulsedRoot, 1);
    const int32_t seriesBefore = Entries_Tree(group);
    char label[32] = "";
    EXPECT_EQ(StartSeries_StimRun(sequence, label, true), k.started);
    TreeNode series = AqDescr_StimRun.CurrentSeries;
    if (k.started) RunToTheEnd(false);
    InstallLockInHooks_StimRun({});
    lockInCalls = nullptr;

    ASSERT_EQ(calls.verified.size(), k.verified);
    if (k.verified > 0) {
      const StimChannelRecord& da = *AsChannel_Stim(calls.verified[0].first);
      EXPECT_NE(da.stimFlags & LockIn_StimFlags, 0) << "the stimulus that plays the wave";
      EXPECT_EQ(AsChannel_Stim(calls.verified[0].second)->adcInputKind, static_cast<uint8_t>(AdcInputKind::Analog));
    }
    EXPECT_EQ(acqtest::AlertShown("SetupSeries - illegal LockIn parameters."), !k.answer);
    EXPECT_EQ(Entries_Tree(group), seriesBefore + (k.started ? 1 : 0)) << "a refused series is not kept";
    EXPECT_EQ(calls.stored, k.started && k.lockIn ? std::vector<TreeNode>{series} : std::vector<TreeNode>{});
    EXPECT_EQ(calls.ended.size(), k.started ? 1u : 0u);
  }
}

// What photometry's series step was given; it changes the first segment's
// level or refuses.
TreeNode photoAdjusted = nullptr;
constexpr double kAdaptedLevel = 0.0123;

bool AdaptFirstSegment(TreeNode sequence, StrVar) {
  photoAdjusted = sequence;
  AsSegment_Stim(Child_Stim(Child_Stim(sequence, 1), 1))->voltage = kAdaptedLevel;
  return true;
}

bool RefuseTooFewCycles(TreeNode sequence, StrVar message) {
  photoAdjusted = sequence;
  Assign_Strings(message, StrRef::FromC("Expand Photo/Imaging channel: too few cycles defined."));
  return false;
}

// Photometry adapts the pool's sequence before the series is made, so the
// series' copy of the sequence holds what it did; a refusal shows its reason
// and leaves no series behind.
TEST_F(SeriesFixture, PhotometryAdaptsTheSequenceBeforeTheSeriesCopiesIt) {
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "adapted");
    TreeNode sequence = LoadPool(1e-4, 100, 1, 0, [](TestPool_Stim& pool) {
      StimChannelRecord& ch = *AsChannel_Stim(pool.Channel(1, 1));
      ch.leakOn = false;
      ch.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
    });
    ASSERT_NE(sequence, nullptr);
    photoAdjusted = nullptr;
    InstallPhotoHooks_StimRun({refuse ? RefuseTooFewCycles : AdaptFirstSegment, nullptr, nullptr});
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    TreeNode group = Get_Tree(h().pulsedRoot, 1);
    const int32_t seriesBefore = Entries_Tree(group);
    char label[32] = "";
    EXPECT_EQ(StartSeries_StimRun(sequence, label, true), !refuse);
    TreeNode copy = AqDescr_StimRun.FileSequence;
    if (!refuse) RunToTheEnd(false);
    InstallPhotoHooks_StimRun({});

    EXPECT_EQ(photoAdjusted, sequence) << "the pool's sequence";
    EXPECT_EQ(acqtest::AlertShown("Expand Photo/Imaging channel: too few cycles defined."), refuse);
    EXPECT_EQ(Entries_Tree(group), seriesBefore + (refuse ? 0 : 1)) << "a refused series is not kept";
    if (!refuse) {
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(AsSegment_Stim(Child_Stim(Child_Stim(copy, 1), 1))->voltage, kAdaptedLevel) << "the copy follows";
    }
  }
}

// A light source's channel rests at its resting wavelength: a segment at the
// holding, in the series' copy of the sequence as in the sweep's record of
// its DA holdings, is that wavelength, not the DA's holding in volts, and the
// template puts out its conversion.
TEST_F(SeriesFixture, ALightChannelsHoldingSegmentInTheFileIsTheRestingWavelength) {
  constexpr double kResting = 280.0;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode sequence = LoadPool(1e-4, 100, 1, 0, [](TestPool_Stim& pool) {
    StimChannelRecord& ch = *AsChannel_Stim(pool.Channel(1, 1));
    ch.leakOn = false;
    ch.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::NoLeak);
    ch.stimFlags = Wavelength_StimFlags;
    StimSegmentRecord& first = *AsSegment_Stim(Child_Stim(pool.Channel(1, 1), 1));
    first.voltageSource = Holding_Source;
    StimSegmentRecord& second = *AsSegment_Stim(Child_Stim(pool.Channel(1, 1), 2));
    second.voltage = 380.0;
    second.voltageIncrement = 0.0;
  });
  ASSERT_NE(sequence, nullptr);
  const double daHolding = IO_Digitizer.da[0].holding;
  IO_Digitizer.da[0].holding = -0.07;
  const Hooks_StimGen before = InstalledHooks_StimGen();
  Hooks_StimGen light = before;
  light.wavelengthToOutput = [](double nm) { return nm / 1000.0; };
  light.restingWavelength = [](int32_t) { return kResting; };
  InstallHooks_StimGen(light);
  char label[32] = "";
  const bool started = StartSeries_StimRun(sequence, label, true);
  TreeNode copy = AqDescr_StimRun.FileSequence;
  if (started) RunToTheEnd(false);
  InstallHooks_StimGen(before);
  IO_Digitizer.da[0].holding = daHolding;
  ASSERT_TRUE(started);
  ASSERT_NE(copy, nullptr);

  TreeNode channel = Child_Stim(copy, 1);
  const double holding = AsChannel_Stim(channel)->holding;
  EXPECT_DOUBLE_EQ(holding, kResting);
  EXPECT_DOUBLE_EQ(SegmentVoltage_StimDecode(1, copy, channel, Child_Stim(channel, 1), holding), kResting);
  TreeNode series = Get_Tree(Get_Tree(h().pulsedRoot, 1), Entries_Tree(Get_Tree(h().pulsedRoot, 1)));
  const auto& sweep = *static_cast<const PulsedSweep*>(Get_Tree(series, 1));
  EXPECT_DOUBLE_EQ(sweep.daHoldings[0], kResting);
  const auto& trace = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, 1), 1));
  EXPECT_DOUBLE_EQ(SegmentAmplitude_StimDecode(Get_Tree(series, 1), trace, copy, 1), kResting);
  EXPECT_DOUBLE_EQ(SegmentAmplitude_StimDecode(Get_Tree(series, 1), trace, copy, 2), 380.0);
}

}  // namespace
