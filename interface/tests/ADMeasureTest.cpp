#include "JvtFixture.h"

#include "interface/ADMeasure.h"

#include "hardware/ModelCell.h"

#include <cmath>
#include <limits>

namespace jvttest {
namespace {

class ADMeasureTest : public JvtTest {
 protected:
  void SetUp() override {
    JvtTest::SetUp();
    InitModule_ADMeasure();
  }
};

// ---- Templates -----------------------------------------------------------

struct SquareCase {
  int32_t amplitude;
  int32_t half;
  int32_t cycles;
  int32_t periods;   // full periods written after the lead-in
  int32_t leadOut;   // samples of the lead-out actually written
  bool lastZero;     // the last sample written is forced to 0
};

class SquareWaveTable : public ::testing::TestWithParam<SquareCase> {};

TEST_P(SquareWaveTable, WritesLeadInPeriodsAndLeadOut) {
  const SquareCase c = GetParam();
  std::vector<int16_t> wave(1300, 7777);
  MakeSquareWave_ADMeasure(c.amplitude, c.half, c.cycles, wave.data(), 1201);
  const int32_t h = c.half;
  EXPECT_EQ(wave[0], 0);
  for (int32_t i = 1; i < h; ++i) ASSERT_EQ(wave[i], c.amplitude / 2) << i;
  for (int32_t p = 0; p < c.periods; ++p) {
    for (int32_t j = 0; j < 2 * h; ++j) {
      const int32_t i = h + p * 2 * h + j;
      ASSERT_EQ(wave[i], j < h ? -c.amplitude : c.amplitude) << i;
    }
  }
  const int32_t outStart = h + c.periods * 2 * h;
  const int32_t end = outStart + c.leadOut;
  for (int32_t i = outStart; i < end - 1; ++i) ASSERT_EQ(wave[i], -(c.amplitude / 2)) << i;
  EXPECT_EQ(wave[end - 1], c.lastZero ? 0 : -(c.amplitude / 2));
  // Nothing beyond the capacity, nothing beyond the wave.
  for (size_t i = static_cast<size_t>(end); i < wave.size(); ++i) ASSERT_EQ(wave[i], 7777) << i;
}

INSTANTIATE_TEST_SUITE_P(
    ADMeasure, SquareWaveTable,
    ::testing::Values(SquareCase{1000, 50, 10, 11, 50, true},   // 1200 samples, 0 at 0 and 1199
                      SquareCase{101, 50, 10, 11, 50, true},    // odd amplitude: +-50 lead-in/out
                      SquareCase{1000, 40, 14, 14, 40, true},   // only 13 copies fit, filled 1200
                      SquareCase{1000, 50, 0, 1, 50, false},    // no copy: lead-out end not forced
                      SquareCase{1000, 350, 10, 1, 151, false}));  // lead-out cut at the capacity

TEST(ADMeasureTemplates, SineWaveHoldsNegativeHalfFirstAfterZeroLeadIn) {
  std::vector<int16_t> wave(1202, 7777);
  MakeSineWave_ADMeasure(1000, 50, 10, wave.data(), 1201);
  for (int32_t i = 0; i < 50; ++i) ASSERT_EQ(wave[i], 0);
  for (int32_t p = 0; p < 11; ++p) {
    for (int32_t j = 0; j < 100; ++j) {
      const int32_t i = 50 + p * 100 + j;
      if (i == 1149) continue;  // the last sample written is 0
      const auto expected = static_cast<int16_t>(-std::trunc(1000 * std::sin(M_PI * j / 50)));
      ASSERT_NEAR(wave[i], expected, 0) << i;
    }
  }
  EXPECT_EQ(wave[1149], 0);
  EXPECT_EQ(wave[1150], 0);
  EXPECT_EQ(wave[1201], 7777);
}

// The sine's template period ends at 3H - 1: a capacity that holds two half
// periods but not three must not be overrun.
TEST(ADMeasureTemplates, SineWaveNeverWritesBeyondCapacity) {
  std::vector<int16_t> wave(400, 7777);
  MakeSineWave_ADMeasure(1000, 50, 10, wave.data(), 120);
  for (size_t i = 120; i < wave.size(); ++i) ASSERT_EQ(wave[i], 7777) << i;
  for (size_t i = 0; i < 120; ++i) ASSERT_EQ(wave[i], 0) << i;
}

// Callers pass their own amplitudes: the negative of the full negative scale,
// or an amplitude beyond 16 bits, must not wrap round to the opposite sign.
TEST(ADMeasureTemplates, AmplitudesBeyondSixteenBitsAreHeldAtTheLimits) {
  struct Row {
    int32_t amplitude;
    int16_t low, high;  // the -A and +A halves
  };
  for (const Row& r : {Row{-32768, 32767, -32768}, Row{40000, -32767, 32767}, Row{-70000, 32767, -32768}}) {
    std::vector<int16_t> square(1202, 0);
    MakeSquareWave_ADMeasure(r.amplitude, 50, 10, square.data(), 1201);
    EXPECT_EQ(square[75], r.low) << r.amplitude;
    EXPECT_EQ(square[125], r.high) << r.amplitude;
    // The lead-in has the sign of the amplitude, the lead-out the other.
    EXPECT_EQ(square[1] > 0, r.amplitude > 0) << r.amplitude;
    EXPECT_EQ(square[1150] < 0, r.amplitude > 0) << r.amplitude;
    std::vector<int16_t> sine(1202, 0);
    MakeSineWave_ADMeasure(r.amplitude, 50, 10, sine.data(), 1201);
    EXPECT_EQ(sine[75], r.low) << r.amplitude;   // the negative half's peak
    EXPECT_EQ(sine[125], r.high) << r.amplitude;
  }
}

// ---- Building blocks -----------------------------------------------------

// A half period or start near the integer limit must not let the bound
// checks wrap round and pass: nothing is read or written outside the arrays.
TEST(ADMeasureBlocks, HugeHalfPeriodsAndStartsStayInsideTheArrays) {
  constexpr int32_t kHuge = (1 << 30) + 8;
  std::vector<int16_t> wave(400, 7777);
  MakeSineWave_ADMeasure(1000, kHuge, 10, wave.data(), 120);
  for (size_t i = 120; i < wave.size(); ++i) ASSERT_EQ(wave[i], 7777) << i;
  std::vector<int16_t> avg(1202, 1);
  EXPECT_EQ(PeakAmplitude_ADMeasure(avg.data(), 1201, kHuge, kHuge - 1), 0.0);
  std::vector<int32_t> sums(1202, 1);
  EXPECT_EQ(DelayTime_ADMeasure(sums.data(), 1201, 0, kHuge, 0, 0, 1e-5), 0.0);
  double tau = 0.0, amplitude = 0.0, base = 0.0;
  EXPECT_FALSE(GetTauFromSquareWave_ADMeasure(INT32_MAX - 10, 50, 10, 1e-5, true, sums.data(), 1201, tau, amplitude,
                                              base));
}

TEST(ADMeasureBlocks, AverageCyclesSkipsLeadInAndAveragesPeriods) {
  std::vector<int16_t> data(1202, 0);
  for (int32_t i = 0; i < 1202; ++i) data[static_cast<size_t>(i)] = static_cast<int16_t>(i < 100 ? 9999 : (i % 100) + (i / 100));
  std::vector<int32_t> sums(1202, -1);
  std::vector<int16_t> avg(1202, -1);
  AverageCycles_ADMeasure(50, 10, data.data(), 1201, sums.data(), 1201, avg.data(), 1201);
  // Periods 1..10 (samples 100..1099): j + p, p = 1..10, mean j + 5.5 -> j + 5.
  for (int32_t j = 0; j < 100; ++j) {
    EXPECT_EQ(sums[static_cast<size_t>(j)], 10 * j + 55);
    EXPECT_EQ(avg[static_cast<size_t>(j)], j + 5);
  }
  EXPECT_EQ(sums[100], -1);
}

TEST(ADMeasureBlocks, AverageCyclesOfNoCycleStoresFullScale) {
  std::vector<int16_t> data(1202, 5);
  std::vector<int32_t> sums(1202, 0);
  std::vector<int16_t> avg(1202, 0);
  AverageCycles_ADMeasure(50, 0, data.data(), 1201, sums.data(), 1201, avg.data(), 1201);
  for (int32_t j = 0; j < 100; ++j) EXPECT_EQ(avg[static_cast<size_t>(j)], 32767);
}

// Periods beyond the data are not read; the average is of those that fit.
TEST(ADMeasureBlocks, AverageCyclesStaysInsideTheData) {
  std::vector<int16_t> data(300, 4);
  std::vector<int32_t> sums(100, 0);
  std::vector<int16_t> avg(100, 0);
  AverageCycles_ADMeasure(50, 10, data.data(), 299, sums.data(), 99, avg.data(), 99);
  EXPECT_EQ(sums[0], 8);  // two periods (100..299) fit
  EXPECT_EQ(avg[0], 4);
}

TEST(ADMeasureBlocks, PeakAmplitudeUsesCentredWindows) {
  std::vector<int16_t> avg(1202, 9999);
  for (int32_t i = 5; i <= 44; ++i) avg[static_cast<size_t>(i)] = 300;
  for (int32_t i = 55; i <= 94; ++i) avg[static_cast<size_t>(i)] = -100;
  EXPECT_DOUBLE_EQ(PeakAmplitude_ADMeasure(avg.data(), 1201, 50, 40), 200.0);
  EXPECT_EQ(PeakAmplitude_ADMeasure(avg.data(), 1201, 50, 0), 0.0);
  EXPECT_EQ(PeakAmplitude_ADMeasure(avg.data(), 1201, 50, 51), 0.0);
}

// N (B + X e^(-t/tau)) in the first half-period and its negative in the
// second, values to the nearest integer.
std::vector<int32_t> ExponentialSums(int32_t half, int32_t cycles, double base, double step, double tau) {
  std::vector<int32_t> v(1202, 0);
  for (int32_t t = 0; t < half; ++t) {
    const auto x = static_cast<int32_t>(std::lround(cycles * (base + step * std::exp(-t / tau))));
    v[static_cast<size_t>(t)] = x;
    v[static_cast<size_t>(t + half)] = -x;
  }
  return v;
}

TEST(ADMeasureBlocks, TauFromSquareWaveMatchesTheWorkedExample) {
  const std::vector<int32_t> v = ExponentialSums(50, 10, 500.0, 300.0, 5.0);
  double tau = 0.0;
  double amplitude = 0.0;
  double base = 0.0;
  ASSERT_TRUE(GetTauFromSquareWave_ADMeasure(0, 50, 10, 1e-5, true, v.data(), 1201, tau, amplitude, base));
  EXPECT_NEAR(tau, 4.998, 0.0005);
  EXPECT_NEAR(amplitude, 149.95, 0.005);
  EXPECT_NEAR(base, 500.10, 0.005);
}

// The trace names the half-way crossing: 4 samples after the start here.
TEST_F(ADMeasureTest, TauTraceShowsTheCrossing) {
  const std::vector<int32_t> v = ExponentialSums(50, 10, 500.0, 300.0, 5.0);
  double tau = 0.0, amplitude = 0.0, base = 0.0;
  TestWriteMode_ADMeasure = 2;
  ASSERT_TRUE(GetTauFromSquareWave_ADMeasure(0, 50, 10, 1e-5, true, v.data(), 1201, tau, amplitude, base));
  EXPECT_FALSE(NotebookHas("GetTauFromSquareWave"));
  TestWriteMode_ADMeasure = 3;
  ASSERT_TRUE(GetTauFromSquareWave_ADMeasure(0, 50, 10, 1e-5, true, v.data(), 1201, tau, amplitude, base));
  EXPECT_TRUE(NotebookHas("GetTauFromSquareWave"));
  EXPECT_TRUE(NotebookHas("  start: 0, down: 4 ->     8000    7456"));
  EXPECT_TRUE(NotebookHas("Tau:"));
}

// With the third point taken as settled, an exponential that has halved by
// the crossing (f - g = g - h) is measured as it is: the step above the
// settled value, not an extrapolation through a ratio of 1.
TEST(ADMeasureBlocks, TauFromSquareWaveWithASettledAsymptote) {
  std::vector<int32_t> v(1202, 0);
  const int32_t first[] = {50, 25};  // then 0: halved each sample
  for (int32_t t = 0; t < 2; ++t) {
    v[static_cast<size_t>(t)] = first[t];
    v[static_cast<size_t>(t + 50)] = -first[t];
  }
  double tau = 0.0;
  double amplitude = 0.0;
  double base = 1.0;
  ASSERT_TRUE(GetTauFromSquareWave_ADMeasure(0, 50, 10, 1e-5, false, v.data(), 1201, tau, amplitude, base));
  EXPECT_NEAR(tau, 1.0 / std::log(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(amplitude, 100 * 0.25 / 10);  // f - h = 100 over N = 10
  EXPECT_DOUBLE_EQ(base, 0.0);
}

TEST(ADMeasureBlocks, TauFromSquareWaveFailsWhenTheCrossingIsAtTheStart) {
  const std::vector<int32_t> v = ExponentialSums(50, 10, 500.0, 300.0, 5.0);
  double tau = 0.0;
  double amplitude = 1.0;
  double base = 0.0;
  // From sample 25 on the search has nowhere to go: D = 0, g = h.
  EXPECT_FALSE(GetTauFromSquareWave_ADMeasure(25, 50, 10, 1e-5, true, v.data(), 1201, tau, amplitude, base));
  EXPECT_EQ(tau, 1000000.0);
  EXPECT_EQ(amplitude, 0.0);
}

TEST_F(ADMeasureTest, DelayTimeWithoutSlopeAtTheCrossingGivesTheWholeSample) {
  std::vector<int32_t> v(1202, 0);
  for (int32_t i = 0; i < 10; ++i) v[static_cast<size_t>(i)] = i < 3 ? -100 : 100;
  for (int32_t i = 10; i < 20; ++i) v[static_cast<size_t>(i)] = -100;
  // From sample 5 on the first sample already lies beyond the middle and
  // equals the one before it.
  EXPECT_DOUBLE_EQ(DelayTime_ADMeasure(v.data(), 1201, 5, 10, 0, 0, 1e-5), 5e-5);
  // From the start the crossing at 3 is interpolated half a sample back.
  EXPECT_DOUBLE_EQ(DelayTime_ADMeasure(v.data(), 1201, 1, 10, 0, 0, 1e-5), 2.5e-5);
  // No crossing before the half period.
  std::vector<int32_t> flat(1202, 7);
  EXPECT_EQ(DelayTime_ADMeasure(flat.data(), 1201, 0, 10, 0, 0, 1e-5), 0.0);
}

// The delay of a crossing carries the interface's own DAC-to-ADC phase: for
// one output and one input the frame offsets are 0, leaving the delay and
// the sample correction of the interface type.
TEST_F(ADMeasureTest, DelayTimeAddsThePhaseOfTheInterfaceType) {
  std::vector<int32_t> v(1202, 0);
  for (int32_t i = 0; i < 20; ++i) v[static_cast<size_t>(i)] = (i % 10) < 3 ? -100 : 100;
  for (int32_t i = 10; i < 20; ++i) v[static_cast<size_t>(i)] = -v[static_cast<size_t>(i - 10)];
  struct Row {
    int32_t type;
    double phase;  // seconds at 10 us
  };
  const Row rows[] = {{0, -1.1e-6 - 1e-5}, {1, -1.5e-6 - 1e-5}, {2, 3.2e-6 - 1e-5}, {3, -4.65e-6 - 1e-5}, {4, 0.0}};
  for (const Row& r : rows) {
    SetBoardType_JVT(r.type);
    GetCorrections_ADMeasure(static_cast<uint8_t>(r.type), DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure,
                             OutputFilterTau_ADMeasure, SampleCorrection_ADMeasure);
    EXPECT_NEAR(GetDacToAdcPhase_ADMeasure(0, 0, 1e-5), r.phase, 1e-15) << r.type;
    // The crossing lies half-way between samples 2 and 3.
    EXPECT_NEAR(DelayTime_ADMeasure(v.data(), 1201, 1, 10, 0, 0, 1e-5), 2.5e-5 + r.phase, 1e-15) << r.type;
  }
}

struct PolarCase {
  double x, y, magnitude, angle;
};

TEST(ADMeasureBlocks, PolarFormTable) {
  const PolarCase cases[] = {
      {-1.0, 0.0, 1.0, -M_PI}, {0.0, 1.0, 1.0, M_PI / 2}, {0.0, -1.0, 1.0, -M_PI / 2},
      {1.0, 1.0, std::sqrt(2.0), M_PI / 4}, {-1.0, -1.0, std::sqrt(2.0), -M_PI * 3 / 4}, {0.0, 0.0, 0.0, 0.0},
  };
  for (const PolarCase& c : cases) {
    double magnitude = -1.0;
    double angle = -1.0;
    ConvertToPolar_ADMeasure(c.x, c.y, magnitude, angle);
    EXPECT_NEAR(magnitude, c.magnitude, 1e-12) << c.x << "," << c.y;
    EXPECT_NEAR(angle, c.angle, 1e-12) << c.x << "," << c.y;
  }
}

TEST(ADMeasureBlocks, CorrectionsPerInterfaceType) {
  struct Row {
    uint8_t type;
    double delay, inputTau, outputTau, sample;
  };
  const Row rows[] = {
      {0, -1.1e-6, 0.0, 0.45e-6, -1.0},    {1, -1.5e-6, 1.1e-6, 0.45e-6, -1.0}, {2, 3.2e-6, 1.1e-6, 0.45e-6, -1.0},
      {3, -4.65e-6, 0.15e-6, 0.40e-6, -1.0}, {4, 0.0, 0.0, 0.0, 0.0},             {200, 0.0, 0.0, 0.0, 0.0},
  };
  for (const Row& r : rows) {
    double delay = 9.0, inputTau = 9.0, outputTau = 9.0, sample = 9.0;
    GetCorrections_ADMeasure(r.type, delay, inputTau, outputTau, sample);
    EXPECT_DOUBLE_EQ(delay, r.delay) << int(r.type);
    EXPECT_DOUBLE_EQ(inputTau, r.inputTau) << int(r.type);
    EXPECT_DOUBLE_EQ(outputTau, r.outputTau) << int(r.type);
    EXPECT_DOUBLE_EQ(sample, r.sample) << int(r.type);
  }
}

TEST_F(ADMeasureTest, DataArrayInfoWritesOnlyAtLevelTwo) {
  LastPoints_ADMeasure = 4;
  const int16_t values[4] = {3, 32767, -5, -32768};
  std::copy(values, values + 4, DataArray_ADMeasure);
  for (uint8_t level : {0, 1, 3}) {
    TestWriteMode_ADMeasure = level;
    DataArrayInfo_ADMeasure(StrRef("x"));
    EXPECT_FALSE(NotebookHas("DataArrayInfo")) << int(level);
  }
  TestWriteMode_ADMeasure = 2;
  DataArrayInfo_ADMeasure(StrRef("Gain"));
  EXPECT_TRUE(NotebookHas("         DataArrayInfo - Gain:  points=     4,  max=  32767,  min= -32768 overflow  underflow "));
}

// ---- Complete measurements on the emulated interface --------------------

// A cell of time constant `tau` (R 100 Mohm) with the electrode's series
// resistance and a little noise.
ModelCellParams Cell(double tau, double gain = 1.0) {
  ModelCellParams p;
  p.gain = gain;
  p.R = 100e6;
  p.C = tau / p.R;
  p.Rs = 2e6;
  p.noise = 0.2e-3;
  p.seed = 7;
  return p;
}

TEST_F(ADMeasureTest, GainOfTheModelCellWithinOnePercent) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  const ModelCellParams cell = Cell(100e-6, 0.8);
  SetCell_JvtEmu(device_, 2, cell);
  SetMode_EmuClock(EmuClockMode::Stepped, 100000);
  // Ten samples per time constant: the plateaus are settled from sample 5.
  const double gain = Gain_ADMeasure(2, 2, 1.0, 1e-3);
  EXPECT_TRUE(LastAcquisitionOk_ADMeasure);
  const double expected = cell.gain * (1.0 + cell.Rs / cell.R);
  EXPECT_NEAR(gain, expected, 0.01 * expected);
  std::printf("model cell gain %.6f, expected %.6f (%.3f %%)\n", gain, expected, 100 * (gain / expected - 1));
}

TEST_F(ADMeasureTest, TimeConstantOfTheModelCellWithinTwoPercent) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  const ModelCellParams cell = Cell(10e-3);
  SetCell_JvtEmu(device_, 0, cell);
  SetMode_EmuClock(EmuClockMode::Stepped, 100000);
  double tau = 0.0;
  double amplitude = 0.0;
  double base = 0.0;
  // tau = 10 samples; the edge reaches the input two conversions late.
  ASSERT_TRUE(TimeConstant_ADMeasure(0, 0, 1.0, 1e-3, 3, true, tau, amplitude, base));
  const double expected = cell.R * cell.C;
  EXPECT_NEAR(tau, expected, 0.02 * expected);
  std::printf("model cell tau %.6g s, expected %.6g s (%.3f %%)\n", tau, expected, 100 * (tau / expected - 1));
}

// The fraction of the step not yet reached means the same for a path that
// inverts: the samples and the gain change sign together.
TEST_F(ADMeasureTest, RiseTimeFractionsAreTheSameOnAnInvertingPath) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetCell_JvtEmu(device_, 0, Cell(20e-6, 1.0));
  SetCell_JvtEmu(device_, 1, Cell(20e-6, -1.0));
  double gain[2], r1[2], r2[2], r3[2];
  for (int32_t k = 0; k < 2; ++k) {
    ASSERT_TRUE(RiseTime_ADMeasure(k, k, 1.0, 1e-5, gain[k], r1[k], r2[k], r3[k]));
  }
  EXPECT_NEAR(gain[0], gain[1], 1e-3);
  EXPECT_NEAR(r1[1], r1[0], 0.01);
  EXPECT_NEAR(r2[1], r2[0], 0.01);
  EXPECT_NEAR(r3[1], r3[0], 0.01);
  // Two conversions late, then charging with tau = 2 samples.
  EXPECT_NEAR(r1[0], 1.0, 0.02);
  EXPECT_NEAR(r2[0], 1.0, 0.02);
  EXPECT_LT(r3[0], 0.9);
  EXPECT_GT(r3[0], 0.3);
}

TEST_F(ADMeasureTest, GainAndPhasePlaysWhatFitsAndTreatsTwoPointsApart) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  double gain = -1.0;
  double phase = -1.0;
  ASSERT_TRUE(GainAndPhase_ADMeasure(0, 0, 1.0, 1e-4, 100, 20, gain, phase));
  EXPECT_EQ(LastPoints_ADMeasure, 1200);  // 1201 div 100 = 12 periods, C reduced to 10
  // A wire: the staircase's own attenuation is taken out again.
  EXPECT_NEAR(gain, 1.0, 0.01);
  // The input sees the output two conversions late: -2 x 360 / P degrees,
  // and none once the interface's correction says so.
  EXPECT_NEAR(phase, -7.2, 0.01);
  SampleCorrection_ADMeasure = -2.0;
  ASSERT_TRUE(GainAndPhase_ADMeasure(0, 0, 1.0, 1e-4, 100, 20, gain, phase));
  EXPECT_NEAR(phase, 0.0, 0.01);
  SampleCorrection_ADMeasure = 0.0;
  ASSERT_TRUE(GainAndPhase_ADMeasure(0, 0, 1.0, 1e-4, 2, 5, gain, phase));
  EXPECT_EQ(phase, 0.0);
  EXPECT_EQ(LastPoints_ADMeasure, 14);
  for (int32_t points : {1, 101}) {
    EXPECT_FALSE(GainAndPhase_ADMeasure(0, 0, 1.0, 1e-4, points, 5, gain, phase));
    EXPECT_EQ(gain, 0.0);
    EXPECT_EQ(phase, 0.0);
  }
}

// Through a first-order low-pass the sine's gain and phase follow
// 1 / (1 + i w tau). The emulator samples each held output step at its end,
// two steps late: 1.5 samples of lag against the continuous curve, which the
// sample correction takes out.
TEST_F(ADMeasureTest, GainAndPhaseOfAnRcPathFollowTheFirstOrderCurve) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  const double interval = 1e-5;
  ModelCellParams rc;
  rc.R = 1e6;
  rc.C = 50 * interval / (2.0 * M_PI) / rc.R;  // w tau = 1 at 50 points a period
  SetCell_JvtEmu(device_, 1, rc);
  SampleCorrection_ADMeasure = -1.5;
  for (int32_t points : {50, 100}) {
    double gain = 0.0;
    double phase = 0.0;
    ASSERT_TRUE(GainAndPhase_ADMeasure(1, 1, 1.0, interval, points, 10, gain, phase));
    const double wt = 2.0 * M_PI / (points * interval) * rc.R * rc.C;
    EXPECT_NEAR(gain, 1.0 / std::sqrt(1.0 + wt * wt), 0.002) << points;
    EXPECT_NEAR(phase, -std::atan(wt) * 180.0 / M_PI, 0.2) << points;
  }
}

// The detailed traces of the measurements appear from test-write level 3 on;
// the stimulus is shown in units of the requested volts.
TEST_F(ADMeasureTest, DetailedTracesFollowTheTestWriteLevel) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  const char* const headers[] = {"GainAndPhase", " => Phase: ", "MeanAndSlope", " => Mean: ", "Variance-1:",
                                 "Variance-3:"};
  for (uint8_t level : {2, 3}) {
    Notebook().clear();
    TestWriteMode_ADMeasure = level;
    double gain = 0.0, phase = 0.0, within = 0.0, between = 0.0;
    ASSERT_TRUE(GainAndPhase_ADMeasure(0, 0, 1.0, 1e-5, 20, 2, gain, phase));
    MeanFromRamp_ADMeasure(0, 0, 1.0, 1e-5, 0.5, 1.0);
    ASSERT_TRUE(Variance_ADMeasure(0, 1e-5, within, between));
    for (const char* h : headers) EXPECT_EQ(NotebookHas(h), level == 3) << h << " " << int(level);
  }
  // 3200 x sin(pi / 20) = 500.6 -> code 501 of 3200 per volt.
  EXPECT_TRUE(NotebookHas("  out:    0.157"));
  EXPECT_TRUE(NotebookHas("  AvgLength:      40  HalfPeriod:      50  StartIndex:      25  EndIndex:      50"));
  EXPECT_FALSE(NotebookHas("Variance-4:"));
}

TEST_F(ADMeasureTest, MeanAndRmsOfManyPointsTakesTheWholeArray) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetDacReal_JVT(3, 0.5);
  double mean = 0.0;
  double rms = -1.0;
  ASSERT_TRUE(MeanAndRms_ADMeasure(3, 1e-4, 5000, mean, rms));
  EXPECT_EQ(LastPoints_ADMeasure, 1202);
  EXPECT_NEAR(mean, 0.5, 1e-3);
  EXPECT_EQ(rms, 0.0);
}

// With exactly two points one sample is evaluated: no spread, not 0 / 0.
TEST_F(ADMeasureTest, MeanAndRmsOfTwoPointsHasZeroRms) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetDacReal_JVT(3, 0.5);
  double mean = 0.0;
  double rms = -1.0;
  ASSERT_TRUE(MeanAndRms_ADMeasure(3, 1e-4, 2, mean, rms));
  EXPECT_NEAR(mean, 0.5, 1e-3);
  EXPECT_EQ(rms, 0.0);
}

// Samples far on the other side of a mean far from zero differ from it by
// more than 16 bits hold; the rms must still be that of the samples.
TEST_F(ADMeasureTest, RmsOfASpreadBeyondSixteenBitsIsExact) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  ModelCellParams wild;
  wild.offset = -5.0;
  wild.noise = 8.0;
  wild.seed = 3;
  SetCell_JvtEmu(device_, 1, wild);
  double mean = 0.0;
  double rms = 0.0;
  ASSERT_TRUE(MeanAndRms_ADMeasure(1, 1e-4, 1000, mean, rms));
  // The samples are left shifted by the truncated mean (16 bits, wrapped):
  // shifting back recovers them exactly.
  const auto shift = static_cast<int32_t>(std::trunc(mean * AdcUnitsPerVolt_JVTBase[1]));
  int64_t sum = 0;
  std::vector<int32_t> raw;
  for (int32_t i = 1; i < 1000; ++i) {
    raw.push_back(static_cast<int16_t>(static_cast<uint16_t>(DataArray_ADMeasure[i] + shift)));
    sum += raw.back();
  }
  const double m = static_cast<double>(sum) / raw.size();
  ASSERT_EQ(static_cast<int32_t>(std::trunc(m)), shift);
  double squares = 0.0;
  bool far = false;
  for (int32_t x : raw) {
    squares += static_cast<double>(x - shift) * (x - shift);
    far = far || std::abs(x - shift) > 32767;
  }
  ASSERT_TRUE(far);
  EXPECT_NEAR(rms, std::sqrt(squares / (raw.size() - 1)) / AdcUnitsPerVolt_JVTBase[1], 1e-9);
}

TEST_F(ADMeasureTest, VarianceOfAConstantInputIsZero) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetDacReal_JVT(2, -1.25);
  double within = -1.0;
  double between = -1.0;
  ASSERT_TRUE(Variance_ADMeasure(2, 1e-4, within, between));
  EXPECT_EQ(within, 0.0);
  EXPECT_EQ(between, 0.0);
  EXPECT_EQ(LastPoints_ADMeasure, 512);
}

TEST_F(ADMeasureTest, VarianceOfNoiseIsItsSquare) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  ModelCellParams noisy;
  noisy.noise = 0.01;  // 32 units rms
  SetCell_JvtEmu(device_, 2, noisy);
  double within = 0.0;
  double between = 0.0;
  ASSERT_TRUE(Variance_ADMeasure(2, 1e-4, within, between));
  EXPECT_NEAR(within, 32.0 * 32.0, 0.1 * 32.0 * 32.0);
  // Block means of 64 samples: a 64th of the variance, loosely.
  EXPECT_LT(between, 0.2 * within);
}

TEST_F(ADMeasureTest, SampleMeansReadTheInputsAndGiveZeroWhenClosed) {
  EXPECT_EQ(SampleMean_ADMeasure(0), 0.0);
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  SetDacReal_JVT(0, 0.75);
  SetDacReal_JVT(1, -2.0);
  EXPECT_NEAR(SampleMean_ADMeasure(0), 0.75, 1e-3);
  double a = 0.0;
  double b = 0.0;
  Sample2Means_ADMeasure(0, 1, a, b);
  EXPECT_NEAR(a, 0.75, 1e-3);
  EXPECT_NEAR(b, -2.0, 1e-3);
}

// A measurement whose acquisition failed reports it and gives no number
// that could pass for a result (a closed interface reads its own stimulus
// back; an interface that stops answering leaves whatever was there).
TEST_F(ADMeasureTest, FailedAcquisitionGivesFailureNotNumbers) {
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "no answer");
    if (!closed) {
      ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
      SetFault_JvtEmu(device_, JvtEmuFault::NoAnswer, true);
    }
    EXPECT_EQ(Gain_ADMeasure(0, 0, 1.0, 1e-4), 0.0);
    EXPECT_FALSE(LastAcquisitionOk_ADMeasure);
    double tau = 1.0, amplitude = 1.0, base = 1.0;
    EXPECT_FALSE(TimeConstant_ADMeasure(0, 0, 1.0, 1e-4, 0, true, tau, amplitude, base));
    EXPECT_EQ(amplitude, 0.0);
    double gain = 1.0, r1 = 1.0, r2 = 1.0, r3 = 1.0;
    EXPECT_FALSE(RiseTime_ADMeasure(0, 0, 1.0, 1e-4, gain, r1, r2, r3));
    EXPECT_EQ(gain, 0.0);
    double phase = 1.0;
    EXPECT_FALSE(GainAndPhase_ADMeasure(0, 0, 1.0, 1e-4, 20, 5, gain, phase));
    EXPECT_EQ(gain, 0.0);
    EXPECT_EQ(MeanFromRamp_ADMeasure(0, 0, 1.0, 1e-4, 0.5, 1.0), 0.0);
    double mean = 1.0, rms = 1.0;
    EXPECT_FALSE(MeanAndRms_ADMeasure(0, 1e-4, 100, mean, rms));
    EXPECT_EQ(mean, 0.0);
    double within = 1.0, between = 1.0;
    EXPECT_FALSE(Variance_ADMeasure(0, 1e-4, within, between));
    EXPECT_EQ(within, 0.0);
    if (!closed) SetFault_JvtEmu(device_, JvtEmuFault::NoAnswer, false);
  }
}

// The full negative scale, -32768, has no positive counterpart: a square
// wave or sine of it would play one half with the wrong sign.
TEST_F(ADMeasureTest, FullNegativeScaleIsPlayedWithBothSigns) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  EXPECT_NEAR(Gain_ADMeasure(0, 0, -12.0, 1e-4), 1.0, 1e-3);
  double gain = 0.0;
  double phase = 0.0;
  ASSERT_TRUE(GainAndPhase_ADMeasure(0, 0, -12.0, 1e-4, 2, 5, gain, phase));
  // Two points per period are the sine's peaks, each counted twice by the
  // correlation and halved again.
  EXPECT_NEAR(gain, 1.0, 1e-3);
}

TEST_F(ADMeasureTest, DegenerateRequestsGiveTheirFixedValues) {
  EXPECT_EQ(Gain_ADMeasure(0, 0, 0.0, 1e-4), 1e-10);
  // Less than one DAC step produces 0 V: nothing to divide by.
  EXPECT_EQ(Gain_ADMeasure(0, 0, 1e-5, 1e-4), 1e-10);
  double tau = 0.0, amplitude = 1.0, base = 1.0;
  EXPECT_FALSE(TimeConstant_ADMeasure(0, 0, 0.0, 1e-4, 0, true, tau, amplitude, base));
  EXPECT_EQ(tau, 1e-6);
  double mean = 1.0, rms = 1.0;
  EXPECT_FALSE(MeanAndRms_ADMeasure(0, 1e-4, 1, mean, rms));
  EXPECT_EQ(rms, 0.0);
  // An empty ramp window has no mean.
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  EXPECT_EQ(MeanFromRamp_ADMeasure(0, 0, 1.0, 1e-4, 0.5, 0.5), 0.0);
  EXPECT_EQ(MeanFromRamp_ADMeasure(0, 0, 1.0, 1e-4, 0.8, 0.2), 0.0);
}

TEST_F(ADMeasureTest, MeanFromRampOfAWireIsHalfTheAmplitudeOverTheUpperHalf) {
  ASSERT_TRUE(Init(InterfaceType::Jvt21)) << ErrorText();
  // The rising ramp's upper half averages about A/2, the falling ramp's
  // lower half about -A/2 (each 0.48 A, the ramps stop a step short); one
  // sample of lag moves each by a step of 0.04 A.
  const double mean = MeanFromRamp_ADMeasure(0, 0, 2.0, 1e-4, 0.5, 1.0);
  EXPECT_NEAR(mean, 0.96 - 0.04, 0.05);
}

}  // namespace
}  // namespace jvttest
