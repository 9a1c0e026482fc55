#include "numerics/FFTTwiddle.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace ffttwiddle {

// Untouched pages of the table cost no memory: a program that transforms
// only short records touches a few kilobytes of it.
double gRe[kTableSize];
double gIm[kTableSize];
std::atomic<int32_t> gBuilt{1};

namespace {

std::mutex gBuilding;

}  // namespace

Recurrence::Recurrence(int32_t h) {
  double theta = -3.141592653589793 / h;
  double s = std::sin(0.5 * theta);
  wpr = -2.0 * s * s;
  wpi = std::sin(theta);
}

void Build(int32_t limit) {
  std::lock_guard<std::mutex> lock(gBuilding);
  int32_t built = gBuilt.load(std::memory_order_relaxed);
  for (int32_t h = built; h < limit; h <<= 1) {
    Recurrence w(h);
    for (int32_t m = 0; m < h; ++m) {
      gRe[h + m] = w.wr;
      gIm[h + m] = w.wi;
      w.Next();
    }
  }
  if (limit > built) gBuilt.store(limit, std::memory_order_release);
}

}  // namespace ffttwiddle
