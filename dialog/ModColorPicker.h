// Choosing a colour: the modal colour picker that item and window colours
// are set with, and two rules behind the program's default colours (a fixed
// table of sixteen colours, and the paler partner of a colour).
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "platform/Painter.h"

// Shows the picker with its top-left corner at (x + 100, y + 3) (an x or y
// of 0 or less counts as 80); colour changes only when the user confirms.
void GetColor_ModColorPicker(RGBColor& colour, int32_t x, int32_t y);
// Table colour 0..15; any other index is black.
void WIN32sIndexToColor_ModColorPicker(uint32_t index, RGBColor& colour);
void MakeDimmedRGB_ModColorPicker(const RGBColor& colour, RGBColor& dimmed);
uint16_t MakeDimmedColor_4(uint16_t component);

// The picker window itself: TRUE when the user confirmed; `chosen` may be
// written either way. The default is the program's own small picker.
using Picker_ModColorPicker = bool (*)(int32_t left, int32_t top, StrRef prompt, const RGBColor& start,
                                       RGBColor& chosen);
void InstallPicker_ModColorPicker(Picker_ModColorPicker picker);
bool BuiltInPicker_ModColorPicker(int32_t left, int32_t top, StrRef prompt, const RGBColor& start, RGBColor& chosen);
