// The Kelo40's self-test sections: each writes its title, measures one
// signal path (or sets up the registers and measures a few gains), stores
// the values in the results record and writes them with the report writer,
// which marks and counts the values outside their limits. Every section but
// the last leaves the registers at their start values. Main thread only.
#pragma once

void TestStimMuxAdc_KeTest();
void StimFilter_KeTest();
void Offsets_KeTest();
void ClampCtrlErrorAmp_KeTest();
void ClampCtrl_KeTest();
void IcelProbeGain_KeTest();
void VcpipComp_KeTest();
void ProbeCurrentSense_KeTest();
void Rpel_KeTest();
void IcelFilter_KeTest();
void CompCurrentScale_KeTest();
void CompCtrl_KeTest();
void Clamp_KeTest();
// Sets the amplifier up for a measurement with outside instruments and
// leaves it so.
void CprobeCcomp_KeTest();
