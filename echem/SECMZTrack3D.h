// The surface-tracked 3D scan: a raster of XX lines, stepped along YY, on a
// surface the distance control's Z tracking follows. The tracking runs
// between lines; during a line the board's tracked line program (kind 15)
// samples the inputs and the Z piezo's position, the topography, which is
// the sweep's last trace. Lines always alternate. Lengths in µm, speeds in
// µm/s, times in s.
#pragma once

#include <cstdint>

struct SecmZTrack3DParams {
  double startTime = 0.0;
  double width = 0.0, height = 0.0;
  double speed = 0.0;  // signed: the first line's direction
  double yResolution = 0.0;
  double startZ = 0.0, startXX = 0.0, startYY = 0.0, startZZ = 0.0;
  double lineWait = 0.0;
  int32_t points = 0, lines = 0;
  int32_t pointIndex = 0;
  int32_t line = -1;  // from 0
  bool reverse = false;
  bool alternate = true;
  uint8_t tracesPerSweep = 2;
  uint8_t inputKinds[3] = {};
};
extern SecmZTrack3DParams ScanParam_SECMZTrack3D;

void InitModule_SECMZTrack3D();
// Takes the Scan window's values and the distance control's inputs: the
// last trace is always the Z piezo's position.
void InitParameters_SECMZTrack3D();
void DoStartScan_SECMZTrack3D();
void DoScan_SECMZTrack3D();
void DoGotoStart_SECMZTrack3D();
void DoStopScan_SECMZTrack3D();
