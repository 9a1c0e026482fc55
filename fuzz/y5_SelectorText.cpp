// Feeds arbitrary bytes to the probe selector box's identity check, as the
// box's EEPROM or the switch file would give them (at most 128 characters,
// ending at the first zero), on a single board and on a rack.
#include "y5/Y5Selector.h"
#include "y5/Y5Types.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[129] = {};
  std::memcpy(text, data, std::min<size_t>(size, 128));
  IsYmp5N_Y5Base = size % 2 != 0;
  State_Y5Types.ActiveBoard = static_cast<uint8_t>(size % 8);
  int32_t blocks = -1;
  int32_t probes = -1;
  char error[128] = {};
  if (ParseEEPROM_Y5Selector(StrRef::FromC(text), blocks, probes, error)) {
    if (blocks < 1 || probes < 0 || probes > 16) __builtin_trap();
  } else if (error[0] == 0) {
    __builtin_trap();
  }
  return 0;
}
