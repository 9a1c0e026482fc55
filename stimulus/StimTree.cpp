/*
 * Answers questions about a stimulus tree from its full records: a channel's point count, a
 * channel's DA number and holding, an old trace's holding, and the input channel and photo kind of
 * the channel that records a trace. InitModule_StimTree runs the file module's setup first if it
 * has not run, registers the record tables as the stimulus codec and hands two callbacks to the
 * vector utilities. Each trace query finds the trace's AD or DA source channel through StimDecode
 * and gives false or nullptr when a node is null or no source channel is found.
 */
#include "stimulus/StimTree.h"

#include "datafile/FileIORepairs.h"
#include "datafile/StimTreeMin.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <cmath>

namespace {

// Dereferences without a check, so every caller tests the channel for null first.
const StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }

TreeNode TraceDASource(TreeNode trace, TreeNode stimulation) {
  if (trace == nullptr || stimulation == nullptr) return nullptr;
  return GetTraceDASource_StimDecode(*static_cast<const PulsedTrace*>(trace), stimulation);
}

// The decoder's 64-bit first sample and count are each clamped into 0..INT32_MAX, so a negative
// value becomes 0 and an oversized count saturates, e.g. a count of 3e9 gives 2147483647; the
// clamped length is also the return value.
int32_t SegmentPoints(int32_t sweepCount, TreeNode stimulation, TreeNode channel, double interval, int32_t segment,
                      int32_t& start, int32_t& length) {
  int64_t first = 0;
  int64_t count = 0;
  SegmentPoints_StimDecode(sweepCount, stimulation, channel, interval, segment, first, count);
  start = static_cast<int32_t>(std::clamp<int64_t>(first, 0, INT32_MAX));
  length = static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX));
  return length;
}

void FillRoot(TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }

}  // namespace

void InitModule_StimTree() {
  // A zero first entry in RamSizes_Stim means the file module has not filled its size tables yet;
  // the codec registered below reads those tables.
  if (RamSizes_Stim[0] == 0) InitModule_StimFile();
  // The version-8 conversions build their trees in the short records.
  StimMin::InitModule_StimTreeMin();
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                              {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile, RamToFile_StimFile,
                               RecordInit_StimFile, FillRoot});
  // Gives the vector utilities the DA source of a trace and a segment's sample range without their
  // depending on the stimulus records.
  InstallStimHooks_VectorUt({TraceDASource, SegmentPoints});
}

int32_t ChannelPoints_StimTree(TreeNode stimulation, TreeNode channel) {
  if (stimulation == nullptr || channel == nullptr) return 0;
  const StimChannelRecord& c = C(channel);
  // Only input kinds 1 to 3 record points; any other kind counts as no points.
  if (c.adcInputKind < 1 || c.adcInputKind > 3) return 0;
  // -1 rather than 0 marks a recording channel whose DA source cannot be found.
  if (GetChannelDASource_StimDecode(channel, stimulation) == nullptr) return -1;
  // A compression below 1 counts as 1. Example: interval 1e-4 s, compression 10 and a page width
  // of 0.1 s give 0.1 / 1e-3 = 100 points.
  const double interval = AsStimulation_Stim(stimulation)->sampleInterval * std::max(c.compression, 1);
  const double points = PageWidth_StimDecode(stimulation) / interval;
  // Refuses a zero, negative or NaN interval and an infinite quotient before rounding.
  if (!(interval > 0.0) || !std::isfinite(points)) return 0;
  return static_cast<int32_t>(std::llround(std::clamp(points, 0.0, 2147483647.0)));
}

bool OldTraceHolding_StimTree(TreeNode trace, int32_t sweepCount, TreeNode stimulation, double& holding) {
  // Holding is 0 on null input, yet the function still returns true.
  holding = 0.0;
  if (trace != nullptr && stimulation != nullptr)
    holding = OldTraceHolding_StimDecode(*static_cast<const PulsedTrace*>(trace), sweepCount, stimulation);
  return true;
}

bool ChannelDaHolding_StimTree(TreeNode channel, int32_t& daChannel, double& holding) {
  if (channel == nullptr) return false;
  const StimChannelRecord& c = C(channel);
  // Only analogue outputs on DA 0..15 give a holding; daChannel and holding are left untouched
  // otherwise.
  if (c.stimOutputKind != static_cast<uint8_t>(StimOutputKind::Analog) || c.dacChannel < 0 || c.dacChannel > 15) {
    return false;
  }
  daChannel = c.dacChannel;
  holding = c.holding;
  return true;
}

bool TraceInput_StimTree(TreeNode trace, TreeNode stimulation, int32_t& input) {
  if (trace == nullptr || stimulation == nullptr) return false;
  TreeNode channel = GetTraceADSource_StimDecode(*static_cast<const PulsedTrace*>(trace), stimulation);
  if (channel == nullptr) return false;
  input = C(channel).adcChannel;
  return true;
}

bool TraceSource_StimTree(TreeNode trace, TreeNode stimulation, int16_t& input, int32_t& photoKind) {
  // photoKind is cleared before the null checks so a failed call leaves it 0; input is not touched
  // then.
  photoKind = 0;
  if (trace == nullptr || stimulation == nullptr) return false;
  TreeNode channel = GetTraceADSource_StimDecode(*static_cast<const PulsedTrace*>(trace), stimulation);
  if (channel == nullptr) return false;
  input = C(channel).adcChannel;
  photoKind = C(channel).photoKind;
  return true;
}

void AssignTraceKind_StimTree(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation) {
  // TraceSource_StimTree is the callback the classifier uses to read a trace's input and photo
  // kind.
  ClassifyTrace_FileIO(series, sweep, trace, stimulation, TraceSource_StimTree);
}
