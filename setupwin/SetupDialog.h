// The "Configuration" window (identifier "S"): it edits the configuration
// record in place. It is built at start-up and only hidden afterwards; work
// that needs more than a changed field (the restart, rebuilt windows,
// reloaded lookup tables, a renumbered experiment) is flagged by the items
// and done once when the user is done with the window. The menu bar is
// disabled while it is in front.
#pragma once

#include <cstdint>

// Pending work, cleared at the next activation or when consumed.
struct PendingWork_SetupDialog {
  bool restartMessage = false;
  bool recreateIODialog = false;
  bool recreateAmplDial = false;
  bool recreateCtrlDialog = false;
  bool reloadLookupTables = false;
  bool tcModeModified = false;
  bool newExpNumber = false;
};
extern PendingWork_SetupDialog Pending_SetupDialog;

// --- life cycle ---
void InitModule_SetupDialog();
// Builds the window; FALSE (after its alert) when it cannot be built.
bool Initialize_SetupDialog();
void Shutdown_SetupDialog();

// --- operations ---
// Brings the window to the front unless the configuration is locked or a
// series or protocol is running (a notebook line says why). A hidden window
// takes the DA factors and the trace assignment it starts from and forgets
// the work pending from before.
void Open_SetupDialog();
// The "done" procedure: hides the window and does the flagged work; FALSE
// keeps the window (and the menus disabled).
bool ExitDialog_SetupDialog();
void Activate_SetupDialog();
void SetTitle_SetupDialog();
void DisableAllMenus_SetupDialog();
void EnableAllMenus_SetupDialog();
// The window's handler slots (the last step of the handler table).
void InstallProcs_SetupDialog();

// Item handlers that only record pending work.
void SetRestartMessage_39();
void SetRecreateIOControls_41();
void SetRecreateAmplDial_40();
void SetRecreateCtrlDialog_42();
void SetReloadLookupTables_43();
void SetExpNumber_45();

// --- queries ---
bool MenusDisabled_SetupDialog();
