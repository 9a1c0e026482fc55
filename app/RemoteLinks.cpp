#include "app/RemoteLinks.h"

#include <cstring>

#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/Login.h"
#include "app/MainMenus.h"
#include "app/ModuleRegistry.h"
#include "app/SeriesRun.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "display/OsciDialog.h"
#include "platform/Desktop.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "base/Strings.h"
#include "stimulus/PgfSelect.h"

namespace {

using P = Phase_ModuleRegistry;

bool Activate() {
  Activate_QBComm();
  return true;
}

// One pass of the main loop's filter while batch control is on.
void Periodic() {
  if (Settings_Setup.BatchCommKind != 0 && BatchActive_QBComm) Process_QBComm();
}

bool PlayMacro(std::string& text) {
  std::string line = text.substr(0, kLineSize_BatchComm - 1);
  line.resize(kLineSize_BatchComm, '\0');
  return ExecuteString_MacrosTools(StrVar(line.data(), kLineSize_BatchComm - 1));
}

bool MacroPlaying() { return PlaybackActive_MacrosTools; }

void WaitForMacro() {
  while (PlaybackActive_MacrosTools && State_StimBase.runStatus < RunStatus::Quit) {
    while (Poll_ModDialogLoop() && PlaybackActive_MacrosTools) {
    }
    WaitForInput_Desktop(10);
  }
}

void Alert(std::string_view text) { OK_Alert(StrRef(text)); }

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

bool TestZuzevRunning() { return TestZuzevState_ControlDialog > 0 && Settings_Setup.TestZuzevKind != 0; }

void BeginSeqScroll() {
  DoBeginSeqScroll_PgfSelect();
  UpdatePGFPool_ControlDialog();
}

void ToOsci() {
  if (Dialog_OsciDialog.Open) BringToFront_ModDialog(&Dialog_OsciDialog);
}

// The Control window takes or releases the acquisition interface by this
// flag; the release and retake of the interface itself belong to it.
void HardwareAccess(bool open) { HardwareAccessOpen_ControlDialog = open; }

uint16_t DigitalIn() { return DigitalIn_IOControls; }

}  // namespace

void Register_RemoteLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 56, "InitModules_QBComm", InitModules_QBComm);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = 42 * 10;
  step.name = "Activate_QBComm";
  step.step = Activate;
  step.ignoreResult = true;
  Add_ModuleRegistry(step);
  AddProc_ModuleRegistry(P::Periodic, kPeriodicAlways_ModuleRegistry + 2, "Process_QBComm", Periodic);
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
  InstallHooks_BatchComm(link);
  Hooks_QBComm remote{};
  remote.waitingForTrigger = [] { return WaitingForTrigger_ControlDialog; };
  remote.activityRunning = ActivityRunning_ControlDialog;
  remote.testZuzevRunning = TestZuzevRunning;
  remote.locked = IsLocked_Login;
  remote.auditMode = IsGLP_Login;
  remote.restartInactivity = UpdateInactivityTimer_Login;
  remote.quit = Terminate_MainMenus;
  remote.beginSeqScroll = BeginSeqScroll;
  remote.toOsci = ToOsci;
  remote.hardwareAccess = HardwareAccess;
  remote.valueChanged = UpdateValue_IOControls;
  remote.pgfChanged = UpdatePGFPool_ControlDialog;
  remote.digitalIn = DigitalIn;
  InstallHooks_QBComm(remote);
}
