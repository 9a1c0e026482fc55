// The lowest layer of the YMP5/YMP16 driver: the 48 write-only registers of
// an amplifier board (8-bit DACs 0..13, 12-bit DACs 14..23, 4-bit switch
// latches 24..46, 47 free). The board cannot be read back, so the last value
// written to each register is kept in a shadow; a single switch bit changes
// by editing the shadow and sending its latch pair again. Every register
// write becomes 14-bit port words (register address in bits 8..13, data in
// bits 0..7) that go to the command port (SendByte_Y5AD). Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <array>
#include <cstdint>

using Y5SwitchState = std::array<uint16_t, 48>;
using Y5PortWord = uint16_t;

extern Y5SwitchState SwitchState_Y5Set;
// FALSE: the shadow changes, nothing is sent.
extern bool SendToHardware_Y5Set;
// Every register write echoed to the notebook.
extern bool DebugWrite_Y5Set;

// 0 DAC8, 1 DAC12, 2 latch, 3 free, 4 no register.
int32_t IC_Kind_Y5Set(int32_t reg);
// Five characters; "???? " outside 0..47.
const char* IC_Name_Y5Set(int32_t reg);
Y5PortWord ByteToSend_Y5Set(int32_t reg, uint16_t data);

// Register numbers outside 0..47 set error 25 and write nothing (they would
// otherwise fold into another register's address).
void SendDAC8_Y5Set(int32_t reg, uint16_t value);
void SendDAC12_Y5Set(int32_t reg, uint16_t value);
void Set1Switch_Y5Set(int32_t reg, int32_t bit, bool on);
void Set4Switches_Y5Set(int32_t reg, uint16_t value);
Y5PortWord SwitchValueToSend_Y5Set(int32_t reg);
void SendSwitchValue_Y5Set(int32_t reg);

void InitModule_Y5Set();
void InitHardware_Y5Set();
void InitFree_Y5Set();

// The register lines of the debug echo: name, "[number]" and the shadow
// value (DAC) or the set bits A..D of a latch ("----" for none).
void DacToString_Y5Set(int32_t reg, StrVar text);
void SwitchToString_Y5Set(int32_t reg, StrVar text);
// One register line to the notebook.
void WriteDac_Y5Set(int32_t reg);
void WriteSwitch_Y5Set(int32_t reg);
// Register dump to the notebook.
void WriteState_Y5Set();

// ---- Named setters ---------------------------------------------------------------

void ProbeResistor_Y5Set(uint16_t flags);
void ProbeSpeed_Y5Set(bool on);
void BathSense_Y5Set(bool on);
void CFastHigh_Y5Set(bool on);
void VrefX2_Y5Set(bool on);
void F2ImonBypass_Y5Set(bool on);
void TestDacToProbeOut_Y5Set(bool on);
void TRangeSwitches_Y5Set(uint16_t flags);
void Filter1_Y5Set(int32_t code);
void HFCompSwitches_Y5Set(uint16_t flags);
void TestDacToOutputAmp_Y5Set(bool on);
void TestDacOutAmpShunt_Y5Set(bool on);
// Factor 1, 2, 4, 10, 20 or 40; any other sets error 25 and writes nothing.
void OutputAmpGain_Y5Set(int32_t factor);
void OutputFilter_Y5Set(uint16_t flags);
void StimSource_Y5Set(int32_t source);
void StimFilter_Y5Set(bool on);
void ExtCCStim_Y5Set(bool on);
void CCMode_Y5Set(bool on);
void CCScale_Y5Set(uint16_t flags);
void LowGainCClamp_Y5Set(bool on);
void CCFastSpeed_Y5Set(bool on);
void VmonX100_Y5Set(bool on);
void RsCompOn_Y5Set(bool on);
void RsCompSlow_Y5Set(bool on);
void GLeakSwitch_Y5Set(bool on);
void RsCompSwitch_Y5Set(bool on);
void RefGainTrimOn_Y5Set(bool on);
void CSlowInjCaps_Y5Set(uint16_t flags);
void TestIntegratorSource_Y5Set(uint16_t flags);
void TestIntInjCaps_Y5Set(uint16_t flags);
void Filter2Source_Y5Set(bool a, bool b, bool c);
void MuxGainx64_Y5Set(bool on);
void Filter2HighQ_Y5Set(bool on);
void CFastAmp1Switches_Y5Set(uint16_t flags);
void CFastAmp2Switches_Y5Set(uint16_t value);
void CFastTau2Switches_Y5Set(uint16_t value);
void CSlowSwitches_Y5Set(uint16_t value);
void GSeriesSwitches_Y5Set(uint16_t flags);
void MuxChannel_Y5Set(int32_t channel);
void CCTrackTau_Y5Set(int32_t step);
void Y5BoardLatch_Y5Set(int32_t board);
void GentleSwitch_Y5Set(bool on);
void TestDacOut_Y5Set(bool on);
void QMuxAdc_Y5Set(bool on);
void ExtensionEEPROMSelect_Y5Set(bool on);
void EEPROMSelect_Y5Set(bool on);
void EEPROMDataPath_Y5Set(bool on);
void TFastDacs_Y5Set(uint16_t a, uint16_t b);
void TSlowDacs_Y5Set(uint16_t a, uint16_t b);
void StimScaleDacs_Y5Set(uint16_t a, uint16_t b);
void F2OffsetDac_Y5Set(uint16_t value);
void CSlowFractionDac_Y5Set(uint16_t value);
void CFastAmp2Dac_Y5Set(uint16_t value);
void CFastAmp1Dac_Y5Set(uint16_t value);
void F2Part1Dacs_Y5Set(uint16_t value);
void F2Part2Dacs_Y5Set(uint16_t value);
void CCTrackDac_Y5Set(uint16_t value);
void CCOffsetDac_Y5Set(uint16_t value);
void VpOffsetDac_Y5Set(uint16_t value);
void ProbeOffsetDac_Y5Set(uint16_t value);
void HFCompDac_Y5Set(uint16_t value);
void GainTrimDac_Y5Set(uint16_t value);
void CSlowDac_Y5Set(uint16_t value);
void GSeriesDac_Y5Set(uint16_t value);
void GLeakDac_Y5Set(uint16_t value);
void RsCompDac_Y5Set(uint16_t value);
void RefGainTrimDac_Y5Set(uint16_t value);
