// The "Analysis" window (identifier "Analysis", macro identifier "A"): the
// editor of the analysis methods in the tree in use. Its items show the
// current method, function and graph and act through the engine's pool,
// function and graph operations. No item holds the address of a record:
// each value is copied out of the record the item names (current method,
// function, graph, its axes or an entry, looked up anew) before the item is
// drawn, and back into it when the item changes, so that a method or
// function deleted or a tree switched leaves no item pointing into it.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

extern DialogRecord Dialog_OnlineWindow;

struct Hooks_OnlineWindow {
  // The window-switch list and a choice in it; default none.
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(int32_t index);
};
void InstallHooks_OnlineWindow(const Hooks_OnlineWindow& hooks);

void InitModules_OnlineWindow();
// Makes the window, hidden, over the tree in use; FALSE with an alert when
// the toolkit refuses it.
bool Initialize_OnlineWindow();
void Shutdown_OnlineWindow();
// Brings the window to the front with its items filled anew.
bool ToAnalysis_OnlineWindow();
// Fills every item from the tree in use and redraws an open window.
void Refresh_OnlineWindow();
void CreateWindowSwitch_OnlineWindow(DialogRecord& dialog, int32_t item);

// The editor's veto of a change to the analysis: TRUE, with the alert
// "Cannot modify read-only analysis.", on a read-only analysis; otherwise
// the analysis is marked modified and FALSE lets the change through.
bool RefusesReadOnly_OnlineWindow();
// The broadcast of the editor's dialogs: font (3) and colours (2) taken
// anew, and for 1 to 3 the dialog drawn again while it is shown.
bool Broadcast_OnlineWindow(DialogRecord& dialog, int32_t message);
