// The amplifier's options menu ("AmplMenu" in the menu bar): switches for
// background monitoring, the extended C-fast and stimulus ranges, logging of
// capacitance tracking and the C-fast method; the parameter dialogs of the
// automatic C-slow, the time-outs, the monitor refresh interval and the
// search-mode delay; re-initialising the amplifier and the interface;
// joining and splitting KYV44 units; and the "Info" alert of the hardware
// found. Entry numbers are fixed when the menu is installed (0: the entry is
// not in the menu). Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "shell/ModMenus.h"

#include <cstdint>

extern MenuHandle Ymp5Menu_Ymp5Menus;
extern MenuHandle CFastModeMenu_Ymp5Menus;
extern int32_t iBatchControl_Ymp5Menus, iBackground_Ymp5Menus, iCFastMode_Ymp5Menus, iCFastRange_Ymp5Menus;
extern int32_t iVrefX2_Ymp5Menus, iWriteCapTrack_Ymp5Menus, iAutoCSlow_Ymp5Menus, iAutoRsComp_Ymp5Menus;
extern int32_t iTimeouts_Ymp5Menus, iRmembDelay_Ymp5Menus, iSearchDelay_Ymp5Menus, iZuzevInterval_Ymp5Menus;
extern int32_t iCalibMenu_Ymp5Menus, iInitYmp5_Ymp5Menus, iJoinKyvUnits_Ymp5Menus, iSplitKyvUnits_Ymp5Menus;
extern int32_t iSerialNo_Ymp5Menus;

// The options the menu switches and edits.
extern bool BackgroundEnabled_Ymp5Base, WriteCapTrack_Ymp5Base, BatchControlEnabled_Ymp5Base;
extern double RmembDelay_Ymp5Base;  // s

// Entries that name no procedure here get theirs from the amplifier menu
// layer; the reset hook runs before and after a re-initialisation.
void InitModule_Ymp5Menus();
void Install_Ymp5Menus(StrRef title, int32_t kind, bool background, bool refresh, bool searchDelay,
                       bool zuzevInterval, bool calibration, bool initialise, bool batchControl);
void UpdateMenu_Ymp5Menus();
// The initialise entry's and the "Info" entry's texts for the amplifier and
// interface as they are now (a start may have found others).
void Retitle_Ymp5Menus();
void Shutdown_Ymp5Menus();

// The amplifier window's part when a range entry is chosen: its items
// enabled again for the range, the window redrawn, and its values brought to
// the state. The program installs them; without them only the amplifier and
// the menu follow.
struct WindowHooks_Ymp5Menus {
  void (*enableItems)() = nullptr;
  void (*redraw)() = nullptr;
  void (*syncToState)() = nullptr;
};
void InstallWindowHooks_Ymp5Menus(const WindowHooks_Ymp5Menus& hooks);

// The other C-fast range, sent, and the menu's marks.
void ToggleCFastRange_Ymp5Menus();
// The other stimulus range with its calibration reloaded; a failed reload
// is told, the range switched all the same.
void ToggleVrefX2_Ymp5Menus();
// The entries "Extended C-fast Range" and "Extended Stimulus Range": the
// toggles above with the window following. In either extended range a high
// gain range steps down into the medium one, and the notebook says so. The
// extended stimulus range switched on brings the extended C-fast range with
// it; one already on stays on with its compensation.
void ExtendedCFastRange_Ymp5Menus();
void ExtendedStimulusRange_Ymp5Menus();
void SetRmembDelay_Ymp5Menus();
void SetAutoCSlow_Ymp5Menus();
void SetTimeouts_Ymp5Menus();
void SetSearchDelay_Ymp5Menus();
void InitializeYmp5_Ymp5Menus();
void ShowHardwareOptions_Ymp5Menus();
void GetVersionInfo_Ymp5Menus(StrVar text);
void AppendInterfaceName_Ymp5Menus(StrVar text);
