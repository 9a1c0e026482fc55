/*
 * Fills the global hardware record HW_SECMGlobal, either with the built-in demonstration
 * description or from a 504-byte file image. LoadSECMHardware_SECMGlobal opens the file in the
 * settings' common path, reads at most one record's worth of bytes and hands them to
 * Decode_SECMHardware. The decoder starts from the defaults, checks the byte count, version and
 * record length, and derives travel and axis flags before it copies the image in. Every failure
 * path alerts, switches demonstration mode on and resets the record through Fail, so a caller
 * finds either a checked record or the demonstration one.
 */
#include "echem/SECMHardware.h"

#include "base/IOBytes.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/SECMGlobal.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cstring>

SecmHardwareRecord HW_SECMGlobal{};

// Zeroes the whole record first, so every field not set here reads 0: the calibrations, the
// reserved bytes, the minimum volts and the piezo directions.
void SetHardwareDefaults_109(SecmHardwareRecord& r) {
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.version = kVersion_SECMHardware;
  r.recordLength = kLength_SECMHardware;
  r.controllerVersion = 6;
  r.spareCode = 15;
  std::strcpy(r.name, "SECM Demo mode");
  r.zPiezoRange = 100.0;
  r.zPiezoMaxVolts = 10.0;
  r.xyPiezoRange = 100.0;
  r.xyPiezoMaxVolts = 10.0;
  r.xPiezoZeroVolts = 1.0;
  r.yPiezoZeroVolts = 1.0;
  r.hasZPiezo = 1;
  r.hasXYPiezo = 1;
  const uint8_t slots[6] = {1, 2, 3, 4, 0, 0};
  std::memcpy(r.slotNumbers, slots, sizeof slots);
  r.baudRate = 38400;
  const double travel[4] = {25000.0, 25000.0, 50000.0, 30000.0};
  for (int i = 0; i < 4; ++i) {
    r.travel[i] = travel[i];
    // Each axis's end limit equals its travel and its start limit stays 0, so the limits agree
    // with the travel: XX runs from 0 to 25000.
    r.limitPositions[2 * i + 1] = travel[i];
  }
  r.zzIncrement = r.yyIncrement = r.xxIncrement = r.ffIncrement = 0.0025;
  r.encoderResolution = 0.0025;
  const int32_t direction[4] = {1, -1, 1, 1};
  std::memcpy(r.direction, direction, sizeof direction);
  r.hasXYMotors = 1;
  r.spareFlag1 = 1;
  r.hasJoystick = 1;
  r.hasShearForce = 1;
  r.spareFlag2 = 1;
  r.hasSVET = 1;
  r.positionDecimals = 2;
  r.hasLed = 1;
  std::fill(std::begin(r.servoMode), std::end(r.servoMode), uint8_t{2});
  r.spareReal = 1.0;
}

HardwareImage Decode_SECMHardware(const uint8_t* bytes, std::size_t count, SecmHardwareRecord& record) {
  SetHardwareDefaults_109(record);
  // Count is the number of bytes actually read; a short image leaves the defaults set just above.
  if (count < sizeof record) return HardwareImage::Short;
  // Checking a local copy means `record` is overwritten only after every check has passed.
  SecmHardwareRecord image;
  std::memcpy(static_cast<void*>(&image), bytes, sizeof image);
  if (image.version != kVersion_SECMHardware) return HardwareImage::WrongVersion;
  if (image.recordLength != kLength_SECMHardware) return HardwareImage::WrongLength;
  if (image.useLimitPositions != 0) {
    // With limit positions in use, travel is derived as end minus start: limits 100 and 25100 give
    // a travel of 25000.
    for (int i = 0; i < 4; ++i) image.travel[i] = image.limitPositions[2 * i + 1] - image.limitPositions[2 * i];
  }
  if (image.hasXYMotors == 0) image.travel[0] = image.travel[1] = 0.0;
  if (image.hasFocusAxis == 0) {
    image.hasAutofocus = 0;
    image.travel[3] = 0.0;
  }
  // Forces a terminator into the name, so a full 32-byte name is still read as a C string.
  image.name[sizeof image.name - 1] = '\0';
  record = image;
  return HardwareImage::Good;
}

namespace {

constexpr char kReadError[] = "Error reading Murovelde Hardware file (Murovelde.config)";

void LengthWarning(int32_t found, int32_t delivered) {
  WriteLine_TermIO("WARNING: Murovelde configuration file of incompatible length: ");
  WriteString_TermIO("Read: ");
  WriteInt_TermIO(found, 10);
  WriteLine_TermIO(" bytes.");
  WriteString_TermIO("Expected: ");
  WriteInt_TermIO(delivered, 10);
  WriteLine_TermIO(" bytes");
}

bool Fail() {
  SECM_Demo_SECMGlobal = true;
  SetHardwareDefaults_109(HW_SECMGlobal);
  return false;
}

}  // namespace

bool LoadSECMHardware_SECMGlobal() {
  if (SECM_Demo_SECMGlobal) {
    SetHardwareDefaults_109(HW_SECMGlobal);
    return true;
  }
  char name[512] = "";
  Assign_Strings(name, Settings_Setup.CommonPath);
  Concat_Strings(name, "Murovelde.config");
  ByteFile file;
  if (!Open_IOBytes(name, nullptr, kRead_FileOpenMode, file)) {
    IOError_Alert(kReadError);
    return Fail();
  }
  uint8_t bytes[kLength_SECMHardware] = {};
  int32_t count = kLength_SECMHardware;
  const bool read = Read_IOBytes(file, count, bytes);
  Close_IOBytes(file);
  if (!read) {
    IOError_Alert(kReadError);
    return Fail();
  }
  const HardwareImage image = Decode_SECMHardware(bytes, static_cast<std::size_t>(count), HW_SECMGlobal);
  switch (image) {
    case HardwareImage::Good: return true;
    case HardwareImage::WrongVersion: OK_Alert("Incompatible version of Murovelde Hardware configuration file!"); break;
    case HardwareImage::WrongLength: {
      OK_Alert("Configuration file of incompatible length!");
      int32_t found = 0;
      // The record-length field sits at byte offset 4, right after the version; it is reported
      // next to the count actually read.
      std::memcpy(&found, bytes + 4, sizeof found);
      LengthWarning(found, count);
      break;
    }
    case HardwareImage::Short: IOError_Alert(kReadError); break;
  }
  return Fail();
}

// Shear force counts as active only when the fifth slot number is set and the shear-force flag is
// on. The defaults have slot 0 there, so demonstration mode reports it off.
bool ShearforceActive_SECMGlobal() { return HW_SECMGlobal.slotNumbers[4] != 0 && HW_SECMGlobal.hasShearForce != 0; }
