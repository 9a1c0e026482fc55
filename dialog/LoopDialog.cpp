/*
 * Runs a modal progress window with a Start switch, an Abort button and two text lines. All of its
 * state lives in file-level variables, and Show_LoopDialog shuts down any window left open before
 * building a new one. Show_LoopDialog stores the caller's procedures and texts, builds the record
 * through Build and Fill, then hands control to the modal loop, which calls Poll on every turn.
 * Poll blinks one line, asks the done procedure whether to finish and runs the loop procedure. A
 * click on the switch reaches StartOrStop, which starts or stops the work; Abort and a refused
 * start both end the dialog as cancelled.
 */
#include "dialog/LoopDialog.h"

#include <string>

#include "base/RealTime.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIBase.h"
#include "shell/Alert.h"
#include "shell/Graphics.h"
#include "shell/Mouse.h"

namespace {

// Item numbers start at 1 and kItems equals the last one, kMessage, so items is sized kItems + 1
// for indexes 1 to kItems to fit.
enum : int32_t { kStart = 1, kAbort, kSelect, kMessage, kItems = kMessage };

// Seconds between inversions of the blinking line: about three times a second while running, every
// two seconds while idle.
constexpr double kRunningBlink = 0.333;
constexpr double kIdleBlink = 2.0;
constexpr uint8_t kBold = 1;
constexpr uint8_t kCentred = 1;

DialogRecord D;
DialogItemPtr items[kItems + 1];
// Build binds this to the Start switch, and StartOrStop reads it as the state to go to: 1 means
// start, 0 means stop.
uint8_t running = 0;
// Set when a text changed on the line that is blinking; Blink redraws that line before inverting
// it again, so the new text shows at the next blink.
bool updatePending = false;
double nextBlink = 0;
char message[128] = "";
bool beepWhileIdle = false;

StartProc_LoopDialog startProc = nullptr;
StopProc_LoopDialog stopProc = nullptr;
AbortProc_LoopDialog abortProc = nullptr;
DoneProc_LoopDialog doneProc = nullptr;
LoopProc_LoopDialog loopProc = nullptr;
std::string waitingText, selectText, startCaption, abortCaption, idleMessage, runningMessage;

double DefaultClock() { return GetTime_RealTime(); }
// Replaceable through InstallClock_LoopDialog; Poll reads it once per turn.
double (*clock)() = DefaultClock;

void SetText(int32_t item, const std::string& text) {
  // Items that Define skipped keep kind NotKnown, so their text is never set.
  if (D.Items && D.Items[item] && D.Items[item]->Kind != ItemKind::NotKnown) Assign_Strings(D.Items[item]->Text, StrRef(std::string_view(text)));
}

// An item without caption or text stays undefined and invisible; a message
// line exists when either of its two texts is given.
void Define(int32_t item, ItemKind kind, const char* name, const std::string& text, int32_t x, int32_t y,
            int32_t width) {
  if (text.empty()) return;
  FillItemField_ModDialogUt(D, item, kind, StrRef::FromC(name), false, StrRef(std::string_view(text)), x, y, width, 18, 3, 13, 12,
                            kBold, kCentred, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

void Fill() {
  Define(kStart, ItemKind::Switch, "Start", startCaption, 173, 100, 80);
  Define(kAbort, ItemKind::Button, "Abort", abortCaption, 283, 100, 80);
  // Yields a when given, else one blank when only b is given, so the line exists and can show b
  // later; e.g. an empty selectText with waitingText "Busy" defines the select line with " ".
  const auto either = [](const std::string& a, const std::string& b) {
    return !a.empty() ? a : b.empty() ? std::string() : std::string(" ");
  };
  Define(kSelect, ItemKind::Text, "Select", either(selectText, waitingText), 14, 54, 508);
  Define(kMessage, ItemKind::Text, "Message", either(idleMessage, runningMessage), 14, 34, 508);
}

// Ends the modal loop as cancelled; Show_LoopDialog hands D.Cancelled back as aborted.
void EndAborted() {
  D.Done = true;
  D.Cancelled = true;
  running = 0;
}

void Redraw(int32_t item) {
  // Only an open window with a defined item is redrawn.
  if (D.Open && D.Items[item]->Kind != ItemKind::NotKnown) UpdateItem_ModDialog(&D, item);
}

void StartOrStop() {
  if (running) {
    SetWatchCursor_Mouse();
    // Zero makes the next Poll blink at once.
    nextBlink = 0;
    // A start procedure answering FALSE ends the dialog at once as cancelled, leaving the texts
    // unchanged.
    if (!startProc(nullptr)) {
      EndAborted();
      return;
    }
    Assign_Strings(message, StrRef(std::string_view(runningMessage)));
    SetText(kSelect, waitingText);
    SetText(kStart, "Stop");
  } else {
    stopProc();
    Assign_Strings(message, StrRef(std::string_view(idleMessage)));
    SetText(kSelect, selectText);
    SetText(kStart, "Start");
    SetArrowCursor_Mouse();
  }
  // These three lines changed text or state; the Abort button did not.
  for (int32_t item : {kStart, kMessage, kSelect}) Redraw(item);
}

void Abort() {
  // The abort procedure decides; FALSE keeps the dialog open and the work as it is.
  if (abortProc(false)) EndAborted();
}

void Blink(int32_t item, double now, double interval) {
  if (updatePending) Redraw(item);
  // Each inversion toggles the highlight, so two blinks restore the plain look; undefined items
  // are not inverted.
  if (D.Items[item]->Kind != ItemKind::NotKnown) InvertItem_ModDialog(&D, item);
  nextBlink = now + interval;
  updatePending = false;
}

void Poll() {
  const double now = clock();
  if (running) {
    SetWatchCursor_Mouse();
    // While running, the second line blinks, and the done procedure is asked on every turn; TRUE
    // ends the dialog.
    if (now > nextBlink) Blink(kSelect, now, kRunningBlink);
    if (doneProc(nullptr)) D.Done = true;
  } else if (now > nextBlink) {
    // While idle, the message line blinks and, when beep was asked for, each blink also beeps.
    Blink(kMessage, now, kIdleBlink);
    if (beepWhileIdle) Beep_Alert();
  }
  // Runs on every turn in both states.
  loopProc();
}

bool Build(StrRef title) {
  // Either setup step failing makes Build answer FALSE; Show_LoopDialog then shuts down and
  // alerts.
  if (!InitializeRecord_ModDialogUt(D, items, true, false, title, "LoopDialog", Helvetica_Graphics, 12, kItems, 100,
                                    278, 536, 118, 0))
    return false;
  if (!Initialize_ModDialog(D, 2, Fill, nullptr, false, false, true, true, true, "")) return false;
  FillProcField_ModDialogUt(D, kStart, &running, StartOrStop, nullptr);
  FillProcField_ModDialogUt(D, kAbort, nullptr, Abort, nullptr);
  // The message line edits the message buffer itself, with a limit of 127, one below its size.
  if (D.Items[kMessage]->Kind != ItemKind::NotKnown) FillEdittextField_ModDialogUt(D, kMessage, message, 127);
  SetCommandKey_ModDialogUt(D, kStart, kEvCharacter, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D, kAbort, kEvCharacter, 27, 0, true, true);
  return true;
}

}  // namespace

void InitModule_LoopDialog() {
  ClearRecord_ModDialogUt(D);
  running = 0;
  nextBlink = 0;
  message[0] = '\0';
}

bool Show_LoopDialog(StrRef title, StartProc_LoopDialog start, StopProc_LoopDialog stop, AbortProc_LoopDialog abort,
                     DoneProc_LoopDialog done, LoopProc_LoopDialog loop, StrRef waiting, StrRef select,
                     StrRef startText, StrRef abortText, StrRef idle, StrRef runningText, bool& aborted, bool beep) {
  startProc = start;
  stopProc = stop;
  abortProc = abort;
  doneProc = done;
  loopProc = loop;
  waitingText = waiting.view();
  selectText = select.view();
  startCaption = startText.view();
  abortCaption = abortText.view();
  idleMessage = idle.view();
  runningMessage = runningText.view();
  beepWhileIdle = beep;
  // Saved so that the cursor changed by starting and stopping is put back at the end.
  const CursorShape cursor = GetCursorShape_Mouse();
  aborted = false;
  running = 0;
  updatePending = false;
  nextBlink = 0;
  // Closes a window left open by an earlier call before the record is cleared and rebuilt.
  Shutdown_LoopDialog();
  ClearRecord_ModDialogUt(D);
  if (!Build(title)) {
    Shutdown_LoopDialog();
    OK_Alert("Cannot setup Loop Dialog");
    return false;
  }
  if (!BringToFront_ModDialog(&D)) {
    OK_Alert("BringToFront failed.");
    Shutdown_LoopDialog();
    return false;
  }
  // The message line opens with the idle text, even when a start follows at once.
  Assign_Strings(message, StrRef(std::string_view(idleMessage)));
  bool enterLoop = true;
  // Without a start caption the Start switch is not defined, so the work starts here without the
  // user; a refused start skips the loop and reports aborted.
  if (startCaption.empty()) {
    running = 1;
    StartOrStop();
    enterLoop = !D.Cancelled;
  }
  if (enterLoop) ModalPoll_ModDialogLoop(&D, Poll, true);
  aborted = D.Cancelled;
  Shutdown_LoopDialog();
  SetCursorShape_Mouse(cursor);
  return true;
}

void NewMessages_LoopDialog(StrRef first, StrRef second) {
  if (!D.Open) return;
  // An empty text leaves its line as it is. While running, the message line redraws at once and
  // the select line waits for the next blink; while idle it is the other way round, because the
  // blinking line is the one that waits.
  if (first.length() > 0) {
    Assign_Strings(message, first);
    if (running) {
      Redraw(kMessage);
    } else {
      updatePending = true;
    }
  }
  if (second.length() > 0) {
    char text[80];
    Assign_Strings(text, second);
    SetText(kSelect, text);
    if (running) {
      updatePending = true;
    } else {
      Redraw(kSelect);
    }
  }
}

// Stored before the open check, so that later runs of StartOrStop use them.
void NewSelectTexts_LoopDialog(StrRef waiting, StrRef select) {
  waitingText = waiting.view();
  selectText = select.view();
  if (!D.Open) return;
  SetText(kSelect, running ? waitingText : selectText);
  Redraw(kSelect);
}

void HideStartItem_LoopDialog() {
  // Hiding an undefined item, or hiding on a closed window, does nothing.
  if (!D.Open || D.Items[kStart]->Kind == ItemKind::NotKnown) return;
  HideItem_ModDialog(&D, kStart);
  D.Items[kStart]->Visible = false;
}

void Shutdown_LoopDialog() {
  if (D.Open) Shutdown_ModDialog(D);
}

// A null clock restores the default.
void InstallClock_LoopDialog(double (*now)()) { clock = now ? now : DefaultClock; }
