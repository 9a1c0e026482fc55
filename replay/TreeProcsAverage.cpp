// The common frame of the tree operations, their result series, weighted
// averaging of sweeps and series and duplication by byte copy, for TreeProcs.
#include "replay/TreeProcsOps.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/SysClock.h"
#include "base/TermIO.h"
#include "datafile/FileIORemove.h"
#include "dialog/DialogUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "replay/TreeProcs.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/DataFile.h"
#include "tree/DataFileRaw.h"
#include "tree/DataFileTrace.h"
#include "tree/DataTempFile.h"
#include "tree/ForAll.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <string>

// Runs three operations over the selected root, group or series: averaging traces into one sweep,
// averaging series sweep by sweep, and duplicating traces. Each one goes through RunOperation,
// which calls ProcessPrepare_87, walks the target with a visit for each trace and ends with
// ProcessFinish_88. Averaging builds its result series once, at the first accepted trace, and
// accumulates source samples into its traces through a cache that holds one trace and is flushed
// whenever the result trace changes and at the end. Duplication builds a target group, series and
// sweeps as the source ones change, and copies each trace's stored bytes. A failure part-way
// removes the result or copy series whole.
double ZeroLeftBound_4 = 0.1;
double ZeroRightBound_5 = 0.9;
int32_t ZeroSegment_6 = 0;
int32_t ZeroTrace_7 = 1;
int16_t Compression_8 = 2;
int16_t MaxCompression_9 = 0;
char ImportFileName_19[256] = {};
char ExportFileName_20[256] = {};
// Counts of traces left out of the last averaging; reset in each RunOperation and reported through
// Skipped.
AverageSkips_TreeProcs LastAverageSkips_TreeProcs;

namespace {

// The tree handle of the global run state; the pulsed, stimulation and amplifier trees used here
// all come from it.
TreeHandle& H() { return State_StimBase.handle; }
// Unchecked casts of a node to its record; callers must pass a node of the matching level.
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }
PulsedSeries& S(TreeNode n) { return *static_cast<PulsedSeries*>(n); }
PulsedSweep& W(TreeNode n) { return *static_cast<PulsedSweep*>(n); }

// The result of the running averaging and the nodes duplication writes into;
// valid within one operation only.
TreeNode AverageSeriesPtr_10 = nullptr;
TreeNode AverageSweepPtr_11 = nullptr;
TreeNode LastSourceGroup_12 = nullptr;
TreeNode LastSourceSeries_13 = nullptr;
TreeNode LastSourceSweep_14 = nullptr;
TreeNode LastTargetGroup_15 = nullptr;
TreeNode LastTargetSeries_16 = nullptr;
TreeNode LastTargetSweep_17 = nullptr;
TreeNode LastTargetStim_18 = nullptr;

// The samples of the result trace being accumulated into. They are stored
// when the averaging moves on to another result trace and at its end: a
// result series whose averaging does not end well is removed whole anyway.
struct ResultCache {
  TreeNode trace = nullptr;
  // Set by AverageTraces_81 after it changes samples, and cleared by FlushCache before storing, so
  // a failed store is not retried.
  bool dirty = false;
  std::vector<float> samples;
};
ResultCache cache;
// Scratch buffer for the source trace's samples, reused for every trace and released at the end of
// RunOperation.
std::vector<float> sourceSamples;

// Writes the cached result samples back into their trace and returns true when nothing was
// pending. When the store fails, the cache forgets its trace, so the next result trace is read
// fresh, and the false this returns makes RunOperation drop the result series.
bool FlushCache() {
  if (cache.trace == nullptr || !cache.dirty) return true;
  cache.dirty = false;
  if (ReplaceTraceSamples_TreeProcs(cache.trace, cache.samples.data(), T(cache.trace).dataPoints, false)) return true;
  cache.trace = nullptr;
  WriteAlertLine_TermIO("Storing traces failed.");
  return false;
}

// With markedOnly off every node counts as marked; otherwise the node's own mark decides.
bool Marked(TreeNode node) { return !State_StimBase.markedOnly || GetMark_Tree(node); }

// The last group under the pulsed root, or null when there is no root or it has no groups; entries
// are numbered from 1.
TreeNode LastGroup() {
  TreeNode root = H().pulsedRoot;
  const int32_t n = root != nullptr ? Entries_Tree(root) : 0;
  return n > 0 ? Get_Tree(root, n) : nullptr;
}

// Removes a result series that could not be finished, samples written so far
// staying in the file as dead space.
void DropSeries(TreeNode& series) {
  if (series == nullptr) return;
  DeallocateSeries_DataFile(series);
  // The result's traces are unmarked: the whole series goes.
  const bool markedOnly = State_StimBase.markedOnly;
  State_StimBase.markedOnly = false;
  Remove_FileIO(series, true, false);
  State_StimBase.markedOnly = markedOnly;
  series = nullptr;
  // The cache may point at a trace of the removed series; clearing it keeps FlushCache from
  // storing into that trace.
  cache = {};
}

// Adds a group under the pulsed root, overwrites its whole record with the source group's, clears
// the mark, numbers it and names it "TempData" if it has no label; group stays null when the add
// fails.
bool CreateGroup_79(TreeNode sourceGroup, TreeNode& group) {
  TreeHandle& h = H();
  group = nullptr;
  const int32_t experiment = static_cast<PulsedGroup*>(sourceGroup)->experimentNumber;
  if (!AddGroup_TreeTools(h.pulsedTree, h.pulsedRoot, group, experiment, 0)) return false;
  auto& g = *static_cast<PulsedGroup*>(group);
  g = *static_cast<PulsedGroup*>(sourceGroup);
  g.mark = 0;
  // The entries are counted after the add: with two groups already present, the new one gets 3.
  g.groupCount = Entries_Tree(h.pulsedRoot);
  if (g.label[0] == '\0') Assign_Strings(g.label, "TempData");
  return true;
}

// The label keeps its field: a prefix that does not fit pushes the end out.
void Prefix(char (&label)[32], StrRef prefix) {
  // An empty prefix changes nothing, and neither does a label that already starts with the
  // prefix's first character: averaging a result labelled "*IV" again keeps "*IV", while "IV"
  // becomes "*IV".
  if (prefix.length() == 0 || (label[0] != '\0' && label[0] == prefix[0])) return;
  char text[64] = {};
  Assign_Strings(text, prefix);
  Concat_Strings(text, label);
  Assign_Strings(label, text);
}

// Creates an empty series in the last group, or in a new one, together with a copy of the source's
// stimulation at the end of the stimulation tree; the caller adds the sweeps. On false the series
// may already exist, and the caller removes it with DropSeries.
bool CreateSeries_78(TreeNode sourceGroup, TreeNode sourceSeries, int32_t sweepCount, StrRef prefix, bool newGroup,
                     TreeNode& group, TreeNode& series, TreeNode& stimulation) {
  TreeHandle& h = H();
  series = stimulation = nullptr;
  group = LastGroup();
  // When the last group already holds series, an open temp file turns down the request for a new
  // group, and the series goes into that last group. An empty last group leaves the request
  // standing. With no group and no request, the call fails.
  if (group != nullptr && Entries_Tree(group) > 0 && newGroup) newGroup = !h.tempFile.open;
  if (newGroup && !CreateGroup_79(sourceGroup, group)) return false;
  if (group == nullptr) {
    WriteAlertLine_TermIO("No Group found!");
    return false;
  }
  // The stimulation is taken from the first sweep, so a source series without sweeps is refused.
  TreeNode firstSweep = Entries_Tree(sourceSeries) > 0 ? Get_Tree(sourceSeries, 1) : nullptr;
  if (firstSweep == nullptr) {
    WriteAlertLine_TermIO("No Sweep found!");
    return false;
  }
  TreeNode sourceStim = StimulationOfSweep_TreeProcs(firstSweep);
  if (sourceStim == nullptr) {
    WriteAlertLine_TermIO("No Stimulation found!");
    return false;
  }
  if (!AddSeries_TreeTools(h.pulsedTree, group, series, 0)) {
    series = nullptr;
    WriteAlertLine_TermIO("No Series added!");
    return false;
  }
  const int32_t stims = Entries_Tree(h.stimRoot);
  // The copy is appended at position stims+1 and fetched back from there: with 4 stimulations it
  // becomes the fifth.
  if (!Copy_Tree(h.stimTree, sourceStim, h.stimRoot, stims + 1)) {
    WriteAlertLine_TermIO("Allocation of sequence in StimTree failed");
    return false;
  }
  stimulation = Get_Tree(h.stimRoot, stims + 1);
  if (stimulation == nullptr) {
    WriteAlertLine_TermIO("No Stimulation added");
    return false;
  }
  PulsedSeries& s = S(series);
  // Read before the record is overwritten. The entry before the group's last one gives the number
  // to continue from. In a group holding only the new series, the source's own seriesCount stays.
  const int32_t previousCount = Entries_Tree(group) > 1 ? S(Get_Tree(group, Entries_Tree(group) - 1)).seriesCount : 0;
  s = S(sourceSeries);
  s.mark = 0;
  s.numberOfSweeps = sweepCount;
  if (Entries_Tree(group) > 1) s.seriesCount = previousCount + 1;
  Prefix(s.label, prefix);
  const int32_t ref = s.amplStateRef;
  // Only a reference within the amplifier tree's entries is copied, to the end of that tree; a
  // reference of 0 or one out of range copies nothing.
  if (ref > 0 && h.amplTree != nullptr && h.amplRoot != nullptr && ref <= Entries_Tree(h.amplRoot)) {
    if (!Copy_Tree(h.amplTree, Get_Tree(h.amplRoot, ref), h.amplRoot, Entries_Tree(h.amplRoot) + 1)) {
      WriteAlertLine_TermIO("Allocation of amplifier records failed");
      return false;
    }
  }
  return true;
}

// Appends a sweep numbered sweepCount and copies the source sweep's record into it. Its stimIndex
// is then set to the entry number of the given stimulation, replacing the one copied from the
// source.
bool CreateSweep_77(TreeNode sourceSweep, TreeNode series, TreeNode stimulation, int32_t sweepCount, TreeNode& sweep) {
  if (!AddSweep_TreeTools(H().pulsedTree, series, sweep, sweepCount)) return false;
  PulsedSweep& w = W(sweep);
  w = W(sourceSweep);
  w.mark = 0;
  w.stimIndex = GetEntry_Tree(stimulation);
  return true;
}

// Adds a trace with a copy of the source trace's record. The memory pointers are cleared so the
// copy never shares the source's loaded samples. fresh turns it into an empty real32 trace with
// unit scaling and no average count, capped at maxSamplePoints. store writes zeros for all its
// points so that it has a place in the file.
bool CreateTrace_75(TreeNode sourceTrace, TreeNode sweep, TreeNode& trace, bool store, bool fresh) {
  TreeHandle& h = H();
  if (!AddTrace_TreeTools(h.pulsedTree, sweep, trace, T(sourceTrace).traceCount)) {
    WriteAlertLine_TermIO("No Trace added");
    return false;
  }
  PulsedTrace& t = T(trace);
  t = T(sourceTrace);
  bool inTemp = false;
  if (!UseIt_DataTempFile(inTemp)) return false;
  t.inTempFile = inTemp;
  t.mark = 0;
  t.samples = nullptr;
  t.sampleBuffer = nullptr;
  t.loadedPoints = 0;
  t.firstLoadedPoint = 0;
  t.blockBytes = 0;
  if (fresh) {
    t.dataFormat = kReal32_DataFormat;
    t.dataFactor = 1.0;
    t.scaleFactor = 1.0;
    t.scaleOffset = 0.0;
    t.integerOffset = 0.0;
    t.zeroOffset = 0.0;
    // A count of 0 makes the first source averaged in replace the zeros instead of mixing with
    // them.
    t.averageCount = 0;
    t.dataOffset = 0;
    t.dataCRC = 0;
    t.interleaveSize = t.interleaveSkip = 0;
    t.leakCount = t.leakTraces = 0;
    t.dataPoints = std::min(t.dataPoints, State_StimBase.maxSamplePoints);
    t.yRangeValid = false;
  }
  if (!store) return true;
  std::vector<float> zeros(static_cast<size_t>(std::max(t.dataPoints, 0)), 0.0f);
  t.samples = zeros.data();
  t.loadedPoints = t.dataPoints;
  const bool stored = StoreTrace_DataFile(trace, false, false, true);
  // The zero buffer ends with this function, so the record must not keep pointing at it.
  t.samples = nullptr;
  t.loadedPoints = 0;
  if (!stored) WriteAlertLine_TermIO("Storing trace failed.");
  return stored;
}

bool CreateTraces_76(TreeNode sourceSweep, TreeNode sweep, bool store, bool fresh) {
  for (int32_t i = 1; i <= Entries_Tree(sourceSweep); ++i) {
    TreeNode trace = nullptr;
    if (!CreateTrace_75(Get_Tree(sourceSweep, i), sweep, trace, store, fresh)) return false;
  }
  return true;
}

// Builds a series with one sweep, or with all of the source's sweeps, each sweep holding copies of
// its source sweep's traces. Any failure removes the series whole and returns false with series
// set to null.
bool CreateSeriesAndSweep_80(TreeNode sourceGroup, TreeNode sourceSeries, StrRef prefix, bool newGroup,
                             TreeNode& group, TreeNode& series, bool allSweeps, bool store, bool fresh) {
  const int32_t count = allSweeps ? Entries_Tree(sourceSeries) : 1;
  TreeNode stimulation = nullptr;
  if (!CreateSeries_78(sourceGroup, sourceSeries, count, prefix, newGroup, group, series, stimulation)) {
    DropSeries(series);
    return false;
  }
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode source = Get_Tree(sourceSeries, i);
    TreeNode sweep = nullptr;
    if (source == nullptr) WriteAlertLine_TermIO("Sweep not found!");
    if (source == nullptr || !CreateSweep_77(source, series, stimulation, i, sweep) ||
        !CreateTraces_76(source, sweep, store, fresh)) {
      DropSeries(series);
      return false;
    }
  }
  return true;
}

// Weighted by the average counts; a count of 0 or less (older files, traces
// made by hand) counts as one sweep, so no source can vanish from the mean or
// wipe out what was averaged before it.
bool AverageTraces_81(TreeNode sourceSweep, TreeNode sourceTrace, TreeNode resultSweep, TreeNode resultTrace) {
  PulsedTrace& source = T(sourceTrace);
  PulsedTrace& result = T(resultTrace);
  // Only the first n samples are averaged; result samples past the end of the source keep their
  // value.
  const int32_t n = std::min(source.dataPoints, result.dataPoints);
  if (n <= 0) return true;
  // An unreadable source is counted and passed over; returning true keeps the walk going.
  if (!ReadTraceSamples_TreeProcs(sourceSweep, sourceTrace, sourceSamples, n)) {
    ++LastAverageSkips_TreeProcs.unreadable;
    return true;
  }
  // A change of result trace stores the previous one first. A failed store is the only false this
  // function returns, and it ends the walk.
  if (cache.trace != resultTrace) {
    if (!FlushCache()) return false;
    cache.trace = nullptr;
    if (!ReadTraceSamples_TreeProcs(resultSweep, resultTrace, cache.samples, result.dataPoints)) {
      ++LastAverageSkips_TreeProcs.unreadable;
      return true;
    }
    cache.trace = resultTrace;
  }
  // Example: a result averaged from 3 sweeps (d 3) and a source with count 0 (s 1) give a = 0.75
  // and b = 0.25, and the result's count becomes 4.
  const int32_t s = std::max(source.averageCount, 1);
  const int32_t d = result.averageCount;
  float* r = cache.samples.data();
  const float* x = sourceSamples.data();
  // The first source into a fresh result is taken as it is, both its samples and its zero offset.
  if (d <= 0) {
    std::copy(x, x + n, r);
    result.zeroOffset = source.zeroOffset;
  } else {
    // result := (result + s/d source) d/(s+d), as one weighted sum: the
    // weights from the counts in real64, the samples, real32 on both sides,
    // in real32.
    const float a = static_cast<float>(static_cast<double>(d) / (static_cast<double>(s) + d));
    const float b = static_cast<float>(static_cast<double>(s) / (static_cast<double>(s) + d));
    for (int32_t i = 0; i < n; ++i) r[i] = a * r[i] + b * x[i];
    result.zeroOffset = (source.zeroOffset * s + result.zeroOffset * d) / (static_cast<double>(s) + d);
  }
  result.averageCount = std::max(d, 0) + s;
  cache.dirty = true;
  return true;
}

// The result series, made at the first trace the averaging accepts: from
// the series of that trace, one sweep or all of its sweeps.
bool CreateResult(TreeNode group, TreeNode series, bool allSweeps) {
  // Made once per operation; later calls reuse it, even for traces of other series.
  if (AverageSeriesPtr_10 != nullptr) return true;
  TreeNode resultGroup = nullptr;
  // The new series gets the "*" prefix, a new group where CreateSeries_78 allows one, stored zero
  // traces and fresh records.
  if (!CreateSeriesAndSweep_80(group, series, "*", true, resultGroup, AverageSeriesPtr_10, allSweeps, true, true))
    return false;
  // Sweep averaging always uses this one sweep; series averaging looks up its sweeps by number.
  if (!allSweeps) AverageSweepPtr_11 = Get_Tree(AverageSeriesPtr_10, 1);
  return true;
}

// Finds the result trace with the source trace's display slot. Only slots from 1 up to, but not
// including, kFirstTBuffer_Display are matched; any other trace is counted as unmatched.
bool Partner(TreeNode resultSweep, TreeNode trace, TreeNode& partner) {
  partner = nullptr;
  const int32_t count = T(trace).displaySlot;
  if (resultSweep != nullptr && count >= 1 && count < kFirstTBuffer_Display)
    TraceCountToTrace_Display(resultSweep, count, partner);
  if (partner == nullptr) ++LastAverageSkips_TreeProcs.unmatched;
  return partner != nullptr;
}

// Every marked trace, from whatever sweep or series, goes into the result sweep's trace with the
// same display slot.
bool AverageSweepTrace_82(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  if (!Marked(trace)) return true;
  if (!CreateResult(group, series, false)) return false;
  // The result's own traces are unmarked and never met here.
  TreeNode partner = nullptr;
  if (!Partner(AverageSweepPtr_11, trace, partner)) return true;
  return AverageTraces_81(sweep, trace, AverageSweepPtr_11, partner);
}

// Looks for the sweep whose sweepCount equals count: first at position count, where it sits when
// the sweeps are numbered in order, then through all sweeps. Returns false with sweep null when no
// sweep has that number.
bool SweepCountToSweep_89(TreeNode series, int32_t count, TreeNode& sweep) {
  sweep = nullptr;
  if (series == nullptr) return false;
  TreeNode at = count >= 1 && count <= Entries_Tree(series) ? Get_Tree(series, count) : nullptr;
  if (at != nullptr && W(at).sweepCount == count) {
    sweep = at;
    return true;
  }
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    if (W(Get_Tree(series, i)).sweepCount == count) {
      sweep = Get_Tree(series, i);
      return true;
    }
  }
  return false;
}

// Sweep k of every source series goes into sweep k of the result, whose sweeps copy those of the
// first series met. Source sweeps numbered past the result's last are counted as unmatched.
bool AverageSeriesTrace_90(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  if (!Marked(trace)) return true;
  if (!CreateResult(group, series, true)) return false;
  TreeNode resultSweep = nullptr;
  if (!SweepCountToSweep_89(AverageSeriesPtr_10, W(sweep).sweepCount, resultSweep)) {
    ++LastAverageSkips_TreeProcs.unmatched;
    return true;
  }
  TreeNode partner = nullptr;
  if (!Partner(resultSweep, trace, partner)) return true;
  return AverageTraces_81(sweep, trace, resultSweep, partner);
}

// A copy that fails part-way is removed whole: the user finds either the
// complete series or none.
bool DropPartialCopy() {
  DropSeries(LastTargetSeries_16);
  // Clearing the source series and sweep keeps a later visit from adding sweeps or traces to the
  // removed series.
  LastSourceSeries_13 = LastSourceSweep_14 = nullptr;
  return false;
}

// Mirrors the source tree as the walk meets marked traces. A new source group asks for a new
// target group. A new source series gets a target series with as many sweeps as the source has. A
// new source sweep gets a target sweep with the same number. Each trace gets a copy of its record
// and of its stored bytes.
bool DuplicateTrace_95(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  if (!Marked(trace)) return true;
  TreeHandle& h = H();
  bool newGroup = false;
  if (group != LastSourceGroup_12) {
    LastSourceGroup_12 = group;
    LastSourceSeries_13 = nullptr;
    newGroup = true;
  }
  if (series != LastSourceSeries_13) {
    TreeNode created = nullptr;
    // Cleared first, so that a failed creation leaves no earlier series for DropPartialCopy to
    // remove.
    LastTargetSeries_16 = nullptr;
    if (!CreateSeries_78(group, series, Entries_Tree(series), "", newGroup, LastTargetGroup_15, created,
                         LastTargetStim_18)) {
      DropSeries(created);
      return false;
    }
    LastTargetSeries_16 = created;
    LastSourceSeries_13 = series;
    LastSourceSweep_14 = nullptr;
  }
  if (sweep != LastSourceSweep_14) {
    if (!CreateSweep_77(sweep, LastTargetSeries_16, LastTargetStim_18, W(sweep).sweepCount, LastTargetSweep_17))
      return DropPartialCopy();
    LastSourceSweep_14 = sweep;
  }
  TreeNode copy = nullptr;
  if (!CreateTrace_75(trace, LastTargetSweep_17, copy, false, false)) return DropPartialCopy();
  PulsedTrace& c = T(copy);
  // The bytes go to whichever file CreateTrace_75 chose for the copy, at that file's current write
  // position; they are read through the source trace's own file handle.
  ByteFile& target = c.inTempFile ? h.tempFile : h.dataFile;
  int32_t position = c.inTempFile ? GetWritePos_DataTempFile() : h.writePosition;
  const int32_t start = position;
  if (position < 0 || !CopyTrace_DataFile(copy, !IsLittleEndian(), position, GetCurrFileHandle_DataFile(T(trace)), target))
    return DropPartialCopy();
  // start keeps where the bytes begin. Position, as the copy left it, is where the data file's
  // next write begins; the temp file keeps its own write position.
  c.dataOffset = start;
  if (!c.inTempFile) h.writePosition = position;
  return true;
}

// The per-level walks; the sweep visits show the wait cursor.
template <TraceVisit_ForAll visit>
bool SweepWalk(TreeNode group, TreeNode series, TreeNode sweep, bool) {
  SetWaitCursor_Mouse();
  return InSweep_ForAll(group, series, sweep, visit, false);
}
template <TraceVisit_ForAll visit>
bool SeriesWalk(TreeNode group, TreeNode series, bool) {
  return InSeries_ForAll(group, series, SweepWalk<visit>, false);
}
template <TraceVisit_ForAll visit>
bool GroupWalk(TreeNode group, bool) {
  return InGroup_ForAll(group, SeriesWalk<visit>, false);
}

// Relatives_TreeProcs fills in the group and series of the selection. Level 0 walks every group,
// level 1 one group and level 2 one series. Any other level gets an alert and reports success, so
// nothing is dropped.
template <TraceVisit_ForAll visit>
bool WalkTarget() {
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  switch (h.targetLevel) {
    case 0: return InRoot_ForAll(h.root, GroupWalk<visit>, false);
    case 1: return GroupWalk<visit>(h.group, false);
    case 2: return SeriesWalk<visit>(h.group, h.series, false);
    default: OK_Alert("The selection in the tree must be a series, group, or root!"); return true;
  }
}

// Reports one kind of skipped trace, with the singular phrase for a count of 1 and the plural one
// otherwise; nothing is written for 0.
void Skipped(int32_t count, const char* one, const char* many) {
  if (count <= 0) return;
  char line[160] = "Average: ";
  Integer_Decode(count, line, 0);
  Concat_Strings(line, StrRef::FromC(count == 1 ? one : many));
  WriteAlertLine_TermIO(line);
}

template <TraceVisit_ForAll visit>
void RunOperation(bool averaging) {
  bool saved = false;
  // A false from ProcessPrepare_87 has started nothing, so there is nothing to finish.
  if (!ProcessPrepare_87(saved, true)) return;
  LastAverageSkips_TreeProcs = {};
  cache.trace = nullptr;
  const bool walked = WalkTarget<visit>();
  // A failed walk or a failed final store removes an unfinished average. Duplication keeps
  // AverageSeriesPtr_10 null and drops its own partial copy.
  if (!(walked && FlushCache()) && AverageSeriesPtr_10 != nullptr) DropSeries(AverageSeriesPtr_10);
  if (averaging) {
    Skipped(LastAverageSkips_TreeProcs.unreadable, " trace could not be read and is left out of the average.",
            " traces could not be read and are left out of the average.");
    Skipped(LastAverageSkips_TreeProcs.unmatched, " trace without a result trace of its number is left out.",
            " traces without a result trace of their number are left out.");
  }
  cache = {};
  sourceSamples = {};
  ProcessFinish_88(saved);
}

}  // namespace

// Puts the operation parameters and the skip counts back to their defaults.
void InitOps_TreeProcs() {
  ZeroLeftBound_4 = 0.1;
  ZeroRightBound_5 = 0.9;
  ZeroSegment_6 = 0;
  ZeroTrace_7 = 1;
  Compression_8 = 2;
  MaxCompression_9 = 0;
  ImportFileName_19[0] = ExportFileName_20[0] = '\0';
  LastAverageSkips_TreeProcs = {};
}

// stimIndex counts stimulations from 1; 0, or an index past the last, gives null.
TreeNode StimulationOfSweep_TreeProcs(TreeNode sweep) {
  TreeNode stim = H().stimRoot;
  if (sweep == nullptr || stim == nullptr) return nullptr;
  const int32_t index = W(sweep).stimIndex;
  return index >= 1 && index <= Entries_Tree(stim) ? Get_Tree(stim, index) : nullptr;
}

// Loads the first min(count, dataPoints) raw samples into samples, which is resized to that
// number. For the load the trace record points at the vector; its memory and y-range fields are
// restored afterwards. True only when the load succeeded and delivered every point. A count of 0
// or less, or a trace without points, gives false.
bool ReadTraceSamples_TreeProcs(TreeNode sweep, TreeNode trace, std::vector<float>& samples, int32_t count) {
  if (trace == nullptr) return false;
  PulsedTrace& t = T(trace);
  const int32_t n = std::min(count, t.dataPoints);
  if (n <= 0) return false;
  samples.resize(static_cast<size_t>(n));
  const PulsedTrace saved = t;
  t.samples = samples.data();
  t.sampleBuffer = nullptr;
  // Four bytes per real32 sample.
  t.blockBytes = n * 4;
  t.loadedPoints = 0;
  t.firstLoadedPoint = 0;
  const bool ok = LoadRawTrace_DataFile(sweep, trace, nullptr, n, 0, false, false);
  const int32_t loaded = t.loadedPoints;
  // The scaling found by the load stays; the samples are the caller's.
  t.samples = saved.samples;
  t.sampleBuffer = saved.sampleBuffer;
  t.blockBytes = saved.blockBytes;
  t.loadedPoints = saved.loadedPoints;
  t.firstLoadedPoint = saved.firstLoadedPoint;
  t.yRangeValid = saved.yRangeValid;
  t.yMin = saved.yMin;
  t.yMax = saved.yMax;
  return ok && loaded == n;
}

// Stores up to dataPoints of the given samples as the trace's data, then restores its memory
// fields; the scaling and y range found for the new samples stay. A trace whose display slot is in
// range gets its display refreshed.
bool ReplaceTraceSamples_TreeProcs(TreeNode trace, const float* samples, int32_t count, bool asAlert) {
  if (trace == nullptr || samples == nullptr || count <= 0) return false;
  PulsedTrace& t = T(trace);
  const PulsedTrace saved = t;
  // A zero scale factor is replaced by the data factor, with no offset, before storing.
  if (t.scaleFactor == 0.0) {
    t.scaleFactor = t.dataFactor;
    t.scaleOffset = 0.0;
  }
  t.samples = const_cast<float*>(samples);
  t.sampleBuffer = nullptr;
  t.loadedPoints = std::min(count, t.dataPoints);
  t.firstLoadedPoint = 0;
  t.yRangeValid = false;
  GetTraceYrange_DataFile(trace, samples, t.loadedPoints);
  const bool ok = StoreTrace_DataFile(trace, true, asAlert, true);
  t.samples = saved.samples;
  t.sampleBuffer = saved.sampleBuffer;
  t.loadedPoints = saved.loadedPoints;
  t.firstLoadedPoint = saved.firstLoadedPoint;
  if (t.displaySlot > 0 && t.displaySlot < kSlots_Display) FlushTrace_Display(t.displaySlot);
  return ok;
}

// Readies an operation. With needMarks the target must hold marks, and a group must exist. Only
// then does it block updates, start the running hook, wipe the display and remove the non-stored
// data of the last group. Every true must be followed by ProcessFinish_88; a false has changed
// nothing but the cleared nodes.
bool ProcessPrepare_87(bool& savedUpdates, bool needMarks) {
  if (needMarks && !TargetHasMarks_TreeProcs()) return false;
  AverageSeriesPtr_10 = AverageSweepPtr_11 = nullptr;
  LastSourceGroup_12 = LastSourceSeries_13 = LastSourceSweep_14 = nullptr;
  LastTargetGroup_15 = LastTargetSeries_16 = LastTargetSweep_17 = LastTargetStim_18 = nullptr;
  TreeNode last = LastGroup();
  if (last == nullptr) {
    WriteAlertLine_TermIO("No Group found!");
    return false;
  }
  BlockAsyncUpdates_DialogUt(savedUpdates);
  InstalledHooks_TreeProcs().startRunning(StrRef::FromC("computing"));
  SetWaitCursor_Mouse();
  Wipe_Display();
  bool changed = false;
  RemoveNonStored_FileIO(last, changed, true);
  ResetCurrWritePos_DataFile();
  // markedOnly makes Marked test each node; markedOverride keeps CollapseGroup_103 from passing
  // over an unmarked group.
  State_StimBase.markedOnly = needMarks;
  State_StimBase.markedOverride = true;
  return true;
}

// Undoes ProcessPrepare_87: marks off, display and tree window refreshed, running hook stopped,
// cursor and updates restored.
void ProcessFinish_88(bool savedUpdates) {
  State_StimBase.markedOnly = false;
  State_StimBase.markedOverride = false;
  FlushTraces_Display();
  UpdateTreeWindow_TreeProcs();
  InstalledHooks_TreeProcs().stopRunning();
  SetArrowCursor_Mouse();
  RestoreAsyncUpdates_DialogUt(savedUpdates);
}

// Copies one series through the duplication visit. It relies on ProcessPrepare_87 having cleared
// the source and target nodes first.
bool DuplicateSeries_97(TreeNode group, TreeNode series, bool) { return SeriesWalk<DuplicateTrace_95>(group, series, false); }

void AverageSweep_TreeProcs() { RunOperation<AverageSweepTrace_82>(true); }
void AverageSeries_TreeProcs() { RunOperation<AverageSeriesTrace_90>(true); }
void Duplicate_TreeProcs() { RunOperation<DuplicateTrace_95>(false); }
