// The steps of the Kelo40's automatic calibration: each measures part of the
// calibration record `Scale_KeScale` on the amplifier with both probes on the
// model cell, writes its progress to the test output under its title (kept
// as the name a failure alert gives) and answers whether it succeeded. A
// step whose fit gives a slope or intercept that is not a number fails: such
// a record must never reach the EEPROM. Main thread only; each blocks.
#pragma once

#include <cstdint>

// The title of the step last started (at most 255 characters).
const char* LastStep_KeCalibSteps();
// Makes `title` the step's name and writes it on a new line.
void WriteTitle_KeCalibSteps(const char* title);
// Names the step without writing the title (a step with a heading of its own).
void NameStep_KeCalibSteps(const char* title);

// The offset DACs: the setting that zeroes the DAC's output and the gain
// over its range, into the record's offset and gain fields.
enum class OffsetDacKind_KeCalibSteps : uint8_t { Vpel = 0, Icel = 1, Icomp = 2, Vcel = 3, Vcomp = 4 };
bool OffsetDac_KeCalibSteps(OffsetDacKind_KeCalibSteps which);

bool StimFilter_KeCalibSteps();
bool ClampCtrlTauOffset_KeCalibSteps();
bool CompCtrlTauOffset_KeCalibSteps();
// Stores what the error amplifier's measurement gives: gain 1 and offset 0
// (the measurement keeps none of its readings; the amplifier is used with
// these nominal values).
bool ClampCtrlErrorAmp_KeCalibSteps();
bool ClampPCtrlGain_KeCalibSteps();
bool CompPCtrlGain_KeCalibSteps();
bool PClampCtrlZeroCorrection_KeCalibSteps();
bool PCompCtrlZeroCorrection_KeCalibSteps();
bool IcelProbeGain_KeCalibSteps();
bool IcelGain_KeCalibSteps();
bool IcelGainAmpOffset_KeCalibSteps();
bool IcelFilter_KeCalibSteps();
// The cell-current filter's fields as a failed fit leaves them: DAC values 0
// (the panel then computes them from slope and intercept), gains 1, offsets 0.
void ClearIcelFilter_KeCalibSteps();

// After "Switch Cel to OFF.".
bool StimFilterOffsets_KeCalibSteps();
bool VpelZeroCorrection_KeCalibSteps();
bool VcelZeroCorrection_KeCalibSteps();
bool IcelZeroCorrection_KeCalibSteps();
bool VcompZeroCorrection_KeCalibSteps();
bool IcompZeroCorrection_KeCalibSteps();
// After "Switch Cel and Pel to ON, Rm to 100k and Cm to OFF!".
bool VpelFilterGainAndOffset_KeCalibSteps();
// After "Switch Cel and Pel to BATH.": the clamp controller's output zeroed,
// the offset found added to the P zero correction and the PI intercept.
bool FixupClampCtrlOffsets_KeCalibSteps();

// The stimulus filter's 8-bit DAC value for the time constant `tau` on the
// line units = b + k x corner frequency, and the time constant it realises.
int32_t StimFilterTauToUnits_KeCalibSteps(double tau, double b, double k, double& realised);
