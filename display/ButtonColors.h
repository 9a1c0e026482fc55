// The "Color Selection" dialog (identifier "ButtonColors"): the interface
// colours of every window, each shown as the background of its button; "Try
// It" applies them to all windows, "Undo" returns to the colours the dialog
// was loaded with, "Done" applies and hides.
#pragma once

#include "dialog/DialogTypes.h"

inline constexpr int32_t kItems_ButtonColors = 16;

extern DialogRecord Dialog_ButtonColors;

void InitModule_ButtonColors();
bool InitDialog_ButtonColors();
void Select_ButtonColors();
void Shutdown_ButtonColors();
