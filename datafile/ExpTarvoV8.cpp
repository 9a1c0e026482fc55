/*
 * Drives the version-8 export: it settles the output name, opens the ".dat", builds empty
 * version-8 pulsed and stimulus trees and walks the current target from root down to sweeps. Each
 * record is converted with the Convert9to8 functions before its sweep's samples are stored.
 * ExportRun holds the trees and the last converted group, series and stimulation, so each child
 * attaches to its parent. After the samples are closed, the trees are saved as ".pul" and then
 * ".pgf". Window effects go through a replaceable hook table, and every failure passes through
 * ErrorMessage_ExpTarvoV8, which keeps the last message for ExportNamed_ExpTarvoV8.
 */
#include "datafile/ExpTarvoV8.h"

#include "base/IOFiles.h"
#include "base/Strings.h"
#include "datafile/Convert8to9.h"
#include "datafile/Convert9to8.h"
#include "datafile/DataFileV8.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FilePaths.h"
#include "datafile/StimTreeMin.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <string>

using namespace StimMin;

char FileName_ExpTarvoV8[256] = {};

namespace {

// The default file choice keeps the given name and always goes ahead.
bool KeepName(StrVar, StrRef, StrRef) { return true; }

// Appends the file system's error text when asked, then shows the line as an alert or writes it as
// a notebook line.
void DefaultErrorMessage(StrRef text, bool withFileError, bool alert) {
  std::string line(text.view());
  if (withFileError) {
    char words[128] = {};
    Message_IOFiles(GetError_IOFiles(), words);
    line += std::string(" - ") + words;
  }
  if (alert) {
    OkAlert_FileIO(StrRef(std::string_view(line)));
  } else {
    WriteLine_FileIO(StrRef(std::string_view(line)));
  }
}

void NoMove(TreeNode) {}
bool Replayed(TreeNode) { return true; }
void NoStatus(StrRef) {}
void NoStop() {}

// Depth-first search: TRUE when the node itself or any node below it is marked; a null node counts
// as unmarked.
bool AnyMarked(TreeNode node) {
  if (node == nullptr) return false;
  if (GetMark_Tree(node)) return true;
  for (int32_t k = 1; k <= Entries_Tree(node); ++k) {
    if (AnyMarked(Get_Tree(node, k))) return true;
  }
  return false;
}

bool LockInByFlag(TreeNode channel) {
  return channel != nullptr && (AsStimChannel(channel).stimFlags & LockIn_StimFlags) != 0;
}

// A linear search for the first trace with the given trace count; nullptr when none matches or the
// sweep is null.
TreeNode TraceByCount(TreeNode sweep, int32_t count) {
  if (sweep == nullptr) return nullptr;
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    TreeNode trace = Get_Tree(sweep, k);
    if (static_cast<PulsedTrace*>(trace)->traceCount == count) return trace;
  }
  return nullptr;
}

TreeNode LeakOf(TreeNode sweep, TreeNode trace) {
  const PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  // A leak trace exists only when the trace names leak traces and a positive leak count, and the
  // trace found under that count carries the leak flag.
  if (t.leakTraces <= 0 || t.leakCount <= 0) return nullptr;
  TreeNode leak = TraceByCount(sweep, t.leakCount);
  if (leak == nullptr || (static_cast<PulsedTrace*>(leak)->dataKind & Leak_DataKind) == 0) return nullptr;
  return leak;
}

// The defaults must stay in the same order as the fields of Hooks_ExpTarvoV8.
const Hooks_ExpTarvoV8 kDefaults = {KeepName, DefaultErrorMessage, NoMove,       Replayed,     NoStatus,
                                    NoStop,   AnyMarked,           LockInByFlag, TraceByCount, LeakOf};
Hooks_ExpTarvoV8 hooks = kDefaults;

// A null hook falls back to its default, so every slot stays callable.
template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

// The trees and last records of one export run.
struct ExportRun {
  Tree pulsed = nullptr;
  Tree stim = nullptr;
  Tree shortStim = nullptr;  // the data set's stimulus tree in short records
  TreeNode root = nullptr;
  TreeNode stimRoot = nullptr;
  TreeNode group = nullptr;
  TreeNode series = nullptr;
  TreeNode stimulation = nullptr;
};

// With the marked-only choice, a subtree without any mark is passed over and counted as success;
// otherwise nothing is skipped.
bool Skipped(TreeNode node) { return State_StimBase.markedOnly && !hooks.hasMarkedChildren(node); }

bool DoSweep(ExportRun& run, TreeNode sweep) {
  if (Skipped(sweep)) return true;
  Ui_TreeHooks().showWait();
  if (!hooks.displaySweep(sweep)) return false;
  TreeNode sweepV8 = nullptr;
  // The sweep's samples are stored only after its record converted, and they fill that new
  // record's sample fields.
  return ConvertPulsedSweep_Convert9to8(sweep, run.pulsed, run.series, run.stimulation, sweepV8) &&
         StoreSweepData_DataFileV8(sweep, sweepV8);
}

bool DoSeries(ExportRun& run, TreeNode series, TreeNode onlySweep) {
  // The selection moves before the skip test, so skipped nodes are still visited on screen.
  hooks.moveSelection(series);
  if (Skipped(series)) return true;
  // Converting the series also builds its own version-8 stimulation into run.stimulation and the
  // series into run.series, both of which the sweeps below need.
  if (!ConvertPulsedSeries_Convert9to8(series, run.pulsed, run.group, run.stim, run.stimRoot, run.stimulation,
                                       run.series)) {
    return false;
  }
  if (onlySweep != nullptr) return DoSweep(run, onlySweep);
  for (int32_t k = 1; k <= Entries_Tree(series); ++k) {
    if (!DoSweep(run, Get_Tree(series, k))) return false;
  }
  return true;
}

bool DoGroup(ExportRun& run, TreeNode group, TreeNode onlySeries, TreeNode onlySweep) {
  hooks.moveSelection(group);
  if (Skipped(group)) return true;
  if (!ConvertPulsedGroup_Convert9to8(group, run.pulsed, run.root, run.group)) return false;
  if (onlySeries != nullptr) return DoSeries(run, onlySeries, onlySweep);
  for (int32_t k = 1; k <= Entries_Tree(group); ++k) {
    if (!DoSeries(run, Get_Tree(group, k), nullptr)) return false;
  }
  return true;
}

bool WriteTarget(ExportRun& run) {
  const TreeHandle& h = State_StimBase.handle;
  const int32_t level = h.targetLevel;
  // Levels 0 to 4 are accepted: 0 exports the whole file, 1 a group, 2 a series, and 3 and 4 both
  // a single sweep.
  if (level < 0 || level > 4) {
    ErrorMessage_ExpTarvoV8("illegal tree level.", false, false);
    return false;
  }
  // The root is always converted first, so that every group has its version-8 parent.
  if (!ConvertPulsedRoot_Convert9to8(h.pulsedRoot, run.pulsed, run.root)) return false;
  if (level == 0) {
    for (int32_t k = 1; k <= Entries_Tree(h.pulsedRoot); ++k) {
      if (!DoGroup(run, Get_Tree(h.pulsedRoot, k), nullptr, nullptr)) return false;
    }
    return true;
  }
  if (level == 1) return DoGroup(run, h.group, nullptr, nullptr);
  if (level == 2) return DoGroup(run, h.group, h.series, nullptr);
  return DoGroup(run, h.group, h.series, h.sweep);
}

// Cuts an extension only in the last path part, then appends: "a/b.x.dat" with ".pul" gives
// "a/b.x.pul", and "a.b/c" with ".dat" gives "a.b/c.dat".
std::string WithExtension(const char* name, const char* extension) {
  std::string base(name);
  const std::size_t slash = base.find_last_of('/');
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  return base + extension;
}

}  // namespace

void InstallHooks_ExpTarvoV8(const Hooks_ExpTarvoV8& h) {
  Pick(hooks.selectFile, h.selectFile, kDefaults.selectFile);
  Pick(hooks.errorMessage, h.errorMessage, kDefaults.errorMessage);
  Pick(hooks.moveSelection, h.moveSelection, kDefaults.moveSelection);
  Pick(hooks.displaySweep, h.displaySweep, kDefaults.displaySweep);
  Pick(hooks.startRunning, h.startRunning, kDefaults.startRunning);
  Pick(hooks.stopRunning, h.stopRunning, kDefaults.stopRunning);
  Pick(hooks.hasMarkedChildren, h.hasMarkedChildren, kDefaults.hasMarkedChildren);
  Pick(hooks.isLockInStimulus, h.isLockInStimulus, kDefaults.isLockInStimulus);
  Pick(hooks.traceCountToTrace, h.traceCountToTrace, kDefaults.traceCountToTrace);
  Pick(hooks.leakTrace, h.leakTrace, kDefaults.leakTrace);
}

const Hooks_ExpTarvoV8& Hooks_ExpTarvoV8Now() { return hooks; }

namespace {

// The last failure text, with the file error appended; ExportNamed_ExpTarvoV8 returns it.
std::string lastError;

}  // namespace

void ErrorMessage_ExpTarvoV8(StrRef message, bool withFileError, bool alert) {
  // Program kind 2 takes the other prefix.
  std::string text = ProgramKind_StimBase == 2 ? "Zimbrana v8.6 Export: " : "TARVO v8.6 Export: ";
  text += message.view();
  // The cut happens before the file error is added, so lastError may grow past 79 characters,
  // while the hook gets only the cut text and adds the file error itself.
  if (text.size() > 79) text.resize(79);
  lastError = text;
  if (withFileError) {
    char words[128] = {};
    Message_IOFiles(GetError_IOFiles(), words);
    lastError += std::string(" - ") + words;
  }
  hooks.errorMessage(StrRef(std::string_view(text)), withFileError, alert);
}

namespace {

// The export into FileName_ExpTarvoV8, which the caller has set.
void ExportToName() {
  ExportRun run;
  const std::string dat = WithExtension(FileName_ExpTarvoV8, ".dat");
  // The open data set's own name would put the output over the samples
  // being copied and over the set's tree files.
  const char* open = State_StimBase.handle.dataFileName;
  if (open[0] != '\0' && SamePath_FilePaths(dat, WithExtension(open, ".dat"))) {
    ErrorMessage_ExpTarvoV8("Opening dat-file", false, true);
  } else if (!Open_DataFileV8(StrRef(std::string_view(dat)))) {
    ErrorMessage_ExpTarvoV8("Opening dat-file", true, true);
  } else {
    hooks.startRunning(StrRef("exporting"));
    run.pulsed = DefinePulsedTreeV8_Convert8to9();
    run.stim = DefineStimTreeV8_Convert8to9();
    // The version-8 stimulus root must exist before any series builds its stimulation under it.
    bool ok = run.pulsed != nullptr && run.stim != nullptr && ConvertStimRoot_Convert9to8(run.stim, run.stimRoot);
    // The conversion reads the short stimulus records.
    const TreeHandle& h = State_StimBase.handle;
    // The short copy of the data set's stimulus tree goes into run.shortStim; having no copy is
    // accepted only when the data set has no stimulus root.
    StimSource_Convert9to8 = ShortRecords_StimTreeMin(h.stimTree, h.stimRoot, run.shortStim);
    ok = ok && (h.stimRoot == nullptr || StimSource_Convert9to8 != nullptr);
    if (!ok) {
      ErrorMessage_ExpTarvoV8("could not create v8 trees.", false, false);
    } else if (!WriteTarget(run)) {
      ErrorMessage_ExpTarvoV8("problems during export.", false, false);
      ok = false;
    }
    // The ".dat" is closed even after a failure, and a failed close fails the export.
    ok = Close_DataFileV8() && ok;
    if (ok) {
      const std::string pul = WithExtension(dat.c_str(), ".pul");
      const std::string pgf = WithExtension(dat.c_str(), ".pgf");
      // The ".pgf" is tried only when the ".pul" was saved.
      if (Store_TreeFiles(StrRef(std::string_view(pul)), nullptr, run.pulsed, true) != 0) {
        ErrorMessage_ExpTarvoV8("problems saving pul file.", false, false);
        ok = false;
      }
      if (ok && Store_TreeFiles(StrRef(std::string_view(pgf)), nullptr, run.stim, true) != 0) {
        ErrorMessage_ExpTarvoV8("problems saving pgf file.", false, false);
        ok = false;
      }
    }
    if (!ok) ErrorMessage_ExpTarvoV8("problems generating dat-file.", false, true);
    hooks.stopRunning();
  }
  // The stimulus source is reset and all three trees are shut down on every path, including the
  // refused name and a failed open.
  StimSource_Convert9to8 = nullptr;
  Shutdown_Tree(run.pulsed);
  Shutdown_Tree(run.stim);
  Shutdown_Tree(run.shortStim);
}

// The display settings the export reads its traces with, as they were.
class LeakSubtracted {
 public:
  // Forces leak subtraction on and zero subtraction off for as long as the export reads traces;
  // the destructor puts back the user's settings.
  LeakSubtracted() : leak(Settings_Setup.SubtractLeak), zero(Settings_Setup.SubtractZero) {
    Settings_Setup.SubtractLeak = true;
    Settings_Setup.SubtractZero = false;
  }
  ~LeakSubtracted() {
    Settings_Setup.SubtractLeak = leak;
    Settings_Setup.SubtractZero = zero;
  }
  LeakSubtracted(const LeakSubtracted&) = delete;
  LeakSubtracted& operator=(const LeakSubtracted&) = delete;

 private:
  bool leak, zero;
};

}  // namespace

void DoExport_ExpTarvoV8() {
  LeakSubtracted traces;
  CursorGuard_TreeHooks cursor;
  // An empty name starts from the data file's name: "cell.dat" gives "cellV8", which the dialog
  // then offers.
  if (FileName_ExpTarvoV8[0] == '\0') {
    const std::string name = WithExtension(State_StimBase.handle.dataFileName, "V8");
    Assign_Strings(FileName_ExpTarvoV8, StrRef(std::string_view(name)));
  }
  if (hooks.selectFile(StrVar(FileName_ExpTarvoV8), StrRef("TarvoV8 file"), StrRef(".dat"))) ExportToName();
}

std::string ExportNamed_ExpTarvoV8(StrRef name, bool overwrite) {
  // Cleared first, so an empty answer means success; each failure below calls
  // ErrorMessage_ExpTarvoV8, which fills it.
  lastError.clear();
  if (name.length() == 0) {
    ErrorMessage_ExpTarvoV8("no file name given.", false, false);
    return lastError;
  }
  Assign_Strings(FileName_ExpTarvoV8, name);
  if (!overwrite) {
    // All three output names are built from the given name; the first that exists refuses the
    // export.
    for (const char* extension : {".dat", ".pul", ".pgf"}) {
      const std::string file = WithExtension(FileName_ExpTarvoV8, extension);
      if (!Exists_FilePaths(file)) continue;
      ErrorMessage_ExpTarvoV8(StrRef("file exists: " + NamePart_FilePaths(file)), false, false);
      return lastError;
    }
  }
  // The same setting and cursor guards as the dialog path, released in reverse order on return.
  LeakSubtracted traces;
  CursorGuard_TreeHooks cursor;
  ExportToName();
  return lastError;
}
