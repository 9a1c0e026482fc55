// The Kelo40's front panel as software: one setter per user-visible function.
// Each converts its physical value into DAC units through the calibration
// record, writes the registers and records in the active state the value the
// hardware can realise, so the state shows what the amplifier does. Command
// words go to the port cache; Flush_KePanel sends them. Main thread only.
#pragma once

#include <cstdint>

// Limits and test currents of the electrode resistance measurements.
extern double MinRpelValue_KePanel, MaxRpelValue_KePanel;
extern double MinRcelValue_KePanel, MaxRcelValue_KePanel;
extern double MinRcompValue_KePanel, MaxRcompValue_KePanel;
extern double RcelStepCurrent_KePanel, RcelCycleLength_KePanel;
extern int16_t RcelCycleCount_KePanel;
extern double RcompStepCurrent_KePanel, RcompCycleLength_KePanel;
extern int16_t RcompCycleCount_KePanel;
// The self-test leaves out the cell-current filter while set.
extern bool DontTestIcelFilter_KePanel;

// Measurement settings to their defaults, the active record cleared and set
// to the default state without the compensation controller.
void InitModule_KePanel();

// Writes the default state into the active record without sending anything;
// the multiplexer's AD channel follows the record's KYV44 flag.
void GetDefaultState_KePanel();
// The panel settings of the default state.
void ResetState_57();
void ResetReadyFlags_KePanel();

double IcelFilterToBandwidth_KePanel(int32_t index);
int32_t BandwidthToIcelFilter_KePanel(double hertz);
// Factor of the shunt resistor and gain DAC value per gain index.
void IcelGainToUnits_KePanel(int32_t index, double& factor, int32_t& units);
bool Is_P_ClampCtrlMode_KePanel(int32_t mode);
bool Is_P_CompCtrlMode_KePanel(int32_t mode);

void SetClampCtrlMode_KePanel(int32_t mode);
void SetTestDacToIcelFilter_KePanel(bool on);
void EnableRpel_KePanel(bool on);
void EnableVcel_KePanel();
void EnableVcomp_KePanel();
// 1 voltage clamp, 0 current clamp; the holding of the new mode follows.
void SetClampMode_KePanel(int32_t mode);
void SetTestStimMode_KePanel(int32_t mode);
void SetMuxChannel_KePanel(int32_t channel);
void SetVCSource_KePanel(int32_t source);
void SetIcelFiltMode_KePanel(int32_t mode);
void SetCompSource_KePanel(int32_t source);
void SetGain_KePanel(int32_t index);
void Flush_KePanel();

// Bit 9 of the status word is high voltage (it disables the V-cel monitor),
// bit 10 standby.
void GetHighVoltage_KePanel(uint16_t statusWord);
bool StandbyEngaged_KePanel(uint16_t statusWord);

// Outside tune mode the holding goes to the command DAC at once.
void SetVHold_KePanel(double volts);
void SetIHold_KePanel(double amperes);
void SetVpelOffset_KePanel(double volts);
void SetVcelOffset_KePanel(double volts);
void SetIcelOffset_KePanel(double volts);
void SetVcompOffset_KePanel(double volts);
void SetIcompOffset_KePanel(double volts);
void SetIcelFilter_KePanel(int32_t index);
void SetIcelBandwidth_KePanel(double hertz);
void SetClampCtrlGain_KePanel(double gain);
void SetClampCtrlTau_KePanel(double seconds);
void SetClampCtrlOffset_KePanel(double volts);
void UpdateClampCtrlOffset_KePanel();
void SetCompCtrlMode_KePanel(int32_t mode);
void SetCompCtrlGain_KePanel(double gain);
void SetCompCtrlTau_KePanel(double seconds);
void SetCompCtrlOffset_KePanel(double volts);
void SetCompScale_KePanel(double scale);
void SetCompScaleOffset_KePanel(double volts);
void SetStimFilter_KePanel(int32_t index);
// A standby the amplifier reports at once turns the request into off.
void SetActive_KePanel(bool on);
// Tune mode: the hardware runs safe clamp settings while the state keeps the
// user's values.
void SetSaveMode_KePanel(bool on);
// Re-applies the whole active state to the hardware.
void LoadTheState_KePanel();
void Reset_KePanel();
// Puts every register to its start value with the amplifier in standby and
// stops sending.
void Shutdown_KePanel();
