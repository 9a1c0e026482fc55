#include "protedit/ProtEditMethodValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t kCounts[FreqPerDecadeChoices_ProtEdit] = {1, 2, 5, 10, 20, 50, 100};

// One sweep from a potential to another at the rate; 0 when it cannot move.
double Sweep(double from, double to, double rate) { return rate > 0.0 ? std::fabs(to - from) / rate : 0.0; }

}  // namespace

int32_t FreqPerDecade_ProtEdit(int32_t choice) {
  return choice >= 0 && choice < FreqPerDecadeChoices_ProtEdit ? kCounts[choice] : 10;
}

int32_t FreqPerDecadeChoice_ProtEdit(int32_t count) {
  for (int32_t i = 0; i < FreqPerDecadeChoices_ProtEdit; ++i)
    if (kCounts[i] == count) return i;
  return 3;
}

double WaveFrequency_ProtEdit(const SqrVoltammPayload& p) { return p.SqTau > 0.0 ? 1.0 / p.SqTau : 0.0; }

double PotentialStep_ProtEdit(const SqrVoltammPayload& p) { return p.SqRate * p.SqTau; }

double SquareWaveDuration_ProtEdit(const SqrVoltammPayload& p) {
  return Sweep(p.SqFrom, p.SqTo, p.SqRate) * std::max(p.SqCycles, 1);
}

// Each cycle runs from the start to both reversal potentials and back, its
// reversals and rate moved by their increments; the end cycle repeats the
// first.
double CyclicDuration_ProtEdit(const CvPayload& p) {
  const auto cycle = [&](int32_t c) {
    const double rev1 = p.CvRev1 + c * p.CvRevInc1, rev2 = p.CvRev2 + c * p.CvRevInc2;
    const double rate = p.CvRate + c * p.CvRateInc;
    if (rate <= 0.0) return 0.0;
    return Sweep(p.CvStart, rev1, rate) + Sweep(rev1, rev2, rate) + Sweep(rev2, p.CvStart, rate);
  };
  double total = 0.0;
  for (int32_t c = 0; c < std::clamp(p.CvCycles, 1, 32000); ++c) total += cycle(c);
  if (p.CvEndCycle != 0) total += cycle(0);
  return total;
}

// Every frequency from the start to the end frequency, the given number per
// decade, is measured for its cycles and those skipped before them.
double ImpedanceDuration_ProtEdit(const EisPayload& p) {
  if (p.EisStartFreq <= 0.0 || p.EisEndFreq <= 0.0) return 0.0;
  const int32_t perDecade = std::clamp(p.EisFreqPerDecade, 1, 100);
  const double decades = std::fabs(std::log10(p.EisEndFreq / p.EisStartFreq));
  const int32_t steps = int32_t(std::floor(decades * perDecade + 1e-9));
  const double direction = p.EisEndFreq < p.EisStartFreq ? -1.0 : 1.0;
  const double periods = std::max(p.EisCycles, 1) + std::max(p.EisSkip, 0);
  double total = 0.0;
  for (int32_t k = 0; k <= steps; ++k) total += periods / (p.EisStartFreq * std::pow(10.0, direction * k / perDecade));
  return total;
}

std::string TimeText_ProtEdit(double seconds) {
  if (!(seconds > 0.0) || seconds >= 360000.0) return "--:--:--";
  const auto s = int64_t(std::ceil(seconds));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
  return text;
}
