#include "app/StartUp.h"

#include <algorithm>
#include <vector>

#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "base/Store.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "base/UserQueue.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/EditBuffers.h"
#include "editor/EditKeys.h"
#include "editor/EditMenus.h"
#include "editor/EditState.h"
#include "editor/Editor.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"
#include "shell/Printer.h"
#include "shell/Program.h"
#include "shell/ScrollBars.h"
#include "shell/Shell.h"

namespace {

constexpr int32_t kConsoleResource = 143;
constexpr int32_t kConsoleDefinition = 8;
constexpr int16_t kCourier = 22;

Settings_StartUp settings;

void Log(StrRef text) { WriteToLog_LogUtil(text); }

void Quit() {
  if (QuitProc_MacEnv) QuitProc_MacEnv();
}

// ---- the editor lent to the shell

bool InitializeTerminals() {
  InitModule_LineEditor();
  return Initialize_ANSITerm();
}

// The window resource gives the console's frame and rectangle; the title is
// the notebook's, which the editor takes from the buffer itself.
bool CreateConsole(TextBuffer list, StrRef, GraphicsWindow& window, void*& terminal) {
  WindowParameters placement;
  placement.font = kCourier;
  placement.size = 12;
  TerminalHandle console = nullptr;
  const bool made = CreateEditTerminal_EditUtility(list, kConsoleResource, placement, kConsoleDefinition, false, true,
                                                   true, window, console);
  terminal = console;
  // The editor makes a buffer window's terminal without its scroll bars; the
  // console needs them to look back through "List".
  if (made) Create_ScrollBars(ScrollTerminalOf_ANSITerm(console));
  return made;
}

// From here on console output draws into the console's terminal, as it will
// into the notebook's.
void InitializeEditor() {
  TerminalHandle console = static_cast<TerminalHandle>(RootTerminal_Shell);
  Console_EditState = console;
  Window_EditState = RootWindow_Shell;
  Initialize_Editor();
  if (!console) return;
  SetNotebook_ANSITerm(console);
  InstallNotebookHooks_TermIO(NotebookHooks_ANSITerm());
}

// Console output stops drawing before the terminal goes.
void CloseConsole(void* terminal) {
  TerminalHandle console = static_cast<TerminalHandle>(terminal);
  SetNotebook_ANSITerm(nullptr);
  InstallNotebookHooks_TermIO({});
  if (Console_EditState == console) Console_EditState = nullptr;
  Close_ANSITerm(console);
}

// ---- the start procedure until the main program's own takes its place

void StoreNotebook() {
  Flush_TermIO();
  const int32_t code = Text_Store(List_Shell, StrRef(std::string_view(settings.notebook)), nullptr);
  if (code == 0) return;
  char message[300] = "Notebook not stored: ";
  char reason[256];
  Message_IOFiles(GetError_IOFiles(), reason);
  Concat_Strings(message, reason);
  Log(message);
}

// The main program's own end-of-program procedure.
void Shutdown_Program() {
  Log("Shutting down");
  if (!settings.notebook.empty()) StoreNotebook();
  CloseLog_LogUtil();
}

void BuildMenus() {
  CreateMenu_ModMenus(FileMenu_ModMenus, "File");
  AppendMenu_ModMenus(FileMenu_ModMenus);
  AddQuitMenu_ModMenus(Terminate_MacEnv, Terminate_MacEnv);
  CreateAndAppend_EditMenus();
  const MenuHandle help = CreateHelpMenu_ModMenus();
  AppendAbout_ModMenus(help, LongName_MacEnv);
  AppendMenu_ModMenus(help);
  AdjustMenus_ModMenus(true);
}

// The console stands in for the notebook: "List" is the editor's buffer,
// shown from its end, and typing goes on behind its last character (the
// editor's own end position is on that character, not behind it).
void ShowNotebookEnd() {
  Flush_TermIO();
  SetupBuffer_EditUtility(List_Shell, true, true, IsInFront_ModWindow(RootWindow_Shell));
  Bottom_EditKeys(1);
}

// The terminal's poll waits one tick at a time; with nothing to do the
// program sleeps longer, until input comes or the text cursor is due to
// blink. The desktop can only wait by taking an event, so what came is put
// back in the order it came: the queue was empty when the wait began, and an
// update, which the desktop keeps offering until it is taken, ends the batch.
void SleepUntilInput() {
  Event e;
  if (PeekEvent_Desktop(e) || Button_Desktop()) return;
  int64_t wait = kCaretBlinkMillis;
  if (settings.quitAt >= 0) wait = std::clamp<int64_t>(settings.quitAt - Now_Desktop(), 0, wait);
  if (!WaitEvent_Desktop(e, wait)) return;
  std::vector<Event> came{e};
  while (e.kind != EventKind::Update && WaitEvent_Desktop(e, 0)) came.push_back(e);
  for (const Event& event : came) PostEvent_Desktop(event);
}

void NotebookEvent(EventCode code, uint8_t character, ModifierSet modifiers) {
  switch (code) {
    case kEvNone:
    case kEvConsumed:
    case kEvMenu:
      return;
    case kEvClose:
      // Closing the notebook ends the program until the notebook can reopen.
      if (FoundWindow_ANSIEvents == theWindowPtr_MacEnv) Quit();
      return;
    case kEvUpdate:
      if (FoundWindow_ANSIEvents != 0 && FoundWindow_ANSIEvents == LogoWindowPtr_MacEnv) {
        UpdateLogo_MacEnv();
        return;
      }
      break;
    default:
      break;
  }
  ProcessCommand_Editor(code, character, modifiers);
}

// Until the dialog toolkit's loop takes over: every event comes through the
// console's terminal, whose poll also moves, sizes, zooms and redraws windows
// and runs menu choices; what is left goes to the editor.
void RunNotebook() {
  TerminalHandle console = static_cast<TerminalHandle>(RootTerminal_Shell);
  if (!console) return;
  while (!Terminated_MacEnv) {
    PollSignals_MacEnv();
    if (Terminated_MacEnv) break;
    if (settings.quitAt >= 0 && Now_Desktop() >= settings.quitAt) {
      Quit();
      continue;
    }
    EventCode code = kEvNone;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    if (!NextEvent_ANSITerm(console, code, character, modifiers)) {
      // The poll leaves the window system's quit request to the program.
      if (theEvent_MacEnv.kind == EventKind::QuitRequest) {
        Quit();
      } else if (InputExhausted_MacEnv()) {
        Log("No more input");
        Quit();
      } else {
        SleepUntilInput();
      }
      continue;
    }
    NotebookEvent(code, character, modifiers);
    if (Written_TermIO) ShowNotebookEnd();
  }
}

void StartQuillbrooke_ExecQuillbrooke() {
  if (!settings.directory.empty()) SetDirectory_IOBase(StrRef(std::string_view(settings.directory)));
  OpenLog_LogUtil();
  Log(Version_MacEnv);
  InstallAfterProc_UserQueue(Shutdown_Program);
  ShowLogo_MacEnv("Initializing Menus ...");
  BuildMenus();
  WriteLine_TermIO(Version_MacEnv);
  if (CommandLine_MacEnv[0] != '\0') {
    char line[1100] = "Command line: ";
    Concat_Strings(line, CommandLine_MacEnv);
    WriteLine_TermIO(line);
    Log(line);
  }
  CommandLine_MacEnv[0] = '\0';
  HideLogo_MacEnv();
  ShowNotebookEnd();
  RunNotebook();
  Log(StrRef::FromC(Terminated_MacEnv ? "Quit" : "Start procedure ended"));
}

}  // namespace

void Install_StartUp(const Settings_StartUp& s) {
  settings = s;
  InstallEditorHooks_Shell({InitializeTerminals, CreateConsole, InitializeEditor, EditShell_Editor, CloseConsole});
  InstallEditorWindow_Printer([] { return Window_EditState; });
  InstallStartProcedure_Program(StartQuillbrooke_ExecQuillbrooke);
}
