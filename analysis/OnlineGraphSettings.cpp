/*
 * Menu and dialog actions for the graphs of the online analysis method: choosing and scrolling the
 * active graph, turning graphs on, copying scalings, shared X per window, scale modes, wrap,
 * overlay and the function entries. All of them act on OnlineMethod_OnlineBase at
 * ActiveGraphIndex_OnlineBase, and many return early while the dialog is still tracking a choice.
 * Entry choices pass through the XWaveCopy/YWaveCopy and XWaveDisp/YWaveDisp arrays:
 * GetGraphEntries fills them from the active graph, and SetGraphEntries writes the copies back.
 * Changes end by syncing the shared X scaling, checking wrap and redrawing.
 */
#include "analysis/OnlineGraphSettings.h"

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRunDraw.h"
#include "analysis/ParametricPlot.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogTypes.h"
#include "dialog/InputDialog.h"
#include "dialog/ModDialog.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <algorithm>
#include <string>

namespace {

// The list scrolls through 12 graphs, 3 rows to a page.
constexpr int32_t kOfferedGraphs = 12;
constexpr int32_t kGraphRows = 3;

AnalysisMethodRecord* M() { return OnlineMethod_OnlineBase; }

// The toolkit calls an item's action while the mouse still tracks it: the
// settings change only once the choice is made.
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }

// Current() may be used only after this check holds.
bool ScaleRecsAreValid_79() {
  return M() != nullptr && ActiveGraphIndex_OnlineBase >= 0 && ActiveGraphIndex_OnlineBase < Graphs_OnlineBase;
}

AnalysisGraphRecord& Current() { return M()->graphs[ActiveGraphIndex_OnlineBase]; }

// Gives the window a graph draws in, 0 without an online root; only windows 1 and 2 have a
// shared-X flag.
int32_t WindowOf(int32_t g) { return OnlineRoot_OnlineBase != nullptr ? OnlineRoot_OnlineBase->graphWindow[g] : 0; }

// Read by WrapItemShown_OnlineProcs for the dialog's wrap item.
bool wrapShown = true;

void HideShowWrapItem_76(bool showWrap) { wrapShown = showWrap; }

void ScrollGraph_106() {
  ActiveGraphIndex_OnlineBase = std::clamp(ActiveGraphIndex_OnlineBase, 0, kOfferedGraphs - 1);
  // The page starts at the multiple of 3 at or below the index: index 7 shows graphs 6 .. 8.
  GraphScrollOffset_OnlineBase = (ActiveGraphIndex_OnlineBase / kGraphRows) * kGraphRows;
  GetGraphEntries_OnlineProcs();
  CheckWrap_OnlineProcs(false);
}

}  // namespace

void DoSetOnlineGraph_OnlineProcs(int32_t graph) {
  if (graph < 0 || graph >= kOfferedGraphs) return;
  ActiveGraphIndex_OnlineBase = graph;
  ScrollGraph_106();
}

void SetOnlineWindow_OnlineProcs(int32_t row, bool on) {
  if (Tracking() || M() == nullptr) return;
  // row is counted within the shown page.
  const int32_t g = GraphScrollOffset_OnlineBase + row;
  if (g < 0 || g >= Graphs_OnlineBase) return;
  AnalysisGraphRecord& graph = M()->graphs[g];
  // Choosing the state a graph already has changes and redraws nothing.
  if ((graph.active != 0) == on) return;
  graph.active = on ? 1 : 0;
  if (Settings_Setup.MultiChannels > 1) MarkAsChanged_OnlineGraphs(1);
  ActiveGraphIndex_OnlineBase = g;
  ScrollGraph_106();
  if (!on) return;
  // A graph turned on takes the X scaling of the lowest-numbered active graph in its window, which
  // may be itself.
  if (GraphActive_OnlineGraphs(g)) {
    for (int32_t i = 0; i < Graphs_OnlineBase; ++i) {
      if (WindowOf(i) == WindowOf(g) && GraphActive_OnlineGraphs(i)) {
        CopyXScaling_OnlineProcs(i, g);
        break;
      }
    }
    MarkAsChanged_OnlineGraphs(WindowOf(g));
  }
  Expand_OnlineProcs();
  // Both windows are redrawn, since the graph may have left one or joined the other.
  DrawLast_OnlineRun(1);
  DrawLast_OnlineRun(2);
}

void CopyGraph_OnlineProcs() {
  if (!ScaleRecsAreValid_79()) return;
  int32_t number = 0;
  if (!One_InputDialog("Index of Graph from which to copy:", "Index:", &number, 1)) return;
  // The index is 1-based; out-of-range numbers and the active graph's own number are ignored. The
  // whole graph record is copied.
  if (number < 1 || number > Graphs_OnlineBase || number == ActiveGraphIndex_OnlineBase + 1) return;
  Current() = M()->graphs[number - 1];
  GetGraphEntries_OnlineProcs();
}

void CopyXScaling_OnlineProcs(int32_t source, int32_t target) {
  if (M() == nullptr || source < 0 || target < 0 || source >= Graphs_OnlineBase || target >= Graphs_OnlineBase) return;
  // Wrap travels with the X scaling.
  M()->graphs[target].wrap = M()->graphs[source].wrap;
  M()->graphs[target].xScaling = M()->graphs[source].xScaling;
}

bool SharedXShown_OnlineProcs(bool& enabled) {
  enabled = false;
  if (!ScaleRecsAreValid_79()) return false;
  const int32_t w = WindowOf(ActiveGraphIndex_OnlineBase);
  // Shared X is offered only for graphs in window 1 or 2; the flag of that window is returned.
  enabled = w == 1 || w == 2;
  return w == 1 ? M()->sharedX1 : w == 2 ? M()->sharedX2 : false;
}

void SyncSharedX_OnlineProcs() {
  if (Tracking() || !ScaleRecsAreValid_79()) return;
  bool enabled = false;
  if (!SharedXShown_OnlineProcs(enabled)) return;
  const int32_t g = ActiveGraphIndex_OnlineBase;
  if (!GraphActive_OnlineGraphs(g)) return;
  // The active graph's X scaling is pushed to every other active graph in its window.
  for (int32_t i = 0; i < Graphs_OnlineBase; ++i) {
    if (i != g && GraphActive_OnlineGraphs(i) && WindowOf(i) == WindowOf(g)) CopyXScaling_OnlineProcs(g, i);
  }
}

void SetSharedX_OnlineProcs(bool on) {
  if (!ScaleRecsAreValid_79()) return;
  const int32_t g = ActiveGraphIndex_OnlineBase;
  if (GraphActive_OnlineGraphs(g)) {
    if (WindowOf(g) == 1) M()->sharedX1 = on;
    if (WindowOf(g) == 2) M()->sharedX2 = on;
  }
  SyncSharedX_OnlineProcs();
}

bool DoSetScaleMode_OnlineProcs(AxisScalingRecord& axis) {
  if (Tracking()) return false;
  bool changed = false;
  // A mode above 2 falls back to fixed scaling with the last stored fixed bounds, and TRUE tells
  // the caller that the mode was reset.
  if (axis.mode > 2) {
    axis.mode = 0;
    axis.min = axis.lastFixedMin;
    axis.max = axis.lastFixedMax;
    changed = true;
  }
  if (axis.mode == 0) axis.niceValues = false;
  CheckWrap_OnlineProcs(true);
  return changed;
}

void SetXScaleMode_OnlineProcs() {
  // RedrawActiveGraph_OnlineProcs syncs again after the mode change.
  SyncSharedX_OnlineProcs();
  if (ScaleRecsAreValid_79()) DoSetScaleMode_OnlineProcs(Current().xScaling);
  RedrawActiveGraph_OnlineProcs();
}

void SetYScaleMode_OnlineProcs() {
  if (ScaleRecsAreValid_79()) DoSetScaleMode_OnlineProcs(Current().yScaling);
  RedrawActiveGraph_OnlineProcs();
}

void CopyXfixed_OnlineProcs() {
  if (!ScaleRecsAreValid_79() || Tracking()) return;
  AxisScalingRecord& a = Current().xScaling;
  // Stores the fixed bounds that DoSetScaleMode_OnlineProcs restores when it resets a mode.
  if (a.mode == 0) {
    a.lastFixedMin = a.min;
    a.lastFixedMax = a.max;
  }
  SyncSharedX_OnlineProcs();
}

void CopyYfixed_OnlineProcs() {
  if (!ScaleRecsAreValid_79() || Tracking()) return;
  AxisScalingRecord& a = Current().yScaling;
  if (a.mode == 0) {
    a.lastFixedMin = a.min;
    a.lastFixedMax = a.max;
  }
}

void CheckWrap_OnlineProcs(bool message) {
  if (Tracking() || !ScaleRecsAreValid_79()) return;
  AnalysisGraphRecord& g = Current();
  // The X function of the first entry decides whether wrap applies.
  const AnalysisFunctionRecord* f = GetFunction_OnlineBase(M(), g.entries[0].xFunction);
  if (f == nullptr) return;
  // An exportable parametric X function never wraps, and the wrap item is hidden.
  if (IsExportable_ParametricPlot(f)) {
    g.wrap = 0;
    HideShowWrapItem_76(false);
  } else {
    // Otherwise wrap needs fixed X and Y scaling and an untransformed X axis.
    if (g.wrap != 0 && (g.xScaling.mode != 0 || g.yScaling.mode != 0 || g.xScaling.transform != 0)) {
      if (message) WriteAlertLine_TermIO("  ## Wrap deactivated: requires fixed X- and Y-scaling, and linear X-axis ! ## ");
      g.wrap = 0;
    }
    HideShowWrapItem_76(true);
  }
  SyncSharedX_OnlineProcs();
}

bool WrapItemShown_OnlineProcs() { return wrapShown; }

void CheckOverlay_OnlineProcs() {
  // Overlay implies overlaying sweeps, and clearing the sweep overlay below clears overlay.
  if (ScaleRecsAreValid_79() && Current().overlay) Current().overlaySweeps = true;
}

void CheckOvrlSwp_OnlineProcs() {
  if (ScaleRecsAreValid_79() && !Current().overlaySweeps) Current().overlay = false;
}

void GetGraphEntries_OnlineProcs() {
  if (!ScaleRecsAreValid_79()) return;
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    const GraphEntryRecord& entry = Current().entries[e];
    // Numbers below 1 show as 1. Functions 1 .. 16 map to list rows 0 .. 15, higher numbers to the
    // select-by-index row.
    XWaveCopy_OnlineBase[e] = entry.xFunction < 1 ? int16_t(1) : entry.xFunction;
    YWaveCopy_OnlineBase[e] = entry.yFunction < 1 ? int16_t(1) : entry.yFunction;
    XWaveDisp_OnlineBase[e] =
        static_cast<int16_t>(XWaveCopy_OnlineBase[e] <= 16 ? XWaveCopy_OnlineBase[e] - 1 : SelectByIndexRow_OnlineProcs);
    YWaveDisp_OnlineBase[e] =
        static_cast<int16_t>(YWaveCopy_OnlineBase[e] <= 16 ? YWaveCopy_OnlineBase[e] - 1 : SelectByIndexRow_OnlineProcs);
  }
}

void SetGraphEntries_OnlineProcs() {
  if (!ScaleRecsAreValid_79()) return;
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    Current().entries[e].xFunction = XWaveCopy_OnlineBase[e];
    Current().entries[e].yFunction = YWaveCopy_OnlineBase[e];
  }
}

bool SetGraphEntry_OnlineProcs(int32_t e, bool isX, int32_t row) {
  if (Tracking() || !ScaleRecsAreValid_79() || e < 0 || e >= EntriesPerGraph_OnlineBase) return false;
  LastEntrySelection_OnlineBase = 0;
  int16_t& copy = isX ? XWaveCopy_OnlineBase[e] : YWaveCopy_OnlineBase[e];
  int16_t& shown = isX ? XWaveDisp_OnlineBase[e] : YWaveDisp_OnlineBase[e];
  // The index row asks for a number, which must lie between 1 and the count of visible functions.
  if (row == SelectByIndexRow_OnlineProcs) {
    if (GetSelectionMode_ModDialog() == kSelectionNoChoice) return false;
    const int32_t k = Number_Alert("Enter function index:", copy);
    if (k < 1 || k > GetVisibleFunctions_67(M())) {
      char text[80] = "There is no function with index ";
      Integer_Decode(k, text, 0);
      Concat_Strings(text, ".");
      OK_Alert(text);
      return false;
    }
    copy = static_cast<int16_t>(k);
    // A chosen index above 16 stays shown on the index row.
    shown = static_cast<int16_t>(k > 16 ? SelectByIndexRow_OnlineProcs : k - 1);
  } else if (row >= 0 && row < 16) {
    copy = static_cast<int16_t>(row + 1);
    shown = static_cast<int16_t>(row);
  } else {
    return false;
  }
  // The copies are written back before the entry and wrap are checked against them.
  SetGraphEntries_OnlineProcs();
  CheckEntry_OnlineProcs(e);
  CheckWrap_OnlineProcs(false);
  return true;
}

void EntryListLastRow_OnlineProcs(int32_t e, bool isX, StrVar text) {
  Clear_Strings(text);
  if (e < 0 || e >= EntriesPerGraph_OnlineBase) return;
  const int32_t copy = isX ? XWaveCopy_OnlineBase[e] : YWaveCopy_OnlineBase[e];
  // The last row reads "Select by index..." unless the entry is beyond the 16 listed functions;
  // then it shows the label and number, as in "label (#20)".
  if (copy <= 16) {
    Assign_Strings(text, "Select by index...");
    return;
  }
  const std::string label = GenerateFunctionLabel_OnlineProcs(copy, true);
  if (label.empty()) return;
  Assign_Strings(text, StrRef(std::string_view(label)));
  Concat_Strings(text, " (#");
  Integer_Decode(copy, text, 0);
  Concat_Strings(text, ")");
}

void CheckEntry_OnlineProcs(int32_t e) {
  if (!ScaleRecsAreValid_79() || e < 0 || e >= EntriesPerGraph_OnlineBase) return;
  AnalysisGraphRecord& g = Current();
  GraphEntryRecord& entry = g.entries[e];
  char message[81] = {};
  // An active entry that fails the check is switched off, and its message is shown.
  if (entry.active && !IsEntryValid_ParametricPlot(entry, message)) {
    entry.active = false;
    OK_Alert(message);
  }
  // A parametric graph keeps both axes untransformed.
  if (IsParametric_ParametricPlot(g)) g.xScaling.transform = g.yScaling.transform = 0;
}

void CheckGraphEntries_OnlineProcs() {
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) CheckEntry_OnlineProcs(e);
}

void RedrawActiveGraph_OnlineProcs() {
  if (Tracking()) return;
  SyncSharedX_OnlineProcs();
  Expand_OnlineProcs();
  if (ScaleRecsAreValid_79()) DrawLast_OnlineRun(WindowOf(ActiveGraphIndex_OnlineBase));
}
