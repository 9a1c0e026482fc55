// Reads the next number from a position in a text that holds several (a
// settings line, macro arguments, a remote command) and leaves the position
// after what was read. TRUE when a number was read; the integer results on
// failure follow the rules of Encode.h.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

bool Integer_EncodeNext(StrRef text, int32_t& pos, int32_t& x);
bool Int32_EncodeNext(StrRef text, int32_t& pos, int32_t& x);
bool Int16_EncodeNext(StrRef text, int32_t& pos, int16_t& x);
bool Cardinal_EncodeNext(StrRef text, int32_t& pos, uint32_t& x);
bool Card32_EncodeNext(StrRef text, int32_t& pos, uint32_t& x);
bool Card16_EncodeNext(StrRef text, int32_t& pos, uint16_t& x);
bool Real_EncodeNext(StrRef text, int32_t& pos, double& x);
bool Engineering_EncodeNext(StrRef text, int32_t& pos, double& x);
bool Set16_EncodeNext(StrRef text, int32_t& pos, uint16_t& x);
bool Set32_EncodeNext(StrRef text, int32_t& pos, uint32_t& x);
