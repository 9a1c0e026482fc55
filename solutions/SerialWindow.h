// The "Serial Port Configuration" window: which port the serial terminal
// uses, its six line settings, the start-up string and the notebook echo,
// and opening or closing the port by hand. Each opening keeps a copy of the
// settings: "Done" keeps the edits, "Cancel", Escape and the close box take
// the copy back ("Undo" too, leaving the window open). A port opened or
// closed meanwhile stays so. Main thread only.
#pragma once

#include "dialog/DialogTypes.h"

extern DialogRecord Dialog_SerialWindow;

// What the window asks of the windows above it; the default does nothing.
struct Hooks_SerialWindow {
  // "Done": the I/O Control window rebuilds its serial items.
  void (*serialChanged)();
};
void InstallHooks_SerialWindow(const Hooks_SerialWindow& hooks);

void InitModule_SerialWindow();
// Creates the window once; FALSE (after its alert) when it cannot be made.
bool InitDialog_SerialWindow();
// Opens the window on the current settings.
void Configure_SerialWindow();
void Shutdown_SerialWindow();
