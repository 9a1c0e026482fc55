// The "Solution Changer" window: its "Control" pane selects an entry (the
// "Set" buttons) and names each entry's solution by number or from the
// solution base's popup; its "Configure" pane sets how many entries are in
// use and what each drives (a DA channel to a voltage, the digital word to
// a value, a digital bit), and whether its solution is the internal or the
// external one. Made once at start and afterwards shown and hidden. Main
// thread only.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

extern DialogRecord Dialog_SolChangerWindow;

// The solution popups as the I/O Control window keeps its own. Every
// default leaves the popup as it is.
struct Hooks_SolChangerWindow {
  // Fills the popup from the base and selects `number`; the base position
  // its last entry stands for.
  int32_t (*updateMenu)(DialogRecord& window, int32_t listItem, int32_t number);
  // A typed number selected in the popup; one not in the base is undone.
  void (*indexToList)(DialogRecord& window, int32_t listItem, int32_t number, int32_t& remembered,
                      bool allowUndefined, bool alert);
  // The popup's choice taken into the number.
  void (*listToIndex)(DialogRecord& window, int32_t listItem, int32_t numberItem, int32_t& number,
                      int32_t& remembered);
  // The window-switch list made in the window, and a choice from it.
  void (*createSwitchList)(DialogRecord& window, int32_t item);
  void (*listSwitch)(int32_t index);
};
void InstallHooks_SolChangerWindow(const Hooks_SolChangerWindow& hooks);

void InitModule_SolChangerWindow();
// The start: the window made (hidden) and entry 0 selected, which resets
// the outputs of every other entry. FALSE (after its alert) when the window
// cannot be made.
bool Initialize_SolChangerWindow();
// The window switch "Solution Changer": to the front while the solution base
// is switched on, else a beep and an alert say it must be first.
void ToFront_SolChangerWindow();
// The "Set" buttons show entry n selected.
void ShowSelected_SolChangerWindow(int32_t n);
// Every entry's popup rebuilt from the solution base.
void UpdateSolutionMenus_SolChangerWindow();
void Shutdown_SolChangerWindow();
