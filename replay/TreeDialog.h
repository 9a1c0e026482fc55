// The "Replay" window: the tree view of the open data file's pulsed tree
// with two rows of buttons and lists above it and the step controls at its
// right edge. Clicks, double clicks and step controls become tree-view
// steps; shift marks, control unmarks and both unfold; a step at or below
// the "Tracing" level replays the new target when "AutoShow" is on (a double
// click always). Step controls pressed during a replay are queued (at most
// 10) and served afterwards, the last pressed first. The rest of the program
// reaches it through TreeProcs.
#pragma once

#include "dialog/DialogTypes.h"
#include "tree/Tree.h"

#include <cstdint>

// Item numbers.
enum : int32_t {
  kTreeSelect_TreeDialog = 1,
  kShowIt_TreeDialog,
  kMarkIt_TreeDialog,
  kUnmarkIt_TreeDialog,
  kShowChildren_TreeDialog,
  kHideChildren_TreeDialog,
  kNameString_TreeDialog,
  kMarkByName_TreeDialog,
  kText_TreeDialog,
  kLabel_TreeDialog,
  kLowShow_TreeDialog,
  kHighShow_TreeDialog,
  kTracing_TreeDialog,
  kVisible_TreeDialog,
  kApplyVisible_TreeDialog,
  kRate_TreeDialog,
  kLowShowH_TreeDialog,
  kHighShowH_TreeDialog,
  kTracingH_TreeDialog,
  kVisibleH_TreeDialog,
  kRateH_TreeDialog,
  kScrollLeft_TreeDialog,
  kScrollRight_TreeDialog,
  kScrollHome_TreeDialog,
  kScrollPageUp_TreeDialog,
  kScrollUp_TreeDialog,
  kScrollDown_TreeDialog,
  kScrollPageDown_TreeDialog,
  kScrollEnd_TreeDialog,
  kResizeRectDown_TreeDialog,
  kWindowSwitch_TreeDialog,
  kItems_TreeDialog = kWindowSwitch_TreeDialog,
};

extern DialogRecord Dialog_TreeDialog;

// The window's own calls into the program above it. Null fields keep the
// defaults: an empty window-switch list, no switching.
struct NeighbourHooks_TreeDialog {
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(int32_t value);
};
void InstallNeighbourHooks_TreeDialog(const NeighbourHooks_TreeDialog& hooks);

void InitModule_TreeDialog();
bool Initialize_TreeDialog();
void Shutdown_TreeDialog();
void ShowWindow_TreeDialog();
void BringToFront_TreeDialog();
// With `toRecord` the window's place, size and visibility go into "TreeLeft",
// "TreeTop", "TreeWidth", "TreeHeight" and "TreeShow" (a window not made is
// not shown). The record keeps layout pixels, which the toolkit scales when
// it places the window, so the other way has nothing to convert.
void ScaleDialogPos_TreeDialog(bool toRecord);
void FileOpenedOrMerged_TreeDialog();
void FileClosed_TreeDialog();
void ResetTreeWindow_TreeDialog();
void ResetSelection_TreeDialog();
void NewSelection_TreeDialog(TreeNode node, bool clear);
void MoveRight_TreeDialog(int32_t level);
void MoveLeft_TreeDialog(int32_t level);
void MoveSelection_TreeDialog(TreeNode parent, TreeNode node, int32_t level, bool offline);

// One tree-view event (the codes of TreeViewEvent) with the window's
// modifiers, as a click or a step control gives it: the step, the replay
// AutoShow or a double click asks for, the marks. FALSE when it was refused
// or the replay failed.
bool InterpretEvent_TreeDialog(uint8_t event, uint8_t modifiers);
// A step control (items 22 to 29) pressed with the modifiers; queued while
// a replay runs.
void PressStep_TreeDialog(int32_t item, uint8_t modifiers);
// Step controls waiting for the end of a replay.
int32_t QueuedSteps_TreeDialog();
