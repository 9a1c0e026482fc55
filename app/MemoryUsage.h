// How much memory the configured sample limits need: the estimate, the usage
// table and heap line written to the notebook, and the one alert that every
// failing large buffer allocation shows.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

struct Estimate_MemoryUsage {
  int32_t sampleFactor;   // bytes per sample point
  int32_t stimulusFactor; // bytes per stimulus point
  double sampleBytes;
  double stimulusBytes;
  double total;           // with the program's own minimum
};

constexpr double kMinimumUsage_MemoryUsage = 2.4e7;

Estimate_MemoryUsage Compute_MemoryUsage(int32_t maxSamplePoints, int32_t maxStimPoints, int32_t maxStimTraces);
// The caller's message, then the words about insufficient memory; a beep and
// an alert whose only button is "OK".
void ErrorAlert_MemoryUsage(StrRef message);
// The composed alert text (at most 255 characters).
void AlertText_MemoryUsage(StrRef message, StrVar text);
void WriteUsage_MemoryUsage();
void WriteAlloc_MemoryUsage();
// Once the configuration is loaded: computes the estimate, reports nothing.
void CheckAtStart_MemoryUsage();
// The estimate made at start.
const Estimate_MemoryUsage& AtStart_MemoryUsage();
