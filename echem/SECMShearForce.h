// The distance control's parameters: one record per group of operation
// modes (shear force and surface tracking, DC hopping, Z-modulated hopping,
// SVET) with the oscillator and the approach, the Z-tracking regulation per
// regulation input, and the shear-force spectrum's range. They live only in
// the configuration file's SECM section.
#pragma once

#include <cstdint>

// Units are SI; the amplitude is volts for the first two records and metres
// of Z oscillation for the last two.
struct SecmConstDistParams {
  double frequency;  // Hz
  double amplitude;
  double lastPhaseBreak;  // °
  double lastAmplBreak;   // V
  double lastADBreak;     // A or V
  double breakValue;      // the change of the regulation signal that ends an approach
  double pullupDistance;
  double piezoStepSize;
  double slopeDistance;
  double measureInt;  // s
  double baselineDelay;
  double measureDelay;
  int32_t slopePoints;  // 1 to 128 piezo steps over the slope distance
};

// In the regulation input's unit (A, V or °); the slope per metre.
struct SecmZTrackParams {
  double setPoint;
  double kp;
  double slope;
  double limitHigh;
  double limitLow;
};

struct SecmSpectrumSettings {
  double fStart;  // Hz
  double fEnd;
  int32_t points;
  int32_t samplesPerkHz;
  double sweepRate;  // Hz/s
};

constexpr int32_t kParamRecords_SECMShearForce = 4;
constexpr int32_t kRegulationInputs_SECMShearForce = 6;

extern SecmConstDistParams CD_Params_SECMShearForce[kParamRecords_SECMShearForce];
// By regulation input: 0, 1 the current monitors, 2, 3 the voltage monitors,
// 4 the lock-in amplitude, 5 its phase.
extern SecmZTrackParams ZTrack_SECMShearForce[kRegulationInputs_SECMShearForce];
extern SecmSpectrumSettings Spectrum_SECMShearForce;

void SetInitSettings_SECMShearForce();
// The distance control's keys in the settings pass in progress, in its
// direction.
void ProcessSettings_SECMShearForce();

// Starts the shear-force oscillator: a reset, then 18 s of settling through
// a fixed series of frequency voltages.
void SF_Initialize_Hardware_SECMShearForce();
