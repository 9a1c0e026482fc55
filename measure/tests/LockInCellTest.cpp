#include "hardware/Ymp5CellEmu.h"
#include "measure/LockInCompute.h"
#include "measure/tests/LockInReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The current monitor's readings while the board's stimulus input plays a
// sine of kAmplitude on the level kDv, one reading a sample interval, the
// reading at j covering the interval the sample j was held in.
std::vector<float> Record(const Ymp5CellParams& params, int32_t points) {
  Ymp5CellState cell{};
  Init_Ymp5CellEmu(cell, params, 0);
  const int64_t dtNs = static_cast<int64_t>(std::llround(kDt * 1e9));
  // Settle on the level first: the lock-in measures the steady state.
  SetStimulus_Ymp5CellEmu(cell, kDv, 0);
  int64_t now = 200'000'000;
  ReadCurrent_Ymp5CellEmu(cell, now);
  std::vector<float> out(static_cast<size_t>(points));
  for (int32_t j = 0; j < points; ++j) {
    const double v = kDv + kAmplitude * std::sin(2 * std::numbers::pi * j / 100.0);
    SetStimulus_Ymp5CellEmu(cell, v, now);
    now += dtNs;
    out[static_cast<size_t>(j)] = static_cast<float>(ReadCurrent_Ymp5CellEmu(cell, now));
  }
  return out;
}

LockInSetup CellSetup(bool calibrating, double phase, double attenuation) {
  LockInSetup s;
  s.mode = LockInMode::SineDC;
  s.cycle = kCycle;
  s.sampleInterval = kDt;
  s.cyclesPerAverage = 5;
  s.theoAmplitude = kAmplitude;
  s.calibrating = calibrating;
  s.phaseShift = phase;
  s.attenuation = attenuation;
  return s;
}

LockInSegment CellSine(int32_t points) {
  LockInSegment seg;
  seg.points = points;
  seg.cyclic = true;
  seg.dV = kDv;
  return seg;
}

TEST(LockInCell, ResistorCalibratesAndTheCellIsMeasuredWithThatCalibration) {
  // A 10 MOhm resistor from the pipette to the bath.
  Ymp5CellParams resistor;
  resistor.Gseal = 1e-7;
  const std::vector<float> r = Record(resistor, 1000);
  LockInContext calibration;
  std::string error;
  ASSERT_TRUE(calibration.Setup(CellSetup(true, 0, 1), 2, error));
  ASSERT_TRUE(calibration.ComputeSweep({r.data(), 1000}, {CellSine(1000)}, error));
  const LockInResults c = calibration.ComputeResults();
  const double attenuation = std::hypot(c.re, c.im) / c.dc;
  const double phase = c.phase > 180 ? c.phase - 360 : c.phase;
  EXPECT_NEAR(attenuation, 1.0, 0.005);
  EXPECT_NEAR(phase, 0.0, 0.5);

  // Cm 10 pF, Gm 1 nS behind Gs 50 nS.
  Ymp5CellParams cell;
  cell.Cm = 10e-12;
  cell.Gm = 1e-9;
  cell.Rs = 1.0 / 50e-9;
  const std::vector<float> i = Record(cell, 2000);
  // The membrane's answer to the start of the sine carries charge of its
  // own: the first average is skipped, as an experimenter would.
  LockInSetup measuring = CellSetup(false, c.phase, attenuation);
  measuring.cyclesToSkip = 5;
  LockInContext context;
  ASSERT_TRUE(context.Setup(measuring, 4, error));
  ASSERT_TRUE(context.ComputeSweep({i.data(), 2000}, {CellSine(2000)}, error));
  const LockInResults m = context.ComputeResults();
  EXPECT_NEAR(m.cm, 10e-12, 0.01 * 10e-12);
  EXPECT_NEAR(m.gm, 1e-9, 0.01 * 1e-9);
  EXPECT_NEAR(m.gs, 50e-9, 0.01 * 50e-9);
}

}  // namespace
