// The description of the attached SECM hardware: one 504-byte record, loaded
// from "Murovelde.config" in the configuration's common path, or the
// built-in description of the demonstration instrument. The file is a plain
// little-endian image of the record; the program never writes it.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct SecmHardwareRecord {
  int32_t version;
  int32_t recordLength;
  int32_t controllerVersion;
  int32_t spareCode;
  char name[32];
  double zPiezoRange;
  double zPiezoMinVolts;
  double zPiezoMaxVolts;
  double xyPiezoRange;
  double xyPiezoMinVolts;
  double xyPiezoMaxVolts;
  double xPiezoZeroVolts;
  double yPiezoZeroVolts;
  uint8_t hasZPiezo;
  uint8_t hasXYPiezo;
  uint8_t reserved114[7];
  uint8_t slotNumbers[6];
  uint8_t useLimitPositions;
  int32_t baudRate;
  uint8_t reserved132[4];
  double limitPositions[8];  // start and end of XX, YY, ZZ, FF
  double travel[4];          // XX, YY, ZZ, FF
  double zzIncrement;
  double yyIncrement;
  double xxIncrement;
  double ffIncrement;
  double encoderResolution;
  int32_t direction[4];
  uint8_t boardNumber;
  uint8_t sfScalingMode;
  uint8_t hasXYMotors;
  uint8_t spareFlag1;
  uint8_t hasFocusAxis;
  uint8_t hasJoystick;
  uint8_t hasAutofocus;
  uint8_t reserved295;
  uint8_t hasShearForce;
  uint8_t spareFlag2;
  uint8_t hasSVET;
  uint8_t reserved299[5];
  double sfCalibration[7];
  double zmodCalibration[7];
  double svetCalibration[7];
  uint8_t positionDecimals;
  uint8_t hasLed;
  uint8_t reserved474[2];
  uint8_t servoMode[4];
  double spareReal;
  double sfAmplitudeOffset;
  int16_t xPiezoDirection;
  int16_t yPiezoDirection;
  int16_t zPiezoDirection;
  uint8_t reserved502[2];
};
#pragma pack(pop)
static_assert(sizeof(SecmHardwareRecord) == 504);
static_assert(offsetof(SecmHardwareRecord, baudRate) == 128);
static_assert(offsetof(SecmHardwareRecord, direction) == 272);
static_assert(offsetof(SecmHardwareRecord, sfCalibration) == 304);
static_assert(offsetof(SecmHardwareRecord, servoMode) == 476);
static_assert(offsetof(SecmHardwareRecord, xPiezoDirection) == 496);

inline constexpr int32_t kVersion_SECMHardware = 12;
inline constexpr int32_t kLength_SECMHardware = 504;

extern SecmHardwareRecord HW_SECMGlobal;

// The demonstration instrument.
void SetHardwareDefaults_109(SecmHardwareRecord& record);

// How an image of the file checked out.
enum class HardwareImage : uint8_t { Good, Short, WrongVersion, WrongLength };
// Checks and completes `bytes` as a record image; anything but Good leaves
// the defaults in `record`.
HardwareImage Decode_SECMHardware(const uint8_t* bytes, std::size_t count, SecmHardwareRecord& record);

// Fills HW_SECMGlobal: the defaults in demonstration mode, else the file.
// FALSE when the file cannot be read or fails a check; then the record holds
// the defaults and demonstration mode is on, whatever went wrong, so that the
// hardware never runs on a description it was not given.
bool LoadSECMHardware_SECMGlobal();

bool ShearforceActive_SECMGlobal();
