/*
 * Fits the HF compensation of a gain range. A measured reference is compressed into blocks that
 * double in length. A main term plus a fast and a slow exponential is then fitted to a flat
 * response of 1 for each pair of time constants on a geometric grid. ScanRegion fills an error
 * matrix in which 0 marks a cell not yet evaluated, and BestIsInside tells whether the minimum is
 * surrounded by evaluated cells. AssignParams and ClipIntoBlock turn the result into the range
 * block's DACs, and DecodeTaus reads a block back as time constants and amplitudes.
 */
#include "y5test/Y5CalHF.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numerics/LeastSquares.h"
#include "numerics/Simplex.h"

namespace {

// Each exponential has two time bases: bit 0 of RangeSwitches picks the fast one's high base and
// bit 1 the slow one's.
constexpr double kFastBaseHigh = 58e-6, kFastBaseLow = 8.2e-6;
constexpr double kSlowBaseHigh = 1e-3, kSlowBaseLow = 0.1e-3;

double Base(bool high, double highBase, double lowBase) { return high ? highBase : lowBase; }

// base x 256 / dac; a DAC at 0 stands for no exponential at all.
double Tau(double base, uint16_t dac) {
  return dac == 0 ? std::numeric_limits<double>::infinity() : base * 256.0 / dac;
}

}  // namespace

// Emits blocks in pairs of equal length and doubles the length after each pair while the next
// start is below 128. It stops when another pair would reach halfPeriod or pass
// kMaxPoints_Y5CalHF. From 0 with halfPeriod 256, and room enough, the blocks are 1,1,2,2,4,4 up
// to 64,64: 14 blocks covering points 0 to 253.
Compression_Y5CalHF SetCompression_Y5CalHF(int32_t firstPoint, int32_t halfPeriod) {
  Compression_Y5CalHF c;
  int32_t next = firstPoint, length = 1;
  while (c.count + 2 <= kMaxPoints_Y5CalHF) {
    for (int32_t k = 0; k < 2; ++k) {
      c.start[static_cast<size_t>(c.count)] = next;
      c.length[static_cast<size_t>(c.count)] = length;
      ++c.count;
      next += length;
    }
    if (next + 2 * length >= halfPeriod) break;
    if (next < 128) length *= 2;
  }
  return c;
}

Decoded_Y5CalHF DecodeTaus_Y5CalHF(const Y5ScaleRange& b, int32_t range) {
  Decoded_Y5CalHF d;
  d.gain = b.GainTrimDac != 0 ? double(b.HFCompDac) / b.GainTrimDac : 0;
  d.mainTau = Tau((range == 2 ? 330e-6 : 22e-6) * 16, b.HFCompDac);
  const double fastBase = Base((b.RangeSwitches & 1) != 0, kFastBaseHigh, kFastBaseLow);
  const double slowBase = Base((b.RangeSwitches & 2) != 0, kSlowBaseHigh, kSlowBaseLow);
  d.tau1 = Tau(fastBase, b.TFastDac1);
  d.amp1 = b.TFastDac1 != 0 ? (128.0 - b.TFastDac2) * 0.3 / b.TFastDac1 : 0;
  d.tau2 = Tau(slowBase, b.TSlowDac1);
  d.amp2 = b.TSlowDac1 != 0 ? (128.0 - b.TSlowDac2) * 0.3 / b.TSlowDac1 : 0;
  return d;
}

Params_Y5CalHF LoadParams_Y5CalHF(const Y5ScaleRange& b) {
  return {float(b.HFCompDac), float(b.GainTrimDac), float(b.TFastDac2),
          float(b.TSlowDac2), float(b.TFastDac1), float(b.TSlowDac1)};
}

Params_Y5CalHF AssignParams_Y5CalHF(const std::array<float, 4>& a, double fastTau, double slowTau,
                                    Y5ScaleRange& block) {
  Params_Y5CalHF p{};
  p[kGainTrim_Y5CalHF] = float(4095.0 / a[1]);
  // a[0] and a[1] are the main amplitudes: a = {1, 2} gives GainTrim 2047.5 and HFComp 1024 before
  // clipping.
  p[kHFComp_Y5CalHF] = float(2048.0 * a[0] / a[1]);
  const bool fastHigh = fastTau >= kFastBaseHigh, slowHigh = slowTau >= kSlowBaseHigh;
  // A tau at or above the high base uses that base, and the DAC is base x 255 / tau. A fast tau of
  // 100e-6 s gives 147.9, and a fast amplitude of 0.1 then gives 128 - 0.1 x 3 x 147.9 = 83.6.
  const double fastDac = Base(fastHigh, kFastBaseHigh, kFastBaseLow) * 255.0 / fastTau;
  const double slowDac = Base(slowHigh, kSlowBaseHigh, kSlowBaseLow) * 255.0 / slowTau;
  p[kFastTau_Y5CalHF] = float(fastDac);
  p[kFastAmp_Y5CalHF] = float(128.0 - a[2] * 3.0 * fastDac);
  p[kSlowTau_Y5CalHF] = float(slowDac);
  p[kSlowAmp_Y5CalHF] = float(128.0 - a[3] * 3.0 * slowDac);
  block.RangeSwitches = uint16_t((block.RangeSwitches & ~3u) | (fastHigh ? 1u : 0u) | (slowHigh ? 2u : 0u));
  return p;
}

// Clamps the first n parameters, with n itself held to 0..6, into 0..limit and counts each change.
// It then writes only those DACs, truncated to whole counts.
int32_t ClipIntoBlock_Y5CalHF(Params_Y5CalHF& p, int32_t n, Y5ScaleRange& block) {
  int32_t clipped = 0;
  n = std::clamp(n, 0, 6);
  for (int32_t i = 0; i < n; ++i) {
    float& v = p[static_cast<size_t>(i)];
    const float limit = kMaxParams_Y5CalHF[static_cast<size_t>(i)];
    // A value that is not a number is held as well: the DAC takes none.
    if (!(v >= 0)) {
      v = 0;
      ++clipped;
    } else if (v > limit) {
      v = limit;
      ++clipped;
    }
  }
  const auto dac = [&](int32_t i) { return uint16_t(p[static_cast<size_t>(i)]); };
  if (n > 0) block.HFCompDac = dac(kHFComp_Y5CalHF);
  if (n > 1) block.GainTrimDac = dac(kGainTrim_Y5CalHF);
  if (n > 3) {
    block.TFastDac2 = dac(kFastAmp_Y5CalHF);
    block.TSlowDac2 = dac(kSlowAmp_Y5CalHF);
  }
  if (n > 4) block.TFastDac1 = dac(kFastTau_Y5CalHF);
  if (n > 5) block.TSlowDac1 = dac(kSlowTau_Y5CalHF);
  return clipped;
}

void LowPass_Y5CalHF(double tau, double dt, const Compression_Y5CalHF& c, const float* x, float* y) {
  if (c.count <= 0) return;
  const int32_t last = c.count - 1;
  // Each block's step is dt times its length, so longer blocks decay further per point. The first
  // point starts as if the output before it were minus the last input, which gives (1 - b0) x0 -
  // b0 x[last].
  const double b0 = std::exp(-dt * c.length[0] / tau);
  y[0] = float((1 - b0) * x[0] - b0 * x[last]);
  for (int32_t i = 1; i < c.count; ++i) {
    const double k = 1 - std::exp(-dt * c.length[static_cast<size_t>(i)] / tau);
    y[i] = float(y[i - 1] + k * (x[i] - y[i - 1]));
  }
}

// The tau DAC is clamped to -128..127. The offset from 128 is held to that range and to the tau
// DAC's magnitude, and the amplitude is recomputed from it. A fast tau of 100e-6 s gives tau value
// 127; amplitude 0.5 then asks for offset -190.5, is held to -127, and comes back as 1/3.
void LimitAmplitudes_Y5CalHF(double fastTau, double slowTau, float& fastAmp, float& slowAmp) {
  const auto limit = [](double tau, double highBase, double lowBase, float& amp) {
    const double base = tau >= highBase ? highBase : lowBase;
    const double tauValue = std::clamp(base * 255.0 / tau, -128.0, 127.0);
    double offset = std::clamp(-(amp * 3.0 * tauValue), -128.0, 127.0);
    offset = std::clamp(offset, -std::abs(tauValue), std::abs(tauValue));
    amp = tauValue != 0 ? float(offset / -(3.0 * tauValue)) : 0.0f;
  };
  limit(fastTau, kFastBaseHigh, kFastBaseLow, fastAmp);
  limit(slowTau, kSlowBaseHigh, kSlowBaseLow, slowAmp);
}

double RmsResidual_Y5CalHF(const float* fitted, int32_t n) {
  if (n <= 0) return 0;
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Every ideal point is 1, so each residual is half the gap from it; with no points the result
    // is 0.
    const double d = 0.5 * (1.0 - fitted[i]);
    sum += d * d;
  }
  return std::sqrt(sum / n);
}

double FastTau_Y5CalHF(int32_t i, double step) { return 10e-6 * std::pow(step, i); }
double SlowTau_Y5CalHF(int32_t j, double step) { return 120e-6 * std::pow(step, j); }
// These give the highest grid index whose tau stays within 58 x 10e-6 s (fast) or 83.333 x 120e-6
// s (slow); step 1.5 gives 10 for both.
int32_t HighestFast_Y5CalHF(double step) { return int32_t(std::log(58.0) / std::log(step)); }
int32_t HighestSlow_Y5CalHF(double step) { return int32_t(std::log(83.333) / std::log(step)); }

// Takes the smallest evaluated error over the reachable grid. Returns FALSE when nothing is
// evaluated yet, or when a neighbour of the best with fast below slow is still 0, so the caller
// knows to scan further.
bool BestIsInside_Y5CalHF(const ErrorMatrix_Y5CalHF& m, double step, int32_t& bestFast, int32_t& bestSlow) {
  const int32_t fi = std::min(HighestFast_Y5CalHF(step), kGrid_Y5CalHF - 1);
  const int32_t sj = std::min(HighestSlow_Y5CalHF(step), kGrid_Y5CalHF - 1);
  bestFast = bestSlow = 0;
  float best = 0;
  for (int32_t i = 0; i <= fi; ++i)
    for (int32_t j = 0; j <= sj; ++j) {
      const float e = m[static_cast<size_t>(i)][static_cast<size_t>(j)];
      if (e > 0 && (best == 0 || e < best)) {
        best = e;
        bestFast = i;
        bestSlow = j;
      }
    }
  if (best == 0) return false;
  for (int32_t i = std::max(bestFast - 1, 0); i <= std::min(bestFast + 1, fi); ++i)
    for (int32_t j = std::max(bestSlow - 1, 0); j <= std::min(bestSlow + 1, sj); ++j) {
      if (FastTau_Y5CalHF(i, step) >= SlowTau_Y5CalHF(j, step)) continue;
      if (m[static_cast<size_t>(i)][static_cast<size_t>(j)] == 0) return false;
    }
  return true;
}

bool SetDefaultAmplitudes_Y5CalHF(References_Y5CalHF& r) {
  const int32_t n = r.compression.count;
  std::array<float, kMaxPoints_Y5CalHF> ideal{};
  std::fill(ideal.begin(), ideal.begin() + n, 1.0f);
  const float* rows[2] = {r.off.data(), r.on.data()};
  return Fit_LeastSquares(2, rows, ideal.data(), n, r.defaults.data());
}

double FitAtFactor_Y5CalHF(const References_Y5CalHF& r, double x, double fastTau, double slowTau,
                           std::array<float, 4>& a, float* fittedOut) {
  const int32_t n = r.compression.count;
  std::array<std::array<float, kMaxPoints_Y5CalHF>, 3> basis{};
  std::array<float, kMaxPoints_Y5CalHF> ideal{}, fitted{};
  a[0] = r.defaults[0];
  a[1] = float(r.defaults[1] * x);
  for (int32_t i = 0; i < n; ++i) {
    basis[0][static_cast<size_t>(i)] = a[0] * r.off[static_cast<size_t>(i)] + a[1] * r.on[static_cast<size_t>(i)];
    ideal[static_cast<size_t>(i)] = 1.0f;
  }
  // With direct references, the exponential rows are the measured changes from the plain response
  // per kDirectAmplitude_Y5CalHF. Otherwise they are the main row low-passed at each tau.
  if (r.direct) {
    const auto added = [&](const auto& off, const auto& on, auto& row) {
      for (size_t i = 0; i < size_t(n); ++i)
        row[i] = (a[0] * (off[i] - r.off[i]) + a[1] * (on[i] - r.on[i])) / kDirectAmplitude_Y5CalHF;
    };
    added(r.fastOff, r.fastOn, basis[1]);
    added(r.slowOff, r.slowOn, basis[2]);
  } else {
    LowPass_Y5CalHF(fastTau, r.dt, r.compression, basis[0].data(), basis[1].data());
    LowPass_Y5CalHF(slowTau, r.dt, r.compression, basis[0].data(), basis[2].data());
  }
  const float* rows[3] = {basis[0].data(), basis[1].data(), basis[2].data()};
  float c[3] = {1, 0, 0};
  if (!Fit_LeastSquares(3, rows, ideal.data(), n, c)) return 1.0;
  // c[0] is floored at 0.001 so the relative amplitudes stay finite. After limiting, c[1] and c[2]
  // are rebuilt so the fitted curve shows the limited amplitudes.
  c[0] = std::max(c[0], 0.001f);
  a[2] = c[1] / c[0];
  a[3] = c[2] / c[0];
  LimitAmplitudes_Y5CalHF(fastTau, slowTau, a[2], a[3]);
  c[1] = a[2] * c[0];
  c[2] = a[3] * c[0];
  ComputeFittedFunction_LeastSquares(3, rows, n, c, fitted.data());
  if (fittedOut != nullptr) std::copy(fitted.begin(), fitted.begin() + n, fittedOut);
  // The main amplitudes carry the overall factor of the fit.
  a[0] *= c[0];
  a[1] *= c[0];
  return RmsResidual_Y5CalHF(fitted.data(), n);
}

double EvaluateModel_Y5CalHF(const References_Y5CalHF& r, double fastTau, double slowTau, std::array<float, 4>& a,
                             float* fitted) {
  double bestError = std::numeric_limits<double>::infinity(), bestX = 1;
  std::array<float, 4> amplitudes{};
  std::array<float, kMaxPoints_Y5CalHF> response{};
  // This coarse scan tries 26 values of the on-weight factor, from 0.6 rising by 4% each; a and
  // fitted keep the best of these.
  for (double x = 0.6; x < 1.6; x *= 1.04) {
    const double e = FitAtFactor_Y5CalHF(r, x, fastTau, slowTau, amplitudes, response.data());
    if (e < bestError) {
      bestError = e;
      bestX = x;
      a = amplitudes;
      if (fitted != nullptr) std::copy(response.begin(), response.begin() + r.compression.count, fitted);
    }
  }
  Stepsize_Simplex = 0.1f;
  Init_Simplex(1);
  float x = float(bestX);
  double error = bestError;
  // Sixteen simplex steps refine x. a is not updated here, and the returned error is the last
  // evaluation's.
  for (int32_t k = 0; k < 16; ++k) {
    error = FitAtFactor_Y5CalHF(r, x, fastTau, slowTau, amplitudes);
    Next_Simplex(&x, float(error));
  }
  return error;
}

void ScanRegion_Y5CalHF(const References_Y5CalHF& r, double step, int32_t i0, int32_t i1, int32_t j0, int32_t j1,
                        ErrorMatrix_Y5CalHF& m) {
  const int32_t fi = std::min(HighestFast_Y5CalHF(step), kGrid_Y5CalHF - 1);
  const int32_t sj = std::min(HighestSlow_Y5CalHF(step), kGrid_Y5CalHF - 1);
  std::array<float, 4> a{};
  // The bounds are clamped to the reachable grid. Cells already filled and pairs whose fast tau is
  // not below the slow one are skipped, so repeated scans of overlapping regions add no fits.
  for (int32_t j = std::clamp(j0, 0, sj); j <= std::clamp(j1, 0, sj); ++j)
    for (int32_t i = std::clamp(i0, 0, fi); i <= std::clamp(i1, 0, fi); ++i) {
      float& cell = m[static_cast<size_t>(i)][static_cast<size_t>(j)];
      const double fast = FastTau_Y5CalHF(i, step), slow = SlowTau_Y5CalHF(j, step);
      if (cell != 0 || fast >= slow) continue;
      // An exact model is still an evaluated point.
      cell = std::max(float(EvaluateModel_Y5CalHF(r, fast, slow, a)), std::numeric_limits<float>::min());
    }
}
