// The distance control's parameters: one record per group of operation
// modes (shear force and surface tracking, DC hopping, Z-modulated hopping,
// SVET) with the oscillator and the approach, the Z-tracking regulation per
// regulation input, and the shear-force spectrum's range. They live only in
// the configuration file's SECM section.
#pragma once

#include "echem/SECMHardware.h"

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

// --- operation modes and regulation ---
// The list entries of the "OperationMode" list are the modes' values.
enum class SecmDistanceMode : uint8_t {
  ShearForce = 0,
  SurfaceTracking = 1,
  DCHopping = 2,
  ZModulatedHopping = 3,
  Svet = 4,
};
constexpr int32_t kDistanceModes_SECMShearForce = 5;

// What the distance control regulates on; None until the window was set up.
enum class SecmRegulationKind : uint8_t { None = 0, Amplitude = 1, Phase = 2, ADInput = 3 };

// The approach parameters a constant-distance scan takes from the current
// mode's record.
struct SecmApproachParameters {
  double breakValue;
  double pullupDistance;
  double piezoStepSize;
  double slopeDistance;
  double measureInt;
  double baselineDelay;
  double measureDelay;
  int32_t slopePoints;
};

// What the window's regulation items show for the current regulation kind:
// the break value's range and unit, the measure interval's lower limit, the
// set point's range, step and unit, the slope's unit and the AD readout's
// label (enabled only for an AD input).
struct SecmRegulationView {
  double breakMin, breakMax;
  char breakUnit[4];
  double measureIntMin;
  double setPointMin, setPointMax, setPointStep;
  char setPointUnit[4];
  char slopeUnit[8];
  char adLabel[20];
  bool adEnabled;
};

const char* ModeText_SECMShearForce(SecmDistanceMode mode);
// Modes 3 and 4 need a controller of version 6 or later, SVET its module too.
bool ModeOffered_SECMShearForce(const SecmHardwareRecord& hw, SecmDistanceMode mode);
// The parameter record a mode works on: modes 0 and 1 share the first.
int32_t RecordOfMode_SECMShearForce(SecmDistanceMode mode);

// No mode record, no Z-tracking record, no regulation kind, AD index 0.
void InitModule_SECMShearForce();
// The window's set-up: the first record current, then shear force on the
// lock-in amplitude when the shear-force unit is active, else DC hopping on
// the current monitor.
void Setup_SECMShearForce();
// A choice of the "OperationMode" list: the amplitude output to 0 V, then
// for 0..4 the mode, its record, its controller signals, its regulation and
// its calibration block, and the oscillator's outputs again. Other values
// change nothing else.
void SelectOperationMode_SECMShearForce(int32_t value);
// The regulation radio buttons; the break value now in use goes back to the
// last-break field of the kind left.
void SetRegulation_SECMShearForce(SecmRegulationKind kind);
// The "RegADList": its unit text, then the AD input as regulation.
void ChooseRegAD_SECMShearForce(int32_t index);

SecmDistanceMode GetOperationMode_SECMShearForce();
SecmRegulationKind GetRegulationMode_SECMShearForce();
uint8_t GetRegADIdx_SECMShearForce();
// 0..3 the AD input of kind 3, 5 the phase, 4 (the amplitude) otherwise.
int32_t GetRegulationInput_SECMShearForce();
void GetSF_Params_SECMShearForce(double& amplitude, double& frequency);
int32_t GetApproachParameters_SECMShearForce(SecmApproachParameters& params);
// The current mode's record and Z-tracking record; nullptr before set-up.
SecmConstDistParams* CurrentParams_SECMShearForce();
SecmZTrackParams* CurrentZTrack_SECMShearForce();
const char* ADUnit_SECMShearForce();
SecmRegulationView RegulationView_SECMShearForce();

// Appends the mode's text ("SF (500.0 kHz)", "DC (Imon-2)", ...) to `text`
// without passing `high` characters; an unknown mode writes a warning line.
void OperationModeStr_SECMShearForce(char* text, int32_t high);

// The oscillator: volts for a frequency (100 kHz a volt with the 1 MHz
// range, else 50 Hz), and the window's frequency and amplitude stored and
// output; nothing before the window's set-up made a record current.
double FrequencyToVolts_47(double frequency);
void SetFrequency_62(double frequency);
void SetAmplitude_61(double amplitude);

// The window's approach items, stored in the current record with what
// follows from them (slope points, the slope distance's limits).
void SetBreakValue_SECMShearForce(double value);
void SetPullupDistance_SECMShearForce(double value);
void SetPiezoStepSize_SECMShearForce(double value);
void SetSlopeDistance_SECMShearForce(double value);
void SetMeasureInt_SECMShearForce(double value);
void SetDelay_SECMShearForce(double value);
// The piezo's approach speed (m/s): step size over measure interval.
double ApproachSpeed_SECMShearForce();

// The spectrum's timing from its band and samples per kHz: a start above
// the end is exchanged, points = band / 1 kHz × samples (nearest) + 1, one
// point each 25 ms; the sweep rate is the band over that. Answers the
// duration (s).
double SpectrumTiming_SECMShearForce(SecmSpectrumSettings& spectrum);
