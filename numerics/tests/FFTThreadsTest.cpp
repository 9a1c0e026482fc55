#include "numerics/FFTLongReal.h"
#include "numerics/FFTReal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

namespace {

// Threads that transform at once while the table of factors is still being
// built (a fresh process: nobody has transformed before) all see a whole
// table: each gives the bits a transform gives once the table stands.
TEST(FFTThreads, TransformsRacingToBuildTheTableGiveTheSameBits) {
  constexpr int32_t kThreads = 4;
  // 2^17 points need every stage of the table and one stage beyond it.
  const int32_t n = int32_t{1} << 17;
  std::vector<double> re0(n), im0(n);
  for (int32_t k = 0; k < n; ++k) {
    re0[k] = std::sin(0.37 * k) + 0.01 * k / n;
    im0[k] = std::cos(0.11 * k);
  }
  std::vector<std::vector<double>> re(kThreads, re0), im(kThreads, im0);
  std::vector<std::vector<float>> fre(kThreads, std::vector<float>(re0.begin(), re0.end()));
  std::vector<std::vector<float>> fim(kThreads, std::vector<float>(im0.begin(), im0.end()));
  std::vector<std::thread> threads;
  std::latch start(kThreads);
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      if (t % 2 == 0) {
        Forward_FFTLongReal(n, re[t].data(), im[t].data());
        Reverse_FFTReal(n, fre[t].data(), fim[t].data());
      } else {
        Reverse_FFTReal(n, fre[t].data(), fim[t].data());
        Forward_FFTLongReal(n, re[t].data(), im[t].data());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<double> wantRe = re0, wantIm = im0;
  Forward_FFTLongReal(n, wantRe.data(), wantIm.data());
  std::vector<float> wantFre(re0.begin(), re0.end()), wantFim(im0.begin(), im0.end());
  Reverse_FFTReal(n, wantFre.data(), wantFim.data());
  for (int32_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(std::memcmp(re[t].data(), wantRe.data(), n * sizeof(double)), 0) << "thread " << t;
    EXPECT_EQ(std::memcmp(im[t].data(), wantIm.data(), n * sizeof(double)), 0) << "thread " << t;
    EXPECT_EQ(std::memcmp(fre[t].data(), wantFre.data(), n * sizeof(float)), 0) << "thread " << t;
    EXPECT_EQ(std::memcmp(fim[t].data(), wantFim.data(), n * sizeof(float)), 0) << "thread " << t;
  }
}

}  // namespace
