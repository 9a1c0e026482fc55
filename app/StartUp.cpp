#include "app/StartUp.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/ExecQuillbrooke.h"
#include "app/MainFilter.h"
#include "app/ModuleRegistry.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "platform/Desktop.h"
#include "platform/MacRoman.h"
#include "base/LogUtil.h"
#include "base/Store.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "base/UserQueue.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogHooks.h"
#include "dialog/DialogUt.h"
#include "dialog/FontsDialog.h"
#include "dialog/HelpDialog.h"
#include "dialog/InputDialog.h"
#include "dialog/LoopDialog.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialogConfig.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/TermWindow.h"
#include "dialog/ToolkitHooks.h"
#include "editor/ANSITerm.h"
#include "editor/EditBuffers.h"
#include "editor/EditState.h"
#include "settings/TellTaleFile.h"
#include "editor/Editor.h"
#include "editor/LineEditor.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"
#include "shell/Printer.h"
#include "shell/Program.h"
#include "shell/Shell.h"

Report_StartUp RunReport_StartUp;

namespace {

constexpr int32_t kConsoleResource = 143;
constexpr int32_t kConsoleDefinition = 8;
constexpr int16_t kCourier = 22;

Settings_StartUp settings;
bool screenshotWritten = false;

void Log(StrRef text) { WriteToLog_LogUtil(text); }

// ---- the editor lent to the shell

bool InitializeTerminals() {
  InitModule_LineEditor();
  return Initialize_ANSITerm();
}

// The window resource gives the console's frame and rectangle; the title is
// the notebook's, which the editor takes from the buffer itself. The console
// stays out of view: every start hides it, empty, for the start window or for
// the Notebook, which takes its place and its text.
bool CreateConsole(TextBuffer list, StrRef, GraphicsWindow& window, void*& terminal) {
  WindowParameters placement;
  placement.font = kCourier;
  placement.size = 12;
  TerminalHandle console = nullptr;
  const bool made = CreateEditTerminal_EditUtility(list, kConsoleResource, placement, kConsoleDefinition, false, true,
                                                   false, window, console);
  terminal = console;
  return made;
}

// Until the Notebook is installed, console output draws into the console's
// terminal.
void InitializeEditor() {
  TerminalHandle console = static_cast<TerminalHandle>(RootTerminal_Shell);
  Console_EditState = console;
  Window_EditState = RootWindow_Shell;
  Initialize_Editor();
  if (!console) return;
  SetNotebook_ANSITerm(console);
  InstallNotebookHooks_TermIO(NotebookHooks_ANSITerm());
}

// Console output stops drawing before the terminals go: the console's and
// the Notebook's, whose window stays on the screen to the end.
void CloseConsole(void* terminal) {
  SetNotebook_ANSITerm(nullptr);
  InstallNotebookHooks_TermIO({});
  const TerminalHandle console = static_cast<TerminalHandle>(terminal);
  const TerminalHandle notebook = Terminal_TermWindow != console ? Terminal_TermWindow : nullptr;
  for (TerminalHandle t : {notebook, console}) {
    if (!t) continue;
    if (Console_EditState == t) Console_EditState = nullptr;
    if (ListConsole_EditState == t) ListConsole_EditState = nullptr;
    Close_ANSITerm(t);
  }
}

// ---- what the start procedure needs before the modules start

void StoreNotebook() {
  if (settings.notebook.empty()) return;
  Flush_TermIO();
  const int32_t code = Text_Store(List_Shell, StrRef(std::string_view(settings.notebook)), nullptr);
  if (code == 0) return;
  char message[300] = "Notebook not stored: ";
  char reason[256];
  Message_IOFiles(GetError_IOFiles(), reason);
  Concat_Strings(message, reason);
  Log(message);
}

// The standard windows start and end with the dialog toolkit's modules:
// the item configuration first, the help file last; at the end the help
// file and loops go before the notebook and the item configuration. The
// font window is no module of the toolkit; it starts after it and ends
// first.
void InitStandardModules() {
  InitModule_ModDialogConfig();
  InitModule_TermWindow();
  InitModule_MacrosTools();
  InitModule_InputDialog();
  InitModule_LoopDialog();
  InitModule_HelpDialog();
  InitModule_FontsDialog();
}

void ShutStandardModules() {
  Shutdown_FontsDialog();
  Shutdown_HelpDialog();
  Shutdown_LoopDialog();
  Shutdown_TermWindow();
  Shutdown_ModDialogConfig();
}

}  // namespace

// Item drawing, pop-ups, layout files and the configuration window join the
// toolkit before the first dialog opens.
void InstallToolkit_StartUp() {
  InstallToolkitHooks_ToolkitHooks();
  Hooks_ModDialog hooks = InstalledHooks_ModDialog();
  hooks.initModules = InitStandardModules;
  hooks.shutModules = ShutStandardModules;
  hooks.existsTellTaleFile = Exists_TellTaleFile;
  InstallHooks_ModDialog(hooks);
}

namespace {

// Writes each module step into the file named by QB_MODULE_TRACE, so a run
// can be followed through its start and shutdown orders and the main-loop
// filter's passes. The filter runs many times a second: a pass is written
// when it ends, and only the first time its steps occur since the last line
// of another phase, so an idle program adds nothing. A long operation's
// nested passes end, and are written, before the pass that started it.
FILE* traceFile = nullptr;
std::vector<std::string> passes;         // the passes under way, innermost last
std::unordered_set<std::string> written; // the passes written since the last other line

void WriteTrace(const std::string& lines) {
  std::fputs(lines.c_str(), traceFile);
  std::fflush(traceFile);
}

void TraceModule(Phase_ModuleRegistry phase, const char* name) {
  if (traceFile == nullptr) return;
  const std::string line = std::string(PhaseName_ModuleRegistry(phase)) + ' ' + name + '\n';
  const bool ofPass = phase == Phase_ModuleRegistry::Filter || phase == Phase_ModuleRegistry::Periodic;
  if (phase == Phase_ModuleRegistry::Filter && std::string_view(name) == kPassEnd_MainFilter) {
    if (passes.empty()) return;
    if (written.insert(passes.back()).second) WriteTrace(passes.back());
    passes.pop_back();
  } else if (phase == Phase_ModuleRegistry::Filter && std::string_view(name).starts_with(kPass_MainFilter)) {
    passes.push_back(line);
  } else if (ofPass && !passes.empty()) {
    passes.back() += line;
  } else {
    written.clear();
    WriteTrace(line);
  }
}

void OpenModuleTrace() {
  const char* path = std::getenv("QB_MODULE_TRACE");
  if (path == nullptr || path[0] == '\0' || traceFile != nullptr) return;
  traceFile = std::fopen(path, "w");
  if (traceFile) InstallTrace_ModuleRegistry(TraceModule);
}

}  // namespace

bool EmulateHardware_StartUp() { return settings.emulateHardware; }

void Install_StartUp(const Settings_StartUp& s) {
  settings = s;
  InstallEditorHooks_Shell({InitializeTerminals, CreateConsole, InitializeEditor, EditShell_Editor, CloseConsole});
  InstallEditorWindow_Printer([] { return Window_EditState; });
  InstallStartProcedure_Program([] {
    switch (settings.runKind) {
      case 1: StartLoomcrest_ExecQuillbrooke(); break;
      case 2: StartFerrowind_ExecQuillbrooke(); break;
      case 3: StartBrindlevane_ExecQuillbrooke(); break;
      default: StartQuillbrooke_ExecQuillbrooke(); break;
    }
  });
}

bool WriteScreenshot_StartUp() {
  if (settings.screenshot.empty() || screenshotWritten) return true;
  screenshotWritten = true;
  if (SaveScreenshot_Desktop(settings.screenshot.c_str()) == 0) return true;
  std::fprintf(stderr, "quillbrooke: cannot write %s: %s\n", settings.screenshot.c_str(), Error_Desktop.c_str());
  return false;
}

bool ScreenshotWritten_StartUp() { return screenshotWritten; }

void Prepare_StartUp() {
  if (!settings.directory.empty()) SetDirectory_IOBase(StrRef(std::string_view(settings.directory)));
  OpenLog_LogUtil();
  WriteToLog_LogUtil(Version_MacEnv);
  char directory[256] = "";
  GetDirectory_IOFiles(directory);
  RunReport_StartUp.logFile = MacRomanToUtf8(std::string(directory) + "QB_Log.txt");
  OpenModuleTrace();
  InstallToolkit_StartUp();
  SetQuitTime_MacEnv(settings.quitAt);
  // The notebook's text is stored before the log closes and the windows go.
  Entry_ModuleRegistry store;
  store.phase = Phase_ModuleRegistry::Shutdown;
  store.place = 355;
  store.name = "StoreNotebook";
  store.proc = StoreNotebook;
  Add_ModuleRegistry(store);
}
