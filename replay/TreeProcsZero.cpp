// The zero offset of the visible traces of one TraceCount below the target,
// recomputed from a window of a stimulus segment, for TreeProcs.
#include "replay/TreeProcsOps.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/InputDialog.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/ForAll.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <cmath>

namespace {

// The highest TraceCount the dialog accepts; ZeroEntryError_TreeProcs spells the same number in
// its alert text, so both must change together.
constexpr int32_t kMaxTraceCount = 32;

TreeHandle& H() { return State_StimBase.handle; }
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// Appends "TRACE_" and the entries of group, series and sweep and the trace's display slot: 1, 2,
// 3 and slot 1 give "TRACE_1_2_3_1".
void TraceName(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, StrVar line) {
  Concat_Strings(line, "TRACE_");
  Integer_Decode(GetEntry_Tree(group), line, 0);
  Concat_Strings(line, "_");
  Integer_Decode(GetEntry_Tree(series), line, 0);
  Concat_Strings(line, "_");
  Integer_Decode(GetEntry_Tree(sweep), line, 0);
  Concat_Strings(line, "_");
  Integer_Decode(T(trace).displaySlot, line, 0);
}

bool ComputeZeroTrace_70(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  PulsedTrace& t = T(trace);
  // Every path returns TRUE so the ForAll walk goes on; a trace is left alone unless it is marked
  // when only marked ones count, visible, in the chosen slot and held in its display buffer from
  // sample 0.
  if (State_StimBase.markedOnly && !GetMark_Tree(trace)) return true;
  if (!IsVisible_Display(trace) || t.displaySlot != ZeroTrace_7) return true;
  if (t.displaySlot < 0 || t.displaySlot >= kSlots_Display) return true;
  const DisplayBufferSlot& slot = State_Display.DisplayBuffers[t.displaySlot];
  if (slot.Trace != trace || slot.FirstSample != 0) return true;
  TreeNode stimulation = StimulationOfSweep_TreeProcs(sweep);
  TreeNode channel = GetTraceADSource_StimDecode(t, stimulation);
  if (channel == nullptr) return true;
  // A segment of 0 in the dialog takes the channel's own zero segment: with ZeroSegment_6 at 0 and
  // a zeroSegment of 3 the window lies in segment 3.
  const int32_t segment = ZeroSegment_6 != 0 ? ZeroSegment_6 : AsChannel_Stim(channel)->zeroSegment;
  if (segment <= 0) {
    // No zero segment at all clears the offset to 0.
    t.zeroOffset = 0.0;
    return true;
  }
  // The window is measured in the segments of the channel that drove the
  // trace; a segment it does not have would measure samples of no segment.
  TreeNode driver = GetTraceDASource_StimDecode(t, stimulation);
  if (driver == nullptr || segment > Count_Stim(driver)) {
    char line[160] = "Zero offset: no segment ";
    Integer_Decode(segment, line, 0);
    Concat_Strings(line, " in the stimulus of ");
    TraceName(group, series, sweep, trace, line);
    Concat_Strings(line, ", zero offset kept.");
    WriteAlertLine_TermIO(line);
    return true;
  }
  ComputeZeroData_VectorUt(sweep, trace, stimulation, segment, ZeroLeftBound_4, ZeroRightBound_5);
  // The segment used becomes the channel's zero segment, so a later run with 0 measures the same
  // one.
  AsChannel_Stim(channel)->zeroSegment = segment;
  return true;
}

bool ComputeZeroSweep_71(TreeNode group, TreeNode series, TreeNode sweep, bool) {
  SetWaitCursor_Mouse();
  // The sweep is drawn first so the display buffers hold its traces; a sweep that cannot be shown
  // is passed over.
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return true;
  return InSweep_ForAll(group, series, sweep, ComputeZeroTrace_70, false);
}

bool ComputeZeroSeries_72(TreeNode group, TreeNode series, bool) {
  MoveSelection_TreeProcs(group, series, 2);
  return InSeries_ForAll(group, series, ComputeZeroSweep_71, false);
}

bool ComputeZeroGroup_73(TreeNode group, bool) {
  MoveSelection_TreeProcs(H().root, group, 1);
  return InGroup_ForAll(group, ComputeZeroSeries_72, false);
}

bool ComputeZeroRoot_74(TreeNode root) { return InRoot_ForAll(root, ComputeZeroGroup_73, false); }

// The dialog until its entries pass or it is cancelled.
bool AskZeroEntries() {
  int16_t trace = static_cast<int16_t>(ZeroTrace_7);
  // The bounds are kept as fractions and shown as percent: 0.25 appears as 25.
  int16_t left = static_cast<int16_t>(std::lround(ZeroLeftBound_4 * 100.0));
  int16_t right = static_cast<int16_t>(std::lround(ZeroRightBound_5 * 100.0));
  int16_t segment = static_cast<int16_t>(ZeroSegment_6);
  char traceLabel[40] = "target trace (1..";
  Integer_Decode(kMaxTraceCount, traceLabel, 0);
  Concat_Strings(traceLabel, ")");
  // The same refused entries a second time end the dialog: nobody changed
  // them (a run without a person answers every dialog with its defaults).
  int32_t refused[4] = {-1, -1, -1, -1};
  for (;;) {
    if (!Four_InputDialog("Recompute zero offset of visible traces:", traceLabel, &trace, 0,
                          "left bound [%] (0..99)", &left, 0, "right bound [%] (1..100)", &right, 0,
                          "segment (0 = use zero seg.)", &segment, 0))
      return false;
    const char* error = ZeroEntryError_TreeProcs(trace, left, right, segment);
    if (error == nullptr) break;
    OK_Alert(StrRef::FromC(error));
    const int32_t entered[4] = {trace, left, right, segment};
    if (std::equal(entered, entered + 4, refused)) return false;
    std::copy(entered, entered + 4, refused);
  }
  // The globals change only after every entry passes.
  ZeroLeftBound_4 = left * 0.01;
  ZeroRightBound_5 = right * 0.01;
  ZeroSegment_6 = segment;
  ZeroTrace_7 = trace;
  return true;
}

}  // namespace

// The first failing check in this order gives the text: left 50 and right 50 pass their own ranges
// and fail on "Left bound must be < right bound!".
const char* ZeroEntryError_TreeProcs(int32_t trace, int32_t left, int32_t right, int32_t segment) {
  if (trace < 1) return "Index of Target Trace must be >= 1 !";
  if (trace > kMaxTraceCount) return "Index of Target Trace must be <= 32 !";
  if (left < 0) return "Left bound must be >= 0 % !";
  if (left >= 100) return "Left bound must be <= 99 % !";
  if (right < 1) return "Right bound must be >= 1 % !";
  if (right > 100) return "Right bound must be <= 100 % !";
  if (left >= right) return "Left bound must be < right bound!";
  if (segment < 0) return "Segment must be >= 0 !";
  return nullptr;
}

void ZeroOffset_TreeProcs() {
  if (!TargetHasMarks_TreeProcs()) return;
  if (!AskZeroEntries()) return;
  SettingsRecord& s = Settings_Setup;
  const bool subtractLeak = s.SubtractLeak;
  const bool subtractZero = s.SubtractZero;
  // Leak and zero subtraction are off while the walk fills the display buffers, and restored
  // afterwards.
  s.SubtractLeak = s.SubtractZero = false;
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  const int32_t level = h.targetLevel;
  // The relatives are copied before the walk, since the walk moves the selection.
  const TreeNode group = h.group, series = h.series, sweep = h.sweep, trace = h.trace, root = h.root;
  InstalledHooks_TreeProcs().startRunning(StrRef::FromC("computing"));
  SetWaitCursor_Mouse();
  MoveTreeLevel_TreeProcs();
  // Target levels 0 to 3 walk root, group, series or sweep; any other level is taken as a trace,
  // drawn with Trace_Display and recomputed alone when that succeeds.
  switch (level) {
    case 0: ComputeZeroRoot_74(root); break;
    case 1: ComputeZeroGroup_73(group, false); break;
    case 2: ComputeZeroSeries_72(group, series, false); break;
    case 3: ComputeZeroSweep_71(group, series, sweep, false); break;
    default:
      if (Trace_Display(group, series, sweep, trace, true)) ComputeZeroTrace_70(group, series, sweep, trace);
      break;
  }
  s.SubtractLeak = subtractLeak;
  s.SubtractZero = subtractZero;
  Wipe_Display();
  MoveLeft_TreeProcs(level);
  InstalledHooks_TreeProcs().stopRunning();
  SetArrowCursor_Mouse();
}
