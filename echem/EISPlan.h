// The frequency plan of an impedance run ("EIS"): the frequencies a given
// number to the decade apart from the start to the end frequency, each made
// a whole number of samples a period (the frequency measured is that
// period's), its lock-in segment's length, the distinct frequencies among
// them and the run's length; the payload's check.
#pragma once

#include "protocol/ProtPayload.h"

#include <cstdint>

// The list of "Freq. per Decade" ("Max. 1" .. "Max. 100") and its counts.
// An index outside the list gives 10; a count not in it gives index 3 (10).
int32_t FreqPerDecade_to_Integer_EISPlan(int32_t index);
int32_t FreqPerDecade_to_Enumeration_EISPlan(int32_t count);

// The planned frequencies 10^(first + i x step), i from 0 to count - 1: the
// logarithms of start and end rounded to whole steps of 1/(n - 1) decade,
// so that n frequencies span a decade with both its ends. One to the decade
// steps a whole decade. A plan of one frequency has step 0; a downward plan
// a negative step.
struct Plan_EISPlan {
  double first = 0.0;  // log10 of frequency 0
  double step = 0.0;   // decades
  int32_t count = 0;
};
Plan_EISPlan Plan_EISPlan_Of(const EisPayload& eis);
double Planned_EISPlan(const Plan_EISPlan& plan, int32_t i);

// One frequency as it is measured: a sample interval the interface takes
// (period/200; on a JVT21 twice period/400; at most 0.01 s; then the
// nearest at which the interface runs the holding output and the two
// inputs, which a JVT's channels share), points a
// period rounded up to a multiple of 4, the period and frequency that
// follow, and the lock-in segment's length (the payload's cycles to skip
// and to measure, at least the whole periods in 0.5 s).
struct Sine_EISPlan {
  double frequency = 0.0;  // Hz, measured
  double interval = 0.0;   // s
  int32_t pointsPerPeriod = 0;
  double period = 0.0;     // s
  double duration = 0.0;   // s
};
Sine_EISPlan Sine_EISPlan_Of(const EisPayload& eis, double frequency);

// The plan's distinct measured frequencies (neighbours that fall together
// count once) and the run's length (each with 0.25 s for its start). A
// plan of more than 1000 frequencies is refused: 0 and 0 s. With `list`
// each distinct frequency writes a notebook line.
inline constexpr int32_t kMostPlanned_EISPlan = 1000;
struct Distinct_EISPlan {
  int32_t count = 0;
  double seconds = 0.0;
};
Distinct_EISPlan Distinct_EISPlan_Of(const EisPayload& eis, bool list);

// The highest frequency the interface can measure: 25 kHz, 12.5 kHz on a
// JVT21.
double MaxFrequency_EISPlan();
inline constexpr double kMinFrequency_EISPlan = 0.001;

// Corrects the payload: frequencies within 0.001 Hz .. the highest,
// automatic ranging only with a YMP5/16, the calibration table only when
// the amplifier has current ranges (`currentRanges` of them), at least one
// cycle to measure and to skip, at least 1 mV, a count to the decade from
// the list; then fewer cycles when the lowest frequency's segment would
// hold more than `maxPoints` samples. The planned count out.
int32_t CheckParameters_EISPlan(EisPayload& eis, int32_t currentRanges, int32_t maxPoints);
