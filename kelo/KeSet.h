// The Kelo40's 48 register addresses on the amplifier command port: a shadow
// of the last value written to each, the command words of every named
// hardware function, the DAC unit conversions and the readable forms of the
// registers. Holds no physical units. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <array>
#include <cstdint>

inline constexpr int32_t kAddresses_KeSet = 48;

extern std::array<uint16_t, kAddresses_KeSet> SwitchState_KeSet;
// Words reach the port only while set; the shadow changes either way.
extern bool SendToHardware_KeSet;
// Every write prints its register's readable form as a notebook line.
extern bool DebugWrite_KeSet;

void InitModule_KeSet();

// Address in bits 8 to 13, data in bits 0 to 7.
uint16_t CommandWord_KeSet(int32_t address, int32_t data);

void SendDAC8_KeSet(int32_t address, uint16_t value);
// Channel A at an even, B at an odd address, both through the even address.
void SendDAC12_KeSet(int32_t address, uint16_t value);
// Sends the latch at the even `address` with the nibble above it.
void SendSwitchValue_KeSet(int32_t address);
// The service pane's register write: the value, limited to what the chip at
// `address` takes (255, 4095, 15), stored and sent with the commands cached
// so far. Every address 0 to 47 is a chip: an 8-bit or 12-bit DAC, or a
// switch latch's lower nibble at the even and upper nibble at the odd
// address above it, both sent together. Any other address is refused with
// the alert line "unknown IC address", nothing stored or sent; FALSE.
bool SendRegister_KeSet(int32_t address, int32_t value);
void Set1Switch_72(int32_t address, int32_t bit, bool on);
void Set4Switches_73(int32_t address, uint16_t value);

// Switch functions: each changes its shadow bits, then sends its latch.
void TestStimExternal_KeSet(bool on);
void EnableRpel_KeSet(bool on);
void GroundTestStim_KeSet(bool on);
void EnableCmdCel_KeSet(bool on);
void VCSrc_KeSet(int32_t source);
void EnableCmdComp_KeSet(bool on);
void SetActive_KeSet(bool on);
void EEPROMSelect_KeSet(bool on);
void EnableVcel_KeSet();
void IcelFilt1TestIn_KeSet(bool on);
void IcelFilt2TestIn_KeSet(bool on);
void IcelGainTestIn_KeSet(bool on);
void IcelGainRange_KeSet(bool high);
void IcelFiltFreqRange_KeSet(int32_t range);
void BypassStimFilter_KeSet(bool on);
void ClampCtrlActSrc_KeSet(int32_t source);
void ClampMode_KeSet(int32_t mode);
void ClampCtrlTestIn_KeSet(bool on);
void GroundActual_KeSet(bool on);
void ClampCtrlMode_KeSet(int32_t mode);
void MuxChannel_KeSet(int32_t channel);
void MuxOutExternal_KeSet(bool on);
void CompInputTest_KeSet(bool on);
void CompScaleRange_KeSet(bool on);
void TestDacToIcelFilter_KeSet(bool on);
void CompCtrlTestIn_KeSet(bool on);
void GroundActualComp_KeSet(bool on);
void CompCtrlMode_KeSet(int32_t mode);
void EnableVcomp_KeSet();

// DAC functions (8-bit, then 12-bit).
void StimFilterTau_KeSet(uint16_t units);
void ClampCtrlTau_KeSet(uint16_t units);
void ClampCtrlGain_KeSet(uint16_t units);
void IcelGain_KeSet(uint16_t units);
void IcelFilt1Freq_KeSet(uint16_t units);
void IcelFilt2Freq_KeSet(uint16_t units);
void IcelFilt1Gain_KeSet(uint16_t units);
void IcelFilt1QFact_KeSet(uint16_t units);
void IcelFilt2Gain_KeSet(uint16_t units);
void IcelFilt2QFact_KeSet(uint16_t units);
void CompScaleOffset_KeSet(uint16_t units);
void CompCtrlTau_KeSet(uint16_t units);
void CompCtrlGain_KeSet(uint16_t units);
void VcelOffset_KeSet(uint16_t units);
void VpelOffset_KeSet(uint16_t units);
void IcelOffset_KeSet(uint16_t units);
void ClampCtrlOffset_KeSet(uint16_t units);
void CompScale_KeSet(uint16_t units);
void CompCtrlOffset_KeSet(uint16_t units);
void VcompOffset_KeSet(uint16_t units);
void IcompOffset_KeSet(uint16_t units);

// Every DAC spans -0.512 V to just under +0.512 V.
int32_t ClipToDac8_KeSet(double x, double minimum);
int32_t ClipToDac12_KeSet(double x, double minimum);
double Dac8UnitsToVolts_KeSet(double units);
double Dac12UnitsToVolts_KeSet(double units);
int32_t VoltsToDac8Units_KeSet(double volts);
int32_t VoltsToDac12Units_KeSet(double volts);
int32_t IcelFilterSection1ToSection2Units_KeSet(double units);

// 0 an 8-bit DAC, 1 a 12-bit DAC, 2 a switch latch, 4 any other address.
int32_t IC_Kind_KeSet(int32_t address);
void DacToString_KeSet(int32_t address, StrVar text);
void SwitchToString_KeSet(int32_t address, StrVar text);

// Every register to its start value, sending each; `active` FALSE puts the
// amplifier in standby.
void InitHardware_KeSet(bool active);
