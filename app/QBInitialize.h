// The whole start sequence of the program: every module reset, then, once
// the configuration is loaded, the windows created in their order with their
// logo lines, the help file, the menus, the key file, the welcome lines and
// the data file named on the command line; and the end-of-program procedure
// that shuts the modules down in their order.
#pragma once

// Resets every module; once, before anything else.
void InitAllModules_QBInitialize();
// Enters the program's own start steps into the module registry.
void Register_QBInitialize();
// The start sequence; FALSE when a window could not be created (the program
// then quits). fromStartDialog: called by "Continue" inside the main loop.
bool Initialize_QBInitialize(bool fromStartDialog);
// Opens the data file named on the command line (an argument ending in
// ".dat"); FALSE when there is none. fileDialogWanted: it could not be opened.
bool DataFromCommandLine_QBInitialize(bool& fileDialogWanted);
// The switch file "ReadDataFile.On": its first line names the data file.
bool AutoLoadDataFile_5();
// The emulated devices follow the program's clock from where they stand
// now: a run that moves them by its own calls only (a virtual-clock run on
// the emulated clock) counts the program's later waits from here, not from
// the start, when the host's time had carried the devices ahead of it.
void FollowProgramClockFromHere_QBInitialize();
// The end-of-program procedure.
void Shutdown_QBInitialize();
// Whether the start sequence asked for the "Get File" window to become the
// main loop's first dialog.
bool FileDialogFirst_QBInitialize();
