// The "Solution" window: the editor of solution records over the editor
// state of SolutionEditor. It shows one solution with its chemicals, pages
// through the tree, creates, duplicates and deletes solutions, edits the
// chemical rows, undoes the edits of the shown solution, saves the solution
// base and exports labels and listings. Created hidden at start; shown by
// the "Solution Base" window switch and by the Parameters window.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

extern DialogRecord Dialog_SolutionDialog;

void InitModule_SolutionDialog();
bool Initialize_SolutionDialog();
void Shutdown_SolutionDialog();
// Shows the window on what the editor was opened on; `title` is the stem.
void Show_SolutionDialog(StrRef title);
// Done: drops a single solution's unsaved edits, remembers the base's shown
// solution, rebuilds the solution popups and hides the window.
void HandleDone_SolutionDialog();
// Hides the window without Done, before the tree it shows is released.
void Hide_SolutionDialog();
// Installs the window as the solution base's editor.
void InstallEditor_SolutionDialog(void (*rebuildPopups)());
