// One setter per front-panel control of a YMP5/YMP16 board. A setter takes
// the wanted value in physical units or as an enumeration, limits it by the
// board's capabilities and calibration (Scale_Y5Scale), writes the registers
// (Y5Set) and stores the value the hardware realised in State_Y5Types. An
// invalid enumeration value sets error 25 and changes nothing. A sequence of
// setters ends with Flush_Y5Panel. Also the board latch and racks, the
// whole-state load and the clipping read. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// DAC value rule: y = x * k limited to 0..255 (8 bits) or 0..4095 (12 bits);
// a limited y puts the value it stands for back into x.
uint16_t DacValue_Y5Panel(double& x, double k, int32_t bits);

// ---- Ranges, gains, filters, monitor ---------------------------------------------

void SetRange_Y5Panel(int32_t range);
void SetProbeOffset_Y5Panel(uint16_t value);
void SetGain_Y5Panel(int32_t step);
void SetFilter1_Y5Panel(int32_t code);
void SetF2Source_Y5Panel(int32_t source);
void SetFilter2Dacs_Y5Panel(double& frequency, int32_t response);
void SetF2Frequency_Y5Panel(double frequency);
void SetF2Bandwidth_Y5Panel(double bandwidth);
void SetF2Response_Y5Panel(int32_t response);
void SetVmonFilter_Y5Panel(double frequency);
void SetMux_Y5Panel(int32_t channel);
void SetMuxGain_Y5Panel(bool on);
void SetVmonX100_Y5Panel(bool on);
void SetStimFilter_Y5Panel(bool on);
void SetExternalFilterPath_Y5Panel(bool on);
void SetTestRange_Y5Panel(int32_t range);
void SetTestDacPath_Y5Panel(int32_t path);
void SetTestDacOut_Y5Panel(bool on);
void SetQTestDac_Y5Panel(bool quick);
void SetQMuxAdc_Y5Panel(bool quick);
void Flush_Y5Panel();
void SetBathSense_Y5Panel(bool on);
void SetRefGainTrim_Y5Panel(bool on, int32_t value);
double GetMuxAdcOffset_Y5Panel();
double RealTestGain_Y5Panel();

// ---- Compensations and offsets -----------------------------------------------------

void SetRsOn_Y5Panel(bool on);
void SetRsFraction_Y5Panel(double fraction);
void SetRsValue_Y5Panel(double ohm);
void SetRsComp_Y5Panel(double fraction);
void SetRsCorrection_Y5Panel(double fraction, double prediction, bool predictionOn);
void SetRsSlow_Y5Panel(bool on);
int32_t GetRsMode_Y5Panel(double tau);
// Modes 0..4; any other sets error 25 and changes nothing.
void SetRsMode_Y5Panel(int32_t mode);
void SetCFast1_Y5Panel(double farad);
void SetCFast2_Y5Panel(double farad);
void SetCFastTau_Y5Panel(double tau);
void SetCFastTauReal_Y5Panel(double tau);
double GetCFastTauReal_Y5Panel(double c1, double c2, double tau);
void SetCFastTot_Y5Panel(double farad);
void SetCFastHigh_Y5Panel(bool on);
void ToggleCFastRange_Y5Panel();
void SetCSlowRange_Y5Panel(int32_t range);
void SetCSlow_Y5Panel(double farad);
void SetGSeries_Y5Panel(double siemens);
void MinimumCSlow_Y5Panel(int32_t range, double& cslow, double& gseries);
double RealCSlowRange_Y5Panel();
void SetGLeak_Y5Panel(double siemens);
void SetVHold_Y5Panel(double volts);
void SetVpOffset_Y5Panel(double volts);
void SetVLiquidJunction_Y5Panel(double volts);
int32_t SetStimScale_Y5Panel(double scale);
int32_t GetExtStimPath_Y5Panel();
int32_t SetExtStimPath_Y5Panel(double scale, int32_t path);
void SetVrefX2_Y5Panel(bool on);
// The other stimulus range (the C-fast range follows it), then `confirm`
// (the reload of the range's calibration) while the interface is open: FALSE
// when it refuses, the range switched all the same; else the whole state is
// sent. TRUE at once on a board without the extended range.
bool ToggleVrefX2_Y5Panel(bool (*confirm)());
double Get_VrefX2_Factor_Y5Panel(bool on);
int16_t GetStimDacOffset_Y5Panel();
// The C-fast pair written with the 0.6 pF taken off in current clamp.
void WriteCFastPair_Y5Panel(double c1, double c2);
// The holding potential through the stimulus DAC; v becomes what the DAC gives.
void WriteHolding_Y5Panel(double& volts);
void WriteStimScale_Y5Panel(double& scale);
void WriteGLeak_Y5Panel(double siemens);

// ---- Clamp modes and current clamp ------------------------------------------------

int32_t SetMode_Y5Panel(int32_t mode);
void SetCCRange_Y5Panel(int32_t range, bool withHold);
void SetCCGain_Y5Panel(int32_t gain);
double GetCCStimScale_Y5Panel();
int32_t SetCCStimScale_Y5Panel(double scale);
void SetCCIHold_Y5Panel(double ampere);
void SetCCCFast_Y5Panel(bool on);
void SetCCSpeed_Y5Panel(bool on);
void SetCCTrackHold_Y5Panel(double volts);
void SetCCTrackTau_Y5Panel(int32_t tau);
void SetCCOffset_Y5Panel(uint16_t value);
// The register words of a switch from current clamp to voltage clamp (VC)
// or back (CC), prepared without switching: `length` digital samples into
// `samples`, the idle word everywhere but where the words lie, the switch
// taking effect at sample `switchIndex`. FALSE with the reason in `error`;
// then nothing reaches the amplifier and the record and register shadow are
// as before.
bool MakeVCModeSwitchTemplate_Y5Panel(int16_t* samples, int32_t switchIndex, int32_t length, StrVar error);
bool MakeCCModeSwitchTemplate_Y5Panel(int16_t* samples, int32_t switchIndex, int32_t length, StrVar error);

// ---- Boards, racks, whole state, clipping ------------------------------------------

int32_t GetBoardToSet_Y5Panel(int32_t board);
bool IsQuadro_Y5Panel();
int32_t GetActiveY5Boards_Y5Panel();
void StartClippingSkipCount_Y5Panel(int32_t board);
void SetY5BoardLatch_Y5Panel(int32_t board);
// FALSE when the board could not be made active (its record stays the
// active one and the latch still addresses it).
bool SetY5Board_Y5Panel(int32_t board);
// The probe selector of the active board to position 1 .. MaxSelectors_Y5Base
// (its stored state made active and sent); any other position returns the box
// to position 1 and leaves the record without a position.
void SetSelector_Y5Panel(int32_t position);
void MapMuxAdc_Y5Panel(bool on);
void InitEEPROMReadPort_Y5Panel();
// Sends the whole active record (re-latching the board) and flushes.
void LoadTheState_Y5Panel();
// The record without re-latching.
void LoadStateNoLatch_Y5Panel();
void Reset_Y5Panel();
uint8_t ReadClipping_Y5Panel();
bool IsClipping_Y5Panel();
