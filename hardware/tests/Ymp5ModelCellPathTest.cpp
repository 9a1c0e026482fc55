// A cell's current through a modelled board to the interface's converter:
// each frame's conversion follows that frame's DA output by the interface's
// conversion time, and a board with the older filter 2 answers a frame
// earlier still; a steady current comes through at its own size.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hardware/Ymp5ModelEmu.h"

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

}  // namespace
