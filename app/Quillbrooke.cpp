#include "app/Quillbrooke.h"

#include <string>

#include "app/AnalysisGraphLinks.h"
#include "app/MeasureLinks.h"
#include "app/PhotometryLinks.h"
#include "app/ProtocolLinks.h"
#include "app/ParamsLinks.h"
#include "app/SetupWinLinks.h"
#include "app/KeloLinks.h"
#include "app/EchemLinks.h"
#include "app/SecmLinks.h"
#include "app/SolutionLinks.h"
#include "app/RemoteLinks.h"
#include "app/AmplWinLinks.h"
#include "app/AnalysisEditLinks.h"
#include "app/ProtEditLinks.h"
#include "app/StimEditLinks.h"
#include "app/ControlDialog.h"
#include "app/Login.h"
#include "app/LowerHooks.h"
#include "app/MacroOption.h"
#include "app/MainFilter.h"
#include "app/MainInitUt.h"
#include "app/ModuleRegistry.h"
#include "app/QBInitialize.h"
#include "app/StartDialog.h"
#include "app/StartUp.h"
#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "base/Strings.h"
#include "base/UserQueue.h"
#include "datafile/FileDialog.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/TermWindow.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupProcs.h"
#include "platform/MacRoman.h"
#include "shell/Alert.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "shell/Shell.h"
#include "stimulus/StimBase.h"
#include "tree/RunState.h"

namespace {

constexpr uint8_t kYmp16Usb = 1;

// The program's name and version, the run kind's flags, and the
// configuration file: the one named on the command line, else the program's
// name + ".set" in the default directory.
void InitVersion() {
  SetupContext& c = Context_SetupProcs;
  Assign_Strings(c.programName, LongName_MacEnv);
  VersionText_StimBase(StrRef(Version_MacEnv), c.textVersion);
  Assign_Strings(TextVersion_StimBase, c.textVersion);
  c.programKind = ProgramKind_StimBase;
  c.glp = State_StimBase.glp;
  if (!GetFromCommandLine_MacEnv(c.settingsFile, ".set")) {
    Assign_Strings(c.settingsFile, LongName_MacEnv);
    Concat_Strings(c.settingsFile, ".set");
  }
}

}  // namespace

bool StartWindow_Quillbrooke() {
  // The console, empty until the Notebook takes its place, would stand as a
  // blank window behind the choice.
  if (RootWindow_Shell) Hide_ModWindow(RootWindow_Shell);
  if (StartMenu_StartDialog()) return true;
  // A start window that cannot be built would leave a program without any
  // window: the user is told and the program ends.
  OK_Alert("The window \"Startup Selection\" could not be created. Quillbrooke quits.");
  State_StimBase.runStatus = RunStatus::Quit;
  return false;
}

bool Initialize_3(bool& startDialogWanted) {
  startDialogWanted = false;
  if (!InitialLogin_Login()) return false;
  ShowLogo_ModuleRegistry("Loading Configuration ...");
  return LoadSettings_SetupProcs(startDialogWanted);
}

bool Run_Quillbrooke(uint8_t runKind, bool amplifierOnly) {
  ProgramKind_StimBase = runKind;
  Context_SetupProcs.amplifierOnly = amplifierOnly;
  AmplifierOnly_FileDialog = amplifierOnly;
  State_StimBase.analysisOnly = runKind == 1;
  State_StimBase.glp = IsGLP_Login();
  Prepare_StartUp();
  Install_LowerHooks();
  Register_MainInitUt();
  Register_QBInitialize();
  Register_AnalysisGraphLinks();
  Register_ProtocolLinks();
  Register_ParamsLinks();
  Register_SetupWinLinks();
  Register_RemoteLinks();
  Register_StimEditLinks();
  Register_ProtEditLinks();
  Register_AnalysisEditLinks();
  Register_AmplWinLinks();
  Register_SolutionLinks();
  Register_MeasureLinks();
  Register_SecmLinks();
  Register_EchemLinks();
  Register_KeloLinks();
  Register_PhotometryLinks();
  InitVersion();
  InitAllModules_QBInitialize();
  InstallAfterProc_UserQueue(Shutdown_QBInitialize);
  bool startDialog = false;
  const bool loaded = Initialize_3(startDialog);
  if (runKind == 1) {
    startDialog = false;
    Settings_Setup.ActiveAmpl = kYmp16Usb;
  }
  if (!loaded) return false;
  TerminalHandle firstTerminal = nullptr;
  DialogPtr firstDialog = nullptr;
  if (startDialog) {
    if (StartWindow_Quillbrooke()) {
      RunReport_StartUp.startWindow = true;
      firstDialog = &Dialog_StartDialog;
      firstTerminal = Dialog_StartDialog.Terminal;
    }
  } else if (!Initialize_QBInitialize(false)) {
    State_StimBase.runStatus = RunStatus::Quit;
  } else if (FileDialogFirst_QBInitialize()) {
    firstDialog = &Dialog_FileDialog;
    firstTerminal = Dialog_FileDialog.Terminal;
  } else if (Dialog_ControlDialog.Open && Dialog_ControlDialog.Visible) {
    // The Control window is the main window: in front, the loop's first.
    firstDialog = &Dialog_ControlDialog;
    firstTerminal = Dialog_ControlDialog.Terminal;
    if (Dialog_ControlDialog.Visible) BringToFront_ModDialog(&Dialog_ControlDialog);
  } else {
    // Without the Control window in sight (the amplifier-only variant, or a
    // configuration that hides it) the Notebook is the first window; the
    // hidden windows made on the way must not keep it in the background.
    firstTerminal = Terminal_TermWindow;
    if (Visible_TermWindow) ToFront_TermWindow();
  }
  char directory[256] = "";
  GetDirectory_IOFiles(directory);
  const std::string settings(Context_SetupProcs.settingsFile);
  RunReport_StartUp.settingsFile = MacRomanToUtf8(settings.rfind('/', 0) == 0 ? settings : directory + settings);
  if (State_StimBase.runStatus < RunStatus::Quit) {
    RunReport_StartUp.mainLoop = true;
    WriteToLog_LogUtil("Main loop");
    Play_MacroOption();
    // A macro that went past the start window ("Continue") leaves it hidden:
    // the loop begins in the window the start sequence made first instead
    // of bringing the spent one back.
    if (firstDialog == &Dialog_StartDialog && !Dialog_StartDialog.Visible) {
      const bool getFile = Dialog_FileDialog.Open && Dialog_FileDialog.Visible;
      const bool control = Dialog_ControlDialog.Open && Dialog_ControlDialog.Visible;
      firstDialog = getFile ? &Dialog_FileDialog : (control ? &Dialog_ControlDialog : nullptr);
      firstTerminal = firstDialog != nullptr ? firstDialog->Terminal : Terminal_TermWindow;
    }
    Execute_ModDialogLoop(firstTerminal, firstDialog, MainEventFilter_5, State_StimBase.quitRequested);
  }
  if (Terminated_MacEnv) StopForQuit_ProtocolLinks();
  WriteScreenshot_StartUp();
  WriteToLog_LogUtil(StrRef::FromC(State_StimBase.quitRequested || Terminated_MacEnv ? "Quit" : "Start ended"));
  return loaded;
}
