// The HF compensation calibration's arithmetic: the compression of a half
// period, the DAC values of model amplitudes and back, the clipping into the
// range block, the low-pass over compressed points, the amplitude limits,
// and the search grid's best point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "y5test/Y5CalHF.h"

namespace {

TEST(CalHF, TheCompressionDoublesItsLengthsUpToTheHalfPeriod) {
  struct Case {
    int32_t first, count, lastEnd;
    std::vector<int32_t> lengths;  // the first ones
  };
  const Case cases[] = {
      {2, 24, 512, {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 32}},
      {4, 22, 450, {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const Compression_Y5CalHF k = SetCompression_Y5CalHF(c.first, kHalfPeriod_Y5CalHF);
    ASSERT_EQ(k.count, c.count);
    EXPECT_EQ(k.start[0], c.first);
    for (size_t i = 0; i < c.lengths.size(); ++i) EXPECT_EQ(k.length[i], c.lengths[i]) << i;
    // Each point starts where the one before ended.
    for (int32_t i = 1; i < k.count; ++i) EXPECT_EQ(k.start[i], k.start[i - 1] + k.length[i - 1]) << i;
    EXPECT_EQ(k.start[k.count - 1] + k.length[k.count - 1], c.lastEnd);
  }
}

// Amplitudes and time constants to DACs and back: the range bits follow the
// time constants, and the decoded values are those the DACs really give.
TEST(CalHF, ModelAmplitudesMapToTheDacsAndBack) {
  struct Case {
    std::array<float, 4> a;
    double fast, slow;
    uint16_t bits;
  };
  const Case cases[] = {
      {{1.0f, 1.0f, 0.1f, 0.05f}, 100e-6, 2e-3, 3},
      {{0.8f, 1.1f, -0.05f, 0.02f}, 20e-6, 0.5e-3, 0},
      {{1.2f, 1.1f, 0.0f, 0.0f}, 58e-6, 1e-3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fast);
    Y5ScaleRange block;
    block.RangeSwitches = 0xF0;
    Params_Y5CalHF p = AssignParams_Y5CalHF(c.a, c.fast, c.slow, block);
    EXPECT_EQ(block.RangeSwitches, 0xF0 | c.bits);
    EXPECT_EQ(ClipIntoBlock_Y5CalHF(p, 6, block), 0);
    const Decoded_Y5CalHF d = DecodeTaus_Y5CalHF(block, 1);
    EXPECT_NEAR(d.gain, c.a[0] * 2048 / 4095, 0.002 * c.a[0]) << "HF-comp / gain trim";
    EXPECT_NEAR(d.tau1, c.fast * 256 / 255, 0.02 * c.fast);
    EXPECT_NEAR(d.tau2, c.slow * 256 / 255, 0.02 * c.slow);
    // The amplitude DAC counts 3 per unit and tau DAC step, the decoding
    // 0.3: nine tenths of the amplitude come back.
    EXPECT_NEAR(d.amp1, 0.9 * c.a[2], 0.02);
    EXPECT_NEAR(d.amp2, 0.9 * c.a[3], 0.02);
  }
}

TEST(CalHF, ValuesOutsideTheirDacsAreHeldAndCounted) {
  Y5ScaleRange block;
  block.TSlowDac1 = 77;
  Params_Y5CalHF p = {5000, -3, 300, 12.7f, std::nanf(""), 200};
  EXPECT_EQ(ClipIntoBlock_Y5CalHF(p, 5, block), 4);
  EXPECT_EQ(block.HFCompDac, 4095);
  EXPECT_EQ(block.GainTrimDac, 0);
  EXPECT_EQ(block.TFastDac2, 255);
  EXPECT_EQ(block.TSlowDac2, 12);
  EXPECT_EQ(block.TFastDac1, 0);
  EXPECT_EQ(block.TSlowDac1, 77) << "five values leave the slow time constant";
  // Two values touch only the main component and the gain.
  Params_Y5CalHF q = {100, 200, 1, 1, 1, 1};
  EXPECT_EQ(ClipIntoBlock_Y5CalHF(q, 2, block), 0);
  EXPECT_EQ(block.HFCompDac, 100);
  EXPECT_EQ(block.TFastDac2, 255);
}

// A constant passes the low-pass unchanged once settled; the first point
// starts from the inverted end of the half period.
TEST(CalHF, TheLowPassSettlesOnItsInput) {
  const Compression_Y5CalHF c = SetCompression_Y5CalHF(2, kHalfPeriod_Y5CalHF);
  std::vector<float> x(static_cast<size_t>(c.count), 1.0f), y(x.size());
  LowPass_Y5CalHF(20e-6, 20e-6, c, x.data(), y.data());
  const double b0 = std::exp(-1.0);
  EXPECT_NEAR(y[0], (1 - b0) - b0, 1e-6);
  EXPECT_NEAR(y.back(), 1.0, 1e-6);
  for (int32_t i = 1; i < c.count; ++i) EXPECT_GE(y[i], y[i - 1]) << i;
}

TEST(CalHF, AmplitudesAreHeldToWhatTheirDacsGive) {
  struct Case {
    double fast, slow;
    float a2, a3, want2, want3;
  };
  const Case cases[] = {
      {100e-6, 2e-3, 0.1f, 0.05f, 0.1f, 0.05f},
      // 148 x 3 x 0.5 is past the offset's band: held to one tau value.
      {100e-6, 2e-3, 0.5f, -0.5f, 1.0f / 3, -1.0f / 3},
  };
  for (const Case& c : cases) {
    float a2 = c.a2, a3 = c.a3;
    LimitAmplitudes_Y5CalHF(c.fast, c.slow, a2, a3);
    EXPECT_NEAR(a2, c.want2, 1e-5) << c.a2;
    EXPECT_NEAR(a3, c.want3, 1e-5) << c.a3;
  }
}

TEST(CalHF, TheGridEndsAtItsHighestIndices) {
  EXPECT_EQ(HighestFast_Y5CalHF(kCoarseStep_Y5CalHF), 9);
  EXPECT_EQ(HighestSlow_Y5CalHF(kCoarseStep_Y5CalHF), 9);
  EXPECT_EQ(HighestFast_Y5CalHF(kFineStep_Y5CalHF), 18);
  EXPECT_EQ(HighestSlow_Y5CalHF(kFineStep_Y5CalHF), 19);
  EXPECT_NEAR(FastTau_Y5CalHF(18, kFineStep_Y5CalHF), 555e-6, 5e-6);
  EXPECT_NEAR(SlowTau_Y5CalHF(19, kFineStep_Y5CalHF), 8.3e-3, 0.1e-3);
}

// The best point is inside only when its neighbours were evaluated; those
// whose fast time constant is not below the slow one never count as
// missing, and the grid's edge clamps the neighbourhood.
TEST(CalHF, TheBestPointIsInsideWhenItsNeighboursWereEvaluated) {
  const double step = kFineStep_Y5CalHF;
  ErrorMatrix_Y5CalHF m{};
  int32_t i = -1, j = -1;
  EXPECT_FALSE(BestIsInside_Y5CalHF(m, step, i, j));
  for (int32_t a = 4; a <= 6; ++a)
    for (int32_t b = 4; b <= 6; ++b) m[a][b] = 0.05f;
  m[5][5] = 0.01f;
  EXPECT_TRUE(BestIsInside_Y5CalHF(m, step, i, j));
  EXPECT_EQ(i, 5);
  EXPECT_EQ(j, 5);
  // A better point at the edge of the evaluated region is not inside.
  m[6][6] = 0.005f;
  EXPECT_FALSE(BestIsInside_Y5CalHF(m, step, i, j));
  EXPECT_EQ(i, 6);
  EXPECT_EQ(j, 6);
  // At the grid's corner the neighbourhood is clamped.
  ErrorMatrix_Y5CalHF corner{};
  corner[0][0] = 0.02f;
  corner[1][0] = 0.03f;
  corner[0][1] = 0.03f;
  corner[1][1] = 0.03f;
  EXPECT_TRUE(BestIsInside_Y5CalHF(corner, step, i, j));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(j, 0);
  // Fast 17 (444 us) and slow 7 (572 us): the neighbour fast 18 (555 us)
  // with slow 6 (458 us) is never evaluated and not missed; any other is.
  ErrorMatrix_Y5CalHF high{};
  for (int32_t a = 16; a <= 18; ++a)
    for (int32_t b = 6; b <= 8; ++b) high[a][b] = 0.04f;
  high[18][6] = 0;
  high[17][7] = 0.01f;
  EXPECT_TRUE(BestIsInside_Y5CalHF(high, step, i, j));
  high[16][6] = 0;
  EXPECT_FALSE(BestIsInside_Y5CalHF(high, step, i, j));
}

// A probe planted with a fast and a slow exponential: its reference rows
// are such that the main component, corrected by the planted pair, is the
// ideal response exactly. The scan over the coarse grid finds the pair, and
// a scan of the fine grid around it finds it within one step.
References_Y5CalHF PlantedProbe(double fastTau, double slowTau) {
  References_Y5CalHF r;
  r.compression = SetCompression_Y5CalHF(2, kHalfPeriod_Y5CalHF);
  r.dt = 20e-6;
  const int32_t n = r.compression.count;
  // M b = 1 with M = I + 0.3 L(fast) + 0.1 L(slow), the low-passes linear.
  std::vector<std::vector<double>> m(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n) + 1, 0));
  for (int32_t k = 0; k < n; ++k) {
    std::vector<float> unit(static_cast<size_t>(n), 0.0f), f(unit.size()), g(unit.size());
    unit[static_cast<size_t>(k)] = 1;
    LowPass_Y5CalHF(fastTau, r.dt, r.compression, unit.data(), f.data());
    LowPass_Y5CalHF(slowTau, r.dt, r.compression, unit.data(), g.data());
    for (int32_t i = 0; i < n; ++i) m[i][k] = (i == k ? 1.0 : 0.0) + 0.3 * f[i] + 0.1 * g[i];
  }
  for (int32_t i = 0; i < n; ++i) m[i][n] = 1;
  for (int32_t c = 0; c < n; ++c) {
    int32_t pivot = c;
    for (int32_t i = c + 1; i < n; ++i)
      if (std::abs(m[i][c]) > std::abs(m[pivot][c])) pivot = i;
    std::swap(m[c], m[pivot]);
    for (int32_t i = 0; i < n; ++i) {
      if (i == c) continue;
      const double f = m[i][c] / m[c][c];
      for (int32_t k = c; k <= n; ++k) m[i][k] -= f * m[c][k];
    }
  }
  // Both rows are the main component but for a wave that the default
  // amplitudes weigh out.
  for (int32_t i = 0; i < n; ++i) {
    const double b = m[i][n] / m[i][i], e = 0.05 * std::sin(i);
    r.off[static_cast<size_t>(i)] = float(b + e);
    r.on[static_cast<size_t>(i)] = float(b - e);
  }
  EXPECT_TRUE(SetDefaultAmplitudes_Y5CalHF(r));
  return r;
}

TEST(CalHF, TheModelSearchFindsThePlantedPair) {
  const struct {
    int32_t fast, slow;
  } planted[] = {{4, 5}, {2, 7}};
  for (const auto& p : planted) {
    SCOPED_TRACE(testing::Message() << p.fast << " " << p.slow);
    const References_Y5CalHF r =
        PlantedProbe(FastTau_Y5CalHF(p.fast, kCoarseStep_Y5CalHF), SlowTau_Y5CalHF(p.slow, kCoarseStep_Y5CalHF));
    ErrorMatrix_Y5CalHF coarse{};
    ScanRegion_Y5CalHF(r, kCoarseStep_Y5CalHF, 0, 9, 0, 9, coarse);
    int32_t i = -1, j = -1;
    BestIsInside_Y5CalHF(coarse, kCoarseStep_Y5CalHF, i, j);
    EXPECT_EQ(i, p.fast);
    EXPECT_EQ(j, p.slow);
    // The fine grid around it, moved on until its best point is inside.
    ErrorMatrix_Y5CalHF fine{};
    ScanRegion_Y5CalHF(r, kFineStep_Y5CalHF, 2 * i - 2, 2 * i + 1, 2 * j - 2, 2 * j + 1, fine);
    int32_t passes = 0;
    while (!BestIsInside_Y5CalHF(fine, kFineStep_Y5CalHF, i, j) && ++passes < 10)
      ScanRegion_Y5CalHF(r, kFineStep_Y5CalHF, i - 1, i + 1, j - 1, j + 1, fine);
    EXPECT_LT(passes, 10);
    EXPECT_LE(std::abs(i - 2 * p.fast), 1);
    EXPECT_LE(std::abs(j - 2 * p.slow), 1);
    std::array<float, 4> a{};
    EXPECT_LT(EvaluateModel_Y5CalHF(r, FastTau_Y5CalHF(i, kFineStep_Y5CalHF), SlowTau_Y5CalHF(j, kFineStep_Y5CalHF), a),
              0.01);
    EXPECT_NEAR(a[2], 0.3, 0.05);
    EXPECT_NEAR(a[3], 0.1, 0.05);
  }
}

}  // namespace
