// The font picker: a small modal dialog that returns a font and a size,
// showing a sample text in the choice and whether the font is monospaced.
// It keeps nothing between calls; the item configuration dialog and the font
// selection dialog use it.
#pragma once

#include <cstdint>

// Done writes the chosen font and size back; Cancel leaves them. Left or top
// below 1 become 80 (screen pixels).
void GetFont_FontPicker(int16_t& font, int16_t& size, bool withTitleBar, int32_t left, int32_t top);
