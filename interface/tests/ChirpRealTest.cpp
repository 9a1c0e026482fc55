#include "JvtFixture.h"

#include "interface/ADMeasure.h"
#include "interface/ChirpReal.h"

#include "hardware/ModelCell.h"
#include "numerics/FFTReal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

namespace jvttest {
namespace {

// Runs the numpy reference script and returns its numbers.
std::vector<double> Reference(const std::string& arguments) {
  const std::string command =
      std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/interface/tests/chirp_reference.py " + arguments;
  std::vector<double> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char line[128];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    double v = 0.0;
    std::from_chars(line, line + std::strlen(line), v);
    out.push_back(v);
  }
  pclose(pipe);
  return out;
}

class ChirpTest : public JvtTest {
 protected:
  void SetUp() override {
    JvtTest::SetUp();
    InitModule_ADMeasure();
  }

  // A chirp buffer of length n with the chirp built.
  std::vector<float> Chirp(int32_t n) {
    std::vector<float> buffer(static_cast<size_t>(4 * n), 0.0f);
    EXPECT_TRUE(MakeChirp_ChirpReal(n, buffer.data(), 4 * n - 1));
    return buffer;
  }
};

double Wrap(double phase, double low) {
  KeepInBounds_ChirpReal(phase, low);
  return phase;
}

TEST_F(ChirpTest, ChirpMatchesTheNumpyReferenceAndItsFigures) {
  for (int32_t n : {256, 1024}) {
    SCOPED_TRACE(n);
    const std::vector<float> buffer = Chirp(n);
    const float* chirp = buffer.data() + 2 * n;
    const std::vector<double> reference = Reference("chirp " + std::to_string(n));
    ASSERT_EQ(reference.size(), static_cast<size_t>(n));
    double squares = 0.0;
    double peak = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_NEAR(chirp[i], reference[static_cast<size_t>(i)], 2e-6) << i;
      squares += chirp[i] * chirp[i];
      peak = std::max(peak, std::fabs(static_cast<double>(chirp[i])));
    }
    EXPECT_NEAR(std::sqrt(squares / n), std::sqrt((n - 1.0) / (2.0 * n)), 1e-6);
    EXPECT_NEAR(peak, 1.07, 0.02);
  }
  const std::vector<float> buffer = Chirp(256);
  std::vector<float> re(buffer.begin() + 512, buffer.begin() + 768);
  std::vector<float> im(256, 0.0f);
  double squares = 0.0;
  for (float x : re) squares += x * x;
  EXPECT_NEAR(std::sqrt(squares / 256), 0.7057, 5e-5);
  Forward_FFTReal(256, re.data(), im.data());
  EXPECT_NEAR(std::hypot(re[0], im[0]), 0.0, 1e-5);
  for (int32_t k = 1; k < 256; ++k) ASSERT_NEAR(std::hypot(re[k], im[k]), std::sqrt(128.0), 1e-4) << k;
  for (int32_t k = 1; k < 128; ++k) {
    const double phase = std::atan2(im[k], re[k]) * 180.0 / M_PI;
    const double expected = -360.0 * ((k * k) % 256) / 256.0;
    ASSERT_NEAR(Wrap(phase - expected + 180.0, 0.0), 180.0, 0.01) << k;
  }
}

TEST(ChirpBounds, ChirpRefusesABufferTooSmallOrALengthNotAPowerOfTwo) {
  std::vector<float> buffer(1024, 5.0f);
  EXPECT_FALSE(MakeChirp_ChirpReal(256, buffer.data(), 1022));
  EXPECT_FALSE(MakeChirp_ChirpReal(200, buffer.data(), 1023));
  for (float x : buffer) ASSERT_EQ(x, 5.0f);
}

// A response given straight to the transform: amplitude A times the numpy
// reference response of a delay and a first-order low-pass.
struct TransferCase {
  int32_t n;
  double delay;  // samples
  double tau;    // samples
  double low;
};

class TransferTable : public ChirpTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTable, TransformMatchesTheNumpyReference) {
  const TransferCase c = GetParam();
  const int32_t n = c.n;
  std::ostringstream args;
  args.precision(17);
  args << "transfer " << n << ' ' << c.delay << ' ' << c.tau << ' ' << c.low;
  const std::vector<double> reference = Reference(args.str());
  ASSERT_EQ(reference.size(), static_cast<size_t>(n + 2 * (n / 2 - 1)));
  const double amplitude = 1234.5;
  std::vector<float> re(static_cast<size_t>(n));
  std::vector<float> im(static_cast<size_t>(n), 0.0f);
  for (int32_t i = 0; i < n; ++i) re[static_cast<size_t>(i)] = static_cast<float>(amplitude * reference[static_cast<size_t>(i)]);
  std::vector<float> gain(static_cast<size_t>(n), 0.0f);
  std::vector<float> phase(static_cast<size_t>(n), 0.0f);
  ASSERT_TRUE(TransformResponseExt_ChirpReal(n, amplitude, c.low, 0, 0, 1e-5, re.data(), im.data(), gain.data(),
                                             phase.data(), 2));
  for (int32_t k = 1; k < n / 2; ++k) {
    const double g = reference[static_cast<size_t>(n + 2 * (k - 1))];
    const double p = reference[static_cast<size_t>(n + 2 * (k - 1) + 1)];
    ASSERT_NEAR(gain[static_cast<size_t>(k)], g, 2e-4 * g + 1e-6) << k;
    // Phases near the window's edge may land on either side.
    const double d = Wrap(phase[static_cast<size_t>(k)] - p + 180.0, 0.0) - 180.0;
    ASSERT_NEAR(d, 0.0, 0.02) << k;
    ASSERT_GE(phase[static_cast<size_t>(k)], c.low);
    ASSERT_LT(phase[static_cast<size_t>(k)], c.low + 360.0);
  }
}

INSTANTIATE_TEST_SUITE_P(ChirpReal, TransferTable,
                         ::testing::Values(TransferCase{256, 0.0, 0.0, -270.0}, TransferCase{256, 3.0, 0.0, -180.0},
                                           TransferCase{256, 0.0, 4.0, -270.0}, TransferCase{1024, 2.0, 15.0, -90.0}));

// The known vectors without the script: the chirp itself gives the
// staircase correction alone; a delay of d samples turns bin k by -360 k d/n.
TEST_F(ChirpTest, IdealResponseAndDelayGiveTheStaircaseAndDelayTerms) {
  const int32_t n = 256;
  const std::vector<float> buffer = Chirp(n);
  const float* chirp = buffer.data() + 2 * n;
  for (int32_t d : {0, 5}) {
    std::vector<float> re(n), im(n);
    for (int32_t i = 0; i < n; ++i) re[static_cast<size_t>(i)] = 7.0f * chirp[(i - d + n) % n];
    ASSERT_TRUE(TransformResponseExt_ChirpReal(n, 7.0, -270.0, 0, 0, 1e-5, re.data(), im.data(), re.data(),
                                               im.data(), 2));
    for (int32_t k = 1; k < n / 2; ++k) {
      const double x = M_PI * k / n;
      ASSERT_NEAR(re[static_cast<size_t>(k)], x / std::sin(x), 1e-4) << k;
      const double expected = Wrap(180.0 * k / n - 360.0 * k * d / n, -270.0);
      ASSERT_NEAR(Wrap(im[static_cast<size_t>(k)] - expected + 180.0, 0.0), 180.0, 0.02) << d << " " << k;
    }
  }
}

// On the KYV44 the input filter's magnitude counts twice, its phase once.
TEST_F(ChirpTest, KyvInputFilterMagnitudeSquaredPhaseOnce) {
  const int32_t n = 256;
  const double interval = 5e-6;
  const std::vector<float> buffer = Chirp(n);
  GetCorrections_ADMeasure(3, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                           SampleCorrection_ADMeasure);
  std::vector<float> gain[2], phase[2];
  for (InterfaceType type : {InterfaceType::Kyv44, InterfaceType::None}) {
    SetBoardType_JVT(static_cast<int32_t>(type));
    ASSERT_EQ(GetBoardType_JVT(), type);
    const size_t t = type == InterfaceType::Kyv44 ? 0 : 1;
    gain[t].assign(buffer.begin() + 2 * n, buffer.begin() + 3 * n);
    phase[t].assign(static_cast<size_t>(n), 0.0f);
    ASSERT_TRUE(TransformResponseExt_ChirpReal(n, 1.0, -270.0, 0, 0, interval, gain[t].data(), phase[t].data(),
                                               gain[t].data(), phase[t].data(), 2));
  }
  const double phase0 = GetDacToAdcPhase_ADMeasure(0, 0, interval);
  for (int32_t k = 1; k < n / 2; ++k) {
    const double omega = 2.0 * M_PI * k / (interval * n);
    const double gi = TimeConstant_ChirpReal(InputFilterTau_ADMeasure, omega);
    const double go = TimeConstant_ChirpReal(OutputFilterTau_ADMeasure, omega);
    const double x = M_PI * k / n;
    EXPECT_NEAR(gain[1][static_cast<size_t>(k)], x / std::sin(x) / gi / go, 2e-4) << k;
    EXPECT_NEAR(gain[0][static_cast<size_t>(k)], gain[1][static_cast<size_t>(k)] / gi, 2e-4) << k;
    EXPECT_FLOAT_EQ(phase[0][static_cast<size_t>(k)], phase[1][static_cast<size_t>(k)]);
    const double expected = Wrap(180.0 * k / n - omega * phase0 * 180.0 / M_PI +
                                     (std::atan(omega * InputFilterTau_ADMeasure) +
                                      std::atan(omega * OutputFilterTau_ADMeasure)) * 180.0 / M_PI,
                                 -270.0);
    EXPECT_NEAR(Wrap(phase[0][static_cast<size_t>(k)] - expected + 180.0, 0.0), 180.0, 0.02) << k;
  }
}

TEST(ChirpPhase, KeepInBoundsTable) {
  struct Row {
    double phase, low, result;
  };
  const Row rows[] = {{-300.0, -270.0, 60.0}, {90.0, -270.0, -270.0}, {-270.0, -270.0, -270.0},
                      {725.0, -180.0, 5.0},   {-1e6, -90.0, 80.0}};
  for (const Row& r : rows) EXPECT_NEAR(Wrap(r.phase, r.low), r.result, 1e-6) << r.phase;
  EXPECT_TRUE(std::isnan(Wrap(std::numeric_limits<double>::quiet_NaN(), -180.0)));
}

// A phase too large for steps of 360 to change, or not finite at all, must
// not keep the loop turning.
TEST(ChirpPhase, KeepInBoundsEndsOnHugeAndInfinitePhases) {
  const double huge = Wrap(1e30, -180.0);
  EXPECT_GE(huge, -180.0);
  EXPECT_LT(huge, 180.0);
  EXPECT_TRUE(std::isnan(Wrap(std::numeric_limits<double>::infinity(), -180.0)));
  EXPECT_TRUE(std::isnan(Wrap(-std::numeric_limits<double>::infinity(), -180.0)));
}

// A bound so large that adding 360 leaves it as it is has no window: the
// turns must end all the same.
TEST(ChirpPhase, KeepInBoundsEndsOnABoundTooLargeToTurn) {
  for (double low : {1e20, -1e20, 1e300}) {
    EXPECT_TRUE(std::isnan(Wrap(0.0, low))) << low;
    EXPECT_TRUE(std::isnan(Wrap(low, low))) << low;
  }
  // A large bound that still turns keeps its window.
  const double phase = Wrap(0.0, 1e9);
  EXPECT_GE(phase, 1e9);
  EXPECT_LT(phase, 1e9 + 360.0);
}

TEST(ChirpPhase, PolarFormTable) {
  struct Row {
    double re, im, magnitude, phase;
  };
  const Row rows[] = {{1.0, 0.0, 1.0, 0.0},    {0.0, 1.0, 1.0, -270.0}, {-1.0, 0.0, 1.0, -180.0},
                      {0.0, -1.0, 1.0, -90.0}, {1.0, 1.0, std::sqrt(2.0), -315.0}, {1.0, -1.0, std::sqrt(2.0), -45.0}};
  for (const Row& r : rows) {
    double magnitude = 0.0;
    double phase = 123.0;
    ConvertToPolar_ChirpReal(r.re, r.im, magnitude, phase);
    EXPECT_NEAR(magnitude, r.magnitude, 1e-12);
    EXPECT_NEAR(phase, r.phase, 1e-9) << r.re << "," << r.im;
  }
  double magnitude = 1.0;
  double phase = 123.0;
  ConvertToPolar_ChirpReal(0.0, 0.0, magnitude, phase);
  EXPECT_EQ(magnitude, 0.0);
  EXPECT_EQ(phase, 123.0);
}

// A transfer function of chirp length n: gain at 0..n-1, phase at n..2n-1;
// the rest of the buffer (n/2 .. n-1) holds what is not a gain.
std::vector<float> TransferFunction(int32_t n, auto response) {
  std::vector<float> tf(static_cast<size_t>(4 * n), 0.0f);
  for (int32_t k = 0; k <= n / 2; ++k) {
    const auto [gain, phase] = response(k);
    tf[static_cast<size_t>(k)] = static_cast<float>(gain);
    tf[static_cast<size_t>(n + k)] = static_cast<float>(phase);
  }
  for (int32_t k = n / 2 + 1; k < n; ++k) tf[static_cast<size_t>(k)] = 1e6f;
  return tf;
}

TEST(ChirpSearch, RatioOfATransferFunctionWithItselfIsOne) {
  const int32_t n = 256;
  std::vector<float> a = TransferFunction(n, [](int32_t k) { return std::pair{1.0 + k, -3.0 * k}; });
  const std::vector<float> b = a;
  ASSERT_TRUE(TransferFunctionRatio_ChirpReal(n, a.data(), 4 * n - 1, b.data(), 4 * n - 1, -270.0));
  for (int32_t k = 0; k <= n / 2; ++k) {
    EXPECT_EQ(a[static_cast<size_t>(k)], 1.0f);
    EXPECT_EQ(a[static_cast<size_t>(n + k)], 0.0f);
  }
  EXPECT_FALSE(TransferFunctionRatio_ChirpReal(n, a.data(), n + n / 2 - 1, b.data(), 4 * n - 1, -270.0));
}

TEST(ChirpSearch, GainFromFrequencyUsesTheNearestBinOfTheTransferFunction) {
  const int32_t n = 256;
  const std::vector<float> tf = TransferFunction(n, [](int32_t k) { return std::pair{0.5 * k, 0.0}; });
  double gain = -1.0;
  ASSERT_TRUE(FindGainFromFreq_ChirpReal(5e-6, n, tf.data(), 4 * n - 1, 50e3, gain));
  EXPECT_EQ(gain, 32.0);  // bin 64
  EXPECT_FALSE(FindGainFromFreq_ChirpReal(5e-6, n, tf.data(), 4 * n - 1, 100.0, gain));  // bin 0
  EXPECT_EQ(gain, 0.0);
}

// Bins from n/2 on hold the scaled spectrum, not gains.
TEST(ChirpSearch, GainFromFrequencyRefusesBinsAboveTheTransferFunction) {
  const int32_t n = 256;
  const std::vector<float> tf = TransferFunction(n, [](int32_t k) { return std::pair{0.5 * k, 0.0}; });
  double gain = -1.0;
  EXPECT_FALSE(FindGainFromFreq_ChirpReal(5e-6, n, tf.data(), 4 * n - 1, 150e3, gain));  // bin 192
  EXPECT_EQ(gain, 0.0);
  EXPECT_FALSE(FindGainFromFreq_ChirpReal(5e-6, n, tf.data(), 4 * n - 1, 100e3, gain));  // bin 128
}

TEST_F(ChirpTest, SearchTracesFollowTheTestWriteLevel) {
  const int32_t n = 256;
  const std::vector<float> tf = TransferFunction(n, [](int32_t k) { return std::pair{0.5 * k, -0.1 * k}; });
  double gain = 0.0;
  double frequency = 0.0;
  double q = 0.0;
  TestWriteMode_ADMeasure = 1;
  ASSERT_TRUE(FindGainFromFreq_ChirpReal(5e-6, n, tf.data(), 4 * n - 1, 50e3, gain));
  EXPECT_FALSE(NotebookHas("FindGainFromFreq"));
  // A search that ends at a limit says so from level 1 on.
  EXPECT_FALSE(FindCornerFrequencyAndQ_ChirpReal(5e-6, n, tf.data(), 4 * n - 1, -200.0, 1000.0, frequency, q));
  EXPECT_TRUE(NotebookHas("FindCornerFrequencyAndQ: seeking= -200.00, found="));
  EXPECT_FALSE(NotebookHas("SeekPhase"));
  TestWriteMode_ADMeasure = 3;
  ASSERT_TRUE(FindGainFromFreq_ChirpReal(5e-6, n, tf.data(), 4 * n - 1, 50e3, gain));
  EXPECT_TRUE(NotebookHas("FindGainFromFreq"));
  EXPECT_TRUE(NotebookHas(" => index = 64, Gain = "));
  EXPECT_TRUE(NotebookHas("Phase"));
}

TEST(ChirpSearch, MaximumReportsTheLowerOfTwoEqualBins) {
  const int32_t n = 256;
  const std::vector<float> tf =
      TransferFunction(n, [](int32_t k) { return std::pair{k == 20 || k == 40 ? 5.0 : 1.0, 0.0}; });
  double frequency = 0.0;
  FindFrequencyAtMaximum_ChirpReal(1e-5, n, tf.data(), 4 * n - 1, 0.0, 1, frequency);
  EXPECT_DOUBLE_EQ(frequency, 20 / (1e-5 * n));
}

// Near the top bin the averaging window would reach into the values above
// the transfer function.
TEST(ChirpSearch, MaximumWindowStaysInsideTheTransferFunction) {
  const int32_t n = 256;
  const std::vector<float> tf =
      TransferFunction(n, [](int32_t k) { return std::pair{100.0 - std::abs(k - 10), 0.0}; });
  double frequency = 0.0;
  FindFrequencyAtMaximum_ChirpReal(1e-5, n, tf.data(), 4 * n - 1, 0.0, 4, frequency);
  EXPECT_DOUBLE_EQ(frequency, 8 / (1e-5 * n));  // bins 8..11 average 99, the first of the best
}

TEST(ChirpSearch, MinusThreeDbOfAFirstOrderLowPass) {
  const int32_t n = 256;
  const double corner = 20.4;  // bins
  const std::vector<float> tf = TransferFunction(n, [&](int32_t k) {
    return std::pair{1.0 / std::sqrt(1.0 + (k / corner) * (k / corner)), -std::atan(k / corner) * 180.0 / M_PI};
  });
  double frequency = 0.0;
  ASSERT_TRUE(FindMinus3db_ChirpReal(1e-5, n, tf.data(), 4 * n - 1, 1000.0, frequency));
  // 0.707 of bin 1's gain, itself a little below 1.
  const double g1 = 1.0 / std::sqrt(1.0 + 1.0 / (corner * corner));
  const double expected = corner * std::sqrt(1.0 / (0.707 * 0.707 * g1 * g1) - 1.0);
  EXPECT_NEAR(frequency * 1e-5 * n, expected, 0.05);
  // A fraction never reached runs into the upper limit.
  EXPECT_FALSE(FindFrequency_ChirpReal(0.001, 1e-5, n, tf.data(), 4 * n - 1, 1000.0, frequency));
  EXPECT_NEAR(frequency * 1e-5 * n, n / 2 - 1, 1e-9);
}

TEST(ChirpSearch, CornerAndQOfASecondOrderLowPass) {
  const int32_t n = 1024;
  const double f0 = 37.3;  // bins
  const double quality = 2.0;
  const std::vector<float> tf = TransferFunction(n, [&](int32_t k) {
    const double u = k / f0;
    const double re = 1.0 - u * u;
    const double im = u / quality;
    return std::pair{1.0 / std::hypot(re, im), -std::atan2(im, re) * 180.0 / M_PI};
  });
  double frequency = 0.0;
  double q = 0.0;
  ASSERT_TRUE(FindCornerFrequencyAndQ_ChirpReal(1e-5, n, tf.data(), 4 * n - 1, -90.0, 500.0, frequency, q));
  EXPECT_NEAR(frequency * 1e-5 * n, f0, 0.05);
  EXPECT_NEAR(q, quality, 0.05);
  // -200 degrees is never reached by a second-order phase; in the window
  // [-380, -20) its phases near 0 count as -360, so the search runs down.
  EXPECT_FALSE(FindCornerFrequencyAndQ_ChirpReal(1e-5, n, tf.data(), 4 * n - 1, -200.0, 500.0, frequency, q));
  EXPECT_NEAR(frequency * 1e-5 * n, 1.0, 1e-9);
}

// A phase that stays above the one sought up to the top bin: the search
// ends at n/2 - 1 and says so.
TEST(ChirpSearch, CornerSearchStopsAtTheTopBinWhenThePhaseIsNeverReached) {
  const int32_t n = 1024;
  const std::vector<float> tf =
      TransferFunction(n, [](int32_t k) { return std::pair{1.0, -170.0 * k / (n / 2)}; });
  double frequency = 0.0;
  double q = 0.0;
  EXPECT_FALSE(FindCornerFrequencyAndQ_ChirpReal(1e-5, n, tf.data(), 4 * n - 1, -175.0, 500.0, frequency, q));
  EXPECT_NEAR(frequency * 1e-5 * n, n / 2 - 1, 1e-9);
  EXPECT_NEAR(q, 1.0, 1e-6);
  // The same line crosses -85 degrees at bin 256.
  ASSERT_TRUE(FindCornerFrequencyAndQ_ChirpReal(1e-5, n, tf.data(), 4 * n - 1, -85.0, 500.0, frequency, q));
  EXPECT_NEAR(frequency * 1e-5 * n, 256.0, 1e-3);
}

// ---- Acquisition on the emulated interface --------------------------------

TEST_F(ChirpTest, AcquireAveragePlaysRPlusOnePeriodsAndAveragesR) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  const int32_t n = 256;
  std::vector<float> buffer = Chirp(n);
  std::vector<int16_t> samples(5000, 7777);
  double interval = 1e-5;
  double amplitude = 0.0;
  ASSERT_TRUE(AcquireAverage_ChirpReal(0, 0, 1.0, interval, n, 15, 1, buffer.data(), 4 * n - 1, samples.data(),
                                       4999, amplitude));
  EXPECT_EQ(amplitude, 3200.0);
  for (size_t i = 0; i < 4096; ++i) ASSERT_NE(samples[i], 7777) << i;
  for (size_t i = 4096; i < samples.size(); ++i) ASSERT_EQ(samples[i], 7777) << i;
  // A wire: the periodic response is the chirp, two conversions late and
  // moved one sample later by the realignment: a delay of 3 samples on top
  // of the half-sample term.
  ASSERT_TRUE(TransformResponse_ChirpReal(n, amplitude, -270.0, 0, 0, interval, buffer.data(), 4 * n - 1));
  for (int32_t k = 1; k < n / 2; ++k) {
    const double x = M_PI * k / n;
    ASSERT_NEAR(buffer[static_cast<size_t>(k)], x / std::sin(x), 2e-3) << k;
    const double expected = Wrap(180.0 * k / n - 360.0 * k * 3 / n, -270.0);
    ASSERT_NEAR(Wrap(buffer[static_cast<size_t>(n + k)] - expected + 180.0, 0.0), 180.0, 0.05) << k;
  }
  // Too small a sample buffer is refused before anything is played.
  EXPECT_FALSE(AcquireAverage_ChirpReal(0, 0, 1.0, interval, n, 15, 1, buffer.data(), 4 * n - 1, samples.data(),
                                        4094, amplitude));
}

// Above about 30500 DAC units the chirp's peak leaves the 16-bit range: the
// amplitude is held where the codes still fit, and the measurement stays
// right.
TEST_F(ChirpTest, LargeAmplitudeIsHeldInsideTheSixteenBitRange) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  const int32_t n = 256;
  std::vector<float> buffer = Chirp(n);
  float peak = 0.0f;
  for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(buffer[static_cast<size_t>(2 * n + i)]));
  std::vector<int16_t> samples(static_cast<size_t>(n * 5), 0);
  double interval = 1e-5;
  double amplitude = 0.0;
  // The wire reads the full stimulus back: the average comes near the limit.
  AcquireAverage_ChirpReal(0, 0, 10.0, interval, n, 4, 1, buffer.data(), 4 * n - 1, samples.data(),
                           n * 5 - 1, amplitude);
  EXPECT_LE(amplitude * peak, 32767.0);
  EXPECT_GT(amplitude * peak, 32700.0);
  ASSERT_TRUE(TransformResponse_ChirpReal(n, amplitude, -270.0, 0, 0, interval, buffer.data(), 4 * n - 1));
  for (int32_t k = 1; k < n / 2; ++k) {
    const double x = M_PI * k / n;
    ASSERT_NEAR(buffer[static_cast<size_t>(k)], x / std::sin(x), 2e-3) << k;
  }
}

// A closed interface reads its own stimulus back and a silent one leaves
// what was there: neither may pass for a response.
TEST_F(ChirpTest, FailedAcquisitionIsReportedAndLeavesNoResponse) {
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "no answer");
    if (!closed) {
      ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
      SetFault_JvtEmu(device_, JvtEmuFault::NoAnswer, true);
    }
    const int32_t n = 256;
    std::vector<float> buffer = Chirp(n);
    std::fill(buffer.begin(), buffer.begin() + n, 3.0f);
    std::vector<int16_t> samples(static_cast<size_t>(n * 3), 0);
    double interval = 1e-5;
    double amplitude = 0.0;
    EXPECT_FALSE(AcquireAverage_ChirpReal(0, 0, 1.0, interval, n, 2, 1, buffer.data(), 4 * n - 1, samples.data(),
                                          n * 3 - 1, amplitude));
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(buffer[static_cast<size_t>(i)], 0.0f) << i;
    if (!closed) SetFault_JvtEmu(device_, JvtEmuFault::NoAnswer, false);
  }
}

// The acquisition's trace shows the first sweep only, from level 3 on: the
// interval, then the stimulus and the response of one period.
TEST_F(ChirpTest, AcquireAverageTracesItsFirstSweep) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  const int32_t n = 256;
  std::vector<float> buffer = Chirp(n);
  std::vector<int16_t> samples(static_cast<size_t>(n * 2), 0);
  for (uint8_t level : {2, 3}) {
    Notebook().clear();
    TestWriteMode_ADMeasure = level;
    double interval = 1e-5;
    double amplitude = 0.0;
    ASSERT_TRUE(AcquireAverage_ChirpReal(0, 0, 1.0, interval, n, 1, 2, buffer.data(), 4 * n - 1, samples.data(),
                                         n * 2 - 1, amplitude));
    int32_t headers = 0;
    for (const std::string& line : Notebook()) {
      if (line.starts_with("AcquireAverage:  sample interval=")) ++headers;
      // n values of 7 characters each.
      if (line.starts_with("  out: ") || line.starts_with("   in: ")) {
        EXPECT_EQ(line.size(), 7u + 7u * n) << line;
      }
    }
    EXPECT_EQ(headers, level == 3 ? 1 : 0);
    EXPECT_EQ(NotebookHas("  out: "), level == 3);
    EXPECT_EQ(NotebookHas("   in: "), level == 3);
  }
}

// An RC low-pass on the loop-back path, measured through the chirp: the
// -3 dB point lies within one bin of 1 / (2 pi R C).
TEST_F(ChirpTest, RcLowPassMinusThreeDbWithinOneBin) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  ModelCellParams rc;
  rc.R = 1e6;
  rc.C = 31.83e-12;  // 31.8 us: 5 kHz
  rc.noise = 0.2e-3;
  SetCell_JvtEmu(device_, 1, rc);
  const int32_t n = 256;
  const double step = 1e-5;  // bins of 390.6 Hz
  std::vector<float> buffer = Chirp(n);
  std::vector<int16_t> samples(static_cast<size_t>(n * 9), 0);
  double interval = step;
  double amplitude = 0.0;
  ASSERT_TRUE(AcquireAverage_ChirpReal(1, 1, 2.0, interval, n, 8, 2, buffer.data(), 4 * n - 1, samples.data(),
                                       n * 9 - 1, amplitude));
  ASSERT_TRUE(TransformResponse_ChirpReal(n, amplitude, -180.0, 1, 1, interval, buffer.data(), 4 * n - 1));
  double frequency = 0.0;
  ASSERT_TRUE(FindMinus3db_ChirpReal(interval, n, buffer.data(), 4 * n - 1, 1000.0, frequency));
  const double expected = 1.0 / (2.0 * M_PI * rc.R * rc.C);
  const double bin = 1.0 / (interval * n);
  EXPECT_NEAR(frequency, expected, bin);
  std::printf("RC -3 dB at %.1f Hz, expected %.1f Hz (%.2f bins off)\n", frequency, expected,
              (frequency - expected) / bin);
  // The gain follows the sampled first-order curve: a staircase through
  // R C, sampled, is (1 - a) / (1 - a / z) with a = exp(-interval / RC);
  // the transform takes out the staircase's sinc, not what aliases back.
  const double a = std::exp(-interval / (rc.R * rc.C));
  for (int32_t k = 1; k < n / 2; ++k) {
    const double w = 2.0 * M_PI * k / n;
    const double x = M_PI * k / n;
    const double sampled = (1.0 - a) / std::sqrt(1.0 - 2.0 * a * std::cos(w) + a * a) * x / std::sin(x);
    ASSERT_NEAR(buffer[static_cast<size_t>(k)], sampled, 0.005) << k;
  }
}

}  // namespace
}  // namespace jvttest
