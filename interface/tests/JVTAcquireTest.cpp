#include "JvtFixture.h"

#include "hardware/ModelCell.h"

#include <cmath>
#include <numeric>

namespace jvttest {
namespace {

using AcquireTest = JvtTest;

std::vector<int16_t> Staircase(int32_t n) {
  std::vector<int16_t> v(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>((i / 10) * 100 - 2000);
  return v;
}

// A sweep of one output looped back to its input returns the stimulus, on
// every interface type, once the interface's own delay is allowed for.
TEST_F(AcquireTest, LoopBackSweepReturnsStimulusOnEveryType) {
  for (InterfaceType type : {InterfaceType::Jvt21, InterfaceType::Jvt23, InterfaceType::Kyv3200}) {
    SCOPED_TRACE(static_cast<int>(type));
    Shutdown_JVT();
    Reset_JvtEmu();
    ASSERT_TRUE(Init(type)) << ErrorText();
    const std::vector<int16_t> out = Staircase(400);
    std::vector<int16_t> in(out.size(), -1);
    double interval = 1e-4;
    ASSERT_TRUE(StimAndSample_JVT(1, 1, interval, out.data(), in.data(), 400)) << ErrorText();
    EXPECT_DOUBLE_EQ(interval, 1e-4);
    EXPECT_EQ(Status_JVT(), InterfaceState::Open);
    // The input sees the output of up to two conversions before.
    int32_t lag = -1;
    for (int32_t d = 0; d <= 2 && lag < 0; ++d) {
      bool same = true;
      for (size_t i = 20; i < out.size(); ++i) same = same && in[i] == out[i - d];
      if (same) lag = d;
    }
    EXPECT_GE(lag, 0);
  }
}

// With a membrane on the loop-back path a voltage step comes back as the
// cell's charging curve: an instant jump of Vc Rs/R, then tau = R C.
TEST_F(AcquireTest, LoopBackSweepReturnsModelCellResponse) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  ModelCellParams cell = TypicalCell_ModelCell();
  cell.noise = 0.0;
  SetCell_JvtEmu(device_, 0, cell);
  const int32_t n = 1000;  // 100 ms at 100 us: ten time constants
  std::vector<int16_t> out(n, 3200);  // 1 V
  out[0] = 0;
  std::vector<int16_t> in(n, 0);
  double interval = 1e-4;
  ASSERT_TRUE(StimAndSample_JVT(0, 0, interval, out.data(), in.data(), n)) << ErrorText();
  const double tau = cell.R * cell.C;
  const double jump = cell.Rs / cell.R;
  // Find the step in the response, then compare with the model's curve.
  int32_t start = 0;
  while (start < n && in[start] < 20) ++start;
  ASSERT_LT(start, 10);
  double worst = 0.0;
  for (int32_t k = 0; k < n - start - 1; k += 7) {
    const double t = k * interval;
    const double expected = (1.0 - std::exp(-t / tau)) + jump;
    const double got = AdcUnitsToVolts_JVT(0, in[start + k]);
    worst = std::max(worst, std::fabs(got - expected));
  }
  // Within the time of one sample on the steepest part of the curve.
  EXPECT_LT(worst, 1e-4 / tau + 2e-3);
  EXPECT_NEAR(AdcUnitsToVolts_JVT(0, in[n - 1]), 1.0 + jump, 2e-3);
}

}  // namespace
}  // namespace jvttest
