#include "base/Decode.h"

#include "base/EncodeUt.h"
#include "base/LongMath.h"
#include "base/RealText.h"
#include "base/Strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Large enough for any field a caller can ask for within an array of a few
// hundred characters (dialogs format at width 78); the real formatting cuts
// longer requests to asterisks instead of running past it.
constexpr int32_t kNumberTextSize = 400;

struct NumberText {
  char chars[kNumberTextSize];
  StrVar var() { return StrVar(chars); }
  int32_t length() const { return StrRef(chars, kNumberTextSize - 1).length(); }
};

// The append position, or -1 when the array holds no NUL.
int32_t AppendPosition(StrRef text) {
  const int32_t n = text.length();
  return n <= text.high ? n : -1;
}

void OverflowFill(StrVar text, int32_t p, int32_t n) {
  if (p > text.high) return;
  const auto end = static_cast<int32_t>(std::max<int64_t>(p, std::min<int64_t>(int64_t{p} + n, text.high)));
  for (int32_t i = p; i < end; ++i) text.chars[i] = (n >= 3 && i == p) ? ' ' : '*';
  text.chars[end] = '\0';
}

// Digits of magnitude in the given base, written from e - 1 leftwards into the
// field p..e-1 of a positive width, with an optional sign and blanks in front.
void UnsignedField(StrVar text, uint32_t magnitude, bool negative, uint32_t base, int32_t width) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int32_t p = AppendPosition(text);
  if (p < 0) return;
  if (width > 0) {
    const int64_t e = int64_t{p} + width;
    if (e > int64_t{text.high} + 1) return;
    const auto end = static_cast<int32_t>(e);
    if (end <= text.high) text.chars[end] = '\0';
    int32_t i = end;
    do {
      text.chars[--i] = kDigits[magnitude % base];
      magnitude /= base;
    } while (magnitude != 0 && i > p);
    if (magnitude != 0 || (negative && i == p)) {
      OverflowFill(text, p, width);
      return;
    }
    if (negative) text.chars[--i] = '-';
    while (i > p) text.chars[--i] = ' ';
    return;
  }
  char digits[12];
  int32_t count = 0;
  do {
    digits[count++] = kDigits[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  int32_t at = p;
  if (negative) text.chars[at++] = '-';
  if (at + count > text.high) {
    OverflowFill(text, at, text.high - at + 1);
    return;
  }
  for (int32_t k = count - 1; k >= 0; --k) text.chars[at++] = digits[k];
  text.chars[at] = '\0';
}

// Appends the number text right-aligned in width (already limited to HIGH);
// a longer number text is appended whole, cut at the array's end.
void AppendRight(StrVar text, StrRef number, int32_t width) {
  const int32_t t = AppendPosition(text);
  if (t < 0) return;
  const int32_t len = number.length();
  // Held within t..HIGH: a width near the most negative int32 must not wrap
  // round to a huge blank run.
  const auto blanksEnd = static_cast<int32_t>(std::clamp<int64_t>(int64_t{t} + width - len, t, text.high));
  for (int32_t i = t; i < blanksEnd; ++i) text.chars[i] = ' ';
  if (blanksEnd > t) text.chars[blanksEnd] = '\0';
  Concat_Strings(text, number);
}

bool Invalid(double value, StrVar text, int32_t width) {
  if (IsValidNumber_LongMath(value)) return false;
  AppendRight(text, IsNaN_LongMath(value) ? "NAN" : "INF", width);
  return true;
}

// An exponent with one digit gets a leading zero, one of three digits that
// starts with "0" loses it.
void NormaliseExponent(NumberText& number) {
  char* e = std::strchr(number.chars, 'E');
  if (e == nullptr) return;
  char* digits = e + 1;
  if (*digits == '+' || *digits == '-') ++digits;
  const std::size_t n = std::strlen(digits);
  if (n == 1) {
    digits[2] = '\0';
    digits[1] = digits[0];
    digits[0] = '0';
  } else if (n == 3 && digits[0] == '0') {
    std::memmove(digits, digits + 1, 3);
  }
}

void ScientificLimited(double value, StrVar text, int32_t width) {
  if (Invalid(value, text, width)) return;
  if (width < 7) {
    AppendRight(text, "***", width);
    return;
  }
  NumberText number;
  RealToFloat(value, width - 6, number.var());
  NormaliseExponent(number);
  AppendRight(text, number.var(), width);
}

}  // namespace

void Integer_Decode(int32_t value, StrVar text, int32_t width) {
  const bool negative = value < 0;
  const uint32_t magnitude = negative ? 0U - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  UnsignedField(text, magnitude, negative, 10, width);
}

void Cardinal_Decode(uint32_t value, StrVar text, int32_t width) { UnsignedField(text, value, false, 10, width); }

void Hexadecimal_Decode(uint32_t value, StrVar text, int32_t width) {
  if (width > 0) UnsignedField(text, value, false, 16, width);
}

void Octal_Decode(uint32_t value, StrVar text, int32_t width) {
  if (width > 0) UnsignedField(text, value, false, 8, width);
}

void Set32_Decode(uint32_t set, StrVar text, int32_t width, int32_t bits) {
  if (bits < 1 || bits > 32) bits = 32;
  const int32_t p = AppendPosition(text);
  if (p < 0) return;
  int32_t highest = 0;
  for (int32_t k = 0; k < bits; ++k) {
    if (set & (uint32_t{1} << k)) highest = k;
  }
  auto digit = [set](int32_t k) { return (set & (uint32_t{1} << k)) ? '1' : '0'; };
  if (width > 0) {
    const int64_t e = int64_t{p} + width;
    if (bits > width || e > int64_t{text.high} + 1) {
      OverflowFill(text, p, width);
      return;
    }
    const auto end = static_cast<int32_t>(e);
    if (end <= text.high) text.chars[end] = '\0';
    int32_t i = end;
    for (int32_t k = 0; k < bits; ++k) text.chars[--i] = digit(k);
    while (i > p) text.chars[--i] = ' ';
    return;
  }
  if (p + highest + 1 > text.high + 1) return;
  int32_t at = p;
  for (int32_t k = highest; k >= 0; --k) text.chars[at++] = digit(k);
  if (at <= text.high) text.chars[at] = '\0';
}

void Set16_Decode(uint16_t set, StrVar text, int32_t width, int32_t bits) {
  if (bits < 1 || bits > 16) bits = 16;
  Set32_Decode(set, text, width, bits);
}

void Scientific_Decode(double value, StrVar text, int32_t width) {
  ScientificLimited(value, text, std::min(width, text.high));
}

void Fixed_Decode(double value, StrVar text, int32_t width, int32_t decimals) {
  width = std::min(width, text.high);
  if (Invalid(value, text, width)) return;
  if (decimals < 0 || int64_t{width} < int64_t{decimals} + 2) {
    AppendRight(text, "***", width);
    return;
  }
  if (value > 9.999999999999995e31 || value < -9.999999999999995e31) {
    ScientificLimited(value, text, width);
    return;
  }
  NumberText number;
  RealToFixed(value, decimals, number.var());
  if (number.length() > width) {
    ScientificLimited(value, text, std::min(width, 12));
    return;
  }
  AppendRight(text, number.var(), width);
}

void Engineering_Decode(double value, StrVar text, int32_t width) {
  width = std::min(width, text.high);
  if (Invalid(value, text, width)) return;
  if (width < 6) {
    AppendRight(text, "***", width);
    return;
  }
  NumberText number;
  RealToFloat(value, width - 3, number.var());
  char* e = std::strchr(number.chars, 'E');
  if (e == nullptr) {  // the formatting refused: asterisks
    AppendRight(text, number.var(), width);
    return;
  }
  const int32_t exponent = std::atoi(e + 1);
  const int32_t group = exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3);
  const int32_t shift = exponent - 3 * group;
  if (group < -8 || group > 8) {
    NormaliseExponent(number);
    AppendRight(text, number.var(), width);
    return;
  }
  // Move the point right by shift places: "1.2345" -> "12.345" -> "123.45".
  char* point = std::strchr(number.chars, '.');
  if (point != nullptr) {
    for (int32_t k = 0; k < shift && point + 1 < e; ++k, ++point) std::swap(point[0], point[1]);
  }
  e[0] = GetMagnitudeUnit_EncodeUt(group);
  e[1] = '\0';
  AppendRight(text, number.var(), width);
}
