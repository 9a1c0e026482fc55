#include "base/RealText.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Wide enough for any double in "%f" with a few hundred decimals; requests
// beyond it get asterisks rather than a cut number.
constexpr int kBufferSize = 800;

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Only for the rare out-of-range case, where from_chars leaves the value
// unset but the caller expects the infinity or the underflowed value.
double StrtodInCLocale(const char* text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text, nullptr, cLocale);
}

void CopyOut(const char* chars, std::size_t n, StrVar text) {
  if (text.high < 0) return;
  const std::size_t room = static_cast<std::size_t>(text.high) + 1;
  const std::size_t count = n < room ? n : room;
  std::memcpy(text.chars, chars, count);
  if (count < room) text.chars[count] = '\0';
}

void Format(double x, int32_t precision, std::chars_format format, bool upper, StrVar text) {
  char buffer[kBufferSize];
  if (precision < 0) precision = 6;
  const auto [end, ec] = std::to_chars(buffer, buffer + kBufferSize, x, format, precision);
  if (ec != std::errc()) {
    CopyOut("***", 3, text);
    return;
  }
  if (upper) {
    for (char* c = buffer; c != end; ++c) {
      if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
  }
  CopyOut(buffer, static_cast<std::size_t>(end - buffer), text);
}

}  // namespace

void StrToReal(const char* text, double& x, uint8_t& result) {
  if (text == nullptr || *text == '\0') {
    result = 3;
    return;
  }
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  const char* end = p + std::strlen(p);
  const char* number = p;
  if (*p == '+' && p[1] != '-' && p[1] != '+') ++number;  // from_chars takes no plus sign
  double value = 0.0;
  const auto [stop, ec] = std::from_chars(number, end, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) {
    x = 0.0;
    result = 2;
    return;
  }
  if (ec == std::errc::result_out_of_range) {
    x = StrtodInCLocale(p);
    result = 1;
    return;
  }
  x = value;
  result = stop == end ? 0 : 2;
}

void RealToFloat(double x, int32_t digits, StrVar text) {
  // Any count below 1 asks for the default precision; in 64 bits the most
  // negative one cannot wrap round to the largest.
  Format(x, static_cast<int32_t>(std::max<int64_t>(int64_t{digits} - 1, -1)), std::chars_format::scientific, true,
         text);
}

void RealToFixed(double x, int32_t decimals, StrVar text) {
  Format(x, decimals, std::chars_format::fixed, false, text);
}
