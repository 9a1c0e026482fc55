/*
 * Fits p4 + p0·exp(-x/p1) + p2·exp(-x/p3) to an averaged C-slow response with the simplex method.
 * The fast term is seeded from the present series conductance and CSlow. The slow term is seeded
 * from the previous fit when its resistance exceeds the present one, and otherwise from a tenfold
 * resistance. DoFit fills the module arrays X and Y, which Residual reads at each simplex step.
 */
#include "y5/Y5CSlowFit.h"

#include "y5/Y5Auto.h"
#include "y5/Y5Types.h"

#include "numerics/SimplexD.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMaxPoints = 200;
constexpr int32_t kParams = 5;

double X[kMaxPoints];
double Y[kMaxPoints];

// Returns the RMS error over the points from 2·latency on, dividing by one less than their number.
// Example: count 200 and latency 5 use points 10 to 199 and divide by 189. The result is 0 when
// too few points remain.
double Residual(const double* p, int32_t count, int32_t latency) {
  double sum = 0;
  for (int32_t i = 2 * latency; i < count; ++i) {
    const double f = p[4] + p[0] * std::exp(-X[i] / p[1]) + p[2] * std::exp(-X[i] / p[3]);
    sum += (Y[i] - f) * (Y[i] - f);
  }
  const int32_t n = count - 2 * latency - 1;
  return n > 0 ? std::sqrt(sum / n) : 0.0;
}

bool Valid(double x) { return std::isfinite(x); }

}  // namespace

void InitModule_Y5CSlowFit() {
  std::fill(std::begin(X), std::end(X), 0.0);
  std::fill(std::begin(Y), std::end(Y), 0.0);
}

bool DoFit_Y5CSlowFit(const int32_t* sums, double ampl, double interval, double scale, int32_t count,
                      int32_t latency) {
  Y5State& s = State_Y5Types;
  count = std::clamp(count, 0, kMaxPoints);
  const double delay = CSlowFilterDelay_Y5Auto();
  const double r1 = 1.0 / s.GSeries;
  const double c1 = s.CSlow;
  const bool fromLast = s.RSeries2 > r1;
  const double rb = fromLast ? s.RSeries2 : 10 * r1;
  const double cb = fromLast ? s.CSlow2 : c1;
  // Each amplitude is the step divided by the resistance, and each time constant is resistance
  // times capacitance. The baseline starts at 0.
  double p[kParams] = {ampl / r1, c1 * r1, ampl / rb, cb * rb, 0};
  for (int32_t i = 0; i < count; ++i) {
    X[i] = delay + i * interval;
    Y[i] = sums[i] * scale;
  }
  double best[kParams];
  std::copy(p, p + kParams, best);
  double bestResidual = 0;
  Stepsize_SimplexD = 0.05;
  Init_SimplexD(kParams);
  // The best parameter set seen is kept, because the final simplex point need not be the best one.
  for (int32_t step = 0; step < 1000; ++step) {
    const double residual = Residual(p, count, latency);
    // The set just evaluated is the one the residual belongs to.
    if (step == 0 || residual < bestResidual) {
      bestResidual = residual;
      std::copy(p, p + kParams, best);
    }
    Next_SimplexD(p, residual);
    if (RelConv_SimplexD(1e-6)) break;
  }
  // Converts the slow term back to resistance and capacitance. A zero amplitude gives a non-finite
  // r2, and the call then fails with the state unchanged.
  const double r2 = ampl / best[2];
  const double c2 = best[3] / r2;
  if (!Valid(r2) || !Valid(c2)) return false;
  s.RSeries2 = r2;
  s.CSlow2 = c2;
  return true;
}

bool DoSubtract_Y5CSlowFit(int32_t* sums, double ampl, double interval, double scale, int32_t count,
                           int32_t latency) {
  const Y5State& s = State_Y5Types;
  if (!(s.CSlow2 > 0) || !(s.RSeries2 > 0) || !Valid(s.CSlow2) || !Valid(s.RSeries2)) return false;
  // A pending request or a zero scale leaves the sums untouched but still reports TRUE.
  if (s.CSlowRangeOffPending || !(scale != 0)) return true;
  const double delay = CSlowFilterDelay_Y5Auto();
  for (int32_t i = std::max(latency, 0); i < count; ++i) {
    const double x = delay + i * interval;
    const double y = ampl / s.RSeries2 * std::exp(-x / (s.CSlow2 * s.RSeries2));
    sums[i] -= static_cast<int32_t>(std::lround(y / (0.6 * scale)));
  }
  return true;
}
