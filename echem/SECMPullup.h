// The pull-up scan: the board's pull-up loop withdraws the Z piezo over the
// scan's width at its speed and samples up to three inputs at equal steps;
// one sweep whose X axis is the distance travelled. No lines, no cycles.
// Lengths in µm, speeds in µm/s.
#pragma once

#include <cstdint>

struct SecmPullupParams {
  double startTime = 0.0;  // the SECM timer at the start
  double width = 0.0;
  double speed = 0.0;      // its sign the direction
  double zStart = 0.0;     // where a go back returns the Z piezo
  double zRef = 0.0;       // where the travel starts
  double direction = 1.0;
  double speedError = 0.0;  // % the travel took longer than width / |speed|
  int32_t points = 0;
  int32_t pointIndex = 0;   // samples received
  uint8_t inputKinds[3] = {};
};
extern SecmPullupParams ScanParam_SECMPullup;

void InitModule_SECMPullup();
// Takes the Scan window's values and the Z piezo's position.
void InitParameters_SECMPullup();
void DoStartScan_SECMPullup();
void DoScan_SECMPullup();
void DoGotoStart_SECMPullup();
// The end of a completed pull-up: the scan control's stop, the default speed
// again and the Z piezo left at the travel's end (unless a go back waits).
void DoStopScan_SECMPullup();
