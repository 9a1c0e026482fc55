// Reals to and from their text forms, independent of the process locale: a
// decimal point is always ".", whatever LC_NUMERIC says. The text forms are
// those of the C conversions strtod, "%.*E" and "%.*f" in the "C" locale.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// result: 0 success, 1 out of range (x holds the infinity or the underflowed
// value), 2 characters left after the number (x holds what was read, 0 when
// nothing), 3 NIL or empty text (x untouched).
void StrToReal(const char* text, double& x, uint8_t& result);

// "%.*E" with digits - 1 digits after the point; "%.*f" with the given
// decimals. A negative count means 6, as in printf. The text is cut to the
// array; it keeps its NUL when there is room for it.
void RealToFloat(double x, int32_t digits, StrVar text);
void RealToFixed(double x, int32_t decimals, StrVar text);
