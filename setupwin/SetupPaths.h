// The Files pane's handlers: the path buttons (a path in a folder hidden from
// the user shows "HIDDEN" and cannot be changed), their change and clear
// procedures (shift-click edits the text itself), the solution base switch,
// the automatic file-name descriptor and the start-up protocol.
#pragma once

#include <cstdint>

// Binds one path button to its path and change procedure.
void FillPathProc_80(int32_t item, const char* path, void (*change)());
// Rebinds every path button to the path it shows; run at each activation.
void DefinePathProcs_81();
// Binds the Files pane's switches, clear buttons and named fields.
void BindFiles_SetupPaths();

// The handlers, reachable for the program's tests.
void ChangeTempPath_70();
void ChangeEquationsFile_73();
void ClearBatchPath_174();
void ClearEquFile_175();
void ClearDiaFiles_176();
void ClearTempPath_177();
void ActivateSolBase_68();
void CheckAutoname_163();
// The descriptor checked: an empty one becomes the default, the resulting
// name goes to the notebook; a descriptor that builds no name switches
// automatic naming off after an alert.
void CheckNameDescr_162();
void DoStartProtocol_161();
