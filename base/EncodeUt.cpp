/*
 * Scanners that turn text into integers, reals and bit sets, plus the magnitude-letter table
 * shared with the number writers. Integers are accumulated in 64 bits against a caller's limit.
 * Reals are copied character by character into a bounded buffer, converted by StrToReal, then
 * scaled by any magnitude letter. One process-wide atomic flag decides whether a comma is a
 * decimal point; each real read loads it once.
 */
#include "base/EncodeUt.h"

#include "base/LongMath.h"
#include "base/RealText.h"

#include <atomic>

namespace {

// 17 letters and the closing NUL. Entry 8 + n stands for 1000^n, so entry 8 is the blank for no
// multiplier.
constexpr char kMagnitudes[18] = "yzafpn\xB5m kMGTPEZY";
constexpr int32_t kNumberTextMax = 79;

std::atomic<bool> permitComma{true};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char At(StrRef text, int32_t pos) { return pos >= 0 && pos <= text.high ? text.chars[pos] : '\0'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The multiplier letters an integer may carry: blank, k, M, G, T, P, E, Z, Y.
int32_t IntegerMultiplier(char c) {
  // Searches only entries 8..16, from the blank to 'Y', returning n for a factor of 1000^n: 'k'
  // gives 1, 'M' gives 2.
  for (int32_t n = 0; n <= 8; ++n) {
    if (kMagnitudes[8 + n] == c) return n;
  }
  return -1;
}

bool NextSet(StrRef text, uint32_t& set, int32_t& pos, int32_t bits) {
  set = 0;
  if (pos < 0) return false;
  while (pos <= text.high && text.chars[pos] == ' ') ++pos;
  const int32_t start = pos;
  while (pos <= text.high && (text.chars[pos] == '0' || text.chars[pos] == '1')) ++pos;
  const int32_t count = pos - start;
  // Digits beyond bits are counted but not used. With 16 bits and 20 digits, the first 16 are
  // taken and the 16th becomes element 0, while pos still moves past all 20.
  const int32_t used = count < bits ? count : bits;
  for (int32_t k = 0; k < used; ++k) {
    if (text.chars[start + used - 1 - k] == '1') set |= uint32_t{1} << k;
  }
  if (count == 0) return false;
  if (pos > text.high) return true;
  // The set is already stored, so a string ended by any other character returns FALSE together
  // with its value, and pos rests on that character.
  const char after = text.chars[pos];
  return after == '\0' || after == ' ' || after == ',';
}

// The characters of a real as collected for the conversion; refuses to grow
// past the limit so that a long number is never silently shortened.
struct NumberText {
  char chars[kNumberTextMax + 1];
  int32_t length = 0;

  bool Add(char c) {
    if (length >= kNumberTextMax) return false;
    chars[length++] = c;
    chars[length] = '\0';
    return true;
  }
};

}  // namespace

char GetMagnitudeUnit_EncodeUt(int32_t index) {
  if (index < -8 || index > 8) return '?';
  return kMagnitudes[8 + index];
}

bool AllowComma_EncodeUt(bool permit) { return permitComma.exchange(permit); }

void InitModule_EncodeUt() { permitComma = true; }

bool NextNumber_EncodeUt(StrRef text, uint32_t& value, bool& positive, bool& overflow, int32_t& pos,
                         uint32_t limit, bool isSigned) {
  value = 0;
  positive = true;
  overflow = false;
  bool result = false;
  if (pos < 0) return false;
  while (pos <= text.high && text.chars[pos] == ' ') ++pos;
  // Blanks are allowed both before and after the sign, so "- 12" reads as -12.
  if (At(text, pos) == '+') {
    ++pos;
  } else if (At(text, pos) == '-') {
    ++pos;
    positive = false;
    if (!isSigned) {
      overflow = true;
      return false;
    }
  }
  while (pos <= text.high && text.chars[pos] == ' ') ++pos;
  while (pos <= text.high) {
    const char c = text.chars[pos];
    // These characters end the number without being consumed. With no digit before them, the
    // result is FALSE.
    if (c == '\0' || c == ',' || c == '.' || c == ';') return result;
    if (IsDigit(c)) {
      const uint64_t next = uint64_t{value} * 10 + static_cast<uint64_t>(c - '0');
      if (next > limit) {
        overflow = true;
        value = limit;
        return false;
      }
      value = static_cast<uint32_t>(next);
      result = true;
      ++pos;
      continue;
    }
    if (!result) return false;
    // A blank is the n = 0 entry and is left unread. A character that is no multiplier ends the
    // number where it stands, so "12x" reads 12 with pos on the 'x'.
    const int32_t n = IntegerMultiplier(c);
    if (n < 0) return true;
    if (n > 0) ++pos;
    uint64_t product = value;
    for (int32_t k = 0; k < n; ++k) {
      // Checked after each factor, so product stays below limit * 1000 and 64 bits never wrap. A
      // signed "3G" is 3e9, which is above 2147483647 and overflows.
      product *= 1000;
      if (product > limit) {
        overflow = true;
        value = limit;
        return false;
      }
    }
    value = static_cast<uint32_t>(product);
    return true;
  }
  return result;
}

bool NextReal_EncodeUt(StrRef text, int32_t& pos, int32_t& length, bool engineering, double& x) {
  length = text.length();
  if (pos < 0) pos = 0;
  NumberText number;
  bool mantissa = false;
  bool digit = false;
  bool fits = true;
  auto addDigits = [&] {
    while (fits && pos < length && IsDigit(text.chars[pos])) {
      fits = number.Add(text.chars[pos]);
      if (!fits) break;
      mantissa = digit = true;
      ++pos;
    }
  };

  while (pos < length && text.chars[pos] == ' ') ++pos;
  if (pos < length && (text.chars[pos] == '+' || text.chars[pos] == '-')) {
    number.Add(text.chars[pos]);
    ++pos;
    while (pos < length && text.chars[pos] == ' ') ++pos;
  }
  const int32_t start = pos;

  // Only the first leading zero is stored, so a run of zeros does not use up the 79-character
  // buffer: "0007.5" is collected as "07.5".
  while (pos < length && text.chars[pos] == '0') {
    if (!digit) number.Add('0');
    mantissa = digit = true;
    ++pos;
  }
  addDigits();
  const bool comma = permitComma.load(std::memory_order_relaxed);
  if (fits && pos < length && (text.chars[pos] == '.' || (comma && text.chars[pos] == ','))) {
    // A point with no digit before it gets a stored "0", so ".5" is collected as "0.5". A lone "."
    // still has no digit and fails further down.
    if (!mantissa) {
      number.Add('0');
      mantissa = true;
    }
    fits = number.Add('.');
    if (fits) {
      ++pos;
      addDigits();
    }
  }
  // In engineering text an "E" without exponent digits after it is the exa
  // letter that Engineering_Decode writes for 1e18..1e21, not an exponent.
  const bool exaLetter = engineering && mantissa && pos < length && text.chars[pos] == 'E' &&
                         !(pos + 1 < length && (IsDigit(text.chars[pos + 1]) || text.chars[pos + 1] == '+' ||
                                                text.chars[pos + 1] == '-'));
  if (fits && !exaLetter && pos < length && (text.chars[pos] == 'E' || text.chars[pos] == 'e')) {
    // An exponent without a mantissa gets a "1": "E3" is collected as "1E3" and reads as 1000.
    if (!mantissa) fits = number.Add('1');
    if (fits) fits = number.Add('E');
    if (fits) {
      ++pos;
      if (pos < length && (text.chars[pos] == '+' || text.chars[pos] == '-')) {
        fits = number.Add(text.chars[pos]);
        if (fits) ++pos;
      }
      addDigits();
    }
  }
  if (!fits) {
    x = 0.0;
    return false;
  }

  // NAN and INF are recognised only when no digit, point or exponent was read, in any letter case.
  // pos is left right after the three letters, with no further blanks skipped.
  if (!digit && pos == start && length - pos >= 3) {
    const char a = Upper(text.chars[pos]);
    const char b = Upper(text.chars[pos + 1]);
    const char c = Upper(text.chars[pos + 2]);
    if ((a == 'N' && b == 'A' && c == 'N') || (a == 'I' && b == 'N' && c == 'F')) {
      x = a == 'N' ? NaN_LongMath : Inf_LongMath;
      pos += 3;
      return true;
    }
  }

  int32_t power = 0;
  if (engineering) {
    // One blank may separate the number from its letter, as in "1.5 k". 'u' is read as micro (-6),
    // and 'E' here is exa (18), because an exponent "E" was already taken above.
    if (pos < length && text.chars[pos] == ' ') ++pos;
    if (pos < length) {
      const char c = text.chars[pos];
      if (c == 'u') {
        power = -6;
        ++pos;
      } else if (c != ',' && c != '.' && c != ';') {
        for (int32_t index = -8; index <= 8; ++index) {
          if (kMagnitudes[8 + index] == c) {
            power = 3 * index;
            ++pos;
            break;
          }
        }
      }
    }
  }

  if (!digit) {
    x = 0.0;
    return false;
  }
  while (pos < length && text.chars[pos] == ' ') ++pos;
  uint8_t result = 0;
  StrToReal(number.chars, x, result);
  if (result != 0) return false;
  // Repeated steps rather than one power of ten: values read this way have
  // always come out so (1p is 1e-12 times 1.0000000000000002).
  for (; power < 0; power += 3) x *= 0.001;
  for (; power > 0; power -= 3) x *= 1000.0;
  return true;
}

bool NextSet32_EncodeUt(StrRef text, uint32_t& set, int32_t& pos) { return NextSet(text, set, pos, 32); }

bool NextSet16_EncodeUt(StrRef text, uint16_t& set, int32_t& pos) {
  uint32_t wide = 0;
  const bool ok = NextSet(text, wide, pos, 16);
  set = static_cast<uint16_t>(wide);
  return ok;
}
