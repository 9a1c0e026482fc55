// Collapse of single-sweep series into one series, compression of stored
// traces by an integer factor and the first-order deconvolution into a copy
// of a series, for TreeProcs.
#include "replay/TreeProcsOps.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIORemove.h"
#include "dialog/InputDialog.h"
#include "replay/TreeProcs.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/DataFileRaw.h"
#include "tree/DataFileTrace.h"
#include "tree/ForAll.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <string>
#include <vector>

// Holds three series operations. Collapse moves the single sweep of each later marked one-sweep
// series into the first accepted one, where all the moved sweeps share one stimulation.
// Compression walks the target twice: a first pass only checks the factors against the traces'
// points, and only if it succeeds does a second pass compress; the factors are worked out per
// series in a table indexed by display slot. Deconvolution duplicates the selected series through
// DuplicateSeries_97 and writes the deconvolved samples of one trace position into the copy. The
// factor here is remembered for the next dialog.
float DeconvFactor_SECMBase = 0.5f;

namespace {

// Size of the factor table indexed by display slot; a trace whose slot lies outside 0 to 32 gets
// factor 0 and is left alone.
constexpr int32_t kTraceCounts = 33;

TreeHandle& H() { return State_StimBase.handle; }
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }
PulsedSweep& W(TreeNode n) { return *static_cast<PulsedSweep*>(n); }

// The series being collected into or compressed, its last sweep and its
// stimulation; valid within one operation.
TreeNode collectSeries = nullptr;
TreeNode collectSweep = nullptr;
TreeNode collectStim = nullptr;
// Compression factor per display slot for the series in collectSeries; 0 or 1 compresses nothing.
int32_t TraceCommpression_21[kTraceCounts] = {};

bool Marked(TreeNode node) { return !State_StimBase.markedOnly || GetMark_Tree(node); }

// Prefixes '*' unless the label already starts with it; a label that no longer fits loses its end.
void Star(char (&label)[32]) {
  if (label[0] == '*') return;
  char text[40] = "*";
  Concat_Strings(text, label);
  Assign_Strings(label, text);
}

// True when any segment of the channel changes its voltage or duration from sweep to sweep.
bool HasIncrements(TreeNode channel) {
  for (int32_t k = 1; k <= Count_Stim(channel); ++k) {
    const StimSegmentRecord& s = *AsSegment_Stim(Child_Stim(channel, k));
    if (!(s.voltageIncrement == 0.0) || !(s.durationIncrement == 0.0)) return true;
  }
  return false;
}

// True refuses the collapse: either a trace's stimulus channel is missing, or there are increments
// in a sweep numbered above 1. In sweep 1 the increments are set to zero in place on every channel
// found, so the shared stimulation gives each collected sweep the segments of that first sweep.
bool RejectStimForCollapse_100(TreeNode sweep) {
  TreeNode stimulation = StimulationOfSweep_TreeProcs(sweep);
  std::vector<TreeNode> channels;
  bool increments = false;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    TreeNode channel = GetTraceDASource_StimDecode(T(Get_Tree(sweep, i)), stimulation);
    if (channel == nullptr) {
      WriteAlertLine_TermIO("Source stimulus channel not found.");
      return true;
    }
    channels.push_back(channel);
    increments = increments || HasIncrements(channel);
  }
  if (!increments) return false;
  if (W(sweep).sweepCount > 1) {
    WriteAlertLine_TermIO("Only Series without stimulus increments can be collapsed.");
    return true;
  }
  for (TreeNode channel : channels) {
    for (int32_t k = 1; k <= Count_Stim(channel); ++k) {
      StimSegmentRecord& s = *AsSegment_Stim(Child_Stim(channel, k));
      s.voltageIncrement = 0.0;
      s.durationIncrement = 0.0;
    }
  }
  return false;
}

// A sweep is collapsed whole: with some of its traces unmarked, moving it
// would leave those behind in a series that stays, and copy them as well.
bool PartlyMarked(TreeNode sweep) {
  if (!State_StimBase.markedOnly) return false;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i)
    if (!GetMark_Tree(Get_Tree(sweep, i))) return true;
  return false;
}

// The first accepted series becomes the collector; each later one has its sweep copied to the
// collector's end and then removed. Unmarked series and sweeps are passed over, and partly marked
// sweeps are reported and passed over. A series with other than one sweep, or a refused
// stimulation, stops the walk.
bool DoCollapseSeries_101(TreeNode group, TreeNode series, bool& removed) {
  (void)group;
  SetWaitCursor_Mouse();
  removed = false;
  if (State_StimBase.markedOnly && !GetMark_Tree(series)) return true;
  if (Entries_Tree(series) != 1) {
    WriteAlertLine_TermIO("Only Series with 1 sweep can be collapsed.");
    return false;
  }
  TreeNode sweep = Get_Tree(series, 1);
  if (State_StimBase.markedOnly && !GetMark_Tree(sweep)) return true;
  if (PartlyMarked(sweep)) {
    WriteAlertLine_TermIO("Only whole sweeps can be collapsed: a sweep with unmarked traces stays in its series.");
    return true;
  }
  if (RejectStimForCollapse_100(sweep)) return false;
  if (collectSeries == nullptr) {
    collectSeries = series;
    collectSweep = sweep;
    collectStim = StimulationOfSweep_TreeProcs(sweep);
    // The collector's stimulation starts at one sweep and gains one for each sweep moved in.
    if (collectStim != nullptr) AsStimulation_Stim(collectStim)->numberSweeps = 1;
    Star(static_cast<PulsedSeries*>(series)->label);
  } else {
    // The copy carries the trace records, whose samples stay where they are
    // in the file; samples held in memory belong to the source alone.
    DeallocateSweep_DataFile(sweep);
    const int32_t position = Entries_Tree(collectSeries) + 1;
    if (!Copy_Tree(H().pulsedTree, sweep, collectSeries, position)) {
      WriteAlertLine_TermIO("Moving Sweep failed.");
      return false;
    }
    TreeNode copy = Get_Tree(collectSeries, position);
    PulsedSweep& c = W(copy);
    c.sweepFlags |= 1u;
    c.mark = 0;
    // Every moved sweep shares the collector's stimulation and is numbered one past the
    // collector's last: with the last sweep numbered 2, the next copy gets 3.
    c.stimIndex = W(collectSweep).stimIndex;
    c.sweepCount = W(collectSweep).sweepCount + 1;
    collectSweep = copy;
    if (collectStim != nullptr) ++AsStimulation_Stim(collectStim)->numberSweeps;
    static_cast<PulsedSeries*>(collectSeries)->numberOfSweeps = Entries_Tree(collectSeries);
    // removed reports whether the source sweep was removed, which tells CollapseGroup_103 to look
    // at the same position again.
    removed = Remove_FileIO(sweep, true, false);
  }
  Star(W(collectSweep).label);
  return true;
}

// With a single series selected, that series becomes its own collector: its labels get their star
// and its stimulation a sweep count of 1.
bool CollapseSeries_102(TreeNode group, TreeNode series, bool) {
  bool removed = false;
  return DoCollapseSeries_101(group, series, removed);
}

// Each series is met once: the walk moves on unless the series it looked at
// is gone from its place.
bool CollapseGroup_103(TreeNode group, bool) {
  // The markedOverride set by ProcessPrepare_87 lets an unmarked group through.
  if (State_StimBase.markedOnly && !GetMark_Tree(group) && !State_StimBase.markedOverride) return true;
  int32_t position = 1;
  while (position <= Entries_Tree(group)) {
    TreeNode series = Get_Tree(group, position);
    bool removed = false;
    if (!DoCollapseSeries_101(group, series, removed)) return false;
    // Example: when the series at position 2 is removed and the one at 3 moves up to 2, position
    // stays 2 and the moved series is visited next.
    if (!removed || (position <= Entries_Tree(group) && Get_Tree(group, position) == series)) ++position;
  }
  return true;
}

// The collector is not reset between groups, so sweeps from series of later groups are moved into
// the collector found in an earlier group.
bool CollapseRoot_104(TreeNode root) {
  for (int32_t g = 1; g <= Entries_Tree(root); ++g)
    if (!CollapseGroup_103(Get_Tree(root, g), false)) return false;
  return true;
}

// The trace as the notebook names it.
std::string TraceName(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  return "TRACE_" + std::to_string(GetEntry_Tree(group)) + "_" + std::to_string(GetEntry_Tree(series)) + "_" +
         std::to_string(GetEntry_Tree(sweep)) + "_" + std::to_string(T(trace).displaySlot);
}
std::string SeriesName(TreeNode series) {
  return " - Series: " + std::string(StrRef(static_cast<PulsedSeries*>(series)->label).view());
}

void ReadOnlyLine(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  WriteAlertLine_TermIO(StrRef("Trace is read-only: " + TraceName(group, series, sweep, trace) + SeriesName(series)));
}

// The first pass of a compression only checks: a factor above a trace's
// points would leave it without any, so it is refused before anything
// (samples or channel compressions) has changed.
bool checkOnly = false;

// Fills the factor table for a series from the traces of the sweep met first; unmarked traces and
// traces without a channel get 0. With a maximum set, the factor brings the channel's compression
// up to at least the maximum: maximum 8 and a channel at 3 give (8+2)/3 = 3, while a channel at 8
// gives 1. Without a maximum, every trace gets Compression_8, and outside the check pass a channel
// that is not computed records its compression multiplied by that factor.
void SeriesFactors(TreeNode series, TreeNode sweep) {
  collectSeries = series;
  collectStim = StimulationOfSweep_TreeProcs(sweep);
  std::fill(std::begin(TraceCommpression_21), std::end(TraceCommpression_21), 0);
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    TreeNode trace = Get_Tree(sweep, i);
    const int32_t c = T(trace).displaySlot;
    if (c < 0 || c >= kTraceCounts) continue;
    TreeNode channel = GetTraceADSource_StimDecode(T(trace), collectStim);
    if (channel == nullptr || !Marked(trace)) {
      TraceCommpression_21[c] = 0;
      continue;
    }
    StimChannelRecord& ch = *AsChannel_Stim(channel);
    // A channel compression below 1 (an older file) counts as none.
    const int32_t have = std::max(ch.compression, 1);
    if (MaxCompression_9 > 0) {
      TraceCommpression_21[c] = (MaxCompression_9 + have - 1) / have;
    } else {
      TraceCommpression_21[c] = Compression_8;
      const bool computed = ch.adcInputKind == static_cast<uint8_t>(AdcInputKind::Computed);
      if (!computed && !checkOnly) ch.compression = have * Compression_8;
    }
  }
}

// Compresses a marked trace by the factor of its slot. A trace in the data file while that file is
// not writable stops the walk in either pass, so the check pass refuses before anything changes.
// The check pass also stops when a factor exceeds a trace's points.
bool CompressTrace_105(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  if (!Marked(trace)) return true;
  if (!T(trace).inTempFile && !H().writable) {
    ReadOnlyLine(group, series, sweep, trace);
    return false;
  }
  // The factors are recomputed whenever the walk enters another series, in both passes, because
  // CompressTarget clears collectSeries before each pass.
  if (series != collectSeries) SeriesFactors(series, sweep);
  const int32_t c = T(trace).displaySlot;
  const int32_t factor = c >= 0 && c < kTraceCounts ? TraceCommpression_21[c] : 0;
  // A trace without points has nothing to compress.
  const int32_t points = T(trace).dataPoints;
  if (factor <= 1 || points <= 0) return true;
  if (checkOnly) {
    if (factor <= points) return true;
    WriteAlertLine_TermIO(StrRef("Cannot compress by " + std::to_string(factor) + ": " +
                                 TraceName(group, series, sweep, trace) + " has only " + std::to_string(points) +
                                 " points" + SeriesName(series)));
    return false;
  }
  // The trace's samples held in memory are released before it is compressed in the file.
  DeallocateTrace_DataFile(trace);
  return CompressTrace_DataFile(trace, factor);
}

bool CompressSweep_106(TreeNode group, TreeNode series, TreeNode sweep, bool) {
  SetWaitCursor_Mouse();
  return InSweep_ForAll(group, series, sweep, CompressTrace_105, false);
}
bool CompressSeries_107(TreeNode group, TreeNode series, bool) {
  return InSeries_ForAll(group, series, CompressSweep_106, false);
}
bool CompressGroup_108(TreeNode group, bool) { return InGroup_ForAll(group, CompressSeries_107, false); }
bool CompressRoot_109(TreeNode root) { return InRoot_ForAll(root, CompressGroup_108, false); }

// Cancelling returns false; only accepted entries reach Compression_8 and MaxCompression_9.
bool AskCompression() {
  int16_t factor = Compression_8;
  int16_t maximum = MaxCompression_9;
  // The same refused entries a second time end the dialog, as nobody
  // changed them.
  int32_t refused[2] = {-1, -1};
  for (;;) {
    if (!Two_InputDialog("Compress marked traces:", "factor:", &factor, 0, "max. compression (0: off):", &maximum, 0))
      return false;
    const char* error = CompressionEntryError_TreeProcs(factor, maximum);
    if (error == nullptr) break;
    OK_Alert(StrRef::FromC(error));
    if (refused[0] == factor && refused[1] == maximum) return false;
    refused[0] = factor;
    refused[1] = maximum;
  }
  Compression_8 = factor;
  MaxCompression_9 = maximum;
  return true;
}

// The last series of the last group, which is where duplication places its copy, or null when that
// group has none.
TreeNode LastSeriesOfTree() {
  TreeNode root = H().pulsedRoot;
  TreeNode group = Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
  return group != nullptr && Entries_Tree(group) > 0 ? Get_Tree(group, Entries_Tree(group)) : nullptr;
}

// Each sweep's trace is read whole into a buffer of its own size, and the
// copy gets no more points than it holds. Only real32 samples can take the
// result: a sweep stored otherwise ends the work with the sweeps before it
// done.
void DeconvolveSweeps(TreeNode series, TreeNode copy, int32_t position, float factor) {
  std::vector<float> input;
  std::vector<float> output;
  // Sweeps are paired by position, and the loop stops at the shorter of the source series and its
  // copy.
  const int32_t sweeps = std::min(Entries_Tree(series), Entries_Tree(copy));
  for (int32_t i = 1; i <= sweeps; ++i) {
    TreeNode sweep = Get_Tree(series, i);
    TreeNode sweepCopy = Get_Tree(copy, i);
    TreeNode source = Get_Tree(sweep, position);
    TreeNode target = Get_Tree(sweepCopy, position);
    if (source == nullptr || target == nullptr) return;
    if (T(source).dataFormat != kReal32_DataFormat) {
      WriteLine_TermIO("Wrong Data Format");
      return;
    }
    const int32_t n = std::min(T(source).dataPoints, T(target).dataPoints);
    if (n <= 0 || !ReadTraceSamples_TreeProcs(sweep, source, input, n)) {
      WriteAlertLine_TermIO("Loading traces failed.");
      return;
    }
    output.resize(static_cast<size_t>(n));
    // Sweeps with even numbers run backward through their samples, odd ones forward.
    Deconvolve_TreeProcs(input.data(), output.data(), n, factor, i % 2 == 0);
    if (!ReplaceTraceSamples_TreeProcs(target, output.data(), n, false)) {
      WriteAlertLine_TermIO("Storing traces failed.");
      return;
    }
  }
}

}  // namespace

// Null when both entries are acceptable; otherwise the message for the first bad one.
const char* CompressionEntryError_TreeProcs(int32_t factor, int32_t maximum) {
  if (factor < 1) return "The compression factor must be >= 1 !";
  if (maximum < 0) return "The max. compression must be >= 0 !";
  return nullptr;
}

// Collapses at the root, group or series level of the selection, and requires marks. The collector
// is cleared before and after, so no node outlives the operation.
void Collapse_TreeProcs() {
  bool saved = false;
  if (!ProcessPrepare_87(saved, true)) return;
  collectSeries = collectSweep = collectStim = nullptr;
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  switch (h.targetLevel) {
    case 0: CollapseRoot_104(h.root); break;
    case 1: CollapseGroup_103(h.group, false); break;
    case 2: CollapseSeries_102(h.group, h.series, false); break;
    default: OK_Alert("The selection in the tree must be a series, group, or root!"); break;
  }
  collectSeries = collectSweep = collectStim = nullptr;
  ProcessFinish_88(saved);
}

namespace {

// Runs one pass over the selected level, from the whole root down to a single trace; check selects
// the checking pass. The mode and the collector are reset afterwards, so each pass builds its
// factor table afresh.
bool CompressTarget(const TreeHandle& h, bool check) {
  checkOnly = check;
  collectSeries = collectSweep = collectStim = nullptr;
  bool done = false;
  switch (h.targetLevel) {
    case 0: done = CompressRoot_109(h.root); break;
    case 1: done = CompressGroup_108(h.group, false); break;
    case 2: done = CompressSeries_107(h.group, h.series, false); break;
    case 3: done = CompressSweep_106(h.group, h.series, h.sweep, false); break;
    default: done = CompressTrace_105(h.group, h.series, h.sweep, h.trace); break;
  }
  checkOnly = false;
  collectSeries = collectSweep = collectStim = nullptr;
  return done;
}

}  // namespace

void Compress_TreeProcs() {
  if (!AskCompression()) return;
  bool saved = false;
  if (!ProcessPrepare_87(saved, true)) return;
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  // The real pass runs only when the check pass found no read-only trace and no trace it would
  // leave without points.
  if (CompressTarget(h, true)) CompressTarget(h, false);
  ProcessFinish_88(saved);
}

// Computes y[i] = (x[i] - factor·x[j]) / (1 - factor), where j is the sample before i in the
// running direction. The first sample is its own predecessor and comes out unchanged. Example:
// factor 0.5 forward over 2, 3 keeps 2 and turns 3 into (3 - 1) / 0.5 = 4. A factor of 1 would
// divide by zero.
void Deconvolve_TreeProcs(const float* input, float* output, int32_t n, float factor, bool backward) {
  if (input == nullptr || output == nullptr || n <= 0) return;
  const double divisor = 1.0 - static_cast<double>(factor);
  float previous = input[backward ? n - 1 : 0];
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = backward ? n - 1 - k : k;
    const float x = input[i];
    const float numerator = x - previous * factor;
    output[i] = static_cast<float>(static_cast<double>(numerator) / divisor);
    previous = x;
  }
}

// Needs a series selected. It asks for a factor and a trace position, clamps and remembers the
// factor, copies the series, and fills the copy's trace at that position with the deconvolved
// samples of the source, sweep by sweep.
void DeconvoluteSeries_TreeProcs() {
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  if (h.targetLevel != 2) {
    WriteLine_TermIO("SeriesLevel must be selected in Data Tree");
    return;
  }
  float factor = DeconvFactor_SECMBase;
  int32_t position = 1;
  if (!Two_InputDialog("Deconvolution Parameters:", "     Factor (0-1)", &factor, 2, "     Trace", &position, 1))
    return;
  // The clamp keeps 1 - factor between 0.001 and 0.999, never zero.
  if (static_cast<double>(factor) < 0.001) factor = 0.001f;
  if (static_cast<double>(factor) > 0.999) factor = 0.999f;
  WriteString_TermIO("Deconvolution Factor = ");
  WriteReal_TermIO(factor, 20, 10);
  WriteLn_TermIO();
  DeconvFactor_SECMBase = factor;
  const TreeNode group = h.group;
  const TreeNode series = h.series;
  bool saved = false;
  // needMarks false turns markedOnly off, so the duplicate copies every trace, marked or not.
  if (!ProcessPrepare_87(saved, false)) return;
  const bool copied = DuplicateSeries_97(group, series, false);
  TreeNode copy = copied ? LastSeriesOfTree() : nullptr;
  // The copy is looked for as the tree's last series; finding the source itself there means no
  // copy was made.
  if (copy != nullptr && copy != series) {
    WriteLine_TermIO(static_cast<PulsedSeries*>(series)->label);
    TreeNode first = Entries_Tree(series) > 0 ? Get_Tree(series, 1) : nullptr;
    // Nothing is deconvolved when the first sweep has no trace at the chosen position.
    TreeNode trace = first != nullptr ? Get_Tree(first, position) : nullptr;
    if (trace != nullptr) DeconvolveSweeps(series, copy, position, factor);
  }
  ProcessFinish_88(saved);
}
