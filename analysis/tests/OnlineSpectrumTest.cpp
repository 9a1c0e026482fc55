/*
 * Tests the spectrum of a trace's samples. The block length is a power of two taken from the
 * sample count and capped at 1024, and each call returns half a block of points. The frequency
 * axis gives log10 of k/(block·dt) for k from 1 upward. The density gives log10 of the one-sided
 * power and is checked against a reference run.
 */
#include "analysis/OnlineSpectrum.h"
#include "analysis/tests/AnalysisReference.h"

#include <cmath>
#include <random>

namespace {

TEST(OnlineSpectrum, BlockSizeAndPointsFollowTheSampleCount) {
  struct Case {
    int32_t n, block, points;
  };
  // For example, 700 samples give a block of 512 and 256 points, and 3000 stay at a block of 1024.
  // Fifteen samples still name a block of 8 but yield 0 points, so fewer than 16 samples make no
  // spectrum.
  const Case cases[] = {{15, 8, 0}, {16, 16, 8}, {31, 16, 8}, {700, 512, 256}, {1023, 512, 256},
                        {1024, 1024, 512}, {1500, 1024, 512}, {3000, 1024, 512}};
  std::vector<float> samples(3000, 1.0f);
  double out[MaxOutput_OnlineSpectrum];
  for (const Case& c : cases) {
    EXPECT_EQ(GetInputPointsPerSpectrum_OnlineSpectrum(c.n), c.block) << c.n;
    EXPECT_EQ(ComputeDensity_OnlineSpectrum(out, samples.data(), c.n, 1e-4), c.points) << c.n;
    EXPECT_EQ(ComputeFrequency_OnlineSpectrum(out, samples.data(), c.n, 1e-4), c.points) << c.n;
  }
}

TEST(OnlineSpectrum, FrequencyAxisOfATenKilohertzTrace) {
  double out[MaxOutput_OnlineSpectrum];
  // The samples may be null here because the axis depends only on n and dt. 5000 samples at 1e-4
  // use a 1024 block: the first point is 1/(1024·1e-4) = 9.765625 Hz and point 511 is 512/0.1024 =
  // 5000 Hz.
  ASSERT_EQ(ComputeFrequency_OnlineSpectrum(out, nullptr, 5000, 1e-4), 512);
  EXPECT_NEAR(out[0], std::log10(9.765625), 1e-12);
  EXPECT_NEAR(out[511], std::log10(5000.0), 1e-12);
  ASSERT_EQ(ComputeFrequency_OnlineSpectrum(out, nullptr, 16, 1e-3), 8);
  EXPECT_NEAR(out[0], std::log10(1.0 / (16 * 1e-3)), 1e-12);
  EXPECT_NEAR(out[7], std::log10(8.0 / (16 * 1e-3)), 1e-12);
}

TEST(OnlineSpectrum, RefusesWhatCannotMakeASpectrum) {
  std::vector<float> samples(64, 1.0f);
  double out[MaxOutput_OnlineSpectrum];
  // A null output, null samples, or a dt of zero or NaN each give 0 points.
  EXPECT_EQ(ComputeDensity_OnlineSpectrum(nullptr, samples.data(), 64, 1e-4), 0);
  EXPECT_EQ(ComputeDensity_OnlineSpectrum(out, nullptr, 64, 1e-4), 0);
  EXPECT_EQ(ComputeDensity_OnlineSpectrum(out, samples.data(), 64, 0.0), 0);
  EXPECT_EQ(ComputeDensity_OnlineSpectrum(out, samples.data(), 64, std::nan("")), 0);
  // A constant trace has no power outside bin 0: minus infinity everywhere.
  ASSERT_EQ(ComputeDensity_OnlineSpectrum(out, samples.data(), 64, 1e-4), 32);
  for (int k = 0; k < 32; ++k) EXPECT_TRUE(std::isinf(out[k]) && out[k] < 0) << k;
}

TEST(OnlineSpectrum, SineAtABinShowsItsPowerAtThePointBefore) {
  const int j = 37;
  std::vector<float> samples(1024);
  for (int i = 0; i < 1024; ++i) samples[i] = static_cast<float>(std::sin(2 * M_PI * j * i / 1024.0));
  double density[MaxOutput_OnlineSpectrum], frequency[MaxOutput_OnlineSpectrum];
  ASSERT_EQ(ComputeDensity_OnlineSpectrum(density, samples.data(), 1024, 1e-4), 512);
  ASSERT_EQ(ComputeFrequency_OnlineSpectrum(frequency, samples.data(), 1024, 1e-4), 512);
  int peak = 0;
  for (int k = 1; k < 512; ++k) {
    if (density[k] > density[peak]) peak = k;
  }
  // Output index k holds bin k+1 and bin 0 is left out, so the sine at bin 37 peaks at index 36.
  EXPECT_EQ(peak, j - 1);
  EXPECT_NEAR(frequency[peak], std::log10(j / (1024 * 1e-4)), 1e-12);
  // Unit amplitude sine: one-sided power 2·(N/2)²·dt/N = N·dt/2.
  EXPECT_NEAR(density[peak], std::log10(1024 * 1e-4 / 2), 1e-5);
}

TEST(OnlineSpectrum, AgreesWithNumpyOnNoiseOverSeveralBlocks) {
  ReferenceFolder ref;
  // The fixed seed keeps the noise, and so the comparison, the same on every run.
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 1e-9f);
  for (int32_t n : {16, 700, 3000, 5000}) {
    std::vector<float> samples(n);
    for (int i = 0; i < n; ++i) samples[i] = noise(rng) + 2e-9f * static_cast<float>(std::sin(i * 0.3));
    double density[MaxOutput_OnlineSpectrum], frequency[MaxOutput_OnlineSpectrum];
    const int32_t points = ComputeDensity_OnlineSpectrum(density, samples.data(), n, 2e-5);
    ASSERT_EQ(ComputeFrequency_OnlineSpectrum(frequency, samples.data(), n, 2e-5), points);
    const std::vector<double> expected = ref.Run("spectrum", samples, "2e-5");
    // The reference returns all frequencies first, then all densities, which is why the density
    // for point k is read at points + k.
    ASSERT_EQ(expected.size(), 2u * static_cast<size_t>(points)) << n;
    for (int32_t k = 0; k < points; ++k) {
      EXPECT_NEAR(frequency[k], expected[k], 1e-9) << n << " " << k;
      EXPECT_NEAR(density[k], expected[points + k], 1e-6) << n << " " << k;
    }
  }
}

}  // namespace
