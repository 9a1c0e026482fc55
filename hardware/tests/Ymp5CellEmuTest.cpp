#include "hardware/Ymp5CellEmu.h"
#include "hardware/EmuClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int64_t kStepNs = 5000;

// The charge the monitor reports for a step of `dv` command volts, read
// every 5 us for `points` readings.
double StepCharge(Ymp5CellState& cell, double dv, int32_t points) {
  int64_t t = 1000000;
  ReadCurrent_Ymp5CellEmu(cell, t);
  SetStimulus_Ymp5CellEmu(cell, dv, t);
  double q = 0;
  for (int32_t i = 0; i < points; ++i) {
    t += kStepNs;
    q += ReadCurrent_Ymp5CellEmu(cell, t) * kStepNs * 1e-9;
  }
  return q;
}

TEST(Ymp5CellEmu, AStepMovesThePipetteChargeWhateverTheSampling) {
  Ymp5CellState cell;
  Init_Ymp5CellEmu(cell, Ymp5CellParams{.Cp = 5e-12, .tauP = 2e-6}, 0);
  EXPECT_NEAR(StepCharge(cell, 0.01, 20), 5e-14, 1e-20);
}

TEST(Ymp5CellEmu, CompensationTakesTheCurrentsOff) {
  struct Case {
    Ymp5CellParams cell;
    Ymp5Analog analog;
    double charge;  // of a 10 mV step over 2 ms
  };
  const Case cases[] = {
      {{.Cp = 5e-12, .tauP = 2e-6}, {.cfast = 5e-12, .cfastTau = 2e-6}, 0.0},
      {{.Cp = 5e-12, .tauP = 2e-6}, {.cfast = 4e-12, .cfastTau = 3e-6}, 1e-14},
      {{.Cm = 20e-12, .Rs = 5e6}, {.cslow = 20e-12, .gseries = 2e-7}, 0.0},
      {{.Cm = 20e-12, .Rs = 5e6}, {}, 2e-13},
      {{.Gseal = 1e-9}, {.gleak = 1e-9}, 0.0},
      {{.Gseal = 1e-9}, {}, 1e-9 * 0.01 * 2e-3},
  };
  for (const Case& c : cases) {
    Ymp5CellState cell;
    cell.analog = c.analog;
    Init_Ymp5CellEmu(cell, c.cell, 0);
    EXPECT_NEAR(StepCharge(cell, 0.01, 400), c.charge, 1e-19) << c.charge;
  }
}

// A cell that grows at a set time: a step before the change moves the old
// membrane's charge, one after it the new one's, and the readings that span
// the change add up to the charge of both parts.
TEST(Ymp5CellEmu, TheCellChangesAtItsTime) {
  Ymp5CellState cell;
  Init_Ymp5CellEmu(cell, Ymp5CellParams{.Cm = 30e-12, .Rs = 5e6}, 0);
  ScheduleChange_Ymp5CellEmu(cell, Ymp5CellParams{.Cm = 100e-12, .Rs = 5e6}, 50'000'000);
  EXPECT_NEAR(StepCharge(cell, 0.01, 800), 3e-13, 1e-18);
  EXPECT_EQ(cell.params.Cm, 30e-12);
  ReadCurrent_Ymp5CellEmu(cell, 60'000'000);
  EXPECT_EQ(cell.params.Cm, 100e-12);
  EXPECT_EQ(cell.changeNs, -1);
  // The membrane keeps its potential through the change: the step back
  // moves the new membrane's charge.
  int64_t t = 60'000'000;
  SetStimulus_Ymp5CellEmu(cell, 0.0, t);
  double q = 0;
  for (int32_t i = 0; i < 4000; ++i) {
    t += kStepNs;
    q += ReadCurrent_Ymp5CellEmu(cell, t) * kStepNs * 1e-9;
  }
  EXPECT_NEAR(q, -1e-12, 1e-17);
}

TEST(Ymp5CellEmu, TheOffsetsDriveTheSealCurrent) {
  Ymp5CellState cell;
  cell.analog.vpOffset = 0.004;
  Init_Ymp5CellEmu(cell, Ymp5CellParams{.Gseal = 1e-7, .offset = -0.003}, 0);
  SetStimulus_Ymp5CellEmu(cell, 0.002, 0);
  EXPECT_NEAR(ReadCurrent_Ymp5CellEmu(cell, 100000), 1e-7 * 0.003, 1e-18);
  EXPECT_NEAR(PipetteVolts_Ymp5CellEmu(cell), 0.003, 1e-15);
}

// The current after a 10 mV step, read every 5 us.
std::vector<double> StepResponse(const Ymp5CellParams& params, const Ymp5Analog& analog, int32_t points) {
  Ymp5CellState cell;
  cell.analog = analog;
  Init_Ymp5CellEmu(cell, params, 0);
  int64_t t = 1000000;
  ReadCurrent_Ymp5CellEmu(cell, t);
  SetStimulus_Ymp5CellEmu(cell, 0.01, t);
  std::vector<double> current;
  for (int32_t i = 0; i < points; ++i) {
    t += kStepNs;
    current.push_back(ReadCurrent_Ymp5CellEmu(cell, t));
  }
  return current;
}

TEST(Ymp5CellEmu, AnIdleRsCorrectionMovesTheSameCharge) {
  // The stepped loop against the exact exponentials: a correction of 1 mohm
  // changes nothing measurable.
  const Ymp5CellParams params{.Cp = 4e-12, .tauP = 2e-6, .Cm = 22e-12, .Rs = 6e6, .Gm = 5e-10, .Gseal = 1e-9};
  const Ymp5Analog exact{.cfast = 3e-12, .cfastTau = 3e-6, .cslow = 10e-12, .gseries = 1e-7};
  Ymp5Analog stepped = exact;
  stepped.rsComp = 1e-3;
  stepped.rsTau = 10e-6;
  const std::vector<double> a = StepResponse(params, exact, 200);
  const std::vector<double> b = StepResponse(params, stepped, 200);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i], 1e-6 * std::abs(a[0])) << i;
}

TEST(Ymp5CellEmu, RsCompensationRingsNearTheSeriesResistance) {
  // 22 pF behind 6 Mohm with a 10 us lag: the loop turns oscillatory above
  // (1 - sqrt(10 us / 132 us))^2 = 0.525 of Rs.
  const Ymp5CellParams params{.Cm = 22e-12, .Rs = 6e6};
  struct Case {
    double fraction;
    bool undershoot;
  };
  for (const Case c : {Case{0.0, false}, Case{0.4, false}, Case{0.9, true}}) {
    const Ymp5Analog analog{.rsComp = c.fraction * params.Rs, .rsTau = 10e-6};
    const std::vector<double> i = StepResponse(params, analog, 200);
    const auto peak = std::max_element(i.begin(), i.end());
    const double least = *std::min_element(peak, i.end());
    EXPECT_GT(*peak, 0.0);
    EXPECT_EQ(least < -0.01 * *peak, c.undershoot) << c.fraction << " least " << least << " peak " << *peak;
    // The charge of the step does not depend on the compensation.
    double q = 0;
    for (double x : i) q += x * kStepNs * 1e-9;
    EXPECT_NEAR(q, params.Cm * 0.01, 1e-3 * params.Cm * 0.01) << c.fraction;
  }
}

}  // namespace

namespace {

// The program's clock jumps over a wait; the devices' real clock jumps with
// it and runs on from there.
TEST(EmuClockReal, AnAdvanceMovesRealTimeAhead) {
  SetMode_EmuClock(EmuClockMode::Real);
  const int64_t before = Now_EmuClock();
  AdvanceClock_EmuClock(30'000'000'000);
  AdvanceClock_EmuClock(-5);
  const int64_t after = Now_EmuClock();
  EXPECT_GE(after - before, 30'000'000'000);
  EXPECT_LT(after - before, 31'000'000'000);
  Reset_EmuClock();
}

// Moved on to where the program's clock landed, the devices' clock never
// goes back and never adds a jump on top of time it has already run.
TEST(EmuClockReal, AnAdvanceToATimeOnlyMovesAClockThatIsBehind) {
  Reset_EmuClock();
  const struct {
    int64_t target, expected;
  } cases[] = {{5'000, 5'000}, {3'000, 5'000}, {5'000, 5'000}, {-1, 5'000}, {9'000, 9'000}};
  for (const auto& c : cases) {
    AdvanceTo_EmuClock(c.target);
    EXPECT_EQ(Now_EmuClock(), c.expected) << c.target;
  }

  SetMode_EmuClock(EmuClockMode::Real);
  const int64_t start = Now_EmuClock();
  AdvanceTo_EmuClock(start + 30'000'000'000);
  const int64_t landed = Now_EmuClock();
  EXPECT_GE(landed - start, 30'000'000'000);
  AdvanceTo_EmuClock(start + 10'000'000'000);
  const int64_t after = Now_EmuClock();
  EXPECT_GE(after, landed) << "time never goes back";
  EXPECT_LT(after - start, 31'000'000'000) << "a passed time moves nothing";
  Reset_EmuClock();
}

}  // namespace
