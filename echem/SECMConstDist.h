// The constant-distance 3D scan: an XX by YY grid measured point by point.
// At each point the distance control's approach brings the tip to the
// surface, the tip is drawn back by the set distance, the input is measured,
// and the tip is pulled up before the next lateral move. Each line is a
// sweep of three traces: the measured input, the Z piezo position it was
// measured at (m), and the regulation signal's slope. Every wait is a polled
// step: the main loop runs on meanwhile. Lengths in µm, speeds in µm/s.
#pragma once

#include "echem/SECMShearForce.h"

#include <cstdint>

struct SecmConstDist3DParams {
  uint8_t regulationInput;  // the scale kind of the regulation signal
  SecmApproachParameters approach;
  double distance;  // drawn back from the approach's end before measuring
  double width, height;
  double speed;  // signed: the first line's direction
  double yResolution;
  double startZ;
  double startXX, startYY, startZZ;
  double targetXX, targetYY;
  int32_t xSamples, ySamples;
  int32_t point;  // in its line, from 0
  int32_t line;   // from 1; 0 before the first
  int32_t cycles, cycle;
  bool reverse;
  bool alternate;
  bool collisionPrevention;
  uint8_t inputKinds[3];
};
extern SecmConstDist3DParams ScanParam_SECMConstDist;

void InitModule_SECMConstDist();
// Takes the Scan window's values and the distance control's approach.
void InitParameters_SECMConstDist();
void DoStartScan_SECMConstDist();
void DoScan_SECMConstDist();
void DoGotoStart_SECMConstDist();
void DoStopScan_SECMConstDist();

// What the constant-distance scans share: the distance control's approach
// loop (the board's mode 6) and the collision guard of a lateral move (mode
// 12), each with the current mode's approach parameters, which `approach`
// takes; the warning of a move that would leave the Z piezo's range
// ("WARNING: desired position (\"<what>\") exceeds piezo range !!", a beep).
void StartApproachLoop_SECMConstDist(SecmApproachParameters& approach, const uint8_t inputs[3]);
void StartCollisionGuard_SECMConstDist(SecmApproachParameters& approach, double speed, uint8_t input);
void WarnPiezoRange_SECMConstDist(const char* what);
// The first line's series of a constant-distance raster: the measured input,
// the Z piezo's position and the regulation signal's slope, a line a sweep.
bool OpenSeries_SECMConstDist(double width, int32_t points, int32_t lines, const uint8_t inputs[3]);
