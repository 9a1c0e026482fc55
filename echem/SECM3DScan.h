// The line-by-line scans with the stepper motors, each line a sweep: the 3D
// raster (lines along XX, YY stepped between them, the tip height corrected
// for a tilted sample) and the depth scan (lines along XX, ZZ stepped down
// between them). Lines run all one way or back and forth; every line is
// stored in the XX axis's order. Lengths in µm, speeds in µm/s, times in s.
#pragma once

#include <cstdint>

struct Secm3DParams {
  bool depth;  // the depth scan: ZZ steps, no slope correction
  double startTime;
  double width;
  double height;  // along YY, or the depth along ZZ
  double speed;   // signed: the first line's direction
  double xSlope, ySlope;
  double startZ;
  double startXX, startYY, startZZ;
  double lineWait;
  int32_t xSamples, ySamples;
  int32_t pointsStored;
  int32_t line;  // from 0; -1 at a cycle's start
  int32_t cycles, cycle;
  bool reverse;  // the line runs against the speed's sign
  bool alternate;
  uint8_t inputKinds[3];
};
extern Secm3DParams ScanParam_SECM3DScan;

void InitModule_SECM3DScan();
// Takes the Scan window's values: the depth scan with `depth`.
void InitParameters_SECM3DScan(bool depth);
void DoStartScan_SECM3DScan();
void DoScan_SECM3DScan();
void DoGotoStart_SECM3DScan();
