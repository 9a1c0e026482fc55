// The fast 3D scan: a raster image swept with the piezo stage's X and Y. The
// board's line program (kind 13) steps the X piezo and samples up to three
// inputs, a line a sweep; the lines follow each other in Y. The tip height
// is held by the slope correction alone: raised before a lateral move that
// goes uphill, lowered after one that goes down. Every wait is a polled
// step. Lengths in µm, times in s.
#pragma once

#include <cstdint>

struct SecmFast3DParams {
  double startTime = 0.0;
  double width = 0.0, height = 0.0;
  double stepTime = 0.0;  // a point of a line
  double xSlope = 0.0, ySlope = 0.0;
  double yResolution = 0.0;
  double startZ = 0.0, startX = 0.0, startY = 0.0, startZZ = 0.0;
  double lineWait = 0.0;
  int32_t points = 0, lines = 0;
  int32_t writePos = 0;
  int32_t pointIndex = 0;  // points of the present line received
  int32_t line = -1;       // from 0; -1 before a cycle's first line
  int32_t cycles = 1, cycle = 0;
  bool reverse = false;
  bool alternate = false;
  uint8_t inputKinds[3] = {};
};
extern SecmFast3DParams ScanParam_SECMFast3D;

void InitModule_SECMFast3D();
// Takes the Scan window's values and the piezos' positions.
void InitParameters_SECMFast3D();
void DoStartScan_SECMFast3D();
void DoScan_SECMFast3D();
void DoGotoStart_SECMFast3D();
// The scan control's stop, which stores the line and goes back unless the
// user stopped the scan.
void DoStopScan_SECMFast3D();
