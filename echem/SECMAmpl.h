// The adapter between the SECM and the amplifier: the measure modes with the
// input, unit and trace name each records under, the build instruction of a
// scan channel, the gains the board's raw values are scaled with, and the
// tip's electrode area.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

// Where a measure mode (0 to 7) is recorded from: an analogue input of the
// interface (source kind 1, modes 0 to 3: the configuration's current- or
// voltage-monitor input) or an input the program fills (kind 4, channels 81
// to 84), and its unit. FALSE for other modes.
bool MeasureModeSource_SECMAmpl(int32_t mode, uint8_t& sourceKind, int16_t& channel, StrVar unit);
// ";tcount=" count ",Name=" quoted trace name, and the Y range of the
// shear-force modes; `instruction` stays as it is for other modes.
void BuildInstruction_SECMAmpl(int32_t mode, StrVar instruction);

// What a scan's stimulus sequence is built from: one line a sweep, one
// channel a recorded signal.
struct ScanSequenceRequest_SECMAmpl {
  double sampleInterval = 0.0;  // s between two points of a line
  int32_t sweeps = 1;
  int32_t channels = 1;  // recorded signals, 1 to 3
  int32_t points = 0;    // per sweep
  uint8_t mode = 0;      // measure mode of the first signal
  uint8_t secondInput = 0;  // measure mode + 1 of the second signal
  uint8_t thirdInput = 0;   // measure mode + 1 of the third signal
  char methodName[32] = "";  // the online analysis the series gets
  char sequenceName[81] = "";
};
// A new sequence in the stimulus pool: its first channel clamps and records
// the first signal, every further channel records one more signal, and one
// segment a line long. nullptr, and nothing left in the pool, when the probe
// the mode needs has no state, more than three signals are asked for or the
// pool cannot take it. The caller deletes the sequence after the scan.
TreeNode BuildSequence_SECMAmpl(const ScanSequenceRequest_SECMAmpl& request);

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
