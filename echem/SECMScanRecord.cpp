/*
 * Turns a SecmScanRecord into its 96-byte stored form and back again. A single field description,
 * Fields, runs in both directions: InitProcs_Bytes picks the direction and byte order first (2
 * when writing, 0 or 1 when reading host or swapped order). Which offsets a record uses depends on
 * its mode. The scan-block conversions decode a block and encode it again, so only the fields its
 * mode names survive.
 */
#include "echem/SECMScanRecord.h"

#include "base/Bytes.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"

#include <cstring>

namespace {

// Linear search of the listed codes; an empty list matches nothing.
bool In(uint8_t mode, std::initializer_list<uint8_t> modes) {
  for (uint8_t m : modes) {
    if (m == mode) return true;
  }
  return false;
}

// Modes whose records carry the distance control's approach parameters.
bool ConstantDistance(uint8_t mode) { return In(mode, {7, 8, 15, 16}); }

// One description for both directions, with the field procedures selected:
// the common fields, then the mode's own, so that on writing a shared offset
// holds the mode's field and on reading both fields get it.
void Fields(SecmScanRecord& r) {
  // The label and mode are handled before any mode-specific field, so on reading `r.mode` already
  // holds the stored mode when the branches below test it.
  ProcessPoly8_Bytes(0, r.label, 4);
  ProcessByte_Bytes(5, r.mode);
  ProcessByte_Bytes(7, r.operationMode);
  ProcessByte_Bytes(4, r.alternate);
  ProcessByte_Bytes(6, r.xAxis);
  // The two 16-bit indices fill bytes 72 to 75, just before the X increment at 76.
  ProcessInt16_Bytes(72, r.xPoint);
  ProcessInt16_Bytes(74, r.yPoint);
  ProcessSToLReal_Bytes(8, r.xxOffset);
  ProcessSToLReal_Bytes(12, r.yyOffset);
  ProcessSToLReal_Bytes(16, r.zzOffset);
  ProcessSToLReal_Bytes(60, r.xPosition);
  ProcessSToLReal_Bytes(64, r.yPosition);
  ProcessSToLReal_Bytes(68, r.zPosition);
  ProcessSToLReal_Bytes(28, r.speed);
  ProcessSToLReal_Bytes(32, r.sfAmplitude);
  ProcessSToLReal_Bytes(36, r.sfFrequency);

  // On reading, this is the mode just taken from the image, so the mode-specific layout follows
  // the stored record and not what `r` held before.
  const uint8_t m = r.mode;
  if (ConstantDistance(m)) {
    // Offset 6 is shared with xAxis. When writing mode 7, regulationInput is processed last and
    // wins; when reading, both fields get the byte.
    ProcessByte_Bytes(6, r.regulationInput);
    ProcessSToLReal_Bytes(20, r.distance);
    ProcessSToLReal_Bytes(24, r.slopeDistance);
    ProcessSToLReal_Bytes(40, r.breakValue);
    ProcessSToLReal_Bytes(48, r.pullupDistance);
    ProcessSToLReal_Bytes(52, r.piezoStepSize);
    ProcessSToLReal_Bytes(56, r.measureInterval);
  }
  // Offsets 20 and 24 hold either the slopes or the distance pair. The two mode sets are disjoint,
  // so no record writes both.
  if (In(m, {2, 3, 4, 5, 6, 13, 14, 17})) ProcessSToLReal_Bytes(20, r.xSlope);
  if (In(m, {3, 4, 5, 6, 13, 14, 17})) ProcessSToLReal_Bytes(24, r.ySlope);
  // The template mode reuses 32 and 36, which also hold the shear-force amplitude and frequency
  // written above. For mode 6 the template values win on writing.
  if (m == 6) {
    ProcessSToLReal_Bytes(32, r.templateScale);
    ProcessSToLReal_Bytes(36, r.minIncrement);
  }
  // Offset 40 carries one of four fields: stop level (1), line wait (3, 4, 13), break value
  // (constant distance) or track set point (17). The mode sets do not overlap.
  if (m == 1) ProcessSToLReal_Bytes(40, r.stopLevel);
  if (In(m, {3, 4, 13})) ProcessSToLReal_Bytes(40, r.lineWait);
  if (m == 17) {
    ProcessSToLReal_Bytes(40, r.trackSetPoint);
    ProcessSToLReal_Bytes(48, r.trackSlope);
    ProcessSToLReal_Bytes(52, r.trackKp);
  }
  if (In(m, {3, 4, 5, 7, 8, 13, 14, 15, 16, 17})) ProcessSToLReal_Bytes(44, r.yIncrement);
  if (In(m, {2, 3, 4, 5, 7, 8, 13, 14, 15, 16, 17})) ProcessSToLReal_Bytes(76, r.xIncrement);
  if (m == 7 || m == 8) ProcessByte_Bytes(80, r.collisionPrevention);
}

}  // namespace

// Value-initialising the record zeroes every field, the reserved bytes included. The four-byte
// copy brings the label's terminating NUL along with it.
void Reset_SECMScanRecord(SecmScanRecord& r) {
  r = SecmScanRecord{};
  std::memcpy(r.label, "SCM", 4);
  r.xAxis = 1;
  r.regulationInput = 4;
}

void FillPosition_SECMScanRecord(SecmScanRecord& r) {
  std::memcpy(r.label, "SCM", 4);
  const int32_t* direction = HW_SECMGlobal.direction;
  // Micrometres become metres, signed by the axis's direction and then negated. For example, an
  // offset of 500 with direction -1 gives 500e-6 × -1 = -5e-4, which is stored as 5e-4.
  r.xxOffset = -(xxpos_offset_SECMGlobal * 1e-6 * direction[0]);
  r.yyOffset = -(yypos_offset_SECMGlobal * 1e-6 * direction[1]);
  r.zzOffset = -(zzpos_offset_SECMGlobal * 1e-6 * direction[2]);
  // X and Y add their drift compensation to the motor and piezo positions; Z has no such term.
  r.xPosition = 1e-6 * (motor_xxpos_SECMGlobal + motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal);
  r.yPosition = 1e-6 * (motor_yypos_SECMGlobal + motor_ypos_SECMGlobal + motor_y_drift_comp_SECMGlobal);
  r.zPosition = 1e-6 * (motor_zzpos_SECMGlobal + motor_zpos_SECMGlobal);
}

void ToStored_SECMScanRecord(const SecmScanRecord& r, uint8_t image[kStoredBytes_SECMScanRecord]) {
  // Zeroing first is what leaves the unused offsets and the tail at 0.
  std::memset(image, 0, kStoredBytes_SECMScanRecord);
  // Fields takes a writable record, so it is given a copy and the caller's const record is left
  // alone.
  SecmScanRecord copy = r;
  InitProcs_Bytes(image, 2);
  Fields(copy);
}

void FromStored_SECMScanRecord(const uint8_t image[kStoredBytes_SECMScanRecord], SecmScanRecord& r, bool swapped) {
  // Works on a local copy, so the caller's const image is never handed to the field procedures.
  uint8_t copy[kStoredBytes_SECMScanRecord];
  std::memcpy(copy, image, sizeof copy);
  // Cleared first, so any field the mode does not name reads as 0.
  r = SecmScanRecord{};
  InitProcs_Bytes(copy, swapped ? 1 : 0);
  Fields(r);
}

// The block is decoded and then encoded again in host order. Bytes at offsets the mode ignores are
// dropped along the way.
void FileToScan_SECMScanRecord(const uint8_t* block, SecmScanBlock& scan, bool swapped) {
  SecmScanRecord r;
  FromStored_SECMScanRecord(block, r, swapped);
  ToStored_SECMScanRecord(r, scan.bytes);
}

// The block is already in host order, so it is read unswapped and written out through the same
// mode filter.
void ScanToFile_SECMScanRecord(const SecmScanBlock& scan, uint8_t* block) {
  SecmScanRecord r;
  FromStored_SECMScanRecord(scan.bytes, r, false);
  ToStored_SECMScanRecord(r, block);
}

bool MatrixIndices_SECMScanRecord(const SecmScanBlock& scan, uint16_t& x, uint16_t& y) {
  SecmScanRecord r;
  FromStored_SECMScanRecord(scan.bytes, r, false);
  // The compare covers four bytes, NUL included.
  if (std::memcmp(r.label, "SCM", 4) != 0) return false;
  x = static_cast<uint16_t>(r.xPoint);
  y = static_cast<uint16_t>(r.yPoint);
  return true;
}
