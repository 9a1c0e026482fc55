#include "hardware/Ymp5ModelEmu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5ModelEmuCurrents.h"
#include "hardware/Ymp5ModelEmuHeld.h"
#include "hardware/tests/Ymp5ModelProbe.h"

namespace {

class Ymp5Model : public testing::Test {
 protected:
  void SetUp() override {
    Reset_Ymp5BoardEmu(rack_, 2, true);
    Seed_Ymp5ModelEmu(model_, 7);
    SetRegister_Ymp5ModelProbe(rack_, 1, 46, 2);  // board 1
    SetRegister_Ymp5ModelProbe(rack_, 1, 45, 1);  // test DAC on the test input, quick mux
  }
  void Set(int32_t reg, uint16_t value) { SetRegister_Ymp5ModelProbe(rack_, 1, reg, value); }

  Ymp5BoardEmu rack_;
  Ymp5ModelEmu model_;
};

TEST_F(Ymp5Model, TruthIsSeededAndPerBoard) {
  Ymp5ModelEmu again;
  Seed_Ymp5ModelEmu(again, 7);
  EXPECT_EQ(Truth_Ymp5ModelEmu(again, 1).filter1Corner, Truth_Ymp5ModelEmu(model_, 1).filter1Corner);
  EXPECT_NE(Truth_Ymp5ModelEmu(model_, 0).muxGain, Truth_Ymp5ModelEmu(model_, 1).muxGain);
  Seed_Ymp5ModelEmu(again, 8);
  EXPECT_NE(Truth_Ymp5ModelEmu(again, 1).filter1Corner, Truth_Ymp5ModelEmu(model_, 1).filter1Corner);
}

TEST_F(Ymp5Model, MuxGainFoundThroughTheRegistersIsTheTruth) {
  Set(41, 13);
  const double gain = DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac));
  EXPECT_NEAR(gain, MuxGain_Ymp5ModelEmu(model_, 1, 13), 1e-3);
  EXPECT_NE(gain, MuxGain_Ymp5ModelEmu(model_, 0, 13));
  Set(39, 2);  // x64
  const double x64 = DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac));
  EXPECT_NEAR(x64 / gain, Truth_Ymp5ModelEmu(model_, 1).x64Gain, 0.05);
  Set(39, 0);
  model_.faults = FaultBit_Ymp5ModelEmu(Ymp5FaultEmu::MuxGain069);
  const double faulty = DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac));
  EXPECT_NEAR(faulty, 0.69 * gain, 1e-3);
  // Ground and a board the latch does not select give nothing.
  Set(41, 5);
  EXPECT_NEAR(DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac)), 0, 1e-4);
  SetRegister_Ymp5ModelProbe(rack_, 1, 46, 3);
  EXPECT_EQ(MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac).gain, 0);
}

TEST_F(Ymp5Model, TestDacPathsFollowTheirSwitches) {
  Set(41, 14);
  struct Case {
    int32_t reg;
    uint16_t value;
    int32_t path;
  };
  for (const Case c : {Case{26, 2, 2}, Case{27, 8, 3}, Case{30, 8, 4}}) {
    Set(c.reg, c.value);
    const double gain = DcGain_Ymp5ModelProbe(model_, ImonPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac));
    const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 1);
    // Straight into the output amplifier the test DAC takes its gain step:
    // ten with every gain switch off.
    const double step = c.path == 3 ? OutputAmpFactor_Ymp5ModelEmu(rack_.mirror[1]) : 1.0;
    if (c.path == 3) EXPECT_EQ(step, 10.0);
    EXPECT_NEAR(gain, t.imonGain * t.testDacGain[static_cast<size_t>(c.path)] * step, 2e-3 * step) << c.path;
  }
  // The shunt's path does not need the test input driven; with every switch
  // off the test DAC reaches nothing.
  Set(45, 0);
  EXPECT_NE(ImonPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac).gain, 0);
  for (const int32_t reg : {26, 27, 30}) Set(reg, 0);
  EXPECT_EQ(ImonPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac).gain, 0);
}

// A monitor read one sample at a time follows every change of the board's
// registers, of the model's switches and of its seeding between samples,
// though the paths are built only when something changed.
TEST_F(Ymp5Model, SampledReadingsFollowEveryChangeBetweenSamples) {
  Ymp5LiveEmu live;
  int64_t now = 0;
  // The settled output for 1 V on the test DAC and 1 V on the stimulus.
  const auto settled = [&] {
    double sum = 0;
    for (int32_t i = 0; i < 400; ++i) {
      now += 5000;
      const double v = ImonVolts_Ymp5ModelEmu(model_, rack_, 1, 1.0, 1.0, 0.0, now, Ymp5ReadingEmu::Sampled, live);
      if (i >= 300) sum += v;
    }
    return sum / 100;
  };
  const auto expected = [&](int32_t path) {
    const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 1);
    const double circuit = ModelCircuitGain_Ymp5ModelEmu(model_, 1);
    // A circuit on the probe carries the pipette offset's current beside the 1 V stimulus's.
    const double pipette = PipetteVolts_Ymp5ModelEmu(t.cal, rack_.mirror[1]) / t.currents.stimulusGain;
    const double step = path == 3 ? OutputAmpFactor_Ymp5ModelEmu(rack_.mirror[1]) : 1.0;
    return t.imonGain * (t.testDacGain[static_cast<size_t>(path)] * step + circuit * (1 + pipette)) + t.imonOffset;
  };
  struct Case {
    const char* change;
    void (*apply)(Ymp5BoardEmu&, Ymp5ModelEmu&);
    int32_t path;
  };
  const Case cases[] = {
      {"as set up", [](Ymp5BoardEmu&, Ymp5ModelEmu&) {}, 1},
      {"path 3", [](Ymp5BoardEmu& r, Ymp5ModelEmu&) { SetRegister_Ymp5ModelProbe(r, 1, 27, 8); }, 3},
      {"path 4, written into the mirror",
       [](Ymp5BoardEmu& r, Ymp5ModelEmu&) { r.mirror[1][30] = 8; }, 4},
      {"the model circuit on the probe",
       [](Ymp5BoardEmu&, Ymp5ModelEmu& m) {
         m.cabled = true;
         m.circuitBoard = 1;
         m.circuit = ModelCircuitEmu::R500M;
       },
       4},
      {"seeded anew", [](Ymp5BoardEmu&, Ymp5ModelEmu& m) { Seed_Ymp5ModelEmu(m, 11); }, 4},
  };
  for (const Case& c : cases) {
    c.apply(rack_, model_);
    EXPECT_NEAR(settled(), expected(c.path), 1e-3) << c.change;
  }
}

// A monitor read sample by sample repeats its last step while nothing
// changes; every sample must still be the one a full step through the path
// built anew gives, through changes of the sampling step, single readings,
// a register written between samples and the probe currents switched on.
TEST_F(Ymp5Model, SampledReadingsAreTheFullStepsThroughTheBuiltPath) {
  Set(28, 4);
  Ymp5ModelEmu twin;
  Seed_Ymp5ModelEmu(twin, 7);
  Ymp5LiveEmu kept, full;
  int64_t now = 0;
  int32_t differing = 0;
  for (int32_t i = 0; i < 3000; ++i) {
    now += i < 1000 ? 5000 : i < 2000 ? 2000 + 1000 * (i % 3) : 20000;
    if (i == 1500) rack_.mirror[1][28] = 1;
    if (i == 2500) model_.probeCurrents = twin.probeCurrents = Ymp5ProbeCurrentsEmu::On;
    const Ymp5ReadingEmu reading = i > 2200 && i % 4 == 0 ? Ymp5ReadingEmu::Single : Ymp5ReadingEmu::Sampled;
    const double x = std::sin(0.01 * i * (1 + 1e-3 * i));
    const double stimulus = 0.2 * x;
    const double got = ImonVolts_Ymp5ModelEmu(model_, rack_, 1, stimulus, x, 0.1, now, reading, kept);
    Ymp5PathEmu path = BoardImonPath_Ymp5ModelEmu(twin, rack_, 1, Ymp5SourceEmu::TestDac);
    const double input = path.gain * x +
                         BoardImonPath_Ymp5ModelEmu(twin, rack_, 1, Ymp5SourceEmu::Stimulus).gain * stimulus +
                         BoardImonPath_Ymp5ModelEmu(twin, rack_, 1, Ymp5SourceEmu::RedInput).gain * 0.1;
    path.gain = 1;
    const double expected = Step_Ymp5PathEmu(path, input, now, reading, full, twin.noiseState);
    if (got != expected) ++differing;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(model_.noiseState, twin.noiseState);
}

// |H|^2 = 1 / ((1 - x^2)^2 + (x / q)^2) = 1/2, x = f / corner.
double TrueMinus3dB(double corner, double q) {
  const double b = 2 - 1 / (q * q);
  const double x2 = (b + std::sqrt(b * b + 4)) / 2;
  return corner * std::sqrt(x2);
}

TEST_F(Ymp5Model, Filter1SettingFoundThroughTheRegistersIsTheTruth) {
  Set(41, 14);
  Set(28, 4);  // setting 2
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 1);
  const double found =
      Minus3dB_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac), 1e3, 100e3);
  const double truth = TrueMinus3dB(t.filter1Corner[2], t.filter1Q[2]);
  EXPECT_NEAR(found / truth, 1, 0.05) << found << " " << truth;
  // Another setting is a different filter.
  Set(28, 1);
  const double setting0 =
      Minus3dB_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac), 1e3, 400e3);
  EXPECT_GT(setting0, 3 * found);
}

TEST_F(Ymp5Model, ModelCircuitSwitchGivesItsGainBand) {
  model_.cabled = true;
  model_.circuitBoard = 1;
  struct Case {
    ModelCircuitEmu position;
    double lo, hi;
  };
  for (const Case c : {Case{ModelCircuitEmu::R10M, 3, 1e9}, Case{ModelCircuitEmu::R500M, 0.05, 3},
                       Case{ModelCircuitEmu::Open, -0.24, 0.24}}) {
    model_.circuit = c.position;
    const double gain = DcGain_Ymp5ModelProbe(model_, ImonPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus));
    EXPECT_GE(gain, c.lo) << static_cast<int>(c.position);
    EXPECT_LT(gain, c.hi) << static_cast<int>(c.position);
  }
  // On another board's probe, or unplugged, the circuit gives nothing here.
  model_.circuit = ModelCircuitEmu::R10M;
  model_.circuitBoard = 0;
  EXPECT_EQ(ImonPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus).gain, 0);
  EXPECT_GE(DcGain_Ymp5ModelProbe(model_, BoardImonPath_Ymp5ModelEmu(model_, rack_, 0, Ymp5SourceEmu::Stimulus)), 3);
  model_.cabled = false;
  EXPECT_EQ(BoardImonPath_Ymp5ModelEmu(model_, rack_, 0, Ymp5SourceEmu::Stimulus).gain, 0);
}

// A sweep on the test DAC with a little stimulus and red input beside it.
struct BlockSources {
  std::vector<double> stimulus, testDac, red;
};

BlockSources SweepSources(int32_t count) {
  BlockSources s;
  for (int32_t i = 0; i < count; ++i) {
    const double t = i * 5e-6;
    s.testDac.push_back(std::sin(2 * std::numbers::pi * (100 + 4e5 * t) * t));
    s.stimulus.push_back(0.1 * std::cos(2 * std::numbers::pi * 3e3 * t));
    s.red.push_back(0.05);
  }
  return s;
}

// The current monitor read as blocks gives, bit for bit, the samples read
// one call at a time, with the noise drawn in the same order: through paths
// of one to four sections, on a board with the model circuit cabled, and
// across a register write that ends one block and starts the next.
TEST_F(Ymp5Model, ImonBlocksMatchReadingsOneAtATime) {
  struct Case {
    uint16_t filter1;     // register 28
    uint16_t quick;       // register 45
    int32_t switchAt;     // the sample before which register 28 becomes 1
    int64_t firstNs;      // the first reading's time
  };
  const Case cases[] = {
      {4, 1, 4000, 5000}, {8, 1 | 4, 2500, 5000}, {1, 1, 10261, 0}, {2, 1 | 4, 1, 123'000},
  };
  constexpr int32_t kCount = 10261;
  constexpr int64_t kStepNs = 5000;
  const BlockSources s = SweepSources(kCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "register 28 " << c.filter1 << ", 45 " << c.quick);
    model_.cabled = true;
    model_.circuit = ModelCircuitEmu::R10M;
    model_.circuitBoard = 1;
    Set(28, c.filter1);
    Set(45, c.quick);
    Ymp5BoardEmu rack = rack_;
    Ymp5ModelEmu model = model_;
    Ymp5LiveEmu live;
    std::vector<double> one(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
      if (i == c.switchAt) SetRegister_Ymp5ModelProbe(rack, 1, 28, 1);
      one[static_cast<size_t>(i)] = ImonVolts_Ymp5ModelEmu(model, rack, 1, s.stimulus[static_cast<size_t>(i)],
                                                           s.testDac[static_cast<size_t>(i)], s.red[static_cast<size_t>(i)],
                                                           c.firstNs + i * kStepNs,
                                                           Ymp5ReadingEmu::Sampled, live);
    }
    Ymp5LiveEmu blockLive;
    std::vector<double> block(kCount);
    const int32_t first = std::min(c.switchAt, kCount);
    ImonBlock_Ymp5ModelEmu(model_, rack_, 1, s.stimulus.data(), s.testDac.data(), s.red.data(), first, c.firstNs,
                           kStepNs, Ymp5ReadingEmu::Sampled, blockLive, block.data());
    Set(28, 1);
    ImonBlock_Ymp5ModelEmu(model_, rack_, 1, s.stimulus.data() + first, s.testDac.data() + first, s.red.data() + first,
                           kCount - first, c.firstNs + first * kStepNs, kStepNs, Ymp5ReadingEmu::Sampled, blockLive,
                           block.data() + first);
    for (int32_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(block[static_cast<size_t>(i)], one[static_cast<size_t>(i)]) << "sample " << i;
    }
    EXPECT_EQ(model_.noiseState, model.noiseState);
    EXPECT_NE(one[100], one[101]);
  }
}

}  // namespace

namespace {

// The stimulus's share on the multiplexer with the dead band: nothing up to
// 7 V either way, all of it beyond.
TEST_F(Ymp5Model, AStimulusDeadBandPassesOnlyWhatLiesBeyondSevenVolts) {
  Set(41, 10);  // the stimulus input, as it is
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 1);
  struct Case {
    bool fault;
    double volts;
    bool passes;
  };
  for (const Case c : {Case{false, 5, true}, Case{true, 5, false}, Case{true, -6.5, false}, Case{true, 9, true},
                       Case{true, -9, true}}) {
    SCOPED_TRACE(testing::Message() << c.fault << " " << c.volts);
    model_.faults = FaultBit_Ymp5ModelEmu(c.fault ? Ymp5FaultEmu::StimulusDeadBand : Ymp5FaultEmu::None);
    Ymp5LiveEmu live;
    double out = 0;
    for (int64_t i = 0; i < 50; ++i) {
      out = MuxVolts_Ymp5ModelEmu(model_, rack_, c.volts, 0, i * 100'000, Ymp5ReadingEmu::Single, live);
    }
    // The channel's own gain, whatever its sign.
    const double gain = MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus).gain;
    const double expected = (c.passes ? gain * c.volts : 0) + t.muxOffset[10];
    EXPECT_NEAR(out, expected, 0.01);
  }
}

// The test DAC on the probe output shows on channel 15 as the current
// monitor carries it, in voltage clamp only.
TEST_F(Ymp5Model, ChannelFifteenShowsTheProbeOutputsTestCurrentInVoltageClamp) {
  Set(41, 15);
  Set(26, 2);  // the test DAC on the probe output
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 1);
  const double monitor = DcGain_Ymp5ModelProbe(model_, ImonPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac));
  EXPECT_NEAR(monitor, t.imonGain * t.testDacGain[2], 2e-3);
  const double gain = DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac));
  EXPECT_NEAR(gain, t.muxGain[15] * monitor, 1e-3);
  Set(33, 8);  // current clamp
  EXPECT_EQ(MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::TestDac).gain, 0);
}

// With the probe's own currents on, the excess-noise fault makes their
// current noise ten times as large in every range.
TEST_F(Ymp5Model, TheExcessNoiseFaultMultipliesTheProbesOwnCurrentNoise) {
  model_.probeCurrents = Ymp5ProbeCurrentsEmu::On;
  Set(41, 14);
  const auto rms = [this] {
    double sum = 0;
    for (int32_t i = 0; i < 4000; ++i) sum += std::pow(ProbeNoise_Ymp5ModelEmu(model_, rack_), 2);
    return std::sqrt(sum / 4000);
  };
  for (const uint16_t resistor : {0, 2, 3}) {
    SCOPED_TRACE(resistor);
    Set(40, static_cast<uint16_t>(resistor << 2));
    model_.faults = 0;
    const double healthy = rms();
    EXPECT_GT(healthy, 0);
    model_.faults = FaultBit_Ymp5ModelEmu(Ymp5FaultEmu::ExcessCurrentNoise);
    EXPECT_NEAR(rms() / healthy, 10, 1);
  }
}

// A stimulus step of the probe tests below, in stimulus volts.
constexpr double kStep = -2.5;

// The monitor's volt-seconds the step moves through the stray capacitance,
// less what C-fast amplitudes 1 and 2 inject.
double StepCharge(const Ymp5TruthEmu& t, const std::array<uint16_t, 48>& m) {
  const double farads = t.currents.strayFast + t.currents.straySlow - CFastAmp1Farads_Ymp5ModelEmu(t.cfast, m) -
                        CFastAmp2Farads_Ymp5ModelEmu(t.cfast, m);
  return farads * kStep * t.currents.stimulusGain * MonitorGain_Ymp5ModelEmu(t.currents, m);
}

// A step of the command charges the probe's stray capacitance (less the
// C-fast injection) in the interval the monitor's own paths take it in: the
// reading that first finds the step carries its whole charge, and a reading
// 50 us after that one finds none, however long before the first reading
// the step was made (a sample of a square wave, the gap before the next
// acquisition, a wait before a mean).
TEST_F(Ymp5Model, AStepsStrayChargeComesWithTheFirstReadingThatFindsIt) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 1);
  const std::array<uint16_t, 48>& m = rack_.mirror[1];
  const double charge = StepCharge(t, m);
  ASSERT_GT(std::abs(charge), 0);
  for (const int64_t waitNs : {100'000, 180'000, 100'000'000}) {
    SCOPED_TRACE(waitNs);
    Ymp5ProbeLiveEmu live;
    int64_t now = 0;
    for (int32_t i = 0; i < 20; ++i, now += 100'000) {
      CapacitiveVolts_Ymp5ModelEmu(t.cfast, t.currents, m, 0.0, now, false, live);
    }
    now += waitNs - 100'000;
    const double first = CapacitiveVolts_Ymp5ModelEmu(t.cfast, t.currents, m, kStep, now, false, live);
    EXPECT_NEAR(first * static_cast<double>(waitNs) * 1e-9, charge, 1e-3 * std::abs(charge));
    const double next = CapacitiveVolts_Ymp5ModelEmu(t.cfast, t.currents, m, kStep, now + 50'000, false, live);
    EXPECT_LT(std::abs(next) * 50e-6, 1e-3 * std::abs(charge));
  }
}

// The capacitors take their charge from the moment the stimulus DAC moves:
// moved 5 us before a reading that comes 100 us after the last, that reading
// carries only what flowed in those 5 us, and the readings after it carry
// the rest of the lagging parts' charge; all of them together the step's.
TEST_F(Ymp5Model, AStimulusMoveChargesTheProbeFromTheMomentItIsMade) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 1);
  const std::array<uint16_t, 48>& m = rack_.mirror[1];
  const double charge = StepCharge(t, m);
  Ymp5ProbeLiveEmu live;
  int64_t now = 0;
  for (int32_t i = 0; i < 20; ++i, now += 100'000) {
    CapacitiveVolts_Ymp5ModelEmu(t.cfast, t.currents, m, 0.0, now, false, live);
  }
  CommandMoves_Ymp5ModelEmu(t.cfast, t.currents, m, kStep, now - 5'000, false, live);
  const double first = CapacitiveVolts_Ymp5ModelEmu(t.cfast, t.currents, m, kStep, now, false, live) * 100e-6;
  double later = 0;
  for (int32_t i = 1; i <= 400; ++i) {
    later += CapacitiveVolts_Ymp5ModelEmu(t.cfast, t.currents, m, kStep, now + i * 50'000, false, live) * 50e-6;
  }
  EXPECT_NEAR(first + later, charge, 1e-3 * std::abs(charge));
  EXPECT_GT(std::abs(later), 0.01 * std::abs(charge)) << first << " then " << later;
}

// Each board's probe holds its own charge: a step of the first board's
// command, read on the first board, leaves nothing on the second board's
// monitor read right after it at its own, unchanged command. (The probes'
// current noise is left out, so that the charge alone shows.)
TEST_F(Ymp5Model, EachBoardsProbeHoldsItsOwnCharge) {
  model_.probeCurrents = Ymp5ProbeCurrentsEmu::On;
  const auto select = [&](int32_t board) {
    SetRegister_Ymp5ModelProbe(rack_, board, 46, static_cast<uint16_t>(1 << board));
  };
  for (const int32_t board : {0, 1}) {
    model_.truth[static_cast<size_t>(board)].currents.noiseDensity = {};
    select(board);
    SetRegister_Ymp5ModelProbe(rack_, board, 41, 14);
  }
  Ymp5LiveEmu first, second;
  int64_t now = 0;
  const auto read = [&](int32_t board, double stimulus, Ymp5LiveEmu& live) {
    select(board);
    now += 50'000;
    return MuxVolts_Ymp5ModelEmu(model_, rack_, stimulus, 0.0, now, Ymp5ReadingEmu::Sampled, live);
  };
  double rest = 0, before = 0;
  for (int32_t i = 0; i < 200; ++i) rest = read(1, 0.0, second);
  for (int32_t i = 0; i < 20; ++i) before = read(0, 0.0, first);
  const double stepped = read(0, -2.5, first) - before;
  ASSERT_GT(std::abs(stepped), 0.1) << "the first board's own step";
  EXPECT_LT(std::abs(read(1, 0.0, second) - rest), 1e-3 * std::abs(stepped));
}

// The test integrator's auto-zero loop runs whether or not the multiplexer
// shows it: switched to its output after a channel that held a filter at
// 5 V, the readings are what they are after a long look at that output
// alone, not the ring of a loop started from the other channel's state.
TEST_F(Ymp5Model, ASwitchedChannelShowsItsCircuitNotTheChannelBefore) {
  struct Case {
    int32_t before;    // the channel read first, the test DAC on the probe at 5 V
    uint16_t capacitor;  // register 42: 4 the 1 pF, 8 the 10 pF capacitor
    int32_t channel;     // the integrator's output
  };
  for (const Case c : {Case{7, 4, 4}, Case{14, 8, 2}, Case{7, 8, 2}}) {
    SCOPED_TRACE(testing::Message() << c.before << " -> " << c.channel);
    int64_t now = 0;
    const auto mean = [&](Ymp5LiveEmu& live, double testDac, int32_t count, double* spread) {
      double sum = 0, low = 1e9, high = -1e9;
      for (int32_t i = 0; i < count; ++i) {
        now += 50'000;
        const double v = MuxVolts_Ymp5ModelEmu(model_, rack_, 0, testDac, now, Ymp5ReadingEmu::Sampled, live);
        sum += v;
        low = std::min(low, v);
        high = std::max(high, v);
      }
      if (spread != nullptr) *spread = high - low;
      return sum / count;
    };
    Ymp5LiveEmu live;
    Set(39, 0);
    Set(42, 0);
    Set(26, 2);
    Set(41, static_cast<uint16_t>(c.before));
    mean(live, 5.0, 200, nullptr);
    Set(26, 0);
    Set(39, 4);  // the test DAC into the test range only
    Set(42, c.capacitor);
    Set(41, static_cast<uint16_t>(c.channel));
    double spread = 0;
    const double shown = mean(live, 0.0, 512, &spread);
    Ymp5LiveEmu alone;
    mean(alone, 0.0, 2000, nullptr);
    double aloneSpread = 0;
    const double expected = mean(alone, 0.0, 512, &aloneSpread);
    EXPECT_NEAR(shown, expected, 0.005);
    EXPECT_LT(spread, 2 * aloneSpread + 0.01);
  }
}

}  // namespace

namespace {

// The held block across changes of its sampling step: two sections of like
// corners (filter 2's two 5 kHz ones behind a 40 kHz pole, whose modes'
// weights are large and cancel), read every 20 us, then 50 us, then 20 us
// again, the input changing 2 us into each step. Each reading is the
// circuit's answer at that instant: what the same block gives read every
// microsecond, the input held between the same instants.
TEST(Ymp5ModelHeld, AChangeOfTheSamplingStepKeepsTheModesAsTheCircuitHasThem) {
  const std::vector<Ymp5SectionEmu> sections = {{40e3, 0}, {5000, 0.577}, {5050, 0.577}};
  const auto count = static_cast<int32_t>(sections.size());
  constexpr int64_t kDelayUs = 2;
  Ymp5HeldBlockEmu coarse, fine;
  ASSERT_TRUE(DesignHeldBlock_Ymp5ModelEmu(fine, sections.data(), count, 1e-6, 0.0));
  uint64_t state = 12345;
  double level = 0;
  int64_t nowUs = 0;
  double worst = 0;
  // Both at rest at 0.
  ASSERT_TRUE(DesignHeldBlock_Ymp5ModelEmu(coarse, sections.data(), count, 20e-6, kDelayUs * 1e-6));
  (void)StepHeldBlock_Ymp5ModelEmu(fine, 0.0);
  (void)StepHeldBlock_Ymp5ModelEmu(coarse, 0.0);
  for (int32_t k = 0; k < 120; ++k) {
    const int64_t stepUs = k >= 40 && k < 80 ? 50 : 20;
    ASSERT_TRUE(DesignHeldBlock_Ymp5ModelEmu(coarse, sections.data(), count, stepUs * 1e-6, kDelayUs * 1e-6));
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double next = static_cast<double>(state >> 11) / 9007199254740992.0 * 2 - 1;
    // The microsecond block: the level before for the step's first 2 us,
    // the new one after.
    double answer = 0;
    for (int64_t us = 1; us <= stepUs; ++us) answer = StepHeldBlock_Ymp5ModelEmu(fine, us <= kDelayUs ? level : next);
    level = next;
    nowUs += stepUs;
    const double read = StepHeldBlock_Ymp5ModelEmu(coarse, next);
    worst = std::max(worst, std::abs(read - answer));
  }
  EXPECT_LT(worst, 1e-6) << nowUs;
}

// Paths of plain low-passes near half the sampling rate, read every 5 us:
// the stimulus filter's 100 kHz Bessel, too fast for the step, ahead of the
// clamp's 50 kHz and the monitor's 98 kHz pole; its 10 kHz one, slow enough,
// ahead of the same poles, the clamp's at either side of a quarter of the
// sampling rate. A sine's staircase read sample by sample against what the
// held steps and their images give the path's continuous response
// (SampledPathResponse_Ymp5ModelEmu), gain against the slowest case's. A
// section behind the first taken in the bilinear form near half the
// sampling rate would damp the upper cases far less than the circuit does,
// and lag 12 kHz, where the 10 kHz filter's -90 degrees lie, by 9 degrees
// less.
TEST(Ymp5ModelPath, PolesNearHalfTheSamplingRateAreReadAsTheCircuitGivesThem) {
  constexpr double kStep = 5e-6;
  constexpr int32_t kSamples = 4000, kSettled = 2000;
  const std::vector<std::vector<Ymp5SectionEmu>> paths = {
      {{127e3, 0.577}, {50e3, 0}, {98e3, 0}},
      {{12.7e3, 0.577}, {45e3, 0}, {98e3, 0}},
      {{12.7e3, 0.577}, {55e3, 0}, {96e3, 0}},
  };
  for (const std::vector<Ymp5SectionEmu>& sections : paths) {
    SCOPED_TRACE(testing::Message() << sections[0].corner << " Hz, " << sections[1].corner << " Hz");
    Ymp5PathEmu path;
    path.gain = 1;
    path.delay = 2e-6;
    path.sections = sections;
    double scale = 0;
    for (const double hz : {2000.0, 12000.0, 30000.0, 60000.0, 90000.0}) {
      SCOPED_TRACE(hz);
      Ymp5LiveEmu live;
      uint64_t noise = 1;
      const double w = 2 * std::numbers::pi * hz;
      std::complex<double> in = 0, out = 0;
      for (int32_t i = 0; i < kSamples; ++i) {
        const double x = std::sin(w * i * kStep);
        const double y = Step_Ymp5PathEmu(path, x, i * 5000, Ymp5ReadingEmu::Sampled, live, noise);
        if (i < kSettled) continue;
        const std::complex<double> turn = std::exp(std::complex<double>(0, -w * i * kStep));
        in += x * turn;
        out += y * turn;
      }
      // Each sample's input was held over the step before it: half a step
      // ahead of the sample, and its sinc.
      const double half = w * kStep / 2;
      const std::complex<double> expected = SampledPathResponse_Ymp5ModelEmu(path, hz, kStep, 0.0) *
                                            (std::sin(half) / half) * std::exp(std::complex<double>(0, half));
      const std::complex<double> ratio = out / in / expected;
      if (scale == 0) scale = std::abs(ratio);
      EXPECT_NEAR(std::abs(ratio) / scale, 1.0, 0.01);
      EXPECT_NEAR(std::arg(ratio) * 180 / std::numbers::pi, 0.0, 0.5);
    }
  }
}

}  // namespace
