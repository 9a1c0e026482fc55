// Mac OS Roman <-> Unicode.
//
// Texts inside the program are Mac OS Roman bytes; the screen, the fonts and
// the file names handed to the operating system want Unicode. These plain
// functions are the one place the two meet. Characters that Mac OS Roman
// cannot hold become '?'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode code point of one Mac OS Roman byte.
char32_t MacRomanToUnicode(uint8_t byte) noexcept;

// The Mac OS Roman byte of a code point, or '?' if it has none.
uint8_t UnicodeToMacRoman(char32_t code) noexcept;

// Whole texts. Malformed UTF-8 sequences become '?' like unmappable ones.
std::string MacRomanToUtf8(std::string_view macRoman);
std::string Utf8ToMacRoman(std::string_view utf8);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t code);
