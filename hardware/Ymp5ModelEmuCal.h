// The circuits of an emulated YMP5/YMP16 board that only its calibration
// looks at, as the multiplexer sees them:
// - the probe-offset DAC (register 17) moves the current monitor's offset
//   (channels 7, 8 and 14) by a step per unit from a null of each gain
//   range;
// - the pipette-offset DAC (register 16) moves the command (channel 0) by
//   a step per unit from its null;
// - a circuit on the probe input sees the command, the pipette-offset
//   DAC's part of it and the probe input's own offset of the gain range
//   (PipetteVolts_Ymp5ModelEmu), which the driver's automatic pipette
//   offset nulls range by range;
// - the external stimulus scaling (the test DAC as the stimulus source,
//   register 32 bit 0) reaches the command through its two DACs (registers
//   4 and 5): in proportion to the second and to the first's distance from
//   its null;
// - with the test DAC into the test range only (register 39 bit 2) and the
//   test integrator's capacitors on (register 42 bit 2 the 1 pF one, bit 3
//   the 10 pF one), the current monitor shows the capacitor's current,
//   inverted, five times as large in the extended stimulus range (register
//   29 bit 3): in the medium and high ranges a square wave's gain of 5e10
//   per farad, which the HF compensation's answer shapes; in the low range
//   the current itself, the ramp kTestRamp_Ymp5ModelEmu per volt through
//   the capacitor, times the range's feedback resistance, the output
//   amplifier's gain step and the gain trim (LowRangeTrimGain_Ymp5ModelEmu);
// - channel 8 carries filter 2's first section (Ymp5ModelEmuFilter2.h),
//   behind the current monitor.
#pragma once

#include <array>
#include <cstdint>

struct Ymp5PathEmu;
struct Ymp5TruthEmu;

struct Ymp5CalTruthEmu {
  std::array<double, 3> probeOffsetNull{};  // DAC units, low, medium and high range
  double probeOffsetPerUnit = 0;            // V at the current monitor per unit
  double vpOffsetNull = 0;                  // DAC units
  double vpOffsetPerUnit = 0;               // V of command per unit
  double stimScaleNull = 0;                 // the first scaling DAC's null
  double stimScaleGain = 0;                 // command per test-DAC volt at DACs (null + 255, 255)
  double inj1pF = 0;                        // F, the test integrator's capacitors
  double inj10pF = 0;
  std::array<double, 3> pipetteOffset{};    // V at the probe input, low, medium and high range
};

// The board's calibration circuits near their nominal values, from its own
// seed.
void SeedCal_Ymp5ModelEmu(Ymp5CalTruthEmu& truth, uint64_t& state);

// The probe input's offsets of the three ranges, from a stream of their
// own so that the other constants stay what they were for a seed.
void SeedPipetteOffsets_Ymp5ModelEmu(Ymp5CalTruthEmu& truth, uint64_t& state);
// The volts of command a circuit on the probe input sees besides the
// stimulus: the pipette-offset DAC's (register 16) and the range's offset.
double PipetteVolts_Ymp5ModelEmu(const Ymp5CalTruthEmu& truth, const std::array<uint16_t, 48>& m);

// Changes the multiplexer path of `channel` as these circuits do: its input
// gain for the test DAC (testDac TRUE) or the stimulus, its offset and its
// sections.
void CalPath_Ymp5ModelEmu(const Ymp5TruthEmu& truth, const std::array<uint16_t, 48>& m, int32_t channel,
                          bool testDac, Ymp5PathEmu& path, double& input);
