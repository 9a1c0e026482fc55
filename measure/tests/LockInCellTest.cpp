#include "hardware/Ymp5CellEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "measure/LockInCompute.h"
#include "measure/LockInFilters.h"
#include "measure/tests/LockInReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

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

// A board of the register-level model whose registers set filter 1, the
// stimulus filter and the probe's gain range; the seed's parity decides
// whether board 0 has the older filter 2 (the even seed 2 is the board of the
// emulated hardware).
struct BoardCase {
  const char* name;
  uint64_t seed;
  uint8_t generation;  // the state's filter-model class of the board
  uint8_t filter1;
  bool stimFilter20us;
  uint8_t gainRange;
};

// The interface's readings of the cell's current through the board, in A:
// the sine of points samples with a few more played after it, which the
// board's lead may reach into.
std::vector<float> BoardRecord(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, const Ymp5CellParams& params,
                               int32_t points) {
  constexpr double kGain = 5e8;  // V/A, 0.5 mV/pA
  constexpr int32_t kTail = 10;
  Ymp5CellState cell{};
  cell.analog.currentGain = kGain;
  Init_Ymp5CellEmu(cell, params, 0);
  SetStimulus_Ymp5CellEmu(cell, kDv, 0);
  std::vector<double> stimulus(static_cast<size_t>(points + kTail)), volts(stimulus.size());
  for (size_t j = 0; j < stimulus.size(); ++j)
    stimulus[j] = kDv + kAmplitude * std::sin(2 * std::numbers::pi * static_cast<double>(j) / 100.0);
  CellImonSweep_Ymp5ModelEmu(model, rack, 0, cell, Ymp5InterfaceTimingEmu{}, stimulus.data(),
                             static_cast<int32_t>(stimulus.size()), 200'000'000, std::llround(kDt * 1e9), volts.data());
  std::vector<float> out(static_cast<size_t>(points));
  for (size_t j = 0; j < out.size(); ++j) out[j] = static_cast<float>(volts[j] / kGain);
  return out;
}

LockInResults Measure(const std::vector<float>& current, double phase, double attenuation, std::string& error) {
  LockInSetup measuring = CellSetup(false, phase, attenuation);
  measuring.cyclesToSkip = 5;
  LockInContext context;
  const auto points = static_cast<int32_t>(current.size());
  if (!context.Setup(measuring, 6, error) || !context.ComputeSweep({current.data(), points}, {CellSine(points)}, error))
    return {};
  return context.ComputeResults();
}

// The test cell (Cm 10 pF, Gm 1 nS, Gs 50 nS) on a modelled board's probe:
// the calculated calibration of the state the board's settings give, and a
// calibration measured on a 10 MOhm resistor through the same board, each
// find Cm, Gm and Gs within 1 %; the two calibrations agree with each other.
// Not with the current boards' 100 kHz filter 1: at 100 points a cycle the
// converter's images of the sine come back through so wide a filter, which
// neither calibration knows of (Gs about 2 % off).
TEST(LockInBoardCell, CalculatedAndMeasuredCalibrationsGiveTheCellWithinOnePercent) {
  const BoardCase kCases[] = {
      {"current board, Bessel 10 kHz, older filter 2", 2, 3, 2, false, 1},
      {"current board, Bessel 30 kHz, 20 us stimulus filter", 3, 3, 1, true, 2},
      {"current board, Bessel 30 kHz, low range", 3, 3, 1, false, 0},
      {"current board, HQ 30 kHz, older filter 2", 4, 3, 3, false, 2},
      {"earlier board of class 0, Bessel 10 kHz", 3, 0, 2, false, 2},
      {"earlier board of class 1, HQ 30 kHz, older filter 2", 2, 1, 3, true, 1},
      {"earlier board of class 2, Bessel 30 kHz", 5, 2, 1, false, 0},
  };
  Ymp5CellParams resistor;
  resistor.Gseal = 1e-7;
  Ymp5CellParams cell;
  cell.Cm = 10e-12;
  cell.Gm = 1e-9;
  cell.Rs = 1.0 / 50e-9;
  for (const BoardCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Ymp5ModelEmu model;
    Seed_Ymp5ModelEmu(model, c.seed);
    model.truth[0].cellPath.generation = c.generation;
    Ymp5BoardEmu rack;
    Reset_Ymp5BoardEmu(rack, 1, true);
    std::array<uint16_t, 48>& m = rack.mirror[0];
    m[28] = static_cast<uint16_t>(1u << c.filter1);
    m[33] = static_cast<uint16_t>(c.stimFilter20us ? 4 : 0);
    m[40] = static_cast<uint16_t>((c.gainRange == 0 ? 0 : c.gainRange == 1 ? 1 : 3) << 2);

    CalculatedCalibrationInput in{};
    in.cycle = kCycle;
    in.sampleInterval = kDt;
    in.filter1 = c.filter1;
    in.filter2Frequency = 3000;
    in.filter2Version = model.truth[0].filter2.original ? 1 : 2;
    in.stimFilter20us = c.stimFilter20us;
    in.gainRange = c.gainRange;
    in.filterClass = c.generation;
    in.amplifierKind = 3;
    in.interfaceType = 2;
    in.daChannels = 1;
    in.adChannels = 1;
    double calculatedPhase = 0, calculatedAttenuation = 0;
    ASSERT_TRUE(CalculatedCalibration_LockInCalc(in, calculatedPhase, calculatedAttenuation));

    std::string error;
    const std::vector<float> r = BoardRecord(model, rack, resistor, 1000);
    LockInContext calibration;
    ASSERT_TRUE(calibration.Setup(CellSetup(true, 0, 1), 2, error)) << error;
    ASSERT_TRUE(calibration.ComputeSweep({r.data(), 1000}, {CellSine(1000)}, error)) << error;
    const LockInResults k = calibration.ComputeResults();
    const double measuredAttenuation = std::hypot(k.re, k.im) / k.dc;
    EXPECT_NEAR(std::remainder(k.phase - calculatedPhase, 360.0), 0.0, 0.2);
    EXPECT_NEAR(measuredAttenuation, calculatedAttenuation, 0.003 * calculatedAttenuation);

    const std::vector<float> i = BoardRecord(model, rack, cell, 3000);
    for (const auto& [how, phase, attenuation] :
         {std::tuple<const char*, double, double>{"calculated", calculatedPhase, calculatedAttenuation},
          {"measured", k.phase, measuredAttenuation}}) {
      SCOPED_TRACE(how);
      const LockInResults v = Measure(i, phase, attenuation, error);
      ASSERT_TRUE(error.empty()) << error;
      EXPECT_NEAR(v.cm, 10e-12, 0.01 * 10e-12);
      EXPECT_NEAR(v.gm, 1e-9, 0.01 * 1e-9);
      EXPECT_NEAR(v.gs, 50e-9, 0.01 * 50e-9);
    }
  }
}

}  // namespace
