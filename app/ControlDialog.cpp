/*
 * Keeps the Control window's run status and status line in step with what the program is doing.
 * SetStatus_ControlDialog writes the run status into the shared program state and mirrors it in
 * the Break, Stop, Wait and Next switches. DoUpdateStatus_37 takes the status text from
 * ChooseRow's table and blinks it while busy. Named activities nest, with outer names kept on a
 * small stack, and hardware access is released or reopened as it is withdrawn or permitted.
 */
#include "app/ControlDialog.h"

#include "acquisition/GapFree.h"
#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "display/DisplayDraw.h"
#include "display/OsciProcs.h"
#include "echem/SECMProcs.h"
#include "interface/JVT.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"

#include <cstring>

DialogRecord Dialog_ControlDialog;
int32_t RunningAverage_ControlDialog = 1;
int32_t OldRunningAverage_ControlDialog = 1;
bool WaitingForTrigger_ControlDialog = false;
char Comment_ControlDialog[80] = {};
// 0 is no test zuzev; ChooseRow reads 2 as noise and 1 or 3 as a test.
uint8_t TestZuzevState_ControlDialog = 0;
bool LoginLock_ControlDialog = false;
bool HardwareAccessOpen_ControlDialog = true;
bool HardwareReleased_ControlDialog = false;

// Shared with the window's part of the module (ControlWindow.cpp).
namespace controlwindow {
// Indexed by item number up to kItems_ControlDialog, hence the extra element; ShowSwitch only
// redraws an item when its entry changes.
bool switches[kItems_ControlDialog + 1] = {};
// Flipped on every redrawing status update while busy, which makes the status item blink; cleared
// when the status turns idle.
bool statusHighlight = false;
void UpdateMemory();
}  // namespace controlwindow

namespace {

using Code = StatusKind_ControlDialog;
using controlwindow::switches;

// Depth of the outer-activity name stack; once it is full, a further StartRunning replaces the
// current name without keeping it.
constexpr int32_t kSavedNames = 11;

char StatusText_5[32] = {};
char StatusStack_4[kSavedNames][32] = {};
int32_t StatusIndex_9 = 0;
// Code last shown; Code::Rewrite matches no row ChooseRow returns, so setting it forces the text
// to be written again.
Code Status_3 = Code::Idle;
bool activityRunning = false;

DialogRecord& D = Dialog_ControlDialog;
ProgramState& P() { return State_StimBase; }

bool WindowExists() { return D.Open; }

void SetItemText(int32_t item, const char* text) {
  Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1), StrRef::FromC(text));
}

// The switch shows `on`; redrawn only when that changes it.
void ShowSwitch(int32_t item, bool on) {
  if (switches[item] == on) return;
  switches[item] = on;
  UpdateItem_ModDialog(&D, item);
}

struct Row {
  Code code;
  const char* text;
};

// The first row of the status table that holds.
Row ChooseRow() {
  const ProgramState& s = P();
  if (s.acquiring && TestZuzevState_ControlDialog == 0) {
    if (WaitingForTrigger_ControlDialog) return {Code::WaitForTrigger, "wait for trigger"};
    if (s.runStatus == RunStatus::Wait) return {Code::Waiting, "aq: waiting"};
    if (IsAcquiring_GapFree()) return {Code::Acquiring, "gap-free"};
    return {Code::Acquiring, "acquiring"};
  }
  if (s.protocolRunning) {
    if (s.runStatus == RunStatus::Wait) return {Code::Waiting, "ex: waiting"};
    return {Code::RunProtocol, "run protocol"};
  }
  if (RecordingActive_MacrosTools) return {Code::Recording, "recording"};
  if (PlaybackActive_MacrosTools) return {Code::RunMacro, "run macro"};
  if (activityRunning) return {Code::Activity, StatusText_5};
  if (TestZuzevState_ControlDialog == 2) return {Code::Noise, "noise"};
  if (TestZuzevState_ControlDialog == 1 || TestZuzevState_ControlDialog == 3) {
    // Recording mode 4 takes the current-clamp setting. With that mode 0 or the interface not
    // open, the text reads "idle" but the code stays Test, so the item still blinks.
    const int8_t mode = P().recordingMode == 4 ? Settings_Setup.CCTestZuzev : Settings_Setup.VCTestZuzev;
    const bool test = mode != 0 && Status_JVT() >= InterfaceState::Open;
    return {Code::Test, test ? "test" : "idle"};
  }
  if (LoginLock_ControlDialog) return {Code::Locked, "locked"};
  return {Code::Idle, "idle"};
}

void DoUpdateStatus_37(bool redraw) {
  // Comes before the window check, so a quit request reaches the run status even with the window
  // closed.
  if (P().quitRequested) P().runStatus = RunStatus::Quit;
  if (!WindowExists()) return;
  const Row row = ChooseRow();
  const bool busy = row.code != Code::Idle;
  // The text is only rewritten when the code changes; a new activity name still gets through
  // because StartRunning sets Rewrite.
  if (row.code != Status_3) {
    Status_3 = row.code;
    SetItemText(kStatus_ControlDialog, row.text);
    if (!busy) {
      controlwindow::statusHighlight = false;
      if (redraw) UpdateItem_ModDialog(&D, kStatus_ControlDialog);
    }
  }
  if (busy && redraw) {
    controlwindow::statusHighlight = !controlwindow::statusHighlight;
    UpdateItem_ModDialog(&D, kStatus_ControlDialog);
  }
  if (!redraw) return;
  if (switches[kResume_ControlDialog] && !WaitingForTrigger_ControlDialog) {
    switches[kResume_ControlDialog] = false;
    UpdateItem_ModDialog(&D, kResume_ControlDialog);
  }
  controlwindow::UpdateMemory();
}

}  // namespace

namespace controlwindow {
// A rebuilt window shows the status text of the state it finds.
void RewriteStatus() {
  Status_3 = Code::Rewrite;
  DoUpdateStatus_37(false);
}
}  // namespace controlwindow

void InitModule_ControlDialog() {
  RunningAverage_ControlDialog = 1;
  OldRunningAverage_ControlDialog = 1;
  StatusText_5[0] = '\0';
  StatusIndex_9 = 0;
  Status_3 = Code::Idle;
  activityRunning = false;
  WaitingForTrigger_ControlDialog = false;
  TestZuzevState_ControlDialog = 0;
  LoginLock_ControlDialog = false;
  HardwareAccessOpen_ControlDialog = true;
  HardwareReleased_ControlDialog = false;
  std::memset(switches, 0, sizeof switches);
}

// Any status ordered above Break also sets quitRequested; the Oscilloscope's menus are updated
// only on entering or leaving Wait.
void SetStatus_ControlDialog(RunStatus status) {
  const bool wasWait = P().runStatus == RunStatus::Wait;
  P().runStatus = status;
  if (status > RunStatus::Break) P().quitRequested = true;
  if (WindowExists()) {
    ShowSwitch(kBreak_ControlDialog, status == RunStatus::Break);
    ShowSwitch(kStop_ControlDialog, status == RunStatus::Stop);
    ShowSwitch(kWait_ControlDialog, status == RunStatus::Wait);
    ShowSwitch(kNext_ControlDialog, status == RunStatus::Next);
    UpdateStatus_ControlDialog();
  }
  if (wasWait != (status == RunStatus::Wait)) UpdateMenus_OsciProcs();
}

void SetBreak_ControlDialog() {
  AbortExecution_MacrosTools();
  AbortExecution_SECMProcs();
  SetStatus_ControlDialog(RunStatus::Break);
  SetArrowCursor_Mouse();
}

void SetNext_ControlDialog(bool on) { SetStatus_ControlDialog(on ? RunStatus::Next : RunStatus::Run); }

void SetWait_ControlDialog(bool on) {
  if (on) {
    // Refreshes the status first; with nothing busy, a wait request turns into Run.
    DoUpdateStatus_37(false);
    // Nothing runs that could wait: the program never sits in wait idle.
    if (ChooseRow().code == Code::Idle) on = false;
  }
  SetStatus_ControlDialog(on ? RunStatus::Wait : RunStatus::Run);
}

// Polls dialog events until none are pending, the run status reaches Quit or the program
// terminates. Inside a named activity Break already counts as aborted; otherwise only Quit and
// above do.
bool Aborted_ControlDialog() {
  while (P().runStatus < RunStatus::Quit && !Terminated_MacEnv && Poll_ModDialogLoop()) {
  }
  if (activityRunning) return P().runStatus >= RunStatus::Break;
  return P().runStatus >= RunStatus::Quit;
}

// The current name goes onto the stack before the new one replaces it. Run is set only when
// neither acquisition nor a protocol is running, so their own Wait or Next stays.
void StartRunning_ControlDialog(StrRef name) {
  if (activityRunning) {
    if (StatusIndex_9 < kSavedNames) {
      Assign_Strings(StatusStack_4[StatusIndex_9], StatusText_5);
      ++StatusIndex_9;
    }
  }
  Assign_Strings(StatusText_5, name);
  activityRunning = true;
  Status_3 = Code::Rewrite;
  if (!P().acquiring && !P().protocolRunning) SetStatus_ControlDialog(RunStatus::Run);
}

// Restores the outer name; the activity ends only when no outer name is left.
void StopRunning_ControlDialog() {
  if (activityRunning) {
    if (StatusIndex_9 > 0) {
      --StatusIndex_9;
      Assign_Strings(StatusText_5, StatusStack_4[StatusIndex_9]);
    } else {
      activityRunning = false;
    }
  }
  Status_3 = Code::Rewrite;
  UpdateStatus_ControlDialog();
}

void AbortRunning_ControlDialog() {
  activityRunning = false;
  StatusText_5[0] = '\0';
  StatusIndex_9 = 0;
  Status_3 = Code::Rewrite;
  UpdateStatus_ControlDialog();
}

bool ActivityRunning_ControlDialog() { return activityRunning; }

void UpdateStatus_ControlDialog() { DoUpdateStatus_37(true); }

void SetWaitingForTrigger_ControlDialog(bool waiting) {
  const bool was = WaitingForTrigger_ControlDialog;
  WaitingForTrigger_ControlDialog = waiting;
  // Redraws when the flag is on now or was on before, so both entering and leaving the trigger
  // wait show up.
  if (waiting || was) DoUpdateStatus_37(true);
}

StatusKind_ControlDialog StatusCode_ControlDialog() { return Status_3; }

const char* StatusText_ControlDialog() { return StatusText_5; }

namespace {
// Access needs remote control not to have closed it, and either background use allowed in the
// settings or the program in front.
bool HardwareAccessPermitted_35() {
  return HardwareAccessOpen_ControlDialog && (Settings_Setup.BackgroundEnabled || !gInBackground_MacEnv);
}
}  // namespace

bool AllowHardwareAccess_ControlDialog() {
  return !IsAcquiring_GapFree() && HardwareAccessPermitted_35() && !HardwareReleased_ControlDialog;
}

void SetHardwareAccess_ControlDialog(bool open) { HardwareAccessOpen_ControlDialog = open; }

void CheckHardwareAccess_ControlDialog() {
  const bool permitted = HardwareAccessPermitted_35();
  // Only a withdrawal by remote control releases the interface; a mere
  // switch to the background does so in the amplifier-only variant alone.
  const bool withdrawn = AmplOnly_StimBase || !HardwareAccessOpen_ControlDialog;
  // Releasing stops the test zuzev first, closes the interface and erases the display;
  // HardwareReleased_ControlDialog keeps this from happening twice.
  if (withdrawn && !permitted && !HardwareReleased_ControlDialog && Status_JVT() >= InterfaceState::Open) {
    const DriverHooks_Amplifier& driver = DriverHooks_AmplifierGet();
    if (driver.stopTestZuzev != nullptr) driver.stopTestZuzev();
    Close_JVT();
    Erase_Display(true, true);
    HardwareReleased_ControlDialog = true;
  }
  // The released flag is cleared only when reopening the interface succeeds.
  if (permitted && HardwareReleased_ControlDialog) {
    if (Open_JVT(true)) {
      HardwareReleased_ControlDialog = false;
    } else {
      // The next poll tries again.
      ShutdownHardware_Amplifier();
    }
  }
}
