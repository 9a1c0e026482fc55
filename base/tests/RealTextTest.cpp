/*
 * Checks reading real numbers from text with StrToReal, whose result code tells how much of the
 * text it used, and writing them into fixed-size arrays. CheckConversions holds a single table, so
 * the same expectations run once in the current locale and once under CommaLocale, showing that
 * neither direction picks up the locale's decimal separator.
 */
#include "base/RealText.h"

#include "base/tests/GuardedText.h"
#include "base/tests/NumberTextLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void CheckConversions() {
  struct Case {
    const char* text;
    uint8_t result;
    double x;
  };
  // Result 0 is a full read, 1 a value out of range with x set to a signed infinity or 0, and 2 an
  // early stop with x holding what was read before it, so "1,5" gives 1.
  const Case cases[] = {
      {"1.5", 0, 1.5},    {"1.5x", 2, 1.5}, {"1e999", 1, std::numeric_limits<double>::infinity()},
      {"-1e999", 1, -std::numeric_limits<double>::infinity()},
      {"1e-999", 1, 0.0}, {"  +2.5", 0, 2.5}, {"-0.25", 0, -0.25}, {"abc", 2, 0.0}, {"1,5", 2, 1.0},
      {"+-1", 2, 0.0},    {"inf", 0, std::numeric_limits<double>::infinity()}, {"1E5", 0, 1e5},
  };
  for (const Case& c : cases) {
    double x = 77.0;
    uint8_t result = 9;
    StrToReal(c.text, x, result);
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_EQ(x, c.x) << c.text;
  }
  // The 77 start value shows that an empty or null text, which gives result 3, leaves x as it was.
  double x = 77.0;
  uint8_t result = 9;
  StrToReal("", x, result);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(x, 77.0);
  StrToReal(nullptr, x, result);
  EXPECT_EQ(result, 3);

  struct Out {
    bool fixed;
    double x;
    int32_t count;
    std::string want;
  };
  // Halfway values go to the even digit: 2.5 gives "2" and 3.5 gives "4". For RealToFloat the
  // count is the number of significant digits; for RealToFixed it is the number of decimals, and
  // -1 means six.
  const Out outs[] = {
      {false, 1234.5678, 5, "1.2346E+03"}, {true, 2.5, 0, "2"},     {true, 3.5, 0, "4"},
      {true, -0.125, 2, "-0.12"},          {false, 1e-150, 2, "1.0E-150"},
      {false, std::nan(""), 3, "NAN"},     {true, 1.5, -1, "1.500000"},
      // Every count below 1 is the default precision, the most negative too.
      {false, 1.5, 0, "1.500000E+00"},     {false, 1.5, std::numeric_limits<int32_t>::min(), "1.500000E+00"},
  };
  for (const Out& o : outs) {
    GuardedText text(40, Z(""));
    if (o.fixed) {
      RealToFixed(o.x, o.count, text.var());
    } else {
      RealToFloat(o.x, o.count, text.var());
    }
    EXPECT_EQ(text.text(), Z(o.want)) << o.x;
  }
}

}  // namespace

TEST(RealText, Conversions) { CheckConversions(); }

TEST(RealText, SameResultsUnderACommaLocale) {
  CommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE, fr_FR)";
  CheckConversions();
}

TEST(RealText, LongTextsAreCutToTheArray) {
  GuardedText small(4, Z(""));
  RealToFixed(123456.0, 2, small.var());
  EXPECT_EQ(small.text(), "12345");  // full array, no NUL
  EXPECT_TRUE(small.guardsIntact());
  GuardedText wide(200, Z(""));
  RealToFixed(1.0 / 3.0, 60, wide.var());
  // Sixty decimals print the exact binary value of 1/3, followed by zeros.
  EXPECT_EQ(wide.text(), Z("0.333333333333333314829616256247390992939472198486328125000000"));
  GuardedText huge(10, Z(""));
  RealToFixed(1e300, 700, huge.var());
  EXPECT_EQ(huge.text(), Z("***"));
}
