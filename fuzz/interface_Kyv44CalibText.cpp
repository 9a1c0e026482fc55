// Any bytes as a KYV44 calibration text file read into the device
// information, with and without its identity lines. The block's texts must
// stay terminated inside their fields; what is loaded is written out again
// and read back, keeping its device serial number.
#include "interface/Kyv44Interface.h"
#include "interface/Kyv44Tools.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    InitModule_Kyv44Interface();
    InitModule_Kyv44Tools();
    return true;
  }();
  (void)started;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const bool identity : {false, true}) {
    InitDeviceInformation_Kyv44Tools(0, 1, "");
    ErrorMessage_Kyv44Tools[0] = '\0';
    int32_t missing = 0;
    const bool loaded = ParseCalibText_Kyv44Tools(text, identity, missing);
    const Kyv44DeviceInformation& d = DeviceInformation_Kyv44Tools;
    if (std::memchr(d.deviceSerial, 0, sizeof d.deviceSerial) == nullptr) __builtin_trap();
    if (std::memchr(d.description, 0, sizeof d.description) == nullptr) __builtin_trap();
    if (std::memchr(d.eepromVersion, 0, sizeof d.eepromVersion) == nullptr) __builtin_trap();
    if (d.unitSerial[0] > 32) __builtin_trap();
    if (std::memchr(ErrorMessage_Kyv44Tools, 0, sizeof ErrorMessage_Kyv44Tools) == nullptr) __builtin_trap();
    if (missing < 0) __builtin_trap();
    if (!loaded) continue;
    const Kyv44DeviceInformation before = d;
    int32_t again = 0;
    // Numbers beyond the written form (infinities) may not read back; texts must.
    if (!ParseCalibText_Kyv44Tools(CalibText_Kyv44Tools(true), true, again)) continue;
    if (std::memcmp(before.deviceSerial, d.deviceSerial, sizeof d.deviceSerial) != 0) __builtin_trap();
  }
  return 0;
}
