// Numbers to text for every display, message, settings line and export. Each
// procedure appends to the text already in the array (at its first NUL; a full
// array is left alone), right-aligned in a field of the given width, and never
// writes outside the array. A number that does not fit shows asterisks; an
// invalid real shows "NAN" or "INF". Reals are locale-independent.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// A width of 0 or less appends just the characters the number needs.
void Integer_Decode(int32_t value, StrVar text, int32_t width);
void Cardinal_Decode(uint32_t value, StrVar text, int32_t width);
// Upper-case digits, blanks in front; a width of 0 or less appends nothing.
void Hexadecimal_Decode(uint32_t value, StrVar text, int32_t width);
void Octal_Decode(uint32_t value, StrVar text, int32_t width);
// One "0" or "1" per element, element 0 rightmost.
void Set32_Decode(uint32_t set, StrVar text, int32_t width, int32_t bits);
void Set16_Decode(uint16_t set, StrVar text, int32_t width, int32_t bits);

// E-notation with width - 6 significant digits ('1.2346E+03' for width 11).
void Scientific_Decode(double value, StrVar text, int32_t width);
// Fixed-point; falls back to E-notation in at most 12 characters when the
// number does not fit the width, and above 9.999999999999995e31.
void Fixed_Decode(double value, StrVar text, int32_t width, int32_t decimals);
// width - 3 significant digits and a magnitude letter ('1.2345k', '120.00\xB5').
void Engineering_Decode(double value, StrVar text, int32_t width);
