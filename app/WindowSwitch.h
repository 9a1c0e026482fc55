// The one list of the program's main windows through which the user moves
// between them: the Windows menu, the "Switch to" popups of the windows, and
// the function keys F5 to F15 that the key file assigns. Each slot has a
// name, a target window and a switch procedure; every slot reaches its own
// target, whichever slot it is registered at.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

constexpr int32_t kSlots_WindowSwitch = 32;

struct Entry_WindowSwitch;
using SwitchProc_WindowSwitch = void (*)(Entry_WindowSwitch& entry);

struct Entry_WindowSwitch {
  char name[32] = {};  // empty: a free slot
  SwitchProc_WindowSwitch proc = nullptr;
  DialogPtr target = nullptr;
};

extern Entry_WindowSwitch SwitchList_WindowSwitch[kSlots_WindowSwitch];
// Function key (1..15) of each slot, 0 none; filled from the key file.
extern int32_t FunctionKeys_WindowSwitch[kSlots_WindowSwitch];
// Windows-menu entry of slot 0; slot i is this + i. 0 until appended.
extern int32_t FirstSwitchItem_WindowSwitch;

void InitModule_WindowSwitch();
// Ignored outside slots 0..31; the name is cut to 31 characters.
void SetSwitchProc_WindowSwitch(int32_t slot, StrRef name, DialogPtr target, SwitchProc_WindowSwitch proc);
void ChangeItemText_WindowSwitch(int32_t slot, StrRef name);

// Switch procedures: bring the entry's target to the front; open the notebook.
void ToTarget_WindowSwitch(Entry_WindowSwitch& entry);
void ToNotebook_WindowSwitch(Entry_WindowSwitch& entry);

// Runs the procedure of a slot, as its menu entry does.
void Switch_WindowSwitch(int32_t slot);
// F5..F15 (codes 29..39; F1..F4 too when assigned): the first slot with that
// key switches and the code becomes "consumed". FALSE, code unchanged, else.
bool ExecFunctionKey_WindowSwitch(EventCode& code);
bool AllowToSwitch_WindowSwitch();
// Scrolls the notebook to its end when it is the active text window.
void DeactivateNotebook_WindowSwitch();

// Windows-menu text of a slot: the name and, with a key, "  (Fn)".
void MenuText_WindowSwitch(int32_t slot, int32_t functionKey, StrVar text);
// Appends one entry per named slot to the Windows menu, padded alike.
void AppendSwitchMenu_WindowSwitch(int32_t windowsMenu);
// After the key file: the entries without a command key show their F-key.
void AssignFunctionKeys_WindowSwitch();

// A window's "Switch to" popup: slots from 0 up to the first empty name.
void CreateMenuList_WindowSwitch(DialogRecord& dialog, int32_t item);
// A popup choice: the slot of that index (nothing while still tracking).
void ListSwitch_WindowSwitch(int32_t index);
// Slot of a name, case ignored; 0 when no slot has it.
uint8_t StringToTarget_WindowSwitch(StrRef name);
void AppendTarget_WindowSwitch(int32_t slot, StrVar text);
