/*
 * Runs one export of a tree node in the format chosen by ExportTarget, wrapped in shared
 * bookkeeping. DoExportOf_Export clears the error, refuses re-entry, checks that traces or
 * analysis are switched on, and fills the tree handle with the target's relatives. For full sweeps
 * it also widens the time span for the run and restores it afterwards. It then dispatches to one
 * exporter and closes the output. The menu entries only set flags (full sweep, marked only,
 * printer format) around DoExport_Export and reset them after it returns.
 */
#include "export/Export.h"

#include "base/TermIO.h"
#include "datafile/ExpTarvoV8.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/ExpMatLab.h"
#include "export/ExpPict.h"
#include "export/ExpPrinter.h"
#include "export/OnlineExport.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

namespace {

// The relatives of the target: the nodes above it and the first node of
// each level below it. FALSE when a level is missing.
bool FillRelatives(TreeNode target) {
  // The handle is written even when a level turns out to be missing.
  TreeHandle& h = State_StimBase.handle;
  const int32_t level = GetLevel_Tree(target);
  if (target == nullptr || level < 0 || level > 4) return false;
  TreeNode chain[5] = {};
  chain[level] = target;
  // Walks up from the target. For a series (level 2), chain[1] is its group and chain[0] the root.
  for (int32_t l = level; l > 0; --l) chain[l - 1] = GetParent_Tree(chain[l]);
  // Walks down through the first child of each level. For a series, chain[3] is its first sweep
  // and chain[4] that sweep's first trace. The walk stops at the first node that has no child.
  for (int32_t l = level; l < 4 && chain[l] != nullptr; ++l) chain[l + 1] = Get_Tree(chain[l], 1);
  h.root = chain[0];
  h.group = chain[1];
  h.series = chain[2];
  h.sweep = chain[3];
  h.trace = chain[4];
  h.targetLevel = level;
  for (TreeNode n : chain) {
    if (n == nullptr) return false;
  }
  return true;
}

void RunExporter() {
  switch (ExportFormat(Settings_Setup.ExportTarget)) {
    case ExportFormat::Ascii:
      DoExport_ExpASCII();
      break;
    case ExportFormat::MatLab:
      DoExport_ExpMatLab();
      break;
    // Only this format has a path without dialogs. When dialogs are not allowed, it writes to
    // State_ExpBase.FileName and keeps the exporter's error text as the export's error.
    case ExportFormat::TarvoV8:
      // Nobody may be asked (a remote partner waits): the file is the one
      // named, and a failure is the export's error.
      if (State_StimBase.dialogsAllowed) {
        DoExport_ExpTarvoV8();
      } else {
        ExportState& s = State_ExpBase;
        std::string error = ExportNamed_ExpTarvoV8(StrRef::FromC(s.FileName), s.AutoOverwrite);
        if (!error.empty()) s.Error = std::move(error);
      }
      break;
    case ExportFormat::Pict:
      DoExport_ExpPict();
      break;
    case ExportFormat::Printer:
      Print_ExpPrinter();
      break;
    case ExportFormat::Igor:
      DoExport_ExpIgor();
      break;
  }
}

}  // namespace

void DoExportOf_Export(TreeNode target) {
  ExportState& s = State_ExpBase;
  SettingsRecord& set = Settings_Setup;
  // Cleared before any check, so every early return below leaves only its own message behind.
  s.Error.clear();
  // Exporting is set further down and cleared at the end, so a nested call returns here.
  if (s.Exporting) {
    ErrorMessage_ExpBase("Cannot export while exporting... ", false, true);
    return;
  }
  s.StartTime = 0;
  ResetSomethingToExport_OnlineExport();
  // DoPrint_Export forces ExportSweep on, so printing always gets past this check.
  if (!set.ExportSweep && set.ExportOnline == 0) {
    ErrorMessage_ExpBase("Neither Traces nor Analysis to export!", false, true);
    return;
  }
  if (!FillRelatives(target)) {
    ErrorMessage_ExpBase(" ## No valid Target selected for export ## ", false, false);
    return;
  }
  s.Username[0] = '\0';
  const double oldStart = set.StartTime, oldEnd = set.EndTime;
  const bool oldFixed = set.FixedXWidth;
  const double oldPage = State_Display.PageNumber;
  // The settings are saved above, before this branch changes them. The PICT refusal returns before
  // anything is changed or Exporting is set.
  if (s.FullSweep) {
    if (ExportFormat(set.ExportTarget) == ExportFormat::Pict) {
      ErrorMessage_ExpBase("\"Export Full Sweeps\" not available for PICT !", false, true);
      return;
    }
    // The span from 0 to 1 with FixedXWidth off is what a full sweep export runs on. The old
    // values come back once the exporter has finished.
    set.StartTime = 0;
    set.EndTime = 1.0;
    set.FixedXWidth = false;
    const ExportFormat format = ExportFormat(set.ExportTarget);
    if (!set.OverlayTraces && State_StimBase.handle.targetLevel < 4 &&
        (format == ExportFormat::Igor || format == ExportFormat::Printer)) {
      WriteAlertLine_TermIO("\"Export Full Sweeps\" requires \"Overlay Traces\" on.");
      // Unlike the time span, this switch is not restored afterwards.
      set.OverlayTraces = true;
    }
    State_Display.LastSweepValid = false;
  }
  s.Exporting = true;
  s.TargetLevel = State_StimBase.handle.targetLevel;
  s.WritingOK = true;
  s.NewSeries = true;
  Wipe_Display();
  RunExporter();
  // Runs after every exporter, so an output left open by one of them is closed here.
  CloseOutput_ExpBase();
  if (s.FullSweep) {
    set.StartTime = oldStart;
    set.EndTime = oldEnd;
    set.FixedXWidth = oldFixed;
    State_Display.PageNumber = oldPage;
    State_Display.LastSweepValid = false;
  }
  s.Exporting = false;
  Hooks_ExpBaseNow().updateMenus();
}

void DoExport_Export() {
  const TreeHandle& h = State_StimBase.handle;
  // Falls back to the pulsed root when nothing is selected in the tree.
  DoExportOf_Export(h.selectedTarget != nullptr ? h.selectedTarget : h.pulsedRoot);
}

void ExportFullSweep_Export() {
  State_ExpBase.FullSweep = true;
  DoExport_Export();
  State_ExpBase.FullSweep = false;
}

void ExportMarked_Export(bool fullSweep) {
  if (!HasMarkedChildren_ExpBase(State_StimBase.handle.pulsedRoot)) return;
  // Both switches are cleared after the export, and FullSweep is set false whatever it held
  // before.
  State_StimBase.markedOnly = State_StimBase.markedOverride = true;
  State_ExpBase.FullSweep = fullSweep;
  DoExport_Export();
  State_StimBase.markedOnly = State_StimBase.markedOverride = false;
  State_ExpBase.FullSweep = false;
}

void DoPrint_Export() {
  SettingsRecord& s = Settings_Setup;
  // The caller's format and both export switches are saved here and written back after the export.
  const int8_t target = s.ExportTarget, online = s.ExportOnline;
  const bool sweep = s.ExportSweep;
  s.ExportTarget = int8_t(ExportFormat::Printer);
  s.ExportOnline = 1;
  s.ExportSweep = true;
  DoExport_Export();
  s.ExportTarget = target;
  s.ExportOnline = online;
  s.ExportSweep = sweep;
  Hooks_ExpBaseNow().updateMenus();
}

void PrintMarked_Export() {
  if (!HasMarkedChildren_ExpBase(State_StimBase.handle.pulsedRoot)) return;
  State_StimBase.markedOnly = State_StimBase.markedOverride = true;
  DoPrint_Export();
  State_StimBase.markedOnly = State_StimBase.markedOverride = false;
}

void InitAllModules_Export() {
  InitModule_ExpBase();
  InitModule_ExpPrinter();
  InitModule_ExpIgor();
  InitModule_OnlineExport();
}

void Shutdown_Export() { CloseOutput_ExpBase(); }
