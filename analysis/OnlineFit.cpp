/*
 * Numeric measurements over arrays of float samples: means, anodic and cathodic sums, extrema with
 * an optional cubic refinement, a straight-line baseline removal, threshold crossings found on a
 * moving mean, interpolation and action-potential values. The means and sums skip non-finite
 * samples, and kNaN marks a result that cannot be computed. Each routine works only on what it is
 * given, apart from the scratch buffer that Scratch_OnlineFit grows and Shutdown_OnlineFit
 * releases.
 */
#include "analysis/OnlineFit.h"

#include "base/LongMath.h"
#include "numerics/PolynomialFit.h"
#include "numerics/VectorReal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Grows on demand and never shrinks until Shutdown_OnlineFit; a pointer from Scratch_OnlineFit
// stays valid only until a larger request or the shutdown.
std::vector<float> Scratch_13;

bool Valid(double x) { return std::isfinite(x); }

// Mean of the valid samples among samples[first .. first + w - 1]; NaN when
// none is valid.
double WindowMean(const float* samples, int32_t first, int32_t w) {
  double sum = 0.0;
  int32_t valid = 0;
  // Example: samples 1, NaN, 3 give 2.
  for (int32_t k = first; k < first + w; ++k) {
    if (Valid(samples[k])) {
      sum += samples[k];
      ++valid;
    }
  }
  return valid > 0 ? sum / valid : kNaN;
}

struct Extreme {
  double value;
  double position;
};

// The fitted minimum and maximum of y = c0 + c1·x + c2·x² + c3·x³ over
// x = 0 .. L, positions counted from the cursor range (window starts at from).
void FittedExtremes(const PolynomialCoefficients& p, double from, double to, double eps, Extreme& mn, Extreme& mx) {
  // The fit's x is 0 at from, so positions are returned with from added back. Example: from 10, to
  // 14 and y = x³ − 3x give D = 36, a minimum of −2 at 11, and, since the other root lies before
  // from, a maximum of 52 at the end 14.
  const double c0 = p.c[0], c1 = p.c[1], c2 = p.c[2], c3 = p.c[3];
  const double L = to - from;
  auto cubic = [&](double x) { return ((c3 * x + c2) * x + c1) * x + c0; };
  const double vS = c0;
  const double vE = cubic(L);
  // Practically linear: the two ends hold the extremes, the rising end the maximum.
  if (std::fabs(c2) < eps && std::fabs(c3) < eps) {
    if (c1 > 0) {
      mx = {vE, to};
      mn = {vS, from};
    } else {
      mn = {vE, to};
      mx = {vS, from};
    }
    return;
  }
  if (std::fabs(c3) < eps) {
    // The vertex is clamped into the range; for c2 < 0 it is the maximum and the lower end the
    // minimum, for c2 > 0 the reverse.
    const double v = std::clamp(from - c1 / (2.0 * c2), from, to);
    const double atV = cubic(v - from);
    if (c2 < 0) {
      mx = {atV, v};
      mn = vS > vE ? Extreme{vE, to} : Extreme{vS, from};
    } else {
      mn = {atV, v};
      mx = vE > vS ? Extreme{vE, to} : Extreme{vS, from};
    }
    return;
  }
  const double A = 3.0 * c3, B = 2.0 * c2, C = c1;
  const double D = B * B - 4.0 * A * C;
  // The derivative 3c3x² + 2c2x + c1 does not change sign, so the curve is monotonic and its
  // direction follows c3.
  if (D <= 0) {
    if (c3 >= 0) {
      mx = {vE, to};
      mn = {vS, from};
    } else {
      mn = {vE, to};
      mx = {vS, from};
    }
    return;
  }
  const double centre = from - B / (2.0 * A);
  const double half = std::sqrt(D) / (2.0 * A);
  // centre + half is always the root where the second derivative equals +√D, so xMin is the local
  // minimum whatever the sign of A.
  const double xMin = centre + half;
  const double xMax = centre - half;
  if (xMin >= from && xMin <= to) {
    mn = {cubic(xMin - from), xMin};
  } else {
    // A critical point outside the range leaves the smaller end value as the minimum; the maximum
    // below likewise takes the larger end value.
    mn = vE > vS ? Extreme{vS, from} : Extreme{vE, to};
  }
  if (xMax >= from && xMax <= to) {
    mx = {cubic(xMax - from), xMax};
  } else {
    mx = vS > vE ? Extreme{vS, from} : Extreme{vE, to};
  }
}

// Larger compares magnitudes and keeps the maximum on a tie; example: −5 and 3 give the minimum.
Extreme Choose(ExtremumChoice choice, const Extreme& mn, const Extreme& mx) {
  switch (choice) {
    case ExtremumChoice::Minimum: return mn;
    case ExtremumChoice::Maximum: return mx;
    case ExtremumChoice::Larger: break;
  }
  return std::fabs(mn.value) > std::fabs(mx.value) ? mn : mx;
}

// The moving mean of w samples, read position after position: long windows
// are slid by one sample (re-added exactly every 4096 steps so that rounding
// cannot creep), short ones summed afresh.
class MovingMean {
 public:
  MovingMean(const float* samples, int32_t w) : s_(samples), w_(w) {}
  // The window covers i .. i + w − 1, so the caller keeps i + w within the samples; at_ starting
  // at −2 makes a first call at 0 sum afresh instead of sliding from index −1.
  double At(int32_t i) {
    if (w_ <= 16 || i != at_ + 1 || (i & 4095) == 0) {
      sum_ = 0.0;
      valid_ = 0;
      for (int32_t k = i; k < i + w_; ++k) Add(k, 1);
    } else {
      Add(i - 1, -1);
      Add(i + w_ - 1, 1);
    }
    at_ = i;
    return valid_ > 0 ? sum_ / valid_ : kNaN;
  }

 private:
  void Add(int32_t k, int sign) {
    // A sample's validity is tested the same way when it enters and when it leaves the window, so
    // the valid count stays matched to the sum.
    if (!Valid(s_[k])) return;
    sum_ += sign * static_cast<double>(s_[k]);
    valid_ += sign;
  }
  const float* s_;
  int32_t w_;
  int32_t at_ = -2;
  double sum_ = 0.0;
  int32_t valid_ = 0;
};

// The threshold search: position mode returns the fractional index of the
// first crossing (n + 1 for none), count mode the number of crossings. The
// moving mean is followed sample by sample: a pass in steps of w would step
// over a crossing that noise makes and takes back within w samples, and
// would interpolate across w samples as if they were one.
double Crossing(double level, const float* samples, int32_t n, int32_t w, uint8_t kind, bool countMode) {
  // A window ends at sample n − 1 at most, so the last start is n − w.
  if (w < 1) w = 1;
  if (samples == nullptr || n <= 0 || w > n) return countMode ? 0.0 : n + 1.0;
  const int32_t last = n - w;
  MovingMean m(samples, w);
  int32_t i = 0;
  double here = m.At(0);
  // Leading windows exactly at the level are skipped; if every window is, the result is −1, or 0
  // when counting.
  while (here == level) {
    if (++i > last) return countMode ? 0.0 : -1.0;
    here = m.At(i);
  }
  bool up = false;
  bool firstPhase = false;
  switch (kind) {
    // Kind 0 looks for whichever direction leads from the first mean to the level; kinds 1 and 2
    // first wait for the mean to be at or below the level (kind 1) or at or above it (kind 2),
    // then look for the crossing back.
    case 0: up = level > here; break;
    case 1: up = true; firstPhase = true; break;
    case 2: up = false; firstPhase = true; break;
    // An unknown kind gives −1 in both modes.
    default: return -1.0;
  }
  auto meets = [&](double v) {
    if (!Valid(v)) return false;
    if (up) return firstPhase ? v <= level : v >= level;
    return firstPhase ? v >= level : v <= level;
  };
  double prev = here;
  int32_t count = 0;
  for (; i <= last; ++i) {
    here = m.At(i);
    if (!meets(here)) {
      // prev keeps the last valid mean short of the level, which the interpolation uses.
      if (Valid(here)) prev = here;
      continue;
    }
    if (firstPhase) {
      firstPhase = false;
      prev = here;
      continue;
    }
    // The window's centre minus the fraction back to the level; example: w 1, prev 1, mean 3 at i
    // 5 and level 2 give 4.5.
    if (!countMode) return i + w / 2 - (here - level) / (here - prev);
    // Kind 0 counts every crossing, kinds 1 and 2 only upward or only downward ones; the direction
    // flips after each crossing.
    if (kind == 0 || (kind == 1 && up) || (kind == 2 && !up)) ++count;
    up = !up;
    prev = here;
  }
  return countMode ? static_cast<double>(count) : n + 1.0;
}

}  // namespace

double ComputeMean_OnlineFit(const float* samples, int32_t count) {
  if (samples == nullptr || count <= 0) return kNaN;
  return WindowMean(samples, 0, count);
}

double ComputeAnodicIntegral_OnlineFit(const float* samples, int32_t count) {
  double sum = 0.0;
  for (int32_t i = 0; samples != nullptr && i < count; ++i) {
    // NaN already fails the comparison; Valid also excludes positive infinity.
    if (samples[i] > 0.0f && Valid(samples[i])) sum += samples[i];
  }
  return sum;
}

double ComputeCathodicIntegral_OnlineFit(const float* samples, int32_t count) {
  double sum = 0.0;
  for (int32_t i = 0; samples != nullptr && i < count; ++i) {
    // The result is the magnitude of the negative samples' sum.
    if (samples[i] < 0.0f && Valid(samples[i])) sum -= samples[i];
  }
  return sum;
}

bool ComputeExtrema_OnlineFit(ExtremumChoice choice, bool fit, const float* samples, int32_t n,
                              int32_t segmentPoints, double& value, double& index) {
  value = kNaN;
  index = 0.0;
  if (samples == nullptr || n <= 0) return false;
  double mn = 0, mx = 0;
  int32_t mnIndex = -1, mxIndex = -1;
  Limits_VectorReal(samples, n, mn, mx, mnIndex, mxIndex, true);
  if (mnIndex < 0 || mxIndex < 0 || !Valid(mn) || !Valid(mx)) return false;
  const Extreme raw = Choose(choice, {mn, static_cast<double>(mnIndex)}, {mx, static_cast<double>(mxIndex)});
  value = raw.value;
  index = raw.position;
  if (!fit) return true;
  // Half-width of the fit window: a twentieth of the segment, capped at n and then held within
  // 5..40. Example: segment 400, n 1000 and a peak at 10 give h 20 and a fit over samples 0..30.
  int32_t h = segmentPoints / 20;
  if (h > n) h = n;
  h = std::clamp(h, 5, 40);
  const int32_t at = static_cast<int32_t>(raw.position);
  const int32_t from = std::max(0, at - h);
  const int32_t to = at + h < n ? at + h : n - 1;
  // A cubic needs four samples; a shorter window keeps the raw extreme.
  if (to - from + 1 < 4) return true;
  PolynomialCoefficients p;
  if (!DoFit_PolynomialFit(samples + from, to - from + 1, 3, p)) {
    value = kNaN;
    index = 0.0;
    return false;
  }
  Extreme fmn{}, fmx{};
  // The coefficient tolerance is 1e-15 of the raw value range.
  FittedExtremes(p, from, to, std::fabs(mx - mn) * 1e-15, fmn, fmx);
  const Extreme chosen = Choose(choice, fmn, fmx);
  value = chosen.value;
  index = chosen.position;
  return Valid(value);
}

bool MakeBaselineCorrectedTrace_OnlineFit(const float* samples, int32_t n, float* out) {
  if (samples == nullptr || out == nullptr || n < 2) return false;
  // Example: n 200 gives w 5, and means of 1 at the start and 3 at the end subtract a line rising
  // by 2/199 per sample. out may be samples itself, since both means are taken before the loop and
  // each sample is read before its slot is written.
  const int32_t w = n < 50 ? 1 : n < 100 ? 3 : 5;
  const double m0 = WindowMean(samples, 0, w);
  const double m1 = WindowMean(samples, n - w, w);
  const double step = (m1 - m0) / (n - 1);
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<float>(samples[i] - (m0 + i * step));
  return true;
}

double FindThresholdCrossing_OnlineFit(double level, const float* samples, int32_t n, int32_t w, uint8_t kind) {
  return Crossing(level, samples, n, w, kind, false);
}

int32_t ComputeThresholdCrossings_OnlineFit(double level, const float* samples, int32_t n, int32_t w, uint8_t kind) {
  return static_cast<int32_t>(Crossing(level, samples, n, w, kind, true));
}

double InterpolateAt_OnlineFit(const float* samples, int32_t points, double q, int32_t average) {
  if (samples == nullptr || points <= 0 || !Valid(q) || q < 0.0 || q > points - 1) return kNaN;
  const int32_t b = static_cast<int32_t>(q);
  const int32_t next = std::min(b + 1, points - 1);
  // The averaging window starts c samples before b; too near the start it falls back to the raw
  // samples, and near the end it shrinks to what remains. Example: average 5 and q 10.25 average
  // samples 8..12 and 9..13 and go a quarter of the way from the first mean to the second.
  const int32_t c = (average - 1) / 2;
  double y0, y1;
  if (average <= 1 || c > b) {
    y0 = samples[b];
    y1 = samples[next];
  } else {
    const int32_t start = b - c;
    y0 = WindowMean(samples, start, std::min(average, points - start));
    y1 = start + 1 < points ? WindowMean(samples, start + 1, std::min(average, points - start - 1)) : y0;
  }
  return y0 + (q - b) * (y1 - y0);
}

ActionPotentialValues ActionPotential_OnlineFit(const float* a, int32_t m, double f, double dt, int32_t o) {
  // Each value stays NaN when its crossing is not found.
  ActionPotentialValues r{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  if (a == nullptr || m <= 0) return r;
  double mn = 0, mx = 0;
  int32_t mnIndex = -1, mxIndex = -1;
  Limits_VectorReal(a, m, mn, mx, mnIndex, mxIndex, true);
  if (mnIndex < 0 || mxIndex < 0) return r;
  // When the minimum does not come after the maximum, the last sample is used as the minimum.
  if (mnIndex <= mxIndex) {
    mnIndex = m - 1;
    mn = a[m - 1];
  }
  r.amplitude = mx;
  r.timeToMax = (o + mxIndex) * dt;
  r.repolAmplitude = mn;
  r.timeToMin = (o + mnIndex) * dt;
  // Example: f 0.1 and a maximum of 50 give levels 5, 45 and 25.
  const double lo = mx * f, hi = mx * (1.0 - f), half = 0.5 * mx;
  // Fractional index of the crossing between samples j − 1 and j, times dt; j of 0 gives 0.
  auto at = [&](double level, int32_t j) {
    if (j == 0) return 0.0;
    return (j - 1 + (level - a[j - 1]) / (a[j] - a[j - 1])) * dt;
  };
  // Invalid samples count as both below and above, so they never stop a search.
  auto below = [&](int32_t j, double level) { return !Valid(a[j]) || a[j] < level; };
  auto above = [&](int32_t j, double level) { return !Valid(a[j]) || a[j] > level; };

  int32_t j = 0;
  while (j < mxIndex && j < m && below(j, lo)) ++j;
  const double t1 = at(lo, j);
  while (j < mxIndex && j < m && below(j, hi)) ++j;
  const double t2 = at(hi, j);
  r.riseTime = t2 - t1;
  r.upSlope = (hi - lo) / (t2 - t1);
  // The delays add o samples of dt; rise and decay times are differences and do not.
  r.riseDelay = t1 + o * dt;

  j = mxIndex + 1;
  while (j < m && above(j, hi)) ++j;
  if (j >= m) return r;
  const double t3 = at(hi, j);
  r.decayDelay = t3 + o * dt;
  while (j < m && above(j, lo)) {
    // decayTau comes from the first valid sample at or below half the maximum, measured from t3.
    if (!Valid(r.decayTau) && Valid(a[j]) && a[j] <= half) r.decayTau = at(half, j) - t3;
    ++j;
  }
  if (j >= m) return r;
  const double t4 = at(lo, j);
  r.decayTime = t4 - t3;
  r.downSlope = (lo - hi) / (t4 - t3);
  return r;
}

float* Scratch_OnlineFit(int32_t count) {
  if (count < 0) return nullptr;
  // Only a larger request reallocates; if allocation fails, nullptr comes back. A count of 0 with
  // an empty buffer returns data(), which may be null.
  if (static_cast<size_t>(count) > Scratch_13.size()) {
    try {
      Scratch_13.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return Scratch_13.data();
}

// Swapping with an empty vector frees the storage, which clear() would keep.
void Shutdown_OnlineFit() { std::vector<float>().swap(Scratch_13); }
