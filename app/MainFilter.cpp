#include "app/MainFilter.h"

#include <algorithm>

#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/Login.h"
#include "app/MainMenus.h"
#include "app/ModuleRegistry.h"
#include "app/StartUp.h"
#include "app/WindowSwitch.h"
#include "base/LogUtil.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/HelpDialog.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialogLoop.h"
#include "display/OsciDialog.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtRun.h"
#include "remote/QBComm.h"
#include "remote/QBCommProcs.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

namespace {

constexpr uint8_t kEscape = 27;

void Trace(const char* step) { TraceLine_ModuleRegistry(Phase_ModuleRegistry::Filter, step); }

// Traces a pass from its beginning to whichever return ends it.
struct PassTrace {
  explicit PassTrace(bool mainLoop) { Trace(mainLoop ? kPass_MainFilter : kNestedPass_MainFilter); }
  ~PassTrace() { Trace(kPassEnd_MainFilter); }
  PassTrace(const PassTrace&) = delete;
  PassTrace& operator=(const PassTrace&) = delete;
};

// The user's close box: the program's quit request, which may ask.
void Quit() {
  if (QuitProc_MacEnv) QuitProc_MacEnv();
}

bool IsNotebookWindow(int32_t window) {
  const TerminalHandle notebook = InstalledHooks_ModDialog().notebookTerminal();
  return window != 0 && notebook != nullptr && OfWindow_ANSITerm(window) == notebook;
}

// The screen shown while the program sleeps must hold the output written
// during this poll, scrolled to its end as every event would leave it.
void SleepUntilInput() {
  if (Written_TermIO) InstalledHooks_ModDialog().notebookUpdate();
  // A held button drags only while the loop keeps polling.
  if (Button_Desktop()) return;
  int64_t wait = kCaretBlinkMillis;
  const int64_t quitAt = QuitTime_MacEnv();
  if (quitAt >= 0) wait = std::clamp<int64_t>(quitAt - Now_Desktop(), 0, wait);
  // A running protocol or series wakes the loop when its next step is due.
  wait = std::min(wait, WaitHint_ProtRun());
  // The batch link's next poll is due.
  wait = std::min(wait, WaitHint_QBComm());
  // Item drawings a window deferred are shown within a frame.
  if (DrawsPending_ModDialogLoop()) wait = std::min<int64_t>(wait, 40);
  WaitForInput_Desktop(wait);
}

bool UserInput(EventCode code) { return (code >= kEvCharacter && code <= kEvDrag) || code == kEvMenu; }

// Escape closes the active dialog when it is not front-only and its hide
// procedure agrees; otherwise the key reaches the dialog. The Control
// window, the program's main window, then comes forward when it is shown.
void Escape(DialogPtr dialog, EventCode& code) {
  if (dialog == nullptr || dialog->FrontOnly) return;
  if (dialog->Handlers.HideProc == nullptr || !dialog->Handlers.HideProc(0)) return;
  if (dialog->Handlers.DeactivateProc) dialog->Handlers.DeactivateProc();
  dialog->InFront = false;
  dialog->Activated = false;
  code = kEvConsumed;
  if (!Dialog_ControlDialog.Open || !Dialog_ControlDialog.Visible) return;
  Trace("BringToFront_ModDialog");
  BringToFront_ModDialog(&Dialog_ControlDialog);
}

// The amplifier's and the other devices' tasks run here as well while the
// user's actions are recorded and carried out, so a recorded action sees
// the devices as the user saw them.
bool RecordingCase() {
  return !PlaybackActive_MacrosTools && RecordingActive_MacrosTools && ExecuteWhileRecord_MacrosTools;
}

}  // namespace

void MainEventFilter_5(TerminalHandle terminal, DialogPtr dialog, EventCode& code, uint8_t& character,
                       ModifierSet& modifiers, bool mainLoop) {
  const PassTrace pass(mainLoop);
  Trace("TimerTick_ControlDialog");
  TimerTick_ControlDialog();
  // Until the amplifier's monitor exists the main loop keeps the I/O
  // Control window current; it draws only what changed.
  Refresh_IOControls();
  PollSignals_MacEnv();
  if (!Terminated_MacEnv && QuitTimePassed_MacEnv()) QuitUnasked_MainMenus();
  if (Terminated_MacEnv) {
    if (code != kEvNone) code = kEvConsumed;
    return;
  }
  // The menu command ran while its event was fetched. Until the Notebook is
  // brought up to date, its output stands where the terminal put it (at the
  // bottom, scrolled), not where the Notebook's text is shown; the Notebook's
  // own events do this themselves, those of other windows in front do not.
  if (code == kEvMenu && Written_TermIO) InstalledHooks_ModDialog().notebookUpdate();
  if (code == kEvClose && IsNotebookWindow(ActiveWindow_ANSITerm())) {
    Quit();
    code = kEvConsumed;
    return;
  }

  Trace("HandleHelp_HelpDialog");
  HandleHelp_HelpDialog(code, character, modifiers);
  if (mainLoop) {
    if (RecordingCase()) RunRecording_ModuleRegistry();
    Trace("ResetRelativeItem_MacrosTools");
    ResetRelativeItem_MacrosTools();
  }
  const bool audit = State_StimBase.glp;
  if (audit && ((code >= kEvCharacter && code <= kEvDrag) || (code >= kEvMoved && code <= kEvMenu)))
    UpdateInactivityTimer_Login();
  // A partner's lock never outlasts the person's wish: the unlock key ends it.
  if (UserActionsDisabled_QBCommProcs() && IsUnlockKey_QBCommProcs(code, character, modifiers)) {
    UnlockUserActions_QBCommProcs();
    WriteLine_TermIO("User actions enabled again from the keyboard.");
    code = kEvConsumed;
  }
  if ((!State_StimBase.dialogsAllowed || (audit && IsLocked_Login())) && UserInput(code)) code = kEvConsumed;
  if (code == kEvCharacter && character == kEscape) {
    if (mainLoop) Escape(dialog, code);
  } else if (code >= kEvF1 + 4 && code <= kEvF15) {
    Trace("ExecFunctionKey_WindowSwitch");
    ExecFunctionKey_WindowSwitch(code);
  } else if ((code == kEvActivate || code == kEvFrontClick) && dialog != nullptr) {
    Trace("DeactivateNotebook_WindowSwitch");
    DeactivateNotebook_WindowSwitch();
  } else if (code == kEvMenu) {
    Trace("CursorsOff_OsciDialog");
    CursorsOff_OsciDialog();
  }
  // Remote control's poll and the audit check, then the device tasks (which
  // wait while a protocol's Command event plays its text) and those that
  // always run.
  RunPeriodic_ModuleRegistry(!MacroRunning_ProtMacros());

  if (code != kEvNone || !mainLoop) return;
  if (InputExhausted_MacEnv()) {
    WriteToLog_LogUtil("No more input");
    RunReport_StartUp.inputRanOut = true;
    QuitUnasked_MainMenus();
    return;
  }
  // A modal poll hands over its own dialog's terminal: its caller's work
  // (hardware that is being waited for) runs on every pass and must not wait.
  if (terminal == ActiveTerminal_5) SleepUntilInput();
}
