// The Control window, the program's first window: the run status through
// which the user's and the program's requests to wait, go on, stop, break off
// or quit are posted, the status line with its stack of activity names, the
// clock and timer, the Store switch, the comment of the next series, the
// running average and the pool buttons that start a sequence as a new series.
// Long operations poll Aborted_ControlDialog, which keeps the windows alive.
// Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// Item numbers of the window (the order the window's item list has).
enum : int32_t {
  kStop_ControlDialog = 1,
  kBreak_ControlDialog = 2,
  kStore_ControlDialog = 3,
  kNext_ControlDialog = 4,
  kWait_ControlDialog = 5,
  kResume_ControlDialog = 6,
  kHideAll_ControlDialog = 7,
  kTimerSet_ControlDialog = 8,
  kTimer_ControlDialog = 9,
  kTime_ControlDialog = 10,
  kStatus_ControlDialog = 11,
  kComment_ControlDialog = 12,
  kCommentH_ControlDialog = 13,
  kAverage_ControlDialog = 14,
  kAverageH_ControlDialog = 15,
  kPgfIndex_ControlDialog = 16,
  kPg1_ControlDialog = 17,  // "PG1" .. "PG6" at 17, 19, .., 27; their labels "PGnH" follow each
  kPgfBegin_ControlDialog = 29,
  kPgfPageLeft_ControlDialog = 30,
  kPgfPageRight_ControlDialog = 31,
  kPgfEnd_ControlDialog = 32,
  kPgfTitle_ControlDialog = 33,
  kProtIndex_ControlDialog = 34,
  kPr1_ControlDialog = 35,  // "Pr1" .. "Pr6" at 35, 37, .., 45; their labels "PrnH" follow each
  kProtBegin_ControlDialog = 47,
  kProtPageLeft_ControlDialog = 48,
  kProtPageRight_ControlDialog = 49,
  kProtEnd_ControlDialog = 50,
  kProtTitle_ControlDialog = 51,
  kFixedProtocol1_ControlDialog = 52,
  kFixedProtAssign_ControlDialog = 91,
  kFixedProtTitle_ControlDialog = 92,
  kMemory_ControlDialog = 93,
  kWindowSwitch_ControlDialog = 94,
  kItems_ControlDialog = 94,
};

// Codes of what the status field shows.
enum class StatusKind_ControlDialog : uint8_t {
  Locked = 0,
  Idle = 1,
  Acquiring = 2,
  WaitForTrigger = 3,
  RunProtocol = 4,
  Recording = 5,
  RunMacro = 6,
  Activity = 7,
  Waiting = 8,
  Test = 9,
  Noise = 10,
  Rewrite = 11,
};

extern DialogRecord Dialog_ControlDialog;
extern int32_t RunningAverage_ControlDialog;
extern int32_t OldRunningAverage_ControlDialog;
// TRUE while the acquisition waits for an external trigger.
extern bool WaitingForTrigger_ControlDialog;
// The acquisition starts or ends a wait for its trigger: the status line
// tells it, and the "Resume" switch that releases a simulated trigger stays
// on until the wait ends.
void SetWaitingForTrigger_ControlDialog(bool waiting);
// The comment that goes with the next series (79 characters).
extern char Comment_ControlDialog[80];
// What the status line reads besides the run state: the test zuzev (0 off,
// 1 test zuzev, 2 noise measurement, 3 test sequence), the login lock, and
// the access to the hardware that remote control can withdraw.
extern uint8_t TestZuzevState_ControlDialog;
extern bool LoginLock_ControlDialog;
extern bool HardwareAccessOpen_ControlDialog;
extern bool HardwareReleased_ControlDialog;

// --- life cycle ---
void InitModule_ControlDialog();
// Creates the window; FALSE after an alert ("Cannot setup Control Dialog",
// "Cannot initialize Control Dialog").
bool Initialize_ControlDialog();
void Shutdown_ControlDialog();
// Rebuilds the open window in place after a configuration change: its place,
// width, visibility and every item's command key are kept, its height
// follows the rows the configuration now asks for. "ControlDialog failed to
// recreate." when the new window cannot be made.
void Recreate_ControlDialog();
// The window's default height for the configuration.
int32_t DefaultHeight_ControlDialog(bool analysisOnly, bool hidePgf, bool hideProt, int32_t fixedProtocols);

// --- run status and activity stack ---
// The only writer of the run status: redraws the run switches that differ
// and the status line; quit also ends the main loop.
void SetStatus_ControlDialog(RunStatus status);
void SetBreak_ControlDialog();
void SetNext_ControlDialog(bool on);
// A wait while nothing runs that could wait is dropped: the status is run.
void SetWait_ControlDialog(bool on);
// Serves pending events; TRUE when the running operation is to end: with an
// activity name active on break or quit, otherwise on quit only.
bool Aborted_ControlDialog();
// The activity stack: a name pushed (cut to 31 characters; twelve deep, the
// thirteenth overwrites the current one) and popped.
void StartRunning_ControlDialog(StrRef name);
void StopRunning_ControlDialog();
void AbortRunning_ControlDialog();
bool ActivityRunning_ControlDialog();
// The status line rewritten from the program's state.
void UpdateStatus_ControlDialog();
// The code the status field shows now.
StatusKind_ControlDialog StatusCode_ControlDialog();
// The running activity's name (empty when none).
const char* StatusText_ControlDialog();
// Whether windows and the amplifier's periodic work may touch the interface:
// not during gap-free acquisition, nor while remote control has withdrawn
// the access.
bool AllowHardwareAccess_ControlDialog();
// Remote control's "HardwareAccess": "CLOSE" withdraws the access, "OPEN"
// returns it. The interface itself closes and reopens at the next poll.
void SetHardwareAccess_ControlDialog(bool open);
// Every poll of the amplifier's periodic work: closes the interface (the
// test zuzev stopped, the oscilloscope erased) when the access was withdrawn,
// and opens it again once the access returns; a failed reopening shuts the
// amplifier hardware down and is tried again at the next poll.
void CheckHardwareAccess_ControlDialog();

// --- clock, store, comment, average ---
// The first thing every poll of the main loop does.
void TimerTick_ControlDialog();
void ResetTimer_ControlDialog();
// The program time the timer counts from.
double TimerStart_ControlDialog();
void UpdateStore_ControlDialog();
// The Store switch: with `on` and nothing stored, a new data file is made.
void SetStore_ControlDialog(bool on);
// Before a series: with nothing stored and automatic names configured, a
// new data file is opened under its automatic name without asking.
void ActivateStore_ControlDialog();
void UpdateComment_ControlDialog();
void SetNewComment_ControlDialog();

// --- pools ---
void UpdatePGFPool_ControlDialog();
void SetPGFPoolItems_52(bool redraw);
// Starts the pool sequence at `position` as a new series; FALSE after the
// refusal was written to the notebook.
bool ExecSequence_ControlDialog(int32_t position);
void UpdateSeqPool_ControlDialog(TreeNode sequence);
void UpdateProtocolPool_ControlDialog(bool redraw);
// The one starter of protocols; FALSE with the refusal in `message`.
bool RunBlockingProtocol_61(int32_t index, int32_t offset, StrVar message);
bool ExecProtocol_ControlDialog(int32_t poolIndex, StrVar message);
bool RunProtocolbyName_ControlDialog(StrRef name);
// TRUE when no event of the protocol but skipped ones blocks (a blocking
// kind or a delay); TRUE for none.
bool IsNonblockingProtocol_ControlDialog(TreeNode protocol);
// Runs every event of a non-blocking protocol at once, without the
// interpreter; stops at the first event that fails (FALSE, its words in
// `message`). `text` names the caller in the events' messages.
bool RunNonblockingProtocol_ControlDialog(TreeNode protocol, StrRef text, bool writeEvents, std::string& message);
// The same by name: TRUE for an empty name; FALSE with `text` and the reason
// in `message` for a name not found or a protocol that blocks.
bool RunNonblockingProtocolbyName_ControlDialog(StrRef name, StrRef text, bool writeEvents, std::string& message);

// --- macro files into protocols ---
// "Append Macros File": asks for a ".mac" file and converts it.
void AppendMacros_ControlDialog();
// Converts the file: each macro a new protocol, its lines events of it. The
// count of commands whose item was not found (0 after an error that ended
// the conversion).
int32_t DoAppendMacros_66(StrRef path);
