// A cell's current through a modelled board to the interface's converter:
// each frame's conversion follows that frame's DA output by the interface's
// conversion time, and a board with the older filter 2 answers a frame
// earlier still; a steady current comes through at its own size. Read a
// conversion at a time, as the emulated KYV3200 reads a modelled board's
// cell, the path gives what it gives a whole sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuCellPath.h"
#include "hardware/Ymp5ModelEmuProbe.h"
#include "hardware/tests/JvtEmuScripts.h"

namespace {

TEST(Ymp5ModelCellPath, AStepReachesTheConversionOfItsOwnFrameAndSettlesAtItsSize) {
  constexpr int32_t kStep = 20, kFrames = 40;
  constexpr double kGain = 1e8;  // V/A: the step of 0.1 V on 10 MOhm reads 1 V
  const struct {
    const char* name;
    uint64_t seed;  // board 0 has the older filter 2 for even seeds
    int32_t firstChanged;
  } kCases[] = {{"newer filter 2", 3, kStep}, {"older filter 2", 4, kStep - 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Ymp5ModelEmu model;
    Seed_Ymp5ModelEmu(model, c.seed);
    ASSERT_EQ(model.truth[0].filter2.original, c.firstChanged < kStep);
    // An earlier board's 100 kHz filter 1 on the low range: no lag of its own.
    model.truth[0].cellPath.generation = 1;
    Ymp5BoardEmu rack;
    Reset_Ymp5BoardEmu(rack, 1, true);
    rack.mirror[0][28] = 1;
    rack.mirror[0][40] = 0;
    Ymp5CellState cell{};
    cell.analog.currentGain = kGain;
    Ymp5CellParams resistor;
    resistor.Gseal = 1e-7;
    Init_Ymp5CellEmu(cell, resistor, 0);
    std::vector<double> stimulus(kFrames, 0.0), volts(kFrames);
    for (int32_t j = kStep; j < kFrames; ++j) stimulus[static_cast<size_t>(j)] = 0.1;
    CellImonSweep_Ymp5ModelEmu(model, rack, 0, cell, Ymp5InterfaceTimingEmu{}, stimulus.data(), kFrames, 1'000'000,
                               10'000, volts.data());
    for (int32_t j = 0; j < c.firstChanged; ++j) EXPECT_NEAR(volts[static_cast<size_t>(j)], 0.0, 1e-3) << j;
    // Part of the step a few microseconds after its DA output.
    EXPECT_GT(volts[static_cast<size_t>(c.firstChanged)], 0.05);
    EXPECT_LT(volts[static_cast<size_t>(c.firstChanged)], 0.99);
    for (int32_t j = kStep + 4; j < kFrames; ++j) EXPECT_NEAR(volts[static_cast<size_t>(j)], 1.0, 1e-3) << j;
  }
}

// A sine of 10 mV on 10 mV, 100 frames a cycle, into a 10 MOhm resistor
// behind a board with 0.5 mV/pA: 0.5 V of monitor amplitude.
constexpr int32_t kFrames = 600;
constexpr int64_t kFrameNs = 10'000;
constexpr double kGain = 5e8;
std::vector<double> Sine() {
  std::vector<double> v(kFrames);
  for (int32_t j = 0; j < kFrames; ++j) v[static_cast<size_t>(j)] = 0.01 + 0.01 * std::sin(2 * std::numbers::pi * j / 100.0);
  return v;
}
Ymp5CellParams Resistor() {
  Ymp5CellParams p;
  p.Gseal = 1e-7;
  return p;
}

// The board of the emulated hardware (seed 2, older filter 2) with its
// 10 kHz Bessel filter 1 and the medium gain range.
Ymp5BoardEmu Board() {
  Ymp5BoardEmu rack;
  Reset_Ymp5BoardEmu(rack, 1, true);
  rack.mirror[0][28] = 1u << 2;
  rack.mirror[0][40] = 1u << 2;
  return rack;
}

TEST(Ymp5ModelCellPath, AConversionAtATimeReadsWhatAWholeSweepReads) {
  Ymp5ModelEmu whole, single;
  Seed_Ymp5ModelEmu(whole, 2);
  Seed_Ymp5ModelEmu(single, 2);
  const Ymp5BoardEmu rack = Board();
  Ymp5CellState a{}, b{};
  a.analog.currentGain = b.analog.currentGain = kGain;
  Init_Ymp5CellEmu(a, Resistor(), 0);
  Init_Ymp5CellEmu(b, Resistor(), 0);
  const std::vector<double> stimulus = Sine();
  std::vector<double> sweep(kFrames);
  constexpr int64_t kStart = 1'000'000;
  CellImonSweep_Ymp5ModelEmu(whole, rack, 0, a, Ymp5InterfaceTimingEmu{}, stimulus.data(), kFrames, kStart, kFrameNs,
                             sweep.data());
  Ymp5CellPathLiveEmu live;
  // Both start from the cell at rest on 0 V; the first frames settle.
  for (int32_t j = 0; j < kFrames; ++j) {
    // The outputs of this frame and the next two, as a KYV3200's output
    // FIFO holds them.
    Ymp5CellPathOutputsEmu outputs;
    outputs.frameNs = kStart + j * kFrameNs;
    outputs.periodNs = kFrameNs;
    for (int32_t k = j; k < kFrames && outputs.count < 3; ++k)
      outputs.volts[static_cast<size_t>(outputs.count++)] = stimulus[static_cast<size_t>(k)];
    const double v = CellImonRead_Ymp5ModelEmu(single, rack, 0, b, Ymp5InterfaceTimingEmu{}, live, outputs);
    // The last frames' lead reaches past the sweep's end, which the whole
    // sweep holds at its last sample.
    if (j >= 50 && j < kFrames - 2) {
      EXPECT_NEAR(v, sweep[static_cast<size_t>(j)], 2e-3) << j;
    }
  }
}

// The board's part of the path as a gain per frequency is what the path
// does to a sine once the interface's part is taken off: the DA output held
// over the frame (half a frame late, sinc(f dt) in size), the output and
// input filters and the conversion time. Both filter-1 generations, and the
// older filter 2's lead, at frequencies where filter 1 turns the phase far.
TEST(Ymp5ModelCellPath, TheBoardsResponseIsWhatThePathDoesToASine) {
  const struct {
    const char* name;
    uint64_t seed;
    uint8_t generation;
    int32_t filter1, gainRange;
    bool slowStimulus;
    int32_t perCycle;
  } kCases[] = {{"10 kHz Bessel, medium range, 2.5 kHz", 2, 3, 2, 1, false, 40},
                {"10 kHz Bessel, high range, slow stimulus filter, 10 kHz", 2, 3, 2, 2, true, 10},
                {"earlier board's 30 kHz filter, low range, 5 kHz", 3, 1, 1, 0, false, 20}};
  constexpr int32_t kCycles = 12, kSettle = 4;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Ymp5ModelEmu model;
    Seed_Ymp5ModelEmu(model, c.seed);
    model.truth[0].cellPath.generation = c.generation;
    model.truth[0].noise = 0;
    Ymp5BoardEmu rack;
    Reset_Ymp5BoardEmu(rack, 1, true);
    rack.mirror[0][28] = static_cast<uint16_t>(1u << c.filter1);
    constexpr uint16_t kRangeSwitches[3] = {0, 1u << 2, 3u << 2};
    rack.mirror[0][40] = kRangeSwitches[c.gainRange];
    if (c.slowStimulus) rack.mirror[0][33] |= 1u << 2;
    ASSERT_EQ(ProbeRange_Ymp5ModelEmu(rack.mirror[0]), c.gainRange);
    Ymp5CellState cell{};
    cell.analog.currentGain = kGain;
    Init_Ymp5CellEmu(cell, Resistor(), 0);
    const int32_t frames = kCycles * c.perCycle;
    const double w = 2 * std::numbers::pi / c.perCycle;  // radians a frame
    std::vector<double> stimulus(static_cast<size_t>(frames)), volts(static_cast<size_t>(frames));
    for (int32_t j = 0; j < frames; ++j) stimulus[static_cast<size_t>(j)] = 0.01 * std::sin(w * j);
    const Ymp5InterfaceTimingEmu interface;
    CellImonSweep_Ymp5ModelEmu(model, rack, 0, cell, interface, stimulus.data(), frames, 1'000'000, kFrameNs,
                               volts.data());
    // The readings' sine as a complex amplitude over whole cycles.
    std::complex<double> read = 0;
    for (int32_t j = kSettle * c.perCycle; j < frames; ++j)
      read += volts[static_cast<size_t>(j)] * std::polar(1.0, -w * j);
    read *= 2.0 / ((kCycles - kSettle) * c.perCycle);
    const double hz = 1.0 / (c.perCycle * kFrameNs * 1e-9);
    const double omega = 2 * std::numbers::pi * hz, dt = kFrameNs * 1e-9;
    const std::complex<double> held = std::sin(omega * dt / 2) / (omega * dt / 2) * std::polar(1.0, -omega * dt / 2);
    const std::complex<double> filters =
        1.0 / (std::complex<double>(1, omega * interface.tauIn) * std::complex<double>(1, omega * interface.tauOut));
    const std::complex<double> board =
        CellPathBoardResponse_Ymp5ModelEmu(model.truth[0].cellPath, c.filter1, c.gainRange, c.slowStimulus,
                                           model.truth[0].filter2.original, hz);
    // The sine of 10 mV on 10 MOhm: 1 nA, 0.5 V at the monitor, as -i sin's
    // amplitude; the conversion after the frame's start sees it that much on.
    const std::complex<double> expected = std::complex<double>(0, -0.01 * 1e-7 * kGain) * held * filters * board *
                                          std::polar(1.0, omega * interface.conversion);
    EXPECT_GT(std::arg(board) * -180 / std::numbers::pi, 10.0) << "filter 1 turns the phase far";
    EXPECT_NEAR(std::abs(read) / std::abs(expected), 1.0, 0.003);
    // The substeps' sampling of the path leaves a few hundredths of a microsecond.
    EXPECT_NEAR(std::arg(read / expected) * 180 / std::numbers::pi, 0.0, 0.3);
  }
}

// The emulated KYV3200 with the modelled board of the emulated hardware (its
// registers as reset) and the resistor on its probe: a buffered acquisition of the sine gives what
// the path gives its frames, to a converter step or two (the model's noise):
// a conversion reads the output its own frame plays, not the one before.
TEST(Ymp5ModelCellPath, TheEmulatedInterfaceReadsTheCellThroughThePath) {
  Reset_JvtEmu();
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 1);
  emu::Rack device;
  const int32_t dacs[4] = {3, 2, 1, 0};
  ASSERT_TRUE(AttachCommandPort_JvtEmu(id, 9));
  ASSERT_TRUE(AttachYmp5Rack_JvtEmu(id, 1, true, 7, dacs));
  ASSERT_TRUE(AttachYmp5Model_JvtEmu(id, 2, 0));
  const Ymp5AnalogSource monitor = [](int32_t, const std::array<uint16_t, 48>&) {
    Ymp5Analog a;
    a.currentGain = kGain;
    return a;
  };
  ASSERT_TRUE(AttachYmp5Cell_JvtEmu(id, 0, Resistor(), 3, monitor));
  const std::vector<double> stimulus = Sine();
  std::vector<int16_t> codes(kFrames);
  for (int32_t j = 0; j < kFrames; ++j) codes[static_cast<size_t>(j)] = static_cast<int16_t>(std::lround(stimulus[static_cast<size_t>(j)] * 3200));
  const std::vector<int16_t> read = device.Play(3, 3, codes, 1e-5);

  Ymp5ModelEmu model = Ymp5Model_JvtEmu(id);
  Ymp5CellState cell{};
  cell.analog.currentGain = kGain;
  Init_Ymp5CellEmu(cell, Resistor(), 0);
  std::vector<double> held(kFrames), sweep(kFrames);
  for (int32_t j = 0; j < kFrames; ++j) held[static_cast<size_t>(j)] = codes[static_cast<size_t>(j)] / 3200.0;
  CellImonSweep_Ymp5ModelEmu(model, Ymp5Rack_JvtEmu(id), 0, cell, Ymp5InterfaceTimingEmu{}, held.data(), kFrames,
                             1'000'000, kFrameNs, sweep.data());
  double largest = 0;
  for (int32_t j = 50; j < kFrames; ++j) {
    EXPECT_NEAR(read[static_cast<size_t>(j)] / 3200.0, sweep[static_cast<size_t>(j)], 2.5e-3) << j;
    largest = std::max(largest, std::fabs(sweep[static_cast<size_t>(j)] - sweep[static_cast<size_t>(j - 1)]));
  }
  EXPECT_GT(largest, 0.02) << "a frame apart the readings differ by far more than the tolerance";
  Reset_JvtEmu();
}

// Two boards' cells cabled to one input, where the selected board answers:
// a run on the other board's stimulus output still moves that board's cell,
// though no reading of the run takes it through its filters.
TEST(Ymp5ModelCellPath, ACellOutOfTheRunsReadingsStillFollowsItsStimulus) {
  Reset_JvtEmu();
  const int32_t id = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 1);
  emu::Rack device;
  const int32_t dacs[4] = {3, 2, 1, 0};
  ASSERT_TRUE(AttachCommandPort_JvtEmu(id, 9));
  ASSERT_TRUE(AttachYmp5Rack_JvtEmu(id, 2, true, 7, dacs));
  ASSERT_TRUE(AttachYmp5Model_JvtEmu(id, 2, 0));
  const Ymp5AnalogSource monitor = [](int32_t, const std::array<uint16_t, 48>&) {
    Ymp5Analog a;
    a.currentGain = kGain;
    return a;
  };
  for (int32_t board : {0, 1}) ASSERT_TRUE(AttachYmp5Cell_JvtEmu(id, board, Resistor(), 3, monitor));
  // A YMP command word through the port's strobe: the latch word of a board.
  const auto latch = [&](int32_t board) {
    const int32_t word = 0x2E00 | (1 << board);
    for (int32_t w : {0xC000, 0x8000 | word, 0xC000 | word}) ASSERT_EQ(device.Set(9, w), kJvtOk);
  };
  latch(1);
  // 10 mV on board 0's output (DA 3) while input 3 reads board 1, at rest.
  const std::vector<int16_t> read = device.Play(3, 3, std::vector<int16_t>(200, 32), 1e-5);
  ASSERT_EQ(read.size(), 200u);
  EXPECT_LT(std::abs(read.back()), 20) << "board 1 answers";
  latch(0);
  AdvanceClock_EmuClock(1'000'000);
  // Board 0's cell on its 10 mV: 1 nA through 10 MOhm, 0.5 V.
  EXPECT_NEAR(device.Get(3), 0.5 * 3200, 20);
  Reset_JvtEmu();
}

}  // namespace
