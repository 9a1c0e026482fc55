/*
 * Tests the Mac Roman codec in both directions. Single bytes map to Unicode code points and back,
 * and byte strings map to UTF-8 and back. UTF-8 input that has no Mac Roman byte or is malformed
 * has its own cases. The last test compares the whole 256-byte table with Python's mac_roman
 * codec, run as a child process.
 */
#include "platform/MacRoman.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// All 256 bytes must survive both the string path through UTF-8 and the single code point path, so
// no two bytes may share a code point.
TEST(MacRoman, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToMacRoman(MacRomanToUtf8(one)), one) << "byte " << b;
    EXPECT_EQ(UnicodeToMacRoman(MacRomanToUnicode(static_cast<uint8_t>(b))), b);
  }
}

TEST(MacRoman, KnownCharacters) {
  struct Case {
    uint8_t byte;
    char32_t code;
  };
  const Case cases[] = {
      {'A', U'A'},     {0x80, 0x00C4}, {0xA5, 0x2022}, {0xB5, 0x00B5}, {0xBD, 0x03A9},
      {0xC6, 0x2206},  {0xCA, 0x00A0}, {0xDB, 0x20AC}, {0xF0, 0xF8FF}, {0xFF, 0x02C7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacRomanToUnicode(c.byte), c.code) << int(c.byte);
    EXPECT_EQ(UnicodeToMacRoman(c.code), c.byte) << int(c.byte);
  }
}

// Each invalid or unmappable unit becomes one '?'. A three-byte surrogate encoding therefore gives
// three question marks, while a valid four-byte sequence with no mapping gives one.
TEST(MacRoman, UnmappableAndMalformedBecomeQuestionMark) {
  struct Case {
    const char* utf8;
    const char* macRoman;
  };
  const Case cases[] = {
      {"a\xE2\x84\xA6z", "a?z"},     // ohm sign U+2126 is not the omega 0xBD
      {"\xF0\x9F\x98\x80", "?"},     // emoji
      {"x\xC3", "x?"},               // truncated sequence
      {"\xC0\xB5", "??"},            // overlong form
      {"\xFF" "b", "?b"},            // never valid
      {"\xED\xA0\x80", "???"},       // surrogate
      {"5 \xC2\xB5m", "5 \xB5m"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToMacRoman(c.utf8), c.macRoman) << c.utf8;
}

// The system codec is an independent reference for the whole table.
TEST(MacRoman, MatchesPythonCodec) {
  FILE* pipe = popen(
      "/usr/bin/python3 -c \"import sys; "
      "sys.stdout.buffer.write(bytes(range(256)).decode('mac_roman').encode('utf-8'))\"",
      "r");
  ASSERT_NE(pipe, nullptr);
  // The output is read in chunks until EOF because its UTF-8 form is longer than the 256 input
  // bytes.
  std::string reference;
  char chunk[512];
  std::size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) reference.append(chunk, n);
  // pclose must report exit status 0, so a missing or failing interpreter fails the test rather
  // than skipping it.
  ASSERT_EQ(pclose(pipe), 0);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(MacRomanToUtf8(all), reference);
}

}  // namespace
