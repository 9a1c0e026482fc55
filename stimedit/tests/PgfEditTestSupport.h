// The editing tests' fixture: a pool in memory, the notebook and the modal
// questions captured, the interface of a program without hardware.
#pragma once

#include "stimedit/PgfProcs.h"
#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class PgfEditTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An empty pool in place of the one there was.
  void FreshPool();
  // A sequence of channels channels (all of common timing) with the given
  // segments in each: segment k has voltage k (its marker) and lasts 10 ms.
  TreeNode Sequence(const std::string& name, int32_t channels, int32_t segments);
  // The markers of a channel's segments, "1 2 3".
  std::string Markers(TreeNode sequence, int32_t channel) const;
  StimChannelRecord& Channel(TreeNode sequence, int32_t channel) const;
  StimSegmentRecord& Segment(TreeNode sequence, int32_t channel, int32_t n) const;

  // Whether a modal question showed text (in any of its texts).
  static bool Asked(const std::string& text);
  // Whether the notebook got the line.
  static bool Noted(const std::string& line);

  std::unique_ptr<TestPool_Stim> pool;
  PgfScope scope;
  PgfView view;
};

std::vector<std::string>& Notebook_PgfEditTest();
