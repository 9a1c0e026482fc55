#include "app/MainFilter.h"

#include <algorithm>

#include "base/LogUtil.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "shell/MacEnv.h"

namespace {

int64_t quitAt = -1;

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
  if (quitAt >= 0) wait = std::clamp<int64_t>(quitAt - Now_Desktop(), 0, wait);
  WaitForInput_Desktop(wait);
}

}  // namespace

void SetQuitTime_MainFilter(int64_t at) { quitAt = at; }

void MainEventFilter_MainFilter(TerminalHandle terminal, DialogPtr, EventCode& code, uint8_t&, ModifierSet&,
                                bool mainLoop) {
  PollSignals_MacEnv();
  if (!Terminated_MacEnv && quitAt >= 0 && Now_Desktop() >= quitAt) Quit();
  if (Terminated_MacEnv) {
    if (code != kEvNone) code = kEvConsumed;
    return;
  }
  if (code == kEvClose && IsNotebookWindow(ActiveWindow_ANSITerm())) {
    Quit();
    code = kEvConsumed;
    return;
  }
  if (code != kEvNone || !mainLoop) return;
  if (InputExhausted_MacEnv()) {
    WriteToLog_LogUtil("No more input");
    Quit();
    return;
  }
  // A modal poll hands over its own dialog's terminal: its caller's work
  // (hardware that is being waited for) runs on every pass and must not wait.
  if (terminal == ActiveTerminal_5) SleepUntilInput();
}
