#include "hardware/Ymp5CellEmu.h"

#include <gtest/gtest.h>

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

TEST(Ymp5CellEmu, TheOffsetsDriveTheSealCurrent) {
  Ymp5CellState cell;
  cell.analog.vpOffset = 0.004;
  Init_Ymp5CellEmu(cell, Ymp5CellParams{.Gseal = 1e-7, .offset = -0.003}, 0);
  SetStimulus_Ymp5CellEmu(cell, 0.002, 0);
  EXPECT_NEAR(ReadCurrent_Ymp5CellEmu(cell, 100000), 1e-7 * 0.003, 1e-18);
  EXPECT_NEAR(PipetteVolts_Ymp5CellEmu(cell), 0.003, 1e-15);
}

}  // namespace
