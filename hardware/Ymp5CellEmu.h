// What hangs on the probe of an emulated YMP5/YMP16 board and what the
// board's compensation circuits take off its current: a pipette with its
// capacitance, a seal, optionally a whole cell behind the series resistance,
// and an electrode offset; against them the board injects the C-fast and
// C-slow currents and the leak compensation, and adds its pipette-offset
// voltage to the command.
//
//   pipette potential  V = command + offset DAC + electrode offset
//   pipette:  Cp charged through tauP         I = Cp (V - vp) / tauP
//   seal:                                     I = Gseal V
//   cell:     Cm behind Rs, membrane Gm       I = (V - vm) / Rs
//   C-fast compensation (Cf, tauF)           -Cf (Vc - vf) / tauF
//   C-slow compensation (Cslow, Gseries)     -Gseries (Vc - vc)
//   leak compensation                        -Gleak Vc        (Vc: the command)
//   Rs compensation (Rc, tauR)                Vr -> Rc (Imon + Islow), lagging by tauR
//
// With Rs compensation on, the correction Vr joins the command (the
// compensation circuits follow it too) and is fed from the monitored current
// plus the C-slow injection, the board's estimate of the whole cell current:
// the loop rings once Rc comes close enough to Rs for the lag tauR. That
// loop couples the states, so they are then advanced in small Runge-Kutta
// steps instead of their exact exponentials.
//
// The monitor reports the mean current over the time since it was last read
// (the charge moved, divided by the time), as an integrating converter
// would: so the sum of the readings times the interval is the exact charge,
// whatever the time constants. Every state is advanced with the exact
// exponential of the elapsed time under the held command. Not thread-safe
// on its own: the framework emulator holds its lock.
#pragma once

#include <array>
#include <cstdint>

struct Ymp5CellParams {
  double Cp = 0.0;        // F, pipette and probe capacitance
  double tauP = 2e-6;     // s, its charging time constant
  double Cm = 0.0;        // F, membrane capacitance; 0: no cell behind the pipette
  double Rs = 10e6;       // ohm, series resistance to the cell
  double Gm = 0.0;        // S, membrane conductance
  double Gseal = 0.0;     // S, from the pipette to the bath
  double offset = 0.0;    // V, electrode offset
};

// The board's analogue settings as its registers set them.
struct Ymp5Analog {
  double currentGain = 0.0;  // V/A of the current monitor
  double stimScale = 1.0;    // command volts per stimulus-input volt
  double cfast = 0.0;        // F
  double cfastTau = 1e-6;    // s
  double cslow = 0.0;        // F; 0: C-slow compensation off
  double gseries = 0.0;      // S
  double gleak = 0.0;        // S
  double vpOffset = 0.0;     // V
  double rsComp = 0.0;       // ohm of series resistance compensated; 0: off
  double rsTau = 0.0;        // s, the lag of the correction
  bool currentClamp = false; // the monitor then shows the CC offset, not the cell
};

// Where the emulator learns a board's analogue settings: from the board
// number and its register mirror.
using Ymp5AnalogSource = Ymp5Analog (*)(int32_t board, const std::array<uint16_t, 48>& registers);

struct Ymp5CellState {
  Ymp5CellParams params;
  Ymp5Analog analog;
  double stimulus = 0.0;     // V, the held stimulus input
  double command = 0.0;      // V, the command it gives (stimulus x stimScale)
  double vp = 0.0, vm = 0.0, vf = 0.0, vc = 0.0;
  double vr = 0.0;           // V, the Rs correction added to the command
  double charge = 0.0;       // C moved since the monitor was last read
  int64_t timeNs = 0;        // states advanced to here
  int64_t readNs = 0;        // the monitor was last read here
  double lastCurrent = 0.0;  // A, its last answer
  int64_t changeNs = -1;     // the cell becomes `change` at this time (-1 never)
  Ymp5CellParams change;
};

void Init_Ymp5CellEmu(Ymp5CellState& cell, const Ymp5CellParams& params, int64_t nowNs);
// The cell becomes `params` at emulated time `atNs` (a cell that grows or is
// lost while the board watches it); its states run on through the change.
void ScheduleChange_Ymp5CellEmu(Ymp5CellState& cell, const Ymp5CellParams& params, int64_t atNs);
// New settings of the board from `nowNs` on (the states run on).
void SetAnalog_Ymp5CellEmu(Ymp5CellState& cell, const Ymp5Analog& analog, int64_t nowNs);
// A new stimulus input in volts from `nowNs` on.
void SetStimulus_Ymp5CellEmu(Ymp5CellState& cell, double stimulusVolts, int64_t nowNs);
// The mean monitored current in A since the last reading (the last answer
// when no time has passed).
double ReadCurrent_Ymp5CellEmu(Ymp5CellState& cell, int64_t nowNs);
// The pipette potential in V (with the Rs correction).
double PipetteVolts_Ymp5CellEmu(const Ymp5CellState& cell);
