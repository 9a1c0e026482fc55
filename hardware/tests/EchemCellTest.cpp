#include "hardware/EchemCell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

// The command moves by one 1 mV potential step at a time.
constexpr double kSample = 1e-3;  // V
constexpr double kStep = 1e-3;    // V

struct Voltammogram {
  std::vector<double> potential;
  std::vector<double> current;  // A
};

// A cyclic staircase from the rest potential up to `high` and back down to
// `low`, each step's current read a quarter into it, where a staircase's
// current is that of the linear sweep it stands for.
Voltammogram Sweep(const EchemCellParams& params, double high, double low, double rate) {
  EchemCellState cell;
  Init_EchemCell(cell, params, 0);
  const int64_t stepNs = static_cast<int64_t>(std::llround(kSample / rate * 1e9));
  Voltammogram v;
  int64_t now = 0;
  const int up = static_cast<int>(std::lround((high - params.restPotential) / kSample));
  const int down = static_cast<int>(std::lround((high - low) / kSample));
  for (int i = 1; i <= up + down; ++i) {
    const double e = i <= up ? params.restPotential + i * kSample : high - (i - up) * kSample;
    SetCommand_EchemCell(cell, e, now);
    v.potential.push_back(e);
    v.current.push_back(SampleCurrent_EchemCell(cell, now + stepNs / 4) / params.currentGain);
    now += stepNs;
  }
  return v;
}

struct Peak {
  double potential;
  double current;
};

Peak Anodic(const Voltammogram& v) {
  const auto it = std::max_element(v.current.begin(), v.current.end());
  return {v.potential[it - v.current.begin()], *it};
}

Peak Cathodic(const Voltammogram& v) {
  const auto it = std::min_element(v.current.begin(), v.current.end());
  return {v.potential[it - v.current.begin()], *it};
}

// The reversible peak current of a linear sweep (A), 0.4463 nFAC sqrt(v D / (RT/nF)).
double PeakCurrent(const EchemCellParams& p, double rate) {
  const double nFAC = p.electrons * 96485.33212 * p.area * p.concentration;
  return 0.4463 * nFAC * std::sqrt(rate * p.diffusion / ThermalVoltage_EchemCell(p));
}

}  // namespace

TEST(EchemCell, AFreshCellAtOpenCircuitReadsTheRestPotential) {
  for (double rest : {-0.05, 0.0, 0.15, 0.2, 0.31}) {
    EchemCellParams p;
    p.restPotential = rest;
    EchemCellState cell;
    Init_EchemCell(cell, p, 0);
    SetOpen_EchemCell(cell, true, 0);
    EXPECT_NEAR(SamplePotential_EchemCell(cell, 1'000'000'000), rest, 1e-6) << rest;
    EXPECT_EQ(SampleCurrent_EchemCell(cell, 1'000'000'000), 0.0);
  }
}

TEST(EchemCell, HeldAtTheRestPotentialNoCurrentFlows) {
  EchemCellParams p;
  EchemCellState cell;
  Init_EchemCell(cell, p, 0);
  EXPECT_NEAR(SampleCurrent_EchemCell(cell, 1'000'000'000), 0.0, 1e-9);
  EXPECT_EQ(SamplePotential_EchemCell(cell, 1'000'000'000), p.restPotential);
}

TEST(EchemCell, CyclicPeaksLieAtTheHalfWavePotentialPlusMinus28mV) {
  const EchemCellParams p;
  // E1/2 = E0' with equal diffusion coefficients; the reversible peaks lie
  // 1.109 RT/nF (28.5 mV at 25 C) either side of it.
  const double split = 1.109 * ThermalVoltage_EchemCell(p);
  for (double rate : {0.025, 0.1, 0.4}) {
    const Voltammogram v = Sweep(p, 0.5, 0.0, rate);
    EXPECT_NEAR(Anodic(v).potential, p.formalPotential + split, kStep) << rate;
    EXPECT_NEAR(Cathodic(v).potential, p.formalPotential - split, kStep) << rate;
  }
}

TEST(EchemCell, PeakCurrentsGrowWithTheRootOfTheScanRate) {
  const EchemCellParams p;
  const double slow = Anodic(Sweep(p, 0.3, 0.3, 0.025)).current;
  EXPECT_NEAR(slow / PeakCurrent(p, 0.025), 1.0, 0.03);
  for (double rate : {0.1, 0.4}) {
    const double ip = Anodic(Sweep(p, 0.3, 0.3, rate)).current;
    EXPECT_NEAR(ip / slow, std::sqrt(rate / 0.025), 0.03 * std::sqrt(rate / 0.025)) << rate;
  }
}

TEST(EchemCell, DoubleLayerChargesThroughTheSolutionResistance) {
  // Away from the couple's potential the cell is Ru in series with Cdl: a
  // step of 10 mV draws 10 mV / Ru at once, decaying with tau = Ru Cdl.
  EchemCellParams p;
  p.formalPotential = 0.8;
  p.Ru = 1000.0;
  p.Cdl = 1e-6;  // tau 1 ms
  EchemCellState cell;
  Init_EchemCell(cell, p, 0);
  SetCommand_EchemCell(cell, 0.01, 0);
  EXPECT_NEAR(SampleCurrent_EchemCell(cell, 1'000'000) / p.currentGain, 1e-5 * std::exp(-1.0), 2e-7);
  EXPECT_NEAR(SampleCurrent_EchemCell(cell, 20'000'000) / p.currentGain, 0.0, 1e-9);
}

TEST(EchemCell, OpenCircuitAfterOxidationRelaxesBackTowardsRest) {
  EchemCellParams p;
  EchemCellState cell;
  Init_EchemCell(cell, p, 0);
  SetCommand_EchemCell(cell, 0.4, 0);
  SetOpen_EchemCell(cell, true, 1'000'000'000);
  const double early = SamplePotential_EchemCell(cell, 1'010'000'000);
  const double late = SamplePotential_EchemCell(cell, 60'000'000'000);
  EXPECT_GT(early, p.formalPotential);
  EXPECT_LT(late, early);
  EXPECT_GT(late, p.restPotential);
}

// Driven as the emulated interface drives it: the output steps one DAC code
// (1/3200 V) at a time along a ramp through an amplifier's stimulus scaling
// (the output twice the potential), both monitors read at every sample:
// the voltammogram is the couple's.
TEST(EchemCell, ARampOfSmallOutputStepsGivesTheCouplesPeaksThroughTheScaling) {
  EchemCellParams p;
  p.commandGain = 0.5;
  p.potentialGain = 2.0;
  EchemCellState cell;
  Init_EchemCell(cell, p, 0);
  const double rate = 0.1;
  const int64_t sampleNs = 500'000;  // 2 kHz
  const double perSample = rate * 5e-4 / p.commandGain;  // output volts
  double output = 0.0;
  int64_t now = 0;
  double top = 0.0, topAt = 0.0, bottom = 0.0, bottomAt = 0.0;
  for (const double target : {0.5 / p.commandGain, 0.0}) {
    const double dir = target > output ? 1.0 : -1.0;
    for (double wanted = output; dir * (target - wanted) > 0.0; wanted += dir * perSample) {
      output = std::nearbyint(wanted * 3200.0) / 3200.0;
      SetCommand_EchemCell(cell, output, now);
      now += sampleNs;
      const double i = SampleCurrent_EchemCell(cell, now) / p.currentGain;
      const double e = SamplePotential_EchemCell(cell, now) / p.potentialGain;
      EXPECT_NEAR(e, output * p.commandGain, 1e-12);
      if (i > top) top = i, topAt = e;
      if (i < bottom) bottom = i, bottomAt = e;
    }
  }
  const double split = 1.109 * ThermalVoltage_EchemCell(p);
  const double code = p.commandGain / 3200.0;
  EXPECT_NEAR(topAt, p.formalPotential + split, kStep + code);
  EXPECT_NEAR(bottomAt, p.formalPotential - split, kStep + code);
  EXPECT_NEAR(top / PeakCurrent(p, rate), 1.0, 0.03);
}

// A sine of 200 steps a period around the formal potential, read as an
// interface reads it in frames of two entries: the current at the frame's
// start, the potential half a frame later, just before the next step. The
// impedance of the readings' fundamental (potential over current) is the
// couple's diffusion alone, sigma (1 - j) / sqrt(omega), within 1 % and the
// half frame by which the averaged current stands behind the potential
// (0.9 degrees) - when the current input averages over its sampling; read at
// an instant after each step it catches the step's diffusion spike.
TEST(EchemCell, AStepwiseSineReadAsAnInterfaceDoesGivesTheDiffusionsImpedance) {
  for (const double frequency : {10.0, 100.0}) {
    SCOPED_TRACE(frequency);
    EchemCellParams p;
    p.restPotential = p.formalPotential;
    p.averagedCurrent = true;
    EchemCellState cell;
    Init_EchemCell(cell, p, 0);
    constexpr int kPerPeriod = 200, kSkipped = 2, kMeasured = 4;
    const int64_t frameNs = std::llround(1e9 / (frequency * kPerPeriod));
    std::complex<double> potential, current;
    for (int k = 0; k < (kSkipped + kMeasured) * kPerPeriod; ++k) {
      const double i = SampleCurrent_EchemCell(cell, k * frameNs) / p.currentGain;
      const double e = SamplePotential_EchemCell(cell, k * frameNs + frameNs / 2);
      SetCommand_EchemCell(cell, p.formalPotential + 0.005 * std::sin(2.0 * M_PI * k / kPerPeriod),
                           k * frameNs + frameNs / 2);
      if (k < kSkipped * kPerPeriod) continue;
      const std::complex<double> turn = std::polar(1.0, -2.0 * M_PI * k / kPerPeriod);
      potential += (e - p.formalPotential) * turn;
      current += i * turn;
    }
    const std::complex<double> z = potential / current;
    const double total = p.concentration, rt = 8.314462618 * p.temperature, faraday = 96485.33212;
    const double sigma =
        rt / (faraday * faraday * p.area * std::sqrt(2.0 * p.diffusion)) * (2.0 / total + 2.0 / total);
    const double warburg = sigma * std::sqrt(2.0) / std::sqrt(2.0 * M_PI * frequency);
    EXPECT_NEAR(std::abs(z) / warburg, 1.0, 0.01);
    EXPECT_NEAR(-std::arg(z) * 180.0 / M_PI, 45.0 - 0.9, 0.5);
  }
}
