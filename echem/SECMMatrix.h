// The grid scans that run a protocol at every point: the matrix scan steps
// the XX and YY motors, the fast matrix scan the piezo stage's X and Y. The
// protocol does the measuring; the scan only places the probe, keeps the tip
// height corrected for a tilted sample (raised before a lateral move, lowered
// after it) and waits for the protocol's end before the next point. Lengths
// in µm, speeds in µm/s, times in s.
#pragma once

#include <cstdint>

struct SecmMatrixParams {
  bool fast;  // the piezo stage's X and Y instead of the motors
  double width, height;
  double speed;     // signed: the first line's direction (the matrix scan)
  double stepTime;  // the fast matrix scan's, as entered
  double yResolution;
  double xSlope, ySlope;  // Z correction per µm, signs as the scan uses them
  double startZ;          // Z piezo at the start, less the drift compensation
  double startX, startY;  // XX and YY motors, or the X and Y piezos
  double startZZ;
  double targetX, targetY;
  double baseZ;     // Z piezo target of the point from the X slope
  double yOffsetZ;  // Z piezo offset of the line from the Y slope
  int32_t xSamples, ySamples;
  int32_t point;  // in its line, from 0
  int32_t line;   // from 1; 0 before the first
  int32_t cycles, cycle;
  bool reverse;  // the line runs against the first line's direction
  bool alternate;
  char protocolName[41];
};
extern SecmMatrixParams ScanParam_SECMMatrix;

void InitModule_SECMMatrix();
// Takes the Scan window's values; the fast matrix scan with `fast`.
void InitParameters_SECMMatrix(bool fast);
void DoStartScan_SECMMatrix();
void DoScan_SECMMatrix();
void DoGotoStart_SECMMatrix();
// The scan's own stop: the scan control's stop, then a running sequence is
// stopped and a new group opened.
void DoStopScan_SECMMatrix();

// The grid position of the point now measured: the column counted in the X
// axis's direction, the row from 0.
int16_t ColumnOfPoint_SECMMatrix();
int16_t RowOfPoint_SECMMatrix();
