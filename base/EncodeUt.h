// The scanners under every text-to-number reader: integers with a limit and
// multiplier letters, reals with engineering magnitude letters, the decimal
// comma, "NAN" and "INF", and 0/1 digit strings for sets. Positions are
// 0-based; a reader leaves pos where it stopped.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// "yzafpn\xB5m kMGTPEZY" for the powers 1000^-8 .. 1000^8 (index -8..8;
// index 0 is a blank, \xB5 the Mac OS Roman micro sign). An index outside
// the table gives '?'.
char GetMagnitudeUnit_EncodeUt(int32_t index);

// Sets whether "," is taken as a decimal point (TRUE after start-up) and
// returns the previous setting, so a caller reading comma-separated lists
// can switch it off around its read and restore it.
bool AllowComma_EncodeUt(bool permit);

// TRUE when at least one digit was read and no overflow occurred. A product
// or value above limit sets overflow and value = limit; an unsigned reader
// (isSigned FALSE) refuses a minus sign with overflow set.
bool NextNumber_EncodeUt(StrRef text, uint32_t& value, bool& positive, bool& overflow, int32_t& pos,
                         uint32_t limit, bool isSigned);

// TRUE when a real was read; length receives the length of the text. A number
// whose collected characters would exceed 79 is refused (FALSE, x = 0, pos at
// the first character that did not fit) instead of being shortened.
bool NextReal_EncodeUt(StrRef text, int32_t& pos, int32_t& length, bool engineering, double& x);

// TRUE when a 0/1 digit string was read that ends at a NUL, blank, comma or
// the end of the array. The last digit used is element 0.
bool NextSet32_EncodeUt(StrRef text, uint32_t& set, int32_t& pos);
bool NextSet16_EncodeUt(StrRef text, uint16_t& set, int32_t& pos);

void InitModule_EncodeUt();
