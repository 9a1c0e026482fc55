// The constant-distance matrix scans: a grid of points, at each the distance
// control's approach brings the tip to the surface, the tip is drawn back by
// the measuring distance, a protocol of the window's choice runs, and the tip
// is pulled up before the next lateral move. The constant-distance matrix
// moves with the XX and YY motors (optionally under the board's collision
// guard), the fast one with the piezo stage's X and Y and goes back to its
// start when it ends. Every wait is a polled step. Lengths in µm, speeds in
// µm/s, times in s.
#pragma once

#include "echem/SECMShearForce.h"

#include <cstdint>

struct SecmCDMatrixParams {
  bool fast = false;
  SecmApproachParameters approach{};
  double distance = 0.0;
  double width = 0.0, height = 0.0;
  double speed = 0.0;     // signed (the motors' matrix): the first line's direction
  double stepTime = 0.0;  // the fast one's wait before each approach
  double startZ = 0.0;
  double startX = 0.0, startY = 0.0, startZZ = 0.0;
  double targetX = 0.0, targetY = 0.0;
  int32_t xSamples = 0, ySamples = 0;
  int32_t point = 0;  // points begun in the line
  int32_t line = 0;   // lines begun in the cycle
  int32_t cycles = 1, cycle = 0;
  bool reverse = false;
  bool alternate = false;
  bool collisionPrevention = false;
  char protocolName[41] = "";
};
extern SecmCDMatrixParams ScanParam_SECMCDMatrix;

void InitModule_SECMCDMatrix();
// Takes the Scan window's values and the distance control's approach; the
// fast matrix with `fast`.
void InitParameters_SECMCDMatrix(bool fast);
void DoStartScan_SECMCDMatrix();
void DoScan_SECMCDMatrix();
void DoGotoStart_SECMCDMatrix();
// The scan control's stop, then a running sequence stopped and a new group.
void DoStopScan_SECMCDMatrix();

// The X target of point `c` of the present line.
double PointX_SECMCDMatrix(int32_t c);
