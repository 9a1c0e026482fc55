// The editor's command loop: takes one three-byte event, applies the gold
// key and the repeat count typed after it, and calls the editing command the
// key stands for; handles clicks, drags and window events of the current
// buffer's window; keyboard macros; and the editor shell that runs the
// program's start procedure.
#pragma once

#include <cstdint>

#include "editor/ANSIBase.h"

// Sets the editor state's start values, then undo and the buffer windows.
void Initialize_Editor();
// Clears the key state, takes the clipboard into the paste buffer and runs
// the program's start procedure.
void EditShell_Editor();

// FALSE only for an activate event and a click in a back window, which ask
// the caller to leave its editing loop. The event is not changed.
bool ProcessCommand_Editor(EventCode& code, uint8_t& character, ModifierSet& modifiers);
// Reads and runs events until ProcessCommand_Editor answers FALSE.
void Edit_Editor(EventCode& code, uint8_t& character, ModifierSet& modifiers);
// Runs the current buffer in front until the program ends.
void EditLoop_Editor();
bool IsGold_Editor();

void MacroLearn_Editor();
void MacroExecute_Editor(int32_t count);
void MacroStop_Editor();

// The text pointer over the text of the editor's window, else the arrow.
void SetCursor_Editor();
void StartupMessage_Editor(char (&directory)[256], char (&first)[256], char (&second)[256], int32_t& number,
                           bool& flag);
