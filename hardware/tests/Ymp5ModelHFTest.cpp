// The HF compensation of the emulated board: the probe's planted
// exponentials and main component leave a flat answer to a current step
// only when the six DACs give exactly what was planted, the answer reaches
// the multiplexer only in the state the calibration sets, and there the
// time-constant DACs act once. The HF switches' networks show on channel 15
// as their derivative of the probe output's node.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuHF.h"

namespace {

// The registers of the HF calibration in a range: multiplexer channel 14,
// the test DAC into the test range through 1 pF, the range's HF switch,
// and the planted pair, main share and gain in the DACs.
std::array<uint16_t, 48> Planted(const Ymp5HFTruthEmu& t, int32_t range) {
  const Ymp5HFRangeTruthEmu& h = t.range[range == 2 ? 1 : 0];
  std::array<uint16_t, 48> m{};
  m[41] = 14;
  m[39] = 4;
  m[42] = 4;
  m[40] = range == 2 ? 12 : 4;
  m[30] = 4;  // output amplifier x1
  m[27] = range == 2 ? 2 : 1;
  m[18] = static_cast<uint16_t>(std::lround(2048 * h.mainShare));
  m[19] = 2000;
  m[0] = h.fastTauDac;
  m[1] = h.fastAmpDac;
  m[2] = h.slowTauDac;
  m[3] = h.slowAmpDac;
  m[26] = static_cast<uint16_t>((h.fastHigh ? 4 : 0) | (h.slowHigh ? 8 : 0));
  return m;
}

// The largest departure of the answer to a step from its final value,
// relative to it, over 20 ms sampled every 20 us.
double Departure(const Ymp5TruthEmu& t, const std::array<uint16_t, 48>& m) {
  Ymp5HFLiveEmu live;
  HFVolts_Ymp5ModelEmu(t.hf, t.currents, m, 0, 0, live);
  std::array<double, 1000> y{};
  for (size_t i = 0; i < y.size(); ++i)
    y[i] = HFVolts_Ymp5ModelEmu(t.hf, t.currents, m, 1, static_cast<int64_t>(i + 1) * 20'000, live);
  double worst = 0;
  for (const double v : y) worst = std::max(worst, std::abs(v / y.back() - 1));
  return worst;
}

TEST(Ymp5ModelHF, OnlyThePlantedSettingsGiveAFlatAnswer) {
  Ymp5ModelEmu model;
  Seed_Ymp5ModelEmu(model, 7);
  const Ymp5TruthEmu& t = model.truth[0];
  for (int32_t range = 1; range <= 2; ++range) {
    SCOPED_TRACE(range);
    const std::array<uint16_t, 48> planted = Planted(t.hf, range);
    // Held to the main share's whole DAC unit.
    EXPECT_LT(Departure(t, planted), 2e-3);
    struct Change {
      int32_t reg;
      int32_t by;
    };
    for (const Change c : {Change{18, 200}, Change{0, 8}, Change{1, 6}, Change{2, 15}, Change{3, 6}}) {
      SCOPED_TRACE(c.reg);
      std::array<uint16_t, 48> m = planted;
      m[static_cast<size_t>(c.reg)] = static_cast<uint16_t>(m[static_cast<size_t>(c.reg)] + c.by);
      EXPECT_GT(Departure(t, m), 5e-3);
    }
    // The HF switch off leaves the main component unbalanced.
    std::array<uint16_t, 48> off = planted;
    off[27] = 0;
    EXPECT_GT(Departure(t, off), 5e-3);
  }
}

TEST(Ymp5ModelHF, TheAnswerTakesTheCalibrationsStateAndTheGainTrim) {
  Ymp5ModelEmu model;
  Seed_Ymp5ModelEmu(model, 7);
  const Ymp5HFTruthEmu& t = model.truth[0].hf;
  const std::array<uint16_t, 48> m = Planted(t, 1);
  EXPECT_TRUE(HFActive_Ymp5ModelEmu(m));
  struct Case {
    int32_t reg;
    uint16_t value;
  };
  // Another channel, the test DAC not in the test range, no capacitor, the
  // low range.
  for (const Case c : {Case{41, 7}, Case{39, 0}, Case{42, 0}, Case{40, 0}}) {
    std::array<uint16_t, 48> other = m;
    other[static_cast<size_t>(c.reg)] = c.value;
    EXPECT_FALSE(HFActive_Ymp5ModelEmu(other)) << c.reg;
  }
  // Half the gain-trim DAC, twice the answer.
  std::array<uint16_t, 48> half = m;
  half[19] = 1000;
  Ymp5HFLiveEmu a, b;
  const Ymp5CurrentsTruthEmu& circuits = model.truth[0].currents;
  const double full = HFVolts_Ymp5ModelEmu(t, circuits, m, 1, 0, a);
  const double twice = HFVolts_Ymp5ModelEmu(t, circuits, half, 1, 0, b);
  EXPECT_NEAR(twice, 2 * full, 1e-9 * std::abs(full));
}

// The multiplexer's reading in the calibration's state, the test DAC
// stepping every half period: with the planted settings flat from the first
// compressed point (80 us) on, as the answer alone is. A transient circuit
// counted again in the monitor's path would take its exponential off a
// second time.
TEST(Ymp5ModelHF, TheTimeConstantDacsActOnceOnTheMultiplexersReading) {
  for (const uint64_t seed : {7u, 21u}) {
    SCOPED_TRACE(seed);
    Ymp5ModelEmu model;
    Seed_Ymp5ModelEmu(model, seed);
    Ymp5BoardEmu rack;
    Reset_Ymp5BoardEmu(rack, 1, true);
    rack.latch = 1;
    for (int32_t range = 1; range <= 2; ++range) {
      SCOPED_TRACE(range);
      rack.mirror[0] = Planted(model.truth[0].hf, range);
      ASSERT_TRUE(HFActive_Ymp5ModelEmu(rack.mirror[0]));
      Ymp5LiveEmu live;
      constexpr int32_t kHalf = 513;
      std::array<double, kHalf> y{};
      for (int32_t i = 0; i < 3 * kHalf; ++i) {
        const double volts = i < 2 * kHalf ? 0.0 : 1.0;
        const double out = MuxVolts_Ymp5ModelEmu(model, rack, 0, volts, int64_t{i} * 20'000, Ymp5ReadingEmu::Sampled,
                                                 live);
        if (i >= 2 * kHalf) y[static_cast<size_t>(i - 2 * kHalf)] = out;
      }
      const double last = y.back();
      double worst = 0;
      for (size_t i = 4; i < y.size(); ++i) worst = std::max(worst, std::abs(y[i] / last - 1));
      // Within 1 % (the main share held to a whole DAC unit, the monitor's
      // noise and offset); counted twice, the exponentials leave 2 % to 11 %.
      EXPECT_LT(worst, 1e-2) << worst;
    }
  }
}

// Channel 15 with the test DAC on the probe output in voltage clamp, filter
// 1 at setting 2, the given HF switches and gain-trim DAC.
std::array<uint16_t, 48> ProbeOutNode(uint16_t switches, uint16_t trim) {
  std::array<uint16_t, 48> m{};
  m[41] = 15;
  m[26] = 2;
  m[28] = 4;
  m[27] = switches;
  m[19] = trim;
  return m;
}

// The amplitude of the mux reading of a 1 V sine of `hz` sampled every 5 us,
// fitted over whole periods once the path has settled.
double SineAmplitude(Ymp5ModelEmu& model, Ymp5BoardEmu& rack, double hz) {
  constexpr int64_t kStepNs = 5'000;
  const int32_t perPeriod = static_cast<int32_t>(std::lround(1e9 / (hz * kStepNs)));
  Ymp5LiveEmu live;
  std::complex<double> sum = 0;
  const int32_t settle = 4 * perPeriod, count = 8 * perPeriod;
  for (int32_t i = 0; i < settle + count; ++i) {
    const double phase = 2 * std::numbers::pi * i / perPeriod;
    const double out = MuxVolts_Ymp5ModelEmu(model, rack, 0, std::sin(phase), i * kStepNs, Ymp5ReadingEmu::Sampled,
                                             live);
    if (i >= settle) sum += out * std::polar(1.0, -phase);
  }
  return 2 * std::abs(sum) / count;
}

// Each network switched on adds tau x d/dt of the node, its tau scaled by the
// gain-trim DAC as 4095 / DAC: the reading over the one with the switches
// off is |1 + tau (1 - e^(-j w dt)) / dt| (the derivative of the held
// samples). The board's own gain, filter 1 and the multiplexer stay as they
// are and divide out.
TEST(Ymp5ModelHF, TheSwitchedNetworksAddTheirDerivativeOnChannel15) {
  struct Row {
    uint16_t switches, trim;
    double hz;
  };
  const Row rows[] = {{1, 1024, 2000}, {2, 1024, 2000}, {3, 1024, 500}, {2, 4095, 5000}, {1, 4095, 10000}};
  for (const uint64_t seed : {2u, 9u}) {
    Ymp5ModelEmu model;
    Seed_Ymp5ModelEmu(model, seed);
    const Ymp5HFTruthEmu& t = model.truth[0].hf;
    Ymp5BoardEmu rack;
    Reset_Ymp5BoardEmu(rack, 1, true);
    rack.latch = 1;
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " switches " << row.switches << " trim " << row.trim);
      rack.mirror[0] = ProbeOutNode(0, row.trim);
      const double off = SineAmplitude(model, rack, row.hz);
      rack.mirror[0] = ProbeOutNode(row.switches, row.trim);
      const double on = SineAmplitude(model, rack, row.hz);
      double tau = 0;
      for (size_t k = 0; k < 2; ++k) {
        if ((row.switches >> k & 1) != 0) tau += t.networkTau[k];
      }
      tau *= 4095.0 / row.trim;
      const double dt = 5e-6, w = 2 * std::numbers::pi * row.hz;
      const double expected = std::abs(1.0 + tau * (1.0 - std::polar(1.0, -w * dt)) / dt);
      EXPECT_NEAR(on / off, expected, 0.01 * expected) << on << " / " << off;
    }
  }
}

// Elsewhere the switches leave the test DAC's reading as it is: on channel
// 15 with the test DAC into the test range, and on the channels that show
// the test DAC and the current monitor.
TEST(Ymp5ModelHF, TheNetworksActOnlyOnTheProbeOutputsNode) {
  struct Row {
    const char* what;
    int32_t reg;
    uint16_t value;
  };
  const Row rows[] = {{"test range by 10 pF", 39, 4}, {"channel 13", 41, 13}, {"channel 14", 41, 14}};
  Ymp5ModelEmu model;
  Seed_Ymp5ModelEmu(model, 2);
  Ymp5BoardEmu rack;
  Reset_Ymp5BoardEmu(rack, 1, true);
  rack.latch = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::array<uint16_t, 48> m = ProbeOutNode(0, 1024);
    m[static_cast<size_t>(row.reg)] = row.value;
    if (row.reg == 39) m[42] = 8;
    rack.mirror[0] = m;
    const double off = SineAmplitude(model, rack, 2000);
    ASSERT_GT(off, 1e-3);
    m[27] = 2;
    rack.mirror[0] = m;
    // The monitor's noise leaves a few uV on the fitted amplitude.
    EXPECT_NEAR(SineAmplitude(model, rack, 2000), off, 1e-3 * off + 2e-5);
  }
}

}  // namespace

// The transient circuits shape the probe output's node in voltage clamp.
// The test DAC on that node meets them alone; the output amplifier's paths
// enter behind it, the current-clamp monitor carries the CC circuit's
// current, and a current through the probe input is taken as the
// compensation leaves it: none of these changes when the calibration sets
// the board's planted settings.
TEST(Ymp5ModelHF, TheTransientCircuitsShapeOnlyTheProbeOutputsNode) {
  Ymp5ModelEmu model;
  Seed_Ymp5ModelEmu(model, 7);
  Ymp5BoardEmu rack;
  Reset_Ymp5BoardEmu(rack, 1, true);
  rack.latch = 1;
  // The answer to a 1 V step over 10 ms, every 20 us, without noise.
  const auto answer = [&](const std::array<uint16_t, 48>& m, Ymp5SourceEmu source) {
    rack.mirror[0] = m;
    Ymp5PathEmu path = MuxPath_Ymp5ModelEmu(model, rack, source);
    path.noise = path.inputNoise = 0;
    std::array<double, 500> in{}, out{};
    in.fill(1.0);
    Run_Ymp5PathEmu(path, in.data(), static_cast<int32_t>(in.size()), 20e-6, model.noiseState, out.data());
    return out;
  };
  struct Case {
    const char* what;
    int32_t reg;
    uint16_t value;
    Ymp5SourceEmu source;
    bool shaped;
  };
  const Case cases[] = {
      {"test DAC on the probe output's node", 26, 2, Ymp5SourceEmu::TestDac, true},
      {"test DAC into the output amplifier", 27, 8, Ymp5SourceEmu::TestDac, false},
      {"current clamp's stimulus", 33, 8, Ymp5SourceEmu::Stimulus, false},
      {"leak compensation's current", 22, 4095, Ymp5SourceEmu::Stimulus, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The medium range on channel 14, the output amplifier at x1.
    std::array<uint16_t, 48> nominal{};
    nominal[41] = 14;
    nominal[40] = 4;
    nominal[30] = 4;
    nominal[0] = nominal[2] = 255;
    nominal[1] = nominal[3] = 128;
    nominal[static_cast<size_t>(c.reg)] = c.value;
    // The same with the medium range's planted pair in the four DACs and
    // the two range bits, as the calibration finds them.
    const Ymp5HFRangeTruthEmu& h = model.truth[0].hf.range[0];
    std::array<uint16_t, 48> planted = nominal;
    planted[0] = h.fastTauDac;
    planted[1] = h.fastAmpDac;
    planted[2] = h.slowTauDac;
    planted[3] = h.slowAmpDac;
    planted[26] = static_cast<uint16_t>(planted[26] | (h.fastHigh ? 4 : 0) | (h.slowHigh ? 8 : 0));
    const auto before = answer(nominal, c.source);
    const auto after = answer(planted, c.source);
    ASSERT_GT(std::abs(before.back()), 0.05);
    double change = 0;
    for (size_t i = 0; i < before.size(); ++i) change = std::max(change, std::abs(after[i] - before[i]));
    change /= std::abs(before.back());
    if (c.shaped) {
      EXPECT_GT(change, 0.05);
    } else {
      EXPECT_LT(change, 1e-9);
    }
  }
}
