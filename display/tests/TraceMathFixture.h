// Traces held in memory in one sweep of the display fixture, as the
// acquisition hands them to trace math: samples in memory, found by count.
#pragma once

#include "display/tests/DisplayFixture.h"

#include <deque>

class TraceMathFixture : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    series = NewSeries(1.0);
    sweep = NewSweep(series);
  }

  TreeNode InMemory(int32_t count, const std::vector<float>& samples, double dt = 1.0) {
    TreeNode node = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, node, 0));
    auto& t = *static_cast<PulsedTrace*>(node);
    held.push_back(samples);
    t.samples = held.back().data();
    t.loadedPoints = t.dataPoints = int32_t(samples.size());
    t.firstLoadedPoint = 0;
    t.displaySlot = count;
    t.xInterval = dt;
    t.xStart = 0;
    return node;
  }

  static std::vector<float> Of(TreeNode trace) {
    const auto& t = *static_cast<PulsedTrace*>(trace);
    return std::vector<float>(t.samples, t.samples + t.loadedPoints);
  }

  std::deque<std::vector<float>> held;
  TreeNode series = nullptr;
  TreeNode sweep = nullptr;
};
