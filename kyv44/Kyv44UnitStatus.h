// What the driver knows of one unit: its signature (timer unit, where the
// device information lies in the EEPROM, versions), the device information it
// decoded from the EEPROM (serial numbers, place in its device, FIFO sizes,
// calibration), the unit status code that says whether all that is valid, the
// two service flags sent with every transfer-size block, and the acquisition
// set-up (sequence entries, control register) the commands send.
#pragma once

#include "kyv44/Kyv44Types.h"

#include <cstdint>

// Unit status codes: a numbering of their own.
namespace Kyv44UnitCode {
constexpr int32_t Ready = 0;
constexpr int32_t SignatureReadFailed = 1;
constexpr int32_t NoMagic = 2;
constexpr int32_t DeviceInformationReadFailed = 3;
// 4..18: the device-information checks, in the order they run.
}  // namespace Kyv44UnitCode

struct Kyv44UnitStatus {
  int32_t timerUnit = 0;
  int32_t deviceInformationLocation = 0;
  int32_t deviceInformationLength = 0;
  int32_t firmwareVersion = 0;
  int32_t logicVersion = 0;
  char unitSerialNumber[16] = {};
  char deviceSerialNumber[32] = {};
  char description[32] = {};
  int32_t model = 0;
  int32_t unitCount = 0;
  int32_t unitIndex = 0;
  int32_t inputFifoSize = 0;
  int32_t outputFifoSize = 0;
  int32_t sequenceCounterDelay = 0;
  double inputScale[9] = {};
  double inputOffset[9] = {};
  double outputScale[5] = {};
  double outputOffset[5] = {};
  int32_t unitStatus = 0;
  bool unlock = false;
  bool portEEnable = false;
  int32_t inputFrameSamples = 0;
  int32_t outputFrameSamples = 0;
  int32_t inputFifoFrames = 0;
  int32_t outputFifoFrames = 0;
  int32_t frameInterval = 0;
  int32_t controlRegister = 0;
  int32_t sequenceEntries[KYV44_MAXIMUM_SEQUENCE_COUNT] = {};

  void Reset();
  void EEPROMSetDefaultState();
  // 0, or 2 when the magic is missing (nothing is set then).
  int32_t SignatureReadDecode(const uint8_t* block, int32_t size);
  // 0, or the unit status code of the first failing check.
  int32_t EEPROMDecode(const uint8_t* block, int32_t size);
  // 0, 2, 27, 28 or 31; nothing changes on failure.
  Kyv44StatusCode SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1,
                                   const int32_t* input_slot_2, const int32_t* output_slot_1,
                                   const int32_t* output_slot_2, int32_t sampling_interval,
                                   int32_t trigger_mode);
  // The 35 bytes of the recording settings for w write and r read frames.
  void AcquisitionSettings(uint8_t* out, int32_t write_frames, int32_t read_frames) const;
};

// Little-endian field access for the blocks.
inline uint16_t GetU16_Kyv44(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32_Kyv44(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU16_Kyv44(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32_Kyv44(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
