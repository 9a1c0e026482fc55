// The 2D line scan: one line along time, the XX, YY or ZZ motor or the Z
// piezo, recorded into one sweep, as a state machine the scan control steps
// once per main-loop poll. Lengths in µm, speeds in µm/s, times in s.
#pragma once

#include <cstdint>

struct Secm2DParams {
  double startTime;
  double width;  // on the time axis the line's duration
  double speed;  // signed: the direction of travel
  double startZ;
  double startPosition;
  double slope;
  double speedError;  // % longer than planned, once the line ended
  int32_t samples;
  int32_t pointsStored;
  uint8_t inputKinds[3];
};
extern Secm2DParams ScanParam_SECM2DScan;

void InitModule_SECM2DScan();
// Takes the Scan window's values for the next line.
void InitParameters_SECM2DScan();
void DoStartScan_SECM2DScan();
void DoScan_SECM2DScan();
void DoGotoStart_SECM2DScan();
void DoStopScan_SECM2DScan();
