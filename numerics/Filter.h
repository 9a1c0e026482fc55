// Digital Gaussian low-pass filter: a symmetric FIR filter whose coefficients
// follow a Gaussian whose width comes from the wanted -3 dB corner, with an
// optional delayed (causal) form for continuous acquisition. The shared record
// makes the module not re-entrant; callers with their own record may run
// side by side.
#pragma once

#include <cstdint>

constexpr int32_t MaxCoefficients_Filter = 249;

struct GaussFilterRecord {
  // Index n is the centre; n + j weighs the sample j places earlier, n - j the
  // sample j places later.
  double coefficients[2 * MaxCoefficients_Filter + 1] = {};
  double delayFactor = 0.0;
  int32_t n = 0;
  int32_t rightCount = 0;
  bool delayed = false;
  // Edge options, owned by the caller; set-up never changes them.
  bool historyBeforeStart = false;
  bool mirrorAtEnd = false;
  bool skipTail = false;
};

extern GaussFilterRecord FilterParameters_Filter;

void InitModule_Filter();

// fc is the corner frequency times the sample interval. Returns the number of
// coefficients on each side, or 0 when refused (delayed with a delay factor
// of 0 or less, or fc not above 0). A filter wider than 249 per side is cut to
// 249 and fc raised to 0.004216 in the caller's variable.
int32_t SetGaussFilterParam_Filter(GaussFilterRecord& record, double& fc, double delayFactor, bool delayed);
// Source and dest must be different arrays; FALSE (nothing written) when the
// data are shorter than the filter's half width or the record is not set up.
bool RealParam_Filter(const GaussFilterRecord& record, const float* source, float* dest, int32_t count);
bool LongrealParam_Filter(const GaussFilterRecord& record, const double* source, double* dest, int32_t count);

int32_t SetGaussFilter_Filter(double& fc, double delayFactor, bool delayed);
bool Real_Filter(const float* source, float* dest, int32_t count);
bool Longreal_Filter(const double* source, double* dest, int32_t count);
