/*
 * Stores the active analysis graph in the open data file as a new series or as more sweeps of an
 * existing series. DoSaveGraph_30 checks the file, the graph and the row count, asks for a series
 * name (remembered per graph) and, when that name is taken, whether to replace or append. Only
 * after all of this does it change the data tree. A Save record carries the target series, the
 * sequence and the sweeps added, so that Store can fill them and Undo can delete them when any
 * step fails. A summary graph gives one sweep built from the row results; a parametric graph gives
 * at most one sweep per row, built from each row's loaded curves. On success the series, sequence
 * and last segment take a sweep count, a page width, a sample interval and a duration derived from
 * the X values.
 */
#include "anedit/GraphSave.h"

#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "anedit/GraphSort.h"
#include "acquisition/TempBuffer.h"
#include "base/Strings.h"
#include "datafile/FileIORemove.h"
#include "datafile/FileIORepairs.h"
#include "dialog/ModDialog.h"
#include "export/ExpBase.h"
#include "numerics/VectorReal.h"
#include "platform/Events.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "tree/DataFileTrace.h"
#include "tree/DataTempFile.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/Tree.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The name last confirmed for each graph, by graph index. It is kept between saves and is cleared
// by InitModule_GraphSave.
char SeriesName_2[Graphs_OnlineBase][32];

// Bit ORed into an X trace's dataKind when SortData_21 has ordered its values.
constexpr uint16_t kSorted_DataKind = 0x80;

// Views a tree node as the record of its level; the caller must pass a node of that level.
PulsedSeries& Series(TreeNode n) { return *static_cast<PulsedSeries*>(n); }
PulsedSweep& Sweep(TreeNode n) { return *static_cast<PulsedSweep*>(n); }
PulsedTrace& Trace(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

void Report(const std::string& text) { ErrorMessage_ExpBase(StrRef(text), false, true); }

// Zero-fills the field and then copies at most size - 1 bytes, so the field always ends in a zero.
// For example, a 40-character name in a 32-byte field keeps its first 31 characters. size must be
// at least 1.
void SetText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Reads a field that may fill its whole size with no terminating zero, stopping at the first zero
// or at size, whichever comes first.
std::string Chars(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// What one save has made so far, so that a failure can take it back.
struct Save {
  // The open data file's trees and roots; every node below belongs to them.
  TreeHandle* h = nullptr;
  // Index of the graph being saved within the method's graphs; it is also used to query the online
  // run for that graph's rows.
  int32_t g = 0;
  const AnalysisMethodRecord* method = nullptr;
  const AnalysisGraphRecord* graph = nullptr;
  // The last group of the data tree, which receives any new series.
  TreeNode group = nullptr;
  TreeNode series = nullptr;
  TreeNode sequence = nullptr;
  // Entry number of the sequence under the stimulus root; each new sweep stores it as its
  // stimIndex.
  int32_t sequenceIndex = 0;
  // Set only when this save created the series or the sequence, so that Undo deletes only those.
  bool newSeries = false;
  bool newSequence = false;
  // Segment of the last active entry's channel in a new sequence; its duration is set to span.
  TreeNode lastSegment = nullptr;
  std::vector<TreeNode> sweeps;  // added by this save, oldest first
  // The X range that becomes the page width and the segment duration. For a summary graph it is
  // the last pair's range, for a parametric graph the widest pair's.
  double span = 0.0;
  // The X step of the last pair linked; it becomes the new sequence's sample interval.
  double interval = 0.0;
};

// The series of the data tree labelled `name`, newest first.
std::vector<TreeNode> SeriesNamed(TreeNode root, const std::string& name) {
  std::vector<TreeNode> found;
  // Walks groups and series from last to first, so the newest match comes first. Labels must match
  // exactly, up to their first zero.
  for (int32_t g = Entries_Tree(root); g >= 1; --g) {
    TreeNode group = Get_Tree(root, g);
    for (int32_t s = Entries_Tree(group); s >= 1; --s) {
      TreeNode series = Get_Tree(group, s);
      if (Chars(Series(series).label, sizeof Series(series).label) == name) found.push_back(series);
    }
  }
  return found;
}

const AnalysisFunctionRecord* Function(const Save& s, int32_t number) {
  // Function numbers start at 1; a number of 0 or less means the entry has none and gives nullptr.
  return number > 0 ? GetFunction_OnlineBase(const_cast<AnalysisMethodRecord*>(s.method), number) : nullptr;
}

// Appends a sweep to the target series and records it at once, so Undo removes it even if a later
// step fails. The NaN timer tells AppendParametricSweep_28 that no source sweep's time has been
// copied yet.
bool AppendSweep(Save& s, TreeNode& sweep) {
  if (!AddSweep_TreeTools(s.h->pulsedTree, s.series, sweep, Entries_Tree(s.series) + 1) || sweep == nullptr) {
    Report("Adding sweep failed.");
    return false;
  }
  s.sweeps.push_back(sweep);
  SetStore_Tree(sweep, true);
  PulsedSweep& w = Sweep(sweep);
  w.stimIndex = s.sequenceIndex;
  w.time = Series(s.series).time;
  w.timer = std::numeric_limits<double>::quiet_NaN();
  return true;
}

// Gives a stored curve the recording context of the trace it came from: amplifier, cell, solution
// and position values. Samples and layout fields are not copied.
void CopyContext(const PulsedTrace& from, PulsedTrace& to) {
  to.averageCount = from.averageCount;
  to.recordingMode = from.recordingMode;
  to.amplIndex = from.amplIndex;
  to.holding = from.holding;
  to.bandwidth = from.bandwidth;
  to.pipetteResistance = from.pipetteResistance;
  to.cellPotential = from.cellPotential;
  to.sealResistance = from.sealResistance;
  to.cSlow = from.cSlow;
  to.gSeries = from.gSeries;
  to.rsValue = from.rsValue;
  to.leakCompensation = from.leakCompensation;
  to.membraneConductance = from.membraneConductance;
  to.valueA = from.valueA;
  to.valueB = from.valueB;
  to.valueC = from.valueC;
  to.valueD = from.valueD;
  to.xPosition = from.xPosition;
  to.yPosition = from.yPosition;
  to.zPosition = from.zPosition;
  to.intSolution = from.intSolution;
  to.extSolution = from.extSolution;
  to.intSolutionValue = from.intSolutionValue;
  to.extSolutionValue = from.extSolutionValue;
  std::memcpy(to.intSolutionName, from.intSolutionName, sizeof to.intSolutionName);
  std::memcpy(to.extSolutionName, from.extSolutionName, sizeof to.extSolutionName);
  to.zeroOffset = from.zeroOffset;
}

// Adds one trace of an X-Y pair to the sweep. The Y trace gets the label "Y_" plus the Y
// function's label, that function's unit as yUnit and the X function's unit as xUnit. The X trace
// gets "X_" plus the X function's label, with the X unit as its yUnit, because its samples are the
// X values. A failure leaves the trace in its sweep.
bool AppendTrace_25(Save& s, TreeNode sweep, TreeNode source, int32_t entry, bool isY, TreeNode& trace) {
  if (!AddTrace_TreeTools(s.h->pulsedTree, sweep, trace, Entries_Tree(sweep) + 1) || trace == nullptr) {
    Report("Adding trace failed.");
    return false;
  }
  InitializeTrace_TreeTools(trace, Entries_Tree(sweep));
  SetStore_Tree(trace, true);
  PulsedTrace& t = Trace(trace);
  // Summary pairs pass no source and keep what InitializeTrace_TreeTools set.
  if (source != nullptr) CopyContext(Trace(source), t);
  const GraphEntryRecord& e = s.graph->entries[entry];
  const AnalysisFunctionRecord* xFunction = Function(s, e.xFunction);
  const AnalysisFunctionRecord* own = Function(s, isY ? e.yFunction : e.xFunction);
  std::string label = isY ? "Y_" : "X_";
  if (own != nullptr) {
    label += Chars(own->label, sizeof own->label);
    SetText(t.yUnit, sizeof t.yUnit, Chars(own->unit, sizeof own->unit));
  }
  SetText(t.label, sizeof t.label, label);
  if (isY) SetText(t.xUnit, sizeof t.xUnit, xFunction != nullptr ? Chars(xFunction->unit, sizeof xFunction->unit) : "");
  t.traceKind = 5;
  t.traceEnumerator = isY ? 1 : 0;
  t.traceCode = 0;
  t.traceFlag = true;
  t.daChannel = 1;
  t.adChannel = 1;
  t.traceWordA = 1;
  t.yRangeValid = false;
  t.sourceNumber = 0;
  t.dataFormat = 2;
  t.dataKind = Virtual_DataKind;
  t.adcMode = 4;
  t.dataFactor = 1.0;
  const AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[s.g];
  // The larger absolute bound of the graph's axis; for example, yMin -80 and yMax 20 give a yRange
  // of 80.
  t.yRange = isY ? std::max(std::fabs(d.yMin), std::fabs(d.yMax)) : std::max(std::fabs(d.xMin), std::fabs(d.xMax));
  AssignTraceKind_FileIO(s.series, sweep, trace, s.sequence);
  // displaySlot is read after AssignTraceKind_FileIO; a value outside 1..ShownTraces means the
  // pair has no trace to be shown in.
  if (t.displaySlot < 1 || t.displaySlot > Settings_Setup.ShownTraces) {
    OK_Alert("Not enough unassigned traces. Increase \"Max. Shown Traces\" in Configuration.");
    return false;
  }
  return true;
}

// Where the samples go: the data file, or its temporary file when the data
// file is read-only. FALSE when that cannot be decided.
bool ChooseFile(TreeNode trace) {
  bool useTemp = false;
  if (!UseIt_DataTempFile(useTemp)) return false;
  Trace(trace).inTempFile = useTemp;
  return true;
}

// Points the trace at the caller's values only for the duration of the write.
// GetTraceYrange_DataFile fills yMin and yMax, which LinkPair later reads from the X trace. The
// data are written with scale 1 and offset 0. A count of 0 is not written and is reported as a
// failure.
bool StoreData(TreeNode trace, float* values, int32_t count) {
  PulsedTrace& t = Trace(trace);
  t.yRangeValid = false;
  GetTraceYrange_DataFile(trace, values, count);
  t.dataPoints = count;
  t.samples = values;
  t.sampleBuffer = nullptr;
  t.loadedPoints = count;
  t.firstLoadedPoint = 0;
  t.scaleFactor = 1.0;
  t.scaleOffset = 0.0;
  const bool ok = count > 0 && StoreTrace_DataFile(trace, false, false, true);
  // The values are the caller's: the trace is read back from the file.
  t.samples = nullptr;
  t.loadedPoints = 0;
  if (!ok) Report("Storing graph data failed.");
  return ok;
}

// The pair's X trace holds the X values: span, interval and X start follow
// from them.
void LinkPair(Save& s, TreeNode yTrace, TreeNode xTrace, int32_t count, double& span) {
  PulsedTrace& x = Trace(xTrace);
  PulsedTrace& y = Trace(yTrace);
  // For example, X values from 0 to 90 in 10 points give a span of 90 and an interval of 90 / 9 =
  // 10; a single point gives an interval of 0.
  span = x.yMax - x.yMin;
  s.interval = count > 1 ? span / (count - 1) : 0.0;
  // The Y trace records the X trace's traceCount; the X trace's own traceWordC is 0.
  y.traceWordC = x.traceCount;
  x.traceWordC = 0;
  for (PulsedTrace* t : {&x, &y}) {
    t->xStart = x.yMin;
    t->xInterval = s.interval;
  }
}

// Puts every active entry of a summary graph into one new sweep as a Y trace and an X trace. The
// values are gathered in temporary buffer slots 1 and 2, and rows come from ForEachDo_OnlineRun,
// which advances the row and state cursor.
bool AppendSummarySweep_26(Save& s) {
  TreeNode sweep = nullptr;
  if (!AppendSweep(s, sweep)) return false;
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    if (!s.graph->entries[e].active) continue;
    TreeNode yTrace = nullptr, xTrace = nullptr;
    if (!AppendTrace_25(s, sweep, nullptr, e, true, yTrace) || !AppendTrace_25(s, sweep, nullptr, e, false, xTrace))
      return false;
    if (!ChooseFile(yTrace) || !ChooseFile(xTrace)) {
      Report("Storing graph data failed.");
      return false;
    }
    float* yValues = nullptr;
    float* xValues = nullptr;
    int32_t bytes = 0;
    bool same = false;
    if (!Get_TempBuffer(yTrace, 1, yValues, bytes, same) || !Get_TempBuffer(xTrace, 2, xValues, bytes, same)) {
      Report("Storing graph data failed.");
      return false;
    }
    // The row count was checked against the buffers before anything changed.
    const int32_t capacity = bytes / int32_t(sizeof(float));
    int32_t count = 0;
    int32_t row = 0;
    uint8_t state = 0;
    // The capacity bound keeps the writes inside the buffers, even if the online run reports more
    // rows than were checked.
    while (count < capacity && ForEachDo_OnlineRun(s.g, true, row, state)) {
      xValues[count] = float(GetResult_X_OnlineRun(row, s.g, e));
      yValues[count] = float(GetResult_Y_OnlineRun(row, s.g, e));
      ++count;
    }
    // The sort runs before storing, so the X trace's minimum and maximum and the stored order come
    // from the same values.
    if (s.graph->sort) {
      SortData_21(xValues, yValues, count);
      Trace(xTrace).dataKind |= kSorted_DataKind;
    }
    if (!StoreData(yTrace, yValues, count) || !StoreData(xTrace, xValues, count)) return false;
    // s.span is overwritten for each entry, so the last active entry's range is the one kept.
    LinkPair(s, yTrace, xTrace, count, s.span);
  }
  return true;
}

// The engine's per-row target: group, series, sweep and the two trace
// counts the curve was taken from.
bool SameTarget(const TraceValueEntry& a, const TraceValueEntry& b) {
  return a.groupIndex == b.groupIndex && a.seriesIndex == b.seriesIndex && a.sweepIndex == b.sweepIndex &&
         a.x.traceCount == b.x.traceCount && a.y.traceCount == b.y.traceCount;
}

// Applies only when all rows are stored; without allRows it always answers false. It tells whether
// an earlier row of the same entry took its curve from the same target, so that curve is stored
// only once. Rows are walked from the start until row itself is reached, and rows that cannot be
// read are passed over.
bool PrecedingTargetExists_27(bool allRows, int32_t g, int32_t entry, int32_t row) {
  if (!allRows) return false;
  TraceValueEntry current{};
  if (!GetEntryParams_OnlineRun(g, entry, row, current)) return false;
  int32_t earlier = 0;
  uint8_t state = 0;
  while (ForEachDo_OnlineRun(g, true, earlier, state) && earlier != row) {
    TraceValueEntry other{};
    if (GetEntryParams_OnlineRun(g, entry, earlier, other) && SameTarget(other, current)) return true;
  }
  return false;
}

// Copies count loaded values into out as floats, converting doubles through LongToShort_VectorReal
// when isLong is set. A count of 0 or less gives an empty vector.
void ToFloats(const void* values, bool isLong, int32_t count, std::vector<float>& out) {
  out.resize(size_t(std::max(count, 0)));
  if (count <= 0) return;
  if (isLong)
    LongToShort_VectorReal(static_cast<const double*>(values), out.data(), count);
  else
    std::memcpy(out.data(), values, sizeof(float) * size_t(count));
}

// Stores one row of a parametric graph. For each active entry whose curve no earlier row has
// stored, it loads the X and Y traces with LoadOne_ParametricPlot and adds them as a pair. The
// sweep is created only with the first pair, so a row whose entries are all skipped adds no sweep.
bool AppendParametricSweep_28(Save& s, bool allRows, int32_t row, double& span) {
  TreeNode sweep = nullptr;
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    if (!s.graph->entries[e].active || PrecedingTargetExists_27(allRows, s.g, e, row)) continue;
    TreeNode fromSeries = nullptr, fromSweep = nullptr, fromX = nullptr, fromY = nullptr;
    const void* xLoaded = nullptr;
    const void* yLoaded = nullptr;
    int32_t count = 0;
    bool isLong = false;
    if (!LoadOne_ParametricPlot(s.g, e, row, fromSeries, fromSweep, fromX, fromY, xLoaded, yLoaded, count, isLong)) {
      Report("Target Entry could not be loaded.");
      return false;
    }
    // The module's buffers are overwritten by the next load.
    std::vector<float> xValues, yValues;
    ToFloats(xLoaded, isLong, count, xValues);
    ToFloats(yLoaded, isLong, count, yValues);
    if (sweep == nullptr && !AppendSweep(s, sweep)) return false;
    TreeNode yTrace = nullptr, xTrace = nullptr;
    if (!AppendTrace_25(s, sweep, fromY, e, true, yTrace) || !AppendTrace_25(s, sweep, fromX, e, false, xTrace))
      return false;
    if (!ChooseFile(yTrace) || !ChooseFile(xTrace)) return false;
    if (s.graph->sort) {
      SortData_21(xValues.data(), yValues.data(), count);
      Trace(xTrace).dataKind |= kSorted_DataKind;
    }
    if (!StoreData(yTrace, yValues.data(), count) || !StoreData(xTrace, xValues.data(), count)) return false;
    double pairSpan = 0.0;
    LinkPair(s, yTrace, xTrace, count, pairSpan);
    span = std::max(span, pairSpan);
    PulsedSweep& w = Sweep(sweep);
    // Only the first loaded source sweep gives its time and timer; the NaN timer set by
    // AppendSweep shows that none has been copied yet.
    if (std::isnan(w.timer) && fromSweep != nullptr) {
      w.time = Sweep(fromSweep).time;
      w.timer = Sweep(fromSweep).timer;
    }
  }
  return true;
}

bool AppendParametricSweeps_29(Save& s) {
  // All rows are stored when the graph overlays sweeps or Shift is held. Otherwise
  // ForEachDo_OnlineRun is asked with allRows false.
  const bool allRows = s.graph->overlaySweeps || (KeyDown_ModDialog() & kShiftKey) != 0;
  int32_t row = 0;
  uint8_t state = 0;
  while (ForEachDo_OnlineRun(s.g, allRows, row, state))
    if (!AppendParametricSweep_28(s, allRows, row, s.span)) return false;
  return true;
}

// The source series whose context a new series copies, when it still exists.
TreeNode SourceSeries(const Save& s) {
  int32_t group = 0, series = 0;
  if (!FirstSeries_OnlineRun(s.g, group, series)) return nullptr;
  TreeNode g = Get_Tree(s.h->pulsedRoot, group);
  return g != nullptr ? Get_Tree(g, series) : nullptr;
}

// Appends a series at the end of s.group and sets newSeries before filling it, so Undo removes it
// after a later failure. When the graph's first source series still exists and is a different
// series, its time, comment, descriptors, parameters and amplifier state are copied. The label is
// always set to the chosen name.
bool AddSeries(Save& s, const std::string& name) {
  if (!AddSeries_TreeTools(s.h->pulsedTree, s.group, s.series, Entries_Tree(s.group) + 1) || s.series == nullptr) {
    Report("Adding series failed.");
    return false;
  }
  s.newSeries = true;
  SetStore_Tree(s.series, true);
  PulsedSeries& to = Series(s.series);
  if (TreeNode source = SourceSeries(s); source != nullptr && source != s.series) {
    const PulsedSeries& from = Series(source);
    to.time = from.time;
    std::memcpy(to.comment, from.comment, sizeof to.comment);
    to.embeddedStateFlag = from.embeddedStateFlag;
    to.amplStateRef = from.amplStateRef;
    std::copy(std::begin(from.userDescriptors), std::end(from.userDescriptors), std::begin(to.userDescriptors));
    std::copy(std::begin(from.seriesDescriptors), std::end(from.seriesDescriptors), std::begin(to.seriesDescriptors));
    std::copy(std::begin(from.seriesParams), std::end(from.seriesParams), std::begin(to.seriesParams));
    to.lockIn = from.lockIn;
    to.amplState = from.amplState;
    to.scan = from.scan;
  }
  SetText(to.label, sizeof to.label, name);
  return true;
}

// Creates a sequence named after the series at the end of the stimulus root; its index is the
// root's entry count after the addition. Each active entry gets one channel with one default
// segment. A failure partway through leaves newSequence set, so Undo deletes the sequence.
bool AddSequence(Save& s, const std::string& name) {
  TreeNode sequence = Create_Tree(s.h->stimTree, s.h->stimRoot);
  if (sequence == nullptr) {
    Report("Adding sequence failed.");
    return false;
  }
  s.sequence = sequence;
  s.newSequence = true;
  s.sequenceIndex = Entries_Tree(s.h->stimRoot);
  StimulationRecord* stimulation = AsStimulation_Stim(sequence);
  FillDefaultStimulation_PgfPool(stimulation, StrRef(name));
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    if (!s.graph->entries[e].active) continue;
    TreeNode node = Create_Tree(s.h->stimTree, sequence);
    if (node == nullptr) {
      Report("Adding channel failed.");
      return false;
    }
    StimChannelRecord& c = *AsChannel_Stim(node);
    FillDefaultChannel_PgfPool(&c);
    c.linkedChannel = 1;
    c.stimOutputKind = 0;
    c.dacChannel = 0;
    c.amplMode = 0;
    c.stimFlags = 0;
    c.dacUnit[0] = '\0';
    c.adcUnit[0] = '\0';
    c.adcInputKind = 4;
    c.adcChannel = 0;
    c.compression = 1;
    TreeNode segment = Create_Tree(s.h->stimTree, node);
    if (segment == nullptr) {
      Report("Adding segment failed.");
      return false;
    }
    FillDefaultStimSegment_PgfPool(stimulation, AsSegment_Stim(segment));
    s.lastSegment = segment;
  }
  return true;
}

// Takes back everything this save added; an appended series keeps only the
// sweeps it had.
void Undo(Save& s) {
  // Sweeps are deleted newest first, before the series that holds them.
  for (auto it = s.sweeps.rbegin(); it != s.sweeps.rend(); ++it) {
    TreeNode sweep = *it;
    Delete_Tree(s.h->pulsedTree, sweep);
  }
  if (s.newSequence && s.sequence != nullptr) Delete_Tree(s.h->stimTree, s.sequence);
  if (s.newSeries && s.series != nullptr) Delete_Tree(s.h->pulsedTree, s.series);
}

bool Store(Save& s, bool parametric) {
  return parametric ? AppendParametricSweeps_29(s) : AppendSummarySweep_26(s);
}

}  // namespace

// Empty names make the next save offer a default name again.
void InitModule_GraphSave() { std::memset(SeriesName_2, 0, sizeof SeriesName_2); }

// Asks for a series name and stores the active graph. Every failure after the tree has changed
// undoes this save's additions.
bool DoSaveGraph_30() {
  Save s;
  s.h = &State_StimBase.handle;
  TreeHandle& h = *s.h;
  if (!h.dataFile.open || h.pulsedRoot == nullptr || h.stimRoot == nullptr) {
    Report("Cannot store graph: No data file is open.");
    return false;
  }
  s.method = OnlineMethod_OnlineBase;
  s.g = ActiveGraphIndex_OnlineBase;
  if (s.method == nullptr || s.g < 0 || s.g >= Graphs_OnlineBase) return false;
  s.graph = &s.method->graphs[s.g];
  const std::string number = std::to_string(s.g + 1);
  const bool parametric = IsParametric_OnlineRun(*s.method, s.g);
  // For example, a highest row of 0 gives 1 row: enough for a parametric graph, but too few for a
  // summary graph.
  const int32_t rows = HighestRow_OnlineRun(s.g) + 1;
  if (parametric && rows < 1) {
    Report("Cannot store graph " + number + ": at least 1 trace pair is required.");
    return false;
  }
  if (!parametric && rows < 2) {
    Report("Cannot store graph " + number + ": at least 2 points are required.");
    return false;
  }
  // The values are gathered in temporary buffers of MaxSamplePoints values.
  if (!parametric && rows > State_StimBase.maxSamplePoints) {
    Report("Cannot store graph " + number + ": its " + std::to_string(rows) + " points are more than \"Max. Sample Points\" (" +
           std::to_string(State_StimBase.maxSamplePoints) + ").");
    return false;
  }
  // New series go into the last group of the data tree.
  s.group = Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot));
  if (s.group == nullptr) {
    Report("Cannot store graph " + number + ": the data file has no group.");
    return false;
  }

  char* remembered = SeriesName_2[s.g];
  // A titled graph offers its title, "_" and its number; for example, the title "IV" on graph 3
  // gives "IV_3". An untitled graph offers the name remembered from last time, or "Graph_3" the
  // first time.
  if (s.graph->title[0] != '\0')
    SetText(remembered, sizeof SeriesName_2[0], Chars(s.graph->title, sizeof s.graph->title) + "_" + number);
  else if (remembered[0] == '\0')
    SetText(remembered, sizeof SeriesName_2[0], "Graph_" + number);
  char edited[32] = {};
  std::memcpy(edited, remembered, sizeof edited);
  if (!EditString_Alert("Series name to store to:", StrVar(edited))) return false;
  // The name is remembered only when the dialog is confirmed, even if storing fails afterwards.
  std::memcpy(remembered, edited, sizeof edited);
  const std::string name = Chars(edited, sizeof edited);

  // Every refusal comes before the tree changes.
  const std::vector<TreeNode> named = SeriesNamed(h.pulsedRoot, name);
  if (named.size() > 1) {
    Report("Cannot store graph: Multiple series with name \"" + name + "\" exists.");
    return false;
  }
  int32_t answer = 0;
  if (named.size() == 1) {
    // 1 means Replace, 2 means Append, and any other answer cancels. Without a clash, answer stays
    // 0 and a new series is created.
    answer = Choice_Alert(StrRef("Series \"" + name + "\" already exists."), "Replace", "Append", "Cancel", 3);
    if (answer != 1 && answer != 2) return false;
  }

  bool changed = false;
  // changed records whether removing series never stored altered the group, so the tree window is
  // redrawn.
  RemoveNonStored_FileIO(s.group, changed, true);
  // The series asked about may have been one never stored.
  const std::vector<TreeNode> still = SeriesNamed(h.pulsedRoot, name);
  TreeNode existing = still.empty() ? nullptr : still.front();
  // If the named series was removed as never stored, existing is nullptr, and both Replace and
  // Append fall through to a new series.
  TreeNode replaced = answer == 1 ? existing : nullptr;

  bool ok = true;
  // Append reuses the series and the sequence its first sweep points to. An empty series, or a
  // sequence that Child_Stim cannot find, gets a new sequence below.
  if (answer == 2 && existing != nullptr) {
    s.series = existing;
    if (Entries_Tree(existing) > 0) {
      s.sequenceIndex = Sweep(Get_Tree(existing, 1)).stimIndex;
      s.sequence = Child_Stim(h.stimRoot, s.sequenceIndex);
    }
  } else {
    ok = AddSeries(s, name);
    changed = changed || ok;
  }
  if (ok && s.sequence == nullptr) ok = AddSequence(s, name);
  if (ok) ok = Store(s, parametric);
  if (ok) {
    // Page width, sample interval and segment duration are set only on what this save created, so
    // an appended series keeps its own.
    Series(s.series).numberOfSweeps = Entries_Tree(s.series);
    if (s.newSeries) Series(s.series).pageWidth = s.span;
    if (s.newSequence) {
      AsStimulation_Stim(s.sequence)->sampleInterval = s.interval;
      if (s.lastSegment != nullptr) AsSegment_Stim(s.lastSegment)->duration = s.span;
    }
    // The old series goes only now that the new one is written.
    if (replaced != nullptr && !Remove_FileIO(replaced, true, true)) Report("Error replacing series.");
  } else {
    Undo(s);
  }
  // The window is redrawn whenever sweeps were added, even if Undo removed them again.
  if (changed || !s.sweeps.empty()) UpdateTreeWindow_TreeProcs();
  return ok;
}
