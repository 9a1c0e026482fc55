// The shared marks for missing numbers (NaN, infinity) and the small real
// helpers that go with them: tests for NaN and infinity, integer and real
// powers, angle conversion. Every module that stores or shows a real that may
// be absent uses these values, so files and displays agree on what "missing" is.
#pragma once

#include <bit>
#include <cstdint>

// Missing or invalid 64-bit value: upper 16 bits 0x7FFF, all others 0.
extern double NaN_LongMath;
// Missing sample in 32-bit real arrays: bits 0x7FF80000.
extern float NaN_Short_LongMath;
// Positive infinity: upper 16 bits 0x7FF0, all others 0.
extern double Inf_LongMath;

void InitModule_LongMath();

double power_LongMath(double base, double exponent);
double powerI_LongMath(double base, int32_t n);
double DegToRad_LongMath(double x);
double RadToDeg_LongMath(double x);

// FALSE for NaN and either infinity (exponent bits all set). Inline because
// the vector kernels apply it to every element of acquisition-sized arrays.
inline bool IsValidNumber_LongMath(double x) {
  constexpr uint64_t kExponentBits = 0x7FF0000000000000ULL;
  return (std::bit_cast<uint64_t>(x) & kExponentBits) != kExponentBits;
}

bool IsNaN_LongMath(double x);
bool IsInf_LongMath(double x);
bool IsEven_LongMath(int32_t n);
