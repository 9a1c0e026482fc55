#include "acquisition/tests/ReadoutFixture.h"
#include "amplifier/AmplParams.h"

#include "tree/DataFileTrace.h"
#include "tree/tests/TreeTestSupport.h"

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

using acqtest::ReadoutTest;
using acqtest::SegmentSpec;

namespace {

// Zero segment 1 (its second half is the zero window), test pulse segment 2:
// 100 samples each.
const std::vector<SegmentSpec> kTwoSegments = {{0.01}, {0.01}};

struct LeakCase {
  double leakSize;
  double scale;  // of the averaged leak: 1 / LeakSize / NumberLeaks
};

void PrintTo(const LeakCase& k, std::ostream* os) { *os << "LeakSize " << k.leakSize; }

class LeakSizeTest : public ReadoutTest, public ::testing::WithParamInterface<LeakCase> {};

// Four leak pulses after the main pulse; each leak pulse reads 10 in the zero
// window and 30 in the test pulse, the main pulse 500 throughout.
TEST_P(LeakSizeTest, AveragedLeakIsScaledToTheMainPulseAndSubtracted) {
  StimChannelRecord& c = Sequence(4, kTwoSegments);
  c.leakSize = GetParam().leakSize;
  c.zeroSegment = 1;
  Settings_Setup.SubtractLeak = true;
  SetUpSweep(200, 200);
  TreeNode main = AddTrace(1, false, 1, 2);
  TreeNode leak = AddTrace(2, true, 0, 1);
  ASSERT_TRUE(Zuzev(0, Steps(200, 500, 0, 0), false));
  for (int32_t k = 1; k <= 4; ++k) ASSERT_TRUE(Zuzev(k, Steps(100, 10, 100, 30), k == 4)) << k;
  const double g = GetParam().scale;
  const std::vector<float> l = Values(leak);
  const std::vector<float> m = Values(main);
  ASSERT_EQ(l.size(), 200u);
  ASSERT_EQ(m.size(), 200u);
  // The summed leak (120) less the summed zero offsets (40), times the scale.
  EXPECT_FLOAT_EQ(l[0], 0.0f);
  EXPECT_FLOAT_EQ(l[150], static_cast<float>(80 * g));
  EXPECT_EQ(P(leak).zeroOffset, 0.0);
  EXPECT_FLOAT_EQ(m[10], 500.0f);
  EXPECT_FLOAT_EQ(m[150], static_cast<float>(500 - 80 * g));
  EXPECT_DOUBLE_EQ(P(main).zeroOffset, 500.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LeakSizeTest,
                         ::testing::Values(LeakCase{0.25, 1.0}, LeakCase{-0.25, -1.0}, LeakCase{0.0, 0.25}));

struct CompressionCase {
  int32_t compression;
  int32_t skip;
  bool mean;
  int32_t zeroedTail;
};

void PrintTo(const CompressionCase& k, std::ostream* os) {
  *os << "compression " << k.compression << " skip " << k.skip << (k.mean ? " mean" : "");
}

class CompressionTest : public ReadoutTest, public ::testing::WithParamInterface<CompressionCase> {};

// A ramp of 200 samples: each value is the first sample of its group (or the
// mean of the group's samples after the skip), starting `skip` samples in;
// the values whose groups would reach past the samples are 0.
TEST_P(CompressionTest, GroupsStartAfterTheSkipAndTheTailIsCleared) {
  const CompressionCase k = GetParam();
  StimChannelRecord& c = Sequence(0, kTwoSegments);
  c.compression = k.compression;
  c.compressionSkip = k.skip;
  c.compressionFlags = k.mean ? Mean_CompressionFlags : 0;
  SetUpSweep(200, 200);
  TreeNode trace = AddTrace(1, false, 0, 0);
  ASSERT_TRUE(Zuzev(0, Ramp(200), true));
  const std::vector<float> v = Values(trace);
  const int32_t outputs = 200 / k.compression;
  ASSERT_EQ(static_cast<int32_t>(v.size()), outputs);
  for (int32_t j = 0; j < outputs; ++j) {
    const double first = k.skip + j * k.compression;
    const double mean = first + (k.compression - k.skip - 1) / 2.0;
    const double expected = j >= outputs - k.zeroedTail ? 0.0 : k.mean ? mean : first;
    EXPECT_FLOAT_EQ(v[j], static_cast<float>(expected)) << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompressionTest,
                         ::testing::Values(CompressionCase{1, 0, false, 0}, CompressionCase{4, 6, false, 2},
                                           CompressionCase{2, 3, false, 2}, CompressionCase{4, 0, true, 0},
                                           CompressionCase{4, 2, true, 1}));

struct DigitalCase {
  uint8_t kind;
  int32_t bit;
  uint8_t board;
  int16_t raw;
  float expected;
};

void PrintTo(const DigitalCase& k, std::ostream* os) {
  *os << "kind " << int(k.kind) << " bit " << k.bit << " board " << int(k.board);
}

class DigitalInputTest : public ReadoutTest, public ::testing::WithParamInterface<DigitalCase> {};

TEST_P(DigitalInputTest, DigitalWordsAreMaskedForTheInterface) {
  const DigitalCase k = GetParam();
  StimChannelRecord& c = Sequence(0, kTwoSegments);
  c.adcInputKind = k.kind;
  c.adcChannel = static_cast<int16_t>(k.bit);
  Settings_Setup.ADBoard = k.board;
  SetUpSweep(200, 200);
  AqDescr_StimRun.AdcList[0] = 16;  // the digital input word
  TreeNode trace = AddTrace(1, false, 0, 0);
  ASSERT_TRUE(Zuzev(0, std::vector<int16_t>(200, k.raw), true));
  EXPECT_EQ(Values(trace).at(17), k.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, DigitalInputTest,
    ::testing::Values(DigitalCase{2, 0, 0, -1, 16383.0f},   // JVT21: 14 bits
                      DigitalCase{2, 0, 4, -1, 65535.0f},   // others: 16 bits
                      DigitalCase{3, 3, 4, 0x000F, 8.0f},   // bit 3
                      DigitalCase{3, 5, 4, 0x000F, 0.0f}));

// A main pulse longer than the leak pulses is taken segment by segment: the
// samples of a segment that is not stored are passed over.
TEST_F(ReadoutTest, MainPulseOfOtherLengthSkipsUnstoredSegments) {
  Sequence(0, {{0.01}, {0.01, false}, {0.01}});
  SetUpSweep(300, 200);
  TreeNode trace = AddTrace(1, false, 0, 0);
  ASSERT_TRUE(Zuzev(0, Ramp(300), true));
  const std::vector<float> v = Values(trace);
  ASSERT_EQ(v.size(), 200u);
  EXPECT_EQ(v[99], 99.0f);
  EXPECT_EQ(v[100], 200.0f);
  EXPECT_EQ(v[199], 299.0f);
}

// The amplifier's read-out of the input follows the sweep: the mean of the
// last sixteen values stored.
TEST_F(ReadoutTest, TheInputsReadingFollowsTheLastValuesOfTheSweep) {
  Sequence(0, kTwoSegments);
  SetUpSweep(200, 200);
  AdcVolts_Amplifier[0] = -1.0;
  AddTrace(1, false, 0, 0);
  ASSERT_TRUE(Zuzev(0, Ramp(200), true));
  EXPECT_DOUBLE_EQ(AdcVolts_Amplifier[0], 191.5);
}

// The zero window is the zero segment's second half, or from the data start
// time on when the zero segment is the data-start segment.
TEST_F(ReadoutTest, ZeroOffsetIsTheMeanOfTheZeroWindow) {
  struct Case {
    int32_t dataStartSegment;
    double dataStartTime;
    double expected;  // the mean of the ramp over the window
  };
  for (const Case k : {Case{0, 0.0, 74.5}, Case{1, 0.002, 59.5}}) {
    InitAqDescr_StimRun();
    NewPool();
    StimChannelRecord& c = Sequence(0, kTwoSegments);
    c.zeroSegment = 1;
    AsStimulation_Stim(seq_)->dataStartSegment = k.dataStartSegment;
    AsStimulation_Stim(seq_)->dataStartTime = k.dataStartTime;
    SetUpSweep(200, 200);
    TreeNode trace = AddTrace(1, false, 0, 0);
    const_cast<PulsedTrace&>(P(trace)).xStart = k.dataStartTime;
    ASSERT_TRUE(Zuzev(0, Ramp(200), true));
    EXPECT_DOUBLE_EQ(P(trace).zeroOffset, k.expected) << k.dataStartSegment;
    // The data begin at the data delay.
    EXPECT_EQ(Values(trace).at(0), static_cast<float>(std::lround(k.dataStartTime / 1e-4)));
  }
}

TEST_F(ReadoutTest, MissingInputOrLeakTraceEndsTheReadOut) {
  Sequence(1, kTwoSegments);
  SetUpSweep(200, 200);
  AddTrace(1, false, 1, 5);  // its partner does not exist
  AqDescr_StimRun.AdcList[0] = 3;
  EXPECT_FALSE(Zuzev(0, Ramp(200), true));
  EXPECT_TRUE(acqtest::NotebookHas("AD-channel not found in input data!"));
  AqDescr_StimRun.AdcList[0] = 0;
  EXPECT_FALSE(Zuzev(0, Ramp(200), true));
  EXPECT_TRUE(acqtest::NotebookHas("leak trace missing!"));
}

// "Store Each": each individual leak trace takes its own leak pulse, the
// averaged one takes all; with alternating leaks the even pulses are
// inverted before they are added.
TEST_F(ReadoutTest, IndividualLeakTracesTakeTheirOwnPulse) {
  for (const bool alternate : {false, true}) {
    NewPool();
    StimChannelRecord& c = Sequence(2, kTwoSegments);
    c.leakStoreMode = static_cast<uint8_t>(LeakStoreMode::StoreEach);
    c.leakAlternate = alternate;
    c.leakSize = 0.25;
    Settings_Setup.SubtractLeak = true;
    SetUpSweep(200, 200);
    TreeNode main = AddTrace(1, false, 2, 2);
    TreeNode average = AddTrace(2, true, 0, 1);
    TreeNode first = AddTrace(3, true, 1, 1);
    TreeNode second = AddTrace(4, true, 2, 1);
    ASSERT_TRUE(Zuzev(0, std::vector<int16_t>(200, 100), false));
    ASSERT_TRUE(Zuzev(1, std::vector<int16_t>(200, 10), false));
    ASSERT_TRUE(Zuzev(2, std::vector<int16_t>(200, 20), true));
    const float sign = alternate ? -1.0f : 1.0f;
    EXPECT_EQ(Values(first)[7], 10.0f);
    EXPECT_EQ(Values(second)[7], 20.0f * sign);
    // (10 + 20 or 10 - 20) / 0.25 / 2
    const float leak = (10.0f + 20.0f * sign) * 2.0f;
    EXPECT_EQ(Values(average)[7], leak) << alternate;
    EXPECT_EQ(Values(main)[7], 100.0f - leak);
  }
}

// One trace of a leak-subtraction case: its count, whether it is a leak trace
// (leakCount 0: the averaged one), its partner and its points.
struct LeakTraceSpec {
  int32_t count;
  bool leak;
  int32_t leakCount;
  int32_t partner;
  int32_t points;
};

struct LeakPassCase {
  const char* name;
  int32_t leaks;
  double leakSize;
  uint8_t leakCompMode;
  std::vector<LeakTraceSpec> traces;
  bool ok;
};

void PrintTo(const LeakPassCase& k, std::ostream* os) { *os << k.name; }

// What the traces hold, as the averaging and the subtraction were first
// written: every averaged leak trace formed in one loop, then every partner
// subtracted in another.
struct LeakPassTrace {
  bool leak;
  int32_t traceCount, leakCount, leakTraces;
  double zeroOffset;
  std::vector<float> samples;
};

bool TwoLoops(std::vector<LeakPassTrace>& traces, int32_t leaks, double leakSize, bool hardLeak) {
  for (LeakPassTrace& t : traces) {
    if (leaks <= 0 || !t.leak || t.leakCount != 0) continue;
    const double g = leakSize != 0.0 ? 1.0 / leakSize / leaks : 1.0 / leaks;
    for (float& v : t.samples) v = static_cast<float>((v - t.zeroOffset) * g);
    t.zeroOffset = 0.0;
  }
  for (LeakPassTrace& t : traces) {
    if (t.leak || (!hardLeak && t.leakTraces <= 0)) continue;
    if (hardLeak) {
      t.leakTraces = 0;
      continue;
    }
    const LeakPassTrace* l = nullptr;
    for (const LeakPassTrace& c : traces) {
      if (c.leak && c.traceCount == t.leakTraces && t.leakCount > 0 && l == nullptr) l = &c;
    }
    if (l == nullptr) return false;
    const size_t points = std::min(t.samples.size(), l->samples.size());
    for (size_t i = 0; i < points; ++i) t.samples[i] -= l->samples[i];
  }
  return true;
}

class LeakPassTest : public ReadoutTest, public ::testing::WithParamInterface<LeakPassCase> {};

// Random sums and zero offsets: the leak traces' means, formed where they are
// subtracted, and the main traces give the bits of the two loops, with the
// leaks' lengths, shared and individual partners, hardware leak compensation
// and a missing partner.
TEST_P(LeakPassTest, OnePassGivesTheBitsOfTwoLoops) {
  const LeakPassCase& p = GetParam();
  StimChannelRecord& c = Sequence(p.leaks, kTwoSegments);
  c.leakSize = p.leakSize;
  AsStimulation_Stim(seq_)->leakCompMode = p.leakCompMode;
  SetUpSweep(200, 200);
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> value(-3e4f, 3e4f);
  std::vector<TreeNode> nodes;
  std::vector<LeakPassTrace> expected;
  std::vector<std::vector<float>> samples;
  for (const LeakTraceSpec& spec : p.traces) {
    nodes.push_back(AddTrace(spec.count, spec.leak, spec.leakCount, spec.partner));
    samples.emplace_back(static_cast<size_t>(spec.points));
    for (float& v : samples.back()) v = value(gen);
    PulsedTrace& t = *static_cast<PulsedTrace*>(nodes.back());
    t.samples = samples.back().data();
    t.loadedPoints = t.dataPoints = spec.points;
    t.zeroOffset = value(gen) / 7.0;
    expected.push_back({spec.leak, spec.count, spec.leakCount, spec.partner, t.zeroOffset, samples.back()});
  }
  const bool ok = TwoLoops(expected, p.leaks, p.leakSize, p.leakCompMode == 1);
  EXPECT_EQ(AverageAndSubtractLeaks_SweepReadout(AqDescr_StimRun.CurrentSweep, seq_), p.ok);
  EXPECT_EQ(ok, p.ok);
  for (size_t n = 0; n < nodes.size(); ++n) {
    PulsedTrace& t = *static_cast<PulsedTrace*>(nodes[n]);
    const std::vector<float>& want = expected[n].samples;
    const auto [got, at] = std::mismatch(t.samples, t.samples + want.size(), want.begin(), [](float a, float b) {
      return std::memcmp(&a, &b, sizeof a) == 0;
    });
    EXPECT_EQ(got, t.samples + want.size()) << "trace " << t.traceCount << " point " << (got - t.samples) << ": "
                                            << *got << " for " << *at;
    EXPECT_EQ(t.zeroOffset, expected[n].zeroOffset) << "trace " << t.traceCount;
    EXPECT_EQ(t.leakTraces, expected[n].leakTraces) << "trace " << t.traceCount;
    t.samples = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LeakPassTest,
    ::testing::Values(
        LeakPassCase{"MainShorterThanItsLeak", 4, 0.25, 0, {{1, false, 1, 2, 150}, {2, true, 0, 1, 203}}, true},
        LeakPassCase{"MainLongerThanItsLeak", 3, -0.5, 0, {{1, false, 1, 2, 203}, {2, true, 0, 1, 97}}, true},
        LeakPassCase{"SharedUnnamedAndIndividualLeaks",
                     2,
                     0.0,
                     0,
                     {{1, false, 1, 3, 200}, {2, false, 1, 3, 180}, {3, true, 0, 1, 200}, {4, true, 0, 2, 64},
                      {5, true, 1, 1, 200}, {6, false, 1, 5, 200}},
                     true},
        LeakPassCase{"HardwareLeakCompensation", 2, 0.25, 1, {{1, false, 1, 2, 200}, {2, true, 0, 1, 200}}, true},
        LeakPassCase{"MissingPartner",
                     2,
                     0.25,
                     0,
                     {{1, false, 1, 3, 200}, {2, false, 1, 9, 200}, {3, true, 0, 1, 200}, {4, false, 1, 3, 200}},
                     false},
        LeakPassCase{"NoLeakPulses", 0, 0.25, 0, {{1, false, 1, 2, 200}, {2, true, 0, 1, 200}}, true}),
    [](const ::testing::TestParamInfo<LeakPassCase>& info) { return std::string(info.param.name); });

// A trace that cannot be written ends the read-out, and its record goes.
TEST_F(ReadoutTest, FailedStoreRemovesTheTraceAndEndsTheReadOut) {
  Sequence(0, kTwoSegments);
  SetUpSweep(200, 200);
  AddTrace(1, false, 0, 0);
  AddTrace(2, false, 0, 0);
  FaultPlan_FileSys plan;
  plan.failWriteAt = 2;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(Zuzev(0, Ramp(200), true));
  ClearFaultPlan_FileSys();
  EXPECT_TRUE(acqtest::NotebookHas("Storing traces failed."));
  EXPECT_EQ(Entries_Tree(AqDescr_StimRun.CurrentSweep), 1);
}

// "SubtractLeak" off: the file holds the leak-corrected trace, the trace in
// memory is shown without the correction. The unstored leak trace is written
// behind the stored ones and overwritten by the next data.
TEST_F(ReadoutTest, SubtractLeakDecidesWhatMemoryShowsNotWhatIsStored) {
  for (const bool subtract : {false, true}) {
    Settings_Setup.SubtractLeak = subtract;
    InitAqDescr_StimRun();
    NewPool();
    StimChannelRecord& c = Sequence(4, kTwoSegments);
    c.zeroSegment = 1;
    SetUpSweep(200, 200);
    TreeNode main = AddTrace(1, false, 1, 2, 0, 0.05);
    TreeNode leak = AddTrace(2, true, 0, 1, 0, 0.05);
    SetStore_Tree(leak, false);
    ASSERT_TRUE(Zuzev(0, Steps(200, 500, 0, 0), false));
    for (int32_t k = 1; k <= 4; ++k) ASSERT_TRUE(Zuzev(k, Steps(100, 10, 100, 30), k == 4));
    const int32_t end = P(main).dataOffset + 2 * 200;
    EXPECT_EQ(h().writePosition, end) << "the unstored leak trace is overwritten later";
    const std::vector<double> stored = acqtest::FileSamples(datPath, P(main));
    ASSERT_EQ(stored.size(), 200u);
    EXPECT_NEAR(stored[150], 420.0, 0.026);
    EXPECT_FLOAT_EQ(Values(main)[150], subtract ? 420.0f : 500.0f) << subtract;
  }
}

}  // namespace

namespace {

struct AnalysedSweep {
  TreeNode series = nullptr, sweep = nullptr, sequence = nullptr;
  bool first = false, last = false;
  int32_t calls = 0;
  float firstSample = 0.0f;
};
AnalysedSweep analysed;

}  // namespace

// A finished sweep goes to the online analysis once, after its traces are
// complete; a zuzev that does not end the sweep does not.
TEST_F(ReadoutTest, FinishedSweepIsHandedToTheAnalysis) {
  Sequence(0, kTwoSegments);
  SetUpSweep(200, 200);
  TreeNode trace = AddTrace(1, false, 0, 0);
  analysed = AnalysedSweep{};
  Hooks_SweepReadout hooks{};
  hooks.analyseSweep = [](TreeNode series, TreeNode sweep, TreeNode sequence, bool first, bool last) {
    analysed = {series, sweep, sequence, first, last, analysed.calls + 1,
                static_cast<const PulsedTrace*>(Get_Tree(sweep, 1))->samples[5]};
  };
  InstallHooks_SweepReadout(hooks);
  static_cast<PulsedSweep*>(AqDescr_StimRun.CurrentSweep)->sweepCount = 1;
  ASSERT_TRUE(Zuzev(0, Ramp(200), false));
  EXPECT_EQ(analysed.calls, 0);
  ASSERT_TRUE(Zuzev(0, Ramp(200), true));
  InstallHooks_SweepReadout(Hooks_SweepReadout{});
  EXPECT_EQ(analysed.calls, 1);
  EXPECT_EQ(analysed.series, AqDescr_StimRun.CurrentSeries);
  EXPECT_EQ(analysed.sweep, AqDescr_StimRun.CurrentSweep);
  EXPECT_EQ(analysed.sequence, AqDescr_StimRun.FileSequence);
  EXPECT_TRUE(analysed.first);
  EXPECT_EQ(analysed.last, AsStimulation_Stim(AqDescr_StimRun.FileSequence)->numberSweeps == 1);
  EXPECT_EQ(analysed.firstSample, Values(trace)[5]);
}
