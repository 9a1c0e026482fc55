// The template scan: the probe visits the points of a loaded template one
// after another with the XX and YY motors and runs a protocol at each. The
// tip is lifted one tip diameter before a lateral move and lowered onto the
// sample plane (the two slopes) after it; the protocol does the measuring,
// and the scan waits for its end before the next point. Lengths in µm.
#pragma once

#include <cstdint>

struct SecmTemplateParams {
  double xSlope, ySlope;  // m of height per m
  double startXX, startYY, startZZ, startFF;
  double liftZZ;  // the lifted ZZ of the present move
  int32_t points;
  int32_t point;  // from 0
  int32_t cycles, cycle;
  char protocolName[41];
  char templateFile[256];
};
extern SecmTemplateParams ScanParam_SECMTemplateScan;

void InitModule_SECMTemplateScan();
// Takes the Scan window's values and the motors' set positions.
void InitParameters_SECMTemplateScan();
void DoStartScan_SECMTemplateScan();
void DoScan_SECMTemplateScan();
void DoGotoStart_SECMTemplateScan();
// The scan's own stop: the scan control's stop, then a running sequence is
// stopped. The probe stays where it is.
void DoStopScan_SECMTemplateScan();
