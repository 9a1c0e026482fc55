#include "app/StartUp.h"

#include "app/MainFilter.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "base/Store.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "base/UserQueue.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSITerm.h"
#include "editor/EditBuffers.h"
#include "editor/EditKeys.h"
#include "editor/EditMenus.h"
#include "editor/EditState.h"
#include "editor/Editor.h"
#include "editor/LineEditor.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"
#include "shell/Printer.h"
#include "shell/Program.h"
#include "shell/Shell.h"

namespace {

constexpr int32_t kConsoleResource = 143;
constexpr int32_t kConsoleDefinition = 8;
constexpr int16_t kCourier = 22;

Settings_StartUp settings;

void Log(StrRef text) { WriteToLog_LogUtil(text); }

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
  ShutAllModules_ModDialogLoop();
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

// ---- the console in the Notebook's seat of the main loop

TerminalHandle ConsoleTerminal() { return static_cast<TerminalHandle>(RootTerminal_Shell); }

// "List" is the editor's buffer, shown from its end, and typing goes on
// behind its last character (the editor's own end position is on that
// character, not behind it).
void ShowNotebookEnd() {
  Flush_TermIO();
  SetupBuffer_EditUtility(List_Shell, true, true, IsInFront_ModWindow(RootWindow_Shell));
  Bottom_EditKeys(1);
}

// The window system's own work (moving, sizing, zooming, redrawing, menu
// choices) is done by the terminal layer's poll; the rest is the editor's.
// Update events that reach the console belong to the logo, the only other
// window without a terminal of its own.
void ConsoleEvent(EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  switch (code) {
    case kEvNone:
    case kEvConsumed:
    case kEvMenu:
    case kEvClose:
      break;
    case kEvUpdate:
      if (ActiveWindow_ANSITerm() != 0 && ActiveWindow_ANSITerm() == LogoWindowPtr_MacEnv) {
        UpdateLogo_MacEnv();
        break;
      }
      ProcessCommand_Editor(code, character, modifiers);
      break;
    default:
      ProcessCommand_Editor(code, character, modifiers);
      break;
  }
  if (Written_TermIO) ShowNotebookEnd();
}

void Nothing() {}

// Until the Notebook window is installed, the console is the window the
// main loop reads through and hands the Notebook's events to.
void SeatConsoleAsNotebook() {
  Hooks_ModDialog hooks = InstalledHooks_ModDialog();
  hooks.notebookTerminal = ConsoleTerminal;
  hooks.notebookProcessEvent = ConsoleEvent;
  hooks.notebookUpdate = ShowNotebookEnd;
  hooks.notebookDeactivate = Nothing;
  hooks.notebookClose = Terminate_MacEnv;
  hooks.hideLogo = HideLogo_MacEnv;
  InstallHooks_ModDialog(hooks);
}

void StartQuillbrooke_ExecQuillbrooke() {
  if (!settings.directory.empty()) SetDirectory_IOBase(StrRef(std::string_view(settings.directory)));
  OpenLog_LogUtil();
  Log(Version_MacEnv);
  InstallAfterProc_UserQueue(Shutdown_Program);
  InitAllModules_ModDialogLoop();
  SeatConsoleAsNotebook();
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
  SetQuitTime_MainFilter(settings.quitAt);
  bool done = false;
  Execute_ModDialogLoop(ConsoleTerminal(), nullptr, MainEventFilter_MainFilter, done);
  Log(StrRef::FromC(Terminated_MacEnv ? "Quit" : "Start procedure ended"));
}

}  // namespace

void Install_StartUp(const Settings_StartUp& s) {
  settings = s;
  InstallEditorHooks_Shell({InitializeTerminals, CreateConsole, InitializeEditor, EditShell_Editor, CloseConsole});
  InstallEditorWindow_Printer([] { return Window_EditState; });
  InstallStartProcedure_Program(StartQuillbrooke_ExecQuillbrooke);
}
