/*
 * Converts between Mac OS Roman bytes and Unicode code points. Bytes below 0x80 pass through
 * unchanged, and the upper half goes through a 128-entry table. The way back uses a copy of that
 * table sorted by code point at compile time, so a binary search finds the byte. Whole-text
 * conversion decodes UTF-8 one sequence at a time and maps each code point to a byte, writing '?'
 * when there is none.
 */
#include "platform/MacRoman.h"

#include <algorithm>
#include <array>

namespace {

// Upper half of the character set (0x80..0xFF), as Apple's current mapping
// has it: 0xBD is the Greek capital omega, 0xDB the euro sign.
constexpr std::array<char16_t, 128> kUpper = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// One entry of the reverse table: a code point and the byte 0x80..0xFF that stands for it.
struct Reverse {
  char16_t code;
  uint8_t byte;
};

// The upper half sorted by code point, for the way back.
constexpr std::array<Reverse, 128> MakeReverse() {
  std::array<Reverse, 128> r{};
  // Entry i pairs table slot i with byte 0x80 + i; the sort below then reorders entries by code
  // point.
  for (int i = 0; i < 128; ++i) r[i] = {kUpper[i], static_cast<uint8_t>(0x80 + i)};
  std::sort(r.begin(), r.end(), [](const Reverse& a, const Reverse& b) { return a.code < b.code; });
  return r;
}

// A constexpr variable, so the sort runs during compilation and lookups need no start-up work.
constexpr std::array<Reverse, 128> kReverse = MakeReverse();

// Decodes one UTF-8 sequence at text[i]; advances i. Malformed input yields
// U+FFFD and consumes one byte so that the following characters survive.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<uint8_t>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t code;
  char32_t minimum;
  // The lead byte's high bits give the number of continuation bytes and the smallest code point
  // that length may carry. For example, 0xC3 0xA9 gives extra 1 and code 0x03, then (0x03 << 6) |
  // 0x29 = 0xE9.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, code = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, code = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, code = b0 & 0x07, minimum = 0x10000;
  } else {
    // Stray continuation bytes (0x80..0xBF) and lead bytes 0xF8 and above end up here.
    ++i;
    return 0xFFFD;
  }
  // The sequence needs bytes i..i+extra, so one cut short by the end of the text fails here.
  if (i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    code = (code << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (below minimum), values past U+10FFFF and the surrogate range.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += 1 + extra;
  return code;
}

}  // namespace

char32_t MacRomanToUnicode(uint8_t byte) noexcept {
  return byte < 0x80 ? char32_t{byte} : char32_t{kUpper[byte - 0x80]};
}

uint8_t UnicodeToMacRoman(char32_t code) noexcept {
  if (code < 0x80) return static_cast<uint8_t>(code);
  // The table holds 16-bit code points only, so nothing above U+FFFF can match.
  if (code > 0xFFFF) return '?';
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), code,
                                   [](const Reverse& r, char32_t c) { return r.code < c; });
  // lower_bound finds the first entry not below code; only an exact match gives a byte.
  return (it != kReverse.end() && it->code == code) ? it->byte : '?';
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Each byte becomes one to three UTF-8 bytes; the reserve is only a starting size, and the string
// grows past it as needed.
std::string MacRomanToUtf8(std::string_view macRoman) {
  std::string out;
  out.reserve(macRoman.size() + macRoman.size() / 4);
  for (char c : macRoman) AppendUtf8(out, MacRomanToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf8ToMacRoman(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) out.push_back(static_cast<char>(UnicodeToMacRoman(DecodeUtf8(utf8, i))));
  return out;
}
