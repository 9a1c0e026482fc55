/*
 * Holds the installed UI and neighbour hook tables and sends the data-file layer's alerts,
 * questions and notebook output through them. Both tables start as copies of constant defaults:
 * the shell's alerts and file chooser, terminal output, the repair helpers and do-nothing stubs.
 * Installing replaces each field by the given pointer, or by its default when that pointer is
 * null, so callers can use every field without a null check. The alert wrappers read the program
 * state's alertsAllowed on each call; while it is off, the words go to the notebook and the latest
 * are kept until TakeQuietAlert_FileIO takes them.
 */
#include "datafile/FileIOHooks.h"

#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIORepairs.h"
#include "dialog/DialogUt.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"
#include "tree/RunState.h"

#include <ctime>
#include <string>
#include <utility>

namespace {

DateTime_FileIO LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections below; tm_mon 0 becomes
  // month 1.
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SettingsUser(StrVar name) { Assign_Strings(name, Settings_Setup.Username); }
bool No() { return false; }
bool MethodsOk(void*, StrRef, StrVar) { return true; }
// Reports success together with a length of 0 bytes.
bool MethodsToBundle(void*, ByteFile&, int32_t, int32_t& length, StrVar) {
  length = 0;
  return true;
}
bool LoadMethodsOk(void*, StrRef, ByteFile&, const BundleHeader&, bool, StrVar) { return true; }
int32_t NoEntries(void*) { return 0; }
void NoDelete(void*, int32_t) {}
void NoStore(void*) {}
// Like the method stub: success with a length of 0.
bool NoNotebook(ByteFile&, int32_t, int32_t& length) {
  length = 0;
  return true;
}
void NoPath(StrRef) {}
// Loading the notebook reports failure by default, while the method stubs report success.
bool NoLoad(StrRef, ByteFile&, const BundleHeader&, bool) { return false; }
void Nothing() {}
bool NoMove(Tree, TreeNode, TreeNode) { return false; }
void NoMap(TreeNode) {}
bool NoCode(TreeNode, TreeNode, int32_t&) { return false; }
void NoStimulus(TreeNode) {}
void NoNotice(FileEvent_FileIO, bool, bool) {}
void TermWrite(StrRef text, bool lineEnd) {
  WriteString_TermIO(text);
  if (lineEnd) WriteLn_TermIO();
}

// Positional initialisation: the order must follow the field order of UiHooks_FileIO, or a
// function lands in the wrong slot.
const UiHooks_FileIO kUiDefaults{OK_Alert, Choice_Alert, IOError_Alert, Beep_Alert, Select_FileSelect, No, TermWrite,
                                  WriteAlertLine_TermIO};
// Same positional rule for NeighbourHooks_FileIO; the stubs fill the method, notebook and window
// fields, and the stimulus-record fields get the real repair helpers.
const NeighbourHooks_FileIO kNeighbourDefaults{
    NoNotice,   LocalNow,    SettingsUser, No,      No,          MethodsOk,      MethodsToBundle, MethodsOk,
    LoadMethodsOk, NoEntries, NoDelete,    NoStore, NoNotebook,  NoPath,         NoLoad,          Nothing,
    ChannelPoints_FileIO, OldTraceHolding_FileIO, ChannelDaHolding_FileIO, TraceInput_FileIO, AssignTraceKind_FileIO,
    AssignDefaultTraceCounts_FileIO, TcKind_to_String_DialogUt, NoMove, NoMap, NoCode, Nothing, NoStimulus, Nothing};

// Mutable copies of the defaults, changed only by the two install functions.
UiHooks_FileIO ui = kUiDefaults;
// Only the most recent quiet words are kept; empty after a take or when none were written.
std::string quietAlert;

// Work that nobody watches (a remote partner's command) never waits for a
// click: the alert's words go to the notebook and are kept for the caller.
void Quiet(std::string text) {
  // The alert line is written before the move, because the view refers to text and would be empty
  // after it.
  WriteAlertLine_FileIO(StrRef(std::string_view(text)));
  quietAlert = std::move(text);
}
NeighbourHooks_FileIO neighbours = kNeighbourDefaults;

template <typename F>
void Pick(F& field, F given, F fallback) {
  // A null given pointer takes the fallback, so no field of the tables ever becomes null.
  field = given != nullptr ? given : fallback;
}

}  // namespace

// Each field is chosen on its own, so a caller may set just some hooks and leave the rest null.
void InstallUiHooks_FileIO(const UiHooks_FileIO& h) {
  Pick(ui.okAlert, h.okAlert, kUiDefaults.okAlert);
  Pick(ui.choice, h.choice, kUiDefaults.choice);
  Pick(ui.ioErrorAlert, h.ioErrorAlert, kUiDefaults.ioErrorAlert);
  Pick(ui.beep, h.beep, kUiDefaults.beep);
  Pick(ui.selectFile, h.selectFile, kUiDefaults.selectFile);
  Pick(ui.optionKeyDown, h.optionKeyDown, kUiDefaults.optionKeyDown);
  Pick(ui.write, h.write, kUiDefaults.write);
  Pick(ui.writeAlertLine, h.writeAlertLine, kUiDefaults.writeAlertLine);
}

void InstallNeighbourHooks_FileIO(const NeighbourHooks_FileIO& h) {
  const auto& d = kNeighbourDefaults;
  auto& n = neighbours;
  Pick(n.notify, h.notify, d.notify);
  Pick(n.now, h.now, d.now);
  Pick(n.getUsername, h.getUsername, d.getUsername);
  Pick(n.isAdmin, h.isAdmin, d.isAdmin);
  Pick(n.isReadOnlyUser, h.isReadOnlyUser, d.isReadOnlyUser);
  Pick(n.appendMethods, h.appendMethods, d.appendMethods);
  Pick(n.storeMethodsToBundle, h.storeMethodsToBundle, d.storeMethodsToBundle);
  Pick(n.storeMethodsToFile, h.storeMethodsToFile, d.storeMethodsToFile);
  Pick(n.loadMethods, h.loadMethods, d.loadMethods);
  Pick(n.methodEntries, h.methodEntries, d.methodEntries);
  Pick(n.deleteMethod, h.deleteMethod, d.deleteMethod);
  Pick(n.closeMethodFile, h.closeMethodFile, d.closeMethodFile);
  Pick(n.appendNotebook, h.appendNotebook, d.appendNotebook);
  Pick(n.saveNotebook, h.saveNotebook, d.saveNotebook);
  Pick(n.loadNotebook, h.loadNotebook, d.loadNotebook);
  Pick(n.clearNotebook, h.clearNotebook, d.clearNotebook);
  Pick(n.channelPoints, h.channelPoints, d.channelPoints);
  Pick(n.oldTraceHolding, h.oldTraceHolding, d.oldTraceHolding);
  Pick(n.channelDaHolding, h.channelDaHolding, d.channelDaHolding);
  Pick(n.traceInput, h.traceInput, d.traceInput);
  Pick(n.assignTraceKind, h.assignTraceKind, d.assignTraceKind);
  Pick(n.assignDefaultTraceCounts, h.assignDefaultTraceCounts, d.assignDefaultTraceCounts);
  Pick(n.traceKindName, h.traceKindName, d.traceKindName);
  Pick(n.moveStates, h.moveStates, d.moveStates);
  Pick(n.mapTrace, h.mapTrace, d.mapTrace);
  Pick(n.amplifierCode, h.amplifierCode, d.amplifierCode);
  Pick(n.controlToFront, h.controlToFront, d.controlToFront);
  Pick(n.stimulusLoaded, h.stimulusLoaded, d.stimulusLoaded);
  Pick(n.cleanAssignedPool, h.cleanAssignedPool, d.cleanAssignedPool);
}

const UiHooks_FileIO& Ui_FileIO() { return ui; }
const NeighbourHooks_FileIO& Neighbours_FileIO() { return neighbours; }

void Write_FileIO(StrRef text) { ui.write(text, false); }
void WriteLine_FileIO(StrRef text) { ui.write(text, true); }
void WriteAlertLine_FileIO(StrRef text) { ui.writeAlertLine(text); }
void OkAlert_FileIO(StrRef text) {
  // With alerts off the words are logged and kept instead of showing a modal alert.
  if (State_StimBase.alertsAllowed) ui.okAlert(text);
  else Quiet(std::string(text.view()));
}
int32_t Choice_FileIO(StrRef text, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton) {
  if (State_StimBase.alertsAllowed) return ui.choice(text, title1, title2, title3, defaultButton);
  // The answer of a person who presses Return.
  Quiet(std::string(text.view()));
  return defaultButton;
}
void IOErrorAlert_FileIO(StrRef text) {
  if (State_StimBase.alertsAllowed) {
    ui.ioErrorAlert(text);
    return;
  }
  // The words of the last file result are written into a zero-filled buffer and appended after a
  // colon, so the kept text reads as the text, a colon and those words.
  char words[80] = {};
  Message_IOFiles(GetError_IOFiles(), words);
  Quiet(std::string(text.view()) + ": " + std::string(StrRef(words).view()));
}

// Returns the kept words and leaves the store empty, so a second call without a new quiet alert
// gives an empty string.
std::string TakeQuietAlert_FileIO() { return std::exchange(quietAlert, std::string()); }
