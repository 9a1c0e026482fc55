// Any bytes as a unit's 512-byte device-information block: the checks must
// name a field or accept it, and an accepted block's calibration text loads
// back into the same serial number.
#include "interface/Kyv44Interface.h"
#include "interface/Kyv44Tools.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    InitModule_Kyv44Interface();
    InitModule_Kyv44Tools();
    return true;
  }();
  (void)started;
  uint8_t bytes[512] = {};
  if (size > 0) std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  Kyv44DeviceInformation block;
  DecodeDeviceInformation_Kyv44Tools(bytes, block);
  char field[80];
  if (!ValidateDeviceInformation_Kyv44Tools(block, field)) {
    if (field[0] == '\0') __builtin_trap();
    return 0;
  }
  if (field[0] != '\0') __builtin_trap();
  DeviceInformation_Kyv44Tools = block;
  char serial[16];
  GetUnitSerialNumber_Kyv44Tools(serial);
  int32_t missing = 0;
  // Calibration numbers that are not finite may not read back; the serial must.
  ParseCalibText_Kyv44Tools(CalibText_Kyv44Tools(true), true, missing);
  char again[16];
  GetUnitSerialNumber_Kyv44Tools(again);
  if (std::strcmp(serial, again) != 0) __builtin_trap();
  return 0;
}
