/*
 * Wraps the EncodeUt scanners for reading number after number from one text, narrowing each result
 * to the requested width. The caller's pos goes straight through, so each call continues where the
 * last one stopped, and a negative pos makes the integer and set readers fail without moving.
 */
#include "base/EncodeNext.h"

#include "base/EncodeUt.h"

namespace {

// The signed result rule: the value on success, the limit or the most
// negative value after an overflow, 0 when no digit was read.
bool ReadSigned(StrRef text, int32_t& pos, uint32_t limit, int64_t& x) {
  uint32_t value = 0;
  bool positive = true;
  bool overflow = false;
  if (NextNumber_EncodeUt(text, value, positive, overflow, pos, limit, true)) {
    // The result is 64-bit so that -limit - 1 fits for any limit before the caller narrows it.
    // With limit 32767, "-40000" overflows and gives -32768, which int16 holds.
    x = positive ? int64_t{value} : -int64_t{value};
    return true;
  }
  x = !overflow ? 0 : positive ? int64_t{limit} : -int64_t{limit} - 1;
  return false;
}

bool ReadUnsigned(StrRef text, int32_t& pos, uint32_t limit, uint32_t& x) {
  bool positive = true;
  bool overflow = false;
  // The sign and overflow flags are dropped. A minus sign and a text without digits both leave x
  // at 0; an overflow leaves it at limit.
  return NextNumber_EncodeUt(text, x, positive, overflow, pos, limit, false);
}

}  // namespace

bool Integer_EncodeNext(StrRef text, int32_t& pos, int32_t& x) {
  int64_t wide = 0;
  const bool ok = ReadSigned(text, pos, 2147483647U, wide);
  x = static_cast<int32_t>(wide);
  return ok;
}

bool Int32_EncodeNext(StrRef text, int32_t& pos, int32_t& x) { return Integer_EncodeNext(text, pos, x); }

bool Int16_EncodeNext(StrRef text, int32_t& pos, int16_t& x) {
  int64_t wide = 0;
  const bool ok = ReadSigned(text, pos, 32767U, wide);
  x = static_cast<int16_t>(wide);
  return ok;
}

bool Cardinal_EncodeNext(StrRef text, int32_t& pos, uint32_t& x) {
  return ReadUnsigned(text, pos, 4294967295U, x);
}

bool Card32_EncodeNext(StrRef text, int32_t& pos, uint32_t& x) { return Cardinal_EncodeNext(text, pos, x); }

bool Card16_EncodeNext(StrRef text, int32_t& pos, uint16_t& x) {
  uint32_t wide = 0;
  // With limit 65535 the scanner never yields more than a uint16 holds, so the cast below cannot
  // cut a value.
  const bool ok = ReadUnsigned(text, pos, 65535U, wide);
  x = static_cast<uint16_t>(wide);
  return ok;
}

bool Real_EncodeNext(StrRef text, int32_t& pos, double& x) {
  int32_t length = 0;
  return NextReal_EncodeUt(text, pos, length, false, x);
}

bool Engineering_EncodeNext(StrRef text, int32_t& pos, double& x) {
  int32_t length = 0;
  return NextReal_EncodeUt(text, pos, length, true, x);
}

bool Set16_EncodeNext(StrRef text, int32_t& pos, uint16_t& x) { return NextSet16_EncodeUt(text, x, pos); }

bool Set32_EncodeNext(StrRef text, int32_t& pos, uint32_t& x) { return NextSet32_EncodeUt(text, x, pos); }
