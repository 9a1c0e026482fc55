// A chain of low-pass sections met by the DAC's staircase, followed exactly
// at the samples however fast its sections are beside the sampling step.
//
// The staircase holds each sample's input over the step before it, changing
// `delay` after the step's start; the chain's step response 1 + sum a_i
// e^(p_i t) (one term a pole) then gives each sample as the input plus one
// mode a pole, each mode the input's changes decayed by e^(p_i dt). A
// section several times faster than the sampling step still lags what the
// samples show by the part of a step it has not settled in, and it damps
// the staircase's images the slower sections pass: both together are what
// sets a fast reading near the Nyquist frequency. The sections are plain
// low-passes (first order, or second order of a corner and Q).
#pragma once

#include <array>
#include <complex>
#include <cstdint>

struct Ymp5SectionEmu;
struct Ymp5PathEmu;

inline constexpr int32_t kMaxHeldModes_Ymp5ModelEmu = 12;

struct Ymp5HeldBlockEmu {
  // The design and what it was made for.
  int32_t modes = 0;
  std::array<std::complex<double>, kMaxHeldModes_Ymp5ModelEmu> decay{};  // e^(p_i dt)
  std::array<std::complex<double>, kMaxHeldModes_Ymp5ModelEmu> inject{};  // e^(p_i (dt - delay))
  std::array<std::complex<double>, kMaxHeldModes_Ymp5ModelEmu> weight{};  // a_i
  int32_t sections = 0;
  std::array<double, kMaxHeldModes_Ymp5ModelEmu> corners{}, qs{};
  double dt = -1;
  double delay = -1;
  // The state: each mode's sum of the input's changes, each decayed from
  // its own moment to the last sample, and the last input. Kept so, a change
  // of the step or the delay leaves the modes as they were.
  bool running = false;
  std::array<std::complex<double>, kMaxHeldModes_Ymp5ModelEmu> state{};
  double lastInput = 0;
};

// Designs the block for `count` `sections` (plain low-passes of at most twelve poles
// together), a sampling step of dt s and the input's change `delay` s after
// the step's start. The state stays as it is for the same sections; for
// others the block starts settled. FALSE with too many poles.
bool DesignHeldBlock_Ymp5ModelEmu(Ymp5HeldBlockEmu& block, const Ymp5SectionEmu* sections, int32_t count,
                                  double dt, double delay);

// The block's output at a sample whose input was held over the step before
// it; a block not running starts settled at that input.
double StepHeldBlock_Ymp5ModelEmu(Ymp5HeldBlockEmu& block, double input);

// The path's continuous response at hz: its gain, sections and delay.
std::complex<double> PathResponse_Ymp5ModelEmu(const Ymp5PathEmu& path, double hz);

// What a chirp sampled every dt s reads of the path at hz through an
// interface of lead `lead` s (ReadingLead_Ymp5ModelEmu) once its transform
// has divided out the held step and the interface's own timing: the sample
// falls the path's delay less the lead into the step, and the staircase's
// images at hz + k/dt alias back, each weighted by hz / (hz + k/dt), the
// held step's spectrum there against its own at hz; the transform takes the
// lead out at hz alone. Near half the sampling rate the image below the
// axis reads nearly as much as hz itself, as much as the sample's place in
// the step lets it.
std::complex<double> SampledPathResponse_Ymp5ModelEmu(const Ymp5PathEmu& path, double hz, double dt, double lead);
