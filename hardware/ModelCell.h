// The model cell on the emulated loop-back path: what an analog output
// channel k of an emulated interface drives and its analog input channel k
// reads. The cell is the plain first-order model of a cell recorded in
// current clamp through an electrode:
//
//   the command voltage Vc injects the current I = Vc / R,
//   the membrane (R parallel C) charges:  C dVm/dt = I - Vm / R,
//   the electrode's series resistance adds I x Rs at once,
//   the input reads  gain x (Vm + I x Rs) + offset + noise.
//
// So a step of Vc settles to Vm = Vc with the time constant tau = R x C, on
// top of an instant jump of Vc x Rs / R. C = 0 makes the cell a plain wire
// (with gain, offset and noise): the default of every emulated channel, so
// that a loop-back returns the stimulus exactly.
//
// The command is held between updates; the membrane is advanced with the
// exact exponential of the elapsed time. The exponential and the Gaussian
// noise (from a 64-bit generator seeded per cell) use only correctly rounded
// IEEE operations, so the same updates give the same values on any machine.
// Not thread-safe on its own: the framework emulator holds its lock.
#pragma once

#include <cstdint>

struct ModelCellParams {
  double gain = 1.0;
  double offset = 0.0;     // V, added at the input
  double R = 100e6;        // ohm, membrane resistance (above 0)
  double C = 0.0;          // farad, membrane capacitance; 0: no membrane
  double Rs = 0.0;         // ohm, series resistance
  double noise = 0.0;      // V rms at the input
  uint64_t seed = 1;
};

struct ModelCellState {
  ModelCellParams params;
  double command = 0.0;    // V, the held command
  double vm = 0.0;         // V, membrane voltage
  int64_t timeNs = 0;      // time the membrane was last advanced to
  uint64_t random = 0;     // noise generator state
};

// A cell of these parameters at rest at time `nowNs`.
void Init_ModelCell(ModelCellState& cell, const ModelCellParams& params, int64_t nowNs);
// A typical cell for tests that want a membrane: R 500 Mohm, C 20 pF
// (tau 10 ms), Rs 10 Mohm, 0.2 mV noise.
ModelCellParams TypicalCell_ModelCell();

// Advances the membrane to `nowNs` under the held command, then holds `volts`.
void SetCommand_ModelCell(ModelCellState& cell, double volts, int64_t nowNs);
// Advances the membrane to `nowNs` and returns the input voltage, noise
// included (one noise draw per call).
double Sample_ModelCell(ModelCellState& cell, int64_t nowNs);

// exp(-x) for x >= 0 from basic IEEE operations only (deterministic).
double ExpNeg_ModelCell(double x);
