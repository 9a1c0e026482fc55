// The scan-parameter record every series of a scan carries: which scan made
// it, where the probe stood, the scan's geometry and the distance control's
// parameters. Lengths in metres, speeds in metres per second unless a field
// says otherwise. A series keeps the record's 96-byte stored form.
#pragma once

#include "tree/Pulsed.h"

#include <cstddef>
#include <cstdint>

struct SecmScanRecord {
  char label[4];  // "SCM"
  uint8_t mode;   // the scan mode code
  uint8_t xAxis;  // 0 time, 1 XX, 2 YY, 3 ZZ, 4 Z piezo, 5 shear-force frequency
  uint8_t alternate;
  uint8_t operationMode;
  double xxOffset, yyOffset, zzOffset;
  double xPosition, yPosition, zPosition;
  double xSlope, ySlope;
  double speed;  // Hz/s for shear-force spectra
  double stopLevel;
  double lineWait;  // s
  double templateScale;
  double minIncrement;
  double sfAmplitude, sfFrequency;
  double breakValue;
  double yIncrement;
  double xIncrement;
  double pullupDistance, piezoStepSize, measureInterval;
  double distance;  // µm, as entered
  double slopeDistance;
  int16_t xPoint, yPoint;
  uint8_t regulationInput;
  uint8_t collisionPrevention;
  uint8_t reserved198[2];
  double trackSetPoint, trackSlope, trackKp;
};
static_assert(sizeof(SecmScanRecord) == 224);
static_assert(offsetof(SecmScanRecord, xxOffset) == 8);
static_assert(offsetof(SecmScanRecord, speed) == 72);
static_assert(offsetof(SecmScanRecord, xPoint) == 192);
static_assert(offsetof(SecmScanRecord, trackSetPoint) == 200);

constexpr int32_t kStoredBytes_SECMScanRecord = 96;

// Every field 0 but the label "SCM", X axis 1 and regulation input 4.
void Reset_SECMScanRecord(SecmScanRecord& r);

// The fields every record carries: the origins (the motors' origin offsets
// as metres along each axis's direction, negated) and where the probe stands
// now, motor plus piezo plus drift compensation.
void FillPosition_SECMScanRecord(SecmScanRecord& r);

// The stored form in host byte order: reals narrowed to 32 bits, offsets a
// scan mode does not use and the tail left 0. Where two fields share an
// offset the mode's own field wins.
void ToStored_SECMScanRecord(const SecmScanRecord& r, uint8_t image[kStoredBytes_SECMScanRecord]);

// The record from its stored form, written in the other byte order when
// `swapped`: the common fields, then those the mode read names; a shared
// offset fills both of its fields, the rest stays 0. Never fails.
void FromStored_SECMScanRecord(const uint8_t image[kStoredBytes_SECMScanRecord], SecmScanRecord& r, bool swapped);

// The series codec's conversions of the scan block: what a file holds at an
// offset the block's mode does not name is dropped on reading, so the block
// in memory is always in host order with only the mode's fields.
void FileToScan_SECMScanRecord(const uint8_t* block, SecmScanBlock& scan, bool swapped);
void ScanToFile_SECMScanRecord(const SecmScanBlock& scan, uint8_t* block);

// The matrix point a series' block names; FALSE when its label is not "SCM".
bool MatrixIndices_SECMScanRecord(const SecmScanBlock& scan, uint16_t& x, uint16_t& y);
