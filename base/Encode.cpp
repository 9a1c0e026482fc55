/*
 * Reads one number from the start of a text, for each integer, real and set type. Decimal
 * integers, reals and sets go through the EncodeUt scanners. Hexadecimal and octal digits are read
 * here, after leading blanks, up to the text's length.
 */
#include "base/Encode.h"

#include "base/EncodeUt.h"

namespace {

constexpr uint32_t kInt32Limit = 2147483647U;
constexpr uint32_t kCard32Limit = 4294967295U;

int32_t ReadReal(StrRef text, double& x, bool engineering) {
  int32_t pos = 0;
  int32_t length = 0;
  const bool ok = NextReal_EncodeUt(text, pos, length, engineering, x);
  // Success needs the real to end the text, and the scanner skips blanks after the number: "1.5  "
  // gives -1, "1.5x" gives 3.
  return ok && pos >= length ? -1 : pos;
}

int32_t SkipBlanks(StrRef text, int32_t length) {
  int32_t pos = 0;
  while (pos < length && text.chars[pos] == ' ') ++pos;
  return pos;
}

int32_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int32_t Integer_Encode(StrRef text, int32_t& x) {
  uint32_t value = 0;
  bool positive = true;
  bool overflow = false;
  int32_t pos = 0;
  if (NextNumber_EncodeUt(text, value, positive, overflow, pos, kInt32Limit, true)) {
    x = positive ? static_cast<int32_t>(value) : -static_cast<int32_t>(value);
    return -1;
  }
  x = !overflow ? 0 : positive ? static_cast<int32_t>(kInt32Limit) : -static_cast<int32_t>(kInt32Limit) - 1;
  return pos;
}

int32_t Cardinal_Encode(StrRef text, uint32_t& x) {
  bool positive = true;
  bool overflow = false;
  int32_t pos = 0;
  const bool ok = NextNumber_EncodeUt(text, x, positive, overflow, pos, kCard32Limit, false);
  return ok ? -1 : pos;
}

int32_t Hexadecimal_Encode(StrRef text, uint32_t& x) {
  x = 0;
  const int32_t length = text.length();
  // An empty or all-blank text reads as 0 and returns -1.
  for (int32_t pos = SkipBlanks(text, length); pos < length; ++pos) {
    // 268435455 is 0x0FFFFFFF, the largest value that can take one more hex digit within 32 bits.
    // This test runs before the character is looked at, so any character after a larger value,
    // digit or not, ends the read with x at 4294967295.
    if (x > 268435455U) {
      x = kCard32Limit;
      return pos;
    }
    const int32_t digit = DigitValue(text.chars[pos]);
    if (digit < 0) return pos;
    x = x * 16 + static_cast<uint32_t>(digit);
  }
  return -1;
}

int32_t Octal_Encode(StrRef text, uint32_t& x) {
  x = 0;
  const int32_t length = text.length();
  for (int32_t pos = SkipBlanks(text, length); pos < length; ++pos) {
    const char c = text.chars[pos];
    if (c < '0' || c > '7') return pos;
    // 536870911 is 0x1FFFFFFF, the largest value that can take one more octal digit. Unlike the
    // hexadecimal reader, a non-octal character is checked first, so it stops the read with x
    // unchanged.
    if (x > 536870911U) {
      x = kCard32Limit;
      return pos;
    }
    x = x * 8 + static_cast<uint32_t>(c - '0');
  }
  return -1;
}

int32_t Real_Encode(StrRef text, double& x) { return ReadReal(text, x, false); }

int32_t Engineering_Encode(StrRef text, double& x) { return ReadReal(text, x, true); }

int32_t Set16_Encode(StrRef text, uint16_t& s) {
  int32_t pos = 0;
  return NextSet16_EncodeUt(text, s, pos) ? -1 : pos;
}

int32_t Set32_Encode(StrRef text, uint32_t& s) {
  int32_t pos = 0;
  return NextSet32_EncodeUt(text, s, pos) ? -1 : pos;
}
