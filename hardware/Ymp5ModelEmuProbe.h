// The probe (headstage) of an emulated YMP5/YMP16 board as the probe tests
// see it. Its gain range follows the probe-resistor switches (register 40
// bits 2 and 3: 0 the low range, 3 the high range, the others the medium
// range). The multiplexer's channel 6 carries the probe output: the
// stimulus fed through, less what the model circuit on the probe draws (the
// 10 MOhm position turns the feed-through over to about twice its size the
// other way), the test integrator's answer to the test DAC through 1 pF
// (register 42 bit 2) or 10 pF (bit 3) while it is the integrator's source
// (register 39 bits 2 and 3), a thousand times larger in the high range, and
// an offset per range. The current monitor sees the test integrator's
// current, and the current noise of the range ahead of filter 1; the probe
// output shows that current kProbeOutTestInput_Ymp5ModelEmu times as large.
//
// The test integrator's own output, with the test DAC into the test range
// only (register 39 bit 2), shows on channel 4 while its 1 pF capacitor is
// on (register 42 bit 2) and on channel 2 while its 10 pF one is (bit 3).
// It integrates the test DAC (a slope per second per volt) while a slow
// auto-zero loop pulls its output back to zero: a band-pass of the loop's
// corner and Q, phase 0 at the corner, an integrator well above it.
//
// The probe's clip detector is on while the current monitor, ahead of the
// output amplifier's gain steps, lies beyond the board's clipping level.
#pragma once

#include <array>
#include <cstdint>

struct Ymp5PathEmu;

// The probe output's answer to the test input over the current monitor's:
// the test integrator's 0.1 nA per volt through 1 pF at the probe output's
// 3.8 MV/A in the low range, which the 10 MOhm input's gain of one half
// stands for. The probe tests take the low range's 1 pF gain over this for
// the reference gain of the noise spectra.
inline constexpr double kProbeOutTestInput_Ymp5ModelEmu = 5.05;

// The test integrator ramps its capacitors at 100 V/s per volt of the test
// DAC: 0.1 nA per volt through 1 pF, the current the noise spectra's scale
// stands for.
inline constexpr double kTestRamp_Ymp5ModelEmu = 100;

// The gain-trim DAC (register 19) at which the low range has its nominal
// gain, the value a calibration record stocks for it. The injection-
// capacitor calibration reads the 1 pF capacitor's current at gain step 5
// (x40) and trim 1240 as 5e10 per farad: 100 V/s x 5.048e6 V/A x 40 x
// 3055 / 1240 = 4.97e10, where a null of 1240 would give 2.02e10.
inline constexpr double kLowRangeTrimNull_Ymp5ModelEmu = 3055;

struct Ymp5ProbeTruthEmu {
  double feedThrough = 0;           // probe output per stimulus volt, nothing on the probe
  std::array<double, 3> offset{};   // V at the probe output per range
  double test1pF = 0;               // the integrator's gain through 1 pF over its nominal 7.5e-5
  double test10pF = 0;              // the same through 10 pF over 7.5e-4
  std::array<double, 3> currentNoise{};  // V rms at the current monitor's input per sample, per range
  std::array<double, 2> integratorSlope{};  // 1/s, the 1 pF and the 10 pF output
  double autoZeroCorner = 0;                // Hz
  double autoZeroQ = 0;
  double clipLevel = 0;  // V at the current monitor's output
};

// The test integrator's and the clip detector's constants, from a stream of
// their own.
void SeedProbeCircuits_Ymp5ModelEmu(Ymp5ProbeTruthEmu& truth, uint64_t& state);
// The test integrator's output on `channel` for the test DAC: FALSE when
// the registers do not put it there.
bool IntegratorPath_Ymp5ModelEmu(const Ymp5ProbeTruthEmu& truth, const std::array<uint16_t, 48>& mirror,
                                 int32_t channel, Ymp5PathEmu& path);
// The gain at the auto-zero corner, where the loop's phase passes 0, of the
// output an integrator's slope gives.
double AutoZeroGain_Ymp5ModelEmu(const Ymp5ProbeTruthEmu& truth, int32_t output);

// The board's probe near its nominal values, from its own seed.
void SeedProbe_Ymp5ModelEmu(Ymp5ProbeTruthEmu& truth, uint64_t& state);

// The gain range the probe-resistor switches select: 0 low, 1 medium, 2 high.
int32_t ProbeRange_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);
// The low range's plain gain over its nominal one as the gain-trim DAC
// (register 19) sets it: 1 at kLowRangeTrimNull_Ymp5ModelEmu, twice that at
// half the DAC; 1 in the medium and high range, whose compensated gain the
// HF answer trims (MonitorTrimGain_Ymp5ModelEmu).
double LowRangeTrimGain_Ymp5ModelEmu(const std::array<uint16_t, 48>& mirror);

// The probe output's gain from the stimulus, given the conductance of the
// model circuit on the probe relative to its 10 MOhm position (0 without it).
double ProbeOutStimulusGain_Ymp5ModelEmu(const Ymp5ProbeTruthEmu& truth, double relativeConductance);
// The probe output's gain from the test DAC through the test integrator.
double ProbeOutTestDacGain_Ymp5ModelEmu(const Ymp5ProbeTruthEmu& truth, const std::array<uint16_t, 48>& mirror);
