/*
 * Checks the shared number module: the exact bits of its NaN and infinity constants, how it
 * classifies special values, its integer and real powers, its degree-radian conversions and parity
 * test, and how four-character type codes map to 32-bit numbers.
 */
#include "base/LongMath.h"
#include "base/VexaTypes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

TEST(LongMath, SharedValuesHaveTheirBitPatterns) {
  InitModule_LongMath();
  EXPECT_EQ(std::bit_cast<uint64_t>(NaN_LongMath), 0x7FFF000000000000ULL);
  EXPECT_EQ(std::bit_cast<uint32_t>(NaN_Short_LongMath), 0x7FF80000U);
  EXPECT_EQ(std::bit_cast<uint64_t>(Inf_LongMath), 0x7FF0000000000000ULL);
  EXPECT_TRUE(std::isnan(NaN_Short_LongMath));
}

TEST(LongMath, ClassifiesNumbers) {
  struct Case {
    double x;
    bool valid, nan, inf;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Valid means neither NaN nor infinite, so the smallest subnormal and -1e308 both count as
  // valid.
  const Case cases[] = {
      {NaN_LongMath, false, true, false}, {Inf_LongMath, false, false, true}, {-inf, false, false, true},
      {std::nan(""), false, true, false}, {0.0, true, false, false},         {-1e308, true, false, false},
      {std::numeric_limits<double>::denorm_min(), true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidNumber_LongMath(c.x), c.valid) << c.x;
    EXPECT_EQ(IsNaN_LongMath(c.x), c.nan) << c.x;
    EXPECT_EQ(IsInf_LongMath(c.x), c.inf) << c.x;
  }
}

TEST(LongMath, PowersAndAngles) {
  struct Case {
    double base;
    int32_t n;
    double want;
  };
  // A zero base with a negative exponent and a NaN base both give 0 rather than infinity or NaN,
  // and any base to the power 0 gives 1.
  const Case cases[] = {{-2, 3, -8}, {-2, 2, 4}, {0, -1, 0}, {2, 0, 1}, {2, -2, 0.25}, {NaN_LongMath, 2, 0}, {0, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(powerI_LongMath(c.base, c.n), c.want) << c.base << "^" << c.n;
  // power_LongMath also keeps 0^0 and NaN^0 at 1.
  EXPECT_EQ(power_LongMath(0, 0), 1.0);
  EXPECT_EQ(power_LongMath(NaN_LongMath, 0), 1.0);
  EXPECT_EQ(power_LongMath(2, 0.5), std::sqrt(2.0));
  EXPECT_EQ(DegToRad_LongMath(180.0), 180.0 * 0.01745329251994329);
  EXPECT_LT(DegToRad_LongMath(180.0), M_PI);  // the stored constant lies just below pi/180
  EXPECT_EQ(RadToDeg_LongMath(DegToRad_LongMath(90.0)), 90.0);
  EXPECT_FALSE(IsEven_LongMath(-3));
  EXPECT_TRUE(IsEven_LongMath(0));
  // Parity holds for negative numbers too: -3 is odd and -4 is even.
  EXPECT_TRUE(IsEven_LongMath(-4));
}

TEST(VexaTypes, CodesReadAsNumbersInHostOrder) {
  FourCharCode code;
  MakeFourCharCode_VexaTypes(code, 'T', 'E', 'X', 'T');
  EXPECT_EQ(code.value(), 0x54455854U);  // 'T' 'E' 'X' 'T' from most to least significant
  if (std::endian::native == std::endian::little) {
    // The chars are the value's own memory, so a little-endian host holds them in reverse order.
    EXPECT_EQ(std::memcmp(code.chars, "TXET", 4), 0);
  }
  EXPECT_EQ(code, type_TEXT_VexaTypes);
  InitModule_VexaTypes();
  EXPECT_EQ(type_Ymp5_VexaTypes.value(), 0x596D7035U);
  EXPECT_EQ(type_fs_VexaTypes.value(), 0x66732020U);
  EXPECT_EQ(type_any_VexaTypes.value(), 0x3F3F3F3FU);
  EXPECT_EQ(type_empty_VexaTypes.value(), 0U);
}
