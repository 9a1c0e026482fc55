/*
 * Tests the spectrum steps on small hand-made arrays. LogCompress_Spectro merges bins into growing
 * groups, and AverageChirps_Spectro averages chirp spans of a trace. AlignLatency_Spectro rotates
 * samples by a latency, and Derive_Spectro turns gain and phase per bin into admittance and
 * impedance parts. The seven spectrum arrays travel together as one Spectra_Spectro built by the
 * Arrays helper, so the compression and derive steps see and rewrite all of them at once.
 */
#include "measure/ChirpSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// Owns seven float arrays of k values. Spectra() passes their pointers in index order, so a.v[n]
// is array n of the spectra. Copying an Arrays copies the data.
struct Arrays {
  explicit Arrays(int32_t k) : v(7, std::vector<float>(static_cast<size_t>(k))) {}
  Spectra_Spectro Spectra() {
    return {v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data(), v[5].data(), v[6].data()};
  }
  std::vector<std::vector<float>> v;
};

TEST(ChirpSpectrum, LogCompressionGroupsAndTheLastValue) {
  constexpr int32_t k = 127;
  const struct {
    double factor;
    int32_t count;
    std::vector<int32_t> groupEnds;  // the last entry of each group after entry 0
  } cases[] = {
      {1.4, 16, {1, 2, 3, 4, 5, 8, 11, 15, 21, 29, 40, 57, 79, 111, 126}},
      {2.0, 8, {2, 4, 8, 16, 32, 64, 126}},
      // Groups that do not grow keep every entry, the last one too.
      {1.0, 127, {}},
      {0.5, 127, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    Arrays a(k);
    for (auto& array : a.v)
      for (int32_t i = 0; i < k; ++i) array[static_cast<size_t>(i)] = static_cast<float>(i);
    // The count is entry 0 plus one per group: 15 groups give 16 for 1.4, and 7 give 8 for 2.0. A
    // factor of at most 1 leaves all 127 entries.
    ASSERT_EQ(LogCompress_Spectro(a.Spectra(), k, c.factor), c.count);
    EXPECT_EQ(a.v[0][0], 0.0f);
    int32_t first = 1;
    for (size_t o = 0; o < c.groupEnds.size(); ++o) {
      // Values equal their indices, so a merged group is the midpoint of its first and last index;
      // with factor 2.0 the first group, entries 1 and 2, gives 1.5.
      const float mean = 0.5f * static_cast<float>(first + c.groupEnds[o]);
      // Every array, not only the gain, is compressed the same way into slot o + 1.
      for (const auto& array : a.v) EXPECT_FLOAT_EQ(array[o + 1], mean) << o;
      first = c.groupEnds[o] + 1;
    }
    if (c.groupEnds.empty()) {
      EXPECT_EQ(a.v[6][126], 126.0f) << "the last value is kept";
    }
  }
  Arrays a(5);
  // These arrays are zero-filled; a NaN factor must return the count unchanged.
  EXPECT_EQ(LogCompress_Spectro(a.Spectra(), 5, std::nan("")), 5) << "no factor, no compression";
}

// The average is divided by the segments taken, also when the last one
// examined lies outside the trace.
TEST(ChirpSpectrum, ChirpAverageDividesByTheSegmentsCounted) {
  std::vector<float> trace(40);
  // Three levels: 2 over samples 0 to 9, 4 over 10 to 19, and 9 from 20 to 39. Each case's mean
  // therefore shows which spans were taken.
  for (int32_t i = 0; i < 40; ++i) trace[static_cast<size_t>(i)] = i < 10 ? 2.0f : i < 20 ? 4.0f : 9.0f;
  // Each span gives a start sample and a length. A start past the trace, a negative start, or a
  // span running past sample 39 is not counted. A span longer than the 10 outputs contributes its
  // first 10 samples only.
  const struct {
    const char* name;
    std::vector<ChirpSpan_Spectro> spans;
    double offset;
    int32_t counted;
    float expected;
  } cases[] = {
      {"two and one not stored", {{0, 10}, {10, 10}, {50, 0}}, 0.0, 2, 3.0f},
      {"two and one not in the sweep", {{0, 10}, {10, 10}, {-1, 10}}, 0.0, 2, 3.0f},
      {"one, with the offset", {{10, 10}}, 0.5, 1, 4.5f},
      {"three", {{0, 10}, {10, 10}, {20, 10}}, 0.0, 3, 5.0f},
      {"two and the trace ending in the third", {{0, 10}, {10, 10}, {35, 10}}, 0.0, 2, 3.0f},
      {"longer than the average, whole", {{0, 10}, {10, 25}}, 0.0, 2, 3.0f},
  };
  for (const auto& c : cases) {
    std::vector<float> out(10, -1.0f);
    // For three spans the mean is (2 + 4 + 9) / 3 = 5, and the offset 0.5 lifts the single span of
    // 4s to 4.5.
    EXPECT_EQ(AverageChirps_Spectro(trace.data(), 40, c.spans, c.offset, out.data(), 10), c.counted) << c.name;
    for (float v : out) EXPECT_FLOAT_EQ(v, c.expected) << c.name;
  }
  // Only a chirp cut off by the trace's end: nothing is averaged.
  std::vector<float> out(10, -1.0f);
  // With nothing counted, the output is set to zero rather than left at -1. The zero-length span
  // with offset 1.0 shows that the offset is not added then.
  EXPECT_EQ(AverageChirps_Spectro(trace.data(), 40, {{35, 10}}, 0.0, out.data(), 10), 0);
  EXPECT_FLOAT_EQ(out[4], 0.0f);
  EXPECT_EQ(AverageChirps_Spectro(trace.data(), 40, {{0, 0}}, 1.0, out.data(), 10), 0);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
}

TEST(ChirpSpectrum, LatencyAlignment) {
  // Out sample i takes in sample (i + latency - 1) mod 5. Latency 1 keeps the order, 3 starts at
  // the third value, and -9 wraps round to the identity.
  const std::vector<float> in = {1, 2, 3, 4, 5};
  const struct {
    int32_t latency;
    std::vector<float> expected;
  } cases[] = {{0, {5, 1, 2, 3, 4}}, {1, {1, 2, 3, 4, 5}}, {3, {3, 4, 5, 1, 2}}, {-1, {4, 5, 1, 2, 3}},
               {-9, {1, 2, 3, 4, 5}}};
  for (const auto& c : cases) {
    std::vector<float> out(5, -1.0f);
    AlignLatency_Spectro(in.data(), out.data(), 5, c.latency);
    EXPECT_EQ(out, c.expected) << c.latency;
    std::vector<float> same = in;
    // The same call with input and output aliased must give the same rotation.
    AlignLatency_Spectro(same.data(), same.data(), 5, c.latency);
    EXPECT_EQ(same, c.expected) << c.latency << " in place";
  }
}

// A membrane of 1 nS and 10 pF: its admittance, read per bin as gain and
// phase, gives Y and Z; in current clamp the same numbers are an impedance.
TEST(ChirpSpectrum, DerivedQuantitiesOfAnRcMembrane) {
  constexpr int32_t k = 3;
  // Bin 0 is the zero frequency. The results for bins 1 to 3 are expected at indices 0 to 2, so
  // bin 0 is not among the results.
  const double frequencies[k + 1] = {0.0, 10.0, 1000.0, 50000.0};
  Arrays a(k + 1);
  for (int32_t b = 0; b <= k; ++b) {
    const std::complex<double> y(1e-9, 2 * std::numbers::pi * frequencies[b] * 10e-12);
    // The gain is stored as half the admittance magnitude and the phase in degrees; the factor 2.0
    // passed to Derive_Spectro restores the full magnitude.
    a.v[0][static_cast<size_t>(b)] = static_cast<float>(std::abs(y) / 2.0);
    a.v[1][static_cast<size_t>(b)] = static_cast<float>(std::arg(y) * 180 / std::numbers::pi);
  }
  // Copied before the first call rewrites a, so the current-clamp pass starts from the same input.
  Arrays c = a;
  Derive_Spectro(a.Spectra(), k, 2.0, false);
  for (int32_t i = 0; i < k; ++i) {
    SCOPED_TRACE(i);
    const std::complex<double> y(1e-9, 2 * std::numbers::pi * frequencies[i + 1] * 10e-12);
    const std::complex<double> z = 1.0 / y;
    const auto at = [&](int32_t array) { return double(a.v[static_cast<size_t>(array)][static_cast<size_t>(i)]); };
    // Tolerances are relative to the magnitude because the arrays hold floats.
    EXPECT_NEAR(at(0), std::abs(y), 1e-5 * std::abs(y));
    EXPECT_NEAR(at(2), y.real(), 1e-5 * std::abs(y));
    EXPECT_NEAR(at(3), y.imag(), 1e-5 * std::abs(y));
    EXPECT_NEAR(at(4), z.real(), 1e-5 * std::abs(z));
    // In voltage clamp, array 5 holds the negated imaginary part of Z; in current clamp below, it
    // holds Im(Z) as is.
    EXPECT_NEAR(at(5), -z.imag(), 1e-5 * std::abs(z)) << "-Imag(Z)";
    EXPECT_NEAR(at(6), std::abs(z), 1e-5 * std::abs(z));
  }
  Derive_Spectro(c.Spectra(), k, 2.0, true);
  for (int32_t i = 0; i < k; ++i) {
    SCOPED_TRACE(i);
    // Here the gain and phase are read as Z itself, and Y is its reciprocal.
    const std::complex<double> z(1e-9, 2 * std::numbers::pi * frequencies[i + 1] * 10e-12);
    const std::complex<double> y = 1.0 / z;
    const auto at = [&](int32_t array) { return double(c.v[static_cast<size_t>(array)][static_cast<size_t>(i)]); };
    EXPECT_NEAR(at(6), std::abs(z), 1e-5 * std::abs(z));
    EXPECT_NEAR(at(4), z.real(), 1e-5 * std::abs(z));
    EXPECT_NEAR(at(5), z.imag(), 1e-5 * std::abs(z));
    EXPECT_NEAR(at(2), y.real(), 1e-5 * std::abs(y));
    EXPECT_NEAR(at(3), y.imag(), 1e-5 * std::abs(y));
    EXPECT_NEAR(at(0), std::abs(y), 1e-5 * std::abs(y));
  }
}

}  // namespace
