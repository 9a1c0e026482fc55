#include "app/MainInitUt.h"

#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineProcs.h"
#include "app/ControlDialog.h"
#include "export/Export.h"
#include "stimulus/PgfSelect.h"
#include "acquisition/TempBuffer.h"
#include "acquisition/TraceBuffer.h"

#include "analysis/OnlineRun.h"
#include "app/IOControls.h"
#include "app/IconWindow.h"
#include "app/Login.h"
#include "app/Loomcrest.h"
#include "app/MainMenus.h"
#include "app/ModuleRegistry.h"
#include "app/StartDialog.h"
#include "app/WindowSwitch.h"
#include "base/LogUtil.h"
#include "datafile/Convert8to9.h"
#include "datafile/FileDialog.h"
#include "datafile/FileIOCommands.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialogLoop.h"
#include "interface/ADMeasure.h"
#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "amplifier/ProbeSelector.h"
#include "display/DisplayBuffers.h"
#include "display/ButtonColors.h"
#include "display/LineColors.h"
#include "display/OsciDialog.h"
#include "display/Calculator.h"
#include "display/ParserDialog.h"
#include "display/TraceMath.h"
#include "display/TraceProperty.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/Kyv44Tools.h"
#include "interface/SerialPort.h"
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "interface/Y5AD.h"
#include "interface/Ymp400_USB.h"
#include "numerics/Filter.h"
#include "numerics/Parser.h"
#include "numerics/Random.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtRun.h"
#include "replay/TreeProcs.h"
#include "settings/SetupProcs.h"
#include "shell/SoundDevices.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimBase.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "stimulus/StimTree.h"
#include "tree/AmplTree.h"
#include "tree/AmplTreeFile.h"
#include "tree/DataFile.h"
#include "tree/MarkerBase.h"
#include "tree/MarkerDialog.h"
#include "tree/MarkerFile.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "y5/Y5Hooks.h"
#include "y5test/Y5CalibMenu.h"

namespace {

using P = Phase_ModuleRegistry;

// The lists below are long: the registry's adder under a short name.
void Add(P phase, int32_t place, const char* name, void (*proc)()) { AddProc_ModuleRegistry(phase, place, name, proc); }

void AmplifierTasks() {
  PeriodicTask_JVT();
  PeriodicTask_Amplifier();
}

// Shutdown step 1: the run status becomes quit before anything is closed.
void QuitStatus() { SetStatus_ControlDialog(RunStatus::Quit); }

// The audit trail's inactivity check of the filter's step 8.
void CheckInactivity() {
  if (State_StimBase.glp) CheckForInactivity_Login();
}

// The interface description and the facade start together, with the KYV44
// unit tools and the amplifier-facing links beside them (the command port hooks its cache into
// the facade here) and the measurement library (in the amplifier driver's
// place, which is not built), and the report writer and flags the amplifier
// tests share with the YMP5/16 self-test's modules.
void InitInterface() {
  InitModule_JVTBase();
  InitModule_JVT();
  InitModule_Kyv44Tools();
  InitModule_VexaBoards();
  InitModule_VexaEEPROM();
  InitModule_Y5AD();
  InitModule_ADMeasure();
  InitTesterModules_Y5CalibMenu();
}

}  // namespace

void Register_MainInitUt() {
  // The first list. The shell's root window is the console, whose place and
  // text the Notebook takes, so it is not hidden here.
  Add(P::InitFirst, 2, "InitModule_JVTBase", InitInterface);
  Add(P::InitFirst, 4, "InitModule_Random", InitModule_Random);
  Add(P::InitFirst, 5, "InitAllModules_ModDialogLoop", InitAllModules_ModDialogLoop);
  Add(P::InitFirst, 6, "InitModule_StimBase", InitModule_StimBase);

  // The second list (places as numbered there).
  Add(P::InitSecond, 1, "InitModule_IconWindow", InitModule_IconWindow);
  // The Oscilloscope's module body starts the display buffers first.
  // The engine's part of the analysis modules' reset.
  Add(P::InitSecond, 2, "InitModule_OnlineRun", InitModule_OnlineRun);
  Add(P::InitSecond, 3, "InitModule_Display", InitModule_Display);
  Add(P::InitSecond, 3, "InitModule_OsciDialog", InitModule_OsciDialog);
  // The protocol pool's record sizes and version (the combined-names mode is
  // decided by now); the editor's own resets join them when it is built.
  Add(P::InitSecond, 5, "InitModule_IOControls", InitModule_IOControls);
  Add(P::InitSecond, 6, "InitModule_ControlDialog", InitModule_ControlDialog);
  Add(P::InitSecond, 7, "InitModule_ProtTree", InitModule_ProtTree);
  Add(P::InitSecond, 7, "InitModule_ProtFile", InitModule_ProtFile);
  // The amplifiers' modules start their USB link; the serial terminal its ports.
  Add(P::InitSecond, 15, "InitModules_Amplifier", InitModules_Amplifier);
  Add(P::InitSecond, 15, "InitModule_Ymp400_USB", InitModule_Ymp400_USB);
  Add(P::InitSecond, 17, "InitModule_ProbeSelector", InitModule_ProbeSelector);
  Add(P::InitSecond, 20, "InitModule_Filter", InitModule_Filter);
  Add(P::InitSecond, 21, "InitModule_SerialPort", InitModule_SerialPort);
  Add(P::InitSecond, 22, "InitModule_MainMenus", InitModule_MainMenus);
  Add(P::InitSecond, 23, "InitModule_Pulsed", InitModule_Pulsed);
  Add(P::InitSecond, 24, "InitModule_PulsedFile", InitModule_PulsedFile);
  Add(P::InitSecond, 25, "InitModule_Stim", InitModule_Stim);
  Add(P::InitSecond, 26, "InitModule_StimFile", InitModule_StimFile);
  Add(P::InitSecond, 27, "InitModule_MarkerBase", InitModule_MarkerBase);
  Add(P::InitSecond, 28, "InitModule_MarkerFile", InitModule_MarkerFile);
  Add(P::InitSecond, 29, "InitModule_AmplTree", InitModule_AmplTree);
  Add(P::InitSecond, 30, "InitModule_AmplTreeFile", InitModule_AmplTreeFile);
  Add(P::InitSecond, 31, "InitModule_DialogUt", InitModule_DialogUt);
  Add(P::InitSecond, 32, "InitModule_WindowSwitch", InitModule_WindowSwitch);
  Add(P::InitSecond, 33, "InitModule_TempBuffer", InitModule_TempBuffer);
  Add(P::InitSecond, 34, "InitModule_Loomcrest", InitModule_Loomcrest);
  Add(P::InitSecond, 35, "InitModule_SetupProcs", InitModule_SetupProcs);
  // The colour dialogs belong with the Trace Properties dialog.
  Add(P::InitSecond, 36, "InitModule_TraceProperty", InitModule_TraceProperty);
  Add(P::InitSecond, 36, "InitModule_LineColors", InitModule_LineColors);
  Add(P::InitSecond, 36, "InitModule_ButtonColors", InitModule_ButtonColors);
  Add(P::InitSecond, 37, "InitModule_Monitor", InitModule_Monitor);
  Add(P::InitSecond, 38, "InitModule_StimRun", InitModule_StimRun);
  Add(P::InitSecond, 39, "InitModule_TraceMath", InitModule_TraceMath);
  Add(P::InitSecond, 40, "InitModule_FileDialog", InitModule_FileDialog);
  Add(P::InitSecond, 42, "InitModule_StimGen", InitModule_StimGen);
  Add(P::InitSecond, 42, "InitModule_PgfSelect", InitModule_PgfSelect);
  // The data file's stimulus tree holds the full records; the version-8
  // conversions keep their short ones.
  Add(P::InitSecond, 43, "InitModule_StimTree", InitModule_StimTree);
  Add(P::InitSecond, 43, "InitAllModules_Export", InitAllModules_Export);
  Add(P::InitSecond, 44, "InitOldModules_Convert8to9", InitOldModules_Convert8to9);
  Add(P::InitSecond, 45, "InitModules_Login", InitModules_Login);
  Add(P::InitSecond, 46, "InitModule_DataFile", InitModule_DataFile);
  Add(P::InitSecond, 47, "InitModule_TraceBuffer", InitModule_TraceBuffer);
  Add(P::InitSecond, 48, "InitModule_SoundDevices", InitModule_SoundDevices);
  Add(P::InitSecond, 49, "InitModule_CopyToClipboard", InitModule_CopyToClipboard);
  Add(P::InitSecond, 50, "InitModule_MarkerDialog", InitModule_MarkerDialog);
  Add(P::InitSecond, 50, "InitModules_TreeProcs", InitModules_TreeProcs);
  Add(P::InitSecond, 51, "InitModule_Parser", InitModule_Parser);
  Add(P::InitSecond, 52, "InitModule_ParserDialog", InitModule_ParserDialog);
  Add(P::InitSecond, 53, "InitModule_Calculator", InitModule_Calculator);
  // The analysis record codec exists before any analysis tree is defined: the
  // pool's, and the copy of the methods every data file carries.
  Add(P::InitSecond, 54, "InitModule_OnlineFile", InitModule_OnlineFile);
  Add(P::InitSecond, 54, "InitModule_OnlineProcs", InitModule_OnlineProcs);

  // The filter's periodic tasks (steps 8, 10 and 11, in their order).
  Add(P::Periodic, kPeriodicAudit_ModuleRegistry + 1, "CheckForInactivity_Login", CheckInactivity);
  // The amplifiers' periodic task carries the interface's own: the polling
  // thread's errors reach the notebook from here. It runs in the recording
  // case too.
  Entry_ModuleRegistry amplifier;
  amplifier.phase = P::Periodic;
  amplifier.place = kPeriodicSkippable_ModuleRegistry + 2;
  amplifier.name = "PeriodicTask_Amplifier";
  amplifier.proc = AmplifierTasks;
  amplifier.recording = true;
  Add_ModuleRegistry(amplifier);
  Add(P::Periodic, kPeriodicSkippable_ModuleRegistry + 7, "PeriodicTask_Loomcrest", PeriodicTask_Loomcrest);
  Add(P::Periodic, kPeriodicAlways_ModuleRegistry + 1, "PeriodicTask_SoundDevices", PeriodicTask_SoundDevices);
  Add(P::Periodic, kPeriodicAlways_ModuleRegistry + 2, "PeriodicTask_GapFree", PeriodicTask_GapFree);

  AddSettings_ModuleRegistry(Section_SetupFile::Loomcrest, ProcessSettings_Loomcrest);
  AddSettings_ModuleRegistry(Section_SetupFile::Amplifier, ProcessSettings_Amplifier);

  // The shutdown list (place * 10).
  Add(P::Shutdown, 10, "SetStatus_ControlDialog", QuitStatus);
  // A series still running ends before its data file closes: the sweep under
  // way keeps what had arrived of it.
  Add(P::Shutdown, 15, "StopSeq_ProtRun", StopSeq_ProtRun);
  Add(P::Shutdown, 20, "Shutdown_FileIO", Shutdown_FileIO);
  Add(P::Shutdown, 30, "Shutdown_GapFree", Shutdown_GapFree);
  Add(P::Shutdown, 50, "Shutdown_Calculator", Shutdown_Calculator);
  Add(P::Shutdown, 60, "Shutdown_ParserDialog", Shutdown_ParserDialog);
  Add(P::Shutdown, 70, "Shutdown_Parser", Shutdown_Parser);
  Add(P::Shutdown, 80, "Shutdown_MarkerDialog", Shutdown_MarkerDialog);
  Add(P::Shutdown, 130, "Shutdown_ProbeSelector", Shutdown_ProbeSelector);
  // The interface and the YMP400's link follow the amplifiers in their place.
  Add(P::Shutdown, 149, "ShutdownTesterModules_Y5CalibMenu", ShutdownTesterModules_Y5CalibMenu);
  Add(P::Shutdown, 150, "Shutdown_Amplifier", Shutdown_Amplifier);
  Add(P::Shutdown, 151, "Shutdown_JVT", Shutdown_JVT);
  Add(P::Shutdown, 152, "SaveEmulatedBoards_Y5Hooks", SaveEmulatedBoards_Y5Hooks);
  Add(P::Shutdown, 152, "Shutdown_Ymp400_USB", Shutdown_Ymp400_USB);
  // In the analysis window's place: the result matrix and graph rows go,
  // and after the window the analysis pool.
  Add(P::Shutdown, 162, "Shutdown_OnlineRun", Shutdown_OnlineRun);
  Add(P::Shutdown, 164, "Shutdown_OnlineProcs", Shutdown_OnlineProcs);
  Add(P::Shutdown, 230, "Shutdown_ControlDialog", Shutdown_ControlDialog);
  Add(P::Shutdown, 240, "Shutdown_IOControls", Shutdown_IOControls);
  Add(P::Shutdown, 250, "Shutdown_TreeProcs", Shutdown_TreeProcs);
  Add(P::Shutdown, 260, "Shutdown_OsciDialog", Shutdown_OsciDialog);
  Add(P::Shutdown, 270, "Shutdown_IconWindow", Shutdown_IconWindow);
  Add(P::Shutdown, 280, "Shutdown_Export", Shutdown_Export);
  Add(P::Shutdown, 290, "Shutdown_FileDialog", Shutdown_FileDialog);
  Add(P::Shutdown, 300, "Shutdown_Loomcrest", Shutdown_Loomcrest);
  // In the serial terminal's place: its ports are closed, their lines restored.
  Add(P::Shutdown, 310, "CloseAllPorts_SerialPort", CloseAllPorts_SerialPort);
  Add(P::Shutdown, 320, "Shutdown_StimRun", Shutdown_StimRun);
  Add(P::Shutdown, 330, "Shutdown_TraceProperty", Shutdown_TraceProperty);
  Add(P::Shutdown, 330, "Shutdown_LineColors", Shutdown_LineColors);
  Add(P::Shutdown, 330, "Shutdown_ButtonColors", Shutdown_ButtonColors);
  Add(P::Shutdown, 340, "Shutdown_Login", Shutdown_Login);
  Add(P::Shutdown, 350, "Shutdown_PgfPool", Shutdown_PgfPool);
  Add(P::Shutdown, 360, "Shutdown_LogUtil", Shutdown_LogUtil);
  Add(P::Shutdown, 370, "Shutdown_SetupProcs", Shutdown_SetupProcs);
  Add(P::Shutdown, 380, "Shutdown_TempBuffer", Shutdown_TempBuffer);
  Add(P::Shutdown, 390, "Shutdown_SoundDevices", Shutdown_SoundDevices);
  Add(P::Shutdown, 400, "ShutAllModules_ModDialogLoop", ShutAllModules_ModDialogLoop);
}

void InitFirstModules_MainInitUt() { Run_ModuleRegistry(P::InitFirst); }

void InitSecondModules_MainInitUt() {
  Run_ModuleRegistry(P::InitSecond);
  InstallSettings_ModuleRegistry();
}

void Shutdown_MainInitUt() { Run_ModuleRegistry(P::Shutdown); }
