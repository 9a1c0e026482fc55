/*
 * Drives the binary and linear search state machines the way a caller would. Init_ fills a record;
 * each Next_ call then takes the current setting and the last outcome or error, and writes the
 * next setting, until the record's done flag is set. The expected proposal lists fix every step,
 * and atLimit shows whether the search ended on a bound instead of a crossing.
 */
#include "numerics/BinSearch.h"
#include "numerics/LinSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(BinSearchTest, GrowsThenBisectsToTheLastFalseSetting) {
  BinSearchRecord r;
  Init_BinSearch(1, 100, 8, 1, r);
  int32_t x = 50;
  std::vector<int32_t> proposals;
  while (!r.done && proposals.size() < 30) {
    Next_BinSearch(x, x >= 30, r);
    proposals.push_back(x);
  }
  // From 50, true outcomes step down by 8 to 26, the first false. Bisection between 26 and 34 then
  // tries 30, 28 and 29, and ends on 29, the last setting whose outcome is false.
  EXPECT_EQ(proposals, (std::vector<int32_t>{42, 34, 26, 30, 28, 29, 29}));
  EXPECT_EQ(x, 29);
  EXPECT_FALSE(r.atLimit);
}

TEST(BinSearchTest, EndsAtTheLimitWithoutACrossing) {
  BinSearchRecord r;
  Init_BinSearch(1, 100, 8, 1, r);
  int32_t x = 90;
  std::vector<int32_t> proposals;
  while (!r.done && proposals.size() < 30) {
    Next_BinSearch(x, false, r);
    proposals.push_back(x);
  }
  // From 90 with only false outcomes, the search steps up by 8 to 98, is held at the maximum 100,
  // and stops there with atLimit set.
  EXPECT_EQ(proposals, (std::vector<int32_t>{98, 100, 100}));
  EXPECT_TRUE(r.atLimit);
}

TEST(LinSearchTest, ZeroErrorEndsAtOnce) {
  LinSearchRecord r;
  Init_LinSearch(0, 10, 1, 0.1, 4, r);
  double x = 3.0;
  Next_LinSearch(x, 0.0, r);
  EXPECT_TRUE(r.done);
  EXPECT_FALSE(r.atLimit);
  EXPECT_EQ(x, 3.0);
}

TEST(LinSearchTest, DoublesOutwardsThenInterpolates) {
  LinSearchRecord r;
  Init_LinSearch(0, 4095, 16, 16, 256, r);
  double x = 3000.0;
  const double target = 1234.5;
  std::vector<double> proposals;
  while (!r.done && proposals.size() < 40) {
    Next_LinSearch(x, (x - target) * 0.01 + 0.001 * (x - target) * (x - target) * 1e-3, r);
    proposals.push_back(x);
  }
  ASSERT_GE(proposals.size(), 6u);
  // The moves from 3000 are 32, 64, 128, 256 and 256: the move doubles until it reaches 256 and
  // then stays there.
  EXPECT_EQ(proposals[0], 2968.0);
  EXPECT_EQ(proposals[1], 2904.0);
  EXPECT_EQ(proposals[2], 2776.0);
  EXPECT_EQ(proposals[3], 2520.0);
  EXPECT_EQ(proposals[4], 2264.0);
  EXPECT_TRUE(r.done);
  EXPECT_FALSE(r.atLimit);
  EXPECT_LE(r.highSetting - r.lowSetting, 16.0);
  EXPECT_NEAR(x, target, 16.0);
}

TEST(LinSearchTest, EndsAtTheMinimumWhenErrorsStayPositive) {
  LinSearchRecord r;
  Init_LinSearch(0, 100, 10, 1, 1000, r);
  double x = 50;
  int calls = 0;
  while (!r.done && calls++ < 20) Next_LinSearch(x, 1.0, r);
  EXPECT_TRUE(r.done);
  EXPECT_TRUE(r.atLimit);
  // Errors that stay positive keep pushing the setting down until it is held at the minimum 0,
  // where the search ends with atLimit set.
  EXPECT_EQ(x, 0.0);
}

}  // namespace
