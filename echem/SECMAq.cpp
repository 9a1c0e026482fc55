/*
 * Keeps an SECM scan's measured lines in memory and, when a writable data file is open, mirrors
 * them as sweeps of a data-tree series. ExecAndDelete_SECMAq checks a pool sequence, derives the
 * line length from it, starts the scan through Execute_SECMAq and takes over the sequence. The
 * scan fills Series_SECMAq through WriteToTrace_SECMAq, WriteRecords_SECMAq or DrainBuffer_SECMAq.
 * CreateNextSweep_SECMAq adds each further line and first writes the finished ones, because the
 * tree's sweeps share the acquisition's trace buffers with the newest line. Stop_SECMAq writes
 * what is left, ends the series and drops the pool sequence.
 */
#include "echem/SECMAq.h"

#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/SECMBoardState.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

// Each sweep's traces are sized to `points` and filled with NaN when the sweep is added, so NaN
// marks a point that has not been measured yet.
SecmScanSeries Series_SECMAq;
// The board data fetched by DrainBuffer_SECMAq: one row per point, one column per input.
float BufferValue_SECMScan[kBufferPoints_SECMAq][3];

namespace {

// Set by Execute_SECMAq and cleared by Stop_SECMAq.
bool scanning_ = false;
// The X interval the next series' traces take; 0 the sequence's.
double nextXInterval_ = 0.0;

// The series' side in the data tree: the pool sequence its lines are set
// up from, the series, the lines made there and the lines written.
struct TreeSide {
  TreeNode pool = nullptr;
  TreeNode series = nullptr;
  // Whether the series keeps every sweep; when it does not, the tree holds only sweep 1.
  bool storeSeries = false;
  // Lines created in the tree, 1 to made.
  int32_t made = 0;
  // Lines written to the file, 1 to written. WriteLines is only ever called with `made`, so
  // written never exceeds made.
  int32_t written = 0;
};
TreeSide tree_;

ProgramState& P() { return State_StimBase; }

void AlertLine(const char* text) {
  WriteString_TermIO(StrRef::FromC(text));
  WriteLn_TermIO();
}

void NewSweep() {
  SecmScanSweep& s = Series_SECMAq.sweeps.emplace_back();
  for (int32_t t = 0; t < Series_SECMAq.traceCount; ++t)
    s.traces[t].assign(static_cast<size_t>(Series_SECMAq.points), std::numeric_limits<float>::quiet_NaN());
}

bool DataFileWritable() {
  const TreeHandle& h = P().handle;
  return h.dataFile.open && h.writable && h.pulsedTree != nullptr;
}

void DropPool() {
  // Resetting tree_ also forgets the series. Stored_SECMAq then turns false, and later tree writes
  // find no trace and do nothing.
  if (tree_.pool != nullptr && PgfPoolTree_PgfBase != nullptr) Delete_Tree(PgfPoolTree_PgfBase, tree_.pool);
  tree_ = TreeSide{};
}

// The tree's trace t of sweep s: an unstored series keeps one sweep.
TreeNode TreeTrace(int32_t s, int32_t t) {
  if (tree_.series == nullptr) return nullptr;
  TreeNode sweep = Get_Tree(tree_.series, tree_.storeSeries ? s : 1);
  return sweep == nullptr || t > Entries_Tree(sweep) ? nullptr : Get_Tree(sweep, t);
}

// Sweep n in the data tree: its traces real32, all NaN, appended to the
// file when they are stored. The lines before it keep only their place in
// the file: the acquisition buffers their samples were shown from are the
// new line's now.
bool TreeSweep(int32_t n) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  char label[32] = "";
  // Sweep 1 also opens the series. Any failure below leaves tree_.made unchanged.
  if (!SetupSweep_StimRun(StrVar(label), tree_.pool, n == 1, n, true, false, true)) return false;
  // The series' amplifier state and scan record, the sweep's fields.
  if (!PrepareStimulus_StimRun(n == 1, ZuzevKind::Main, true) || !FillAmplFields_StimRun(n) ||
      !FillSweepFields_StimRun(n == 1))
    return false;
  if (n == 1) {
    tree_.series = d.CurrentSeries;
    tree_.storeSeries = d.StoreSeries;
  } else if (tree_.storeSeries) {
    // Only a stored series releases the previous sweep's data.
    DeallocateSweep_DataFile(Get_Tree(tree_.series, n - 1));
  }
  PulsedSweep& sweep = *static_cast<PulsedSweep*>(d.CurrentSweep);
  sweep.time = Now_StimRun();
  const int32_t points = Series_SECMAq.points;
  const int32_t traces = std::min(Entries_Tree(d.CurrentSweep), Series_SECMAq.traceCount);
  bool written = false;
  for (int32_t k = 1; k <= traces; ++k) {
    TreeNode node = Get_Tree(d.CurrentSweep, k);
    PulsedTrace& t = *static_cast<PulsedTrace*>(node);
    float* buffer = TrcBufferAdr_ContAlloc(k);
    // The buffer must hold a whole line of floats, e.g. 4000 bytes for 1000 points; a smaller
    // buffer fails the sweep.
    if (buffer == nullptr || AllocatedBytes_ContAlloc(k) < points * static_cast<int32_t>(sizeof(float))) return false;
    std::fill(buffer, buffer + points, std::numeric_limits<float>::quiet_NaN());
    t.samples = buffer;
    t.sampleBuffer = nullptr;
    t.blockBytes = AllocatedBytes_ContAlloc(k);
    t.dataPoints = t.loadedPoints = points;
    t.firstLoadedPoint = 0;
    t.dataFormat = kReal32_DataFormat;
    t.dataFactor = t.scaleFactor = 1.0;
    t.integerOffset = t.scaleOffset = 0.0;
    Assign_Strings(StrVar(t.xUnit), StrRef(Series_SECMAq.xUnit));
    if (Series_SECMAq.xInterval > 0.0) t.xInterval = Series_SECMAq.xInterval;
    // Traces not marked for storing stay in memory only. A stored trace is appended with its NaN
    // contents and written again later by WriteTraceToDisk_SECMAq.
    if (!GetStore_Tree(node)) continue;
    if (!StoreTrace_DataFile(node, false, false, true)) {
      AlertLine("Storing traces failed.");
      return false;
    }
    written = true;
  }
  d.SweepComplete = true;
  // Flushed only when at least one trace went to the file.
  if (written) FlushSweep_StimRun();
  tree_.made = n;
  return true;
}

// Writes the lines made but not written yet, up to sweep `last`.
void WriteLines(int32_t last) {
  for (int32_t s = tree_.written + 1; s <= last; ++s) WriteSweepToDisk_SECMAq(s);
  tree_.written = std::max(tree_.written, last);
}

}  // namespace

void InitModule_SECMAq() {
  scanning_ = false;
  nextXInterval_ = 0.0;
  Series_SECMAq = SecmScanSeries{};
  tree_ = TreeSide{};
}

bool DataFileOpen_SECMAq() { return DataFileWritable(); }

bool Stored_SECMAq() { return scanning_ && tree_.series != nullptr; }

bool ExecAndDelete_SECMAq(TreeNode& sequence, const char* xUnit) {
  if (sequence == nullptr) return false;
  const StimulationRecord& s = *AsStimulation_Stim(sequence);
  const int32_t traces = Count_Stim(sequence);
  TreeNode first = Child_Stim(sequence, 1);
  TreeNode segment = first == nullptr ? nullptr : Child_Stim(first, 1);
  bool report = false;
  // A failed check is reported, and then the sequence is deleted without calling Execute_SECMAq.
  const bool checked = Check_CheckStim(PgfPoolTree_PgfBase, sequence, report, false, true);
  if (!checked) AlertLine(ErrorMessage_CheckStim);
  // Points per line come from the first segment as duration / interval, rounded: 2 s / 0.01 s =
  // 200. No segment or a non-positive interval gives 0, which Execute_SECMAq refuses.
  const int32_t points = segment == nullptr || s.sampleInterval <= 0.0
                             ? 0
                             : static_cast<int32_t>(std::lround(AsSegment_Stim(segment)->duration / s.sampleInterval));
  if (!checked || !Execute_SECMAq(traces, points, s.numberSweeps, xUnit)) {
    // On failure the sequence is deleted and the caller's handle cleared, so the caller must not
    // delete it again.
    Delete_Tree(PgfPoolTree_PgfBase, sequence);
    sequence = nullptr;
    return false;
  }
  // On success this module owns the sequence until DropPool.
  tree_.pool = sequence;
  sequence = nullptr;
  if (!DataFileWritable()) {
    // Without a writable file the scan runs in memory only and the sequence is no longer needed.
    DropPool();
    return true;
  }
  if (!TreeSweep(1)) {
    bool repeat = false;
    // A failed first sweep ends the series the setup began and stops the scan, which also clears
    // the acquiring flags.
    EndOfSeries_StimRun(repeat, true);
    DropPool();
    Stop_SECMAq();
    return false;
  }
  return true;
}

bool Scanning_SECMAq() { return scanning_; }

bool Execute_SECMAq(int32_t traceCount, int32_t points, int32_t sweepCount, const char* xUnit) {
  if (P().acquiring) {
    AlertLine(scanning_ ? "Cannot start a Scan while processing another one!" : "Cannot start a Scan while acquiring!");
    return false;
  }
  if (traceCount < 1 || traceCount > kMaxTraces_SECMAq || points < 1 || sweepCount < 1) return false;
  Series_SECMAq = SecmScanSeries{};
  Series_SECMAq.traceCount = traceCount;
  Series_SECMAq.points = points;
  Series_SECMAq.sweepCount = sweepCount;
  Assign_Strings(Series_SECMAq.xUnit, StrRef::FromC(xUnit));
  // The interval set beforehand is used once and then cleared, so the next scan falls back to the
  // sequence's interval unless it is set again.
  Series_SECMAq.xInterval = nextXInterval_;
  nextXInterval_ = 0.0;
  NewSweep();
  scanning_ = true;
  P().acquiring = true;
  P().scanAcquiring = true;
  return true;
}

void SetNextXInterval_SECMAq(double interval) { nextXInterval_ = interval > 0.0 ? interval : 0.0; }

bool CreateNextSweep_SECMAq(int32_t sweep) {
  if (!scanning_ || sweep < 1 || sweep > Series_SECMAq.sweepCount) return false;
  while (static_cast<int32_t>(Series_SECMAq.sweeps.size()) < sweep) NewSweep();
  if (tree_.series == nullptr || sweep <= tree_.made) return true;
  // Finished lines are written before TreeSweep gives their buffers to the new line. With made 3
  // and sweep 5, lines up to 3 are written, then sweeps 4 and 5 are made.
  WriteLines(tree_.made);
  DisplaySweep_StimRun(false);
  for (int32_t n = tree_.made + 1; n <= sweep; ++n)
    if (!TreeSweep(n)) return false;
  return true;
}

bool WriteTraceToDisk_SECMAq(int32_t sweep, int32_t trace) {
  TreeNode node = TreeTrace(sweep, trace);
  // No tree trace, or indices outside the series, means nothing to write, and that counts as
  // success. In an unstored series every sweep maps to sweep 1's trace.
  if (node == nullptr || sweep < 1 || trace < 1 || trace > Series_SECMAq.traceCount ||
      sweep > static_cast<int32_t>(Series_SECMAq.sweeps.size()))
    return true;
  PulsedTrace& t = *static_cast<PulsedTrace*>(node);
  const std::vector<float>& measured = Series_SECMAq.sweeps[static_cast<size_t>(sweep - 1)].traces[trace - 1];
  const bool stored = GetStore_Tree(node);
  // An earlier line gave its buffer to the line after it: it is written
  // through the buffer once more, which then gets the later line back.
  const bool lent = t.samples == nullptr;
  if (lent && !stored) return true;
  // A line that still owns its buffer is written in place, which also updates what is shown.
  float* buffer = lent ? TrcBufferAdr_ContAlloc(trace) : t.samples;
  if (buffer == nullptr) return false;
  std::vector<float> kept;
  // The newest line's samples are saved so they can be put back after the write.
  if (lent) kept.assign(buffer, buffer + measured.size());
  std::copy(measured.begin(), measured.end(), buffer);
  bool ok = true;
  if (stored) {
    t.samples = buffer;
    t.firstLoadedPoint = 0;
    t.loadedPoints = static_cast<int32_t>(measured.size());
    ok = StoreTrace_DataFile(node, true, false, true);
    if (!ok) AlertLine("Storing traces failed.");
  }
  if (lent) {
    std::copy(kept.begin(), kept.end(), buffer);
    // samples is cleared again so the next call still treats this trace as lent.
    t.samples = nullptr;
  }
  return ok;
}

TreeNode GetTrace_SECMAq(int32_t sweep, int32_t trace) {
  return sweep < 1 || trace < 1 ? nullptr : TreeTrace(sweep, trace);
}

bool WriteSweepToDisk_SECMAq(int32_t sweep) {
  bool ok = true;
  // The write comes before && so that every trace is tried even after one fails; the result is
  // false if any write failed.
  for (int32_t t = 1; t <= Series_SECMAq.traceCount; ++t) ok = WriteTraceToDisk_SECMAq(sweep, t) && ok;
  return ok;
}

bool WriteToTrace_SECMAq(double value, int32_t sweep, int32_t trace, int32_t point) {
  const SecmScanSeries& s = Series_SECMAq;
  if (sweep < 1 || sweep > static_cast<int32_t>(s.sweeps.size()) || trace < 1 || trace > s.traceCount || point < 0 ||
      point >= s.points)
    return false;
  Series_SECMAq.sweeps[static_cast<size_t>(sweep - 1)].traces[trace - 1][static_cast<size_t>(point)] =
      static_cast<float>(value);
  return true;
}

int32_t WriteRecords_SECMAq(const float* records, int32_t stride, int32_t count, int32_t traces, int32_t sweep,
                            int32_t first) {
  SecmScanSeries& s = Series_SECMAq;
  if (sweep < 1 || sweep > static_cast<int32_t>(s.sweeps.size()) || traces < 1 || traces > s.traceCount ||
      traces > stride || first < 0 || first >= s.points || count <= 0)
    return 0;
  // Records past the line's end are dropped. With 100 points, first 95 and 10 records, 5 are
  // written and 5 is returned.
  const int32_t n = std::min(count, s.points - first);
  SecmScanSweep& to = s.sweeps[static_cast<size_t>(sweep - 1)];
  // Each record is `stride` floats apart, and its first `traces` values go to traces 1 to
  // `traces`.
  float* out[kMaxTraces_SECMAq] = {};
  for (int32_t k = 0; k < traces; ++k) out[k] = to.traces[k].data() + first;
  if (traces == 2 && stride == 3) {
    // The shear-force spectrum's pairs of the board's three-value points in
    // one pass, the stride known to the compiler.
    for (int32_t i = 0; i < n; ++i) {
      out[0][i] = records[static_cast<ptrdiff_t>(i) * 3];
      out[1][i] = records[static_cast<ptrdiff_t>(i) * 3 + 1];
    }
    return n;
  }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k < traces; ++k) out[k][i] = records[static_cast<ptrdiff_t>(i) * stride + k];
  return n;
}

double ReadTrace_SECMAq(int32_t sweep, int32_t trace, int32_t point) {
  const SecmScanSeries& s = Series_SECMAq;
  if (sweep < 1 || sweep > static_cast<int32_t>(s.sweeps.size()) || trace < 1 || trace > s.traceCount || point < 0 ||
      point >= s.points)
    return std::numeric_limits<double>::quiet_NaN();
  // NaN means either indices outside the series or a point not measured yet.
  return s.sweeps[static_cast<size_t>(sweep - 1)].traces[trace - 1][static_cast<size_t>(point)];
}

void Stop_SECMAq() {
  const bool inTree = tree_.series != nullptr;
  if (inTree) {
    WriteLines(tree_.made);
    DisplaySweep_StimRun(true);
    bool repeat = false;
    AqDescr_StimRun.SweepComplete = true;
    EndOfSeries_StimRun(repeat, false);
  }
  DropPool();
  // The acquiring flags are cleared only when this scan had set them.
  if (scanning_ && P().acquiring) {
    P().acquiring = false;
    P().scanAcquiring = false;
  }
  scanning_ = false;
}

int32_t DrainBuffer_SECMAq(int32_t sweep, int32_t& at, int32_t step, int32_t room, const uint8_t kinds[3],
                           int32_t traceCount) {
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
  // The batch is limited by the board's ready points, the caller's room and the fetch buffer's
  // rows.
  const int32_t points = std::min({BufferPoints_SECMGlobal(ready), room, kBufferPoints_SECMAq});
  if (points <= 0) return 0;
  get_data_buffer_SECMGlobal(points * kPointBytes_SECMGlobal, BufferValue_SECMScan, sizeof BufferValue_SECMScan);
  SecmScanSeries& s = Series_SECMAq;
  const int32_t traces = std::clamp(traceCount, 1, kMaxTraces_SECMAq);
  if (sweep < 1 || sweep > static_cast<int32_t>(s.sweeps.size()) || traces > s.traceCount || at < 0 ||
      at >= s.points)
    return -1;
  // The points that land inside the trace; a batch that would run past
  // either end stores those and is refused.
  const int32_t inside = step > 0 ? s.points - at : at + 1;
  const int32_t n = std::clamp(std::min(points, inside), 0, points);
  SecmScanSweep& target = s.sweeps[static_cast<size_t>(sweep - 1)];
  // A fetch brings a point or two: point by point, its inputs side by side
  // in a loop of fixed length the compiler unrolls, keeps the loop's own
  // work below the conversion's.
  float* out[kMaxTraces_SECMAq];
  int32_t kind[kMaxTraces_SECMAq];
  for (int32_t k = 0; k < traces; ++k) {
    out[k] = target.traces[k].data() + at;
    // The first input's kind is used as it is; the other inputs' kinds are taken one lower.
    kind[k] = k == 0 ? kinds[0] : kinds[k] - 1;
  }
  for (int32_t i = 0; i < n; ++i) {
    const ptrdiff_t offset = static_cast<ptrdiff_t>(i) * step;
    for (int32_t k = 0; k < kMaxTraces_SECMAq; ++k)
      if (k < traces)
        out[k][offset] = static_cast<float>(scale_RT_value_SECMGlobal(BufferValue_SECMScan[i][k], kind[k]));
  }
  // `at` moves by the points stored; for example, 5 points forward from 10 ends at 15, where the
  // next call continues. -1 means the batch ran past an end and only part of it was stored.
  at += n * step;
  return n < points ? -1 : n;
}
