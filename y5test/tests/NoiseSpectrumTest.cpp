// The noise spectrum's arithmetic: the band table, the window, and a
// windowed, averaged and compressed spectrum of generated noise against an
// independent numpy computation of the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "y5test/NoiseSpectrum.h"

namespace {

TEST(SpectrumReal, A1024PointBlockHas47BandsCoveringItsHalf) {
  // The widths sum to 512, half of 1024 bins; the last band is cut to 22 so that the bands end at
  // bin 511.
  const std::vector<int16_t> widths = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  5,  5, 6,
                                       6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 22};
  // Zero and negative constants fall back to 10, as the checks below show.
  for (const int32_t constant : {10, 0, -3}) {
    ComputeCompression_SpectrumReal(1024, constant);
    EXPECT_EQ(BinConstant_SpectrumReal, 10) << constant;
    ASSERT_EQ(NComprPoints_SpectrumReal, 47) << constant;
    EXPECT_EQ(std::vector<int16_t>(ComprFactors_SpectrumReal, ComprFactors_SpectrumReal + 47), widths);
    // A zero after the last band ends the list.
    EXPECT_EQ(ComprFactors_SpectrumReal[47], 0);
  }
}

TEST(SpectrumReal, TheWindowRisesToAlmostTwoAndStaysOneBetween) {
  std::vector<float> w(1024);
  double power = 0;
  MakeWindow_SpectrumReal(1024, 128, w.data(), power);
  // Entries 127 and 896 mirror each other (1023 − 127), the peaks of the two 128-point tapers.
  EXPECT_NEAR(w[127], 1.99970, 1e-5);
  EXPECT_NEAR(w[896], 1.99970, 1e-5);
  EXPECT_EQ(w[0], 0.0f);
  for (int32_t i = 128; i <= 895; ++i) ASSERT_EQ(w[i], 1.0f) << i;
  double sum = 0;
  for (const float v : w) sum += static_cast<double>(v) * v;
  // The returned power is the mean of the squared window values.
  EXPECT_NEAR(power, sum / 1024, 1e-12);
}

TEST(SpectrumReal, TheBandsCentreNearTheNoiseFrequencies) {
  double f[kBands_SpectrumReal] = {};
  GetFrequencies_SpectrumReal(1 / (1024 * 1e-5), 1024, 10, 47, f);
  EXPECT_EQ(f[0], 0);
  // The bin step is 1 / (1024 × 10 µs) = 97.65625 Hz, and band 1 is the first single bin above DC.
  EXPECT_DOUBLE_EQ(f[1], 97.65625 * 1);
  // The probe's four noise values average bands 9..10, 17..19, 28..31 and
  // 39..42: about 1, 3, 10 and 30 kHz.
  struct Group {
    int32_t first, last;
    double hz;
  };
  for (const Group g : {Group{9, 10, 1e3}, Group{17, 19, 3e3}, Group{28, 31, 10e3}, Group{39, 42, 30e3}}) {
    double sum = 0;
    for (int32_t b = g.first; b <= g.last; ++b) sum += f[b];
    // Each group's mean centre must lie within 15% of its nominal frequency.
    EXPECT_NEAR(sum / (g.last - g.first + 1), g.hz, 0.15 * g.hz) << g.first;
  }
}

TEST(SpectrumReal, WithoutSpectraEachBandIsTheMeanOfItsBins) {
  std::vector<float> acc(513);
  for (size_t i = 0; i < acc.size(); ++i) acc[i] = static_cast<float>(i);
  for (const int32_t spectra : {0, -1, 4}) {
    CompressedSpectrum c{};
    Compress_SpectrumReal(acc.data(), 8.0, 1e-5, 1024, spectra, c);
    // Zero and negative spectra counts divide by 1, four divides by 4.
    const double e = spectra > 0 ? 1.0 / spectra : 1.0;
    EXPECT_EQ(c.bandCount, 47);
    EXPECT_DOUBLE_EQ(c.bands[0], 0);
    EXPECT_DOUBLE_EQ(c.bands[10], 10.5 * e);  // bins 10 and 11
    // The last band averages bins 490..511: (490 + 511) / 2 = 500.5 before the division.
    EXPECT_FLOAT_EQ(c.bands[46], (490 + 511) / 2.0 * e);  // the last 22 bins
    EXPECT_DOUBLE_EQ(c.frequencyStep, 1 / (1024 * 1e-5));
  }
}

// A block at one level is all mean: it adds its level to the mean sum and no
// power, also where a long block at full scale sums past 32 bits.
TEST(SpectrumReal, ABlockAtOneLevelAddsItsLevelAndNoPower) {
  struct Case {
    int32_t points;
    int16_t level;
  };
  // The long cases overflow 32 bits: 131072 × 32767 = 4294836224 > 2147483647.
  for (const Case k : {Case{8, 5}, Case{1024, 32767}, Case{1024, -32768}, Case{1 << 17, 32767},
                       Case{1 << 17, -32768}}) {
    const std::vector<int16_t> samples(k.points, k.level);
    std::vector<float> window(k.points), re(k.points), im(k.points), acc(k.points / 2 + 1);
    double power = 0, meanSum = 0;
    MakeWindow_SpectrumReal(k.points, k.points / 8, window.data(), power);
    Zero_SpectrumReal(acc.data(), k.points / 2);
    for (int32_t b = 0; b < 2; ++b) {
      AccumWithMeanAndWindow_SpectrumReal(samples.data(), re.data(), im.data(), 1e-3, 1e-5, k.points, window.data(),
                                          power, meanSum, acc.data());
    }
    // Two blocks, each adding its own mean level once, give twice the level.
    EXPECT_EQ(meanSum, 2.0 * k.level) << k.points << " " << k.level;
    for (int32_t i = 0; i < k.points / 2; ++i) ASSERT_EQ(acc[i], 0.0f) << k.points << " " << k.level << " bin " << i;
  }
}

std::string RunReference(const std::string& arguments) {
  const std::string command =
      std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/noise_spectrum_reference.py " + arguments;
  // The deleter runs pclose on every way out of the function.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  // A failed popen gives empty output, which the caller's first read then reports.
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

TEST(SpectrumReal, NoiseBlocksAgreeWithNumpy) {
  constexpr int32_t n = 1024, blocks = 4;
  constexpr double dt = 1e-5, factor = 3e-4;
  // Noise with a slow drift and a 2 kHz line, well inside 16 bits.
  std::vector<int16_t> samples(n * blocks);
  uint32_t state = 12345;
  for (size_t i = 0; i < samples.size(); ++i) {
    // A fixed-seed linear congruential generator, so every run and the script see the same
    // samples.
    state = state * 1664525u + 1013904223u;
    // The upper 16 bits, scaled to −0.5 up to 0.5.
    const double noise = static_cast<double>(state >> 16) / 65536.0 - 0.5;
    const double line = std::sin(2 * 3.141592653589793 * 2000 * dt * static_cast<double>(i));
    // At most about 1500 + 500 + 0.1 × 4095 ≈ 2410 in size, far from the int16 limits.
    samples[i] = static_cast<int16_t>(std::lround(3000 * noise + 500 * line + 0.1 * static_cast<double>(i)));
  }
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "spectrum_real";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "noise.i16";
  {
    std::ofstream out(file, std::ios::binary);
    for (const int16_t s : samples) {
      // Written little-endian byte by byte, so the file does not depend on the host's byte order.
      const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
      out.write(bytes, 2);
    }
  }
  std::vector<float> window(n), re(n), im(n), acc(n / 2 + 1);
  double power = 0, meanSum = 0;
  MakeWindow_SpectrumReal(n, 128, window.data(), power);
  Zero_SpectrumReal(acc.data(), n / 2);
  for (int32_t b = 0; b < blocks; ++b) {
    AccumWithMeanAndWindow_SpectrumReal(samples.data() + b * n, re.data(), im.data(), factor, dt, n, window.data(),
                                        power, meanSum, acc.data());
  }
  InitModule_SpectrumReal();
  CompressedSpectrum c{};
  // The mean per block, from the sum of the block means.
  Compress_SpectrumReal(acc.data(), meanSum / blocks, dt, n, blocks, c);

  char args[160];
  // %.17g gives every double to the script exactly; 128 and 10 match the window taper and bin
  // constant used here.
  std::snprintf(args, sizeof args, "'%s' %d 128 %.17g %.17g 10", file.c_str(), n, dt, factor);
  std::istringstream reference(RunReference(args));
  int32_t count = 0;
  ASSERT_TRUE(reference >> count) << "python3 with numpy needed";
  ASSERT_EQ(count, c.bandCount);
  for (int32_t b = 0; b < count; ++b) {
    double expected = 0;
    ASSERT_TRUE(reference >> expected);
    // The tolerance is relative, and the 1e-30 keeps it above zero when the expected value is
    // zero.
    EXPECT_NEAR(c.bands[b], expected, 1e-4 * std::abs(expected) + 1e-30) << "band " << b;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
