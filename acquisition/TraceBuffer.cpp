/*
 * Keeps a fixed set of trace buffers whose float sample areas, taken zeroed from the data buffer
 * heap, collect the displayed window of source traces by adding, subtracting, running averaging or
 * taking a trace back out of the average. Each buffer has a record with its point count, its
 * average count and a BufferTrace description taken from its first source, and appears in the
 * display as trace count FirstCount_TraceBuffer plus its index. Every change goes through Process,
 * which puts samples into the area, and then Recalculate, which sets the y range and copies the
 * area into the buffer's display slot with the filter applied. Operations act on
 * SelectedBuffer_TraceBuffer. Redrawing changes erase the buffer first and set drawingBlocked, so
 * SetupDrawing_TraceBuffer refuses until ShowDrawing_TraceBuffer clears it.
 */
#include "acquisition/TraceBuffer.h"

#include "base/Buffer.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialogUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "numerics/VectorReal.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/DataFileTrace.h"
#include "tree/ForAll.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

TraceBufferRecord Records_TraceBuffer[Buffers_TraceBuffer]{};
// -1 means no buffer is selected; every operation on the selection checks Valid first.
int32_t SelectedBuffer_TraceBuffer = -1;

namespace {

// The handle variables of the sample areas and the bytes each one holds.
float* areas[Buffers_TraceBuffer] = {};
int32_t areaBytes[Buffers_TraceBuffer] = {};
// Between the erase before a change and its "Show".
bool drawingBlocked = false;

bool Valid(int32_t b) { return b >= 0 && b < Buffers_TraceBuffer; }
TraceBufferRecord& R(int32_t b) { return Records_TraceBuffer[b]; }
// A buffer counts as holding data only with an area and at least one point, so a freshly reset
// buffer is neither shown nor operated on by scale, replace or subtraction.
bool HasData(int32_t b) { return Valid(b) && areas[b] != nullptr && R(b).Points > 0; }
// Samples the area of buffer b can hold.
int32_t AreaPoints(int32_t b) { return areaBytes[b] / 4; }

DisplayBufferSlot& Slot(int32_t count) { return State_Display.DisplayBuffers[count]; }

// The part of a trace count's samples inside the oscilloscope's window (or
// the whole trace with "TBufFullTrace"), never beyond what its slot holds.
int32_t DisplayPoints(int32_t count, int32_t& first) {
  first = 0;
  // Trace count 0, counts beyond the display's slots and empty slots give no points.
  if (count < 1 || count >= kSlots_Display || Slot(count).Trace == nullptr) return 0;
  const DisplayBufferSlot& s = Slot(count);
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(s.Trace);
  // The slot's byte size limits the samples as well as the trace's loaded count.
  const int32_t held = std::min(t.loadedPoints, s.Bytes / 4);
  if (Settings_Setup.TBufFullTrace) {
    first = std::max(0, s.FirstSample);
    return std::max(0, held - first);
  }
  const double dx = t.xInterval;
  if (!(dx > 0.0)) return 0;
  // The window start in samples, relative to the first sample the slot holds; e.g. XStart 0.01 and
  // xInterval 0.0001 give 100, less FirstSample 20 gives 80, and XEnd 0.02 gives n = 101, then
  // min(101, held - 80).
  first = static_cast<int32_t>(std::lround(s.XStart / dx)) - std::max(0, s.FirstSample);
  const int32_t n = static_cast<int32_t>(std::lround((s.XEnd - s.XStart) / dx)) + 1;
  // A window that starts at or past the held samples yields nothing instead of a negative count.
  if (first >= held) {
    first = 0;
    return 0;
  }
  first = std::max(0, first);
  return std::min(n, held - first);
}

// The buffer takes the description of its first source.
void Inherit(int32_t b, const PulsedTrace& source) {
  PulsedTrace& t = R(b).BufferTrace;
  t = source;
  // Process and Recalculate inherit only while displaySlot is at most 32, so only the first source
  // after a reset gives the description.
  t.displaySlot = FirstCount_TraceBuffer + b;
  t.dataOffset = 0;
  // The buffer's samples live in its own area and display slot, never in the source's memory.
  t.samples = nullptr;
  t.sampleBuffer = nullptr;
  t.blockBytes = 0;
  t.dataPoints = t.loadedPoints = R(b).Points;
  t.leakCount = 0;
  if (t.adcMode != 4) {
    t.adcMode = 4;
    t.adChannel = 0;
    t.dataKind |= Virtual_DataKind;
  }
  // The leak flag is always cleared so the buffer is not handled as a leak trace.
  t.dataKind &= static_cast<uint16_t>(~Leak_DataKind);
  Assign_Strings(t.label, "TrcBuf");
  // One digit from the buffer index; e.g. buffer index 2 gives the label "TrcBuf3".
  char number[4] = {static_cast<char>('1' + b), 0, 0, 0};
  Concat_Strings(t.label, number);
}

// A buffer whose area was just allocated reads zero already: clearing it
// again would make all its pages resident.
void Reset(int32_t b, bool withName, bool clearArea = true) {
  TraceBufferRecord& r = R(b);
  // The record points at the handle variable, so it follows AllocateArea_TraceBuffer replacing the
  // area.
  r.Samples = &areas[b];
  // MaxSamplePoints x 4 bytes, computed in 64 bits and clamped to INT32_MAX.
  r.Capacity = static_cast<int32_t>(std::min<int64_t>(int64_t{State_StimBase.maxSamplePoints} * 4, INT32_MAX));
  r.Points = r.AccumCount = 0;
  r.EventBusy = r.ScaleSource = r.Failed = false;
  r.Operation = TraceBufferOp::None;
  // Resets the description, so the next source's description is taken again by Inherit.
  InitializeTrace_TreeTools(&r.BufferTrace, 0);
  if (clearArea && areas[b] != nullptr) std::memset(areas[b], 0, static_cast<size_t>(areaBytes[b]));
  if (withName) {
    // The default source is trace count 1.
    r.SourceCount = 1;
    Assign_Strings(r.BufferName, "TraceBuffer_");
    char number[4] = {static_cast<char>('1' + b), 0, 0, 0};
    Concat_Strings(r.BufferName, number);
    r.ImportName[0] = '\0';
  }
}

bool Allocate(int32_t b) {
  if (areas[b] != nullptr) return true;
  // Capacity is the one set by the last Reset, so the area matches the current MaxSamplePoints.
  if (!AllocateArea_TraceBuffer(b, R(b).Capacity)) {
    WriteAlertLine_TermIO("## TraceBuffer could not be allocated! ##");
    return false;
  }
  return true;
}

// The core of every operation: the source's samples in its display window
// go into the first samples of the buffer.
void Process(int32_t b, TreeNode group, TreeNode series, TreeNode sweep, TreeNode source) {
  TraceBufferRecord& r = R(b);
  if (areas[b] == nullptr) return;
  // A missing source marks the run as failed, which stops a marked-target walk.
  r.Failed = source == nullptr;
  if (r.Failed) return;
  // A visible source outside an event is drawn as well as loaded; during an event or when hidden
  // it is only loaded.
  const bool loaded = !r.EventBusy && IsVisible_Display(source) ? Trace_Display(group, series, sweep, source, true)
                                                                 : LoadTrace_Display(series, sweep, source, true);
  if (!loaded) {
    r.Failed = true;
    return;
  }
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(source);
  int32_t first = 0;
  // The window is cut to what the area holds.
  const int32_t n = std::min(DisplayPoints(t.displaySlot, first), AreaPoints(b));
  if (n < 1) {
    r.Failed = true;
    return;
  }
  // The point count only grows, so a shorter source leaves the later samples as they were.
  r.Points = std::max(r.Points, n);
  if (r.BufferTrace.displaySlot <= 32) Inherit(b, t);
  const float* s = Slot(t.displaySlot).Samples + first;
  // An event may scale its source on the way in; the stored trace and its
  // display copy stay as they are.
  std::vector<float> scaled;
  if (r.ScaleSource) {
    const double factor = Settings_Setup.TBufFactor[b], offset = Settings_Setup.TBufOffset[b];
    scaled.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) scaled[i] = static_cast<float>(s[i] * factor + offset);
    s = scaled.data();
  }
  float* x = areas[b];
  switch (r.Operation) {
    case TraceBufferOp::Add:
      for (int32_t i = 0; i < n; ++i) x[i] += s[i];
      // A plain sum counts as one trace, so a later Accumulate weights it as a mean of one.
      if (r.AccumCount == 0) r.AccumCount = 1;
      break;
    case TraceBufferOp::Subtract:
      for (int32_t i = 0; i < n; ++i) x[i] -= s[i];
      if (r.AccumCount > 0) --r.AccumCount;
      break;
    case TraceBufferOp::Accumulate: {
      // Running mean over c earlier traces; e.g. c = 2, buffer 3, source 6 gives 3 x 2/3 + 6 x 1/3
      // = 4 and a count of 3.
      const int32_t c = r.AccumCount++;
      if (c > 0) {
        const double keep = static_cast<double>(c) / (c + 1);
        const double add = 1.0 / (c + 1);
        for (int32_t i = 0; i < n; ++i) x[i] = static_cast<float>(x[i] * keep + s[i] * add);
      } else {
        // The first trace is added onto the area as it stands, which is zero after a clearing
        // reset.
        for (int32_t i = 0; i < n; ++i) x[i] += s[i];
      }
      break;
    }
    case TraceBufferOp::Deaccumulate: {
      const int32_t c = r.AccumCount;
      if (c >= 2) {
        // Removes one trace from a mean of c; e.g. c = 3, mean 4, source 6 gives (4 - 6/3) x 3/2 =
        // 3, the mean of the other two.
        const double take = -1.0 / c;
        const double grow = static_cast<double>(c) / (c - 1);
        for (int32_t i = 0; i < n; ++i) x[i] = static_cast<float>((x[i] + s[i] * take) * grow);
        r.AccumCount = c - 1;
      } else if (c == 1) {
        // The source less the buffer, as users of stored settings know it.
        for (int32_t i = 0; i < n; ++i) x[i] = s[i] - x[i];
        r.AccumCount = 0;
      }
      break;
    }
    default:
      // None and Imported change no samples and leave the run marked as not failed.
      r.Failed = false;
      break;
  }
}

// After every change: the description's range and the display copy.
void Recalculate(int32_t b) {
  TraceBufferRecord& r = R(b);
  if (!Valid(b) || r.Points <= 0 || areas[b] == nullptr) return;
  PulsedTrace& t = r.BufferTrace;
  // An imported buffer that has no description yet takes the current target trace's description
  // when the tree handle is at trace level, otherwise fixed defaults with factor 1 and offset 0.
  if (r.Operation == TraceBufferOp::Imported) {
    TreeHandle& h = State_StimBase.handle;
    if (t.displaySlot <= 32 && h.targetLevel == 4 && h.trace != nullptr) {
      Inherit(b, *static_cast<const PulsedTrace*>(h.trace));
    } else {
      t.displaySlot = FirstCount_TraceBuffer + b;
      t.xInterval = 0.001;
      t.yRangeValid = true;
      t.dataFactor = 1.0;
      t.integerOffset = 0.0;
      t.yRange = 1.0;
    }
  }
  double low = 0.0, high = 0.0;
  int32_t lowAt = 0, highAt = 0;
  Limits_VectorReal(areas[b], r.Points, low, high, lowAt, highAt, true);
  // When the limits are found at the same index the previous range and point counts stay.
  if (lowAt != highAt) {
    t.yMin = low;
    t.yMax = high;
    t.dataPoints = t.loadedPoints = r.Points;
  }
  // The display copy is refreshed after every change; its failure marks the buffer as failed.
  r.Failed = !Loaded_TraceBuffer(FirstCount_TraceBuffer + b);
  r.Operation = TraceBufferOp::None;
}

// A marked-target run: every marked trace of the chosen trace count below
// the Replay target, last trace of a sweep first; the first failure ends it.
bool VisitTrace(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  const int32_t b = SelectedBuffer_TraceBuffer;
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(trace);
  // Only marked traces whose count equals the buffer's SourceCount are processed; any other trace
  // returns TRUE so the walk goes on.
  if (t.displaySlot != R(b).SourceCount || !GetMark_Tree(trace)) return true;
  Process(b, group, series, sweep, trace);
  // FALSE stops the ForAll walk at the first failed trace.
  return !R(b).Failed;
}

bool VisitSweep(TreeNode group, TreeNode series, TreeNode sweep, bool) {
  return InSweep_ForAll(group, series, sweep, VisitTrace, true);
}

bool VisitSeries(TreeNode group, TreeNode series, bool) { return InSeries_ForAll(group, series, VisitSweep, true); }

bool VisitGroup(TreeNode group, bool) { return InGroup_ForAll(group, VisitSeries, true); }

}  // namespace

// The handle variable, so a caller sees a later reallocation; nullptr for an invalid buffer.
float** SampleArea_TraceBuffer(int32_t buffer) { return Valid(buffer) ? &areas[buffer] : nullptr; }

bool AddImported_TraceBuffer(int32_t buffer, const float* values, int32_t count) {
  if (!Valid(buffer) || values == nullptr || count <= 0 || !Allocate(buffer)) return false;
  TraceBufferRecord& r = R(buffer);
  const int32_t n = std::min(count, areaBytes[buffer] / 4);
  float* samples = areas[buffer];
  // Samples past the current point count are zeroed before adding; e.g. Points 100 and count 250
  // clear samples 100 to 249, then all 250 get the values added.
  if (n > r.Points) std::fill(samples + std::max(r.Points, 0), samples + n, 0.0f);
  for (int32_t i = 0; i < n; ++i) samples[i] += values[i];
  r.Points = std::max(r.Points, n);
  // Imported makes Recalculate take the description from the tree handle's trace or from its
  // defaults.
  r.Operation = TraceBufferOp::Imported;
  Recalculate(buffer);
  r.Operation = TraceBufferOp::None;
  return true;
}

bool AllocateArea_TraceBuffer(int32_t buffer, int32_t bytes) {
  if (!Valid(buffer)) return false;
  // An existing area that is large enough is kept with its samples; otherwise the old area is
  // released and a zeroed one taken, and on failure the buffer is left without an area.
  if (areas[buffer] != nullptr && areaBytes[buffer] >= bytes) return true;
  void* old = areas[buffer];
  Deallocate_Buffer(State_StimBase.dataBufferHeap, areaBytes[buffer], old);
  areas[buffer] = nullptr;
  areaBytes[buffer] = 0;
  void* area = nullptr;
  AllocateZeroed_Buffer(State_StimBase.dataBufferHeap, bytes, area);
  if (area == nullptr) return false;
  areas[buffer] = static_cast<float*>(area);
  areaBytes[buffer] = bytes;
  return true;
}

void EraseDrawing_TraceBuffer(int32_t buffer) {
  const DisplayState& d = State_Display;
  // Draws the buffer with the erase flag, then blocks drawing until ShowDrawing_TraceBuffer.
  DrawTBuffer_Display(d.LastDrawnSeries, d.LastDrawnSweep, buffer, true);
  drawingBlocked = true;
}

void ShowDrawing_TraceBuffer(int32_t buffer) {
  drawingBlocked = false;
  const DisplayState& d = State_Display;
  DrawTBuffer_Display(d.LastDrawnSeries, d.LastDrawnSweep, buffer, false);
}

bool SetupDrawing_TraceBuffer(int32_t buffer) {
  if (drawingBlocked) return false;
  // Refreshes the buffer's display copy before it is drawn.
  Loaded_TraceBuffer(FirstCount_TraceBuffer + buffer);
  return true;
}

void InitModule_TraceBuffer() {
  SelectedBuffer_TraceBuffer = -1;
  drawingBlocked = false;
  for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) {
    Records_TraceBuffer[b] = TraceBufferRecord{};
    areas[b] = nullptr;
    areaBytes[b] = 0;
  }
  Average_TraceBuffer = AverageState{};
  AveragePrimed_TraceBuffer = false;
}

int32_t Target_TraceBuffer(int32_t count) {
  return count >= FirstCount_TraceBuffer && count < FirstCount_TraceBuffer + Buffers_TraceBuffer
             ? count - FirstCount_TraceBuffer
             : -1;
}

int32_t Index_TraceBuffer(int32_t buffer) { return Valid(buffer) ? buffer + FirstCount_TraceBuffer : 0; }

// Positions below ShownTraces are data traces 1..n; later positions count on from 32; e.g.
// ShownTraces 4 and position 5 give 6 - 4 + 31 = 33, position 4 gives 32.
int32_t TraceSelectionToTraceCount_TraceBuffer(int32_t position) {
  const int32_t p = position + 1;
  const int32_t n = Settings_Setup.ShownTraces;
  return p <= n ? p : p - n + 31;
}

// The inverse of the mapping above: count 33 with ShownTraces 4 gives 5; counts between
// ShownTraces and 32 and counts below 1 give 0.
int32_t TraceCountToTraceSelection_TraceBuffer(int32_t count) {
  const int32_t n = Settings_Setup.ShownTraces;
  if (count >= 1 && count <= n) return count - 1;
  if (count > 32) return count - 32 + n;
  return 0;
}

void AppendTraceMenuList_TraceBuffer(DialogRecord& dialog, int32_t item, bool withBuffers, StrRef prefix) {
  // The buffers follow the data traces after a separator.
  const int32_t last = Settings_Setup.ShownTraces - 1 + (withBuffers ? 1 + Buffers_TraceBuffer : 0);
  for (int32_t position = 0; position <= last; ++position) {
    char name[80] = {};
    TraceMenuIndex_to_Name_DialogUt(position, prefix, StrVar(name));
    AddListItem_ModDialogUt(dialog, item, StrRef(name));
  }
}

bool Visible_TraceBuffer(int32_t count) {
  const int32_t b = Target_TraceBuffer(count);
  // Bit 0 of the count's DrawKind switches the buffer's drawing on.
  return b >= 0 && HasData(b) && (Settings_Setup.DrawKind[count] & 1u) != 0;
}

int32_t VisibleTBuffers_TraceBuffer() {
  int32_t n = 0;
  for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) n += Visible_TraceBuffer(Index_TraceBuffer(b)) ? 1 : 0;
  return n;
}

bool InDisplay_TraceBuffer(int32_t buffer, int32_t& first, int32_t& points) {
  first = points = 0;
  if (buffer < 0 || buffer >= Buffers_TraceBuffer || !Visible_TraceBuffer(Index_TraceBuffer(buffer))) return false;
  // The same window as the buffer's display slot would show.
  points = DisplayPoints(Index_TraceBuffer(buffer), first);
  return true;
}

TreeNode Trace_TraceBuffer(int32_t buffer) { return HasData(buffer) ? &R(buffer).BufferTrace : nullptr; }

bool Loaded_TraceBuffer(int32_t count) {
  const int32_t b = Target_TraceBuffer(count);
  if (b < 0 || !HasData(b)) return false;
  int32_t bytes = 0;
  // The copy goes into the display's temporary buffer for this count, whose byte size is taken as
  // the description's block size.
  if (!AllocateTempBuffer_Display(count, bytes)) return false;
  DisplayBufferSlot& s = Slot(count);
  PulsedTrace& t = R(b).BufferTrace;
  // The slot is tied to the buffer's description only when it has samples to show.
  if (s.Samples != nullptr) {
    s.Trace = &t;
    s.FirstSample = 0;
  }
  t.samples = s.Samples;
  t.blockBytes = bytes;
  if (t.samples != nullptr) {
    // The filter is applied to the display copy only, so the area keeps the raw sums.
    std::memcpy(t.samples, areas[b], sizeof(float) * std::min(R(b).Points, bytes / 4));
    ApplyFilterToTrace_DataFile(&t);
  }
  return true;
}

const float* Data_TraceBuffer(int32_t buffer, int32_t index, double& time) {
  time = 0.0;
  if (!HasData(buffer)) return nullptr;
  const DisplayBufferSlot& s = Slot(Index_TraceBuffer(buffer));
  const double dx = R(buffer).BufferTrace.xInterval;
  // The index counts from the display window's start; e.g. XStart 0.005 and xInterval 0.0001 give
  // k = 50 + index, with time k x 0.0001.
  const int64_t k = (dx > 0.0 ? std::llround(s.XStart / dx) : 0) + index;
  time = static_cast<double>(k) * dx;
  // nullptr beyond the buffer's points or the slot's bytes, with the time still set.
  if (s.Samples == nullptr || k < 0 || k >= std::min(R(buffer).Points, s.Bytes / 4)) return nullptr;
  return s.Samples + k;
}

double Value_TraceBuffer(int32_t buffer, int32_t index, double& time) {
  const float* v = Data_TraceBuffer(buffer, index, time);
  // NaN marks a sample outside the buffer or window.
  return v != nullptr ? *v : std::numeric_limits<double>::quiet_NaN();
}

void TraceSubtraction_TraceBuffer(TreeNode trace, int32_t buffer) {
  if (trace == nullptr || !HasData(buffer)) return;
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  if (t.samples == nullptr) return;
  // Subtracts over the shorter of the two, from the trace's samples in memory.
  const int32_t n = std::min(R(buffer).Points, t.loadedPoints);
  for (int32_t i = 0; i < n; ++i) t.samples[i] -= areas[buffer][i];
}

void Operate_TraceBuffer(TraceBufferOp op, TreeNode group, TreeNode series, TreeNode sweep, TreeNode source) {
  const int32_t b = SelectedBuffer_TraceBuffer;
  if (!Valid(b) || source == nullptr) return;
  R(b).Operation = op;
  Process(b, group, series, sweep, source);
  Recalculate(b);
  // The operation is reset so that a later Recalculate does not re-import.
  R(b).Operation = TraceBufferOp::None;
  UpdateMenu_TraceBuffer();
}

bool OperateMarked_TraceBuffer(TraceBufferOp op) {
  const int32_t b = SelectedBuffer_TraceBuffer;
  TreeHandle& h = State_StimBase.handle;
  // Needs a selected buffer, an open data file and marks in the current target.
  if (!Valid(b) || !h.dataFile.open || !TargetHasMarks_TreeTools(h)) return false;
  R(b).Operation = op;
  Erase_Display(true, true);
  drawingBlocked = true;
  // Restricts the tree walk to marked entries for its duration.
  State_StimBase.markedOnly = State_StimBase.markedOverride = true;
  bool completed = true;
  switch (h.targetLevel) {
    case 0: completed = InRoot_ForAll(h.root, VisitGroup, true); break;
    case 1: completed = InGroup_ForAll(h.group, VisitSeries, true); break;
    case 2: completed = InSeries_ForAll(h.group, h.series, VisitSweep, true); break;
    case 3: completed = InSweep_ForAll(h.group, h.series, h.sweep, VisitTrace, true); break;
    case 4: completed = VisitTrace(h.group, h.series, h.sweep, h.trace); break;
    default: WriteLine_TermIO("illegal Tree level."); break;
  }
  // A walk stopped by a failed trace leaves the buffer marked as failed, whatever it processed
  // before.
  R(b).Failed = !completed;
  Recalculate(b);
  R(b).Operation = TraceBufferOp::None;
  State_StimBase.markedOnly = State_StimBase.markedOverride = false;
  // A run that failed is not shown, but the other buffers are drawn again.
  drawingBlocked = false;
  UpdateMenu_TraceBuffer();
  return !R(b).Failed;
}

void Select_TraceBuffer(int32_t buffer) {
  if (!Valid(buffer)) return;
  SelectedBuffer_TraceBuffer = buffer;
  // A fresh area reads zero already, so the reset below leaves it alone.
  const bool fresh = areas[buffer] == nullptr;
  // Only an empty buffer is reset; one with data keeps it when selected.
  if (Allocate(buffer) && R(buffer).Points <= 0) Reset(buffer, false, !fresh);
  UpdateMenu_TraceBuffer();
}

void ResetNamed_TraceBuffer(int32_t buffer) {
  if (Valid(buffer)) Reset(buffer, true);
}

bool ScaleTarget_TraceBuffer(double factor, double offset) {
  const int32_t b = SelectedBuffer_TraceBuffer;
  if (!HasData(b)) return false;
  float* x = areas[b];
  // E.g. factor 2 and offset 1 turn 3 into 7.
  for (int32_t i = 0; i < R(b).Points; ++i) x[i] = static_cast<float>(x[i] * factor + offset);
  Recalculate(b);
  return true;
}

void Clear_TraceBuffer() {
  const int32_t b = SelectedBuffer_TraceBuffer;
  if (!Valid(b)) return;
  EraseDrawing_TraceBuffer(b);
  // Unblocked at once, so the cleared buffer does not keep other drawing blocked.
  drawingBlocked = false;
  Reset(b, false);
  DisplayBufferSlot& s = Slot(Index_TraceBuffer(b));
  s.Trace = nullptr;
  // FirstSample -1 marks the slot as holding no samples.
  s.FirstSample = -1;
  s.LabelsDrawn = false;
  UpdateMenu_TraceBuffer();
}

void ClearAll_TraceBuffer() {
  const int32_t previous = SelectedBuffer_TraceBuffer;
  for (int32_t b = 0; b < Buffers_TraceBuffer; ++b) {
    // Selecting also allocates an area for a buffer that has none.
    Select_TraceBuffer(b);
    Clear_TraceBuffer();
  }
  // The previous selection, including -1, is restored.
  SelectedBuffer_TraceBuffer = previous;
  UpdateMenu_TraceBuffer();
}

void ReplaceTrace_TraceBuffer(TreeNode trace) {
  const int32_t b = SelectedBuffer_TraceBuffer;
  if (trace == nullptr || !HasData(b)) return;
  TreeHandle& h = State_StimBase.handle;
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  if (!h.dataFile.open || !h.writable) {
    WriteLine_TermIO("Trace cannot be replaced: data file is read-only.");
    return;
  }
  // With the glp flag set only virtual traces may be overwritten.
  if (State_StimBase.glp && (t.dataKind & Virtual_DataKind) == 0) {
    WriteLine_TermIO("Only \"virtual\" traces can be replaced.");
    return;
  }
  if (t.samples == nullptr) return;
  // Copies over the shorter of buffer and trace, then stores the trace, refreshes its display and
  // applies its filter again.
  std::memcpy(t.samples, areas[b], sizeof(float) * std::min(R(b).Points, t.loadedPoints));
  if (!StoreTrace_DataFile(trace, true, false, true)) WriteLine_TermIO("Storing traces failed.");
  FlushTrace_Display(t.displaySlot);
  ApplyFilterToTrace_DataFile(trace);
}

bool ApplyEquation_TraceBuffer(int32_t buffer, bool alerts) {
  if (!Valid(buffer)) return false;
  if (!HasData(buffer)) {
    const std::string text = "No data available in Trace Buffer " + std::to_string(buffer + 1) + ".";
    if (alerts) {
      // An alert when the caller asks for alerts, otherwise a terminal line.
      OK_Alert(StrRef(text));
    } else {
      WriteLine_TermIO(StrRef(text));
    }
    return false;
  }
  EraseDrawing_TraceBuffer(buffer);
  const PulsedTrace& t = R(buffer).BufferTrace;
  char error[256] = {};
  // Every raw sample: a buffer of equal samples keeps an older count in its
  // description.
  const int32_t done = HooksNow_TraceBuffer().computeEquation(State_StimBase.handle.sweep, t.xStart, t.xInterval,
                                                              R(buffer).Points, areas[buffer],
                                                              StrRef(Settings_Setup.TBufEquation[buffer]),
                                                              StrVar(error));
  if (error[0] != '\0') WriteAlertLine_TermIO(StrRef(error));
  Recalculate(buffer);
  // TRUE when the equation reports at least one computed sample; an error message is shown either
  // way.
  return done > 0;
}

int32_t ExecuteEvent_TraceBuffer(double factor, double offset, StrRef equation, uint8_t source, uint8_t target,
                                 uint8_t operation, uint8_t replace, uint8_t scaleKind, uint8_t scaleTarget,
                                 bool clear, bool redraw) {
  // The target must be a valid buffer index; the event then works on it as the temporary
  // selection.
  if (!Valid(target)) {
    WriteLine_TermIO("Illegal target buffer in Trace Buffer event!");
    return 0;
  }
  const int32_t saved = SelectedBuffer_TraceBuffer;
  const int32_t b = target;
  SelectedBuffer_TraceBuffer = b;
  const TreeHandle& h = State_StimBase.handle;
  // Every exit restores the caller's selection and updates the menu.
  auto restore = [saved] {
    SelectedBuffer_TraceBuffer = saved;
    UpdateMenu_TraceBuffer();
  };
  if (clear) Reset(b, false);
  if (redraw) EraseDrawing_TraceBuffer(b);
  if (operation != 0) {
    TreeNode trace = nullptr;
    // Operation codes beyond Deaccumulate, or a zero-based source without a trace in the current
    // sweep, end the event.
    if (operation > static_cast<uint8_t>(TraceBufferOp::Deaccumulate) ||
        !TraceCountToTrace_Display(h.sweep, source + 1, trace) || trace == nullptr) {
      WriteLine_TermIO("Illegal/empty source trace/buffer in Trace Buffer event!");
      restore();
      return 0;
    }
    if (areas[b] == nullptr) {
      if (!Allocate(b)) {
        restore();
        return 0;
      }
      // A fresh area is zeroed already, so the reset skips clearing it.
      Reset(b, false, false);
    }
    TraceBufferRecord& r = R(b);
    r.Operation = static_cast<TraceBufferOp>(operation);
    r.EventBusy = true;
    // Scale kind 1 with target 0 scales the source on its way in; the factor and offset are stored
    // for Process to read.
    r.ScaleSource = scaleKind == 1 && scaleTarget == 0;
    if (r.ScaleSource) {
      Settings_Setup.TBufFactor[b] = factor;
      Settings_Setup.TBufOffset[b] = offset;
    }
    FlushTrace_Display(static_cast<const PulsedTrace*>(trace)->displaySlot);
    Process(b, h.group, h.series, h.sweep, trace);
    // The flags are cleared before Recalculate so later operations load and scale normally.
    r.EventBusy = r.ScaleSource = false;
    if (r.Failed) WriteLine_TermIO("Error while processing TraceBuffer event !");
    Recalculate(b);
    r.Operation = TraceBufferOp::None;
  }
  // Scale kind 1 with target 1 scales the buffer's samples after any operation.
  if (scaleKind == 1 && scaleTarget == 1) {
    Settings_Setup.TBufFactor[b] = factor;
    Settings_Setup.TBufOffset[b] = offset;
    if (areas[b] != nullptr) {
      float* x = areas[b];
      for (int32_t i = 0; i < R(b).Points; ++i) x[i] = static_cast<float>(x[i] * factor + offset);
      Recalculate(b);
    }
  }
  // Scale kind 2 stores the equation and applies it, with messages on the terminal.
  if (scaleKind == 2) {
    Assign_Strings(Settings_Setup.TBufEquation[b], equation);
    ApplyEquation_TraceBuffer(b, false);
  }
  TreeNode replaced = nullptr;
  // replace is a trace count, unlike the zero-based source.
  if (replace != 0 && TraceCountToTrace_Display(h.sweep, replace, replaced) && replaced != nullptr) {
    ReplaceTrace_TraceBuffer(replaced);
    if (redraw) {
      Erase_Display(false, true);
      LastTrace_Display();
    }
  }
  if (redraw) ShowDrawing_TraceBuffer(b);
  restore();
  // The event always reports 0; errors appear only as terminal lines.
  return 0;
}
