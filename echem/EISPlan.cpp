// The impedance run's frequencies, their sampling and the run's length.
#include "echem/EISPlan.h"

#include "base/TermIO.h"
#include "echem/EchemMethods.h"
#include "interface/JVT.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t kCounts[] = {1, 2, 5, 10, 20, 50, 100};

bool OnJvt21() { return Settings_Setup.ADBoard == 0; }

// The interval nearest to `interval` at which the interface runs the
// sequence's holding output and its two recorded inputs (current and
// potential): a JVT shares its converter time among the channels, a KYV
// its slots. A frequency planned on another interval would not be a whole
// number of samples a period once the series runs (and below the shortest
// one the stimulus check refuses it).
double RunInterval(double interval) {
  const int16_t dac[] = {Settings_Setup.HoldOut};
  const int16_t adc[] = {Settings_Setup.CurrentIn, Settings_Setup.VoltageIn};
  double run = interval, sampleTime = 0.0;
  int32_t compression = 1;
  // An interface that tells no timing (none started yet) gives no run
  // interval: the plan keeps the one asked for.
  if (!GetIntervalAndCompression_JVT(PhysicalChannels_JVT(1, 2), 1, 2, dac, adc, run, sampleTime, compression) ||
      !(run > 0.0)) {
    return interval;
  }
  return run;
}

void WriteFrequency(const Sine_EISPlan& s, int32_t count, int32_t index) {
  char line[160];
  std::snprintf(line, sizeof line, "frequency=%12.4EHz,  interval=%12.4Es,  ppc= %d,  count=%4d,  index=%4d",
                s.frequency, s.interval, static_cast<int>(s.pointsPerPeriod), static_cast<int>(count),
                static_cast<int>(index));
  WriteLine_TermIO(StrRef::FromC(line));
}

}  // namespace

int32_t FreqPerDecade_to_Integer_EISPlan(int32_t index) { return index >= 0 && index <= 6 ? kCounts[index] : 10; }

int32_t FreqPerDecade_to_Enumeration_EISPlan(int32_t count) {
  for (int32_t i = 0; i <= 6; ++i)
    if (kCounts[i] == count) return i;
  return 3;
}

Plan_EISPlan Plan_EISPlan_Of(const EisPayload& eis) {
  const int32_t n = FreqPerDecade_to_Integer_EISPlan(FreqPerDecade_to_Enumeration_EISPlan(eis.EisFreqPerDecade));
  // One to the decade would divide by zero: it steps a decade.
  double step = n > 1 ? 1.0 / (n - 1) : 1.0;
  Plan_EISPlan plan;
  if (!(eis.EisStartFreq > 0.0) || !(eis.EisEndFreq > 0.0)) return plan;
  const double a = std::round(std::log10(eis.EisStartFreq) / step) * step;
  const double b = std::round(std::log10(eis.EisEndFreq) / step) * step;
  const double count = std::round(std::fabs(a - b) / step) + 1.0;
  plan.first = a;
  // Beyond the most a run measures the count only has to say so.
  plan.count = count > kMostPlanned_EISPlan ? kMostPlanned_EISPlan + 1 : static_cast<int32_t>(count);
  if (plan.count <= 1) {
    plan.count = 1;
    step = 0.0;
  } else if (eis.EisStartFreq > eis.EisEndFreq) {
    step = -step;
  }
  plan.step = step;
  return plan;
}

double Planned_EISPlan(const Plan_EISPlan& plan, int32_t i) { return std::pow(10.0, plan.first + i * plan.step); }

Sine_EISPlan Sine_EISPlan_Of(const EisPayload& eis, double frequency) {
  Sine_EISPlan s;
  double period = 1.0 / frequency;
  double interval =
      OnJvt21() ? 2.0 * SampleInterval_EchemMethods(period / 400.0) : SampleInterval_EchemMethods(period / 200.0);
  if (interval > 0.01) interval = SampleInterval_EchemMethods(0.01);
  interval = RunInterval(interval);
  int32_t points = static_cast<int32_t>(std::round(period / interval));
  points = (points + 3) / 4 * 4;
  if (points < 4) points = 4;
  period = points * interval;
  s.interval = interval;
  s.pointsPerPeriod = points;
  s.period = period;
  s.frequency = 1.0 / period;
  double duration = period * (eis.EisCycles + eis.EisSkip);
  if (duration < 0.5) duration = period * std::trunc(0.5 / period);
  s.duration = duration;
  return s;
}

Distinct_EISPlan Distinct_EISPlan_Of(const EisPayload& eis, bool list) {
  Distinct_EISPlan d;
  const Plan_EISPlan plan = Plan_EISPlan_Of(eis);
  if (plan.count > kMostPlanned_EISPlan || plan.count < 1) return d;
  if (list) WriteLine_TermIO(StrRef(""));
  double previous = 0.0;
  for (int32_t i = 0; i < plan.count; ++i) {
    const Sine_EISPlan s = Sine_EISPlan_Of(eis, Planned_EISPlan(plan, i));
    if (i > 0 && s.frequency == previous) continue;
    previous = s.frequency;
    ++d.count;
    d.seconds += s.duration + 0.25;
    if (list) WriteFrequency(s, d.count, i + 1);
  }
  return d;
}

double MaxFrequency_EISPlan() { return OnJvt21() ? 12500.0 : 25000.0; }

int32_t CheckParameters_EISPlan(EisPayload& eis, int32_t currentRanges, int32_t maxPoints) {
  const double most = MaxFrequency_EISPlan();
  for (double* f : {&eis.EisStartFreq, &eis.EisEndFreq}) {
    if (*f > most) *f = most;
    if (!(*f >= kMinFrequency_EISPlan)) *f = kMinFrequency_EISPlan;
  }
  if (State_StimBase.amplifierKind != 0) eis.EisAutoRange = 0;
  if (currentRanges < 1) eis.EisUseTable = 0;
  if (eis.EisCycles < 1) eis.EisCycles = 1;
  if (eis.EisSkip < 1) eis.EisSkip = 1;
  if (!(eis.EisSine >= 0.001)) eis.EisSine = 0.001;
  eis.EisFreqPerDecade = FreqPerDecade_to_Integer_EISPlan(FreqPerDecade_to_Enumeration_EISPlan(eis.EisFreqPerDecade));
  const Plan_EISPlan plan = Plan_EISPlan_Of(eis);
  const int32_t lowest = eis.EisStartFreq > eis.EisEndFreq ? plan.count - 1 : 0;
  const Sine_EISPlan s = Sine_EISPlan_Of(eis, Planned_EISPlan(plan, lowest));
  if (maxPoints > 0 && s.duration / s.interval > maxPoints) {
    const int32_t cycles = static_cast<int32_t>(std::trunc(s.interval * maxPoints / s.period)) - eis.EisSkip;
    if (cycles >= 1) eis.EisCycles = cycles;
  }
  return plan.count;
}
