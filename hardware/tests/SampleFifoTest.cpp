// The emulated converters' FIFO against a deque over a long mixed run of
// operations: its wraps round the buffer's end and its growths in mid-wrap
// keep every sample in order.
#include "hardware/SampleFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace {

TEST(SampleFifo, KeepsTheOrderOfADequeThroughWrapsAndGrowths) {
  SampleFifo fifo;
  std::deque<int16_t> model;
  std::mt19937 random(7);
  int16_t next = 0;
  // With the mt19937 seeded at 7, every run performs the same 5000 steps, each with one of eight
  // ops and a count below 300.
  for (int32_t step = 0; step < 5000; ++step) {
    const uint32_t op = random() % 8;
    const size_t n = random() % 300;
    // Ops 0 to 2 all append, so appending is three times as likely as any other op and the FIFO
    // grows over the run.
    if (op <= 2) {
      std::vector<int16_t> block(n);
      // Values count upward, so any sample out of order or lost shows up as a mismatch against the
      // deque.
      for (int16_t& v : block) v = next++;
      fifo.Append(block.data(), n);
      model.insert(model.end(), block.begin(), block.end());
    } else if (op == 3) {
      fifo.push_front(next);
      model.push_front(next++);
    } else if (op == 4 && !model.empty()) {
      ASSERT_EQ(fifo.front(), model.front()) << step;
      ASSERT_EQ(fifo.back(), model.back()) << step;
      fifo.pop_front();
      model.pop_front();
    } else if (op == 5) {
      const size_t k = std::min(n, model.size());
      std::vector<int16_t> got(k);
      fifo.TakeFront(k, got.data());
      ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin())) << step;
      model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(k));
    } else if (op == 6) {
      // The destination already holds -1, so the moved samples must land behind it, at index 1
      // onward.
      SampleFifo to;
      to.push_back(-1);
      const size_t k = std::min(n, model.size());
      fifo.MoveFront(k, to);
      ASSERT_EQ(to.size(), k + 1);
      for (size_t i = 0; i < k; ++i) ASSERT_EQ(to[i + 1], model[i]) << step;
      model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(k));
    } else if (op == 7 && model.size() > 5000) {
      const size_t k = std::min(n, model.size());
      fifo.DropFront(k);
      model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(k));
    }
    // The size is checked after every step, including steps whose op was skipped because the deque
    // was empty or too small.
    ASSERT_EQ(fifo.size(), model.size()) << step;
  }
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(fifo[i], model[i]) << i;
  // assign replaces the whole content with model[3] to model[9], seven samples.
  fifo.assign(model.begin() + 3, model.begin() + 10);
  ASSERT_EQ(fifo.size(), 7u);
  EXPECT_EQ(fifo.front(), model[3]);
  fifo.clear();
  EXPECT_TRUE(fifo.empty());
}

}  // namespace
