// The checks of a loaded data set with the procedures the program installs
// by default: the stimulus records of StimTreeMin give the point count of a
// sweep and the holdings, the dialog helpers classify the traces and name
// their kinds. Records of another stimulus codec cannot be read: then the
// holdings stay as they were stored.
#include "datafile/tests/FileIOTestSupport.h"

#include "base/Strings.h"
#include "datafile/FileIOChecks.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOStore.h"
#include "datafile/StimTreeMin.h"
#include "dialog/DialogUt.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"

#include <string>

using namespace StimMin;

namespace {

// Fixture that installs a setupValue service answering the dialog helpers from Settings_Setup.
// Keys with an index are 1-based and map to element index - 1 of their arrays; every other key,
// and an index below 1, answers 0.
class RepairsTest : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    Services_DialogUt s{};
    s.setupValue = [](StrRef key, int32_t index) -> int32_t {
      const std::string k(key.view());
      if (k == "ShownTraces") return Settings_Setup.ShownTraces;
      if (k == "TcKind" && index >= 1) return Settings_Setup.TcKind[index - 1];
      if (k == "TcEnumerator" && index >= 1) return Settings_Setup.TcEnumerator[index - 1];
      return 0;
    };
    InstallServices_DialogUt(s);
  }
  // The default services are put back and ShownTraces is cleared because Settings_Setup is global
  // and outlives the test.
  void TearDown() override {
    InstallServices_DialogUt(Services_DialogUt{});
    Settings_Setup.ShownTraces = 0;
    FileIOTest::TearDown();
  }
  // A series whose stimulation has one channel that records and stimulates
  // (DA 2, holding -0.07 V) with one stored segment of the given duration.
  TreeNode StimulatedSeries(double sampleInterval, double duration) {
    // The stimulation filled in is the last record under stimRoot. The segment takes its defaults
    // from the sample interval first, and only then is its duration overwritten.
    TreeNode series = NewSeries();
    TreeNode stimulation = Get_Tree(h().stimRoot, Entries_Tree(h().stimRoot));
    FillDefaultStimulation_PgfPool(AsStimulation(stimulation), "Pulse");
    AsStimulation(stimulation).sampleInterval = sampleInterval;
    TreeNode channel = Create_Tree(h().stimTree, stimulation);
    FillDefaultChannel_PgfPool(AsStimChannel(channel));
    AsStimChannel(channel).dacChannel = 2;
    AsStimChannel(channel).holding = -0.07;
    TreeNode segment = Create_Tree(h().stimTree, channel);
    FillDefaultStimSegment_PgfPool(AsStimSegment(segment), sampleInterval);
    AsStimSegment(segment).duration = duration;
    return series;
  }
  PulsedRoot& Root() { return *static_cast<PulsedRoot*>(h().pulsedRoot); }
};

// The limit of 500000 points is reported as 500 ksamples. The count taken from the stimulus, a 6 s
// segment at 10 µs, is reported as 601 ksamples.
TEST_F(RepairsTest, TooManySamplePointsAreCountedFromTheStimulus) {
  InitModule_StimTreeMin();
  State_StimBase.maxSamplePoints = 500000;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireSweep(StimulatedSeries(1e-5, 6.0), 1, 50, 0.0f);
  CloseFiles_FileIO(true);
  // With no scripted choice, the default answer refuses to load. Answer 1 accepts the risk, and
  // the same file then opens.
  EXPECT_FALSE(OpenDataSet("Cell.dat", false));  // "Don't load" is the default
  ASSERT_FALSE(cap.alerts.empty());
  const std::string& text = cap.alerts.back();
  EXPECT_EQ(text.rfind("Too many sample points:", 0), 0u) << text;
  EXPECT_NE(text.find("500 ksamples"), std::string::npos) << text;
  EXPECT_NE(text.find("601 ksamples"), std::string::npos) << text;
  cap.choices = {1};  // "My risk"
  EXPECT_TRUE(OpenDataSet("Cell.dat", false));
}

// A 1e9 s segment at 10 µs asks for 1e14 points. The count is held at the largest 32-bit value,
// 2147483647, and reported as 2147484 ksamples instead of wrapping round.
TEST_F(RepairsTest, AStimulusOfTheMostPointsATraceCanNameIsReportedNotOverflowed) {
  InitModule_StimTreeMin();
  State_StimBase.maxSamplePoints = 500000;
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  AcquireSweep(StimulatedSeries(1e-5, 1e9), 1, 50, 0.0f);
  CloseFiles_FileIO(true);
  EXPECT_FALSE(OpenDataSet("Cell.dat", false));
  ASSERT_FALSE(cap.alerts.empty());
  EXPECT_NE(cap.alerts.back().find("2147484 ksamples"), std::string::npos) << cap.alerts.back();
}

TEST_F(RepairsTest, HoldingsAreRepairedFromTheStimulusOrLeftAsStored) {
  // Stimulus records of another codec: nothing can be told, nothing changes.
  ASSERT_TRUE(CreateDataSet("Other.dat"));
  TreeNode sweep = AcquireSweep(NewSeries(), 1, 20, 0.0f);
  auto& trace = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  trace.holding = 0.05;
  Root().conversionFlags = 1;
  FixPulsedHolding_52();
  EXPECT_EQ(trace.holding, 0.05);
  EXPECT_EQ(Root().conversionFlags & 6, 0);
  CloseFiles_FileIO(false);

  // After InitModule_StimTreeMin the records can be read. Both sweeps of the series take the
  // channel's -0.07 V, both as trace holding and as daHoldings[2], and both bits of mask 6 are
  // set.
  InitModule_StimTreeMin();
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = StimulatedSeries(1e-4, 0.1);
  TreeNode first = AcquireSweep(series, 1, 20, 0.0f);
  TreeNode second = AcquireSweep(series, 1, 20, 0.0f);
  for (TreeNode w : {first, second}) static_cast<PulsedTrace*>(Get_Tree(w, 1))->daChannel = 1;
  Root().conversionFlags = 1;
  FixPulsedHolding_52();
  for (TreeNode w : {first, second}) {
    EXPECT_DOUBLE_EQ(static_cast<PulsedTrace*>(Get_Tree(w, 1))->holding, -0.07);
    EXPECT_DOUBLE_EQ(static_cast<PulsedSweep*>(w)->daHoldings[2], -0.07);
  }
  EXPECT_EQ(Root().conversionFlags & 6, 6);
}

// The ADC trace (mode 1, source 3) becomes Adc 3 in slot 1, and the computed trace (mode 4)
// becomes Virtual in slot 2.
TEST_F(RepairsTest, TraceKindsAreAssignedAndConflictsShowTheirNames) {
  InitModule_StimTreeMin();
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode sweep = AcquireSweep(StimulatedSeries(1e-4, 0.1), 2, 20, 0.0f);
  auto& adc = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  auto& computed = *static_cast<PulsedTrace*>(Get_Tree(sweep, 2));
  adc.adcMode = 1;
  adc.sourceNumber = 3;
  computed.adcMode = 4;
  computed.sourceNumber = 0;
  Settings_Setup.ShownTraces = 2;
  Settings_Setup.TcKind[0] = static_cast<int8_t>(TcKind::Adc);
  Settings_Setup.TcEnumerator[0] = 3;
  Settings_Setup.TcKind[1] = static_cast<int8_t>(TcKind::Virtual);
  Settings_Setup.TcEnumerator[1] = 0;
  // The root stores Trace with enumerator 4 for the second slot while the settings say Virtual 0.
  // This conflict makes the listing of a heading and two lines, with enumerators shown one higher
  // than stored (4 as "Trace 5", 0 as "Virtual-1") and names padded into columns.
  Root().traceKinds[0] = static_cast<uint8_t>(TcKind::Adc);
  Root().traceEnumerators[0] = 3;
  Root().traceKinds[1] = static_cast<uint8_t>(TcKind::Trace);
  Root().traceEnumerators[1] = 4;
  cap.lines.clear();
  FixTraceKind_50();
  EXPECT_EQ(adc.traceKind, static_cast<uint8_t>(TcKind::Adc));
  EXPECT_EQ(adc.traceEnumerator, 3);
  EXPECT_EQ(adc.displaySlot, 1);
  EXPECT_EQ(computed.traceKind, static_cast<uint8_t>(TcKind::Virtual));
  EXPECT_EQ(computed.displaySlot, 2);
  ASSERT_EQ(cap.lines.size(), 3u);
  EXPECT_EQ(cap.lines[0], "Conflicting Trace Assignments:");
  EXPECT_EQ(cap.lines[2], "trace  1: Trace 5" + std::string(13, ' ') + " -> Virtual-1" + std::string(11, ' '));
  EXPECT_TRUE(cap.Saw("Trace Assignments in data file differ"));
}

// Traces written before they named their input carry their channel's place
// in the sequence as source number and no trace word A: the channel's record
// gives the input back, so they are classified by the input they recorded.
TEST_F(RepairsTest, AnOldSourceNumberIsReadAsTheChannelsInput) {
  InitModule_StimTreeMin();
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = StimulatedSeries(1e-4, 0.1);
  TreeNode stimulation = Get_Tree(h().stimRoot, Entries_Tree(h().stimRoot));
  // The stimulation's first channel records input 3; this is the value an old source number is
  // read back into.
  AsStimChannel(Get_Tree(stimulation, 1)).adcChannel = 3;
  TreeNode sweep = AcquireSweep(series, 2, 20, 0.0f);
  struct Row {
    int32_t wordA;
    int16_t sourceBefore, sourceAfter;
  };
  // With trace word A 0, source 1 is taken as the channel's place and replaced by that channel's
  // input 3. With word A 1 the source already names the input and stays 1. Both traces end with
  // word A 1.
  const Row rows[] = {{0, 1, 3}, {1, 1, 1}};
  for (int32_t t = 0; t < 2; ++t) {
    auto& trace = *static_cast<PulsedTrace*>(Get_Tree(sweep, t + 1));
    trace.adcMode = 1;
    trace.adChannel = 1;
    trace.traceWordA = rows[t].wordA;
    trace.sourceNumber = rows[t].sourceBefore;
  }
  FixTraceKind_50();
  for (int32_t t = 0; t < 2; ++t) {
    const auto& trace = *static_cast<PulsedTrace*>(Get_Tree(sweep, t + 1));
    EXPECT_EQ(trace.sourceNumber, rows[t].sourceAfter) << t;
    EXPECT_EQ(trace.traceWordA, 1) << t;
    EXPECT_EQ(trace.traceKind, static_cast<uint8_t>(TcKind::Adc)) << t;
    EXPECT_EQ(trace.traceEnumerator, rows[t].sourceAfter) << t;
  }
}

// The amplifier names its own monitors; the other traces keep the kind of
// their AD channel.
TEST_F(RepairsTest, AmplifierMonitorsTakeTheAmplifiersCode) {
  InitModule_StimTreeMin();
  ASSERT_TRUE(CreateDataSet("Cell.dat"));
  TreeNode series = StimulatedSeries(1e-4, 0.1);
  TreeNode sweep = AcquireSweep(series, 3, 20, 0.0f);
  // Static so that the capture-less hook lambda can write it; it is reset because a static keeps
  // its value from any earlier run.
  static TreeNode seenSeries = nullptr;
  seenSeries = nullptr;
  NeighbourHooks_FileIO n{};
  // Current monitors answer code 2 and voltage monitors code 3. Any other data kind makes the hook
  // answer false, so that trace falls back to Adc with its own source number, here 2.
  n.amplifierCode = [](TreeNode s, TreeNode trace, int32_t& code) {
    seenSeries = s;
    const uint16_t kind = static_cast<PulsedTrace*>(trace)->dataKind;
    if ((kind & (CurrentMon_DataKind | VoltageMon_DataKind)) == 0) return false;
    code = (kind & CurrentMon_DataKind) != 0 ? 2 : 3;
    return true;
  };
  InstallNeighbourHooks_FileIO(n);
  const uint16_t kinds[3] = {CurrentMon_DataKind, VoltageMon_DataKind, 0};
  for (int32_t t = 0; t < 3; ++t) {
    auto& trace = *static_cast<PulsedTrace*>(Get_Tree(sweep, t + 1));
    trace.adcMode = 1;
    trace.sourceNumber = static_cast<int16_t>(t);
    trace.dataKind = kinds[t];
  }
  FixTraceKind_50();
  // The empty hooks are reinstalled so that later tests do not call this lambda.
  InstallNeighbourHooks_FileIO({});
  const auto& imon = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
  const auto& vmon = *static_cast<PulsedTrace*>(Get_Tree(sweep, 2));
  const auto& other = *static_cast<PulsedTrace*>(Get_Tree(sweep, 3));
  EXPECT_EQ(seenSeries, series);
  EXPECT_EQ(imon.traceKind, static_cast<uint8_t>(TcKind::Amplifier));
  EXPECT_EQ(imon.traceEnumerator, 2);
  EXPECT_EQ(vmon.traceKind, static_cast<uint8_t>(TcKind::Amplifier));
  EXPECT_EQ(vmon.traceEnumerator, 3);
  EXPECT_EQ(other.traceKind, static_cast<uint8_t>(TcKind::Adc));
  EXPECT_EQ(other.traceEnumerator, 2);
}

}  // namespace
