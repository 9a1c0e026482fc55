#include "app/QBInitialize.h"
#include "app/SetupWinLinks.h"
#include "setupwin/SetupDialogBase.h"

#include "amplifier/Amplifier.h"
#include "amplifier/ProbeSelector.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"

#include "anedit/OnlineWindow.h"
#include "amplwin/RuvadE5Vavu.h"
#include "app/AmplWinLinks.h"
#include "app/EchemLinks.h"
#include "app/AnalysisEditLinks.h"
#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/IconWindow.h"
#include "app/Login.h"
#include "app/MainInitUt.h"
#include "app/MainMenus.h"
#include "app/MemoryUsage.h"
#include "app/MenuProcs.h"
#include "app/ModuleRegistry.h"
#include "app/PhotometryLinks.h"
#include "app/ProtEditLinks.h"
#include "app/SolutionLinks.h"
#include "echem/MethodDialog.h"
#include "echem/SECMProcs.h"
#include "app/StartUp.h"
#include "app/StimEditLinks.h"
#include "app/WindowSwitch.h"
#include <algorithm>
#include <cstdint>

#include "base/Buffer.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "analysis/OnlineRun.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileDialog.h"
#include "datafile/FileIOOpen.h"
#include "dialog/HelpDialog.h"
#include "dialog/ModDialog.h"
#include "hardware/EmuClock.h"
#include "interface/JVT.h"
#include "interface/Kyv44Tools.h"
#include "measure/ChirpDialog.h"
#include "measure/LockInDialog.h"
#include "replay/ShowPulsed.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupProcs.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "platform/HeadlessBackend.h"
#include "solutions/SolChangerWindow.h"
#include "solutions/SolutionDialog.h"
#include "display/Calculator.h"
#include "display/OsciDialog.h"
#include "display/TraceProperty.h"
#include "protedit/ProtDialog.h"
#include "stimedit/PgfDialog.h"
#include "stimulus/StimBase.h"
#include "tree/MarkerDialog.h"
#include "tree/RunState.h"
#include "kelo/KeHooks.h"
#include "app/KeloLinks.h"
#include "y5/Y5Hooks.h"

namespace {

using P = Phase_ModuleRegistry;

bool fromStart = false;
bool failureTold = false;
bool fileDialogWanted = false;
bool fileDialogFirst = false;
bool hardware = false;

void Step(int32_t step, int32_t position, const char* name, const char* logo, bool (*proc)(), bool ignore = false) {
  Entry_ModuleRegistry e;
  e.phase = P::Initialize;
  e.place = step * 10 + position;
  e.name = name;
  e.logo = logo;
  e.step = proc;
  e.ignoreResult = ignore;
  Add_ModuleRegistry(e);
}

bool AmplOnly() { return Context_SetupProcs.amplifierOnly; }
bool AnalysisOnly() { return State_StimBase.analysisOnly; }

// The run state takes the limits and the scratch buffer of the configuration
// just completed; the data buffers come from their own heap.
void TakeConfiguration() {
  const SetupContext& c = Context_SetupProcs;
  ProgramState& s = State_StimBase;
  s.maxSamplePoints = c.maxSamplePoints;
  s.maxStimPoints = c.maxStimPoints;
  s.maxStimTraces = c.maxStimTraces;
  s.scratchVector = c.scratchVector;
  s.scratchBytes = int32_t(std::min<int64_t>(c.scratchBytes, INT32_MAX));
  s.noInterface = c.noInterface;
  if (s.dataBufferHeap == nullptr) s.dataBufferHeap = Create_Buffer("/DataBuffers", BufferOrganization::Heap);
}

bool CompleteConfiguration() {
  if (State_StimBase.runStatus >= RunStatus::Quit) return false;
  if (!Initialize_SetupProcs()) return false;
  CheckAtStart_MemoryUsage();
  TakeConfiguration();
  return true;
}

bool LogLabel() {
  WriteToLogString_LogUtil("Initialize", Version_MacEnv);
  return true;
}

bool InterfaceConfigured() { return Settings_Setup.ADBoard != kNoInterface_Setup; }

bool HardwareFlag() {
  hardware = !State_StimBase.startWithoutHardware && !AnalysisOnly();
  return true;
}

void ToLockIn(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) Configure_LockInDialog();
}

void ToSpectroscopy(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) Configure_ChirpDialog();
}

// The windows that exist in this system, numbered from slot 0 in the order
// of the full list.
bool RegisterWindows() {
  int32_t slot = 0;
  if (!AmplOnly()) {
    SetSwitchProc_WindowSwitch(slot++, "Control Window", &Dialog_ControlDialog, ToTarget_WindowSwitch);
    SetSwitchProc_WindowSwitch(slot++, "Configuration", &Dialog_SetupDialog, ToSetup_SetupWinLinks);
  }
  SetSwitchProc_WindowSwitch(slot++, "Oscilloscope", &Dialog_OsciDialog, ToTarget_WindowSwitch);
  if (HasWindow_AmplWinLinks())
    SetSwitchProc_WindowSwitch(slot++, "Amplifier", &Dialog_Ymp5Base, ToAmplifier_AmplWinLinks);
  if (InterfaceConfigured())
    SetSwitchProc_WindowSwitch(slot++, "I/O Control", &Dialog_IOControls, ToTarget_WindowSwitch);
  if (!AmplOnly()) {
    SetSwitchProc_WindowSwitch(slot++, "Replay", &Dialog_TreeDialog, ToTarget_WindowSwitch);
    SetSwitchProc_WindowSwitch(slot++, "Protocol Editor", &Dialog_ProtDialog, ToProtEditor_ProtEditLinks);
    SetSwitchProc_WindowSwitch(slot++, "Zided Generator", &Dialog_PgfDialog, ToPGF_StimEditLinks);
    SetSwitchProc_WindowSwitch(slot++, "Analysis", &Dialog_OnlineWindow, ToAnalysis_AnalysisEditLinks);
    SetSwitchProc_WindowSwitch(slot++, "Parameters", &Dialog_ShowPulsed, ToTarget_WindowSwitch);
    if (!AnalysisOnly()) AddWindow_Photometry(slot);
    AddPotWindows_Amplifier(slot);
    SetSwitchProc_WindowSwitch(slot++, "Markers", &Dialog_MarkerDialog, ToTarget_WindowSwitch);
    SetSwitchProc_WindowSwitch(slot++, "Calculator", &Dialog_Calculator, ToTarget_WindowSwitch);
    SetSwitchProc_WindowSwitch(slot++, "Analysis Window 1", &GraphDialog1_OnlineDialog, ToTarget_WindowSwitch);
    SetSwitchProc_WindowSwitch(slot++, "Analysis Window 2", &GraphDialog2_OnlineDialog, ToTarget_WindowSwitch);
    SetSwitchProc_WindowSwitch(slot++, "LockIn", &Dialog_LockInDialog, ToLockIn);
    if (Settings_Setup.SpectroscopyOn)
      SetSwitchProc_WindowSwitch(slot++, "Spectroscopy", &Dialog_ChirpDialog, ToSpectroscopy);
    SetSwitchProc_WindowSwitch(slot++, "Solution Base", &Dialog_SolutionDialog, ToSolutionBase_SolutionLinks);
    if (!AnalysisOnly())
      SetSwitchProc_WindowSwitch(slot++, "Solution Changer", &Dialog_SolChangerWindow,
                                 ToSolutionChanger_SolutionLinks);
  }
  if (ProgramKind_StimBase == 2)
    SetSwitchProc_WindowSwitch(slot++, "Protocol Methods", &Dialog_MethodDialog, ToMethods_EchemLinks);
  SetSwitchProc_WindowSwitch(slot++, "Notebook", nullptr, ToNotebook_WindowSwitch);
  AddWindowSelection_ProbeSelector(slot);
  return true;
}

// The window is built whether or not the interface answers; its failure
// ends the start with the logo naming it.
bool IOControls() {
  if (Initialize_IOControls()) return true;
  ShowLogo_ModuleRegistry("Initializing I/O Controls ...");
  return false;
}

// A KYV44's units carry their own firmware and calibration: firmware older
// than the program's is brought up to date before the interface is used,
// after the calibration of unit 0 has been kept as a text file (an existing
// file of that unit stays as it is), and the interface is opened again.
void UpdateKyv44Firmware() {
  if (GetBoardType_JVT() != InterfaceType::Kyv44 || !FirmwareNeedsUpdating_Kyv44Tools()) return;
  if (ReadDeviceInformation_Kyv44Tools(0)) SaveCalibInfoAsASCII_Kyv44Tools("", false);
  char message[128] = "";
  bool written = false;
  UpdateFirmware_Kyv44Tools(message, written);
  WriteLine_TermIO(message);
  InitInterface_JVT(Settings_Setup.ADBoard);
}

// The device about to be opened: the amplifier, or the interface where the
// run kind makes it the device (the chart and analysis runs, amplifiers
// without a driver of their own, the potentiostat run's models without one).
void ShowDevice() {
  if (AnalysisOnly()) return;
  const uint8_t model = Settings_Setup.ActiveAmpl;
  const uint8_t kind = ProgramKind_StimBase;
  const bool interfaceNamed =
      kind == 1 || kind == 3 || (kind == 0 && model > 6) || (kind == 2 && (model == 0 || model == 2 || model > 6));
  char name[80] = "";
  if (interfaceNamed) {
    SetInterface_Amplifier();
    ToInterfaceName_Amplifier(Settings_Setup.ADBoard, name);
  } else {
    ToAmplifierName_Amplifier(model, Settings_Setup.AmplVersion, false, name);
  }
  char line[100] = "Initializing ";
  Concat_Strings(line, name);
  Concat_Strings(line, " ... ");
  ShowLogo_ModuleRegistry(line);
}

// The emulated devices keep the program's time: where a headless run's
// virtual clock jumps over a wait, they are moved on to where the program
// landed, counted from their start. The host's time they ran through while
// the program worked is part of that jump, not added on top of it, or the
// devices would run ahead of the program by all the work of the run.
int64_t emulatedStartNs = 0;
int64_t programNs = 0;

void FollowProgramClock(int64_t millis) {
  programNs += millis * 1'000'000;
  AdvanceTo_EmuClock(emulatedStartNs + programNs);
}

// The count starts where the devices stand now: the boards' start sleeps
// through settling waits the program's clock never sees.
void CountProgramClockFromHere() {
  emulatedStartNs = Now_EmuClock();
  programNs = 0;
}

// The amplifier facade starts the interface of the configuration and its
// amplifier (without hardware it only sets them up). A missing or failing
// interface has said why in the notebook and the program runs on without
// it; a start the user ends ("Exit") ends the program.
bool InitializeHardware() {
  ShowDevice();
  const bool emulated = hardware && SelectEmulator_JVT(EmulateHardware_StartUp());
  if (emulated) CountProgramClockFromHere();
  if (emulated) SetClockListener_Headless(FollowProgramClock);
  if (emulated) StockEmulatedBoards_Y5Hooks();
  if (emulated) StockEmulatedAmplifier_KeloLinks();
  const bool started = InitializeHardware_Amplifier(hardware, false);
  if (emulated) CountProgramClockFromHere();
  if (emulated) AttachEmulatedCell_Y5Hooks();
  if (emulated) PlaceEmulatedCell_KeloLinks();
  if (Status_JVT() != InterfaceState::Closed) UpdateKyv44Firmware();
  // The inputs' and outputs' scaling from the configuration: without it a
  // recorded trace would have no scale and could not be stored. The drivers
  // that scale their own channels are not part of the program yet.
  UpdateAdcAndDacValues_Amplifier();
  return started;
}

bool IconWindow() { return Initialize_IconWindow(); }

bool Replay() {
  if (Initialize_TreeProcs()) return true;
  OK_Alert("Replay window could not be created");
  failureTold = true;
  return false;
}
bool Markers() { return Initialize_MarkerDialog(); }
bool Oscilloscope() { return Initialize_OsciDialog(); }

// The stimulus pool: the configured file, else the factory or a generated pool.
bool StimulusPool() { return AmplOnly() || LoadDefPool_SetupProcs(); }

// The analysis pool: the configured ".onl" file (the default file of a fresh
// configuration); a file that is missing or does not load leaves a default
// pool, which does not stop the start.
bool AnalysisPool() {
  return AmplOnly() || LoadAtStart_OnlineProcs();
}
// The first window of the main loop, its pool buttons filled from the pool
// just loaded.
bool ControlWindow() { return AmplOnly() || Initialize_ControlDialog(); }

bool StartFileDialog() { return AmplOnly() || InitDialog_FileDialog(); }

bool Present(StrRef name) {
  int64_t length = 0;
  return Lookup_IOFiles(name, length);
}

bool HelpFile() {
  char name[64];
  Assign_Strings(name, LongName_MacEnv);
  Concat_Strings(name, ".hlp");
  // Without a help file the program runs without tool tips; only a file that
  // is there and cannot be read is reported.
  return !Present(name) || LoadFile_HelpDialog(name);
}

bool Menus() {
  if (!InstallMenus_MainMenus()) return false;
  InstallMenu_Amplifier();
  AppendMenu_SECMProcs();
  // Its alert has said so when it could not be made; the program runs on.
  if (!AmplOnly()) Initialize_TraceProperty();
  InitializeHelp_MainMenus();
  ActivateSettings_SetupProcs();
  return true;
}

bool KeysFile() {
  LoadKeyFile_MenuProcs();
  ResetTimer_ControlDialog();
  SetFunctionAccess_Login();
  return true;
}

// The windows made before the configuration's last settings took effect
// show them: the amplifier window and the I/O Control window's solutions.
bool UpdateWindows() {
  ShowLogo_ModuleRegistry("Updating Windows ...");
  if (Dialog_Ymp5Base.Open) Update_ModDialog(&Dialog_Ymp5Base);
  UpdateSolutions_IOControls(false, false);
  return true;
}

bool Welcome() {
  WriteLine_TermIO(Version_MacEnv);
  if (CommandLine_MacEnv[0] != '\0') {
    char line[1100] = "Command line: ";
    Concat_Strings(line, CommandLine_MacEnv);
    WriteLine_TermIO(line);
    WriteToLog_LogUtil(line);
  }
  if (!State_StimBase.glp) Welcome_SetupProcs();
  return true;
}

bool DataFile() {
  fileDialogWanted = false;
  if (State_StimBase.runStatus >= RunStatus::Quit || AmplOnly()) return true;
  if (AutoLoadDataFile_5()) return true;
  if (!DataFromCommandLine_QBInitialize(fileDialogWanted)) fileDialogWanted = Settings_Setup.AskForData;
  return true;
}

bool FileDialog() {
  fileDialogFirst = false;
  if (!fileDialogWanted) return true;
  if (Initialize_FileDialog() && !fromStart) fileDialogFirst = true;
  return true;
}

bool Finish() {
  CommandLine_MacEnv[0] = '\0';
  HideLogo_MacEnv();
  SetArrowCursor_Mouse();
  return true;
}

bool OpenDataFileNamed() {
  return OpenFiles_FileIO(true, false, 5, true);
}

}  // namespace

void Register_QBInitialize() {
  Step(1, 0, "Initialize_SetupProcs", nullptr, CompleteConfiguration);
  Step(2, 0, "OpenLog_LogUtil", nullptr, LogLabel);
  Step(3, 0, "HardwareFlag", nullptr, HardwareFlag);
  Step(4, 0, "SetSwitchProc_WindowSwitch", nullptr, RegisterWindows);
  // A missing icon window costs only the hiding of all windows.
  Step(5, 0, "Initialize_IconWindow", "Initializing IconWindow ...", IconWindow, true);
  Step(6, 0, "InstallNotebookWindow_MainMenus", "Initializing Notebook ...", InstallNotebookWindow_MainMenus);
  // Its logo line names the device (step 7).
  Step(8, 0, "InitializeHardware_Amplifier", nullptr, InitializeHardware);
  Step(9, 0, "Initialize_OsciDialog", "Initializing Oscilloscope ...", Oscilloscope);
  Step(12, 0, "Initialize_TreeProcs", "Initializing Replay ...", Replay);
  Step(17, 0, "Initialize_IOControls", nullptr, IOControls);
  // The analysis: its results, its pool (a missing or unreadable file
  // leaves the default pool), then its windows.
  Step(18, 1, "Initialize_OnlineRun", "Initializing Analysis ...", Initialize_OnlineRun);
  Step(18, 2, "Load_OnlineProcs", nullptr, AnalysisPool, true);
  Step(20, 0, "LoadDefPool_SetupProcs", "Loading PGF Templates ...", StimulusPool);
  Step(25, 0, "Initialize_ControlDialog", "Initializing Control Window ...", ControlWindow);
  // The Protocol Editor (step 26, place 1, app/ProtEditLinks) shows the
  // logo line of the windows made here.
  Step(26, 2, "Initialize_MarkerDialog", nullptr, Markers);
  Step(26, 4, "Initialize_Calculator", nullptr, Initialize_Calculator);
  Step(27, 0, "InitDialog_FileDialog", nullptr, StartFileDialog);
  Step(33, 0, "LoadFile_HelpDialog", "Loading help file ...", HelpFile, true);
  Step(34, 0, "InstallMenus_MainMenus", "Initializing Menus ...", Menus);
  Step(35, 0, "LoadKeyFile_MenuProcs", "Loading Keys File ...", KeysFile);
  Step(37, 0, "Update_ModDialog", nullptr, UpdateWindows);
  Step(39, 0, "Welcome_SetupProcs", nullptr, Welcome);
  Step(40, 0, "DataFromCommandLine_QBInitialize", nullptr, DataFile);
  Step(41, 0, "Initialize_FileDialog", nullptr, FileDialog);
  Step(43, 0, "HideLogo", nullptr, Finish);
}

void InitAllModules_QBInitialize() {
  SetWaitCursor_Mouse();
  InitFirstModules_MainInitUt();
  InitVersion_StimBase();
  char line[80] = "Initializing ";
  Concat_Strings(line, LongName_MacEnv);
  Concat_Strings(line, " ...");
  ShowLogo_ModuleRegistry(line);
  InitSecondModules_MainInitUt();
}

bool Initialize_QBInitialize(bool fromStartDialog) {
  fromStart = fromStartDialog;
  failureTold = false;
  if (RunInitialize_ModuleRegistry()) return true;
  // A start that stops on its way to the windows and menus would end the
  // program without a word; a user who chose to quit has been asked already,
  // and a step may have said why itself.
  if (State_StimBase.runStatus < RunStatus::Quit && !failureTold) {
    char text[256];
    Assign_Strings(text, LongName_MacEnv);
    Concat_Strings(text, " could not complete its start (step \"");
    Concat_Strings(text, StrRef::FromC(FailedStep_ModuleRegistry()));
    Concat_Strings(text, "\") and quits.");
    WriteToLog_LogUtil(text);
    OK_Alert(text);
  }
  return false;
}

bool FileDialogFirst_QBInitialize() { return fileDialogFirst; }

bool DataFromCommandLine_QBInitialize(bool& wanted) {
  char name[256];
  if (!GetFromCommandLine_MacEnv(name, ".dat")) return false;
  Assign_Strings(Settings_Setup.DataFile, name);
  if (!OpenDataFileNamed()) wanted = true;
  return true;
}

bool AutoLoadDataFile_5() {
  if (State_StimBase.glp) return false;
  char line[256];
  if (!FirstLine_TellTaleFile("ReadDataFile.On", line)) return false;
  if (line[0] != '\0') {
    char directory[256];
    char file[256];
    ExtractPathAndName_IOBase(line, directory, file);
    if (directory[0] == '\0') ExtractPath_IOBase(Settings_Setup.DataFile, directory);
    Assign_Strings(Settings_Setup.DataFile, directory);
    Concat_Strings(Settings_Setup.DataFile, file);
  }
  return OpenDataFileNamed();
}

void FollowProgramClockFromHere_QBInitialize() { CountProgramClockFromHere(); }

void Shutdown_QBInitialize() {
  WriteToLog_LogUtil("Shutting down");
  SetWaitCursor_Mouse();
  Shutdown_MainInitUt();
  HideLogo_MacEnv();
}
