/*
 * Keeps a fixed table of window-switch slots, each with a name, a target dialog, a procedure and a
 * function-key number. SetSwitchProc_WindowSwitch fills the slots. AppendSwitchMenu_WindowSwitch
 * then adds one entry per named slot to the windows menu and records where these entries begin,
 * and AssignFunctionKeys_WindowSwitch and ChangeItemText_WindowSwitch later rewrite their texts.
 * Menu entries, the keys F1 to F15 and the dialog list all lead to Switch_WindowSwitch, which runs
 * the slot's procedure. A switch is refused while a front-only dialog is in front, unless the
 * Notebook is in front.
 */
#include "app/WindowSwitch.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "dialog/TermWindow.h"
#include "editor/ANSITerm.h"
#include "shell/Alert.h"
#include "shell/ModMenus.h"
#include "tree/RunState.h"

Entry_WindowSwitch SwitchList_WindowSwitch[kSlots_WindowSwitch];
int32_t FunctionKeys_WindowSwitch[kSlots_WindowSwitch];
int32_t FirstSwitchItem_WindowSwitch = 0;

namespace {

// Stays 0 until AppendSwitchMenu_WindowSwitch names the menu, and menu text updates are skipped
// while it is 0.
int32_t windowsMenu = 0;

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSlots_WindowSwitch; }

// Menu entries run procedures without arguments: one for each slot.
template <int32_t N>
void SlotProc() {
  Switch_WindowSwitch(N);
}

template <int32_t... N>
constexpr auto MakeSlotProcs(std::integer_sequence<int32_t, N...>) {
  return std::array<MenuProc_ModMenus, sizeof...(N)>{&SlotProc<N>...};
}

constexpr auto kSlotProcs = MakeSlotProcs(std::make_integer_sequence<int32_t, kSlots_WindowSwitch>{});

void NotYetActivated(const Entry_WindowSwitch& e) {
  char message[120] = "The Window \"";
  Concat_Strings(message, e.name);
  Concat_Strings(message, "\" is not yet activated!");
  // While a protocol runs or data are acquired, the message goes to the terminal instead of a beep
  // and a modal alert.
  if (State_StimBase.protocolRunning || State_StimBase.acquiring) {
    WriteAlertLine_TermIO(message);
  } else {
    Beep_Alert();
    OK_Alert(message);
  }
}

bool NotebookActive() {
  const TerminalHandle notebook = Terminal_TermWindow;
  return notebook != nullptr && IsInFront_TermWindow();
}

}  // namespace

void InitModule_WindowSwitch() {
  for (Entry_WindowSwitch& e : SwitchList_WindowSwitch) e = Entry_WindowSwitch{};
  for (int32_t& k : FunctionKeys_WindowSwitch) k = 0;
  FirstSwitchItem_WindowSwitch = 0;
  windowsMenu = 0;
}

void SetSwitchProc_WindowSwitch(int32_t slot, StrRef name, DialogPtr target, SwitchProc_WindowSwitch proc) {
  if (!ValidSlot(slot)) return;
  Entry_WindowSwitch& e = SwitchList_WindowSwitch[slot];
  Assign_Strings(e.name, name);
  e.target = target;
  e.proc = proc;
}

void ChangeItemText_WindowSwitch(int32_t slot, StrRef name) {
  if (!ValidSlot(slot)) return;
  Assign_Strings(SwitchList_WindowSwitch[slot].name, name);
  // Without the menu only the name changes. An entry that has a command key gets no function-key
  // suffix, because 0 is passed for it.
  if (windowsMenu == 0 || FirstSwitchItem_WindowSwitch == 0) return;
  const int32_t entry = FirstSwitchItem_WindowSwitch + slot;
  char key = 0;
  GetCommandKey_ModMenus(windowsMenu, entry, key);
  char text[64];
  MenuText_WindowSwitch(slot, key != 0 ? 0 : FunctionKeys_WindowSwitch[slot], text);
  SetItemText_ModMenus(windowsMenu, entry, text);
}

void ToTarget_WindowSwitch(Entry_WindowSwitch& e) {
  // A slot with no dialog, or with a dialog that is not open, is reported and not switched to.
  if (e.target == nullptr || !e.target->Open) {
    NotYetActivated(e);
    return;
  }
  if (AllowToSwitch_WindowSwitch()) BringToFront_ModDialog(e.target);
}

void ToNotebook_WindowSwitch(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) DoOpen_TermWindow();
}

void Switch_WindowSwitch(int32_t slot) {
  if (!ValidSlot(slot)) return;
  Entry_WindowSwitch& e = SwitchList_WindowSwitch[slot];
  if (e.proc) e.proc(e);
}

bool ExecFunctionKey_WindowSwitch(EventCode& code) {
  if (code < kEvF1 || code > kEvF15) return false;
  // Key codes from kEvF1 upward map to 1 upward, so kEvF1 gives 1. The first slot holding that
  // number wins, and the event is marked consumed.
  const int32_t n = code - (kEvF1 - 1);
  for (int32_t slot = 0; slot < kSlots_WindowSwitch; ++slot) {
    if (FunctionKeys_WindowSwitch[slot] != n) continue;
    Switch_WindowSwitch(slot);
    code = kEvConsumed;
    return true;
  }
  return false;
}

bool AllowToSwitch_WindowSwitch() {
  // A Notebook in front always allows the switch; otherwise any front-only dialog blocks it.
  if (NotebookActive()) return true;
  return !IsFrontOnly_ModDialog();
}

void DeactivateNotebook_WindowSwitch() {
  if (NotebookActive()) MoveToEnd_TermWindow();
}

void MenuText_WindowSwitch(int32_t slot, int32_t functionKey, StrVar text) {
  Assign_Strings(text, ValidSlot(slot) ? StrRef(SwitchList_WindowSwitch[slot].name) : StrRef(""));
  // For a slot named "Oscilloscope" and key 5, the text becomes "Oscilloscope  (F5)"; a key of 0
  // or less adds nothing, and an invalid slot gives an empty name.
  if (functionKey <= 0) return;
  Concat_Strings(text, "  (F");
  char number[12] = "";
  Integer_Decode(functionKey, number, 0);
  Concat_Strings(text, number);
  Concat_Strings(text, ")");
}

void AppendSwitchMenu_WindowSwitch(int32_t menu) {
  windowsMenu = menu;
  // Slot s is menu entry FirstSwitchItem_WindowSwitch + s, counted after the entries already in
  // the menu.
  FirstSwitchItem_WindowSwitch = CountItems_ModMenus(menu) + 1;
  // The width is measured with the widest suffix, "  (F12)", that is, the name plus 7. Padding
  // adds width - length - 2 spaces: if the longest name has 10 characters, width is 17, and a name
  // of 6 gets 9 spaces, so every entry is 15 characters long.
  int32_t width = 0;
  for (int32_t slot = 0; slot < kSlots_WindowSwitch; ++slot) {
    if (SwitchList_WindowSwitch[slot].name[0] == '\0') continue;
    char text[64];
    MenuText_WindowSwitch(slot, 12, text);
    width = std::max(width, Length_Strings(text));
  }
  for (int32_t slot = 0; slot < kSlots_WindowSwitch; ++slot) {
    const Entry_WindowSwitch& e = SwitchList_WindowSwitch[slot];
    if (e.name[0] == '\0') continue;
    char text[64];
    Assign_Strings(text, e.name);
    for (int32_t i = Length_Strings(e.name) + 3; i <= width; ++i) Concat_Strings(text, " ");
    AppendItem_ModMenus(menu, text);
    SetItemProc_ModMenus(menu, FirstSwitchItem_WindowSwitch + slot, kSlotProcs[slot]);
  }
}

void AssignFunctionKeys_WindowSwitch() {
  if (windowsMenu == 0 || FirstSwitchItem_WindowSwitch == 0) return;
  for (int32_t slot = 0; slot < kSlots_WindowSwitch; ++slot) {
    if (SwitchList_WindowSwitch[slot].name[0] == '\0') continue;
    const int32_t entry = FirstSwitchItem_WindowSwitch + slot;
    char key = 0;
    GetCommandKey_ModMenus(windowsMenu, entry, key);
    // Entries with a command key keep their text; the others get the slot's function-key suffix,
    // or none when its key is 0.
    if (key != 0) continue;
    char text[64];
    MenuText_WindowSwitch(slot, FunctionKeys_WindowSwitch[slot], text);
    SetItemText_ModMenus(windowsMenu, entry, text);
  }
}

void CreateMenuList_WindowSwitch(DialogRecord& dialog, int32_t item) {
  CreateMenuList_ModDialogUt(dialog, item, "");
  // The list stops at the first unnamed slot, so list index i is slot i, which is the index
  // ListSwitch_WindowSwitch takes.
  for (int32_t slot = 0; slot < kSlots_WindowSwitch && SwitchList_WindowSwitch[slot].name[0] != '\0'; ++slot) {
    char text[48] = "Switch to ";
    Concat_Strings(text, SwitchList_WindowSwitch[slot].name);
    AddListItem_ModDialogUt(dialog, item, text);
  }
}

void ListSwitch_WindowSwitch(int32_t index) {
  const uint8_t mode = GetSelectionMode_ModDialog();
  // Only selection modes 0 and 3 switch; other modes and out-of-range indices do nothing.
  if ((mode != 0 && mode != 3) || index < 0 || index >= kSlots_WindowSwitch) return;
  Switch_WindowSwitch(index);
}

uint8_t StringToTarget_WindowSwitch(StrRef name) {
  for (int32_t slot = 0; slot < kSlots_WindowSwitch; ++slot) {
    const Entry_WindowSwitch& e = SwitchList_WindowSwitch[slot];
    // Names are compared with EqualCap_Strings, and unnamed slots are skipped. An unmatched name
    // gives 0, the same as a match on slot 0.
    if (e.name[0] != '\0' && EqualCap_Strings(name, e.name)) return uint8_t(slot);
  }
  return 0;
}

void AppendTarget_WindowSwitch(int32_t slot, StrVar text) {
  // An invalid slot leaves text unchanged.
  if (ValidSlot(slot)) Concat_Strings(text, SwitchList_WindowSwitch[slot].name);
}
