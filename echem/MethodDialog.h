// The "Acquisition Method" window: the method event the selected series of
// the open data file was acquired with, rebuilt from its text in the data
// file's method store: the series' target, label and method name, the text
// wrapped after commas, and the event's parameters in the Protocol Editor's
// pane for its kind, read only. "Copy To Analysis" rebuilds the method's
// analysis from the shown event. The window follows the Replay target while
// it is open.
#pragma once

#include "dialog/DialogTypes.h"
#include "protocol/ProtPayload.h"

#include <cstdint>
#include <string>

// What the window asks of the program; null fields keep the defaults: an
// empty window-switch list, no switching, no task running, no analysis
// selected.
struct Hooks_MethodDialog {
  void (*createSwitchList)(DialogRecord& dialog, int32_t item);
  void (*switchTo)(int32_t index);
  bool (*taskRunning)();
  void (*selectAnalysis)(StrRef name);
  // The Protocol Editor to the front with its events and pane rebuilt.
  void (*showProtocol)();
};
void InstallHooks_MethodDialog(const Hooks_MethodDialog& hooks);

// Items the callers and tests name.
inline constexpr int32_t kCopyToProtocol_MethodDialog = 1;
inline constexpr int32_t kCopyToAnalysis_MethodDialog = 2;
inline constexpr int32_t kTargetID_MethodDialog = 3;
inline constexpr int32_t kSeriesName_MethodDialog = 4;
inline constexpr int32_t kMethodName_MethodDialog = 6;
inline constexpr int32_t kMethodText_MethodDialog = 8;
inline constexpr int32_t kNoMethod_MethodDialog = 119;
inline constexpr int32_t kWindowSwitch_MethodDialog = 120;
inline constexpr int32_t kItems_MethodDialog = 121;
// The first item of each method's pane.
inline constexpr int32_t kSwvPane_MethodDialog = 10;
inline constexpr int32_t kOcpPane_MethodDialog = 50;
inline constexpr int32_t kCvPane_MethodDialog = 53;
inline constexpr int32_t kEisPane_MethodDialog = 84;
inline constexpr int32_t kThalesPane_MethodDialog = 103;

extern DialogRecord Dialog_MethodDialog;

void InitModule_MethodDialog();
// Builds the window once; FALSE after the alert "Method Dialog failed to
// initalize.".
bool Initialize_MethodDialog();
void Shutdown_MethodDialog();
// The Replay menu's "Show Protocol Method": shown with its refusals told,
// brought to the front.
void Show_MethodDialog();
// The window switch's "Protocol Methods": shown quietly, to the front.
void ToFront_MethodDialog();
// After every change of the Replay target: shown again quietly while open.
void Update_MethodDialog();

// "Copy To Analysis": the analysis of the method of `event` ("SWV", "OCP",
// "CV", "EIS") built anew from it and selected; FALSE when none was built
// (another kind, the builder's refusal told, or, told in the notebook, a
// task, an acquisition or a protocol running).
bool CopyToAnalysis_MethodDialog(const ProtocolEventRecord& event);

// "Copy To Protocol": a new event of the kind of `event` after the current
// protocol's current event ("CV" and "EIS" inside their owned REPEAT), with
// its payload; the protocol pool then holds a change to save. FALSE after
// telling why (a task running, no current protocol, no event made).
bool CopyToProtocol_MethodDialog(const ProtocolEventRecord& event);

// The Edit menu's Copy while the window is in front: the method `text` of
// `event` as the paste buffer "Edit.Paste" and on the clipboard, for "CV"
// and "EIS" inside a REPEAT block owned by the method, so that a paste into
// a protocol gives the event its block. FALSE, with nothing put on the
// clipboard, when there is no text or a line cannot be made.
bool CopyMethodText_MethodDialog(const ProtocolEventRecord& event, const std::string& text);

// The shown event (kind 0 while nothing is shown) and the pane in force.
const ProtocolEventRecord& Shown_MethodDialog();
int32_t ActivePane_MethodDialog();
// The method text as the window shows it: a line is broken once it holds
// 81 characters (every line after the first counting its CR), after its
// last comma among characters 2 to 81, else after the 81st; the blanks
// after a break are dropped.
std::string Wrap_MethodDialog(const std::string& text);
