/*
 * Tests the block-wise lock-in computation of `LockInContext` on whole sweeps. Each test builds a
 * `LockInSetup` and calls `Setup` to allocate the result vectors, which start out NaN. It then
 * calls `ComputeSweep` with the samples and their segments, and reads one entry per average with
 * `At`/`Vector` and the summary with `ComputeResults`. With the shared constants a cycle is 100
 * samples, so every average covers 100 times `cyclesPerAverage` samples. A Python reference
 * folding and a synthetic cell model provide the expected values.
 */
#include "measure/LockInCompute.h"
#include "measure/tests/LockInReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

LockInSetup SineDC(int32_t cyclesPerAverage = 1) {
  LockInSetup s;
  s.mode = LockInMode::SineDC;
  s.cycle = kCycle;
  s.sampleInterval = kDt;
  s.cyclesPerAverage = cyclesPerAverage;
  s.theoAmplitude = kAmplitude;
  return s;
}

// A cyclic segment stepping by `kDv`; only cyclic segments yield computed averages.
LockInSegment Sine(int32_t start, int32_t points) {
  LockInSegment seg;
  seg.start = start;
  seg.points = points;
  seg.cyclic = true;
  seg.dV = kDv;
  return seg;
}

float At(const LockInContext& c, LockInVector v, int32_t i) { return c.Vector(v)[i]; }

// 2000 samples at 2 cycles per average give 200 samples per average, so 10 averages. The reference
// returns six numbers per average: real Y, imaginary Y, DC, Cm, Gm and Gs.
TEST(LockInSweep, SyntheticCellGivesItsValuesAndTheNumpyReferenceAgrees) {
  const CellModel cell;
  const std::vector<float> current = CellCurrent(cell, kCycle, kDt, 2000, kAmplitude, kDv);
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.Setup(SineDC(2), 10, error)) << error;
  ASSERT_TRUE(context.ComputeSweep({current.data(), 2000}, {Sine(0, 2000)}, error));
  EXPECT_EQ(context.OutputIndex(), 10);
  LockInReferenceFolder folder;
  const std::vector<double> ref = folder.Run(current, 100, 2, kAmplitude, kDv, kCycle);
  ASSERT_EQ(ref.size(), 60u);
  for (int32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(At(context, LockInVector::CM, i), cell.cm, 0.005 * cell.cm);
    EXPECT_NEAR(At(context, LockInVector::GM, i), cell.gm, 0.005 * cell.gm);
    EXPECT_NEAR(At(context, LockInVector::GS, i), cell.gs, 0.005 * cell.gs);
    const double* r = &ref[static_cast<size_t>(6 * i)];
    EXPECT_NEAR(At(context, LockInVector::RealY, i), r[0], 1e-5 * std::fabs(r[0]));
    EXPECT_NEAR(At(context, LockInVector::ImagY, i), r[1], 1e-5 * std::fabs(r[1]));
    EXPECT_NEAR(At(context, LockInVector::DC, i), r[2], 1e-5 * std::fabs(r[2]));
    EXPECT_NEAR(At(context, LockInVector::CM, i), r[3], 1e-4 * r[3]);
    EXPECT_NEAR(At(context, LockInVector::GM, i), r[4], 1e-4 * r[4]);
    EXPECT_NEAR(At(context, LockInVector::GS, i), r[5], 1e-4 * r[5]);
  }
  const LockInResults results = context.ComputeResults();
  EXPECT_EQ(results.averages, 10);
  EXPECT_NEAR(results.cm, cell.cm, 0.005 * cell.cm);
}

// Four one-cycle averages from 400 samples. `OnCell` reads Cm as Im(Y)/omega and Gm as Re(Y) and
// gives no Gs. `PiecewiseLinear` scales both by `plS`. `BasicSpectroscopy` gives no membrane
// values at all.
TEST(LockInSweep, MembraneValuesByMode) {
  const CellModel cell;
  const std::vector<float> current = CellCurrent(cell, kCycle, kDt, 400, kAmplitude, kDv);
  const double omega = 2 * std::numbers::pi / kCycle;
  const std::complex<double> y = cell.Admittance(omega);
  struct Case {
    LockInMode mode;
    double cm, gm;
    bool gsNaN;
  } cases[] = {
      {LockInMode::OnCell, y.imag() / omega, y.real(), true},
      {LockInMode::PiecewiseLinear, y.imag() / omega * 3.0, y.real() * 3.0, false},
      {LockInMode::BasicSpectroscopy, NAN, NAN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    LockInSetup setup = SineDC();
    setup.mode = c.mode;
    setup.plS = 3.0;
    setup.plD = 2.0;
    LockInContext context;
    std::string error;
    ASSERT_TRUE(context.Setup(setup, 4, error));
    ASSERT_TRUE(context.ComputeSweep({current.data(), 400}, {Sine(0, 400)}, error));
    for (int32_t i = 0; i < 4; ++i) {
      if (std::isnan(c.cm)) {
        EXPECT_TRUE(std::isnan(At(context, LockInVector::CM, i)));
        EXPECT_TRUE(std::isnan(At(context, LockInVector::GM, i)));
      } else {
        EXPECT_NEAR(At(context, LockInVector::CM, i), c.cm, 1e-4 * std::fabs(c.cm));
        EXPECT_NEAR(At(context, LockInVector::GM, i), c.gm, 1e-4 * std::fabs(c.gm));
      }
      EXPECT_EQ(std::isnan(At(context, LockInVector::GS, i)), c.gsNaN);
    }
    if (c.mode == LockInMode::PiecewiseLinear) {
      // Piecewise-linear Gs is -Re(Y) times `plS`/`plD`, so -1.5 Re(Y) for 3 and 2.
      EXPECT_NEAR(At(context, LockInVector::GS, 0), -y.real() * 3.0 / 2.0, 1e-4 * y.real() * 1.5);
    }
  }
}

// At 200 samples per average, skipping 3 cycles blanks the first two averages of each sine
// segment. The constant segment's 400 samples give two NaN entries, at 5 and 6. The 150-sample
// sine is shorter than one average and stops the walk at index 12, so the last segment is never
// read.
TEST(LockInSweep, SkippedCyclesNonCyclicSegmentsAndShortSegments) {
  const std::vector<float> current = CellCurrent(CellModel{}, kCycle, kDt, 3000, kAmplitude, kDv);
  LockInSetup setup = SineDC(2);
  setup.cyclesToSkip = 3;
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.Setup(setup, 20, error));
  LockInSegment constant;
  constant.start = 1000;
  constant.points = 400;
  constant.dV = kDv;
  // Sine, constant, sine, then a sine shorter than one average ends the walk.
  ASSERT_TRUE(context.ComputeSweep({current.data(), 3000},
                                   {Sine(0, 1000), constant, Sine(1400, 1000), Sine(2400, 150), Sine(2550, 400)},
                                   error));
  auto nan = [&](int32_t i) { return std::isnan(At(context, LockInVector::CM, i)); };
  // Each sine segment: 5 averages, the first two skipped.
  EXPECT_TRUE(nan(0));
  EXPECT_TRUE(nan(1));
  EXPECT_FALSE(nan(2));
  EXPECT_FALSE(nan(4));
  EXPECT_TRUE(nan(5));
  EXPECT_TRUE(nan(6));
  EXPECT_TRUE(nan(7));
  EXPECT_TRUE(nan(8));
  EXPECT_FALSE(nan(9));
  EXPECT_FALSE(nan(11));
  EXPECT_EQ(context.OutputIndex(), 12);
  EXPECT_TRUE(nan(12));
}

// 1 us sampling of a 0.100001 s cycle needs 100001 table points, one more than the limit of 100000
// named in the error.
TEST(LockInSweep, MoreThanTheTablesHoldIsRefused) {
  LockInSetup setup = SineDC();
  setup.sampleInterval = 1e-6;
  setup.cycle = 0.100001;  // 100001 points per cycle
  LockInContext context;
  std::string error;
  EXPECT_FALSE(context.Setup(setup, 4, error));
  EXPECT_NE(error.find("100000"), std::string::npos);
  setup.cycle = 0.1;
  EXPECT_TRUE(context.Setup(setup, 4, error));
  EXPECT_EQ(context.PointsPerCycle(), 100000);
}

// Counters for the installed allocator: `Outstanding` counts live blocks, `Allocations` counts
// calls, and the call numbered `FailAt` returns null (0 never fails).
int32_t Outstanding = 0;
int32_t Allocations = 0;
int32_t FailAt = 0;
float* CountingAllocate(int32_t count) {
  if (++Allocations == FailAt) return nullptr;
  ++Outstanding;
  return new float[static_cast<size_t>(count)];
}
void CountingRelease(float* block) {
  --Outstanding;
  delete[] block;
}

// The sixth allocation fails, so `Setup` must return false having released the five blocks it
// already made. The successful `Setup` holds every vector until the context is destroyed at the
// end of the block.
TEST(LockInSweep, AFailedAllocationReleasesTheVectorsAlreadyMade) {
  InstallAllocator_LockInCompute({CountingAllocate, CountingRelease});
  Outstanding = Allocations = 0;
  FailAt = 6;
  {
    LockInContext context;
    std::string error;
    EXPECT_FALSE(context.Setup(SineDC(), 10, error));
    EXPECT_EQ(Outstanding, 0);
    Allocations = 0;
    FailAt = 0;
    EXPECT_TRUE(context.Setup(SineDC(), 10, error));
    EXPECT_EQ(Outstanding, kVectors_LockInCompute);
  }
  EXPECT_EQ(Outstanding, 0);
  InstallAllocator_LockInCompute({});
}

// With series-resistance compensation, r = alpha / gSeries = 0.5 / 100 nS = 5 MOhm. Cv and Gp are
// taken from the corrected admittance y / (1 + r y), as |c|^2 / (omega Im c) and |c|^2 / Re c.
TEST(LockInSweep, RsCorrectedMembraneValuesAndCvGpShareOneAdmittance) {
  const CellModel cell;
  const std::vector<float> current = CellCurrent(cell, kCycle, kDt, 200, kAmplitude, kDv);
  LockInSetup setup = SineDC();
  setup.ymp5 = setup.cSlowOn = setup.rsCompOn = true;
  setup.alpha = 0.5;
  setup.gSeries = 100e-9;
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.Setup(setup, 2, error));
  ASSERT_TRUE(context.ComputeSweep({current.data(), 200}, {Sine(0, 200)}, error));
  const double omega = 2 * std::numbers::pi / kCycle;
  const std::complex<double> y = cell.Admittance(omega);
  const double r = setup.alpha / setup.gSeries;
  const std::complex<double> corrected = y / (1.0 + r * y);
  const double h = std::norm(corrected);
  EXPECT_NEAR(At(context, LockInVector::CV, 0), h / (omega * corrected.imag()), 1e-4 * h / (omega * corrected.imag()));
  EXPECT_NEAR(At(context, LockInVector::GP, 0), h / corrected.real(), 1e-4 * h / corrected.real());
  // The uncorrected admittance stays in the Y traces.
  EXPECT_NEAR(At(context, LockInVector::RealY, 0), y.real(), 1e-4 * y.real());
}

// The raw phase comes from atan and so lies in -90..90 degrees. In the 0..360 range, the signs of
// re and im place it in its quadrant: (-1, 1) gives 135. In the 180 range, both (1, -1) and (-1,
// 1) come out as -45.
TEST(LockInSweep, PhaseAlignment) {
  struct Case {
    double re, im;
    bool range180;
    double phase;
  } cases[] = {
      {1, 1, false, 45}, {-1, 1, false, 135}, {-1, -1, false, 225}, {1, -1, false, 315},
      {1, -1, true, -45}, {-1, 1, true, -45}, {1, 0, false, 0},
  };
  for (const Case& c : cases) {
    const double raw = std::atan(c.im / c.re) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(AlignPhase_LockInCompute(raw, c.re, c.im, c.range180), c.phase, 1e-12) << c.re << ' ' << c.im;
  }
}

TEST(LockInSweep, SquareWaveAtFourPointsPerCycle) {
  // A resistor of 10 nS under a square wave of +-A with 4 points per cycle:
  // the tables' extra 45 degrees and scale recover its conductance.
  LockInSetup setup = SineDC();
  setup.mode = LockInMode::OnCell;
  setup.sampleInterval = kCycle / 4;
  LockInSegment square = Sine(0, 40);
  square.square = true;
  std::vector<float> current(40);
  for (int32_t i = 0; i < 40; ++i)
    current[static_cast<size_t>(i)] = static_cast<float>((i % 4 < 2 ? 1 : -1) * kAmplitude * 10e-9);
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.Setup(setup, 10, error));
  ASSERT_TRUE(context.ComputeSweep({current.data(), 40}, {square}, error));
  EXPECT_NEAR(At(context, LockInVector::RealY, 0), 10e-9, 1e-13);
  EXPECT_NEAR(At(context, LockInVector::ImagY, 0), 0.0, 1e-13);
}

TEST(LockInSweep, AverageCycleIsAMean) {
  std::vector<float> current(400);
  // Each of the four cycles repeats 0..99, so the mean cycle has value i at sample i.
  for (int32_t i = 0; i < 400; ++i) current[static_cast<size_t>(i)] = static_cast<float>(i % 100);
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.Setup(SineDC(2), 2, error));
  ASSERT_TRUE(context.ComputeSweep({current.data(), 400}, {Sine(0, 400)}, error));
  const std::vector<float> mean = context.AverageCycle();
  ASSERT_EQ(mean.size(), 100u);
  EXPECT_FLOAT_EQ(mean[0], 0.0f);
  EXPECT_FLOAT_EQ(mean[37], 37.0f);
}

// A finished computation leaves its tables and result vectors to the next:
// one after a longer cycle's must still start from empty sums and NaN.
TEST(LockInSweep, AComputationAfterALongerCyclesGivesTheSameValues) {
  const CellModel cell;
  const std::vector<float> current = CellCurrent(cell, kCycle, kDt, 2000, kAmplitude, kDv);
  struct Outcome {
    std::vector<float> cm, cycle;
  };
  const auto compute = [&](double cycle, int32_t vectorLength) {
    LockInSetup setup = SineDC();
    setup.cycle = cycle;
    LockInContext context;
    std::string error;
    EXPECT_TRUE(context.Setup(setup, vectorLength, error)) << error;
    for (int32_t v = 0; v < kVectors_LockInCompute; ++v)
      for (int32_t i = 0; i < vectorLength; ++i) EXPECT_TRUE(std::isnan(context.Vector(LockInVector(v))[i]));
    EXPECT_TRUE(context.ComputeSweep({current.data(), 1000}, {Sine(0, 1000)}, error));
    return Outcome{{context.Vector(LockInVector::CM), context.Vector(LockInVector::CM) + vectorLength},
                   context.AverageCycle()};
  };
  // The 10-cycle run leaves 1000-point tables and 40 written entries. The repeated run must still
  // give NaN at entries 10 and 11 and values equal to the first run's.
  const Outcome first = compute(kCycle, 12);
  compute(10 * kCycle, 40);
  const Outcome again = compute(kCycle, 12);
  ASSERT_EQ(again.cycle.size(), 100u);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(std::isnan(again.cm[i]), i >= 10) << i;
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_NEAR(again.cm[i], cell.cm, 0.005 * cell.cm) << i;
    EXPECT_EQ(again.cm[i], first.cm[i]) << i;
  }
  EXPECT_EQ(again.cycle, first.cycle);
}

// While calibrating, a zero step `dV` is refused, since the admittance would divide by it.
TEST(LockInSweep, CalibrationRefusesAZeroMembraneStep) {
  LockInSetup setup = SineDC();
  setup.calibrating = true;
  std::vector<float> current(200, 0.0f);
  LockInSegment seg = Sine(0, 200);
  seg.dV = 0.0;
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.Setup(setup, 2, error));
  EXPECT_FALSE(context.ComputeSweep({current.data(), 200}, {seg}, error));
  EXPECT_EQ(error, "External Calibration not successful! V-membrane cannot be zero.");
}

TEST(LockInSweep, CalibrationOnAResistorGivesUnitAttenuationAndZeroPhase) {
  CellModel resistor;
  resistor.cm = 0.0;
  // A membrane conductance of 1e9 S shorts the membrane, so the 100 nS pipette conductance alone
  // sets the current.
  resistor.gm = 1e9;  // a short: the pipette conductance alone
  resistor.gs = 1e-7;
  const std::vector<float> current = CellCurrent(resistor, kCycle, kDt, 1000, kAmplitude, kDv);
  LockInSetup setup = SineDC();
  setup.calibrating = true;
  setup.phaseShift = 30.0;  // ignored while calibrating
  LockInContext context;
  std::string error;
  ASSERT_TRUE(context.Setup(setup, 10, error));
  // The second cyclic segment would write past entry 10; calibration takes only the first.
  ASSERT_TRUE(context.ComputeSweep({current.data(), 1000}, {Sine(0, 1000), Sine(0, 1000)}, error));
  EXPECT_EQ(context.OutputIndex(), 10);  // stops after the first cyclic segment
  const LockInResults r = context.ComputeResults();
  const double attenuation = std::hypot(r.re, r.im) / r.dc;
  EXPECT_NEAR(attenuation, 1.0, 0.005);
  const double phase = r.phase > 180 ? r.phase - 360 : r.phase;
  EXPECT_NEAR(phase, 0.0, 0.5);
}

}  // namespace
