// The "Line Colors" dialog (identifier "LineColors"): the colours of the 32
// traces and their dimmed partners, the four trace buffers, grid and labels,
// and fits, each shown as the background of its button; a click opens the
// colour picker, and "Done" stores the choices and has every window redraw.
#pragma once

#include "dialog/DialogTypes.h"

inline constexpr int32_t kItems_LineColors = 77;

extern DialogRecord Dialog_LineColors;

void InitModule_LineColors();
bool InitDialog_LineColors();
void Select_LineColors();
void Shutdown_LineColors();
