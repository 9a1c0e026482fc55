// The pop-up menu of a list item: shown at the item with the current entry
// under the mouse and the check marks set, every entry the pointer moves over
// previewed by setting the value and running the item's action, the final
// choice applied (a new entry, a toggled check mark, or none), and the rest
// of the program kept running while the menu is open.
#pragma once

#include <cstdint>

// The platform menu the open pop-up borrows.
inline constexpr int32_t kPopupMenuId_ModDialogPopup = 254;

// Runs a list item of the current dialog (the triggering event is the active key).
void PopupMenu_ModDialogPopup(int32_t item);
// Sets or clears the check marks of the item's open menu for a value.
void MarkMenuItems_9(int32_t item, int32_t value, bool on);
// Clears the module state and has every menu that opens, the menu bar's
// included, start the timer that keeps the user event filter running.
void InitModule_ModDialogPopup();
// Stops the repeating timer of an open menu; 0 also when none runs.
int32_t RemoveEventLoopTimer_6();
