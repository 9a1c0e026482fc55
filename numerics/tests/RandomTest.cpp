/*
 * Checks the seeded uniform, Gaussian and exponential generators by their outputs. Init_Random
 * takes a seed and a kind, then Random_Random, Gauss_Random and Exponential_Random all draw from
 * the same module state. The tests cover reproducible negative seeds, continuation for a
 * non-negative seed, the [0, 1) range at extreme seeds, fallback values for an unknown kind,
 * Gaussian pairing, and sample moments. Because the state is global, every test reseeds before it
 * draws.
 */
#include "NotebookCapture.h"
#include "numerics/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Reseeds first, so the result is the first n draws for this seed and kind whatever ran before.
std::vector<double> Draw(int32_t seed, uint8_t kind, int32_t n) {
  Init_Random(seed, kind);
  std::vector<double> v(n);
  for (double& x : v) x = Random_Random();
  return v;
}

TEST(RandomTest, SameNegativeSeedGivesSameSequence) {
  for (uint8_t kind : {0, 1}) {
    std::vector<double> a = Draw(-2, kind, 50);
    std::vector<double> b = Draw(-2, kind, 50);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Draw(-3, kind, 50));
    for (double x : a) {
      EXPECT_GE(x, 0.0);
      EXPECT_LT(x, 1.0);
    }
  }
  // Kinds 0 and 1 are expected to be different generators: the same seed must not give the same
  // ten draws.
  EXPECT_NE(Draw(-2, 0, 10), Draw(-2, 1, 10));
}

TEST(RandomTest, InvalidKindReturnsMinusOne) {
  Init_Random(-2, 2);
  // Kind 2 is neither of the two accepted kinds, so the uniform draw is expected to be the
  // sentinel -1.
  EXPECT_EQ(Random_Random(), -1.0);
  NotebookCapture notebook;
  // The exponential draw then sees a value that is not positive. It writes the one warning line
  // into the captured notebook and returns 0.
  EXPECT_EQ(Exponential_Random(), 0.0);
  EXPECT_EQ(notebook.Lines(),
            (std::vector<std::string>{"WARNING: The random number routine has generated a value <= zero!"}));
  EXPECT_EQ(Gauss_Random(), 0.0);  // bounded instead of looping for ever
}

TEST(RandomTest, NonNegativeSeedContinuesTheSequence) {
  std::vector<double> whole = Draw(-7, 0, 20);
  // Ten draws from seed -7 followed by a non-negative seed must leave the state untouched, so the
  // next ten draws equal whole[10] to whole[19].
  Draw(-7, 0, 10);
  Init_Random(5, 0);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(Random_Random(), whole[i]);
}

TEST(RandomTest, ExtremeSeedsDoNotOverflow) {
  // INT32_MIN has no positive counterpart in int32; the draws must still stay within [0, 1).
  for (int32_t seed : {std::numeric_limits<int32_t>::min(), -2147483647, -1}) {
    for (uint8_t kind : {0, 1}) {
      for (double x : Draw(seed, kind, 200)) {
        ASSERT_GE(x, 0.0) << seed;
        ASSERT_LT(x, 1.0) << seed;
      }
    }
  }
  Init_Random(std::numeric_limits<int32_t>::max(), 1);
  double x = Random_Random();
  EXPECT_GE(x, 0.0);
  EXPECT_LT(x, 1.0);
}

TEST(RandomTest, GaussUsesPairsAndInitDiscardsTheWaitingOne) {
  Init_Random(-11, 0);
  double g1 = Gauss_Random();
  double g2 = Gauss_Random();
  // The first Gauss call forms a pair and keeps the second value, so the second call only hands
  // out the kept g2 and u is the next uniform after the pair.
  double u = Random_Random();
  Init_Random(-11, 0);
  EXPECT_EQ(Gauss_Random(), g1);
  EXPECT_EQ(Gauss_Random(), g2);
  EXPECT_EQ(Random_Random(), u);  // the second call drew no uniform number
  // One Gauss call leaves g2 waiting; the reseed must drop it, or the next Gauss call would return
  // g2 instead of g1.
  Init_Random(-11, 0);
  Gauss_Random();
  Init_Random(-11, 0);
  EXPECT_EQ(Gauss_Random(), g1);  // not the waiting g2
}

TEST(RandomTest, MomentsOfTheDeviates) {
  // With 200000 draws the standard errors are about 0.00065 for the uniform mean, 0.0022 for the
  // Gaussian and exponential means, and 0.0032 for the Gaussian second moment. Every tolerance
  // below is therefore several standard errors wide.
  const int32_t n = 200000;
  for (uint8_t kind : {0, 1}) {
    Init_Random(-5, kind);
    double su = 0, sg = 0, sgg = 0, se = 0;
    for (int32_t i = 0; i < n; ++i) su += Random_Random();
    for (int32_t i = 0; i < n; ++i) {
      double g = Gauss_Random();
      sg += g;
      sgg += g * g;
    }
    for (int32_t i = 0; i < n; ++i) se += Exponential_Random();
    EXPECT_NEAR(su / n, 0.5, 0.005) << int(kind);
    EXPECT_NEAR(sg / n, 0.0, 0.01) << int(kind);
    EXPECT_NEAR(sgg / n, 1.0, 0.02) << int(kind);
    EXPECT_NEAR(se / n, 1.0, 0.02) << int(kind);
  }
}

}  // namespace
