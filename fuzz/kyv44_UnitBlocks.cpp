// Any bytes as the blocks a unit answers with: the signature, the EEPROM
// device information and, from the same bytes, an acquisition set-up. The
// decoded texts must stay terminated inside their fields.
#include "kyv44/Kyv44UnitStatus.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t block[512] = {};
  if (size > 0) std::memcpy(block, data, size < sizeof block ? size : sizeof block);
  Kyv44UnitStatus status;
  status.Reset();
  status.SignatureReadDecode(block, 12);
  const int32_t code = status.EEPROMDecode(block, 512);
  if (code < 0 || code > 18) __builtin_trap();
  if (std::memchr(status.unitSerialNumber, 0, sizeof status.unitSerialNumber) == nullptr) __builtin_trap();
  if (std::memchr(status.deviceSerialNumber, 0, sizeof status.deviceSerialNumber) == nullptr) __builtin_trap();
  if (std::memchr(status.description, 0, sizeof status.description) == nullptr) __builtin_trap();
  int32_t codes[4][8];
  for (int s = 0; s < 4; ++s) {
    for (int i = 0; i < 8; ++i) codes[s][i] = static_cast<int8_t>(block[16 + 8 * s + i]) % 13;
  }
  const Kyv44StatusCode setup = status.SetupAcquisition(block[0] % 10, codes[0], codes[1], codes[2], codes[3],
                                                        block[1], block[2] % 3);
  if (setup == 0) {
    if (status.inputFrameSamples > 16 || status.outputFrameSamples > 16) __builtin_trap();
    uint8_t settings[35];
    status.AcquisitionSettings(settings, block[3], block[4]);
  }
  return 0;
}
