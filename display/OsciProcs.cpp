#include "display/OsciProcs.h"

#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/InputDialog.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "display/TraceProperty.h"
#include "editor/ANSIBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

SettingsRecord& Set() { return Settings_Setup; }
DisplayState& S() { return State_Display; }
// Tree nodes handed to this file are taken to be PulsedTrace records; the cast is unchecked.
PulsedTrace* T(TreeNode n) { return static_cast<PulsedTrace*>(n); }

void ReloadFromFile() { ReloadLast_OsciProcs(); }
bool No() { return false; }
void Nothing() {}

// Field order follows Hooks_OsciProcs: showSelection re-reads the last target, buttonDown and
// acquiring report false, updateMenus and toggleFixedXWidth do nothing, and now reads
// GetTime_RealTime.
const Hooks_OsciProcs kDefaults{ReloadFromFile, No, Nothing, No, Nothing, GetTime_RealTime};
Hooks_OsciProcs hooks = kDefaults;

bool NotRecording(bool) { return false; }
// The defaults report that no recording handled the request, so centring and Y scaling act on the
// last drawn sweep.
bool (*recordingCenter)(bool all) = NotRecording;
bool (*recordingYScale)() = No;

// A null given value restores the default rather than keeping the hook already installed.
template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

constexpr double kRepeat = 0.2;  // seconds between steps of a held arrow

// True only when every trace of the sweep has its store flag; an empty sweep counts as stored.
bool SweepStored_24(TreeNode sweep) {
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i)
    if (!GetStore_Tree(Get_Tree(sweep, i))) return false;
  return true;
}

// Bit value 2 of Graph3D selects the colour mode that also permits sweep drawing at deeper target
// levels.
bool ColourMode() { return (Set().Graph3D & 2u) != 0; }

// Redraws the last target. erase clears the screen first and flush discards cached traces so they
// are read again.
void DoDrawLast_25(bool erase, bool flush) {
  Unfreeze_OsciDialog(false);
  SyncTBufScale_TraceProperty();
  // While acquiring nothing is redrawn: at most the screen is erased, and the page number is not
  // updated.
  if (hooks.acquiring()) {
    if (erase) Erase_Display(true, true);
    return;
  }
  if (flush) FlushTraces_Display();
  if (erase) Erase_Display(true, true);
  // A sweep is drawn only for target levels up to 3 or in colour mode. If that holds but a trace
  // of the sweep lacks its store, nothing is drawn and the single-trace branch is not tried.
  if (S().LastSweepValid && S().LastDrawnSweep != nullptr &&
      (State_StimBase.handle.targetLevel <= 3 || ColourMode())) {
    if (SweepStored_24(S().LastDrawnSweep)) {
      // In colour mode with overlaid sweeps and the selection being chosen, the whole series is
      // drawn instead of the sweep.
      if (ColourMode() && Set().OverlaySweeps && GetSelectionMode_ModDialog() == kSelectionChoosing)
        LastSeries_Display();
      else
        LastSweep_Display();
    }
  } else if (S().LastTraceValid && S().LastDrawnTrace != nullptr && GetStore_Tree(S().LastDrawnTrace)) {
    LastTrace_Display();
  }
  UpdatePageNumber_Display();
}

double LastPage() { return GetLastPage_Display(S().LastDrawnSeries, S().LastDrawnSweep); }

// Returns true when stepping right must stop. That is when no trace is valid, or when the page has
// reached the last page, in which case it is pulled back onto it. For example, last = 3.0 and page
// 3.2 set the page to 3.0. A last page below 1 leaves page 1.
bool EndOfPage_26() {
  if (!S().LastTraceValid) return true;
  const double last = GetLastPage_Display(S().LastDrawnSeries, S().LastDrawnSweep);
  if (S().PageNumber < last) return false;
  S().PageNumber = std::max(last, 1.0);
  return true;
}

// Steps the page left or right once per press, or repeatedly while the button is held. The step is
// a whole page when pages are overlaid, otherwise a tenth of a page.
void DoMove_27(int32_t item) {
  if (hooks.acquiring()) {
    WriteAlertLine_TermIO("Cannot move page while acquiring!");
    return;
  }
  const bool right = item == kPageRight_OsciDialog;
  bool single = !hooks.buttonDown();
  const double step = Set().OverlayPages ? 1.0 : 0.1;
  // The page number is made absolute and shown before the first step.
  AbsolutePageNumber_Display();
  UpdatePageNumber_Display();
  double t = hooks.now();
  for (;;) {
    if (right) {
      if (EndOfPage_26()) {
        Beep_Alert();
        break;
      }
      S().PageNumber += step;
    } else {
      S().PageNumber -= step;
    }
    // Tenths accumulate rounding; a page number a hair off a tenth would
    // never meet the end it is compared with. The page stays within the
    // pages there are.
    S().PageNumber = std::round(S().PageNumber * 1e9) / 1e9;
    // Stepping right never passes the last page, or page 1 when there are fewer. The next line
    // keeps left steps from going below 1; for example, 1.0 minus 0.1 becomes 1.0 again.
    if (right) S().PageNumber = std::min(S().PageNumber, std::max(1.0, LastPage()));
    if (S().PageNumber < 1) S().PageNumber = 1;
    // Overlaid pages are not erased, so each step adds to the picture.
    DoDrawLast_25(!Set().OverlayPages, true);
    if (Set().OverlayPages || single) break;
    if (!right && S().PageNumber <= 1) break;
    if (right && S().PageNumber >= GetLastPage_Display(S().LastDrawnSeries, S().LastDrawnSweep)) break;
    // Waits until kRepeat seconds after the previous step, polling the dialog loop. A release or
    // an abort ends the run after the current step.
    while (hooks.now() < t + kRepeat) {
      if (!hooks.buttonDown() || Hooks_DisplayNow().aborted()) {
        single = true;
        break;
      }
      Poll_ModDialogLoop();
    }
    // Advancing t by exactly kRepeat keeps the 0.2 s cadence independent of how long a draw takes.
    t += kRepeat;
    if (single) break;
    // Each repeated step inverts the arrow's highlight. The update after the loop redraws it in
    // its normal state.
    InvertItem_ModDialog(&Dialog_OsciDialog, item);
  }
  if (Dialog_OsciDialog.Open) {
    UpdateItem_ModDialog(&Dialog_OsciDialog, item);
    // Focus goes to the page field so the number just reached can be edited.
    Dialog_OsciDialog.EditItem = kPage_OsciDialog;
  }
}

// The sample range of a trace's loaded samples inside the page, from the
// samples themselves (the cached range is the trace's, not the page's).
bool RangeOf(const PulsedTrace& t, int32_t first, int32_t count, double& lo, double& hi) {
  lo = std::numeric_limits<double>::max();
  // lo and hi start at the extremes so the first finite sample replaces both.
  hi = -lo;
  if (t.samples == nullptr || count < 1) return false;
  // The scan stops at the trace's loaded points even when the page range extends further;
  // non-finite samples are skipped.
  for (int32_t i = first; i < first + count && i < t.loadedPoints; ++i) {
    const double v = t.samples[i];
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A flat range, a single finite sample or none at all gives false.
  return lo < hi;
}

// Fits the Y scale of the selected trace. series selects the whole series, which is ignored while
// acquiring.
void AutoYScale_23(bool series) {
  if (!S().LastTraceValid || S().LastDrawnSeries == nullptr || S().LastDrawnSweep == nullptr) return;
  const bool all = series && !hooks.acquiring();
  const int32_t c = SelectedTrace_OsciDialog;
  TreeNode trace = nullptr;
  if (!TraceCountToTrace_Display(S().LastDrawnSweep, c, trace)) return;
  int32_t first = 0;
  int32_t count = 0;
  GetDataRange_Display(trace, first, count);
  if (count < 2 || T(trace)->samples == nullptr) return;
  // Trace counts reach 36 while the settings arrays have kSlots_Display entries, so the slot is
  // clamped.
  const int32_t s = std::clamp(c, 0, kSlots_Display - 1);
  // The automatic gain and offset are reset before the range is known, and stay reset even when
  // RangeOf then fails.
  Set().AutoGain[s] = 1;
  Set().AutoOffset[s] = 0;
  double ymin = 0;
  double ymax = 0;
  if (!RangeOf(*T(trace), first, count, ymin, ymax)) return;
  // Visits the same trace position in each sweep of the series, stopping at the first sweep too
  // short to have it.
  if (all || Set().AutoYScaling) {
    const int32_t position = GetEntry_Tree(trace);
    const TreeNode seriesNode = S().LastDrawnSeries;
    for (int32_t j = 1; j <= Entries_Tree(seriesNode); ++j) {
      const TreeNode sweep = Get_Tree(seriesNode, j);
      if (position > Entries_Tree(sweep)) break;
      const TreeNode other = Get_Tree(sweep, position);
      PulsedTrace& o = *T(other);
      // Each trace starts from the selected trace's range. Only in series mode is its own range
      // loaded and measured; a failed measurement marks it invalid.
      double lo = ymin;
      double hi = ymax;
      bool valid = true;
      if (all && LoadTrace_Display(seriesNode, sweep, other, true)) {
        int32_t f = 0;
        int32_t k = 0;
        GetDataRange_Display(other, f, k);
        valid = RangeOf(o, f, k, lo, hi);
        // Without automatic Y scaling the series range is the union of all measured ranges.
        if (valid && !Set().AutoYScaling) {
          ymin = std::min(ymin, lo);
          ymax = std::max(ymax, hi);
        }
      }
      // With automatic Y scaling each trace keeps its own range, and FindSeriesYrange_Display then
      // derives the series range used for the fit.
      if (Set().AutoYScaling && valid) {
        o.yMin = lo;
        o.yMax = hi;
        o.yRangeValid = true;
      }
    }
    if (Set().AutoYScaling) {
      FindSeriesYrange_Display(seriesNode, trace);
      ymin = T(trace)->seriesYMin;
      ymax = T(trace)->seriesYMax;
    }
    // The loads above refilled the slot with the last sweep's trace.
    if (all) LoadTrace_Display(seriesNode, S().LastDrawnSweep, trace, true);
  }
  // Note the argument order: maximum before minimum.
  SetTraceMinMax_OsciProcs(trace, ymax, ymin, c);
  if (all && Set().OverlaySweeps) {
    Erase_Display(true, true);
    LastSeries_Display();
  } else {
    DrawLast_OsciProcs();
  }
}

}  // namespace

// Each field is replaced separately, and a null field restores its default.
void InstallHooks_OsciProcs(const Hooks_OsciProcs& h) {
  Pick(hooks.showSelection, h.showSelection, kDefaults.showSelection);
  Pick(hooks.buttonDown, h.buttonDown, kDefaults.buttonDown);
  Pick(hooks.updateMenus, h.updateMenus, kDefaults.updateMenus);
  Pick(hooks.acquiring, h.acquiring, kDefaults.acquiring);
  Pick(hooks.toggleFixedXWidth, h.toggleFixedXWidth, kDefaults.toggleFixedXWidth);
  Pick(hooks.now, h.now, kDefaults.now);
}

// A recording callback returns true when it has handled the request itself; null restores the
// callbacks that never do.
void InstallRecordingCommands_OsciProcs(bool (*autoCenter)(bool all), bool (*autoYScale)()) {
  recordingCenter = autoCenter != nullptr ? autoCenter : NotRecording;
  recordingYScale = autoYScale != nullptr ? autoYScale : No;
}

void DrawLast_OsciProcs() { DoDrawLast_25(true, false); }
void ReloadLast_OsciProcs() { DoDrawLast_25(true, true); }
void Repaint_OsciProcs() { hooks.showSelection(); }

// Applies a typed page number. A page beyond the last is pulled back to it before the reload.
void SetPage_OsciProcs() {
  if (hooks.acquiring()) {
    WriteAlertLine_TermIO("Cannot set page while acquiring!");
    return;
  }
  AbsolutePageNumber_Display();
  UpdatePageNumber_Display();
  // With no valid trace only the number display is updated; nothing is reloaded.
  if (!S().LastTraceValid) return;
  EndOfPage_26();
  ReloadLast_OsciProcs();
}

void MoveLeft_OsciProcs() { DoMove_27(kPageLeft_OsciDialog); }
void MoveRight_OsciProcs() { DoMove_27(kPageRight_OsciDialog); }

void ResetPage_53() {
  AbsolutePageNumber_Display();
  S().PageNumber = 1.0;
  UpdatePageNumber_Display();
  ReloadLast_OsciProcs();
}

// With a fixed X width the user edits the fixed limits; Cancel clears FixedXWidth. Otherwise the
// start and end times are set back to 0 and 1.
void ResetX_OsciProcs() {
  const bool wasFixed = Set().FixedXWidth;
  bool cancelled = false;
  if (wasFixed) {
    Set().FixedXWidth = Two_InputDialog("X-coords (Cancel = auto):", "X-min:", &Set().FixedXmin, 3, "X-max:",
                                        &Set().FixedXmax, 3);
    cancelled = !Set().FixedXWidth;
  } else {
    Set().StartTime = 0;
    Set().EndTime = 1;
    S().UserStartTime = 0;
    S().UserEndTime = 1;
  }
  S().PageNumber = 1.0;
  DrawLast_OsciProcs();
  // After a cancel the Display menu's toggle hook is called instead of updating the page number.
  if (cancelled)
    hooks.toggleFixedXWidth();
  else
    UpdatePageNumber_Display();
}

// Resets the Y scaling of the selected slot, or of every slot with Shift held, in whichever mode
// is active.
void ResetY_OsciProcs() {
  const bool all = ShiftKey_OsciProcs();
  const int32_t from = all ? 0 : SelectedIndex_OsciDialog();
  const int32_t to = all ? kSlots_Display - 1 : from;
  for (int32_t i = from; i <= to; ++i) {
    if (Set().FixedYScale) {
      TreeNode trace = nullptr;
      if (S().LastDrawnSweep == nullptr || !TraceCountToTrace_Display(S().LastDrawnSweep, i, trace)) continue;
      // The fixed limits become the trace's own range around its offset. For example, yRange 10
      // and yOffset 2 give -12 and 8. Slots with no matching trace are left as they are.
      Set().FixedYmin[i] = -T(trace)->yRange - T(trace)->yOffset;
      Set().FixedYmax[i] = T(trace)->yRange - T(trace)->yOffset;
    } else if (Set().AutoYScaling) {
      Set().AutoGain[i] = 1;
      Set().AutoOffset[i] = 0;
    } else {
      Set().DispGain[i] = 1;
      Set().DispOffset[i] = 0;
    }
  }
  HandleMultiChannels_OsciDialog();
  DrawLast_OsciProcs();
  RedrawYItems_OsciDialog();
}

void AutoCenter_OsciProcs() {
  // Shift centres every trace only with a single channel; with several channels only the selected
  // trace is centred.
  const bool all = Set().MultiChannels <= 1 && ShiftKey_OsciProcs();
  // A recording that handles the request leaves only the focus and the Y items to update.
  if (recordingCenter(all)) {
    Dialog_OsciDialog.EditItem = kYOffset_OsciDialog;
    RedrawYItems_OsciDialog();
    return;
  }
  if (!S().LastTraceValid || S().LastDrawnSeries == nullptr || S().LastDrawnSweep == nullptr) return;
  const TreeNode sweep = S().LastDrawnSweep;
  // Trace counts 1..36 are tried; missing or invisible traces are skipped.
  for (int32_t c = all ? 1 : SelectedTrace_OsciDialog; c <= (all ? 36 : SelectedTrace_OsciDialog); ++c) {
    TreeNode trace = nullptr;
    if (!TraceCountToTrace_Display(sweep, c, trace) || !IsVisible_Display(trace)) continue;
    SetTraceCenter_OsciProcs(trace, CenterOffset_Display(trace, 1.0), c);
  }
  Dialog_OsciDialog.EditItem = kYOffset_OsciDialog;
  RedrawYItems_OsciDialog();
  DrawLast_OsciProcs();
}

// Moves the display so value appears at the centre. The mode decides which settings change. With
// several channels the shared slot 0 is used.
void SetTraceCenter_OsciProcs(TreeNode trace, double value, int32_t index) {
  if (trace == nullptr) return;
  if (Set().MultiChannels > 1) index = 0;
  index = std::clamp(index, 0, kSlots_Display - 1);
  const PulsedTrace& t = *T(trace);
  if (Set().AutoYScaling) {
    const double span = t.seriesYMax - t.seriesYMin;
    // The offset is a fraction of the series span. For example, a series range of 0..10 and value
    // 7 give 0.5 * (5 - 7) / 10 = -0.1. A zero span leaves the offset unchanged.
    if (span != 0) Set().AutoOffset[index] = 0.5 * ((t.seriesYMax + t.seriesYMin) * 0.5 - value) / span;
  } else if (Set().FixedYScale) {
    // The fixed window keeps its width and moves so its middle equals value. For example, 0..10
    // and value 7 become 2..12.
    const double shift = value - (Set().FixedYmax[index] + Set().FixedYmin[index]) * 0.5;
    Set().FixedYmax[index] += shift;
    Set().FixedYmin[index] += shift;
  } else if (t.yRange != 0) {
    // The offset is in units of twice yRange; value 4 with yRange 10 gives -0.2. With
    // FreezeZeroLine it is scaled by the display gain.
    const double e = -(value * 0.5 / t.yRange);
    Set().DispOffset[index] = Set().FreezeZeroLine ? e * Set().DispGain[index] : e;
  }
  HandleMultiChannels_OsciDialog();
  RedrawYItems_OsciDialog();
}

// Fits the range min..max plus a 5% margin on each side into the trace's display. It writes the
// display gain and offset and the fixed limits, so every Y mode shows the same range.
void SetTraceMinMax_OsciProcs(TreeNode trace, double max, double min, int32_t index) {
  if (trace == nullptr) return;
  const int32_t n = Set().MultiChannels;
  double m = 1;
  if (n > 1) {
    index = 0;
    // With several channels the shared slot 0 is used and the offset is divided by the channel
    // count.
    m = 1.0 / n;
  }
  index = std::clamp(index, 0, kSlots_Display - 1);
  const double margin = (max - min) * 0.05;
  const double top = max + margin;
  const double bottom = min - margin;
  const double span = top - bottom;
  // An empty, negative or NaN span leaves the settings untouched.
  if (!(span > 0)) return;
  // For example, min 0, max 100 and yRange 10 give bottom -5, top 105, span 110 and gain 20/110.
  // The offset is -50/110; divided by the gain (no FreezeZeroLine) it becomes -2.5, the same as
  // centring on 50.
  const double g = 2 * T(trace)->yRange / span;
  double e = -((top + bottom) * 0.5 / span);
  if (!Set().FreezeZeroLine && g != 0) e /= g;
  Set().AutoGain[index] = 1;
  Set().AutoOffset[index] = 0;
  Set().DispGain[index] = g;
  Set().DispOffset[index] = e * m;
  Set().FixedYmax[index] = top;
  Set().FixedYmin[index] = bottom;
  HandleMultiChannels_OsciDialog();
  RedrawYItems_OsciDialog();
}

void AutoYScaleSweep_OsciProcs() {
  // Only the sweep fit defers to a recording in progress; the series fit always acts on the last
  // drawn series.
  if (!recordingYScale()) AutoYScale_23(false);
}
void AutoYScaleSeries_OsciProcs() { AutoYScale_23(true); }

void UpdateOverlays_OsciProcs() {
  // The order matters: OverlayAll implies overlaid sweeps, which in turn imply overlaid traces, so
  // both follow in one call.
  if (Set().OverlayAll) Set().OverlaySweeps = true;
  if (Set().OverlaySweeps) Set().OverlayTraces = true;
  hooks.updateMenus();
  if (Dialog_OsciDialog.Open) {
    UpdateItem_ModDialog(&Dialog_OsciDialog, kOverlSwp_OsciDialog);
    UpdateItem_ModDialog(&Dialog_OsciDialog, kOverlSer_OsciDialog);
  }
}

namespace {

bool CompleteTarget() {
  const TreeHandle& h = State_StimBase.handle;
  return h.group != nullptr && h.series != nullptr && h.sweep != nullptr && h.trace != nullptr;
}

// Draws the current picture into the clipboard output. It then erases the screen and repaints,
// because the drawing cleared LastTraceValid and redirected output.
void ToClipboard_20() {
  // A true result from the copy-option dialog ends the copy here.
  if (OptionCopyDialog_CopyToClipboard()) return;
  if (S().Erased || !CompleteTarget()) return;
  GraphicsWindow window = GetOnScreenWindow_Display();
  if (window == nullptr) return;
  bool saved = false;
  char fileName[256] = {};
  // The output stays redirected between SetOutput and ResetOutput, so DrawToClipboard must run
  // between them.
  if (!SetOutput_CopyToClipboard(window, saved, fileName)) return;
  DrawToClipboard_OsciProcs();
  ResetOutput_CopyToClipboard(window, saved);
  Erase_Display(true, true);
  Repaint_OsciProcs();
}

}  // namespace

void ClipboardName_OsciProcs(StrVar name) {
  char base[256] = {};
  DefaultName_CopyToClipboard(base);
  Assign_Strings(name, base);
  Concat_Strings(name, "_");
  const TreeHandle& h = State_StimBase.handle;
  const int32_t level = h.onlineDisplayState;
  // Parts of the address hidden by overlaying are passed as -1: an overlaid series omits sweep and
  // trace below level 3, and overlaid traces omit the trace below level 4.
  const bool series = Set().OverlaySweeps && level < 3;
  const bool sweep = Set().OverlayTraces && level < 4;
  auto number = [](TreeNode n) { return n != nullptr ? GetEntry_Tree(n) : -1; };
  AppendTargetID_DialogUt(name, number(h.group), number(h.series), series ? -1 : number(h.sweep),
                          series || sweep || h.trace == nullptr ? -1 : T(h.trace)->displaySlot);
}

void SetCopyToClipboard_OsciProcs() { SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_20, false, nullptr); }

void DrawToClipboard_OsciProcs() {
  if (S().Erased || !CompleteTarget()) return;
  const int32_t level = State_StimBase.handle.onlineDisplayState;
  const bool series = Set().OverlaySweeps && level < 3;
  const bool sweep = Set().OverlayTraces && level < 4;
  // Clearing LastTraceValid keeps the page and redraw logic from treating the clipboard drawing as
  // the on-screen picture.
  S().LastTraceValid = false;
  S().DrawingToClipboard = true;
  if (series && S().LastDrawnSeries != nullptr) {
    SetWaitCursor_Mouse();
    for (int32_t k = 1; k <= Entries_Tree(S().LastDrawnSeries); ++k) {
      // Sweeps are drawn in order until one reports failure.
      if (!DoSweep_Display(S().LastDrawnGroup, S().LastDrawnSeries, Get_Tree(S().LastDrawnSeries, k), true, false,
                           false, false))
        break;
    }
    SetArrowCursor_Mouse();
  } else if (sweep) {
    Sweep_Display(S().LastDrawnGroup, S().LastDrawnSeries, S().LastDrawnSweep, true, false, false);
  } else {
    Trace_Display(S().LastDrawnGroup, S().LastDrawnSeries, S().LastDrawnSweep, S().LastDrawnTrace, true);
  }
  S().DrawingToClipboard = false;
}

void SwitchToWindow_OsciProcs() {
  const DialogItem* it = Dialog_OsciDialog.Open ? Dialog_OsciDialog.Items[kWindowSwitch_OsciDialog] : nullptr;
  if (it == nullptr || it->ValueRef == nullptr) return;
  // The list's value is stored as one byte holding the chosen entry, which is handed to the
  // neighbour hook.
  NeighbourHooks_OsciDialogNow().listSwitch(*static_cast<const uint8_t*>(it->ValueRef));
}

bool ShiftKey_OsciProcs() {
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  // Reads the modifiers of the event currently being handled, not the live keyboard.
  GetActiveKey_ModDialog(code, character, modifiers);
  return (modifiers & kModShift) != 0;
}

void UpdateMenus_OsciProcs() { hooks.updateMenus(); }
