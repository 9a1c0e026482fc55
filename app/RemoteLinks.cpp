/*
 * Connects the batch-file link and remote control to the rest of the program. Register_RemoteLinks
 * enters the communication module's init, start, periodic and shutdown steps into the module
 * registry. Install_RemoteLinks fills hook records with this file's local procedures and with
 * Control window, I/O Control, login, icon-window and editor procedures, and hands them to the
 * batch link, to remote control and to its load and marker parts. The local procedures carry out
 * what a partner asks for: play a macro line, wait for playback, show or close a window by its id
 * name, read an item's value or status, and reload pools, analysis or protocols.
 */
#include "app/RemoteLinks.h"

#include <cstring>

#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/IconWindow.h"
#include "app/Login.h"
#include "app/MainMenus.h"
#include "app/MeasureLinks.h"
#include "app/ModuleRegistry.h"
#include "app/ProtEditLinks.h"
#include "app/SeriesRun.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "display/OsciDialog.h"
#include "analysis/OnlineProcs.h"
#include "platform/Desktop.h"
#include "protocol/ProtProcs.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommIO.h"
#include "remote/QBCommProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "base/Strings.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfProcs.h"
#include "setupwin/SetupDialog.h"
#include "stimulus/PgfSelect.h"
#include "tree/TreeHooks.h"

namespace {

using P = Phase_ModuleRegistry;

bool Activate() {
  // The logo appears only when a batch kind is configured, but Activate_QBComm runs in every case;
  // the step always answers TRUE and is entered with ignoreResult, so it never stops the start
  // sequence.
  if (Settings_Setup.BatchCommKind != 0) ShowLogo_ModuleRegistry("Activating Communication ...");
  Activate_QBComm();
  return true;
}

// One pass of the main loop's filter while batch control is on.
void Periodic() {
  // Nothing is processed unless a batch kind is configured and the link reports itself active.
  if (Settings_Setup.BatchCommKind != 0 && BatchActive_QBComm) Process_QBComm();
}

bool PlayMacro(std::string& text) {
  // The text is cut to one character below the line size and then padded with zeros to the full
  // size, so the buffer handed on always ends in at least one zero.
  std::string line = text.substr(0, kLineSize_BatchComm - 1);
  line.resize(kLineSize_BatchComm, '\0');
  return ExecuteString_MacrosTools(StrVar(line.data(), kLineSize_BatchComm - 1));
}

bool MacroPlaying() { return PlaybackActive_MacrosTools; }

void WaitForMacro() {
  // Runs until playback ends or the run status reaches Quit; the inner loop keeps polling while
  // polling reports work and playback goes on, and then sleeps 10 ms before the next round.
  while (PlaybackActive_MacrosTools && State_StimBase.runStatus < RunStatus::Quit) {
    while (Poll_ModDialogLoop() && PlaybackActive_MacrosTools) {
    }
    WaitForPoll_ModDialogLoop(10);
  }
}

void Alert(std::string_view text) { OK_Alert(StrRef(text)); }

// Takes the first open dialog in the list whose id name matches by EqualCap_Strings; an unknown or
// closed window answers FALSE. Action 0 shows and brings to front, 1 only shows, and any other
// value closes.
bool WindowAction(std::string_view idName, int32_t action) {
  DialogPtr dialog = nullptr;
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d != nullptr && dialog == nullptr; d = d->Next)
    if (d->Open && EqualCap_Strings(StrRef(d->IdName), StrRef(idName))) dialog = d;
  if (dialog == nullptr) return false;
  switch (action) {
    case 0:
      Show_ModDialog(dialog);
      return BringToFront_ModDialog(dialog);
    case 1:
      Show_ModDialog(dialog);
      return true;
    default:
      return Close_ModDialog(dialog);
  }
}

// "Get " and "GetItemStatus " of a dialog item addressed as macros address
// it; its name and its value or status text.
bool GetItem(std::string_view address, bool status, std::string& name, std::string& text) {
  DialogPtr dialog = nullptr;
  ItemValueRecord record;
  // The address is capped at 255 characters before the lookup.
  const std::string line(address.substr(0, 255));
  if (!GetDialogItem_MacrosTools(StrRef(line), 0, dialog, record) || dialog == nullptr || record.ItemIndex < 0)
    return false;
  // The item is updated before it is read, so the answer reflects its current state.
  UpdateItem_ModDialog(dialog, record.ItemIndex);
  const DialogItem& item = *dialog->Items[record.ItemIndex];
  name = StrRef(item.Name).view();
  if (status) {
    // For example, an enabled, hidden, executable item gives " = Enabled, Hidden, Executable".
    text = item.Enabled ? " = Enabled" : " = Disabled";
    text += item.Visible ? ", Visible" : ", Hidden";
    text += item.Executable ? ", Executable" : ", Nonexecutable";
    return true;
  }
  // A bound item's value lives behind ValueRef; otherwise the item's own storage holds it.
  const void* value = item.ValueRef != nullptr ? item.ValueRef : item.OwnValue;
  // Reads at most 255 bytes, stopping at the first zero.
  const auto chars = [&] { return std::string(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), 255)); };
  switch (item.Kind) {
    case ItemKind::Button:
    case ItemKind::Switch:
    case ItemKind::RadioButton:
    case ItemKind::CheckBox:
    case ItemKind::FramedBool:
    case ItemKind::Pane:
      text = *static_cast<const bool*>(value) ? "TRUE" : "FALSE";
      break;
    case ItemKind::MultiCheck: {
      const uint16_t set = *static_cast<const uint16_t*>(value);
      // Digits outside 1 to 16 mean 16; bits are written from the highest shown one down, so a set
      // of 5 with 4 digits gives "0101".
      const int32_t digits = item.Digits >= 1 && item.Digits <= 16 ? item.Digits : 16;
      text.clear();
      for (int32_t bit = digits - 1; bit >= 0; --bit) text += (set >> bit) & 1 ? '1' : '0';
      break;
    }
    case ItemKind::Text:
    case ItemKind::FramedText:
    case ItemKind::EditText:
      text = chars();
      break;
    default:
      // A drag2 item answers the value it shows, as every other kind.
      text = item.ValueType == ItemValueType::String ? chars() : std::string(StrRef(item.Text).view());
  }
  return true;
}

// Counts as running only while the state is positive and a test kind is configured.
bool TestZuzevRunning() { return TestZuzevState_ControlDialog > 0 && Settings_Setup.TestZuzevKind != 0; }

void BeginSeqScroll() {
  DoBeginSeqScroll_PgfSelect();
  UpdatePGFPool_ControlDialog();
}

void ToOsci() {
  if (Dialog_OsciDialog.Open) BringToFront_ModDialog(&Dialog_OsciDialog);
}

uint16_t DigitalIn() { return DigitalIn_IOControls; }

// The pools a partner names: loaded from the configured path as the
// windows' own loads do, the Control window's pool buttons following.
bool LoadPgf() {
  // The pool globals are copied into the scope and view records, the load may move them, and they
  // are written back afterwards so the scroll offsets, active indices and checking flag follow the
  // load; the reply text is discarded.
  PgfScope scope = PoolScope_PgfProcs(CheckingEnabled_PgfBase);
  scope.firstCheck = FirstCheck_PgfBase;
  PgfView view;
  view.seqOffset = SeqScrollOffset_PgfBase;
  view.seqActive = ActiveSeqIndex_PgfBase;
  view.chnActive = ActiveChnIndex_PgfBase;
  view.chnOffset = ChnScrollOffset_PgfBase;
  view.segOffset = SegScrollOffset_PgfBase;
  char reply[64] = {};
  const bool loaded = LoadNew_PgfProcs(scope, view, StrVar(reply));
  SeqScrollOffset_PgfBase = view.seqOffset;
  ActiveSeqIndex_PgfBase = view.seqActive;
  ActiveChnIndex_PgfBase = view.chnActive;
  ChnScrollOffset_PgfBase = view.chnOffset;
  SegScrollOffset_PgfBase = view.segOffset;
  CheckingEnabled_PgfBase = scope.checking;
  UpdatePGFPool_ControlDialog();
  return loaded;
}

bool LoadOnline() {
  // The file the partner named is loaded, not the default analysis of a
  // configuration never stored.
  const bool neverStored = Settings_Setup.NeverStored;
  // The flag is cleared only for this load and restored afterwards, whatever the load's result.
  Settings_Setup.NeverStored = false;
  const bool loaded = Load_OnlineProcs(false);
  Settings_Setup.NeverStored = neverStored;
  return loaded;
}

bool LoadProtocols() {
  // The protocol pool buttons and the editor are refreshed even when the load fails.
  const bool loaded = Load_ProtProcs(false, false);
  UpdateProtocolPool_ControlDialog(true);
  Refresh_ProtEditLinks();
  return loaded;
}

}  // namespace

void Register_RemoteLinks() {
  // The places order this file's steps among the other modules: second init at 56, start step at
  // 360, periodic step just after the remote slot, shutdown at 5.
  AddProc_ModuleRegistry(P::InitSecond, 56, "InitModules_QBComm", InitModules_QBComm);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = 36 * 10;
  step.name = "Activate_QBComm";
  step.step = Activate;
  step.ignoreResult = true;
  Add_ModuleRegistry(step);
  AddProc_ModuleRegistry(P::Periodic, kPeriodicRemote_ModuleRegistry + 1, "Process_QBComm", Periodic);
  AddProc_ModuleRegistry(P::Shutdown, 5, "Close_QBComm", Close_QBComm);
}

void Install_RemoteLinks() {
  Hooks_BatchComm link{};
  link.now = ProgramTime_SeriesRun;
  link.beep = Beep_Alert;
  link.alert = Alert;
  link.playMacro = PlayMacro;
  link.macroPlaying = MacroPlaying;
  link.waitForMacro = WaitForMacro;
  link.windowAction = WindowAction;
  link.getItem = GetItem;
  InstallHooks_BatchComm(link);
  Hooks_QBComm remote{};
  remote.waitingForTrigger = [] { return WaitingForTrigger_ControlDialog; };
  remote.activityRunning = ActivityRunning_ControlDialog;
  remote.testZuzevRunning = TestZuzevRunning;
  remote.locked = IsLocked_Login;
  remote.auditMode = IsGLP_Login;
  remote.restartInactivity = UpdateInactivityTimer_Login;
  remote.quit = Terminate_MainMenus;
  remote.exitSetupDialog = [] { ExitDialog_SetupDialog(); };
  remote.beginSeqScroll = BeginSeqScroll;
  remote.toOsci = ToOsci;
  remote.hardwareAccess = SetHardwareAccess_ControlDialog;
  remote.valueChanged = UpdateValue_IOControls;
  remote.pgfChanged = UpdatePGFPool_ControlDialog;
  remote.protocolChanged = [] { UpdateProtocolPool_ControlDialog(true); };
  remote.digitalIn = DigitalIn;
  remote.breakRun = SetBreak_ControlDialog;
  // Hides or restores only when the request differs from the present state, so repeating a request
  // does nothing.
  remote.allWindows = [](bool show) {
    if (show && WindowsHidden_IconWindow) RestoreAll_IconWindow();
    else if (!show && !WindowsHidden_IconWindow) HideAll_IconWindow();
  };
  remote.lockIn = LockInValues_MeasureLinks;
  InstallHooks_QBComm(remote);
  LoadHooks_QBCommIO loads{};
  // The editor is made at start and stays; it is open to the user while shown.
  loads.pgfWindowOpen = [] { return Dialog_PgfDialog.Open && Dialog_PgfDialog.Visible; };
  loads.loadPgf = LoadPgf;
  loads.loadOnline = LoadOnline;
  loads.loadProtocols = LoadProtocols;
  InstallLoadHooks_QBCommIO(loads);
  MarkerHooks_QBCommProcs markers{};
  markers.solutionsShown = [] { UpdateSolutions_IOControls(false, false); };
  InstallMarkerHooks_QBCommProcs(markers);
  // The opened file's path reaches the remote side as a string view together with its modify flag.
  InstallFileOpened_TreeHooks([](StrRef path, bool modify) { FileOpened_QBCommIO(path.view(), modify); });
}
