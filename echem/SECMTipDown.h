// The tip down: the board ramps the probe towards the sample while it
// samples up to three inputs against the travelled distance, and stops when
// the first has changed by a set amount. Ramp follows ramp, the Z piezo
// relaxed and the ZZ motor stepped on by a ramp's length between them
// ("ZZ + Z"; "ZZ only" never relaxes), until a ramp ends early on its stop
// level. One sweep holds the last ramp: the first ramp fills it from its
// last point down, and every later one brings its newest point to point 0
// with the older ones moved up. Lengths in µm, speeds in µm/s.
#pragma once

#include <cstdint>
#include <vector>

struct SecmTipDownParams {
  double zzStart = 0.0;
  double zTravel = 0.0;  // one ramp's length
  double zStart = 0.0;
  double speed = 0.0;
  double startValue = 0.0;  // the measured input when the sweep was made
  double stopLevel[2] = {};  // "in %" and "Delta"
  uint8_t breakKind = 0;     // 0 "in %", 1 "Delta"
  double low = 0.0, high = 0.0;
  int32_t points = 0;
  int32_t received = 0;  // points of the present ramp
  bool shift = false;    // a ramp has brought points: the next ones move them up
  uint8_t inputKinds[3] = {};
};
extern SecmTipDownParams ScanParam_SECMTipDown;

void InitModule_SECMTipDown();
// Takes the Scan window's values; the approach mode sets the scan axis.
void InitParameters_SECMTipDown();
// FALSE when the start was refused.
bool DoStartScan_SECMTipDown();
void DoScan_SECMTipDown();
void DoGotoStart_SECMTipDown();

// Brings a ramp that has ended, or been stopped, to the front of the sweep
// in shift mode; once a ramp.
void FinishRamp_SECMTipDown();

// The stop levels around `start`: |start| × level / 100 either way for kind
// 0, `level` either way for kind 1.
void StopLevels_SECMTipDown(double start, uint8_t kind, double level, double& low, double& high);
// A ramp of a sweep in shift mode writes its points from the last one
// down, as the first ramp does; at its end the `received` newest points are
// brought to the front (newest at 0) and the older ones move up behind them.
void ShiftRamp_SECMTipDown(std::vector<float>& trace, int32_t received);
