/*
 * Holds the state every exporter shares and the services around it: a hook table with defaults,
 * error reporting to the terminal and alerts, the walk over the target tree level, the X base of a
 * trace, and the output file. Output collects in Out and is written through IOHandle to the chosen
 * name plus ".part". CloseOutput_ExpBase moves that file onto the chosen name only after a
 * successful sync; otherwise, and with DiscardOutput_ExpBase, the partial file is removed.
 * OpenOutput_ExpBase must precede writing, and each opened file ends with one of the two.
 */
#include "export/ExpBase.h"

#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIOStatus.h"
#include "display/DisplayDraw.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>

ExportState State_ExpBase;

namespace {

// The open output's name and the name it is written under until it is whole.
std::string outputPath;
std::string partPath;

// The defaults mostly do nothing, report no abort and no online output due. Replayed redisplays
// the sweep, and ChooseFile opens the file selector.
void NoNode(TreeNode) {}
void Nothing() {}
bool Replayed(TreeNode group, TreeNode series, TreeNode sweep) {
  return Sweep_Display(group, series, sweep, true, false, true);
}
void NoActivity(StrRef) {}
bool NotAborted() { return false; }
bool ChooseFile(StrVar path, StrRef prompt, StrRef extension) {
  return SelectFile_FileIO(path, prompt, extension, 0, false);
}
bool NothingDue(TreeNode, int32_t) { return false; }
bool NoExport(TreeNode, int32_t) { return true; }
bool NoParametric() { return false; }
bool NoFrame(const PulsedTrace&, int32_t, TreeNode, double&) { return false; }

// Aggregate initialisation, so the order must follow the members of Hooks_ExpBase.
const Hooks_ExpBase kDefaults = {NoNode,     Nothing,    Nothing,  Replayed,  NoActivity, Nothing,
                                 NotAborted, ChooseFile, Nothing,  NothingDue, NoExport,  NoParametric,
                                 NoFrame};
Hooks_ExpBase hooks = kDefaults;

// Takes the fallback, not the slot's previous value, for a null hook.
template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

}  // namespace

// A hook left null in h returns to its default, so a later install does not keep hooks from an
// earlier one.
void InstallHooks_ExpBase(const Hooks_ExpBase& h) {
  Pick(hooks.moveSelection, h.moveSelection, kDefaults.moveSelection);
  Pick(hooks.moveTreeLevel, h.moveTreeLevel, kDefaults.moveTreeLevel);
  Pick(hooks.moveLeft, h.moveLeft, kDefaults.moveLeft);
  Pick(hooks.displaySweep, h.displaySweep, kDefaults.displaySweep);
  Pick(hooks.startRunning, h.startRunning, kDefaults.startRunning);
  Pick(hooks.stopRunning, h.stopRunning, kDefaults.stopRunning);
  Pick(hooks.aborted, h.aborted, kDefaults.aborted);
  Pick(hooks.selectFile, h.selectFile, kDefaults.selectFile);
  Pick(hooks.updateMenus, h.updateMenus, kDefaults.updateMenus);
  Pick(hooks.onlineDue, h.onlineDue, kDefaults.onlineDue);
  Pick(hooks.onlineExport, h.onlineExport, kDefaults.onlineExport);
  Pick(hooks.parametricToExport, h.parametricToExport, kDefaults.parametricToExport);
  Pick(hooks.frameWavelength, h.frameWavelength, kDefaults.frameWavelength);
}

const Hooks_ExpBase& Hooks_ExpBaseNow() { return hooks; }

// Finds the stimulation by the sweep's stimIndex and returns 0 when it is missing. The frame hook
// takes precedence; otherwise the amplitude is decoded at the sample index, with 0 on failure and
// the unit discarded.
double StimulusValue_ExpBase(const PulsedTrace& t, TreeNode sweep, int64_t index) {
  const TreeHandle& h = State_StimBase.handle;
  const TreeNode stimulation = Get_Tree(h.stimRoot, static_cast<const PulsedSweep*>(sweep)->stimIndex);
  if (stimulation == nullptr) return 0;
  double value = 0;
  if (hooks.frameWavelength(t, GetEntry_Tree(sweep), stimulation, value)) return value;
  char unit[16] = {};
  if (!IndexToAmplitude_StimDecode(t, stimulation, GetEntry_Tree(sweep), index, value, unit)) return 0;
  return value;
}

void InitModule_ExpBase() {
  ExportState& s = State_ExpBase;
  // Any output still open is closed before the state is reset.
  if (s.IOHandle.open) Close_IOBytes(s.IOHandle);
  s.Error.clear();
  s.FileName[0] = s.FileBody[0] = s.Username[0] = '\0';
  s.FileBodyLength = 0;
  s.Work.clear();
  s.Out.clear();
  s.WritingOK = false;
  s.Exporting = false;
  s.TargetLevel = 0;
  s.IsProtExport = s.AutoOverwrite = false;
  s.NewSeries = true;
  s.NotebookLines = 0;
  s.StartTime = 0;
  s.FullSweep = false;
}

// The text is cut to kErrorLength_ExpBase before any file error words are appended. It always goes
// to the terminal's alert line, and to a modal alert only when asked and allowed.
void ErrorMessage_ExpBase(StrRef text, bool withFileError, bool withAlert) {
  std::string& e = State_ExpBase.Error;
  e.assign(text.view().substr(0, kErrorLength_ExpBase));
  if (withFileError) {
    char words[81] = {};
    Message_IOFiles(GetError_IOFiles(), words);
    e += ": ";
    e += words;
  }
  WriteAlertLine_TermIO(StrRef(std::string_view(e)));
  if (withAlert && State_StimBase.alertsAllowed) OK_Alert(StrRef(std::string_view(e)));
}

// Depth-first; true as soon as the node or any descendant is marked.
bool HasMarkedChildren_ExpBase(TreeNode node) {
  if (node == nullptr) return false;
  if (GetMark_Tree(node)) return true;
  for (int32_t i = 1; i <= Entries_Tree(node); ++i) {
    if (HasMarkedChildren_ExpBase(Get_Tree(node, i))) return true;
  }
  return false;
}

// Level 0 exports every group under the root, and levels 1 to 4 the handle's current group,
// series, sweep or trace. Any other level reports through illegalLevel and fails.
bool WalkTarget_ExpBase(const TargetSteps_ExpBase& steps, void (*illegalLevel)()) {
  const TreeHandle& h = State_StimBase.handle;
  switch (State_ExpBase.TargetLevel) {
    case 0:
      for (int32_t i = 1; i <= Entries_Tree(h.root); ++i) {
        if (!steps.group(Get_Tree(h.root, i))) return false;
      }
      return true;
    case 1:
      return steps.group(h.group);
    case 2:
      Hooks_ExpBaseNow().moveSelection(h.group);
      return steps.series(h.group, h.series);
    case 3:
      return steps.sweep(h.group, h.series, h.sweep);
    case 4:
      return steps.trace(h.group, h.series, h.sweep, h.trace);
    default:
      illegalLevel();
      return false;
  }
}

// Differences are taken on the full time values, not on seconds since
// midnight, so a series that runs past midnight keeps counting up.
double TraceTime_ExpBase(TreeNode series, TreeNode sweep, TreeNode trace) {
  const auto* w = static_cast<const PulsedSweep*>(sweep);
  double base = 0;
  switch (Settings_Setup.ExportTime) {
    case 1:
      base = w->time - static_cast<const PulsedSeries*>(series)->time;
      break;
    case 2:
      base = w->timer;
      break;
    case 3:
      // StartTime is taken from the first sweep met and kept until InitModule_ExpBase resets it.
      if (State_ExpBase.StartTime <= 0) State_ExpBase.StartTime = w->time;
      base = w->time - State_ExpBase.StartTime;
      break;
    default:
      return 0;
  }
  // An absolute X axis (a spectrum's frequencies) has no time to add to.
  const auto* t = static_cast<const PulsedTrace*>(trace);
  return t->traceFlag ? base : base + t->xStart;
}

// An absolute axis starts at its own xStart; any other axis starts at its time base. timeOffset is
// added to both.
double XBase_ExpBase(TreeNode series, TreeNode sweep, TreeNode trace) {
  const auto* t = static_cast<const PulsedTrace*>(trace);
  return t->timeOffset + (t->traceFlag ? t->xStart : TraceTime_ExpBase(series, sweep, trace));
}

// outputPath is set only after the part file opened, and WritingOK is set with it.
bool OpenOutput_ExpBase(FileOpenMode mode) {
  ExportState& s = State_ExpBase;
  s.Out.clear();
  outputPath.clear();
  std::string full;
  if (!FullName_IOBase(StrRef::FromC(s.FileName), full)) return false;
  partPath = full + ".part";
  if (!Open_IOBytes(StrRef(std::string_view(partPath)), nullptr, mode, s.IOHandle)) return false;
  outputPath = std::move(full);
  s.WritingOK = true;
  return true;
}

// Out is emptied even when nothing was written. After one failed write, WritingOK stays false and
// later flushes only discard.
void FlushOutput_ExpBase() {
  ExportState& s = State_ExpBase;
  if (s.Out.empty()) return;
  if (s.WritingOK && s.IOHandle.open) {
    s.WritingOK = Write_IOBytes(s.IOHandle, int32_t(s.Out.size()), s.Out.data());
  }
  s.Out.clear();
}

namespace {

// With keep false nothing is synced, and the part file is removed after closing.
bool EndOutput(bool keep) {
  ExportState& s = State_ExpBase;
  FlushOutput_ExpBase();
  if (!s.IOHandle.open) return true;
  // The bytes are on the disk before the name moves: a machine that stops
  // after the rename must not find an empty or short file under the name.
  bool ok = keep && s.WritingOK && Sync_IOBytes(s.IOHandle);
  FileResultCode code = Result_IOBase;
  // A close failure counts only when nothing failed before, so an earlier failure's result code is
  // kept.
  if (!Close_IOBytes(s.IOHandle) && ok) {
    ok = false;
    code = Result_IOBase;
  }
  if (ok) {
    code = Rename_FileSys(partPath, outputPath);
    ok = code == 0;
  }
  if (!ok) Remove_FileSys(partPath);
  // The failure's words stay the ones the caller reports.
  Result_IOBase = code;
  outputPath.clear();
  return ok;
}

}  // namespace

bool CloseOutput_ExpBase() { return EndOutput(true); }

// Closes the output and removes the partial file; any write or close error is not returned.
void DiscardOutput_ExpBase() { EndOutput(false); }
