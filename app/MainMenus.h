// The program's menu bar: built once at start-up, its enabling and check
// marks kept in step with the open data file and the configuration, and the
// questions asked before the program quits. Only the entries whose work
// exists in this system are built; the others are absent.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "shell/ModMenus.h"

// The "Windows" menu, the "Replay" menu (its export entries only with the
// version-8 export offered), the "Display" menu with its "Labeling" and
// "3D Mode" submenus, and the "Write Tree Files" and "Export Format"
// submenus; 0 until built.
extern MenuHandle MainMenu_MainMenus;
extern MenuHandle ReplayMenu_MainMenus;
extern MenuHandle DisplayMenu_MainMenus;
extern MenuHandle LabelingMenu_MainMenus;
extern MenuHandle GrafModeMenu_MainMenus;
extern MenuHandle WriteTreesMenu_MainMenus;
extern MenuHandle ExportTargetMenu_MainMenus;
// The version-8 export format's name and its traces entry text; empty unless
// the switch file "TarvoExport.On" exists.
extern char TarvoName_MainMenus[32];
extern char TarvoTraces_MainMenus[32];

// File-menu entries.
enum FileEntry_MainMenus : int32_t {
  kNew_MainMenus = 1,
  kOpenReadOnly_MainMenus,
  kOpenModify_MainMenus,
  kMerge_MainMenus,
  kUpdate_MainMenus,
  kClose_MainMenus,
  kStatus_MainMenus,
  kSaveProtocols_MainMenus,
  kSep1_MainMenus,
  kNewGroup_MainMenus,
  kNewExperiment_MainMenus,
  kSep2_MainMenus,
  kWriteTrees_MainMenus,
  kToPPC_MainMenus,
  kToIntel_MainMenus,
  kSep3_MainMenus,
  kPageSetup_MainMenus,
  kPageNotebook_MainMenus,
  kPageTraces_MainMenus,
};

void InitModule_MainMenus();
// The notebook window from the shell console's place, visible as the
// configuration left it.
bool InstallNotebookWindow_MainMenus();
// File, Edit, Windows, Replay (the exports), Display, Buffer, Notebook,
// Protocols.
bool InstallMenus_MainMenus();
// The Help menu's entries, after the help file was loaded.
void InitializeHelp_MainMenus();
void Update_MainMenus();
void UpdateFileMenu_MainMenus();

// The quit question: TRUE when the program may quit (the configuration has
// then been stored when asked).
bool AskToQuit_MainMenus(StrRef verb, bool cancelAllowed);
// Run status quit, the main loop ends; nothing asked.
void Terminate_MainMenus();
// The Quit entry: asks, then terminates.
void VerifyShutdown_MainMenus();
// The system's quit request (signals).
void SystemShutdown_15();
// The end of a run that nobody can answer for (its time limit, scripted
// input that ran out): nothing is asked; once the program has started, the
// configuration is stored when "StoreOnExit" says so.
void QuitUnasked_MainMenus();

// Toggles and setters of the configuration behind the entries.
void SetFlushMode_16();
void ToggleUnits_42();
void ToggleAutoStore_43();
void SetExportTarget_44();
void ToggleShowHelp_23();
void EnableIconConfiguration_21();

// The Display menu: built after the Replay menu, its marks set by
// Update_MainMenus. Each entry changes the configuration the display reads
// and refreshes the menus; the Oscilloscope redraws where the picture
// depends on the change.
bool InstallDisplayMenu_MainMenus();
void UpdateDisplayMenu_MainMenus();
void ToggleAutoShow_39();
void ToggleShowLeak_30();
void ToggleZeroLine_27();
void ToggleSubtractLeak_31();
void ToggleSubtractZero_32();
void ToggleSubRefSeries_33();
void ToggleSubTBuffers_34();
void ToggleDimming_35();
void ToggleOverlayPages_28();
// Off, it takes "Overlay Sweeps" and "Overlay Series" along.
void ToggleOverlayTraces_29();
// Off, it takes "Overlay Series" along.
void ToggleOverlaySweeps_MainMenus();
void ToggleOverlayAll_MainMenus();
// Automatic and fixed Y scaling are never on together: each switches the
// other off first.
void DoToggleAutoYScale_36();
void ToggleAutoYScale_37();
void ToggleFixedYScale_MainMenus();
// On, the fixed window is the X range the Oscilloscope shows.
void ToggleFixedXWidth_MainMenus();
void ToggleFreezeZero_38();
void ToggleShowTree_40();
// The chosen "Labeling" entry: the Oscilloscope's or the stimulus picture's
// grid and labels.
void SetGridMode_41();
// The chosen "3D Mode" entry switches its bit of "Graph3D".
void SetGrafMode_17();
