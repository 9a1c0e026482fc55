/*
 * Computes averaged one-sided power spectral densities of int16 sample blocks and compresses them
 * into frequency bands. Each block is scaled by `factor`, optionally has its mean removed and a
 * window applied, and is transformed in place by Forward_FFTReal. Its density |X|^2 times
 * 2·interval/points is then added into an accumulator of points/2 bins. Compress_SpectrumReal
 * rebuilds the band table in the shared ComprFactors/NComprPoints/BinConstant globals, then
 * averages the accumulator over each band's bins and over the spectrum count.
 * GetFrequencies_SpectrumReal rebuilds the same table to get band centres, so the globals always
 * hold whichever table was built last.
 */
#include "y5test/NoiseSpectrum.h"

#include <cmath>
#include <numbers>

#include "numerics/FFTReal.h"
#include "numerics/VectorCommon.h"

namespace {

// The block's own work around its transform, each a single pass the
// compiler vectorises (also for AVX2, which has no fused multiply-add, so
// every product rounds as in a plain loop).

// Samples are integers: their 64-bit sum is exact, as their double sum is for
// any block an int32_t can count, and it needs no ordered floating-point
// chain.
QB_VECTOR_CLONES int64_t SampleSum(const int16_t* samples, int32_t points) {
  // An int16 sum over at most 2^31 samples stays below 2^46, so int64 cannot overflow.
  int64_t sum = 0;
  for (int32_t i = 0; i < points; ++i) sum += samples[i];
  return sum;
}

QB_VECTOR_CLONES void Windowed(const int16_t* samples, double factor, double mean, const float* window,
                               int32_t points, float* re, float* im) {
  // The mean is in sample units; scaling it once gives the offset, so factor·s − offset equals
  // factor·(s − mean).
  const double offset = factor * mean;
  for (int32_t i = 0; i < points; ++i) {
    re[i] = static_cast<float>((factor * samples[i] - offset) * window[i]);
    im[i] = 0;
  }
}

// Squares and sum are formed in double and rounded to float only at the end.
float Density(float re, float im, double scale) {
  return static_cast<float>(scale * (static_cast<double>(re) * re + static_cast<double>(im) * im));
}

// The density rounds to 32 bits before the gain, as a stored spectrum does.
QB_VECTOR_CLONES void AddDensity(const float* re, const float* im, double scale, double gain, int32_t bins,
                                 float* accumulator) {
  for (int32_t i = 0; i < bins; ++i) accumulator[i] += static_cast<float>(Density(re[i], im[i], scale) * gain);
}

}  // namespace

int16_t ComprFactors_SpectrumReal[kBands_SpectrumReal];
int32_t NComprPoints_SpectrumReal = 0;
int32_t BinConstant_SpectrumReal = 10;

void InitModule_SpectrumReal() { BinConstant_SpectrumReal = 10; }

void ComputeCompression_SpectrumReal(int32_t points, int32_t binConstant) {
  // Widths grow with the bins already used: with binConstant 10 the first ten bands hold one bin
  // each and the next five two each (sum 10 to 20). The last band is cut to what remains of half.
  // At most 63 bands are built, so entry 63 always stays 0.
  if (binConstant < 1) binConstant = 10;
  for (int16_t& f : ComprFactors_SpectrumReal) f = 0;
  const int32_t half = points / 2;
  int32_t sum = 0;
  int32_t i = 0;
  while (sum < half && i < kBands_SpectrumReal - 1) {
    int32_t width = sum / binConstant + 1;
    if (sum + width > half) width = half - sum;
    ComprFactors_SpectrumReal[i] = static_cast<int16_t>(width);
    sum += width;
    ++i;
  }
  // The number of bands actually built; it is 0 when points is below 2.
  NComprPoints_SpectrumReal = i;
  BinConstant_SpectrumReal = binConstant;
}

void Zero_SpectrumReal(float* accumulator, int32_t lastIndex) {
  for (int32_t i = 0; i <= lastIndex; ++i) accumulator[i] = 0;
}

void MakeWindow_SpectrumReal(int32_t points, int32_t taper, float* window, double& power) {
  for (int32_t i = 0; i < points; ++i) window[i] = 1;
  // A taper of 0 leaves the window all ones, with power 1; with taper 4, i = 0 gives 0 and i = 2
  // gives 1 − cos(π/2) = 1.
  for (int32_t i = 0; i < taper && i < points; ++i) {
    const auto v = static_cast<float>(1 - std::cos(std::numbers::pi * i / taper));
    window[i] = v;
    window[points - 1 - i] = v;
  }
  double sum = 0;
  for (int32_t i = 0; i < points; ++i) sum += static_cast<double>(window[i]) * window[i];
  // The mean square of the window; callers divide the density by it so that windowing does not
  // lower the level of a broadband signal.
  power = points > 0 ? sum / points : 0;
}

void ComputeSpectrum_SpectrumReal(float* re, float* im, double interval, int32_t points, float* out) {
  // The input is real, so the imaginary part starts at zero.
  for (int32_t i = 0; i < points; ++i) im[i] = 0;
  Forward_FFTReal(points, re, im);
  // 2·dt/N gives a one-sided density; bins 0 to N/2 inclusive are written, so out needs N/2 + 1
  // entries.
  const double scale = 2 * interval / points;
  for (int32_t i = 0; i <= points / 2; ++i) out[i] = Density(re[i], im[i], scale);
}

void Accumulate_SpectrumReal(const int16_t* samples, float* re, float* im, double factor, double interval,
                             int32_t points, float* accumulator) {
  for (int32_t i = 0; i < points; ++i) re[i] = static_cast<float>(factor * samples[i]);
  // This works in place because each out[i] reads only re[i] and im[i].
  ComputeSpectrum_SpectrumReal(re, im, interval, points, re);
  // Only bins 0 to N/2 − 1 are added; the Nyquist bin is dropped.
  for (int32_t i = 0; i < points / 2; ++i) accumulator[i] += re[i];
}

void AccumWithMeanAndWindow_SpectrumReal(const int16_t* samples, float* re, float* im, double factor,
                                         double interval, int32_t points, const float* window, double windowPower,
                                         double& meanSum, float* accumulator) {
  // For an empty block nothing is added and meanSum stays unchanged.
  if (points <= 0) return;
  const double mean = static_cast<double>(SampleSum(samples, points)) / points;
  Windowed(samples, factor, mean, window, points, re, im);
  Forward_FFTReal(points, re, im);
  // The gain is 1/windowPower, or 1 when the power is not positive.
  AddDensity(re, im, 2 * interval / points, windowPower > 0 ? 1 / windowPower : 1, points / 2, accumulator);
  // The mean added here is in raw sample units, not scaled by factor.
  meanSum += mean;
}

void Compress_SpectrumReal(const float* accumulator, double mean, double interval, int32_t points, int32_t spectra,
                           CompressedSpectrum& out) {
  // The band layout is rebuilt from points and the current global bin constant, so it always
  // matches this block length.
  ComputeCompression_SpectrumReal(points, BinConstant_SpectrumReal);
  out = {};
  // `mean` arrives as a sum over spectra, e.g. meanSum from the window accumulation, and is
  // divided by the count here.
  out.meanLevel = spectra > 0 ? mean / spectra : mean;
  // frequencyStep = 1/(N·dt): 1024 points at 1e-4 s give 9.765625 Hz.
  out.frequencyStep = points * interval > 0 ? 1 / (points * interval) : 1.0;
  out.points = points;
  out.spectra = spectra;
  out.binConstant = BinConstant_SpectrumReal;
  out.bandCount = NComprPoints_SpectrumReal;
  const double e = spectra > 0 ? 1.0 / spectra : 1.0;
  int32_t bin = 0;
  for (int32_t b = 0; b < out.bandCount; ++b) {
    const int32_t width = ComprFactors_SpectrumReal[b];
    double sum = 0;
    // Bands take bins in order, and their widths add up to points/2, so bins 0 to points/2 − 1 are
    // read.
    for (int32_t k = 0; k < width; ++k) sum += accumulator[bin + k];
    bin += width;
    // This is a per-bin average over spectra: bins 4 and 6 with two spectra give 10·0.5/2 = 2.5.
    out.bands[b] = static_cast<float>(sum * e / width);
  }
}

void GetFrequencies_SpectrumReal(double frequencyStep, int32_t points, int32_t binConstant, int32_t bandCount,
                                 double* frequencies) {
  // This overwrites the shared table that Compress built, using the caller's points and bin
  // constant.
  ComputeCompression_SpectrumReal(points, binConstant);
  if (bandCount <= 0) return;
  frequencies[0] = 0;
  int32_t c = 0;
  for (int32_t i = 1; i < bandCount && i < kBands_SpectrumReal; ++i) {
    const int32_t d = c + ComprFactors_SpectrumReal[i];
    // c counts the bins of bands 1 to i−1, so band i covers bins c+1 to d; e.g. c 9 and d 11 give
    // bin 20/2+1 = 11.
    frequencies[i] = frequencyStep * ((c + d) / 2 + 1);
    c = d;
  }
}
