// Small services many windows share: the key listing of the Help menu and the
// key-assignment file, the front-window commands of the Windows menu, the
// dialog colours and font from the configuration, blocking asynchronous
// updates around long work, arrow buttons, and the naming of trace kinds.
// What it reads of the configuration, the run state, the window switcher and
// the display comes through Services_DialogUt, which those modules install.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

struct Services_DialogUt {
  // Numeric configuration fields by key ("DialogFont", "ShownTraces",
  // "TcKind" with its index, ...), their writing, colours ("HardRGB", ...)
  // and texts ("CommonPath").
  int32_t (*setupValue)(StrRef key, int32_t index);
  void (*setSetupValue)(StrRef key, int32_t index, int32_t value);
  RGBColor (*setupColor)(StrRef key);
  void (*setupText)(StrRef key, StrVar text);
  // The run state: the program's name, the run kind and numeric fields by
  // name ("MultiAmplifier", "ActiveAmplifier", ...).
  void (*programName)(StrVar name);
  int32_t (*stateValue)(StrRef key);
  // The Windows menu and its window-switch entries.
  int32_t (*windowsMenu)();
  int32_t (*firstSwitchItem)();
  int32_t (*switchFunctionKey)(int32_t entry);
  void (*appendSwitchTarget)(int32_t entry, StrVar text);
  // The oscilloscope window (NIL when it does not exist).
  DialogPtr (*osciDialog)();
  // AD channel names of the interface (0 to 15).
  void (*adcName)(int32_t channel, StrVar name);
};

// Null fields get safe defaults (zero, empty, none).
void InstallServices_DialogUt(const Services_DialogUt& services);
const Services_DialogUt& Services_DialogUtInstalled();

void InitModule_DialogUt();

// --- key listing ---
void ShowKeys_DialogUt();
void HideKeys_DialogUt();
void ListKeys_DialogUt();
void SaveKeys_DialogUt();
// The key file's name: "CommonPath", the program's name and ".key".
void KeyFileName_DialogUt(StrVar name);

// --- front window ---
void CloseFront_DialogUt();
void StoreFront_DialogUt();
void ResetFront_DialogUt();
void IconizeDialog_DialogUt(DialogPtr dialog);

// --- colours and fonts ---
void SetDialogColors_DialogUt(DialogPtr dialog);
void SetInvertFlag_DialogUt(DialogItem& item);
void SetInvertFlags_DialogUt(DialogPtr dialog);
void SetColors_DialogUt(DialogPtr dialog, Proc_ModDialog procedure);
void SetFont_DialogUt(DialogPtr dialog, Proc_ModDialog procedure);

// --- other ---
void BlockAsyncUpdates_DialogUt(bool& saved);
void RestoreAsyncUpdates_DialogUt(bool saved);
void UpdateAll_DialogUt();
bool UseOffscreen_DialogUt(DialogPtr dialog, int32_t item);
void MoveHideIcon_DialogUt(DialogItem& item, bool show);
void LeftArrow_DialogUt(int32_t item);
void RightArrow_DialogUt(int32_t item);
void UpArrow_DialogUt(int32_t item);
void DownArrow_DialogUt(int32_t item);
