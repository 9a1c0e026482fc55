/*
 * Averages the periodograms of consecutive full blocks of one trace and writes either the
 * frequency axis or the power axis as decimal logarithms. ComputeDensity runs Accumulate_6, which
 * picks the block size, clears Sum_6 and transforms each block in place in Real_6 and Imag_6.
 * These three arrays are module state, so one call must finish before the next starts.
 */
#include "analysis/OnlineSpectrum.h"

#include "numerics/FFTLongReal.h"

#include <cmath>

namespace {

double Real_6[MaxBlock_OnlineSpectrum];
double Imag_6[MaxBlock_OnlineSpectrum];
double Sum_6[MaxBlock_OnlineSpectrum];

bool Usable(double* out, int32_t n, double dt) { return out != nullptr && n >= 16 && std::isfinite(dt) && dt > 0.0; }

void AccumulateOneBlock_5(const float* samples, int32_t block, double dt) {
  for (int32_t i = 0; i < block; ++i) {
    Real_6[i] = samples[i];
    Imag_6[i] = 0.0;
  }
  Forward_FFTLongReal(block, Real_6, Imag_6);
  // Scaling each coefficient by sqrt(dt / N) turns its squared magnitude into power per unit of
  // frequency. The factor 2 below folds in the mirrored negative frequencies.
  const double s = std::sqrt(dt / block);
  for (int32_t k = 0; k < block / 2; ++k) {
    const double re = Real_6[k + 1] * s;
    const double im = Imag_6[k + 1] * s;
    Sum_6[k] += 2.0 * re * re + 2.0 * im * im;
  }
}

// Clears the sums and adds every full block; samples after the last full
// block are left out.
int32_t Accumulate_6(const float* samples, int32_t n, double dt, int32_t& block) {
  block = GetInputPointsPerSpectrum_OnlineSpectrum(n);
  for (double& s : Sum_6) s = 0.0;
  int32_t blocks = 0;
  // Example: n = 40 gives block 32, so one block is added and the last 8 samples are left out.
  for (int32_t start = 0; n - start >= block; start += block) {
    AccumulateOneBlock_5(samples + start, block, dt);
    ++blocks;
  }
  return blocks;
}

}  // namespace

int32_t GetInputPointsPerSpectrum_OnlineSpectrum(int32_t n) {
  if (n >= MaxBlock_OnlineSpectrum) return MaxBlock_OnlineSpectrum;
  int32_t block = 8;
  while (block * 2 <= n) block *= 2;
  return block;
}

int32_t GetOutputPointsPerSpectrum_OnlineSpectrum(int32_t n) { return GetInputPointsPerSpectrum_OnlineSpectrum(n) / 2; }

int32_t ComputeFrequency_OnlineSpectrum(double* out, const float*, int32_t n, double dt) {
  if (!Usable(out, n, dt)) return 0;
  const int32_t block = GetInputPointsPerSpectrum_OnlineSpectrum(n);
  for (int32_t k = 0; k < block / 2; ++k) out[k] = std::log10((k + 1) / (dt * block));
  return block / 2;
}

int32_t ComputeDensity_OnlineSpectrum(double* out, const float* samples, int32_t n, double dt) {
  if (!Usable(out, n, dt) || samples == nullptr) return 0;
  int32_t block = 0;
  const int32_t blocks = Accumulate_6(samples, n, dt, block);
  if (blocks <= 0) return 0;
  for (int32_t k = 0; k < block / 2; ++k) out[k] = std::log10(Sum_6[k] / blocks);
  return block / 2;
}
