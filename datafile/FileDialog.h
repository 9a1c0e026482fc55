// The start-up "Get File" window: at the end of start-up it asks whether to
// create a new data file, modify or read an existing one, or go on without
// one (the analysis-only run kind offers an analysis file instead of a new
// data file). It is a dialog of the dialog toolkit; its buttons close it and
// hand over to the file commands.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

// The window's record; macros and tests address it by the identifier
// "GetFile" and its items by name.
extern DialogRecord Dialog_FileDialog;

// The amplifier-only program variants never show the window.
extern bool AmplifierOnly_FileDialog;

// Clears the dialog record.
void InitModule_FileDialog();
// Builds the window once, hidden; TRUE when it exists.
bool InitDialog_FileDialog();
// Builds the window if needed and brings it to the front; FALSE in the
// amplifier-only variants or when the window cannot be made.
bool Initialize_FileDialog();
// A data file opened by any other way answers the window's question: a
// window still asking is hidden as after a choice.
void FileOpened_FileDialog();
// Closes the window for good.
void Shutdown_FileDialog();

// A click on a button item; anything else, or a disabled button, is ignored.
void HandleButton_FileDialog(int32_t item);
// A key that no item took: TRUE when it was used. Only key-down events count.
bool HandleKey_FileDialog(char key, bool keyDown);

// Keys as the events deliver them.
constexpr char kReturn_FileDialog = '\r';
constexpr char kEscape_FileDialog = 27;
