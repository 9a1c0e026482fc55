#include "numerics/VectorConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Random samples with both ends of the int16 range, over lengths that leave
// every remainder of the vector widths in use.
std::vector<int16_t> Samples(int32_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  std::vector<int16_t> v(static_cast<size_t>(n));
  for (int16_t& x : v) x = static_cast<int16_t>(dist(gen));
  for (size_t k = 0; k < v.size(); k += 7) v[k] = k % 2 == 0 ? int16_t{-32768} : int16_t{32767};
  return v;
}

// The conversion into the trace and the pulse added to what is there give the
// bits of the element-by-element formulas, whatever processor variant runs.
TEST(VectorConvertTest, Int16ConversionsGiveTheBitsOfTheFormulas) {
  const std::pair<double, double> scalings[] = {{1.0, 0.0}, {3.0517578125e-4, 0.0}, {1e-12 / 3.2, -2.5e-11},
                                                {-7.1, 1e5}};
  for (const int32_t n : {1, 3, 7, 8, 15, 16, 17, 31, 33, 64, 65, 1003, 4100}) {
    const std::vector<int16_t> x = Samples(n, static_cast<uint32_t>(n));
    std::vector<float> start(static_cast<size_t>(n));
    std::mt19937 gen(static_cast<uint32_t>(n) + 1);
    std::uniform_real_distribution<float> dist(-1e4f, 1e4f);
    for (float& v : start) v = dist(gen);
    for (const auto& [factor, offset] : scalings) {
      std::vector<float> set(static_cast<size_t>(n), -1.0f), added = start;
      Int16ToReal_VectorConvert(x.data(), set.data(), n, factor, offset);
      Int16AddToReal_VectorConvert(x.data(), added.data(), n, factor, offset);
      for (int32_t k = 0; k < n; ++k) {
        const double value = factor * static_cast<double>(x[k]) + offset;
        const float expectSet = static_cast<float>(value);
        const float expectAdded = static_cast<float>(static_cast<double>(start[k]) + value);
        ASSERT_EQ(std::memcmp(&set[k], &expectSet, sizeof(float)), 0) << "n " << n << " k " << k << " " << factor;
        ASSERT_EQ(std::memcmp(&added[k], &expectAdded, sizeof(float)), 0) << "n " << n << " k " << k << " " << factor;
      }
    }
  }
}

}  // namespace
