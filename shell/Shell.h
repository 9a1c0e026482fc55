// The shell: the console text buffer "List" and its window, which later
// serves as the notebook, and the hand-over to the program's start procedure
// through the editor shell. The terminal and the editor come from a higher
// layer through installed procedures; until then the console window shows the
// end of "List" itself.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "base/BufferText.h"
#include "shell/Graphics.h"

using Proc_Shell = void (*)();

extern TextBuffer List_Shell;
extern char ListTitle_Shell[32];
extern GraphicsWindow RootWindow_Shell;
extern void* RootTerminal_Shell;
extern Proc_Shell StartupProc_Shell;

// What the editor layer lends the shell. createConsole makes the console
// window and terminal over "List" (terminal nullptr when it has none yet);
// editShell runs the start procedure; closeConsole closes the console's
// terminal, whose record lives in the buffer heap but holds memory of its
// own. Defaults: initTerminals and initEditor agree and do nothing,
// createConsole makes a plain program window from window resource 143,
// editShell calls StartupProc_Shell, closeConsole does nothing.
struct EditorHooks_Shell {
  bool (*initTerminals)();
  bool (*createConsole)(TextBuffer list, StrRef title, GraphicsWindow& window, void*& terminal);
  void (*initEditor)();
  void (*editShell)();
  void (*closeConsole)(void* terminal);
};
void InstallEditorHooks_Shell(EditorHooks_Shell hooks);

void Initialize_Shell();
void Run_Shell(Proc_Shell start);

// While no terminal draws the console, the shell draws the last lines of
// "List" into it; output marks it stale and this redraws it when stale.
void UpdateConsole_Shell();
// The console's pixels were lost (zoomed, resized, uncovered): draw it again
// at the next UpdateConsole_Shell.
void ConsoleChanged_Shell();
// Before the buffer heap is returned: closes the console's terminal.
void CloseConsole_Shell();
// After the buffer heap was returned: the console's buffer and window are gone.
void ForgetConsole_Shell();
