/*
 * Tests the simplex minimisers in double form (the SimplexD names) and float form (the Simplex
 * names), both of which keep their state in the module. Stepsize_ is set before Init_, which takes
 * the parameter count. Each Next_ call receives the parameters with their residual and overwrites
 * them with the next point to evaluate. AbsConv_, RelConv_ and Centroid_ read the current simplex.
 * The cases cover the starting offsets, when convergence can be reported, the step-size floor, NaN
 * residuals and the cap on the parameter count.
 */
#include "numerics/Simplex.h"
#include "numerics/SimplexD.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Quadratic with its minimum of 0 at (3, -1).
double Bowl(const double* p) { return (p[0] - 3.0) * (p[0] - 3.0) + (p[1] + 1.0) * (p[1] + 1.0); }

TEST(SimplexTest, StartingSimplexOffsets) {
  Stepsize_SimplexD = 0.1;
  Init_SimplexD(2);
  double p[2] = {1.0, 1.0};
  Next_SimplexD(p, Bowl(p));
  // Offsets of the first new vertex from the start point (1, 1).
  const double px = 0.09659262103971882, qx = 0.02588191480239813;
  EXPECT_NEAR(p[0], 1.0 + px, 1e-15);
  EXPECT_NEAR(p[1], 1.0 + qx, 1e-15);
  Next_SimplexD(p, Bowl(p));
  // The second vertex uses the offsets the other way round: qx on p[0] and px on p[1], each
  // multiplied by one plus the other offset.
  EXPECT_NEAR(p[0], 1.0 + qx * (1.0 + px), 1e-15);
  EXPECT_NEAR(p[1], 1.0 + px * (1.0 + qx), 1e-15);
}

TEST(SimplexTest, ZeroStartValueStaysZero) {
  Stepsize_SimplexD = 0.1;
  Init_SimplexD(2);
  double p[2] = {0.0, 2.0};
  for (int i = 0; i < 100; ++i) {
    // The test expects a parameter that starts at 0 to stay exactly 0 at every step, even though
    // the residual's minimum is at p[0] = 1.
    Next_SimplexD(p, (p[0] - 1) * (p[0] - 1) + (p[1] - 1) * (p[1] - 1));
    EXPECT_EQ(p[0], 0.0);
  }
}

TEST(SimplexTest, ConvergenceOnlyRightAfterAnIterationBegins) {
  Stepsize_SimplexD = 0.1;
  Init_SimplexD(2);
  // With two parameters the simplex needs three residuals before it is complete, so convergence
  // cannot be reported until then.
  EXPECT_FALSE(AbsConv_SimplexD(1e30));
  double p[2] = {1.0, 1.0};
  Next_SimplexD(p, Bowl(p));
  EXPECT_FALSE(AbsConv_SimplexD(1e30));  // still building
  Next_SimplexD(p, Bowl(p));
  Next_SimplexD(p, Bowl(p));  // the last vertex: an iteration begins
  EXPECT_TRUE(AbsConv_SimplexD(1e30));
  EXPECT_TRUE(RelConv_SimplexD(1e30));
  // A tolerance of 0 is not met by the starting simplex.
  EXPECT_FALSE(AbsConv_SimplexD(0.0));
}

TEST(SimplexTest, StepsizeBelowLimitIsReplaced) {
  // A stepsize of 0 is replaced by 0.1 at Init, while 0.05 is kept, so the replacement applies
  // only below some floor between the two. The float version does the same.
  Stepsize_SimplexD = 0.0;
  Init_SimplexD(1);
  EXPECT_EQ(Stepsize_SimplexD, 0.1);
  Stepsize_SimplexD = 0.05;
  Init_SimplexD(1);
  EXPECT_EQ(Stepsize_SimplexD, 0.05);
  Stepsize_Simplex = 0.0f;
  Init_Simplex(1);
  EXPECT_EQ(Stepsize_Simplex, 0.1f);
}

TEST(SimplexTest, MinimisesAQuadraticBowlInBothPrecisions) {
  Stepsize_SimplexD = 0.1;
  Init_SimplexD(2);
  double p[2] = {1.0, 1.0};
  int calls = 0;
  // AbsConv is checked after every Next call. Stopping before 2000 calls shows it was met, and the
  // centroid must then lie within 1e-5 of (3, -1).
  for (; calls < 2000; ++calls) {
    Next_SimplexD(p, Bowl(p));
    if (AbsConv_SimplexD(1e-14)) break;
  }
  EXPECT_LT(calls, 2000);
  double c[2];
  Centroid_SimplexD(c);
  EXPECT_NEAR(c[0], 3.0, 1e-5);
  EXPECT_NEAR(c[1], -1.0, 1e-5);

  Stepsize_Simplex = 0.2f;
  Init_Simplex(3);
  float q[3] = {1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 3000; ++i) {
    // Minimum at (2, -0.5, 1.5); the weight 4 makes the third axis four times steeper.
    float r = (q[0] - 2) * (q[0] - 2) + (q[1] + 0.5f) * (q[1] + 0.5f) + 4 * (q[2] - 1.5f) * (q[2] - 1.5f);
    Next_Simplex(q, r);
    if (RelConv_Simplex(1e-6f)) break;
  }
  float cq[3];
  Centroid_Simplex(cq);
  EXPECT_NEAR(cq[0], 2.0f, 2e-2f);
  EXPECT_NEAR(cq[1], -0.5f, 2e-2f);
  EXPECT_NEAR(cq[2], 1.5f, 2e-2f);
}

TEST(SimplexTest, NaNResidualIsNeverAccepted) {
  Stepsize_SimplexD = 0.1;
  Init_SimplexD(1);
  double p[1] = {2.0};
  for (int i = 0; i < 300; ++i) {
    // Every point beyond 5 returns NaN. A centroid near 4 shows that no such point stays in the
    // simplex.
    double r = p[0] > 5.0 ? NAN : (p[0] - 4.0) * (p[0] - 4.0);
    Next_SimplexD(p, r);
  }
  double c[1];
  Centroid_SimplexD(c);
  EXPECT_NEAR(c[0], 4.0, 1e-3);
}

TEST(SimplexTest, ParameterCountIsHeldToTheVertexArrays) {
  // 25 parameters would need 26 vertices of the 20 the module holds.
  Stepsize_SimplexD = 0.1;
  // The residual depends only on p[0] to p[18]; the test expects the count to be held to 19, so
  // p[19] to p[24] must keep their start value of 1.
  Init_SimplexD(25);
  double p[25];
  for (double& v : p) v = 1.0;
  for (int i = 0; i < 200; ++i) {
    double r = 0;
    for (int j = 0; j < 19; ++j) r += (p[j] - 2.0) * (p[j] - 2.0);
    Next_SimplexD(p, r);
  }
  for (int j = 19; j < 25; ++j) EXPECT_EQ(p[j], 1.0);  // beyond 19: never touched
}

}  // namespace
