// Sweeps run without an interface: the simulation echoes the DA templates on
// the clock of the test, main and leak pulses alternate, the read-out fills
// the traces and the data file holds what an independent reader finds.
#include "acquisition/tests/ReadoutFixture.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "stimulus/StimGen.h"
#include "tree/tests/TreeTestSupport.h"

#include <cmath>
#include <sstream>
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
    NumberAdcChannels_JVTBase = savedAdc_;
    NumberDacChannels_JVTBase = savedDac_;
    SetBoardType_JVT(static_cast<int32_t>(savedType_));
    Shutdown_StimGen();
    ReadoutTest::TearDown();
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

// A read that timed out stores the samples that arrived, never what an
// earlier sweep left in the acquisition buffer.
TEST_F(SweepRunTest, ReadTimeoutStoresOnlyTheSamplesThatArrived) {
  StepSequence(0, 0.0);
  Prepare();
  MainAndLeakTraces(false);
  std::fill_n(AdcBufferAdr_ContAlloc(0), 200, int16_t{7777});
  AcquisitionDescriptor& d = AqDescr_StimRun;
  double start = 0.0, last = 0.0, now = 0.0;
  bool running = false, busy = false;
  ASSERT_TRUE(StartSweep_StimRun(true, start, 0.0));
  virtualNow += 0.01205;  // 120 samples, then nothing more
  EXPECT_TRUE(StillAcquiring_StimRun(last, now, running));
  d.ReadTimeout = true;  // as the poll marks an interface's time-out
  ASSERT_TRUE(ResumeMainOrLeak_StimRun(now, busy, false, false));
  const std::vector<float> got = Values(main_);
  ASSERT_EQ(got.size(), 120u);
  const std::vector<float> expected = Expected(200, 0, false);
  EXPECT_EQ(got, std::vector<float>(expected.begin(), expected.begin() + 120));
}

// The samples an independent reader finds in the data file.
std::vector<double> FileSamples(const std::string& path, const PulsedTrace& t) {
  std::ostringstream a;
  a.precision(17);
  a << path << ' ' << t.dataOffset << ',' << t.dataPoints << ',' << int(t.dataFormat) << ',' << t.dataKind << ','
    << t.dataFactor << ',' << t.integerOffset;
  std::istringstream out(RunPython_TreeTest("data_file.py", a.str()));
  std::string line;
  std::getline(out, line);
  std::getline(out, line);
  std::istringstream values(line);
  std::vector<double> v;
  double x = 0;
  while (values >> x) v.push_back(x);
  return v;
}

// Three sweeps with two leak pulses each into the data file: every stored
// main trace is the template minus its scaled leak response.
TEST_F(SweepRunTest, SeriesOfSweepsWithLeaksIsStoredAndReadBack) {
  Settings_Setup.SubtractLeak = true;
  StepSequence(2, 0.01);
  AsStimulation_Stim(seq_)->numberSweeps = 3;
  Prepare();
  AcquisitionDescriptor& d = AqDescr_StimRun;
  std::vector<TreeNode> mains;
  for (int32_t sweep = 1; sweep <= 3; ++sweep) {
    if (sweep > 1) {
      d.CurrentSweep = NewSweep(d.CurrentSeries);
      d.SweepNumber = sweep;
    }
    MainAndLeakTraces(true);
    const std::vector<RanZuzev> run = RunSweep();
    ASSERT_EQ(run.size(), 3u) << sweep;
    ASSERT_TRUE(d.SweepComplete) << sweep;
    mains.push_back(main_);
  }
  bool repeat = true;
  TreeNode series = d.CurrentSeries;
  ASSERT_TRUE(EndOfSeries_StimRun(repeat, false));
  EXPECT_FALSE(repeat);
  EXPECT_EQ(static_cast<PulsedSeries*>(series)->numberOfSweeps, 3);
  EXPECT_EQ(d.PoolSequence, nullptr);
  const std::vector<float> expected = Expected(200, 2, true);
  for (TreeNode m : mains) {
    const std::vector<double> stored = FileSamples(datPath, P(m));
    ASSERT_EQ(stored.size(), 200u);
    for (size_t i = 0; i < stored.size(); ++i) ASSERT_NEAR(stored[i], expected[i], 1e-4) << i;
  }
}

}  // namespace
