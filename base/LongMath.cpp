/*
 * Holds the program-wide NaN and infinity values, built from fixed bit patterns with
 * std::bit_cast, together with small real helpers. The NaN and infinity tests read the exponent
 * and mantissa bits directly rather than comparing values.
 */
#include "base/LongMath.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint64_t kNaNBits = 0x7FFF000000000000ULL;
constexpr uint32_t kNaNShortBits = 0x7FF80000U;
constexpr uint64_t kInfBits = 0x7FF0000000000000ULL;
constexpr uint64_t kExponentBits = 0x7FF0000000000000ULL;
constexpr uint64_t kMantissaBits = 0x000FFFFFFFFFFFFFULL;
// The literal the system has always used; two units in the last place below
// the double nearest pi/180, kept so that stored angles convert as before.
constexpr double kDegToRad = 0.01745329251994329;

}  // namespace

double NaN_LongMath = std::bit_cast<double>(kNaNBits);
float NaN_Short_LongMath = std::bit_cast<float>(kNaNShortBits);
double Inf_LongMath = std::bit_cast<double>(kInfBits);

void InitModule_LongMath() {
  // The marks are writable globals; this sets them back to their patterns.
  NaN_LongMath = std::bit_cast<double>(kNaNBits);
  NaN_Short_LongMath = std::bit_cast<float>(kNaNShortBits);
  Inf_LongMath = std::bit_cast<double>(kInfBits);
}

double power_LongMath(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  return std::pow(base, exponent);
}

double powerI_LongMath(double base, int32_t n) {
  if (n == 0) return 1.0;
  if (base > 0.0) return std::pow(base, n);
  if (base < 0.0) {
    const double magnitude = std::pow(-base, n);
    // The sign follows the parity of n: base -2 and n 3 give a magnitude of 8, then -8.
    return (n % 2 != 0) ? -magnitude : magnitude;
  }
  return 0.0;  // zero or NaN
}

double DegToRad_LongMath(double x) { return kDegToRad * x; }

double RadToDeg_LongMath(double x) { return x / kDegToRad; }

bool IsNaN_LongMath(double x) {
  const auto bits = std::bit_cast<uint64_t>(x);
  // Exponent all ones and a non-zero mantissa: NaN_LongMath passes, Inf_LongMath does not.
  return (bits & kExponentBits) == kExponentBits && (bits & kMantissaBits) != 0;
}

bool IsInf_LongMath(double x) {
  const auto bits = std::bit_cast<uint64_t>(x);
  return (bits & kExponentBits) == kExponentBits && (bits & kMantissaBits) == 0;
}

// An odd n leaves ±1 and an even n leaves 0, whatever the sign.
bool IsEven_LongMath(int32_t n) { return std::remainder(static_cast<double>(n), 2.0) == 0.0; }
