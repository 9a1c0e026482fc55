// The automatic calibration of the active YMP5/YMP16 board's calibration
// record (Y5Scale): with nothing on the probe input, the board's own test
// circuits measure the gains of the test paths, the DAC scale factors and
// linearisation tables of the compensation circuits, and the record is
// filled from the nominal values up. Every step writes its commentary to
// the test output; the first failure of a run names itself in
// ErrorText_TestIO and is shown after "Calibration failed - ".
//
// Built so far: the normal and the extended-range sequence with the
// head-stage check, the gain-correction factors, the tag, the steps of the
// compensation circuits (Y5AutoCalComp.cpp, Y5AutoCalSeries.cpp), of the
// filters, stimulus scale and V-monitor (Y5AutoCalFilter.cpp) and of the
// offsets, the current-clamp stimulus offsets of every board generation,
// injection capacitors and probe type (Y5AutoCalOffsets.cpp,
// Y5CCTestOffsets.cpp) and the HF part (Y5AutoCalHF.cpp). The pipette
// offsets of the gain ranges
// (Y5AutoCalVpOffsets.cpp) follow a calibration, with a resistor on the
// probe.
// Main thread only; every operation blocks.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

struct AddLinType;

// Set by any step that fails; the calibration's result is FALSE while it is.
extern bool Error_Y5AutoCal;
extern double CGainCorrection1pF_Y5AutoCal;
extern double CGainCorrection10pF_Y5AutoCal;

// The automatic gain gives up after this many measurements.
inline constexpr int32_t kAutoGainTries_Y5AutoCal = 8;

void InitModule_Y5AutoCal();

struct Y5HFRange;

// The whole calibration for the normal stimulus range, from the nominal
// record named for the board (its serial number and version letter, or the
// replaced record's when the board names none); with the tests on, its HF part (FullHFCompensation_Y5AutoCal)
// into `hf`, three records indexed by range with their allowed deviations
// set. A caller without HF records (nullptr) leaves the HF part out.
bool CalibAll_NoVrefX2_Y5AutoCal(Y5HFRange* hf = nullptr);
// The HF compensation of the medium and the high range into `hf` while no
// step has failed, then the probe offsets of the three ranges while none
// has; the HF result report in any case. A failed range sets the error.
void FullHFCompensation_Y5AutoCal(Y5HFRange* hf);
// The same with the extended stimulus range forced on; TRUE at once on
// boards without it.
bool Calib_VrefX2_Y5AutoCal();
// The pipette offset of each gain range into the record's PipetteOffsets,
// zeroed by the driver's automatic pipette offset with a resistor on the
// probe (low and medium range at gain step 5, high range at step 0).
// `freeze` first stores the active record in its slot; `useStored` measures
// on the slot's stored record and freezes it back, else a `freeze` run ends
// with every slot unfrozen. FALSE at once when a range's zeroing fails.
bool VpOffsets_Y5AutoCal(bool freeze, bool useStored);
// The calibration without its HF part, from the record in use: the factor
// question, the initial set-up, the compensation steps and then the paths'
// steps. `ask`: a failed compensation step ends the run with the head-stage
// remark (the interactive run); without it every step runs. TRUE when no
// step failed and nobody aborted; the gain-trim DACs then take the factors.
bool DoCalibrateNoHF_Y5AutoCal(bool ask);
// Interactive: the calibration without HF from a record the user loads (or
// the one in use), the loaded record's medium and high ranges kept as they
// were loaded, then the offer to save it. FALSE after a failure, when
// "Calibration failed!" was shown (the save is still offered while the
// extended C-fast range is forced).
bool CalibrateNoHF_Y5AutoCal();
// Interactive: on a record the user loads, the HF main components of the
// medium and high range and the probe offsets, then the offer to save.
bool QuickCalibration_Y5AutoCal();
// The HF main component of the medium and the high range, each reported.
void QuickHFCompensation_Y5AutoCal();
// The dialog "External Gain Correction Factors:" on the three factors of
// the gain ranges, asked again after "Correction Factors must be > 0.8 and
// < 1.2!" until each lies in 0.8 .. 1.2. FALSE when cancelled, or when
// nobody is there to correct what lies outside; the factors change only on
// TRUE.
bool EditGainFactors_Y5AutoCal(double (&factors)[3]);
// Thins an additive table: its settings ordered by what they add (the
// zero setting first), "Step is too large: " with the largest step between
// neighbours when it exceeds the maximum DAC value, then, while the
// smallest step is below half the maximum DAC value, the setting above that
// step removed (the one below it when the step ends at the largest
// setting, which is kept, as is the zero setting); the kept settings are
// written back in ascending order and the entries after them cleared.
void EditAddLin_Y5AutoCal(AddLinType& table);

// The record's tag: the amplifier's name, board and selector position,
// "/Ext" in the extended stimulus range, "_" and a non-empty suffix; 16
// characters at most.
void SetATag_Y5AutoCal(StrRef suffix);

// ---- Shared by the steps ---------------------------------------------------------------

// The first failure of a run: its text into ErrorText_TestIO unless a
// failure came first; the flag set in any case.
void Fail_Y5AutoCal(StrRef text);
// A label and a value in fixed point on the test output.
void WriteLabelled_Y5AutoCal(const char* label, double value, int32_t width, int32_t decimals);
// 1, or a fifth while the extended stimulus range is forced.
double StimScaler_Y5AutoCal();
// One transfer gain measurement from the stimulus DAC to the mux ADC at
// `volts` (quick mux path on, quick test DAC off); tests replace it.
using GainMeasure_Y5AutoCal = double (*)(double volts);
void InstallGainMeasure_Y5AutoCal(GainMeasure_Y5AutoCal measure);
// The gain from start value g with an amplitude chosen for an output of 3
// to 7 V, divided by the mux-amplifier gain; FALSE after
// kAutoGainTries_Y5AutoCal measurements without such an amplitude, the step
// `step` then failed with a text that says so.
bool AutomaticGain_Y5AutoCal(double g, StrRef step, double& gain);
// A 12-bit DAC value clamped to 0 .. 4095 and rounded, an 8-bit one to
// 0 .. 255, in place.
void ClampDac12_Y5AutoCal(double& value);
void ClampDac8_Y5AutoCal(double& value);
// Waits, at most 10 s, for the test integrator's output (multiplexer input
// 4) to come within 2 V; the multiplexer setting is kept.
void IntegratorWait_Y5AutoCal();
// The gain-trim DAC of each range divided by its range's external
// gain-correction factor, kept where the quotient leaves 1 .. 4093.
void ApplyGainCorrections_Y5AutoCal();
// The external gain-correction factors reset to 1 when any lies outside
// 0.8 .. 1.2; TRUE when they then differ from 1 (the user is asked).
bool FactorsNeedQuestion_Y5AutoCal();
// Where the factors differ from 1, whether to apply them again: "Yes" keeps
// them, "No" (the default) sets all three to 1, "Edit" opens the factor
// dialog and keeps what it confirms, or sets them to 1 when it is
// cancelled.
void FactorQuestion_Y5AutoCal();

// ---- The steps (Y5AutoCalComp.cpp) ------------------------------------------------------

bool InitialSetup_Y5AutoCal();
void CFast1_Y5AutoCal();
void CFast2_Y5AutoCal();
void CSlow_Y5AutoCal();
void GLeak_Y5AutoCal();
// (Y5AutoCalSeries.cpp)
void GSeries_Y5AutoCal();
void RsComp_Y5AutoCal();
void RsFraction_Y5AutoCal();

// ---- Filters, stimulus scale, V-monitor (Y5AutoCalFilter.cpp) -----------------------------

void Filter2_Y5AutoCal();
void StimScale_Y5AutoCal();
void VmonGainAndOffset_Y5AutoCal();
void F1Bandwidth_Y5AutoCal();

// ---- Offsets, injection capacitors, probe (Y5AutoCalOffsets.cpp) ------------------------

void VCStimOffsets_Y5AutoCal();
// The current-clamp stimulus offsets, all of it the CC tests' own
// calibration (CCStimOffsets_Y5CCTest); FALSE on a board it cannot calibrate.
bool CCStimOffsets_Y5AutoCal();
// The probe-offset DAC value that nulls the probe output in the present
// gain range.
int32_t SimpleProbeOffset_Y5AutoCal();
void ProbeOffset_Y5AutoCal();
void VpOffset_Y5AutoCal();
void InjectionCapacitors_Y5AutoCal();
// 0 no probe found, 9 or 7 by the ratio of its feedback resistors.
int32_t YMPProbeType_Y5AutoCal();
// The code for the medium range's resistance r1 and the low range's r0
// (gains of the probe-type measurement).
int32_t ProbeTypeCode_Y5AutoCal(double r1, double r0);

