// Zero offset, collapse, compression and deconvolution on the data file.
#include "replay/tests/OpsFixture.h"
#include "stimulus/StimDecode.h"

#include <algorithm>
#include <cmath>

namespace {

class TreeOps : public OpsFixture {
 protected:
  static StimChannelRecord& Channel(TreeNode series) { return *AsChannel_Stim(Get_Tree(StimOf(series), 1)); }
  bool Alerted(const std::string& text) {
    for (const ModalQuestion& q : Asked_Responder())
      if (std::find(q.texts.begin(), q.texts.end(), text) != q.texts.end()) return true;
    return false;
  }
};

double Ramp(int32_t, int32_t, int32_t i) { return 0.01 * i; }

struct ZeroEntry {
  int32_t trace, left, right, segment;
  const char* error;
};

TEST_F(TreeOps, ZeroOffsetEntriesAreCheckedInTheDialogsOrder) {
  const ZeroEntry cases[] = {
      {0, -1, 0, -1, "Index of Target Trace must be >= 1 !"},
      {33, -1, 0, 0, "Index of Target Trace must be <= 32 !"},
      {1, -1, 0, 0, "Left bound must be >= 0 % !"},
      {1, 100, 0, 0, "Left bound must be <= 99 % !"},
      {1, 10, 0, 0, "Right bound must be >= 1 % !"},
      {1, 10, 101, 0, "Right bound must be <= 100 % !"},
      {1, 50, 50, 0, "Left bound must be < right bound!"},
      {1, 0, 100, -1, "Segment must be >= 0 !"},
      {32, 0, 100, 3, nullptr},
  };
  for (const ZeroEntry& c : cases) {
    const char* got = ZeroEntryError_TreeProcs(c.trace, c.left, c.right, c.segment);
    EXPECT_STREQ(got == nullptr ? "" : got, c.error == nullptr ? "" : c.error) << c.trace << " " << c.left;
  }
}

TEST_F(TreeOps, ZeroOffsetAveragesTheSegmentWindowAndRefusesSegmentsTheChannelLacks) {
  TreeNode series = OpsSeries(1, 1, Ramp, 300);
  MarkBelow(series);
  OpenOscilloscope();
  OpenReplay(series);
  TreeNode trace = TraceAt(series, 1, 1);
  // A wrong entry brings the dialog back with the values entered.
  PushAnswer_Responder({1, {"1", "60", "40", "1"}});
  PushAnswer_Responder({1, {}});
  PushAnswer_Responder({1, {"1", "0", "100", "1"}});
  ZeroOffset_TreeProcs();
  EXPECT_TRUE(Alerted("Left bound must be < right bound!"));
  int64_t first = 0, count = 0;
  SegmentPoints_StimDecode(1, StimOf(series), Get_Tree(StimOf(series), 1), Tr(trace).xInterval, 1, first, count);
  ASSERT_GT(count, 0);
  double sum = 0;
  for (int64_t i = first; i < first + count; ++i) sum += float(Ramp(1, 1, int32_t(i)));
  EXPECT_NEAR(Tr(trace).zeroOffset, sum / double(count), 1e-6);
  EXPECT_EQ(Channel(series).zeroSegment, 1);

  // Segment 9 of a channel with three segments used to measure whatever lay
  // beyond the stimulus.
  Tr(trace).zeroOffset = 0.125;
  PushAnswer_Responder({1, {"1", "0", "100", "9"}});
  ZeroOffset_TreeProcs();
  EXPECT_EQ(Tr(trace).zeroOffset, 0.125);
  EXPECT_TRUE(NotebookHas("Zero offset: no segment 9 in the stimulus of TRACE_1_1_1_1, zero offset kept."));
  EXPECT_EQ(Channel(series).zeroSegment, 1);

  // Segment 0 and a channel whose zero segment is 0: no zero offset.
  Channel(series).zeroSegment = 0;
  PushAnswer_Responder({1, {"1", "0", "100", "0"}});
  ZeroOffset_TreeProcs();
  EXPECT_EQ(Tr(trace).zeroOffset, 0.0);
}

TEST_F(TreeOps, ThreeSingleSweepSeriesCollapseIntoTheFirst) {
  TreeNode first = OpsSeries(1, 2, Ramp, 50, 1, "IV");
  TreeNode second = OpsSeries(1, 2, Ramp, 50, 1, "IV");
  OpsSeries(1, 2, Ramp, 50, 1, "IV");
  const int32_t offset = Tr(TraceAt(second, 1, 2)).dataOffset;
  AsSegment_Stim(Get_Tree(Get_Tree(StimOf(first), 1), 2))->voltageIncrement = 0.01;
  MarkBelow(group);
  OpenReplay(group);
  Collapse_TreeProcs();
  ASSERT_EQ(Entries_Tree(group), 1);
  ASSERT_EQ(Entries_Tree(first), 3);
  EXPECT_EQ(std::string(static_cast<PulsedSeries*>(first)->label), "*IV");
  for (int32_t w = 1; w <= 3; ++w) {
    const PulsedSweep& s = *static_cast<PulsedSweep*>(Get_Tree(first, w));
    EXPECT_EQ(s.sweepCount, w);
    EXPECT_EQ(s.stimIndex, 1);
    EXPECT_EQ(s.sweepFlags & 1u, w == 1 ? 0u : 1u);
  }
  EXPECT_EQ(AsStimulation_Stim(StimOf(first))->numberSweeps, 3);
  EXPECT_EQ(Entries_Tree(h().stimRoot), 1) << "the moved sweeps' stimulations went with their series";
  EXPECT_EQ(AsSegment_Stim(Get_Tree(Get_Tree(StimOf(first), 1), 2))->voltageIncrement, 0.0);
  EXPECT_EQ(Tr(TraceAt(first, 2, 2)).dataOffset, offset) << "samples stay where they are";
}

TEST_F(TreeOps, ASeriesOfTwoSweepsStopsTheCollapse) {
  TreeNode first = OpsSeries(1, 1, Ramp);
  OpsSeries(2, 1, Ramp);
  OpsSeries(1, 1, Ramp);
  MarkBelow(group);
  OpenReplay(group);
  Collapse_TreeProcs();
  EXPECT_TRUE(NotebookHas("Only Series with 1 sweep can be collapsed."));
  EXPECT_EQ(Entries_Tree(group), 3);
  EXPECT_EQ(Entries_Tree(first), 1);
}

// A marked sweep with an unmarked trace used to be copied while its series
// stayed in place, and the walk met that series again and again.
TEST_F(TreeOps, ASweepWithUnmarkedTracesIsMetOnceAndStays) {
  TreeNode first = OpsSeries(1, 1, Ramp);
  TreeNode partly = OpsSeries(1, 2, Ramp);
  TreeNode third = OpsSeries(1, 1, Ramp);
  MarkBelow(group);
  TreeNode unmarked = TraceAt(partly, 1, 2);
  SetMark_Tree(unmarked, false);
  OpenReplay(group);
  Collapse_TreeProcs();
  ASSERT_EQ(Entries_Tree(group), 2);
  EXPECT_EQ(Get_Tree(group, 2), partly);
  EXPECT_EQ(Entries_Tree(Get_Tree(partly, 1)), 2) << "nothing of it moved";
  EXPECT_EQ(Entries_Tree(first), 2) << "the third series was collapsed after it";
  (void)third;
}

TEST_F(TreeOps, CompressionMeansRunsOfPointsAndMultipliesTheChannelsCompression) {
  TreeNode series = OpsSeries(1, 1, [](int32_t, int32_t, int32_t i) { return std::sin(0.1 * i); }, 1001);
  TreeNode trace = TraceAt(series, 1, 1);
  const std::vector<float> before = Stored(trace);
  // The compressed samples go behind the old ones, which stay in the file.
  const std::string source = Descriptor(trace);
  MarkBelow(series);
  OpenReplay(series);
  const double dt = Tr(trace).xInterval;
  PushAnswer_Responder({1, {"2", "0"}});
  Compress_TreeProcs();
  EXPECT_EQ(Tr(trace).dataPoints, 500);
  EXPECT_DOUBLE_EQ(Tr(trace).xInterval, 2 * dt);
  EXPECT_EQ(Channel(series).compression, 2);
  const std::vector<float> after = Stored(trace);
  for (int32_t i = 0; i < 500; ++i) EXPECT_NEAR(after[i], (before[2 * i] + before[2 * i + 1]) / 2, 1e-6);
  EXPECT_EQ(ReadBack("compress:2", trace, std::vector<std::string>{source}), "ok");
}

struct MaxCase {
  int32_t channel, maximum, points;
};

TEST_F(TreeOps, AMaximumCompressionTopsUpTheChannelsOwn) {
  const MaxCase cases[] = {{3, 10, 25}, {10, 10, 100}, {12, 10, 100}};
  for (const MaxCase& c : cases) {
    TreeNode series = OpsSeries(1, 1, Ramp, 100);
    Channel(series).compression = c.channel;
    UnmarkAllChildren_TreeTools(h(), h().pulsedRoot, false);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) SetMark_Tree(Get_Tree(group, s), false);
    MarkBelow(series);
    OpenReplay(series);
    PushAnswer_Responder({1, {"2", std::to_string(c.maximum)}});
    Compress_TreeProcs();
    EXPECT_EQ(Tr(TraceAt(series, 1, 1)).dataPoints, c.points) << c.channel;
    EXPECT_EQ(Channel(series).compression, c.channel) << "a maximum leaves the channel as it was";
    Shutdown_TreeDialog();
  }
}

// A factor of 0 used to set the channels' compression to 0, and a later
// compression with a maximum divided by it.
TEST_F(TreeOps, CompressionFactorsBelowOneAndNegativeMaximaAreRefused) {
  EXPECT_STREQ(CompressionEntryError_TreeProcs(0, 0), "The compression factor must be >= 1 !");
  EXPECT_STREQ(CompressionEntryError_TreeProcs(-3, 0), "The compression factor must be >= 1 !");
  EXPECT_STREQ(CompressionEntryError_TreeProcs(2, -1), "The max. compression must be >= 0 !");
  EXPECT_EQ(CompressionEntryError_TreeProcs(1, 0), nullptr);
  TreeNode series = OpsSeries(1, 1, Ramp, 100);
  MarkBelow(series);
  OpenReplay(series);
  PushAnswer_Responder({1, {"0", "0"}});
  PushAnswer_Responder({1, {}});  // the alert
  PushAnswer_Responder({2, {}});  // cancels the dialog that comes back
  Compress_TreeProcs();
  EXPECT_TRUE(Alerted("The compression factor must be >= 1 !"));
  EXPECT_EQ(Channel(series).compression, 1);
  EXPECT_EQ(Tr(TraceAt(series, 1, 1)).dataPoints, 100);
}

// A factor above a trace's point count would leave the trace without a
// point: the compression is refused before anything changes.
TEST_F(TreeOps, AFactorAboveATracesPointsIsRefusedAndNothingChanges) {
  TreeNode longer = OpsSeries(1, 1, Ramp, 100);
  TreeNode shorter = OpsSeries(1, 1, Ramp, 5);
  MarkBelow(longer);
  MarkBelow(shorter);
  OpenReplay(group);
  PushAnswer_Responder({1, {"10", "0"}});
  Compress_TreeProcs();
  EXPECT_TRUE(AlertLine("Cannot compress by 10: TRACE_1_2_1_1 has only 5 points - Series: IV"));
  EXPECT_EQ(Tr(TraceAt(longer, 1, 1)).dataPoints, 100);
  EXPECT_EQ(Tr(TraceAt(shorter, 1, 1)).dataPoints, 5);
  EXPECT_EQ(Channel(longer).compression, 1);
  EXPECT_EQ(Channel(shorter).compression, 1);
  // A factor of exactly the point count leaves one point.
  PushAnswer_Responder({1, {"5", "0"}});
  Compress_TreeProcs();
  EXPECT_EQ(Tr(TraceAt(longer, 1, 1)).dataPoints, 20);
  EXPECT_EQ(Tr(TraceAt(shorter, 1, 1)).dataPoints, 1);
}

// A trace without points (an older file's, or an empty sweep's) is drawn as
// nothing; the traces and sweeps around it are still drawn and analysed.
TEST_F(TreeOps, ATraceWithoutPointsDoesNotSilenceTheRestOfAShow) {
  TreeNode first = OpsSeries(2, 2, Ramp, 100);
  TreeNode last = OpsSeries(2, 1, Ramp, 100);
  Tr(TraceAt(first, 1, 1)).dataPoints = 0;
  for (TreeNode target : {h().pulsedRoot, group, first}) {
    OpenReplay(target);
    EXPECT_TRUE(ShowAndAnalyze_TreeProcs(true, false)) << GetLevel_Tree(target);
    EXPECT_EQ(h().lastSweep, Get_Tree(target == first ? first : last, 2)) << GetLevel_Tree(target);
    Shutdown_TreeDialog();
  }
}

struct DeconvCase {
  std::vector<float> input;
  float factor;
  bool backward;
  std::vector<float> output;
};

TEST_F(TreeOps, DeconvolutionUndoesAFirstOrderSmoothing) {
  const DeconvCase cases[] = {
      {{1, 1, 1}, 0.5f, false, {1, 1, 1}},
      {{0, 1, 1}, 0.5f, false, {0, 2, 1}},
      {{1, 1, 0}, 0.5f, true, {1, 2, 0}},
  };
  for (const DeconvCase& c : cases) {
    std::vector<float> out(c.input.size());
    Deconvolve_TreeProcs(c.input.data(), out.data(), int32_t(c.input.size()), c.factor, c.backward);
    EXPECT_EQ(out, c.output);
  }
}

// The scratch buffer used to hold as many points as sweep 1's trace, and a
// longer trace in a later sweep ran past it.
TEST_F(TreeOps, DeconvolutionCopiesTheSeriesAndWorksEachSweepWhole) {
  TreeNode series = OpsSeries(2, 1, [](int32_t w, int32_t, int32_t i) { return std::cos(0.05 * i * w); }, 200);
  // The second sweep's trace is longer than the first's.
  TreeNode longer = NewTrace(Get_Tree(series, 2), Samples(400, [](int32_t i) { return 0.01 * i; }), 1, 2);
  Tr(longer).adChannel = Tr(longer).daChannel = 1;
  TreeNode sweep2 = Get_Tree(series, 2);
  TreeNode shorter = Get_Tree(sweep2, 1);
  Delete_Tree(h().pulsedTree, shorter);
  ASSERT_EQ(Tr(Get_Tree(sweep2, 1)).dataPoints, 400);
  OpenReplay(series);
  PushAnswer_Responder({1, {"0", "1"}});
  DeconvoluteSeries_TreeProcs();
  EXPECT_TRUE(NotebookHas("Deconvolution Factor = "));
  EXPECT_FLOAT_EQ(DeconvFactor_SECMBase, 0.001f) << "0 is used as 0.001";
  TreeNode copy = LastSeries();
  ASSERT_NE(copy, series);
  ASSERT_EQ(Entries_Tree(copy), 2);
  EXPECT_EQ(ReadBack("deconv:0.001:forward", TraceAt(copy, 1, 1), {TraceAt(series, 1, 1)}), "ok");
  EXPECT_EQ(ReadBack("deconv:0.001:backward", TraceAt(copy, 2, 1), {TraceAt(series, 2, 1)}), "ok");
}

TEST_F(TreeOps, DeconvolutionWantsASeriesAndReal32Samples) {
  TreeNode series = OpsSeries(1, 1, Ramp, 50, 1, "IV", 0);
  OpenReplay(Get_Tree(series, 1));
  DeconvoluteSeries_TreeProcs();
  EXPECT_TRUE(NotebookHas("SeriesLevel must be selected in Data Tree"));
  NewSelection_TreeProcs(series, true);
  PushAnswer_Responder({1, {"1", "1"}});
  DeconvoluteSeries_TreeProcs();
  EXPECT_FLOAT_EQ(DeconvFactor_SECMBase, 0.999f);
  EXPECT_TRUE(NotebookHas("Wrong Data Format"));
  EXPECT_EQ(ReadBack("same", TraceAt(LastSeries(), 1, 1), {TraceAt(series, 1, 1)}), "ok") << "the copy stays as made";
}

}  // namespace

namespace {

// Without a person every dialog is answered with what it shows: the same
// refused entries must not bring the dialog back for ever.
TEST_F(TreeOps, RefusedEntriesAnsweredAgainUnchangedEndTheDialog) {
  TreeNode series = OpsSeries(1, 1, Ramp, 100);
  MarkBelow(series);
  OpenReplay(series);
  Compression_8 = 0;
  Compress_TreeProcs();
  EXPECT_EQ(Tr(TraceAt(series, 1, 1)).dataPoints, 100);
  ZeroLeftBound_4 = 0.5;
  ZeroRightBound_5 = 0.5;
  ZeroOffset_TreeProcs();
  EXPECT_EQ(ZeroLeftBound_4, 0.5);
}

}  // namespace
