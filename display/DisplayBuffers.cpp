/*
 * Keeps the per-slot sample buffers the display draws from, and finds a sweep's traces by display
 * slot or trace count, including leak partners. Each slot's buffer comes from the data buffer
 * heap, sized from maxSamplePoints, and records which trace and which first sample it holds.
 * GetTraceData_Display hands out held samples without reading again, and LoadTrace_Display calls
 * the data file only when the slot no longer matches. Lookups of numbers at or above
 * kFirstTBuffer_Display go to the installed hooks, not the tree. Flushing forgets a slot's trace
 * but keeps its memory; InitModule_Display frees the memory and resets all state.
 */
#include "display/DisplayBuffers.h"

#include "base/Buffer.h"
#include "base/TermIO.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "settings/Setup.h"
#include "shell/GraphPoly.h"
#include "tree/DataFileTrace.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DisplayState State_Display;

namespace {

TreeNode NoTBufferTrace(int32_t) { return nullptr; }
bool NoTBuffer(int32_t) { return false; }
void Nothing() {}
bool NotAborted() { return false; }
void MemoryLine(const char* text) { WriteAlertLine_TermIO(StrRef::FromC(text)); }

bool DrawTBuffer(int32_t) { return true; }
bool NotInDisplay(int32_t, int32_t& first, int32_t& points) {
  first = points = 0;
  return false;
}

// Fallbacks for hook fields left null: no T-buffer traces, nothing loaded or visible, never
// aborted, memory alerts written as alert lines.
const Hooks_Display kDefaults{NoTBufferTrace, NoTBuffer,  NoTBuffer,  Nothing,     Nothing,
                              NotAborted,     MemoryLine, DrawTBuffer, NotInDisplay};
Hooks_Display hooks = kDefaults;

// Each call decides every field anew, so a field left null in a later InstallHooks_Display call
// goes back to its default rather than keeping an earlier hook.
template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

PulsedTrace* T(TreeNode n) { return static_cast<PulsedTrace*>(n); }

bool IsLeak(const PulsedTrace& t) { return (t.dataKind & Leak_DataKind) != 0; }

// The highest trace count among the sweep's traces, 0 for none.
int32_t MaxTraceCount_65(TreeNode sweep) {
  int32_t most = 0;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) most = std::max(most, T(Get_Tree(sweep, i))->displaySlot);
  return most;
}

// Position first, then a search: counts need not equal positions.
bool FindChild(TreeNode sweep, int32_t value, bool byId, TreeNode& trace) {
  trace = nullptr;
  if (sweep == nullptr) return false;
  auto key = [byId](TreeNode n) { return byId ? T(n)->traceCount : T(n)->displaySlot; };
  // The fast path only counts when the child at that position really carries the value; otherwise
  // every child is scanned and the first match wins.
  if (value >= 1 && value <= Entries_Tree(sweep) && key(Get_Tree(sweep, value)) == value) {
    trace = Get_Tree(sweep, value);
    return true;
  }
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    if (key(Get_Tree(sweep, i)) == value) {
      trace = Get_Tree(sweep, i);
      return true;
    }
  }
  return false;
}

bool FromTBuffer(int32_t count, TreeNode& trace) {
  trace = hooks.tBufferTrace(count);
  return trace != nullptr;
}

bool OwnStorage(const PulsedTrace& t) { return t.sampleBuffer != nullptr && t.samples != nullptr && t.blockBytes > 0; }

bool SlotValid(int32_t c, TreeNode trace) {
  const DisplayBufferSlot& s = State_Display.DisplayBuffers[c];
  return s.Samples != nullptr && s.Trace == trace && s.FirstSample == T(trace)->firstLoadedPoint;
}

// What a slot must hold now: MaxSamplePoints may have grown since the
// buffer was taken, and a buffer that no longer fits is taken anew.
int32_t WantedBytes() {
  // Eight bytes per point, at least one point, capped at the largest multiple of 8 below
  // INT32_MAX; for example 1000 points want 8000 bytes.
  const int64_t wanted = static_cast<int64_t>(std::max(State_StimBase.maxSamplePoints, 1)) * 8;
  return static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX & ~7));
}

}  // namespace

void InstallHooks_Display(const Hooks_Display& h) {
  Pick(hooks.tBufferTrace, h.tBufferTrace, kDefaults.tBufferTrace);
  Pick(hooks.tBufferLoaded, h.tBufferLoaded, kDefaults.tBufferLoaded);
  Pick(hooks.tBufferVisible, h.tBufferVisible, kDefaults.tBufferVisible);
  Pick(hooks.clearTempBuffer, h.clearTempBuffer, kDefaults.clearTempBuffer);
  Pick(hooks.clearGraphs, h.clearGraphs, kDefaults.clearGraphs);
  Pick(hooks.aborted, h.aborted, kDefaults.aborted);
  Pick(hooks.memoryAlert, h.memoryAlert, kDefaults.memoryAlert);
  Pick(hooks.tBufferSetupDrawing, h.tBufferSetupDrawing, kDefaults.tBufferSetupDrawing);
  Pick(hooks.tBufferInDisplay, h.tBufferInDisplay, kDefaults.tBufferInDisplay);
}

const Hooks_Display& Hooks_DisplayNow() { return hooks; }

PulsedTrace* TraceRecord_Display(TreeNode trace) { return T(trace); }

void InitModule_Display() {
  BufferHandle heap = State_StimBase.dataBufferHeap;
  for (DisplayBufferSlot& s : State_Display.DisplayBuffers) {
    // Buffers are returned only when a heap exists; the reset below empties every slot either way.
    if (s.Samples != nullptr && heap != nullptr) {
      void* block = s.Samples;
      Deallocate_Buffer(heap, s.Bytes, block);
    }
  }
  State_Display = DisplayState{};
}

// --- lookup ---------------------------------------------------------------

bool TraceCountToTrace_Display(TreeNode sweep, int32_t count, TreeNode& trace) {
  // Counts at or above kFirstTBuffer_Display never search the sweep; they go only to the
  // tBufferTrace hook.
  if (count >= kFirstTBuffer_Display) return FromTBuffer(count, trace);
  return FindChild(sweep, count, false, trace);
}

bool TraceIDToTrace_Display(TreeNode sweep, int32_t id, TreeNode& trace) {
  if (id >= kFirstTBuffer_Display) return FromTBuffer(id, trace);
  return FindChild(sweep, id, true, trace);
}

// Moves count upward from its current value and stops at the first slot present in the sweep, so
// calling again with the returned count yields the next trace; count ends at the highest slot when
// none is left.
bool NextTraceByTraceCount_Display(TreeNode sweep, int32_t& count, TreeNode& trace) {
  trace = nullptr;
  if (sweep == nullptr) return false;
  const int32_t most = MaxTraceCount_65(sweep);
  // A sweep holding a T-buffer slot number is not walked at all.
  if (most >= kFirstTBuffer_Display) return false;
  while (count < most) {
    ++count;
    if (FindChild(sweep, count, false, trace)) return true;
  }
  return false;
}

// --- samples --------------------------------------------------------------

const float* GetTraceData_Display(TreeNode series, TreeNode sweep, TreeNode trace, bool load) {
  if (trace == nullptr) return nullptr;
  const PulsedTrace& t = *T(trace);
  // A trace with its own storage is returned directly and its slot is not touched.
  if (OwnStorage(t)) return t.samples;
  const int32_t c = t.displaySlot;
  if (c < 1 || c >= kSlots_Display) return nullptr;
  if (SlotValid(c, trace)) return State_Display.DisplayBuffers[c].Samples;
  // Loading fills the slot and leaves the slot's first sample equal to the trace's, so the slot
  // now passes SlotValid.
  if (load && LoadTrace_Display(series, sweep, trace, true)) return State_Display.DisplayBuffers[c].Samples;
  return nullptr;
}

bool AllocateTempBuffer_Display(int32_t count, int32_t& bytes) {
  // bytes is set before the range check, so callers see the wanted size even when the call fails.
  bytes = WantedBytes();
  if (count < 0 || count >= kSlots_Display) {
    WriteAlertLine_TermIO("Display - too may traces to display.");
    return false;
  }
  DisplayBufferSlot& s = State_Display.DisplayBuffers[count];
  // A buffer that is big enough is kept, and bytes reports its real size, which may be larger than
  // wanted.
  if (s.Samples != nullptr && s.Bytes >= bytes) {
    bytes = s.Bytes;
    return true;
  }
  BufferHandle heap = State_StimBase.dataBufferHeap;
  if (heap == nullptr) heap = State_StimBase.dataBufferHeap = Create_Buffer("/DataBuffers", BufferOrganization::Heap);
  // The old buffer is freed before the new one is taken, so an allocation failure leaves the slot
  // empty, with no trace and FirstSample -1.
  if (s.Samples != nullptr) {
    // Whatever the old buffer held is gone with it.
    void* old = s.Samples;
    Deallocate_Buffer(heap, s.Bytes, old);
    s.Samples = nullptr;
    s.Bytes = 0;
    s.Trace = nullptr;
    s.FirstSample = -1;
  }
  void* block = nullptr;
  if (heap != nullptr) Allocate_Buffer(heap, bytes, block);
  if (block == nullptr) {
    hooks.memoryAlert("Display: trace buffer could not be allocated.");
    return false;
  }
  s.Samples = static_cast<float*>(block);
  s.Bytes = bytes;
  return true;
}

void DataOffset_Display(TreeNode series, const PulsedTrace& t, int32_t c, int32_t& first, int32_t& count) {
  DisplayBufferSlot& s = State_Display.DisplayBuffers[c];
  TraceBounds_Display(series, t, s.XStart, s.XEnd);
  const int32_t n = t.dataPoints;
  const double dt = t.xInterval;
  double f = 0;
  double k = 0;
  // A zero, negative or non-finite interval leaves f and k at 0, which the check below turns into
  // an empty window.
  if (dt > 0 && std::isfinite(dt)) {
    f = std::round(s.XStart / dt);
    k = std::round((s.XEnd - s.XStart) / dt);
  }
  k = std::min<double>(k, n);
  // Written with negations so that NaN values also fall into the empty case.
  if (!(f < n) || !(k >= 1)) {
    f = n;
    k = 0;
  }
  first = static_cast<int32_t>(f);
  count = static_cast<int32_t>(k);
  // If the window's end fits within maxSamplePoints the whole trace is read. Example: dt 0.001 s,
  // X from 0.5 to 1.5 s gives first 500, count 1000; with maxSamplePoints 1000 the end 1500 does
  // not fit, so only those 1000 points from 500 are read.
  if (static_cast<int64_t>(first) + count <= State_StimBase.maxSamplePoints) {
    first = 0;
    count = n;
  }
}

bool LoadTrace_Display(TreeNode series, TreeNode sweep, TreeNode trace, bool fromFile) {
  if (trace == nullptr) return false;
  PulsedTrace& t = *T(trace);
  const int32_t c = t.displaySlot;
  // The hook is asked before the range check, so a slot the hook reports as loaded succeeds for
  // any number.
  if (hooks.tBufferLoaded(c)) return true;
  if (c < 0 || c > 32) return false;
  int32_t bytes = 0;
  if (!AllocateTempBuffer_Display(c, bytes)) return false;
  DisplayBufferSlot& s = State_Display.DisplayBuffers[c];
  // Without a file, the trace's own loaded points are copied in; when they already sit in the
  // slot, no copy is made.
  if (!fromFile) {
    // A caller's trace longer than the slot is refused, not copied past it.
    if (t.samples == nullptr || t.loadedPoints < 0 || static_cast<int64_t>(t.loadedPoints) * 4 > s.Bytes) {
      WriteAlertLine_TermIO("Display - trace longer than its display buffer.");
      return false;
    }
    if (t.samples != s.Samples) std::memmove(s.Samples, t.samples, sizeof(float) * t.loadedPoints);
  } else {
    // A trace without storage of its own reads straight into its slot's buffer.
    if (!OwnStorage(t)) {
      t.samples = s.Samples;
      t.sampleBuffer = nullptr;
      t.blockBytes = s.Bytes;
    }
    // A trace without points is shown as nothing; refusing it would stop
    // the replay of every trace and sweep after it.
    if (t.dataPoints <= 0) {
      t.loadedPoints = 0;
      t.firstLoadedPoint = 0;
      s.Trace = trace;
      s.FirstSample = 0;
      return true;
    }
    int32_t first = 0;
    int32_t count = 0;
    DataOffset_Display(series, t, c, first, count);
    // The file is read again only when the slot, the trace and the window's first sample disagree,
    // or when the trace's samples point somewhere other than the slot.
    const bool held = s.Trace == trace && s.FirstSample == first && t.firstLoadedPoint == first &&
                      (OwnStorage(t) || t.samples == s.Samples);
    if (!held) {
      if (!LoadTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, count, first, false, true)) return false;
    }
    if (!OwnStorage(t)) {
      s.Trace = trace;
      s.FirstSample = t.firstLoadedPoint;
      return true;
    }
    // A trace with storage of its own is copied into its slot, which may be
    // smaller than the trace.
    if (static_cast<int64_t>(t.loadedPoints) * 4 > s.Bytes) {
      WriteAlertLine_TermIO("Display - trace longer than its display buffer.");
      return false;
    }
    std::memmove(s.Samples, t.samples, sizeof(float) * t.loadedPoints);
  }
  s.Trace = trace;
  s.FirstSample = t.firstLoadedPoint;
  return true;
}

bool ReloadTrace_Display(TreeNode series, TreeNode sweep, TreeNode trace) {
  if (trace == nullptr) return true;
  const int32_t c = T(trace)->displaySlot;
  // A trace not currently held by a slot from 1 to 32 needs no reload and counts as success.
  if (c < 1 || c > 32 || State_Display.DisplayBuffers[c].Trace != trace) return true;
  // Flushing first sets FirstSample to -1, so the load below cannot find the slot held and always
  // reads the file again.
  FlushTrace_Display(c);
  return LoadTrace_Display(series, sweep, trace, true);
}

void FlushTrace_Display(int32_t count) {
  if (count < 0 || count >= kSlots_Display) return;
  DisplayBufferSlot& s = State_Display.DisplayBuffers[count];
  // The buffer memory stays with the slot for the next load; only the link to a trace and its
  // drawn polygon are dropped.
  s.Trace = nullptr;
  s.FirstSample = -1;
  Clear_GraphPoly(GetOffScreenWindow_Display(), count);
}

void FlushTraces_Display() {
  for (int32_t c = 0; c <= 32; ++c) FlushTrace_Display(c);
  SetTitle_OsciDialog(nullptr, false);
}

// --- partners -------------------------------------------------------------

bool GetLeakTrace_Display(TreeNode sweep, TreeNode trace, TreeNode& leak) {
  leak = nullptr;
  if (trace == nullptr || sweep == nullptr) return false;
  const PulsedTrace& t = *T(trace);
  // Only a main trace that names a leak partner (leakCount and leakTraces above 0) is searched
  // for; a leak trace has no leak of its own.
  if (t.leakCount <= 0 || t.leakTraces <= 0 || IsLeak(t)) return false;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const TreeNode n = Get_Tree(sweep, i);
    if (IsLeak(*T(n)) && T(n)->traceCount == t.leakTraces) {
      leak = n;
      // A leak trace with a non-zero leakCount is still used, but with a warning.
      if (T(n)->leakCount != 0) WriteAlertLine_TermIO("Warning - using single leak instead of averaged leak.");
      return true;
    }
  }
  WriteAlertLine_TermIO("LoadTrace - leak trace not found.");
  return false;
}

bool GetLeakToMainTrace_Display(TreeNode leak, TreeNode& main) {
  main = nullptr;
  if (leak == nullptr || !IsLeak(*T(leak))) return false;
  const int32_t id = T(leak)->leakTraces;
  if (id < 0 || id > 32) return false;
  // The main trace is found among the leak's siblings by traceCount equal to the leak's
  // leakTraces.
  return FindChild(GetParent_Tree(leak), id, true, main);
}

int32_t GetScaleIndex_Display(TreeNode trace) {
  if (trace == nullptr) return 0;
  TreeNode main = nullptr;
  // A leak trace takes its main trace's slot, so both are drawn and scaled the same way.
  if (GetLeakToMainTrace_Display(trace, main)) return T(main)->displaySlot;
  return T(trace)->displaySlot;
}

// --- visibility and properties ---------------------------------------------

bool CanBeVisible_Display(TreeNode trace) {
  if (trace == nullptr) return false;
  const PulsedTrace& t = *T(trace);
  // Checks run in order: marked-only filter, hidden flag, leak display setting, slot range,
  // draw-kind bit 0 or the T-buffer hook, then the 3D setting, which with bit 1 set lets only the
  // selected slot through.
  if (State_Display.MarkedOnly && !GetMark_Tree(trace)) return false;
  if (t.hidden) return false;
  if (IsLeak(t) && !Settings_Setup.ShowLeak) return false;
  const int32_t s = GetScaleIndex_Display(trace);
  if (s < 0 || s >= kSlots_Display) return false;
  const bool shown = (Settings_Setup.DrawKind[s] & 1u) != 0 ||
                     (s >= kFirstTBuffer_Display && hooks.tBufferVisible(s));
  return shown && ((Settings_Setup.Graph3D & 2u) == 0 || s == SelectedTrace_OsciDialog);
}

// The stored trace records carry no X-Y pairing, so every trace that can be
// visible is drawn by itself.
bool IsVisible_Display(TreeNode trace) { return CanBeVisible_Display(trace); }

void DrawProperties_Display(int32_t index, bool& line, bool& marker, int32_t& markerKind) {
  line = marker = false;
  markerKind = 0;
  if (index < 0 || index >= kSlots_Display) return;
  const uint16_t k = Settings_Setup.DrawKind[index];
  // Bit 2 asks for a line. Among bits 5 to 9 the lowest set bit gives marker kinds 1 to 5; for
  // example bits 2 and 5 give a line with marker kind 1.
  line = (k & (1u << 2)) != 0;
  for (int32_t bit = 5; bit <= 9; ++bit) {
    if ((k & (1u << bit)) != 0) {
      marker = true;
      markerKind = bit - 4;
      return;
    }
  }
  // Bit 4 gives a marker of kind 0 only when no line is drawn.
  if ((k & (1u << 4)) != 0) marker = !line;
}
