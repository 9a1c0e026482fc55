// The electrochemical cell on the emulated loop-back path, beside the model
// cell: a working electrode in a solution of one reversible redox couple
// O + n e- <-> R, held by a potentiostat. It is a Randles circuit:
//
//   command E ---[ Ru ]---+--------------+
//                         |              |
//                        Cdl      faradaic branch
//                         |     (charge transfer + diffusion)
//   ground ---------------+--------------+
//
//   Ru   the solution (uncompensated) resistance, in series with the rest;
//   Cdl  the double-layer capacitance across the interface;
//   the faradaic branch carries the current of the couple. Its charge
//        transfer is fast (reversible): the surface concentrations obey the
//        Nernst equation at the interface potential Edl,
//          C_O(0) / C_R(0) = exp(nF/RT (Edl - E0')),
//        so the branch's charge-transfer resistance is 0 and its impedance
//        is the diffusion's (Warburg) alone.
//
// Both species diffuse with one coefficient D, so C_O + C_R is the bulk
// total everywhere and only C_O is followed: on a grid whose spacing grows
// away from the electrode (semi-infinite diffusion), advanced by implicit
// (backward Euler) steps that start short after every update and
// lengthen. The anodic current (oxidation)
// is positive: i_f = nFAD dC_O/dx at the surface, with a minus sign.
//
// The rest potential sets the bulk: the oxidised share of the total is the
// Nernst share at that potential, so a fresh cell at open circuit reads the
// rest potential. At open circuit (the potentiostat's current clamp at zero
// current) no current flows, the surface relaxes towards the bulk and the
// potential input reads the Nernst potential of the surface.
//
// Under control the current input reads i x currentGain (the potentiostat's
// current monitor) and the potential input reads the command. With
// `averagedCurrent` the current input reads the mean current since its
// previous reading, as an integrating converter (or a monitor filtered to
// the sampling) does: a stimulus that moves in steps sets off a diffusion
// spike at each step (the current falls as one over the root of the time
// since), and an instantaneous reading at a fixed time after each step
// weighs that spike by where the reading falls, not by the charge it
// carries (a sine of 200 steps a period read so misses the diffusion's
// impedance by 3 % and 2 degrees at 10 Hz). Without it a reading is the
// current at that instant. The command
// reaches the cell times commandGain and the potential input reads the
// cell's potential times potentialGain (the stimulus and monitor scaling of
// the amplifier in front of it). The diffusion steps start short when the
// command moves and when the circuit opens or closes, and lengthen until
// the next such change: the inputs sampled in between do not shorten them. The model
// uses only the operations of the C library on doubles: the same updates
// give the same values on one machine. Not thread-safe on its own.
#pragma once

#include <cstdint>
#include <vector>

struct EchemCellParams {
  double formalPotential = 0.2;  // V, E0' of the couple
  double restPotential = 0.0;    // V, sets the bulk's oxidised share
  int32_t electrons = 1;         // n
  double temperature = 298.15;   // K
  double concentration = 1.0;    // mol/m^3 (1 mM), oxidised + reduced
  double diffusion = 1e-9;       // m^2/s, both species
  double area = 1e-6;            // m^2 (1 mm^2)
  double Ru = 0.0;               // ohm, solution resistance
  double Cdl = 0.0;              // farad, double-layer capacitance
  double currentGain = 1e6;      // V/A at the current input
  double commandGain = 1.0;      // V at the cell per V of the command
  double potentialGain = 1.0;    // V at the potential input per V at the cell
  bool averagedCurrent = false;  // the current input reads the mean since its last reading
};

struct EchemCellState {
  EchemCellParams params;
  double command = 0.0;          // V, the held command
  double edl = 0.0;              // V, across the interface
  double current = 0.0;          // A, through Ru (anodic positive)
  double faradaic = 0.0;         // A, of the couple alone
  bool open = false;             // open circuit (no current)
  int64_t timeNs = 0;
  double charge = 0.0;           // C, passed since the last current reading
  int64_t readNs = 0;            // the last current reading's time
  std::vector<double> x;         // m, grid positions, x[0] = 0 at the electrode
  std::vector<double> oxidised;  // mol/m^3, C_O at the grid positions
  double nextStep = 0.0;         // s, the next diffusion step's length
  std::vector<double> work[4];   // the diffusion step's rows
};

// A cell of these parameters at rest (open circuit) at time `nowNs`.
void Init_EchemCell(EchemCellState& cell, const EchemCellParams& params, int64_t nowNs);
// Advances the cell to `nowNs` under the held command, then holds `volts`.
void SetCommand_EchemCell(EchemCellState& cell, double volts, int64_t nowNs);
// Advances to `nowNs`, then opens (TRUE) or closes the circuit.
void SetOpen_EchemCell(EchemCellState& cell, bool open, int64_t nowNs);
// Advances to `nowNs`; the current monitor's volts (0 at open circuit);
// averaged, the mean current since the previous reading (read twice at one
// time, the current then).
double SampleCurrent_EchemCell(EchemCellState& cell, int64_t nowNs);
// Advances to `nowNs`; the potential monitor's volts.
double SamplePotential_EchemCell(EchemCellState& cell, int64_t nowNs);
// RT/nF of these parameters (V).
double ThermalVoltage_EchemCell(const EchemCellParams& params);
// The Nernst potential of an oxidised share in (0, 1).
double NernstPotential_EchemCell(const EchemCellParams& params, double oxidisedShare);
