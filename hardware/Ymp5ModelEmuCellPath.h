// The way a cell's current on a modelled board's probe reaches the
// interface's converter, as the hardware passes it, for tests that judge
// what a recording chain does to a small sine (the lock-in's calibration):
//
//   DA output, held over each frame -> the interface's output filter ->
//   the board's stimulus filter (two first-order stages, 0.5 us or, with
//   register 33 bit 2, 10.5 us each) -> command -> cell -> current monitor
//   -> filter 1's circuit as register 28 picks it -> the board's own lag ->
//   the interface's input filter -> the conversion, a fixed time after the
//   DA output of its frame changed.
//
// Filter 1's circuit is that of the board's generation: the 5-pole Bessel
// circuit of the current boards, or on earlier ones a second-order stage with
// a first-order stage behind it; its time constants lie within the board's
// tolerance of the nominal parts. The board's own lag depends on the probe's
// gain range (register 40); boards with the older filter 2 answer 13.9 us
// earlier than the newer ones (at 1 kHz 5 degrees ahead).
//
// The cell is linear: with its series-resistance compensation off, the
// filters ahead of it act on its current as they act on the command. The
// emulated KYV3200 reads a modelled board's cell through this path too, a
// conversion at a time (CellImonRead_Ymp5ModelEmu); the JVT-23 of the
// YMP16 Plus still reads the cell's mean current straight.
#pragma once

#include <array>
#include <complex>
#include <cstdint>

#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5CellEmu.h"

struct Ymp5ModelEmu;

// A board's part in the path.
struct Ymp5CellPathTruthEmu {
  uint8_t generation = 3;  // filter circuits: 0 to 2 earlier boards, 3 the current ones
  std::array<double, 4> filter1Scale{1, 1, 1, 1};  // filter 1's time constants over nominal, per setting
  double lagScale = 1;                               // the board's own lag over nominal
};

// The interface around the board: the KYV3200's by default.
struct Ymp5InterfaceTimingEmu {
  double conversion = 3.2e-6;  // s from a frame's DA output to its AD conversion
  double tauIn = 1.1e-6;       // s, the input filter
  double tauOut = 4.5e-7;      // s, the output filter
};

void SeedCellPath_Ymp5ModelEmu(Ymp5CellPathTruthEmu& t, uint64_t& state);

// The board's own lag in s: by generation and probe gain range (0 low, 1
// medium, 2 high), less the older filter 2's lead (it can be negative).
double CellPathLag_Ymp5ModelEmu(const Ymp5CellPathTruthEmu& t, int32_t gainRange, bool olderFilter2);

// The board's part of the path at hz as a gain: the stimulus filter's two
// stages (the slow ones with register 33 bit 2), filter 1's circuit of
// setting filter1 (register 28's bit) and the board's own lag. The
// interface's filters, its conversion time and the DA output held over the
// frame are not in it: a recording's timing corrections take those off.
std::complex<double> CellPathBoardResponse_Ymp5ModelEmu(const Ymp5CellPathTruthEmu& t, int32_t filter1,
                                                        int32_t gainRange, bool slowStimulusFilter,
                                                        bool olderFilter2, double hz);

// count readings of the board's current monitor in volts, one a frame of
// frameNs, while the stimulus input holds stimulusVolts[j] from the start of
// frame j (cell time startNs + j frameNs); the cell goes on from where it
// stands. Each reading carries the board's monitor offset and noise.
void CellImonSweep_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, Ymp5CellState& cell,
                                const Ymp5InterfaceTimingEmu& interface, const double* stimulusVolts, int32_t count,
                                int64_t startNs, int64_t frameNs, double* out);

// The path run a conversion at a time, as the emulated interface reads it:
// the cell's current goes through the path's stages in steps of
// kCellPathStepNs on a grid laid through the frames' starts, and each
// conversion interpolates the outputs kept of the last steps. Stages are made anew when the registers
// that set them change; a reading after a long pause starts the stages
// settled on the cell's current of the pause.
inline constexpr int64_t kCellPathStepNs = 1250;
struct Ymp5CellPathStageEmu {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
};
struct Ymp5CellPathLiveEmu {
  uint64_t design = 0;  // the settings the stages were made for; 0 none yet
  int32_t stages = 0;
  std::array<Ymp5CellPathStageEmu, 10> stage{};
  int64_t originNs = 0;              // the grid's start: frames lie on it
  int64_t step = -1;                 // the last step run: it ended at originNs + step x kCellPathStepNs
  std::array<double, 128> output{};  // the outputs of the last steps, by step modulo the size
};

// The stimulus input from a frame's output on: the value it takes at
// frameNs and those of the frames after it, one a periodNs (a board whose
// lead reaches into the next frame reads them); the last is held.
struct Ymp5CellPathOutputsEmu {
  std::array<double, 3> volts{};
  int32_t count = 0;
  int64_t frameNs = 0, periodNs = 0;
};

// The monitor's volts that the conversion of the frame at outputs.frameNs
// reads: interface.conversion after the frame's output, and the board's
// lag earlier. Steps already run are kept: frames come in time order.
double CellImonRead_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, Ymp5CellState& cell,
                                 const Ymp5InterfaceTimingEmu& interface, Ymp5CellPathLiveEmu& live,
                                 const Ymp5CellPathOutputsEmu& outputs);
