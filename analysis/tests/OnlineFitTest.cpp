/*
 * Compares the online analysis numeric routines with NumPy results from ReferenceFolder and with
 * hand-built traces whose answers can be worked out by hand. Trace builds reproducible noisy peaks
 * on a drifting baseline, optionally with NaN gaps, and the same samples go to both the routine
 * and the reference. Each routine is also held to its edge cases: all-invalid input, zero length,
 * null pointers, unknown kinds, and windows clipped at the ends of a trace. The last group
 * evaluates trace equations sample by sample, in place, and checks parser errors and the
 * constant-only call.
 */
#include "analysis/OnlineFit.h"
#include "analysis/tests/AnalysisReference.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// A quiet NaN marks an invalid sample.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// A noisy trace with a peak of the given sign and width on a drifting
// baseline, some samples invalid.
std::vector<float> Trace(int32_t n, double peak, double centre, double width, uint32_t seed, bool gaps) {
  std::mt19937 rng(seed);
  // The noise is 2% of |peak|, so tolerances relative to the peak hold at any amplitude.
  std::normal_distribution<double> noise(0.0, 0.02 * std::fabs(peak));
  std::vector<float> y(n);
  for (int32_t i = 0; i < n; ++i) {
    const double x = (i - centre) / width;
    // A Gaussian peak plus a linear drift rising to 10% of the peak by the end. At i = centre the
    // peak term equals peak.
    y[i] = static_cast<float>(0.1 * peak * i / n + peak * std::exp(-x * x) + noise(rng));
  }
  if (gaps) {
    // Every 97th sample from 3 on becomes NaN: 3, 100, 197, and so on.
    for (int32_t i = 3; i < n; i += 97) y[i] = kNaNf;
  }
  return y;
}

TEST(OnlineFit, MeanSkipsInvalidSamplesAndAgreesWithNumpy) {
  ReferenceFolder ref;
  const std::vector<float> y = Trace(5001, 3e-9, 2000, 300, 1, true);
  const std::vector<double> expected = ref.Run("mean", y);
  ASSERT_EQ(expected.size(), 1u);
  // The tolerance is relative to the 3e-9 amplitude, plus a tiny absolute floor.
  EXPECT_NEAR(ComputeMean_OnlineFit(y.data(), 5001), expected[0], 1e-12 * 3e-9 + 1e-22);

  const float onlyNaN[] = {kNaNf, kNaNf, kNaNf};
  // A mean over no valid sample, over zero length or from a null pointer is NaN.
  EXPECT_TRUE(std::isnan(ComputeMean_OnlineFit(onlyNaN, 3)));
  EXPECT_TRUE(std::isnan(ComputeMean_OnlineFit(y.data(), 0)));
  EXPECT_TRUE(std::isnan(ComputeMean_OnlineFit(nullptr, 5)));
  const float mixed[] = {1.0f, kNaNf, 3.0f, std::numeric_limits<float>::infinity()};
  // NaN and infinity are both skipped, giving (1 + 3) / 2 = 2.
  EXPECT_DOUBLE_EQ(ComputeMean_OnlineFit(mixed, 4), 2.0);
}

TEST(OnlineFit, ChargesAgreeWithNumpy) {
  ReferenceFolder ref;
  std::vector<float> y = Trace(20000, 1e-9, 5000, 800, 2, true);
  // The second half is shifted down so both integrals have area to measure.
  for (int32_t i = 10000; i < 20000; ++i) y[i] -= 1.5e-9f;
  const std::vector<double> expected = ref.Run("charges", y);
  ASSERT_EQ(expected.size(), 2u);
  // Each integral must match within 1e-10 of its reference value.
  EXPECT_NEAR(ComputeAnodicIntegral_OnlineFit(y.data(), 20000), expected[0], 1e-10 * expected[0]);
  EXPECT_NEAR(ComputeCathodicIntegral_OnlineFit(y.data(), 20000), expected[1], 1e-10 * expected[1]);
}

TEST(OnlineFit, ExtremaWithAndWithoutFitAgreeWithNumpy) {
  ReferenceFolder ref;
  struct Case {
    double peak, centre, width;
    int32_t n, segmentPoints;
    ExtremumChoice choice;
    const char* name;
  };
  // Cases include segmentPoints larger than n (4000 for 2000 samples) and peaks two samples from
  // either end, which clip the fit window.
  const Case cases[] = {
      {2.0, 700, 60, 2000, 2000, ExtremumChoice::Maximum, "max"},
      {-2.0, 300, 8, 600, 60, ExtremumChoice::Minimum, "min"},
      {-2.0, 1200, 100, 2000, 4000, ExtremumChoice::Larger, "larger"},
      {3.0, 2, 30, 500, 500, ExtremumChoice::Larger, "larger"},    // window clipped at the start
      {3.0, 498, 30, 500, 500, ExtremumChoice::Maximum, "max"},    // and at the end
  };
  for (const Case& c : cases) {
    const std::vector<float> y = Trace(c.n, c.peak, c.centre, c.width, 3, false);
    for (bool fit : {false, true}) {
      double value = 0, index = 0;
      // value and index are outputs. With fit the index can be fractional.
      ComputeExtrema_OnlineFit(c.choice, fit, y.data(), c.n, c.segmentPoints, value, index);
      const std::vector<double> expected =
          ref.Run("extremum", y, std::string(c.name) + (fit ? " 1 " : " 0 ") + std::to_string(c.segmentPoints));
      ASSERT_EQ(expected.size(), 2u);
      EXPECT_NEAR(value, expected[0], 1e-5 * std::fabs(c.peak)) << c.centre << " fit " << fit;
      // Without a fit the index must match exactly; with a fit it must match within 0.02 samples.
      EXPECT_NEAR(index, expected[1], fit ? 0.02 : 0.0) << c.centre << " fit " << fit;
    }
  }
}

TEST(OnlineFit, ExtremaEdgeCases) {
  double value = 0, index = 0;
  const float onlyNaN[] = {kNaNf, kNaNf};
  // Two NaN samples give no extremum: the call returns false, value is NaN and index is 0.
  EXPECT_FALSE(ComputeExtrema_OnlineFit(ExtremumChoice::Larger, false, onlyNaN, 2, 2, value, index));
  EXPECT_TRUE(std::isnan(value));
  EXPECT_EQ(index, 0.0);

  // Equal magnitudes report the maximum, raw and fitted.
  std::vector<float> symmetric(40, 0.0f);
  for (int i = 0; i < 5; ++i) {
    // Builds a V-shaped trough down to -2 at sample 10 and a mirrored peak up to 2 at sample 30,
    // equal in magnitude.
    symmetric[5 + i] = symmetric[15 - i] = -0.4f * i;
    symmetric[25 + i] = symmetric[35 - i] = 0.4f * i;
  }
  symmetric[10] = -2.0f;
  symmetric[30] = 2.0f;
  for (bool fit : {false, true}) {
    ASSERT_TRUE(ComputeExtrema_OnlineFit(ExtremumChoice::Larger, fit, symmetric.data(), 40, 40, value, index));
    EXPECT_GT(value, 0.0) << fit;
    // With equal magnitudes, Larger picks the positive peak near sample 30.
    EXPECT_NEAR(index, 30.0, 0.5) << fit;
  }

  // A straight line: the fitted maximum and minimum are its end points.
  std::vector<float> line(200);
  for (int i = 0; i < 200; ++i) line[i] = 0.5f + 0.01f * i;
  // On a straight line the fitted maximum lands on the last sample: index 199, value 0.5 + 0.01 *
  // 199 = 2.49.
  ASSERT_TRUE(ComputeExtrema_OnlineFit(ExtremumChoice::Maximum, true, line.data(), 200, 200, value, index));
  EXPECT_NEAR(value, 0.5 + 0.01 * 199, 1e-5);
  EXPECT_NEAR(index, 199.0, 1e-9);
  ASSERT_TRUE(ComputeExtrema_OnlineFit(ExtremumChoice::Minimum, true, line.data(), 200, 200, value, index));
  EXPECT_NEAR(value, 0.5, 1e-5);
  EXPECT_NEAR(index, 0.0, 1e-9);
}

TEST(OnlineFit, BaselineCorrectionRemovesTheLineThroughTheEnds) {
  for (int32_t n : {20, 70, 500}) {
    std::vector<float> ramp(n), out(n);
    for (int32_t i = 0; i < n; ++i) ramp[i] = static_cast<float>(-1.0 + 3.0 * i / (n - 1));
    ASSERT_TRUE(MakeBaselineCorrectedTrace_OnlineFit(ramp.data(), n, out.data()));
    // The end means sit (w - 1) / 2 samples inside the range: the ramp is
    // left within that many sample steps of 0, growing evenly from -s to s.
    const int32_t w = n < 50 ? 1 : n < 100 ? 3 : 5;
    // For n = 500, w = 5: s = 3 / 499 * 2, about 0.012.
    const double s = 3.0 / (n - 1) * (w - 1) / 2;
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(out[i], s * (2.0 * i / (n - 1) - 1.0), 1e-6) << n << " " << i;
  }
  ReferenceFolder ref;
  const std::vector<float> y = Trace(3000, 1.0, 1000, 50, 4, false);
  std::vector<float> out(3000);
  ASSERT_TRUE(MakeBaselineCorrectedTrace_OnlineFit(y.data(), 3000, out.data()));
  const std::vector<double> expected = ref.Run("baseline", y);
  ASSERT_EQ(expected.size(), 3000u);
  for (int i = 0; i < 3000; i += 37) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
  const float one[] = {1.0f};
  // A single sample has no two ends to draw a line through, so it is refused.
  EXPECT_FALSE(MakeBaselineCorrectedTrace_OnlineFit(one, 1, out.data()));
}

TEST(OnlineFit, ThresholdCrossingsAgreeWithNumpy) {
  ReferenceFolder ref;
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 0.05);
  std::vector<float> y(6000);
  for (int i = 0; i < 6000; ++i) y[i] = static_cast<float>(std::sin(i * 2 * M_PI / 1500.0) + noise(rng));
  // Every 301st sample from 11 on becomes NaN.
  for (int i = 11; i < 6000; i += 301) y[i] = kNaNf;
  struct Case {
    double level;
    int32_t w;
    uint8_t kind;
  };
  // Cases vary the level, the window w and kind 0, 1 or 2. A level of 2.0 lies above the unit
  // sine, so that case has no crossing.
  const Case cases[] = {{0.3, 1, 0}, {0.3, 5, 0}, {-0.5, 1, 1}, {-0.5, 7, 1}, {0.5, 3, 2}, {0.5, 50, 2}, {2.0, 1, 0}};
  for (const Case& c : cases) {
    const std::string args = std::to_string(c.level) + " " + std::to_string(c.w) + " " + std::to_string(c.kind);
    const std::vector<double> first = ref.Run("crossing", y, args);
    const std::vector<double> count = ref.Run("count", y, args);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_NEAR(FindThresholdCrossing_OnlineFit(c.level, y.data(), 6000, c.w, c.kind), first[0], 1e-6) << args;
    // Both the first crossing's position and the crossing count are compared with the reference.
    EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(c.level, y.data(), 6000, c.w, c.kind), count[0]) << args;
  }
}

TEST(OnlineFit, ThresholdCrossingEdgeCases) {
  // A sine of four periods crosses upward four times; samples exactly at the
  // level at the start are passed over first.
  std::vector<float> sine(4000);
  for (int i = 0; i < 4000; ++i) sine[i] = static_cast<float>(std::sin(i * 2 * M_PI / 1000.0 + 0.1));
  EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(0.0, sine.data(), 4000, 1, 1), 4);
  const float flatStart[] = {0, 0, 0, 1, -1, 1, -1};
  // After the leading samples at the level, 1, -1, 1, -1 change sign three times, and three
  // crossings are expected.
  EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(0.0, flatStart, 7, 1, 0), 3);
  // Level 0.5 lies between sample 2 (value 0) and sample 3 (value 1), so the crossing is
  // interpolated halfway, at 2.5.
  EXPECT_NEAR(FindThresholdCrossing_OnlineFit(0.5, flatStart, 7, 1, 0), 2.5, 1e-12);
  // No crossing: n + 1; unknown kind: -1; only the level: -1 and count 0.
  EXPECT_EQ(FindThresholdCrossing_OnlineFit(5.0, sine.data(), 4000, 1, 0), 4001.0);
  EXPECT_EQ(FindThresholdCrossing_OnlineFit(0.0, sine.data(), 4000, 1, 3), -1.0);
  EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(0.0, sine.data(), 4000, 1, 3), -1);
  const float level[] = {2, 2, 2};
  EXPECT_EQ(FindThresholdCrossing_OnlineFit(2.0, level, 3, 1, 0), -1.0);
  EXPECT_EQ(ComputeThresholdCrossings_OnlineFit(2.0, level, 3, 1, 0), 0);
  // The coarse pass must not step over a crossing in the last window.
  std::vector<float> late(1000, 0.0f);
  for (int i = 995; i < 1000; ++i) late[i] = 1.0f;
  // The only rise is between samples 994 and 995, inside the final window of 4. A result below
  // 1000 shows it was found.
  EXPECT_LT(FindThresholdCrossing_OnlineFit(0.5, late.data(), 1000, 4, 1), 1000.0);
}

TEST(OnlineFit, InterpolationStaysInsideTheSamples) {
  const float y[] = {0, 10, 20, 30, 40};
  // Linear between samples 1 and 2: 10 + 0.25 * 10 = 12.5.
  EXPECT_DOUBLE_EQ(InterpolateAt_OnlineFit(y, 5, 1.25, 1), 12.5);
  // The last sample itself is a valid position.
  EXPECT_DOUBLE_EQ(InterpolateAt_OnlineFit(y, 5, 4.0, 1), 40.0);
  EXPECT_DOUBLE_EQ(InterpolateAt_OnlineFit(y, 5, 2.5, 3), 25.0);
  // Positions before 0 or past n - 1 give NaN, whatever the last argument.
  EXPECT_TRUE(std::isnan(InterpolateAt_OnlineFit(y, 5, -0.5, 1)));
  EXPECT_TRUE(std::isnan(InterpolateAt_OnlineFit(y, 5, 4.5, 1)));
  EXPECT_TRUE(std::isnan(InterpolateAt_OnlineFit(y, 5, 1e9, 3)));
}

TEST(OnlineFit, ActionPotentialOfATriangle) {
  // Rises by 1 per sample to 10 at sample 10, falls by 0.5 per sample.
  std::vector<float> a(31);
  for (int i = 0; i <= 10; ++i) a[i] = static_cast<float>(i);
  for (int i = 11; i <= 30; ++i) a[i] = static_cast<float>(10 - (i - 10) * 0.5);
  // The expected times fit 1e-3 per sample and an offset of 5 samples. For example, the 0.2 point
  // (value 2) at sample 2 gives riseDelay (2 + 5) * 1e-3 = 7e-3, and rising from 2 to 8 takes 6
  // samples, or 6e-3.
  const ActionPotentialValues v = ActionPotential_OnlineFit(a.data(), 31, 0.2, 1e-3, 5);
  EXPECT_DOUBLE_EQ(v.amplitude, 10.0);
  EXPECT_NEAR(v.timeToMax, 15e-3, 1e-12);
  EXPECT_DOUBLE_EQ(v.repolAmplitude, 0.0);
  EXPECT_NEAR(v.timeToMin, 35e-3, 1e-12);
  EXPECT_NEAR(v.riseTime, 6e-3, 1e-12);
  EXPECT_NEAR(v.upSlope, 6.0 / 6e-3, 1e-6);
  EXPECT_NEAR(v.riseDelay, 7e-3, 1e-12);
  EXPECT_NEAR(v.decayDelay, 19e-3, 1e-12);
  EXPECT_NEAR(v.decayTau, 6e-3, 1e-12);
  EXPECT_NEAR(v.decayTime, 12e-3, 1e-12);
  EXPECT_NEAR(v.downSlope, -6.0 / 12e-3, 1e-6);

  // A decay that jumps from above half to below the low level between two
  // samples has no tau; a window that never falls back has no decay.
  const float jump[] = {0, 5, 10, 9, 1, 0};
  // Between samples 3 (value 9) and 4 (value 1) the trace drops from above half the amplitude to
  // below 0.2 of it. Tau is then NaN, but the decay time is still found.
  const ActionPotentialValues w = ActionPotential_OnlineFit(jump, 6, 0.2, 1.0, 0);
  EXPECT_TRUE(std::isnan(w.decayTau));
  EXPECT_FALSE(std::isnan(w.decayTime));
  const float rising[] = {0, 1, 2, 3, 4};
  // A window that only rises never decays, so all decay values are NaN. With zero samples even the
  // amplitude is NaN.
  const ActionPotentialValues r = ActionPotential_OnlineFit(rising, 5, 0.2, 1.0, 0);
  EXPECT_TRUE(std::isnan(r.decayDelay) && std::isnan(r.decayTime) && std::isnan(r.decayTau));
  EXPECT_TRUE(std::isnan(ActionPotential_OnlineFit(rising, 0, 0.2, 1.0, 0).amplitude));
}

}  // namespace

namespace {

TEST(OnlineFitEquation, PerSampleSymbolsAndErrors) {
  struct Case {
    const char* equation;
    std::vector<float> expected;
  };
  // Samples 0, 1, 2, 3 at dt 0.5: y, the running integral Q, the slope dt,
  // the time x from 1.0 and the index I from 10.
  const Case cases[] = {
      {"y", {0, 1, 2, 3}},
      {"Q", {0, 0.25, 1.0, 2.25}},
      {"dt", {0, 2, 2, 2}},
      {"x", {1.0, 1.5, 2.0, 2.5}},
      {"I", {10, 11, 12, 13}},
      {"y*y+1", {1, 2, 5, 10}},
  };
  for (const Case& c : cases) {
    std::vector<float> y = {0, 1, 2, 3};
    char error[128] = {};
    char equation[64] = {};
    std::strncpy(equation, c.equation, sizeof equation - 1);
    // Start x 1.0, step 0.5, 4 samples and start index 10. The call returns the number of samples
    // evaluated and overwrites y in place.
    EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 1.0, 0.5, 4, 10, y.data(), StrRef(equation), nullptr,
                                             StrVar(error)),
              4)
        << c.equation << " " << error;
    // Q is a trapezoid sum, e.g. 0.25 after sample 1, then 0.25 + (1 + 2) / 2 * 0.5 = 1.0.
    EXPECT_EQ(y, c.expected) << c.equation;
  }
  // A parser error: nothing evaluated, the samples as they were, the message.
  std::vector<float> y = {0, 1, 2, 3};
  char error[128] = {};
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 4, 0, y.data(), "y*qq", nullptr, StrVar(error)), 0);
  EXPECT_EQ(y, (std::vector<float>{0, 1, 2, 3}));
  EXPECT_NE(error[0], '\0');
  // Without samples: one constant, or a refusal.
  double constant = 0.0;
  // With no sample pointer and a count of 1, the equation is evaluated once into the optional
  // constant output: 2*3 = 6.
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 1, 0, nullptr, "2*3", nullptr, StrVar(error), &constant),
            1);
  EXPECT_EQ(constant, 6.0);
  // A count of 2 without samples or a constant output is refused, with the message checked below.
  EXPECT_EQ(ComputeTraceEquation_OnlineFit(nullptr, 0.0, 1.0, 2, 0, nullptr, "2*3", nullptr, StrVar(error)), 0);
  EXPECT_STREQ(error, "Equation: calling with illegal parameters");
}

}  // namespace
