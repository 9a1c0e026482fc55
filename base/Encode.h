// Reads one number from a whole text, starting at position 0. Every reader
// returns -1 on success and otherwise the position where reading stopped.
// Integers succeed as soon as digits were read; reals, hexadecimal and octal
// numbers only when the whole text was read (reals allow trailing blanks).
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// On overflow x is the limit (2147483647) or, for a negative number, the most
// negative value; without digits x is 0.
int32_t Integer_Encode(StrRef text, int32_t& x);
// x is the value read, 0 without digits, the limit after an overflow.
int32_t Cardinal_Encode(StrRef text, uint32_t& x);
int32_t Hexadecimal_Encode(StrRef text, uint32_t& x);
int32_t Octal_Encode(StrRef text, uint32_t& x);
int32_t Real_Encode(StrRef text, double& x);
// As Real_Encode, with a magnitude letter after the number (1.5k, 3u, 3\xB5).
int32_t Engineering_Encode(StrRef text, double& x);
int32_t Set16_Encode(StrRef text, uint16_t& s);
int32_t Set32_Encode(StrRef text, uint32_t& s);
