// The fast constant-distance 3D scan: a raster measured point by point with
// the piezo stage's X and Y. At each point the distance control's approach
// brings the tip to the surface, the tip is raised by the measuring
// distance, the input is read, and the tip is pulled up before the next
// move. A line a sweep of three traces: the measured input, the Z piezo's
// position at the approach's end (m) and the regulation signal's slope.
// Every wait is a polled step; no Z target past half the piezo's range is
// ever sent. Lengths in µm, times in s.
#pragma once

#include "echem/SECMShearForce.h"

#include <cstdint>

struct SecmFastCD3DParams {
  uint8_t regulationInput = 0;
  SecmApproachParameters approach{};
  double distance = 0.0;
  double width = 0.0, height = 0.0;
  double stepTime = 0.0;
  double yResolution = 0.0;
  double startZ = 0.0, startX = 0.0, startY = 0.0;
  double currentX = 0.0, currentY = 0.0;
  int32_t points = 0, lines = 0;
  int32_t pointIndex = 0;
  int32_t line = 0;  // from 1 once begun: the sweep
  int32_t cycles = 1, cycle = 0;
  bool reverse = false;
  bool alternate = false;
  uint8_t inputKinds[3] = {};
};
extern SecmFastCD3DParams ScanParam_SECMFastCD3D;

void InitModule_SECMFastCD3D();
void InitParameters_SECMFastCD3D();
void DoStartScan_SECMFastCD3D();
void DoScan_SECMFastCD3D();
void DoGotoStart_SECMFastCD3D();
// The scan control's stop, which stores the line and goes back unless the
// user stopped the scan.
void DoStopScan_SECMFastCD3D();
