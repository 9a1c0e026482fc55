// The adapter between the SECM and the amplifier: the measure modes with the
// input, unit and trace name each records under, the build instruction of a
// scan channel, the gains the board's raw values are scaled with, and the
// tip's electrode area.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// Where a measure mode (0 to 7) is recorded from: an analogue input of the
// interface (source kind 1, modes 0 to 3: the configuration's current- or
// voltage-monitor input) or an input the program fills (kind 4, channels 81
// to 84), and its unit. FALSE for other modes.
bool MeasureModeSource_SECMAmpl(int32_t mode, uint8_t& sourceKind, int16_t& channel, StrVar unit);
// ";tcount=" count ",Name=" quoted trace name, and the Y range of the
// shear-force modes; `instruction` stays as it is for other modes.
void BuildInstruction_SECMAmpl(int32_t mode, StrVar instruction);

bool CheckAmplifierMode_SECMAmpl();
// The tip's disc area (cm²) from the settings' tip diameter.
extern double ElectrodeArea_SECMAmpl;
void SetElectrodeArea_SECMAmpl();

// Current gains and voltage scales of the disk (probe 0) and ring (probe 1)
// channels: the interface's scaling of the configuration's monitor inputs.
double GetIGainDisk_SECMAmpl();
double GetIGainRing_SECMAmpl();
double GetVScaleDisk_SECMAmpl();
double GetVScaleRing_SECMAmpl();
// The board's scaling table (Gains_SECMGlobal) taken from the gains above.
void TakeGains_SECMAmpl();
