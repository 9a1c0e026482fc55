// The single events: the non-blocking dispatch and the executors of File,
// Launch, Export and Replay events and of the series-name condition.
#include "amplifier/AmplParams.h"
#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "acquisition/StimRun.h"
#include "analysis/OnlineRun.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "display/DisplayBuffers.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "tree/TreeHooks.h"
#include "tree/MarkerDialog.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FileIONames.h"
#include "dialog/DialogUt.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRunEvents.h"
#include "protocol/ProtRunState.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "platform/MacRoman.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

// Passed to posix_spawn, so launched programs inherit this process's environment.
extern char** environ;

namespace {

using K = ProtocolEventKind;

ProgramState& P() { return State_StimBase; }
const Hooks_ProtRun& H() { return Hooks_ProtRun_Installed(); }

// Takes the text of a fixed-size char field up to its first NUL, or all `size` characters when it
// holds none.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// An event of a part of the program that is not built: the run is told and
// goes on.
void RunOptions(const AcquirePayload& a) {
  // Each option changes its setting only when its Set flag is on.
  if (a.AcqSetMinWait) Settings_Setup.MinWaitTime = a.AcqMinWait;
  if (a.AcqSetRmemb) {
    DoUpdateRmemb_11 = a.AcqRmemb != 0;
    if (DoUpdateRmemb_11) H().updateIO();
  }
  if (a.AcqSetWrite) Settings_Setup.WriteEvents = a.AcqWrite != 0;
  if (a.AcqSetWipe) Settings_Setup.WipeAtStart = a.AcqWipe != 0;
}

// The payload's switch fields are 0 for no change, 1 for on, and any other value for off. Trace
// visibility is bit 0 of each DrawKind entry.
void SetOsci(const SetOsciPayload& o) {
  if (o.OsciSetTraces) {
    for (int32_t count = 1; count <= 32; ++count) {
      // Traces 1 to 16 take their bits from word 0 and traces 17 to 32 from word 1. Example: trace
      // 18 is bit 1 of word 1.
      const uint16_t word = o.OsciTraces[count <= 16 ? 0 : 1];
      const bool shown = (word >> ((count - 1) % 16)) & 1u;
      uint16_t& kind = Settings_Setup.DrawKind[count - 1];
      kind = shown ? uint16_t(kind | 1u) : uint16_t(kind & ~1u);
    }
  }
  // The menus show the Oscilloscope's switches: they are updated once at
  // the end, unless the overlay switches' redraw updated them already.
  bool updateMenus = false;
  if (o.OsciSetTraces) {
    // The first of the 36 traces with bit 0 set becomes the first displayed trace, or 0 when none
    // is shown.
    P().firstDisplayedTrace = 0;
    for (int32_t count = 1; count <= 36 && P().firstDisplayedTrace == 0; ++count)
      if (Settings_Setup.DrawKind[count - 1] & 1u) P().firstDisplayedTrace = count;
    updateMenus = true;
  }
  if (o.OsciOverlaySweeps) {
    Settings_Setup.OverlaySweeps = o.OsciOverlaySweeps == 1;
    if (!Settings_Setup.OverlaySweeps) Settings_Setup.OverlayAll = false;
    UpdateOverlays_OsciDialog();
    updateMenus = false;
  }
  if (o.OsciOverlaySeries) {
    Settings_Setup.OverlayAll = o.OsciOverlaySeries == 1;
    UpdateOverlays_OsciDialog();
    updateMenus = false;
  }
  if (o.OsciSubtractZero) {
    Settings_Setup.SubtractZero = o.OsciSubtractZero == 1;
    FlushTraces_Display();
    updateMenus = true;
  }
  if (o.OsciSubtractLeak) {
    Settings_Setup.SubtractLeak = o.OsciSubtractLeak == 1;
    FlushTraces_Display();
    updateMenus = true;
  }
  if (o.OsciShowLeak) {
    Settings_Setup.ShowLeak = o.OsciShowLeak == 1;
    updateMenus = true;
  }
  if (o.OsciShowInfo) {
    Settings_Setup.ShowTreeInfo = o.OsciShowInfo == 1;
    updateMenus = true;
  }
  if (o.OsciWipeOsci) H().wipe();
  if (o.OsciWipeAnalysis) ClearGraphs_OnlineRun();
  if (o.OsciResetTimer) ResetTimer_ProtRunEvents();
  if (updateMenus) UpdateMenus_OsciProcs();
}

void DigFilter(const DigFilterPayload& f) {
  // Traces 1 to 32 beyond the number shown are left alone. Traces 33 to 36 are always considered.
  const int32_t shown = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32);
  for (int32_t count = 1; count <= 36; ++count) {
    if (count > shown && count < 33) continue;
    if (!f.FilterSet[count - 1]) continue;
    Settings_Setup.DigBandwidth[count - 1] = f.FilterValue[count - 1];
    FlushTrace_Display(count);
    if (Dialog_OsciDialog.Open) UpdateItem_ModDialog(&Dialog_OsciDialog, kDFilter_OsciDialog);
  }
}

bool Solutions(const SolutionsPayload& s, std::string& message) {
  // When ShowSol is 2, each amplifier, up to index 7, has its own solution entry; otherwise entry
  // 0 is used.
  const int32_t entry = Settings_Setup.ShowSol == 2 ? std::min<int32_t>(s.SolAmplifier, 7) : 0;
  if (s.SolSetInternal) Settings_Setup.IntSols[entry] = s.SolInternal;
  if (s.SolSetExternal) Settings_Setup.ExtSols[entry] = s.SolExternal;
  const bool changed = s.SolSetInternal || s.SolSetExternal;
  bool ok = true;
  if (s.SolSetMarker) {
    int32_t index = 0;
    char words[256] = {};
    // The marker's first argument is 1 when the solutions changed. The marker's result becomes the
    // event's result, and its text the message.
    ok = AddMarker_MarkerDialog(changed ? 1 : 0, 0, Now_ProtRun(), StrRef(Field(s.SolMarker, sizeof s.SolMarker)), index,
                                words);
    message = StrRef(words).view();
  }
  if (changed) UpdateSolutions_ProtRunEvents();
  return ok;
}

void SetPgf(const SetPgfPayload& s) {
  // Only parameters 0 to 9 exist, and without a pool root there is nothing to set.
  if (s.PgfParam > 9 || PgfPoolRoot_PgfBase == nullptr) return;
  double& parameter = AsRoot_Stim(PgfPoolRoot_PgfBase)->params[s.PgfParam];
  // Operations 0 to 4 use the constant and 5 to 9 use a Setup value, indexed up to 31. `% 5` then
  // picks set, add, subtract, multiply or divide. Example: operation 6 adds Value[PgfValueIndex].
  const double operand = s.PgfOperation >= 5 ? Settings_Setup.Value[std::min<int32_t>(s.PgfValueIndex, 31)] : s.PgfValue;
  double x = parameter;
  switch (s.PgfOperation % 5) {
    case 0: x = operand; break;
    case 1: x += operand; break;
    case 2: x -= operand; break;
    case 3: x *= operand; break;
    default: x /= operand; break;
  }
  // A result that is not finite, such as one from a division by zero, is stored as 0.
  parameter = std::isfinite(x) ? x : 0.0;
}

void WriteValue(const WriteValuePayload& w, std::string& line) {
  line = Field(w.WriteTitle, sizeof w.WriteTitle);
  // A title starting with '&' loses that character, the one after it and any blanks that follow.
  if (!line.empty() && line[0] == '&') {
    line.erase(0, std::min<size_t>(2, line.size()));
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
  }
  const std::string item = Field(w.WriteItem, sizeof w.WriteItem);
  // With no item the line is the title alone.
  if (item.empty()) return;
  double value = 0.0;
  bool isNumber = true;
  std::string text, message;
  if (!GetItemValue_ProtMacros(StrRef(item), w.WriteAsText != 0, true, value, isNumber, text, message)) {
    line += message;
  } else if (!isNumber || w.WriteAsText) {
    line += text;
  } else {
    char number[40] = {};
    // Scientific notation uses NotebookDigits − 1 decimals, at least 1; engineering notation uses
    // at least 4 digits. Example: NotebookDigits 5 and 0.0123 give "1.2300e-02".
    if (Settings_Setup.ScientUnits) std::snprintf(number, sizeof number, "%.*e", std::max<int>(Settings_Setup.NotebookDigits - 1, 1), value);
    else Engineering_Decode(value, number, std::max<int>(Settings_Setup.NotebookDigits, 4));
    line += StrRef(number).view();
  }
}

// One position item of an export target: a signed number, relative with a
// sign, absolute without, 0 keeping the present position.
bool GetTargetEntry_17(const std::string& text, size_t& at, int32_t& position, bool& present) {
  present = false;
  while (at < text.size() && text[at] == ' ') ++at;
  // A comma separates items. A comma followed by the end or by another comma is an error.
  if (at < text.size() && text[at] == ',') {
    ++at;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size() || text[at] == ',') return false;
  }
  // The end of the text is no error, but `present` stays false, which ends the target there.
  if (at >= text.size()) return true;
  const bool relative = text[at] == '+' || text[at] == '-';
  size_t end = at + (relative ? 1 : 0);
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == at + (relative ? 1 : 0)) return false;
  // No tree has as many entries as ten digits count: such a number is no
  // position, and it must not overflow.
  if (end - at > 10) return false;
  const int64_t n = std::stoll(text.substr(at, end - at));
  if (n > INT32_MAX || n < -INT32_MAX) return false;
  at = end;
  present = true;
  // Example: position 2 with "+1" becomes 3, and with "-5" is held at -1. An absolute "3" sets 3,
  // and "0" leaves 2.
  if (relative) position = int32_t(std::clamp<int64_t>(position + n, -1, INT32_MAX));
  else if (n != 0) position = int32_t(n);
  return true;
}

// Everything up to and including the last '/', or empty when the path has none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithoutExtension(std::string path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot counts only after the last '/', so a dot in a folder name is kept.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path;
}

// Process ids of launched programs not yet reaped.
std::vector<pid_t> launched;

}  // namespace

void ReapLaunched_ProtRunProcs() {
  std::erase_if(launched, [](pid_t pid) {
    int status = 0;
    // WNOHANG returns 0 while the child still runs. Any other result, its pid or an error, drops
    // the entry.
    return waitpid(pid, &status, WNOHANG) != 0;
  });
}

// Executes events that do not wait. A false result means failure, with `message` set by the
// executors that report one. Kinds not listed here fail with an empty message.
bool Process_NonBlocking_Event_ProtRun(TreeNode protocol, ProtocolEventRecord& event, StrRef name, bool writeTrace,
                                       std::string& message) {
  message.clear();
  if (writeTrace) WriteEvent_40(event);
  switch (static_cast<K>(event.kind)) {
    case K::Empty:
    case K::Comment:
    case K::GotoMark: return true;
    case K::Acquire: RunOptions(As_ProtPayload<AcquirePayload>(event)); return true;
    case K::Amplifier:
      ExecuteAmplEvent_Amplifier(ReadAmplEvent_Amplifier(event.payload, sizeof event.payload));
      return true;
    case K::Beep: H().beep(); return true;
    case K::ClearKey: InvalidateLast_ProtProcs(); return true;
    case K::DigFilter: DigFilter(As_ProtPayload<DigFilterPayload>(event)); return true;
    case K::SetOsci: SetOsci(As_ProtPayload<SetOsciPayload>(event)); return true;
    case K::Command: {
      const TextPayload& t = As_ProtPayload<TextPayload>(event);
      const std::string text = Field(t.text, sizeof t.text);
      if (ExecuteMacroText_ProtMacros(StrRef(text))) return true;
      const std::string protocolName =
          protocol != nullptr ? std::string(StrRef(AsProtocol_ProtTree(protocol)->name).view()) : std::string();
      message = std::string(name.view()) + "Error in protocol \"" + protocolName + "\" - macro: \"" + text + "\".";
      return false;
    }
    case K::SetPgf: SetPgf(As_ProtPayload<SetPgfPayload>(event)); return true;
    case K::SetDAC: return ExecuteSetDacEvent_ProtMacros(As_ProtPayload<SetDacPayload>(event));
    case K::Solutions: return Solutions(As_ProtPayload<SolutionsPayload>(event), message);
    case K::SweepLabel: {
      const SweepLabelPayload& l = As_ProtPayload<SweepLabelPayload>(event);
      TreeNode sweep = P().handle.sweep;
      if (l.LabelSelected && sweep != nullptr) {
        // A selected label goes to the present sweep, cut to 31 characters; an unselected one is
        // kept in the program state. A selected label with no sweep does nothing.
        Assign_Strings(static_cast<PulsedSweep*>(sweep)->label, StrRef(Field(l.LabelText, sizeof l.LabelText).substr(0, 31)));
        UpdateTreeWindow_TreeProcs();
        UpdateParameters_TreeProcs();
      } else if (!l.LabelSelected) {
        Assign_Strings(P().sweepLabel, StrRef(Field(l.LabelText, sizeof l.LabelText)));
      }
      return true;
    }
    case K::Value: return ExecuteValueEvent_ProtMacros(As_ProtPayload<ValuePayload>(event));
    case K::SetOneDig:
    case K::SetAllDig: return SetDig_ProtRunEvents(event, message);
    case K::Switch: return SwitchEvent_ProtRunEvents(event, message);
    case K::WriteValue: {
      const WriteValuePayload& w = As_ProtPayload<WriteValuePayload>(event);
      std::string line;
      WriteValue(w, line);
      if (w.WriteToNote) {
        // Without its line end the next value follows on the same line.
        WriteString_TermIO(StrRef(line));
        if (w.WriteLF) WriteLn_TermIO();
        else WriteString_TermIO(", ");
      }
      if (w.WriteAlert) OkAlert_TreeHooks(StrRef(line));
      return true;
    }
    case K::TraceBuffer: return TraceBufferEvent_ProtRunEvents(event, message);
    case K::Analysis: return AnalysisEvent_ProtRunEvents(event, message);
    case K::LockIn: return H().lockIn(reinterpret_cast<const uint8_t*>(&As_ProtPayload<LockInPayload>(event)), message);
    case K::Photometry:
      return H().photometry(reinterpret_cast<const uint8_t*>(&As_ProtPayload<PhotometryPayload>(event)), message);
    case K::Pagemir:
      return H().pagemir(reinterpret_cast<const uint8_t*>(&As_ProtPayload<PagemirPayload>(event)), message);
    case K::Serial: {
      const TextPayload& t = As_ProtPayload<TextPayload>(event);
      return H().serialSend(StrRef(Field(t.text, sizeof t.text)), message);
    }
    case K::SolChanger: {
      const SolChangerPayload& c = As_ProtPayload<SolChangerPayload>(event);
      return H().solutionChanger(reinterpret_cast<const uint8_t*>(&c), message);
    }
    default: return false;
  }
}

// Steps run in this order: close, store break, open a file, switch storing, new experiment or
// group or update, group label, status. Closing or opening a file fails while acquiring or inside
// a series.
bool FileOpEvent_ProtRunProcs(ProtocolEventRecord& event, bool inSeries) {
  const FilePayload& f = As_ProtPayload<FilePayload>(event);
  auto refused = [&](const char* acquiring, const char* series) {
    if (P().acquiring) {
      AlertLine_ProtRun(acquiring);
      return true;
    }
    if (inSeries) {
      AlertLine_ProtRun(series);
      return true;
    }
    return false;
  };
  if (f.FileClose) {
    if (refused("Cannot close files while acquiring... ", "Cannot close the file within a Series... ")) return false;
    DoClose_FileIO();
  }
  if (f.FileBreakStore) Settings_Setup.BreakStore = f.FileBreakStore == 1;
  // The file opened is a new one unless the user asks to add to one: an
  // event that stores data must never open the data file read-only.
  bool open = false;
  // Mode 2 opens a new file and 3 modifies an existing one. The user chooses only when automatic
  // naming is off; Abort fails the event.
  uint8_t mode = 2;
  if (f.FileNewFile) {
    if (refused("Cannot access files while acquiring... ", "Cannot create a new file within a Series... ")) return false;
    open = true;
  }
  if (f.FileStore == 1 && !Storing_FileIO()) {
    if (refused("Cannot access files while acquiring... ", "Cannot create a new file within a Series... ")) return false;
    if (!Settings_Setup.AutoName) {
      switch (Choice_ProtMacros("Open Data File:", "New", "Modify", 1, "Abort")) {
        case 1: mode = 2; break;
        case 2: mode = 3; break;
        default: return false;
      }
    }
    open = true;
  }
  if (open && !OpenFiles_FileIO(false, true, mode, true)) return false;
  if (f.FileStore) {
    P().storeSwitch = f.FileStore == 1;
    // The file's status follows on the same line.
    WriteString_TermIO(StrRef(f.FileStore == 1 ? "START storing - " : "END storing - "));
    H().updateStore();
  }
  if (f.FileNewExperiment) {
    if (!NewExperiment_FileIO()) return false;
  } else if (f.FileNewGroup) {
    if (!NewGroup_FileIO()) return false;
  } else if (f.FileUpdate) {
    DoUpdate_FileIO();
  }
  const TreeHandle& h = P().handle;
  // The label goes to the last group of the tree, which the step before just created. Example:
  // label "Ctrl" with NextExpNumber 4 becomes "Ctrl-4", cut to 31 characters.
  if ((f.FileNewExperiment || f.FileNewGroup) && f.FileGroupLabel[0] != '\0' && h.dataFile.open && h.writable &&
      Entries_Tree(h.pulsedRoot) > 0) {
    std::string label = Field(f.FileGroupLabel, sizeof f.FileGroupLabel).substr(0, 31);
    if (f.FileNewExperiment) label += "-" + std::to_string(Settings_Setup.NextExpNumber);
    PulsedGroup& group = *static_cast<PulsedGroup*>(Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot)));
    Assign_Strings(group.label, StrRef(label.substr(0, 31)));
    UpdateTreeWindow_TreeProcs();
  }
  // Status is written when asked for, or after storing was switched.
  if (f.FileStatus || f.FileStore) DoInfo_FileIO();
  return true;
}

bool LaunchEvent_ProtRunProcs(ProtocolEventRecord& event) {
  const LaunchPayload& l = As_ProtPayload<LaunchPayload>(event);
  const std::string app = Field(l.LaunchApp, sizeof l.LaunchApp);
  // An event with no program name does nothing and succeeds.
  if (app.empty()) return true;
  // Whoever may write the partner's files would choose the program.
  if (PartnerRun_ProtRun()) {
    AlertLine_ProtRun(" ## Launch refused: the remote partner's protocol may not start \"" + app + "\" ## ");
    return false;
  }
  // The name is completed from the program's folder, and the system is
  // given the path and the arguments in its own encoding. The arguments are
  // split at blanks and handed over as they are: no shell ever sees them, so
  // no character of them is a command.
  std::string full;
  if (!FullName_IOBase(StrRef(app), full)) {
    AlertLine_ProtRun("Lauch failed: \"" + app + "\"");
    return false;
  }
  const std::string path = MacRomanToUtf8(full);
  std::vector<std::string> words{path};
  const std::string args = MacRomanToUtf8(Field(l.LaunchArgs, sizeof l.LaunchArgs));
  // Example: args "a  b" give the words "a" and "b". There is no quoting, so no argument can hold
  // a blank.
  for (size_t at = 0; at < args.size();) {
    const size_t start = args.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = args.find(' ', start);
    words.push_back(args.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? args.size() : end;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The path is used as given, with no search of PATH. Any nonzero result fails the event.
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    AlertLine_ProtRun("Lauch failed: \"" + app + "\"");
    return false;
  }
  // The program runs on by itself; programs that have ended are reaped at
  // each launch and at the end of a run, never waited for.
  launched.push_back(pid);
  ReapLaunched_ProtRunProcs();
  return true;
}

// Formats other than ASCII, Igor and MatLab leave `name` empty, and the export keeps its present
// file name.
bool ExportFileName_ProtRunProcs(const ExportPayload& e, TreeNode target, std::string& name) {
  const char* extension = nullptr;
  switch (static_cast<ExportFormat>(Settings_Setup.ExportTarget)) {
    case ExportFormat::Ascii: extension = ".asc"; break;
    case ExportFormat::Igor: extension = ".itx"; break;
    case ExportFormat::MatLab: extension = ".mat"; break;
    default: return true;
  }
  const std::string present(StrRef(State_ExpBase.FileName).view());
  const std::string data(StrRef(P().handle.dataFileName).view());
  const std::string file = Field(e.ExportFile, sizeof e.ExportFile);
  if (!file.empty()) {
    char made[256] = {};
    char descriptor[sizeof e.ExportFile + 1] = {};
    std::memcpy(descriptor, file.data(), file.size());
    // The name is made automatically in the folder of the present export file, or of the data file
    // when there is none yet. The descriptor is passed as a NUL-terminated copy of the field.
    if (!MakeAutoName_FileIO(StrVar(made), StrRef(FolderOf(present.empty() ? data : present)), StrRef(extension),
                             StrRef(descriptor), e.ExportOverwrite != 0, true))
      return false;
    name = StrRef(made).view();
    return true;
  }
  const size_t slash = data.find_last_of('/');
  // The folder of the present export file and the data file's name without its extension. Without
  // a present export file, the data file's own path without its extension.
  name = WithoutExtension(present.empty() ? data : FolderOf(present) + data.substr(slash == std::string::npos ? 0 : slash + 1));
  // The file is named after the target it holds, down to its own level.
  int32_t at[4] = {-1, -1, -1, -1};
  // The entry numbers of the target's levels 1 to 4. Level 0 stops the walk.
  for (TreeNode n = target; n != nullptr && GetLevel_Tree(n) >= 1; n = GetParent_Tree(n))
    if (GetLevel_Tree(n) <= 4) at[GetLevel_Tree(n) - 1] = GetEntry_Tree(n);
  if (at[0] >= 0) {
    char id[256] = {};
    AppendTargetID_DialogUt(StrVar(id), at[0], at[1], at[2], at[3]);
    name += "_" + std::string(StrRef(id).view());
  }
  name += extension;
  return true;
}

bool ExportEvent_ProtRunProcs(ProtocolEventRecord& event) {
  const ExportPayload& e = As_ProtPayload<ExportPayload>(event);
  TreeHandle& h = P().handle;
  const std::string target = Field(e.ExportTarget, sizeof e.ExportTarget);
  if (!target.empty()) {
    TreeNode node = h.selectedTarget;
    // Each level starts from the entry of the present selection, or from 1 where the selection
    // does not reach that level.
    int32_t current[4] = {1, 1, 1, 1};
    for (TreeNode n = node; n != nullptr && GetLevel_Tree(n) >= 1; n = GetParent_Tree(n))
      if (GetLevel_Tree(n) <= 4) current[GetLevel_Tree(n) - 1] = GetEntry_Tree(n);
    size_t at = 0;
    TreeNode reached = h.pulsedRoot;
    // Each item moves one level down. Example: a selection of group 2 and series 3 with target
    // "+1,2" gives group 3, series 2; target "+1" alone selects group 3.
    for (int32_t level = 0; level < 4; ++level) {
      int32_t position = current[level];
      bool present = false;
      if (!GetTargetEntry_17(target, at, position, present)) {
        AlertLine_ProtRun("Export event: error defining target.");
        return false;
      }
      if (!present) break;
      TreeNode child = reached != nullptr && position >= 1 && position <= Entries_Tree(reached) ? Get_Tree(reached, position) : nullptr;
      if (child == nullptr) {
        AlertLine_ProtRun("Export event: error defining target.");
        return false;
      }
      reached = child;
    }
    NewSelection_TreeProcs(reached, false);
    h.selectedTarget = reached;
  }
  ExportState& x = State_ExpBase;
  // Each export of a run gets its own file: a repeated Export event must
  // neither fail on the file of the one before nor write over it.
  std::string name;
  if (!ExportFileName_ProtRunProcs(e, h.selectedTarget != nullptr ? h.selectedTarget : h.pulsedRoot, name))
    return false;
  if (!name.empty()) Assign_Strings(x.FileName, StrRef(name));
  // Alerts are held back and the export switches are set only for this export. All are restored
  // afterwards, whatever happened.
  const bool alerts = P().alertsAllowed;
  const bool overwrite = x.AutoOverwrite;
  P().alertsAllowed = false;
  x.IsProtExport = true;
  x.AutoOverwrite = e.ExportOverwrite != 0;
  x.FullSweep = e.ExportFull != 0;
  DoExport_Export();
  P().alertsAllowed = alerts;
  x.AutoOverwrite = overwrite;
  x.FullSweep = false;
  x.IsProtExport = false;
  // A failed export fails the event: the protocol must not carry on as if
  // the data had been written.
  if (!x.Error.empty()) {
    AlertLine_ProtRun(" ## Export event failed: " + x.Error + " ## ");
    return false;
  }
  return true;
}

bool ReplayEvent_ProtRunProcs(ProtocolEventRecord& event) { return ReplayEvent_ProtRunEvents(event); }

// Empty text or no series counts as no match before `negate`, so a negated test is then TRUE.
bool IfSeriesNameEvent_ProtRunProcs(StrRef text, bool negate) {
  // The series of the Replay window's target, as the user sees it named.
  TreeNode series = P().handle.series;
  bool result = false;
  if (text.length() > 0 && series != nullptr) {
    const std::string label(StrRef(static_cast<PulsedSeries*>(series)->label).view());
    result = label.find(text.view()) != std::string::npos;
  }
  return negate ? !result : result;
}

bool IfSerialEvent_ProtRunProcs(StrRef text, bool negate, bool& result) {
  std::string line;
  bool echo = false;
  // False when no serial input is available; the caller then decides the result itself.
  if (!H().serialInput(line, echo)) return false;
  const bool withText = text.length() > 0;
  // Without text, any line received counts as found.
  const bool found = withText ? line.find(text.view()) != std::string::npos : !line.empty();
  if (echo) {
    std::string note = "Serial-Event: ";
    if (withText)
      note += "\"" + line + "\" contains " + (found ? "" : "not ") + "\"" + std::string(text.view()) + "\".";
    else
      note += found ? "not empty \"" + line + "\"." : std::string("empty.");
    WriteLine_TreeHooks(StrRef(note));
  }
  result = negate ? !found : found;
  return true;
}

bool IfBatchEvent_ProtRunProcs(StrRef text, bool negate) {
  std::string line;
  double value = 0.0;
  BatchInput_ProtMacros(line, value);
  // The line stays empty when no batch input was received, so only a negated test is then TRUE.
  const bool result = text.length() > 0 ? line.find(text.view()) != std::string::npos : !line.empty();
  return negate ? !result : result;
}
