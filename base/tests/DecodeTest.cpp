/*
 * Drives every number-to-text decoder through a table of cases and checks exact bytes and guard
 * bytes. Each row builds a GuardedText array of the row's HIGH holding its starting bytes, calls
 * the decoder through Run, and compares the text up to the first NUL. The same table runs again
 * under a decimal-comma locale. Tests for wide fields, extreme widths and 4000 random calls only
 * check that nothing lands outside the array.
 */
#include "base/Decode.h"

#include "base/LongMath.h"
#include "base/tests/GuardedText.h"
#include "base/tests/NumberTextLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// One tag per decoder; Run passes extra only to Set32, Set16 and Fixed.
enum class Kind { Integer, Cardinal, Hex, Octal, Set32, Set16, Scientific, Fixed, Engineering };

// One table row: the array has high+1 elements, and want is compared with GuardedText::text(),
// which stops at the first NUL when there is one.
struct Case {
  Kind kind;
  double value;
  std::string before;  // bytes of the array before the call
  int32_t high;
  int32_t width;
  int32_t extra;  // decimals or bits
  std::string want;
};

// value is held as a double and cast to each decoder's argument type, so integer rows use values
// the cast keeps exactly, such as -2147483648.0 for the int32 minimum and 4294967295.0 for the
// uint32 maximum.
void Run(const Case& c, StrVar text) {
  switch (c.kind) {
    case Kind::Integer: Integer_Decode(static_cast<int32_t>(c.value), text, c.width); break;
    case Kind::Cardinal: Cardinal_Decode(static_cast<uint32_t>(c.value), text, c.width); break;
    case Kind::Hex: Hexadecimal_Decode(static_cast<uint32_t>(c.value), text, c.width); break;
    case Kind::Octal: Octal_Decode(static_cast<uint32_t>(c.value), text, c.width); break;
    case Kind::Set32: Set32_Decode(static_cast<uint32_t>(c.value), text, c.width, c.extra); break;
    case Kind::Set16: Set16_Decode(static_cast<uint16_t>(c.value), text, c.width, c.extra); break;
    case Kind::Scientific: Scientific_Decode(c.value, text, c.width); break;
    case Kind::Fixed: Fixed_Decode(c.value, text, c.width, c.extra); break;
    case Kind::Engineering: Engineering_Decode(c.value, text, c.width); break;
  }
}

// Quiet NaN and infinity for the NAN and INF rows; the last row uses NaN_LongMath, the library's
// own NaN value, instead.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<Case> Cases() {
  // z is a lone NUL: an empty starting array, or an expected result where nothing was written, as
  // in the width 0 hex row and the width -1 octal row.
  const std::string z = Z("");
  // Rows show, among others, that Fixed switches to E notation when the value is too large (1e20
  // at width 10 gives "1.000E+20"). They also show that 1.0 with 5 decimals needs 7 characters and
  // so becomes asterisks at width 6. Engineering picks a magnitude letter and rounds into the next
  // one (999.999 gives "1.000k"), and goes to E notation beyond the Y and y range. NaN and
  // infinity print as NAN and INF with no sign.
  return {
      {Kind::Integer, 42, Z("A="), 20, 5, 0, Z("A=   42")},
      {Kind::Integer, -42, z, 20, 3, 0, Z("-42")},
      {Kind::Integer, -42, z, 20, 2, 0, Z("**")},
      {Kind::Integer, 12345, z, 20, 4, 0, Z(" ***")},
      {Kind::Integer, -2147483648.0, z, 20, 0, 0, Z("-2147483648")},
      {Kind::Integer, -2147483648.0, z, 20, 12, 0, Z(" -2147483648")},
      {Kind::Integer, 7, Z("abcdef"), 9, 5, 0, Z("abcdef")},  // free room 3: unchanged
      {Kind::Integer, 7, Z("abcdef"), 10, 5, 0, "abcdef    7"},  // field ends at the last element
      {Kind::Integer, 123456, Z("x"), 4, 0, 0, Z("x **")},
      {Kind::Integer, 0, z, 20, 3, 0, Z("  0")},
      {Kind::Integer, 5, "full", 3, 2, 0, "full"},  // a full array takes nothing
      {Kind::Cardinal, 4294967295.0, z, 20, 0, 0, Z("4294967295")},
      {Kind::Cardinal, 4294967295.0, z, 20, 11, 0, Z(" 4294967295")},
      {Kind::Hex, 255, z, 20, 4, 0, Z("  FF")},
      {Kind::Hex, 255, z, 20, 0, 0, z},
      {Kind::Hex, 4294967295.0, z, 20, 3, 0, Z(" **")},
      {Kind::Octal, 8, z, 20, 3, 0, Z(" 10")},
      {Kind::Octal, 8, z, 20, -1, 0, z},
      {Kind::Set32, 5, z, 20, 10, 8, Z("  00000101")},
      {Kind::Set32, 5, z, 20, 0, 8, Z("101")},
      {Kind::Set32, 0, z, 20, 0, 8, Z("0")},
      {Kind::Set32, 5, z, 20, 8, 12, Z(" *******")},
      {Kind::Set32, 5, z, 20, 0, 0, Z("101")},  // bits outside 1..32 become 32
      {Kind::Set32, 5, Z("ab"), 4, 5, 3, Z("ab *")},  // field past the array: overflow fill
      {Kind::Set16, 0x8001, z, 20, 0, 40, Z("1000000000000001")},
      {Kind::Scientific, 1234.5678, z, 20, 11, 0, Z(" 1.2346E+03")},
      {Kind::Scientific, -1234.5678, z, 20, 11, 0, Z("-1.2346E+03")},
      {Kind::Scientific, 1234.5678, z, 20, 6, 0, Z("   ***")},
      {Kind::Scientific, 1e-150, z, 20, 11, 0, Z("1.0000E-150")},
      {Kind::Scientific, 1e100, z, 20, 11, 0, Z("1.0000E+100")},
      {Kind::Fixed, 3.14159, z, 20, 8, 2, Z("    3.14")},
      {Kind::Fixed, 2.5, z, 20, 3, 0, Z("  2")},  // ties to even
      {Kind::Fixed, 1e20, z, 20, 10, 2, Z(" 1.000E+20")},
      {Kind::Fixed, 1e20, z, 30, 15, 2, Z(" 1.00000E+20")},
      {Kind::Fixed, 1.0, z, 20, 6, 5, Z("   ***")},
      {Kind::Fixed, 1e32, z, 30, 15, 2, Z(" 1.00000000E+32")},  // scientific at the full width
      {Kind::Fixed, -1.5, z, 20, 6, 1, Z("  -1.5")},
      {Kind::Engineering, 1234.5, z, 20, 8, 0, Z(" 1.2345k")},
      {Kind::Engineering, 12345, z, 20, 8, 0, Z(" 12.345k")},
      {Kind::Engineering, 0.00012, z, 20, 8, 0, Z(" 120.00\xB5")},
      {Kind::Engineering, 1.5, z, 20, 8, 0, Z(" 1.5000 ")},
      {Kind::Engineering, -12345, z, 20, 8, 0, Z("-12.345k")},
      {Kind::Engineering, 1e27, z, 20, 8, 0, Z("1.0000E+27")},
      {Kind::Engineering, 1e-25, z, 20, 8, 0, Z("1.0000E-25")},
      {Kind::Engineering, 999.999, z, 20, 7, 0, Z(" 1.000k")},
      {Kind::Engineering, 123000, z, 20, 6, 0, Z(" 123.k")},
      {Kind::Engineering, 0.0, z, 20, 8, 0, Z(" 0.0000 ")},
      {Kind::Engineering, 1.5e-24, z, 20, 8, 0, Z(" 1.5000y")},
      {Kind::Engineering, 7e24, z, 20, 8, 0, Z(" 7.0000Y")},
      {Kind::Engineering, 1.0, z, 20, 5, 0, Z("  ***")},
      {Kind::Engineering, kNaN, z, 20, 5, 0, Z("  NAN")},
      {Kind::Engineering, -kInf, z, 20, 5, 0, Z("  INF")},
      {Kind::Scientific, kNaN, z, 20, 4, 0, Z(" NAN")},
      {Kind::Fixed, kInf, z, 20, 4, 1, Z(" INF")},
      {Kind::Fixed, NaN_LongMath, z, 20, 3, 1, Z("NAN")},
  };
}

// Each row gets a fresh array, so no row can see another's bytes; the trace names the kind by its
// enum number.
void CheckTable() {
  for (const Case& c : Cases()) {
    GuardedText text(c.high, c.before);
    Run(c, text.var());
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + " value " + std::to_string(c.value) +
                 " width " + std::to_string(c.width));
    EXPECT_EQ(text.text(), c.want);
    EXPECT_TRUE(text.guardsIntact());
  }
}

}  // namespace

TEST(Decode, FieldsAsTheTableSays) { CheckTable(); }

// While CommaLocale is alive, the C locale uses a decimal comma, yet the very same table, with its
// dots, must still hold; the test is skipped when neither tried locale exists.
TEST(Decode, SameResultsUnderACommaLocale) {
  CommaLocale locale;
  if (locale.name().empty()) GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE, fr_FR)";
  CheckTable();
}

// Dialogs format item values at width 78; the formatting step must neither
// overflow nor leave the target array, however wide the field.
TEST(Decode, WideFieldsStayInsideTheArray) {
  // HIGH 99 gives 100 elements, room for a 78-wide field plus its NUL: 74 blanks and "3.14" make
  // the 78.
  GuardedText wide(99, Z(""));
  Fixed_Decode(3.14159, wide.var(), 78, 2);
  EXPECT_EQ(wide.text(), Z(std::string(74, ' ') + "3.14"));

  GuardedText sci(99, Z(""));
  // At width 60 the mantissa shows the exact binary value of 1/3 to its last digit.
  Scientific_Decode(1.0 / 3.0, sci.var(), 60);
  EXPECT_EQ(sci.text(), Z(" 3.33333333333333314829616256247390992939472198486328125E-01"));

  GuardedText eng(99, Z(""));
  Engineering_Decode(12345.0, eng.var(), 50);
  EXPECT_EQ(eng.text(), Z(" 12.345000000000000000000000000000000000000000000k"));

  struct Wide {
    int32_t high;
    int32_t width;
    int32_t decimals;
    double value;
  };
  // Rows pair wide fields with a smaller HIGH (20, 5, 2) or with very many decimals (70, 250,
  // 990). Their values sit near the fixed-to-scientific switch (9.9e31) or far past it (1e300).
  const Wide cases[] = {{20, 78, 3, 1.5},   {20, 78, 70, 9.9e31},  {300, 300, 250, -9.9e31},
                        {5, 78, 2, 1e300},  {1000, 999, 990, 1.0}, {2, 78, 0, 7.0}};
  for (const Wide& c : cases) {
    // Each array starts as "x", so the field is written after one used element.
    GuardedText a(c.high, Z("x")), b(c.high, Z("x")), d(c.high, Z("x"));
    Fixed_Decode(c.value, a.var(), c.width, c.decimals);
    Scientific_Decode(c.value, b.var(), c.width);
    Engineering_Decode(c.value, d.var(), c.width);
    EXPECT_TRUE(a.guardsIntact() && b.guardsIntact() && d.guardsIntact()) << c.high << " " << c.width;
  }
}

// Widths at the ends of the int32 range: a width near INT_MIN once wrapped
// round to a blank run of two thousand million characters.
TEST(Decode, ExtremeWidthsStayInsideTheArray) {
  // INT_MIN, INT_MIN+2, -1 and INT_MAX each go to all four decoders, with arrays of 20 and 8
  // elements.
  const int32_t widths[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 2, -1,
                            std::numeric_limits<int32_t>::max()};
  for (const int32_t width : widths) {
    GuardedText a(19, Z("x")), b(19, Z("x")), d(19, Z("x")), s(7, Z("x"));
    Fixed_Decode(1.0, a.var(), width, 2);
    Scientific_Decode(NaN_LongMath, b.var(), width);
    Engineering_Decode(1.0, d.var(), width);
    Set32_Decode(5, s.var(), width, 8);
    EXPECT_TRUE(a.guardsIntact() && b.guardsIntact() && d.guardsIntact() && s.guardsIntact()) << width;
    // For every negative width, from -1 down to INT_MIN, Fixed writes three asterisks for 1.0 and
    // Scientific still writes NAN.
    if (width < 0) {
      EXPECT_EQ(a.text(), Z("x***"));
      EXPECT_EQ(b.text(), Z("xNAN"));
    }
  }
}

TEST(Decode, RandomFieldsNeverWriteOutsideTheArray) {
  // Fixed seed, so a failing round number can be rerun.
  std::mt19937_64 rng(20261212);
  // high -1 gives an array with no elements, and widths, bits and decimals all reach below zero.
  std::uniform_int_distribution<int32_t> highs(-1, 90), widths(-5, 100), small(-3, 40);
  std::uniform_real_distribution<double> exponent(-320, 310);
  for (int round = 0; round < 4000; ++round) {
    const int32_t high = highs(rng);
    // 10 to the power -320..310 spans subnormal values and, past about 1.8e308, infinity.
    const double value = std::pow(10.0, exponent(rng)) * ((rng() & 1) ? -1.0 : 1.0);
    // Zero to seven 'p' bytes start the array; GuardedText copies at most high+1 of them.
    GuardedText text(high, Z(std::string(static_cast<std::size_t>(rng() % 8), 'p')));
    // round % 8 picks the decoder, so each of the eight runs 500 times; Set16 is covered only by
    // the table.
    switch (round % 8) {
      case 0: Integer_Decode(static_cast<int32_t>(rng()), text.var(), widths(rng)); break;
      case 1: Hexadecimal_Decode(static_cast<uint32_t>(rng()), text.var(), widths(rng)); break;
      case 2: Set32_Decode(static_cast<uint32_t>(rng()), text.var(), widths(rng), small(rng)); break;
      case 3: Octal_Decode(static_cast<uint32_t>(rng()), text.var(), widths(rng)); break;
      case 4: Scientific_Decode(value, text.var(), widths(rng)); break;
      case 5: Fixed_Decode(value, text.var(), widths(rng), small(rng)); break;
      case 6: Engineering_Decode(value, text.var(), widths(rng)); break;
      case 7: Cardinal_Decode(static_cast<uint32_t>(rng()), text.var(), widths(rng)); break;
    }
    // ASSERT stops at the first stray write so later rounds do not pile up failures.
    ASSERT_TRUE(text.guardsIntact()) << "round " << round << " high " << high;
  }
}
