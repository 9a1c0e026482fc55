/*
 * Checks the model cell's deterministic exponential ExpNeg_ModelCell against std::exp, its RC step
 * response, its series resistance with output gain and offset, and its seeded noise. Each test
 * fills ModelCellParams, calls Init_ModelCell, optionally SetCommand_ModelCell, and then reads
 * Sample_ModelCell at times given in nanoseconds.
 */
#include "hardware/ModelCell.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ModelCell, DeterministicExponentialMatchesTheLibrary) {
  for (double x : {0.0, 1e-9, 0.3, 0.6931471805599453, 1.0, 2.5, 10.0, 100.0, 700.0}) {
    // The tolerance is relative to the expected value, so it stays tight even at x = 700, where
    // exp(-x) is near 1e-304.
    EXPECT_NEAR(ExpNeg_ModelCell(x), std::exp(-x), 1e-15 * std::exp(-x)) << x;
  }
  // exp(-800) is below the smallest double, so the result must be exactly zero.
  EXPECT_EQ(ExpNeg_ModelCell(800.0), 0.0);
}

TEST(ModelCell, StepSettlesWithTauRC) {
  ModelCellParams p;
  p.R = 100e6;
  // 100e6 ohm × 100e-12 F = 0.01 s, which is 10'000'000 ns in the sample times below.
  p.C = 100e-12;  // tau 10 ms
  ModelCellState cell;
  Init_ModelCell(cell, p, 0);
  SetCommand_ModelCell(cell, 1.0, 0);
  // At t = tau the membrane has reached 1 - 1/e of the step.
  EXPECT_NEAR(Sample_ModelCell(cell, 10'000'000), 1.0 - std::exp(-1.0), 1e-12);
  // 100 ms is ten time constants, leaving e^-10 ≈ 4.5e-5 of the step, inside the 1e-4 tolerance.
  EXPECT_NEAR(Sample_ModelCell(cell, 100'000'000), 1.0, 1e-4);
}

TEST(ModelCell, SeriesResistanceGainAndOffset) {
  ModelCellParams p;
  p.R = 100e6;
  p.C = 100e-12;
  p.Rs = 10e6;
  p.gain = 2.0;
  p.offset = 0.5;
  ModelCellState cell;
  Init_ModelCell(cell, p, 0);
  SetCommand_ModelCell(cell, 1.0, 0);
  // Right after the step only the series resistance drop I x Rs shows.
  EXPECT_NEAR(Sample_ModelCell(cell, 0), 2.0 * 0.1 + 0.5, 1e-12);
  // After 1 s every transient has died out, and 1.1 passes through gain 2 and offset 0.5 to give
  // 2.7.
  EXPECT_NEAR(Sample_ModelCell(cell, 1'000'000'000), 2.0 * 1.1 + 0.5, 1e-9);
}

TEST(ModelCell, NoiseIsFixedBySeedAndHasItsLevel) {
  ModelCellParams p;
  p.noise = 1e-3;
  p.seed = 42;
  ModelCellState a, b, c;
  Init_ModelCell(a, p, 0);
  Init_ModelCell(b, p, 0);
  p.seed = 43;
  Init_ModelCell(c, p, 0);
  double sum2 = 0.0;
  bool differs = false;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double va = Sample_ModelCell(a, i);
    EXPECT_EQ(va, Sample_ModelCell(b, i));
    differs = differs || va != Sample_ModelCell(c, i);
    sum2 += va * va;
  }
  EXPECT_TRUE(differs);
  // With equal seeds a and b must agree sample for sample, and seed 43 must differ at least once.
  // The RMS over 20000 samples must be within 3 % of the noise setting.
  EXPECT_NEAR(std::sqrt(sum2 / n), 1e-3, 0.03e-3);
}
