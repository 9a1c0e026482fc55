/*
 * Keeps the open file's current target in the tree handle and replays it. The selection calls fill
 * in the target's relatives (root, group, series, sweep, trace, stimulation) and let the Replay
 * window and the target windows follow. A replay walks the tree from the target's level through
 * the ForAll callbacks down to DoDisplayAndOnline, which loads the sweep's traces and grids, draws
 * each visible trace, flushes the off-screen window and hands the sweep to the offline analysis.
 * Replaying_TreeProcs, OfflineMode_24 and DoAnalyze_22 are set before a walk and put back after
 * it, whether or not the walk succeeded.
 */
#include "replay/TreeProcs.h"

#include "amplifier/StimSeal.h"
#include "analysis/OnlineRun.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "replay/ShowPulsed.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcsOps.h"
#include "settings/Setup.h"
#include "shell/FastGraph.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/ForAll.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

// Set and cleared around the walk by ShowAndAnalyze, DisplaySweep and DisplayOnlineSweep; each of
// them refuses to start while it is TRUE.
bool Replaying_TreeProcs = false;
// Set from the target's level by ShowAndAnalyze, and to 2 or 3 by DisplayOnlineSweep.
int32_t ReplayLevel_TreeProcs = 0;

namespace {

// FALSE only while a sweep just acquired is drawn from memory.
bool OfflineMode_24 = true;
// Analysis wanted for the replay in progress.
bool DoAnalyze_22 = true;

void NoActivity(StrRef) {}
void Nothing() {}
bool NotAborted() { return false; }
// The fallbacks InstallHooks_TreeProcs puts back for every null field, so the hook pointers are
// called without checks.
const Hooks_TreeProcs kDefaults{NoActivity, Nothing, NotAborted, NotAborted, Nothing, Nothing};
Hooks_TreeProcs hooks = kDefaults;

// The tree handle lives in the stimulus base state; every function here reads and writes the
// target through it.
TreeHandle& H() { return State_StimBase.handle; }
bool FileOpen() { return H().dataFile.open && H().pulsedRoot != nullptr; }

// The sweep's stimIndex counts from 1 into the stimulation tree. With 2 stimulations, an index of
// 0 or 3 gives null, as does a missing sweep or stimulation tree.
TreeNode StimulationOf(TreeNode sweep) {
  TreeNode stim = H().stimRoot;
  if (sweep == nullptr || stim == nullptr) return nullptr;
  const int32_t index = static_cast<PulsedSweep*>(sweep)->stimIndex;
  return index >= 1 && index <= Entries_Tree(stim) ? Get_Tree(stim, index) : nullptr;
}

// The sweep-displayed and display-drawn flags of the tree handle.
bool& SweepDisplayed() { return H().displayFlag1; }
bool& DisplayDrawn() { return H().displayFlag2; }

// ForAll callback for each trace. It always returns TRUE, so the walk never stops at a trace. With
// RunStatus::Next the selection still moves, but nothing is drawn.
bool DisplayTrace(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  MoveSelection_TreeProcs(sweep, trace, 4);
  if (Settings_Setup.ShowTreeInfo) TraceInfo_ShowPulsed(H().root, group, series, sweep, trace);
  if (State_StimBase.runStatus == RunStatus::Next) return true;
  // The sweep's traces were loaded with its grids; a visible one is drawn
  // over them (drawing it as a single trace would lay out its grid again and
  // lose the dimmed overlay of the sweep before).
  if (!IsVisible_Display(trace)) return true;
  DrawTrace_Display(group, series, sweep, trace, GetOffScreenWindow_Display(), false, false);
  return true;
}

// Example: a first sweep, or a sweep of a different series than the last one drawn, gives
// newSeries TRUE for the analysis. The flags and lastSeries/lastSweep change only after the load
// succeeded.
bool DoDisplayAndOnline(TreeNode group, TreeNode series, TreeNode sweep, bool advance) {
  TreeHandle& h = H();
  const bool newSeries = series != h.lastSeries || !SweepDisplayed();
  MoveSelection_TreeProcs(series, sweep, 3);
  if (Settings_Setup.ShowTreeInfo && Entries_Tree(sweep) > 0)
    SweepInfo_ShowPulsed(h.root, group, series, sweep, Get_Tree(sweep, 1));
  if (State_StimBase.runStatus == RunStatus::Next) return true;
  TreeNode stimulation = StimulationOf(sweep);
  // Offline, the count is the sweeps stored in the series; online, it is the number of sweeps the
  // stimulation plans, or 0 without a stimulation.
  const int32_t count = OfflineMode_24 ? Entries_Tree(series)
                                       : (stimulation != nullptr ? AsStimulation_Stim(stimulation)->numberSweeps : 0);
  UpdateStatistics_OsciDialog(group, series, sweep, nullptr, count);
  // The grids and traces must be loaded before DisplayTrace draws over them; a failure leaves the
  // flags and last sweep untouched.
  if (!LoadTracesAndDrawGrids_Display(series, sweep, OfflineMode_24, false, true)) return false;
  SweepDisplayed() = true;
  h.lastSeries = series;
  h.lastSweep = sweep;
  const bool drawn = InSweep_ForAll(group, series, sweep, DisplayTrace, true);
  // The sweep's traces reach the screen together.
  Update_FastGraph(GetOffScreenWindow_Display());
  MarkForUpdate_Display();
  if (!drawn) return false;
  State_Display.LastSweepValid = true;
  DisplayDrawn() = true;
  // An acquired sweep was analysed when it was read out.
  if (OfflineMode_24 && DoAnalyze_22 && (!State_StimBase.markedOnly || GetMark_Tree(sweep)))
    OfflineAnalysis_OnlineRun(series, sweep, stimulation, newSeries, advance);
  if (hooks.aborted()) return false;
  return DisplayDrawn();
}

// Adapters that fit the ForAll callback signatures. VisitSeries ignores the flag and goes through
// DisplaySeries_TreeProcs, so the series' selection and info listing come along.
bool VisitSweep(TreeNode group, TreeNode series, TreeNode sweep, bool advance) {
  return DoDisplayAndOnline(group, series, sweep, advance);
}

bool VisitSeries(TreeNode group, TreeNode series, bool) { return DisplaySeries_TreeProcs(group, series); }

// The first trace below a node: the info listings of its level need one.
TreeNode FirstTrace(TreeNode node) {
  while (node != nullptr && GetLevel_Tree(node) < 4) node = Entries_Tree(node) > 0 ? Get_Tree(node, 1) : nullptr;
  return node;
}

// Moves the selection to the group, lists its info with the first trace, then replays each of its
// series.
bool DisplayGroup(TreeNode group, bool) {
  MoveSelection_TreeProcs(H().root, group, 1);
  if (Settings_Setup.ShowTreeInfo) {
    GroupInfo_ShowPulsed(H().root, group, nullptr, nullptr, FirstTrace(group));
  }
  return InGroup_ForAll(group, VisitSeries, true);
}

// A page beyond the longest sweep of the target's stimulation shows nothing:
// the replay starts on the first page then.
void CheckPage() {
  // Example: the longest sweep is 1.0 s and the page starts at 0.96 s. Since 0.96 >= 0.95, the
  // page is reset to 1. Nothing changes with a fixed X width, on page 1 or lower, or without a
  // stimulation or series.
  TreeHandle& h = H();
  if (Settings_Setup.FixedXWidth || State_Display.PageNumber <= 1.0 || h.stimulation == nullptr ||
      h.series == nullptr)
    return;
  const double length = MaxSweepLength_StimDecode(h.stimulation);
  double start = 0.0, end = 0.0;
  PageBounds_Display(h.series, start, end);
  if (start < 0.95 * length) return;
  State_Display.PageNumber = 1.0;
  UpdatePageNumber_Display();
}

// Levels 0 to 2 walk every sweep below the target. Level 3 draws the one sweep. Any other level
// draws only the trace through Trace_Display, after the statistics and the selection move right.
bool ReplayTarget(bool advance) {
  TreeHandle& h = H();
  switch (ReplayLevel_TreeProcs) {
    case 0:
      if (Settings_Setup.ShowTreeInfo) RootInfo_ShowPulsed(h.root, nullptr, nullptr, nullptr, FirstTrace(h.root));
      return InRoot_ForAll(h.root, DisplayGroup, true);
    case 1: return DisplayGroup(h.group, true);
    case 2: return DisplaySeries_TreeProcs(h.group, h.series);
    case 3: return DoDisplayAndOnline(h.group, h.series, h.sweep, advance);
    default:
      UpdateStatistics_OsciDialog(h.group, h.series, h.sweep, h.trace, Entries_Tree(h.series));
      MoveTreeLevel_TreeProcs();
      return Trace_Display(h.group, h.series, h.sweep, h.trace, true);
  }
}

// With automatic Y scaling every trace of a sweep of a longer series widens
// its series' Y range; TRUE when a trace's scaling changed.
bool RescaleSeries(TreeNode series, TreeNode sweep) {
  // All traces are visited even after a change, so every one of the series' Y ranges is widened.
  bool changed = false;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    TreeNode trace = Get_Tree(sweep, i);
    FindSeriesYrange_Display(series, trace);
    if (NewSeriesYrange_Display(trace)) changed = true;
  }
  return changed;
}

void DisplayPreviousSweeps(TreeNode group, TreeNode series, TreeNode sweep) {
  // GetEntry_Tree gives the sweep's place in its series counting from 1. For sweep 4, sweeps 1 to
  // 3 are drawn again under it.
  for (int32_t i = 1; i < GetEntry_Tree(sweep); ++i)
    DoSweep_Display(group, series, Get_Tree(series, i), OfflineMode_24, false, false, true);
}

}  // namespace

// Each field is replaced separately; a null field takes its default instead of keeping an earlier
// hook.
void InstallHooks_TreeProcs(const Hooks_TreeProcs& h) {
  hooks.startRunning = h.startRunning != nullptr ? h.startRunning : kDefaults.startRunning;
  hooks.stopRunning = h.stopRunning != nullptr ? h.stopRunning : kDefaults.stopRunning;
  hooks.aborted = h.aborted != nullptr ? h.aborted : kDefaults.aborted;
  hooks.activityRunning = h.activityRunning != nullptr ? h.activityRunning : kDefaults.activityRunning;
  hooks.targetShown = h.targetShown != nullptr ? h.targetShown : kDefaults.targetShown;
  hooks.notifyPartners = h.notifyPartners != nullptr ? h.notifyPartners : kDefaults.notifyPartners;
}

const Hooks_TreeProcs& InstalledHooks_TreeProcs() { return hooks; }

// Puts the replay flags and the Mark All pattern back to their starting values before the ops and
// the dialog module initialise.
void InitModules_TreeProcs() {
  Replaying_TreeProcs = false;
  OfflineMode_24 = true;
  DoAnalyze_22 = true;
  ReplayLevel_TreeProcs = 0;
  LabelToMark_TreeProcs[0] = '\0';
  InitOps_TreeProcs();
  InitModule_TreeDialog();
}

bool Initialize_TreeProcs() { return Initialize_TreeDialog(); }

void Shutdown_TreeProcs() {
  // The trees in the handle are deleted before the Replay window goes.
  DeleteTrees_TreeTools(H());
  Shutdown_TreeDialog();
}

// --- selection ----------------------------------------------------------------------

void Relatives_TreeProcs(TreeNode node) {
  TreeHandle& h = H();
  if (h.treeView != nullptr) {
    GetRelatives_TreeTools(h, node);
    return;
  }
  // The tree tools follow the view only; a replay, an acquisition or a
  // deletion changes the target with the window closed as well.
  const int32_t level = node != nullptr ? GetLevel_Tree(node) : -1;
  // This rejects a null node and any level outside root..trace, leaving the handle unchanged.
  if (level < 0 || level > 4) return;
  h.targetLevel = level;
  TreeNode chain[5] = {};
  chain[level] = node;
  // Ancestors are filled upward from the node; descendants are filled downward by first children
  // until one is empty. Example: a sweep gives the chain root, group, series, sweep and its first
  // trace.
  for (int32_t l = level; l > 0; --l) chain[l - 1] = GetParent_Tree(chain[l]);
  for (int32_t l = level; l < 4 && chain[l] != nullptr; ++l)
    chain[l + 1] = Entries_Tree(chain[l]) > 0 ? Get_Tree(chain[l], 1) : nullptr;
  h.root = chain[0];
  h.group = chain[1];
  h.series = chain[2];
  h.sweep = chain[3];
  h.trace = chain[4];
  h.stimulation = StimulationOf(h.sweep);
}

void NewSelection_TreeProcs(TreeNode node, bool clear) {
  // The handle's relatives are set before the window draws the new selection and before the target
  // windows are told.
  Relatives_TreeProcs(node);
  NewSelection_TreeDialog(node, clear);
  UpdateParameters_TreeProcs();
}

void MoveTreeLevel_TreeProcs() {
  MoveRight_TreeDialog(H().targetLevel);
  UpdateParameters_TreeProcs();
}

void MoveLeft_TreeProcs(int32_t level) {
  MoveLeft_TreeDialog(level);
  UpdateParameters_TreeProcs();
}

void MoveSelection_TreeProcs(TreeNode parent, TreeNode node, int32_t level) {
  const TreeNode before = H().selectedTarget;
  // The window's offline flag comes from OfflineMode_24, so an online display selects differently
  // than a replay.
  MoveSelection_TreeDialog(parent, node, level, OfflineMode_24);
  // A replay calls this for every sweep and trace; the windows that show the
  // target change only when it moved.
  if (H().selectedTarget != before) UpdateParameters_TreeProcs();
}

void ResetSelection_TreeProcs() { ResetSelection_TreeDialog(); }

void UpdateTreeWindow_TreeProcs() {
  ResetTreeWindow_TreeDialog();
  UpdateParameters_TreeProcs();
}

void ShowWindow_TreeProcs() {
  ShowWindow_TreeDialog();
  UpdateParameters_TreeProcs();
}

void BringToFront_TreeProcs() {
  BringToFront_TreeDialog();
  UpdateParameters_TreeProcs();
}

void FileOpenedOrMerged_TreeProcs() {
  FileOpenedOrMerged_TreeDialog();
  TargetReset_ShowPulsed();
  NewFileOpened_ShowPulsed();
}

void ScaleDialogPos_TreeProcs(bool toRecord) { ScaleDialogPos_TreeDialog(toRecord); }

void FileClosed_TreeProcs() {
  FileClosed_TreeDialog();
  TargetReset_ShowPulsed();
  NewFileOpened_ShowPulsed();
}

void UpdateParameters_TreeProcs() {
  // The test zuzev draws into the oscilloscope and names it meanwhile; the
  // windows follow the target again with the next move after it stopped.
  if (TestZuzevState_StimSeal != TestZuzevState::Idle) return;
  const TreeHandle& h = H();
  // The title names the series only after a sweep was drawn and while a file is open; otherwise it
  // is cleared.
  SetTitle_OsciDialog(DisplayDrawn() && FileOpen() ? h.series : nullptr, false);
  Update_ShowPulsed();
  hooks.targetShown();
}

// --- replay --------------------------------------------------------------------------

bool ShowAndAnalyze_TreeProcs(bool analyse, bool advance) {
  if (Replaying_TreeProcs) {
    WriteAlertLine_TermIO("Cannot replay while replaying... ");
    return false;
  }
  if (!FileOpen()) return false;
  TreeHandle& h = H();
  // The relatives are recomputed from the selected target, because the handle may hold a target
  // from before a change with the window closed.
  Relatives_TreeProcs(h.selectedTarget);
  if (h.trace == nullptr) return false;
  ReplayLevel_TreeProcs = h.targetLevel;
  TreeNode stimulation = StimulationOf(h.sweep);
  if (stimulation != nullptr && AsStimulation_Stim(stimulation)->notifyExternal) hooks.notifyPartners();
  Replaying_TreeProcs = true;
  DoAnalyze_22 = analyse;
  // Root, group and series replays show "replaying" in the Control window. Sweep and trace replays
  // set RunStatus::Run instead, unless an acquisition or protocol owns the run status.
  const bool container = ReplayLevel_TreeProcs <= 2;
  if (container)
    hooks.startRunning(StrRef::FromC("replaying"));
  else if (!State_StimBase.acquiring && !State_StimBase.protocolRunning)
    State_StimBase.runStatus = RunStatus::Run;
  // The page check comes before the walk, so the first sweep is already drawn on the right page.
  CheckPage();
  const bool ok = ReplayTarget(advance);
  // The flags are put back and the Control activity is stopped even when the replay failed, so a
  // later replay is not refused.
  Replaying_TreeProcs = false;
  DoAnalyze_22 = true;
  if (container) hooks.stopRunning();
  Dialog_OsciDialog.Changed = true;
  UpdateParameters_TreeProcs();
  return ok;
}

void ShowTarget_TreeProcs() { ShowAndAnalyze_TreeProcs(true, true); }

bool ShowSelection_TreeProcs(bool analyse) { return ShowAndAnalyze_TreeProcs(analyse, false); }

bool DisplaySweep_TreeProcs(TreeNode group, TreeNode series, TreeNode sweep) {
  if (Replaying_TreeProcs) {
    WriteAlertLine_TermIO("Cannot replay while replaying... ");
    return false;
  }
  // No selection, level or page handling here; only the reentry guard wraps the sweep.
  Replaying_TreeProcs = true;
  const bool ok = DoDisplayAndOnline(group, series, sweep, true);
  Replaying_TreeProcs = false;
  return ok;
}

bool DisplaySeries_TreeProcs(TreeNode group, TreeNode series) {
  MoveSelection_TreeProcs(group, series, 2);
  if (Settings_Setup.ShowTreeInfo && Replaying_TreeProcs && OfflineMode_24)
    SeriesInfo_ShowPulsed(H().root, group, series, nullptr, FirstTrace(series));
  const bool ok = InSeries_ForAll(group, series, VisitSweep, true);
  // A Next request skips the rest of this series' sweeps; it turns back into Run so the following
  // series is drawn.
  if (State_StimBase.runStatus == RunStatus::Next) State_StimBase.runStatus = RunStatus::Run;
  return ok;
}

bool DisplayOnlineSweep_TreeProcs(TreeNode group, TreeNode series, TreeNode sweep, bool advance) {
  if (sweep == nullptr || series == nullptr) return false;
  if (Replaying_TreeProcs) {
    WriteAlertLine_TermIO("Cannot replay while replaying... ");
    return false;
  }
  bool saved = false;
  // Asynchronous window updates stay blocked for the whole display and are restored with the saved
  // state.
  BlockAsyncUpdates_DialogUt(saved);
  ReplayLevel_TreeProcs = 2;
  const SettingsRecord& s = Settings_Setup;
  const int32_t sweepCount = static_cast<PulsedSweep*>(sweep)->sweepCount;
  bool redraw = false;
  if (!State_Display.Erased) {
    // The display is erased unless all sweeps overlay, or sweeps overlay and this is not the
    // series' first sweep. Example: OverlaySweeps on and sweepCount 1 gives an erase.
    bool erase = !s.OverlayAll && (!s.OverlaySweeps || sweepCount == 1);
    // With automatic Y scaling, a series of 2 or more sweeps that is not being erased may get
    // wider ranges. A change forces the erase and redraws the earlier sweeps.
    if (s.AutoYScaling && Entries_Tree(series) >= 2 && !erase && RescaleSeries(series, sweep)) erase = redraw = true;
    if (erase) Erase_Display(false, true);
  }
  // The erased state is read after the possible erase above. An erased display, or the series'
  // first sweep, counts as a sweep-level replay (3); otherwise it counts as a series-level one
  // (2).
  if (State_Display.Erased || GetEntry_Tree(sweep) == 1) ReplayLevel_TreeProcs = 3;
  Replaying_TreeProcs = true;
  // Offline mode is off only for this call, so the traces come from memory and the acquired sweep
  // is not analysed again.
  OfflineMode_24 = false;
  if (redraw) DisplayPreviousSweeps(group, series, sweep);
  const bool ok = DoDisplayAndOnline(group, series, sweep, advance);
  OfflineMode_24 = true;
  Replaying_TreeProcs = false;
  RestoreAsyncUpdates_DialogUt(saved);
  return ok;
}
