/*
 * Sets up the "Shell" and "User" buffer directories and the console buffer "List", then makes the
 * console window through the installed editor hooks. While no terminal owns that window, the shell
 * draws the tail of "List" into it itself. Output through TermIO marks the console stale by way of
 * the notebook hooks installed in Initialize_Shell, and UpdateConsole_Shell redraws only when it
 * is stale. Initialize_Shell runs before Run_Shell; CloseConsole_Shell and ForgetConsole_Shell
 * bracket the return of the buffer heap.
 */
#include "shell/Shell.h"

#include <algorithm>
#include <string>

#include "base/Strings.h"
#include "base/TermIO.h"
#include "platform/Desktop.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "shell/Mouse.h"

TextBuffer List_Shell = nullptr;
char ListTitle_Shell[32] = "List";
GraphicsWindow RootWindow_Shell = nullptr;
void* RootTerminal_Shell = nullptr;
Proc_Shell StartupProc_Shell = nullptr;

namespace {

constexpr int32_t kConsoleResource = 143;
// Record limit given to "List" through SetMaxRecords_BufferText.
constexpr int32_t kConsoleLines = 20000;

bool consoleStale = false;

bool Agree() { return true; }
void Nothing() {}
void NoTerminal(void*) {}

// The default console is a program window with no terminal, so the shell itself draws "List" into
// it.
bool DefaultCreateConsole(TextBuffer, StrRef title, GraphicsWindow& window, void*& terminal) {
  WindowParameters p;
  p.font = 22;
  p.size = 12;
  window = Create_ModWindow(kConsoleResource, p, 8, title, false, true, true);
  terminal = nullptr;
  return window != nullptr;
}

void DefaultEditShell() {
  if (StartupProc_Shell) StartupProc_Shell();
}

EditorHooks_Shell hooks{Agree, DefaultCreateConsole, Nothing, DefaultEditShell, NoTerminal};

void MarkStale() { consoleStale = true; }
void MarkStaleText(StrRef) { consoleStale = true; }
void NoHighlight(bool) {}

// The window is filled up to the last record: as many rows as fit in its height minus a 4-pixel
// margin. Example: 404 pixels high with 16-pixel lines gives 25 rows, so 100 records show records
// 76 to 100; fewer records start at record 1. When SetPort fails, EndPort is still called to pair
// it.
void DrawConsole() {
  GraphicsWindow root = RootWindow_Shell;
  GraphicsPortState state;
  if (!SetPort_Graphics(root, state)) {
    EndPort_Graphics(root, state);
    return;
  }
  Port& port = *PortOf_Graphics(root);
  const Rect all{root->left, root->top, root->right, root->bottom};
  EraseRect_Painter(port, all);
  FontInfo info;
  GetFontInfo_Painter(port, info);
  const int32_t lineHeight = std::max(1, info.ascent + info.descent + info.leading);
  const int32_t rows = std::max(1, (all.bottom - all.top - 4) / lineHeight);
  const int32_t count = RecordCount_BufferText(List_Shell);
  const int32_t first = std::max(1, count - rows + 1);
  char line[256];
  for (int32_t n = first, row = 0; n <= count; ++n, ++row) {
    Get_BufferText(List_Shell, n, line);
    // A record is cut to 255 bytes, and the terminator is written so a full-length record still
    // ends.
    line[255] = '\0';
    MoveTo_Painter(port, 4, 2 + (row + 1) * lineHeight - info.descent - info.leading);
    DrawText_Painter(port, StrRef(line).view());
  }
  EndPort_Graphics(root, state);
  ContentDrawn_Desktop(GetMacWindow_ModWindow(root), all);
}

}  // namespace

void InstallEditorHooks_Shell(EditorHooks_Shell h) {
  hooks.initTerminals = h.initTerminals ? h.initTerminals : Agree;
  hooks.createConsole = h.createConsole ? h.createConsole : DefaultCreateConsole;
  hooks.initEditor = h.initEditor ? h.initEditor : Nothing;
  hooks.editShell = h.editShell ? h.editShell : DefaultEditShell;
  hooks.closeConsole = h.closeConsole ? h.closeConsole : NoTerminal;
}

void Initialize_Shell() {
  List_Shell = nullptr;
  RootWindow_Shell = nullptr;
  RootTerminal_Shell = nullptr;
  theWindowPtr_MacEnv = 0;
  // "List" is made while "Shell" is the default directory, and the previous default is restored
  // afterwards; "User" then becomes the default. If any of the three buffers cannot be made, the
  // function returns before graphics start, leaving the shell's globals null.
  BufferHandle previous = GetDefaultDirectory_Buffer();
  BufferHandle shell = Create_Buffer("Shell", BufferOrganization::Directory);
  if (shell) {
    SetDefaultDirectory_Buffer(shell);
    List_Shell = Create_Buffer("List", BufferOrganization::Text);
    Assign_Strings(ListTitle_Shell, "List");
    SetMaxRecords_BufferText(List_Shell, kConsoleLines);
    SetDefaultDirectory_Buffer(previous);
  }
  BufferHandle user = Create_Buffer("User", BufferOrganization::Directory);
  if (user) SetDefaultDirectory_Buffer(user);
  if (!shell || !List_Shell || !user) return;

  if (!Initialize_Graphics()) {
    AlertAndExit_MacEnv("Graphics not initialized!");
  } else if (!hooks.initTerminals()) {
    AlertAndExit_MacEnv("ANSITerm not initialized!");
  }
  // Every TermIO notebook hook installed here only marks the console stale, except the last one,
  // which redraws it.
  InstallNotebookHooks_TermIO({MarkStale, MarkStaleText, NoHighlight, MarkStale, UpdateConsole_Shell});
  if (!hooks.createConsole(List_Shell, StrRef(ListTitle_Shell), RootWindow_Shell, RootTerminal_Shell)) {
    RootWindow_Shell = nullptr;
    AlertAndExit_MacEnv("Shell window could not be created!");
  }
  theWindowPtr_MacEnv = GetMacWindow_ModWindow(RootWindow_Shell);
  hooks.initEditor();
  // An empty first record; setting stale makes the first UpdateConsole_Shell draw the window.
  Append_BufferText(List_Shell, "");
  consoleStale = true;
}

void Run_Shell(Proc_Shell start) {
  SetArrowCursor_Mouse();
  StartupProc_Shell = start;
  hooks.editShell();
}

void UpdateConsole_Shell() {
  // Skipped while a terminal owns the console, since that terminal draws the window then.
  if (!consoleStale || !RootWindow_Shell || !List_Shell || RootTerminal_Shell) return;
  consoleStale = false;
  DrawConsole();
}

void ConsoleChanged_Shell() { consoleStale = true; }

void CloseConsole_Shell() {
  if (RootTerminal_Shell) hooks.closeConsole(RootTerminal_Shell);
  RootTerminal_Shell = nullptr;
}

void ForgetConsole_Shell() {
  // An empty hook set detaches TermIO from this module's hooks before the console's globals are
  // cleared.
  InstallNotebookHooks_TermIO({});
  List_Shell = nullptr;
  RootWindow_Shell = nullptr;
  RootTerminal_Shell = nullptr;
  theWindowPtr_MacEnv = 0;
  consoleStale = false;
}
