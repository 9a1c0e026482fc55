/*
 * Tests the text-to-number readers. The Encode functions return -1 when they accept the text and
 * otherwise a character index, and leave the value read or clamped in the out argument. The
 * EncodeNext functions read from a position, advance it and return a bool. The integer and real
 * tables run once plainly and once more under a comma locale, with CommaSwitch setting the
 * readers' own decimal-comma switch per row. Further tests cover length limits, bit sets, hex and
 * octal, magnitude letters, and reading back what Engineering_Decode writes.
 */
#include "base/Decode.h"
#include "base/Encode.h"
#include "base/EncodeNext.h"
#include "base/EncodeUt.h"

#include "base/LongMath.h"
#include "base/tests/NumberTextLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

// Restores the decimal-comma switch however a test leaves it.
class CommaSwitch {
 public:
  // AllowComma_EncodeUt returns the setting it replaces, and the destructor puts it back, so a
  // failed expectation cannot carry the switch into later rows.
  explicit CommaSwitch(bool permit) : previous_(AllowComma_EncodeUt(permit)) {}
  ~CommaSwitch() { AllowComma_EncodeUt(previous_); }
  CommaSwitch(const CommaSwitch&) = delete;
  CommaSwitch& operator=(const CommaSwitch&) = delete;

 private:
  bool previous_;
};

void CheckIntegerReaders() {
  struct Case {
    const char* text;
    int32_t result;
    int32_t x;
  };
  // On overflow x is clamped to the int32 limit, and the result points at the digit or suffix
  // where it happened: "2147483648" at 9, "5000000k" at the k at 8. Lowercase k and M multiply by
  // 1000 and 1000000, while "3K" reads as plain 3. "12abc" and "12 34" are taken as 12 with -1, so
  // text after the number is not refused by these readers.
  const Case integers[] = {
      {"  -12", -1, -12},
      {"12abc", -1, 12},
      {"abc", 0, 0},
      {"- 5", -1, -5},
      {"+7", -1, 7},
      {"3k", -1, 3000},
      {"2M", -1, 2000000},
      {"1E3", 2, 2147483647},
      {"3K", -1, 3},
      {"12 34", -1, 12},
      {"12,5", -1, 12},
      {"2147483647", -1, 2147483647},
      {"2147483648", 9, 2147483647},
      {"-2147483648", 10, -2147483647 - 1},
      {"5000000000", 9, 2147483647},
      {"5000000k", 8, 2147483647},
      {"-5000000k", 9, -2147483647 - 1},
      {"", 0, 0},
      {"   ", 3, 0},
  };
  // x starts at 99, so each row proves the reader wrote it, zero included.
  for (const Case& c : integers) {
    int32_t x = 99;
    EXPECT_EQ(Integer_Encode(StrRef::FromC(c.text), x), c.result) << c.text;
    EXPECT_EQ(x, c.x) << c.text;
  }

  struct CardCase {
    const char* text;
    int32_t result;
    uint32_t x;
  };
  // "-1" is refused at index 1 with 0, and "4294967296" clamps to the uint32 maximum, pointing at
  // its last digit.
  const CardCase cardinals[] = {
      {"-1", 1, 0}, {"4294967295", -1, 4294967295U}, {"4294967296", 9, 4294967295U}, {"5G", 2, 4294967295U},
      {"4k", -1, 4000},
  };
  for (const CardCase& c : cardinals) {
    uint32_t x = 99;
    EXPECT_EQ(Cardinal_Encode(StrRef::FromC(c.text), x), c.result) << c.text;
    EXPECT_EQ(x, c.x) << c.text;
  }

  // The 16-bit readers return false on overflow but still clamp, to 32767, -32768 and 65535.
  int16_t i16 = 0;
  int32_t pos = 0;
  EXPECT_FALSE(Int16_EncodeNext("40000", pos, i16));
  EXPECT_EQ(i16, 32767);
  pos = 0;
  EXPECT_FALSE(Int16_EncodeNext("-40000", pos, i16));
  EXPECT_EQ(i16, -32768);
  uint16_t c16 = 0;
  pos = 0;
  EXPECT_FALSE(Card16_EncodeNext("65536", pos, c16));
  EXPECT_EQ(c16, 65535);

  // Reading a list: each reader stops at the separator and the next one
  // starts from there after skipping it.
  const char list[] = "12; -3;4k";
  // a reads "12" and stops with pos 2 at the ';'. ++pos skips it, and the Int32 reader passes the
  // blank, reads -3 and stops at the ';' at 6. ++pos then moves to 7, where "4k" gives 4000.
  int32_t a = 0, b = 0, d = 0;
  pos = 0;
  EXPECT_TRUE(Integer_EncodeNext(list, pos, a));
  EXPECT_EQ(pos, 2);
  ++pos;
  EXPECT_TRUE(Int32_EncodeNext(list, pos, b));
  ++pos;
  EXPECT_TRUE(Integer_EncodeNext(list, pos, d));
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -3);
  EXPECT_EQ(d, 4000);
  uint32_t u = 0;
  pos = 0;
  EXPECT_TRUE(Card32_EncodeNext("77", pos, u));
  EXPECT_EQ(u, 77U);
}

void CheckRealReaders() {
  struct Case {
    const char* text;
    bool engineering;
    bool comma;
    int32_t result;
    double x;  // NaN means "is NaN"
  };
  const double nan = std::nan("");
  const double inf = INFINITY;
  // With the switch off, "1,5" stops at the comma (1) with 1.0, and "E3" alone reads as 1000. "1E"
  // is refused at 2, one trailing blank is accepted but "2.5 x" is refused at 4, and "1e999"
  // becomes infinity refused at 5. The engineering reader allows one blank before the letter but
  // refuses two at 3, and reads "E" as exa unless digits follow. Its "1p" is
  // 1.0000000000000002e-12, so the expected value is the reader's exact result, not the double
  // nearest 1e-12.
  const Case cases[] = {
      {"1.5", false, true, -1, 1.5},
      {"1,5", false, true, -1, 1.5},
      {"1,5", false, false, 1, 1.0},
      {".5", false, true, -1, 0.5},
      {"-.5", false, true, -1, -0.5},
      {"E3", false, true, -1, 1000.0},
      {"1E", false, true, 2, 1.0},
      {" nan", false, true, -1, nan},
      {"-INF", false, true, -1, inf},
      {"INFINITY", false, true, 3, inf},
      {"IN", false, true, 0, 0.0},
      {"2.5 ", false, true, -1, 2.5},
      {"2.5 x", false, true, 4, 2.5},
      {"  -  3.25e-2", false, true, -1, -0.0325},
      {"000012.50", false, true, -1, 12.5},
      {"", false, true, 0, 0.0},
      {"abc", false, true, 0, 0.0},
      {"1e999", false, true, 5, inf},
      {"10m", true, true, -1, 0.01},
      {"1.5 k", true, true, -1, 1500.0},
      {"3u", true, true, -1, 3e-6},
      {"3\xB5", true, true, -1, 3e-6},
      {"1  k", true, true, 3, 1.0},
      {"4M", true, true, -1, 4e6},
      {"7Y", true, true, -1, 7e24},
      {"1p", true, true, -1, 1.0000000000000002e-12},
      {"2.5", true, true, -1, 2.5},
      {"2.5 ", true, true, -1, 2.5},
      {"5q", true, true, 1, 5.0},
      {"10m", false, true, 2, 10.0},
      {"4E", true, true, -1, 4e18},
      {"4E", false, true, 2, 4.0},
      {"4E3", true, true, -1, 4e3},
      {"4E-3k", true, true, -1, 4.0},
  };
  // The CommaSwitch lives for one iteration, so each row sets the switch and it is restored before
  // the next row.
  for (const Case& c : cases) {
    CommaSwitch comma(c.comma);
    double x = -99.0;
    const int32_t result = c.engineering ? Engineering_Encode(StrRef::FromC(c.text), x)
                                         : Real_Encode(StrRef::FromC(c.text), x);
    SCOPED_TRACE(std::string("[") + c.text + "]" + (c.engineering ? " eng" : ""));
    EXPECT_EQ(result, c.result);
    // NaN never compares equal, so NaN rows are checked with IsNaN_LongMath.
    if (std::isnan(c.x)) {
      EXPECT_TRUE(IsNaN_LongMath(x));
    } else {
      EXPECT_EQ(x, c.x);
    }
  }
  double x = 0;
  EXPECT_EQ(Real_Encode(" nan", x), -1);
  // Compared as bytes: the reader must store exactly NaN_LongMath's bit pattern, not just any NaN.
  EXPECT_EQ(std::memcmp(&x, &NaN_LongMath, sizeof x), 0) << "NaN is the shared missing-number value";

  // The next-number form leaves pos after the number.
  const char two[] = "1.5k 2m";
  int32_t pos = 0;
  double first = 0, second = 0;
  // The first call stops at the blank; the second skips it and reads "2m" as 0.002.
  EXPECT_TRUE(Engineering_EncodeNext(two, pos, first));
  EXPECT_TRUE(Engineering_EncodeNext(two, pos, second));
  EXPECT_EQ(first, 1500.0);
  EXPECT_EQ(second, 0.002);
  pos = 0;
  EXPECT_TRUE(Real_EncodeNext("3.5;", pos, first));
  // pos 3 is the ';', left for the caller to skip.
  EXPECT_EQ(pos, 3);
}

}  // namespace

TEST(Encode, IntegerReaders) { CheckIntegerReaders(); }

TEST(Encode, RealReaders) { CheckRealReaders(); }

// Under a decimal-comma C locale both tables must give the same results; skipped when no such
// locale is installed.
TEST(Encode, SameResultsUnderACommaLocale) {
  CommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE, fr_FR)";
  CheckIntegerReaders();
  CheckRealReaders();
}

// A number text longer than 79 characters used to lose its extra digits and
// so change its value; it is refused at the first character that did not fit.
TEST(Encode, OverlongNumbersAreRefusedNotShortened) {
  // 80 digits are refused at index 79, the first character past the 79 that fit, and x becomes 0
  // rather than the shortened value.
  const std::string digits80(80, '1');
  double x = 5.0;
  EXPECT_EQ(Real_Encode(std::string_view(digits80), x), 79);
  EXPECT_EQ(x, 0.0);
  const std::string digits79(79, '1');
  // 79 ones read as about 1.111e78; EXPECT_DOUBLE_EQ allows a few units of rounding.
  EXPECT_EQ(Real_Encode(std::string_view(digits79), x), -1);
  EXPECT_DOUBLE_EQ(x, 1.111111111111111e78);

  const std::string fraction = "0." + std::string(90, '5');
  int32_t pos = 0;
  EXPECT_FALSE(Real_EncodeNext(std::string_view(fraction), pos, x));
  EXPECT_EQ(pos, 79);  // "0" "." and 77 fraction digits fit
  // Leading zeros are folded into one and never count against the limit.
  const std::string zeros = std::string(200, '0') + "42";
  EXPECT_EQ(Real_Encode(std::string_view(zeros), x), -1);
  EXPECT_EQ(x, 42.0);
}

TEST(Encode, SetsHexAndOctal) {
  struct SetCase {
    const char* text;
    int32_t result;
    uint32_t set;
  };
  // Digits read left to right, first digit highest, so "10," is 2, with the comma taken as an end.
  // "1012" is refused at the 2 but keeps 5. Only the first 16 digits count, so the 20-digit row
  // gives 0xFFFF, not 0xFFF0.
  const SetCase sets16[] = {
      {"101", -1, 0x5},   {"1012", 3, 0x5}, {"10,", -1, 0x2}, {"  11 ", -1, 0x3},
      {"11111111111111110000", -1, 0xFFFF}, {"", 0, 0}, {"x", 0, 0},
  };
  for (const SetCase& c : sets16) {
    // s starts at 0x1234, so the empty and "x" rows prove the reader clears it to 0.
    uint16_t s = 0x1234;
    EXPECT_EQ(Set16_Encode(StrRef::FromC(c.text), s), c.result) << c.text;
    EXPECT_EQ(s, c.set) << c.text;
  }
  uint32_t s32 = 0;
  EXPECT_EQ(Set32_Encode("1000000000000000000000000000000000001", s32), -1);
  EXPECT_EQ(s32, 0x80000000U);  // only the first 32 digits count
  int32_t pos = 0;
  const char full[3] = {'1', '0', '1'};  // the digits reach the array's end
  EXPECT_TRUE(Set32_EncodeNext(full, pos, s32));
  EXPECT_EQ(s32, 5U);

  struct BaseCase {
    bool hex;
    const char* text;
    int32_t result;
    uint32_t x;
  };
  // Hex takes either case. Unlike the decimal readers, hex gives -1 with 0 for empty or blank
  // text. Overflow clamps to 4294967295 and points at the digit that overflowed: the ninth hex
  // digit at 8, the eleventh octal digit at 10. An invalid digit is refused where it stands: "1G"
  // at 1, "8" at 0.
  const BaseCase bases[] = {
      {true, "ff", -1, 255},           {true, "1G", 1, 1},
      {true, "FFFFFFFF", -1, 4294967295U}, {true, "1FFFFFFFF", 8, 4294967295U},
      {true, "  aB", -1, 0xAB},        {true, "", -1, 0},
      {true, "   ", -1, 0},            {false, "37777777777", -1, 4294967295U},
      {false, "17", -1, 15},           {false, "8", 0, 0},
      {false, "400000000000", 10, 4294967295U},
  };
  for (const BaseCase& c : bases) {
    uint32_t x = 99;
    const int32_t result = c.hex ? Hexadecimal_Encode(StrRef::FromC(c.text), x) : Octal_Encode(StrRef::FromC(c.text), x);
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_EQ(x, c.x) << c.text;
  }
}

TEST(Encode, MagnitudeLetters) {
  const std::string letters = "yzafpn\xB5m kMGTPEZY";
  // Indexes -8..8 map onto the 17 letters, with 0 a blank and -2 the byte 0xB5 that the readers
  // also take as micro.
  for (int32_t index = -8; index <= 8; ++index) {
    EXPECT_EQ(GetMagnitudeUnit_EncodeUt(index), letters[static_cast<std::size_t>(index + 8)]) << index;
  }
  // AllowComma_EncodeUt returns the previous setting, which is expected to be on at this point.
  EXPECT_TRUE(AllowComma_EncodeUt(true));
}

// What Engineering_Decode writes, Engineering_Encode reads back within the
// printed digits, the exa letter "E" included.
TEST(Encode, EngineeringTextReadsBack) {
  // Seeded; exponents -26..28 cover every magnitude letter and spill past both ends into E
  // notation.
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> exponent(-26, 28);
  for (int i = 0; i < 100000; ++i) {
    const double v = std::pow(10.0, exponent(rng)) * ((rng() & 1) ? -1.0 : 1.0);
    char text[32] = "";
    Engineering_Decode(v, text, 10);  // 7 significant digits
    double back = 0;
    // -1 shows the reader accepted all the printed text, E notation included.
    ASSERT_EQ(Engineering_Encode(text, back), -1) << text;
    // The tolerance is half a unit in the seventh significant digit of a mantissa of at least 1,
    // plus a little slack.
    ASSERT_LE(std::fabs(back - v), 5.0001e-7 * std::fabs(v)) << text;
  }
}
