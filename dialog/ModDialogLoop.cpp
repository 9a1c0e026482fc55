#include "dialog/ModDialogLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Bytes.h"
#include "base/LogUtil.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/Backend.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

TerminalHandle ActiveTerminal_5 = nullptr;
DialogPtr ActiveDialogPtr_6 = &RootDialog_ModDialogTools;
double PollIncrement_4 = 0.1;
double PollTime_3 = 0;
bool DoProtocol_2 = false;
bool AllowAsyncUpdates_ModDialogLoop = true;

namespace {

bool IsOpen(DialogPtr d) { return d && d->Open; }

// The polls are paced on the desktop's clock, on which the loops between
// them sleep, so that a virtual clock paces them as a real one would.
double PollClock() { return IsOpen_Desktop() ? double(Now_Desktop()) / 1000.0 : GetTime_RealTime(); }

// A poll time further ahead than one increment was set on the other clock
// (or before the desktop's clock started again): the poll is due.
void DrawPending(DialogPtr dialog) { DrawPending_ModDialog(dialog, false, PollClock()); }

bool PollDue(double now) { return now >= PollTime_3 || PollTime_3 - now > PollIncrement_4; }

TerminalHandle NotebookTerminal() { return InstalledHooks_ModDialog().notebookTerminal(); }

bool IsLiveTerminal(TerminalHandle t) {
  if (!t) return false;
  if (t == NotebookTerminal()) return true;
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next)
    if (d->Terminal == t) return true;
  return false;
}

// A closed dialog's terminal is freed with it; reading through it would use
// freed memory. Until an activate event names a new active window, events are
// read through the front window's terminal (or any open dialog's).
TerminalHandle ReadingTerminal() {
  if (IsLiveTerminal(ActiveTerminal_5)) return ActiveTerminal_5;
  TerminalHandle front = nullptr;
  if (DialogPtr d = MacWindowToDialogPtr_ModDialogTools(FrontWindow_Desktop()))
    front = d->Terminal;
  else if (FrontWindow_Desktop() != 0 && OfWindow_ANSITerm(FrontWindow_Desktop()) == NotebookTerminal())
    front = NotebookTerminal();
  if (!front && RootDialog_ModDialogTools.Next) front = RootDialog_ModDialogTools.Next->Terminal;
  ActiveTerminal_5 = front;
  return front;
}

// Without any terminal there is nothing to wait on; the loop sleeps a tick
// so that it never spins.
void IdleWithoutTerminal() {
  const Backend* backend = Backend_Desktop();
  if (backend && (backend->capabilities() & kCapVirtualClock) != 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 60));
}

void Log(StrRef a, StrRef b) {
  if (!DoProtocol_2) return;
  WriteString_TermIO(a);
  WriteString_TermIO(b);
  WriteLn_TermIO();
}

void UpdateOneDialog(DialogPtr d) { Update_ModDialog(d); }

// A modal dialog takes its cancelling answer, the one that changes nothing,
// once the program was told to end, and leaves the quit to the main loop.
// A modal dialog that only waits for its person is also ended by a headless
// run's script that has run out, after a pass that brought nothing (the
// filter may answer for the user). A modal poll is not: its procedure works
// and makes progress without input, and the program's filter it calls quits
// when the input has run out.
bool CancelFor(DialogPtr dialog, bool reason, const char* why) {
  if (!reason) return false;
  dialog->Done = dialog->Cancelled = true;
  const std::string line = std::string(dialog->Name) + " -> Cancel (" + why + ")";
  WriteToLog_LogUtil(StrRef(std::string_view(line)));
  return true;
}

// The item executes as a click on it would.
void PressItem(int32_t item, bool) { ExecuteItem_71(item, 0, 0, 0, false, true, Point{0, 0}); }

// A modal dialog no scripted key will reach any more takes the script's
// next answer, as an alert would: the item it names is pressed. A script
// cannot time a key to a dialog that opens after a long test on the virtual
// clock (a key due earlier went to whatever ran then), but it can queue its
// answers. False when no answer is queued.
bool PressAnswer(DialogPtr dialog) {
  if (PendingAnswers_Responder() == 0) return false;
  ModalQuestion question;
  question.texts.emplace_back(dialog->Name);
  ModalAnswer answer;
  if (!Ask_Responder(question, answer)) return false;
  WriteAnswerToLog_LogUtil(question.texts, "item " + std::to_string(answer.item));
  ForOneDo_ModDialog(dialog, answer.item, PressItem, false);
  return true;
}

// A modal pass that took no event waits for input until the next poll is due
// rather than polling again at once; the program's filter may have slept
// already, the poll is then due and nothing more is waited.
void WaitAfterIdlePass() {
  const double now = PollClock();
  if (PollDue(now)) return;
  WaitForInput_Desktop(std::max<int64_t>(int64_t(std::ceil((PollTime_3 - now) * 1000.0)), 1));
}

}  // namespace

void InitModule_23() {
  ActiveTerminal_5 = nullptr;
  ActiveDialogPtr_6 = &RootDialog_ModDialogTools;
  PollIncrement_4 = 0.1;
  PollTime_3 = 0;
  DoProtocol_2 = false;
  AllowAsyncUpdates_ModDialogLoop = true;
  DefaultLoopProc_ModDialogTools = CallGlobalFilter_ModDialogLoop;
}

void InitAllModules_ModDialogLoop() {
  InitModule_23();
  InitModule_Bytes();
  InitModule_ModDialog();
  InstalledHooks_ModDialog().initModules();
}

void ShutAllModules_ModDialogLoop() {
  const Hooks_ModDialog& hooks = InstalledHooks_ModDialog();
  if (hooks.recordingActive()) hooks.stopRecording();
  while (RootDialog_ModDialogTools.Next) Shutdown_ModDialog(*RootDialog_ModDialogTools.Next);
  hooks.shutModules();
}

void GetEventWindow_20(TerminalHandle& terminal, DialogPtr& dialog) {
  dialog = nullptr;
  const int32_t window = ActiveWindow_ANSITerm();
  if (window == 0) return;
  if (DialogPtr d = MacWindowToDialogPtr_ModDialogTools(window)) {
    dialog = d;
    terminal = d->Terminal;
    return;
  }
  TerminalHandle notebook = NotebookTerminal();
  if (notebook && OfWindow_ANSITerm(window) == notebook) terminal = notebook;
}

void DeactivateWindow_19(TerminalHandle terminal, DialogPtr dialog) {
  if (terminal && terminal == NotebookTerminal()) {
    InstalledHooks_ModDialog().notebookDeactivate();
    return;
  }
  if (!IsOpen(dialog) || !dialog->Activated) return;
  if (!gInBackground_MacEnv) {
    dialog->Activated = dialog->InFront = false;
    DialogPtr saved = DialogPtr_ModDialog;
    DialogPtr_ModDialog = dialog;
    dialog->Handlers.DeactivateProc();
    DialogPtr_ModDialog = saved;
  }
  if (dialog->Open && dialog->ContentsShown) ResizeIcon_ModDialogTools(dialog, 0, false);
}

bool DoPoll_ModDialogLoop(bool mainLoop) {
  PollTime_3 = PollClock() + PollIncrement_4;
  TerminalHandle reading = ReadingTerminal();
  TerminalHandle terminal = ActiveTerminal_5;
  DialogPtr dialog = IsOpen(ActiveDialogPtr_6) ? ActiveDialogPtr_6 : nullptr;
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  bool got = false;
  if (reading)
    got = NextEvent_ANSITerm(reading, code, character, modifiers);
  else
    IdleWithoutTerminal();
  if (got) {
    if (DoProtocol_2) InstalledHooks_ModDialog().writeKey(code, character, modifiers);
    switch (code) {
      case kEvDeactivate:
        GetEventWindow_20(terminal, dialog);
        DeactivateWindow_19(terminal, dialog);
        break;
      case kEvActivate:
        GetEventWindow_20(terminal, dialog);
        if (terminal != ActiveTerminal_5)
          DeactivateWindow_19(ActiveTerminal_5, IsOpen(ActiveDialogPtr_6) ? ActiveDialogPtr_6 : nullptr);
        ActiveTerminal_5 = terminal;
        ActiveDialogPtr_6 = dialog;
        if (IsOpen(dialog) && dialog->Packed) {
          UpdateWindowPosition_ModDialogUt(dialog);
          Unpack_ModDialog(dialog);
        }
        break;
      case kEvFrontClick: {
        DialogPtr active = IsOpen(ActiveDialogPtr_6) ? ActiveDialogPtr_6 : nullptr;
        if (active && active->Visible && active->FrontOnly && active->InFront) {
          // The terminal layer has already raised the clicked window; the
          // front-only dialog takes the front back.
          code = kEvConsumed;
          BringToFront_ModWindow(active->Window);
          terminal = ActiveTerminal_5;
          dialog = active;
        } else {
          GetEventWindow_20(terminal, dialog);
          DeactivateWindow_19(ActiveTerminal_5, active);
          ActiveTerminal_5 = terminal;
          ActiveDialogPtr_6 = dialog;
        }
        break;
      }
      case kEvUpdate:
      case kEvMoved:
      case kEvCollapsed:
      case kEvResized:
        GetEventWindow_20(terminal, dialog);
        break;
      case kEvClose:
        GetEventWindow_20(terminal, dialog);
        DeactivateWindow_19(terminal, dialog);
        break;
      default:
        break;
    }
  }
  if (Terminated_MacEnv) return false;

  DialogPtr active = IsOpen(ActiveDialogPtr_6) ? ActiveDialogPtr_6 : nullptr;
  GlobalEventFilter_ModDialog(ActiveTerminal_5, active, code, character, modifiers, mainLoop);

  TerminalHandle notebook = NotebookTerminal();
  if (notebook && terminal == notebook) {
    InstalledHooks_ModDialog().notebookProcessEvent(code, character, modifiers);
  } else if (IsOpen(dialog)) {
    DialogPtr_ModDialog = dialog;
    dialog->Handlers.BeforeEventProc(code, character, modifiers);
    if (code >= 2 && !Process_ModDialog(dialog, code, character, modifiers, UpdateBackground_ModDialogLoop)) {
      DialogPtr_ModDialog = dialog;
      dialog->Handlers.EventNotProcessedProc(code, character, modifiers);
    }
    DialogPtr_ModDialog = dialog;
    dialog->Handlers.AfterEventProc(code, character, modifiers);
  }
  if (got && code == kEvClose && dialog == ActiveDialogPtr_6 && !IsOpen(dialog)) {
    ActiveDialogPtr_6 = nullptr;
    ActiveTerminal_5 = nullptr;
  }
  ForAllDo_ModDialogLoop(DrawPending);
  ForAllDo_ModDialogLoop(ConditionalUpdate_ModDialogTools);
  return got;
}

void Execute_ModDialogLoop(TerminalHandle terminal, DialogPtr dialog, FilterProc_ModDialog filter, bool& done) {
  UserEventFilter_ModDialogTools = filter ? filter : NoFilterProc_ModDialogUt;
  ActiveTerminal_5 = terminal;
  ActiveDialogPtr_6 = dialog;
  DoProtocol_2 = InstalledHooks_ModDialog().existsTellTaleFile(StrRef("WriteKey.On"));
  InstalledHooks_ModDialog().hideLogo();
  if (dialog) BringToFront_ModDialog(dialog);
  do {
    DoPoll_ModDialogLoop(true);
  } while (!done && !Terminated_MacEnv);
}

bool Poll_ModDialogLoop() {
  if (!PollDue(PollClock())) return false;
  TerminalHandle reading = ReadingTerminal();
  if (reading && Poll_ANSITerm(reading)) return DoPoll_ModDialogLoop(false);
  CallGlobalFilter_ModDialogLoop(0);
  return false;
}

void WaitForPoll_ModDialogLoop(int64_t maxMillis) {
  const double now = PollClock();
  int64_t wait = maxMillis;
  if (!PollDue(now)) wait = std::min<int64_t>(wait, int64_t(std::ceil((PollTime_3 - now) * 1000.0)));
  // An event the dialogs leave for their next poll would end a wait for
  // input at once, over and over until that poll: sleep past it instead.
  if (WaitForInput_Desktop(std::max<int64_t>(wait, 1))) Sleep_Desktop(std::max<int64_t>(wait, 1));
}

void CallGlobalFilter_ModDialogLoop(int32_t) {
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  GlobalEventFilter_ModDialog(ActiveTerminal_5, IsOpen(ActiveDialogPtr_6) ? ActiveDialogPtr_6 : nullptr, code,
                              character, modifiers, false);
}

void ModalDialog_ModDialogLoop(DialogPtr dialog, bool& done) {
  if (!IsOpen(dialog)) return;
  TerminalHandle savedTerminal = ActiveTerminal_5;
  DialogPtr savedDialog = ActiveDialogPtr_6;
  ActiveDialogPtr_6 = dialog;
  ActiveTerminal_5 = dialog->Terminal;
  InstalledHooks_ModDialog().hideLogo();
  BringToFront_ModDialog(dialog);
  const auto open = [&] { return dialog->Open && !dialog->Done && !done; };
  while (open() && !CancelFor(dialog, TerminationRequested_MacEnv(), "program ended")) {
    const bool got = DoPoll_ModDialogLoop(true);
    if (!open()) break;
    const bool exhausted = !got && InputExhausted_MacEnv();
    if (exhausted && PressAnswer(dialog)) continue;
    if (CancelFor(dialog, exhausted, "no more input")) break;
    if (!got) WaitAfterIdlePass();
  }
  ActiveTerminal_5 = savedTerminal;
  ActiveDialogPtr_6 = savedDialog;
}

void ModalPoll_ModDialogLoop(DialogPtr dialog, Proc_ModDialog procedure, bool callFilter) {
  if (!IsOpen(dialog)) return;
  dialog->Done = dialog->Cancelled = false;
  Update_ModDialog(dialog);
  for (;;) {
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    if (dialog->Open && NextEvent_ANSITerm(dialog->Terminal, code, character, modifiers))
      Process_ModDialog(dialog, code, character, modifiers, UpdateBackground_ModDialogLoop);
    if (CancelFor(dialog, TerminationRequested_MacEnv(), "program ended")) break;
    if (procedure) procedure();
    if (!dialog->Open || dialog->Done) break;
    if (callFilter) GlobalEventFilter_ModDialog(dialog->Terminal, dialog, code, character, modifiers, true);
  }
}

void SetPollIncrement_ModDialogLoop(double seconds) {
  PollIncrement_4 = seconds;
  PollTime_3 = PollClock() + seconds;
}

void FlagShutdown_22(DialogPtr dialog) {
  if (!dialog) return;
  dialog->Done = true;
  dialog->Cancelled = true;
}

void Terminate_ModDialogLoop() {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) FlagShutdown_22(d);
  Terminate_MacEnv();
}

bool DoUpdateKnownWindow_18(int32_t window) {
  if (window == 0) return false;
  if (DialogPtr d = MacWindowToDialogPtr_ModDialogTools(window)) {
    std::vector<Rect> area;
    AcceptUpdate_Desktop(window, area);
    Update_ModDialog(d);
    Log("ProcUpdate: ", d->Name);
    return true;
  }
  TerminalHandle notebook = NotebookTerminal();
  if (notebook && OfWindow_ANSITerm(window) == notebook) {
    std::vector<Rect> area;
    AcceptUpdate_Desktop(window, area);
    InstalledHooks_ModDialog().notebookUpdate();
    Log("ProcUpdate: ", "Notebook");
    return false;
  }
  if (TerminalHandle t = OfWindow_ANSITerm(window)) {
    std::vector<Rect> area;
    AcceptUpdate_Desktop(window, area);
    Update_ANSITerm(t);
    if (DoProtocol_2) {
      WriteString_TermIO("ProcUpdate (ANSI)    wind:");
      WriteInt_TermIO(window, 0);
      WriteLn_TermIO();
    }
    return true;
  }
  if (window == LogoWindowPtr_MacEnv) {
    std::vector<Rect> area;
    AcceptUpdate_Desktop(window, area);
    UpdateLogo_MacEnv();
    Log("ProcUpdate: Logo", "");
    return true;
  }
  return false;
}

bool UpdateKnownWindow_ModDialogLoop(int32_t window) {
  return AllowAsyncUpdates_ModDialogLoop && DoUpdateKnownWindow_18(window);
}

void ServeUpdates_ModDialogLoop() {
  std::vector<Rect> area;
  for (int32_t window = NextWindow_Desktop(0); window != 0; window = NextWindow_Desktop(window)) {
    if (IsVisible_Desktop(window) && UpdateRegion_Desktop(window, area) == kDesktopOk && !area.empty()) {
      UpdateKnownWindow_ModDialogLoop(window);
    }
  }
}

void UpdateBackground_ModDialogLoop() { DoUpdateKnownWindow_18(ActiveWindow_ANSITerm()); }

void ForAllDo_ModDialogLoop(DialogProc_ModDialog proc) { ForAllDo_ModDialogTools(proc); }

bool DrawsPending_ModDialogLoop() {
  static bool pending = false;
  pending = false;
  ForAllDo_ModDialogLoop([](DialogPtr d) { pending = pending || (d != nullptr && d->PendingDraws != 0); });
  return pending;
}

void UpdateAll_ModDialogLoop() {
  ForAllDo_ModDialogLoop(UpdateOneDialog);
  DialogState state;
  if (GetState_ModDialogTools(state, DialogPtr_ModDialog)) {
    InstalledHooks_ModDialog().notebookUpdate();
    ResetState_ModDialogTools(state);
  }
}

bool ForceActive_ModDialogLoop(DialogPtr dialog) {
  if (!BringToFront_ModDialog(dialog) || !IsOpen(dialog)) return false;
  DeactivateWindow_19(ActiveTerminal_5, IsOpen(ActiveDialogPtr_6) ? ActiveDialogPtr_6 : nullptr);
  ActiveDialogPtr_6 = dialog;
  ActiveTerminal_5 = dialog->Terminal;
  if (dialog->Packed) Unpack_ModDialog(dialog);
  ResizeIcon_ModDialogTools(dialog, 0, true);
  if (!dialog->Activated) {
    DialogPtr saved = DialogPtr_ModDialog;
    DialogPtr_ModDialog = dialog;
    dialog->Handlers.ActivateProc();
    DialogPtr_ModDialog = saved;
  }
  dialog->Activated = dialog->InFront = true;
  return true;
}

bool WindowNameToDialogPtr_ModDialogLoop(StrRef name, DialogPtr& dialog) {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) {
    if (EqualCap_Strings(name, d->Name)) {
      dialog = d;
      return true;
    }
  }
  dialog = nullptr;
  return false;
}

void CloseFrontWindow_ModDialogLoop() {
  DialogPtr front = nullptr;
  if (FrontDialog_ModDialog(front)) {
    Close_ModDialog(front);
    return;
  }
  TerminalHandle notebook = NotebookTerminal();
  if (notebook && OfWindow_ANSITerm(FrontWindow_Desktop()) == notebook) InstalledHooks_ModDialog().notebookClose();
}
