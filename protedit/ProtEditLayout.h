// The Protocol Editor's items: every item's kind, name, text and place,
// laid out once for the design size 620 × 446 and then moved to the stored
// window size; the numeric fields' formats and limits; the colours; the
// move of the items when the window is resized.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

// The window's design size and the origin of every event pane.
inline constexpr int32_t DesignWidth_ProtEdit = 620;
inline constexpr int32_t DesignHeight_ProtEdit = 446;
inline constexpr int32_t PaneLeft_ProtEdit = 309;
inline constexpr int32_t PaneBottom_ProtEdit = 166;

// The layout procedure handed to the toolkit; lays out Dialog_ProtDialog
// from the run kind and the configuration as they are now.
void FillDialog_ProtFill();
// Units, notations, limits and steps of the numeric fields.
void FillDragFields_ProtFill();
// The "Digital Filters" pane takes one field and a trace list instead of
// the grid when more traces are shown than the grid holds.
bool AlternateDigFilter_ProtFill();

// A stored window size the items can be moved to: a size outside what a
// screen holds, or too small for the event list and a pane, reads as the
// design size.
void UsableSize_ProtFill(int32_t& width, int32_t& height);
// Moves and stretches the items from the old window size to the new.
void ResizeItems_ProtFill(int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight);
// The window's resize handler: 0 after the window, 1 after the event list
// changed size or font.
void ResizeProc_ProtFill(int32_t code);
// The editor's own colours over the program's dialog colours.
void CustomColors_ProtFill();
void ResetColors_ProtFill();
// The list's font, size and line spacing from "ProtListFont" and
// "ProtListFontSize".
void SetListFont_ProtFill();
