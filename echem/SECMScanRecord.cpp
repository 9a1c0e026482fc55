#include "echem/SECMScanRecord.h"

#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"

#include <cstring>

namespace {

void PutReal(uint8_t* image, int32_t at, double value) {
  const float f = static_cast<float>(value);
  std::memcpy(image + at, &f, sizeof f);
}

void PutCard16(uint8_t* image, int32_t at, int16_t value) {
  const uint16_t v = static_cast<uint16_t>(value);
  std::memcpy(image + at, &v, sizeof v);
}

bool In(uint8_t mode, std::initializer_list<uint8_t> modes) {
  for (uint8_t m : modes) {
    if (m == mode) return true;
  }
  return false;
}

// Modes whose records carry the distance control's approach parameters.
bool ConstantDistance(uint8_t mode) { return In(mode, {7, 8, 15, 16}); }

}  // namespace

void Reset_SECMScanRecord(SecmScanRecord& r) {
  r = SecmScanRecord{};
  std::memcpy(r.label, "SCM", 4);
  r.xAxis = 1;
  r.regulationInput = 4;
}

void FillPosition_SECMScanRecord(SecmScanRecord& r) {
  std::memcpy(r.label, "SCM", 4);
  const int32_t* direction = HW_SECMGlobal.direction;
  r.xxOffset = -(xxpos_offset_SECMGlobal * 1e-6 * direction[0]);
  r.yyOffset = -(yypos_offset_SECMGlobal * 1e-6 * direction[1]);
  r.zzOffset = -(zzpos_offset_SECMGlobal * 1e-6 * direction[2]);
  r.xPosition = 1e-6 * (motor_xxpos_SECMGlobal + motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal);
  r.yPosition = 1e-6 * (motor_yypos_SECMGlobal + motor_ypos_SECMGlobal + motor_y_drift_comp_SECMGlobal);
  r.zPosition = 1e-6 * (motor_zzpos_SECMGlobal + motor_zpos_SECMGlobal);
}

void ToStored_SECMScanRecord(const SecmScanRecord& r, uint8_t image[kStoredBytes_SECMScanRecord]) {
  std::memset(image, 0, kStoredBytes_SECMScanRecord);
  const uint8_t m = r.mode;
  std::memcpy(image, r.label, 4);
  image[4] = r.alternate;
  image[5] = m;
  image[6] = ConstantDistance(m) ? r.regulationInput : r.xAxis;
  image[7] = r.operationMode;
  PutReal(image, 8, r.xxOffset);
  PutReal(image, 12, r.yyOffset);
  PutReal(image, 16, r.zzOffset);
  if (In(m, {2, 3, 4, 5, 6, 13, 14, 17})) PutReal(image, 20, r.xSlope);
  if (In(m, {3, 4, 5, 6, 13, 14, 17})) PutReal(image, 24, r.ySlope);
  if (ConstantDistance(m)) {
    PutReal(image, 20, r.distance);
    PutReal(image, 24, r.slopeDistance);
  }
  PutReal(image, 28, r.speed);
  PutReal(image, 32, m == 6 ? r.templateScale : r.sfAmplitude);
  PutReal(image, 36, m == 6 ? r.minIncrement : r.sfFrequency);
  if (m == 1) PutReal(image, 40, r.stopLevel);
  if (In(m, {3, 4, 13})) PutReal(image, 40, r.lineWait);
  if (ConstantDistance(m)) PutReal(image, 40, r.breakValue);
  if (m == 17) PutReal(image, 40, r.trackSetPoint);
  if (In(m, {3, 4, 5, 7, 8, 13, 14, 15, 16, 17})) PutReal(image, 44, r.yIncrement);
  if (ConstantDistance(m)) {
    PutReal(image, 48, r.pullupDistance);
    PutReal(image, 52, r.piezoStepSize);
    PutReal(image, 56, r.measureInterval);
  }
  if (m == 17) {
    PutReal(image, 48, r.trackSlope);
    PutReal(image, 52, r.trackKp);
  }
  PutReal(image, 60, r.xPosition);
  PutReal(image, 64, r.yPosition);
  PutReal(image, 68, r.zPosition);
  PutCard16(image, 72, r.xPoint);
  PutCard16(image, 74, r.yPoint);
  if (In(m, {2, 3, 4, 5, 7, 8, 13, 14, 15, 16, 17})) PutReal(image, 76, r.xIncrement);
  if (m == 7 || m == 8) image[80] = r.collisionPrevention;
}
