// Feeds arbitrary bytes to the SECM hardware description decoder as a file
// image: whatever comes, the record is either the checked image or the
// demonstration defaults, and its name stays a terminated text.
#include "echem/SECMHardware.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  SecmHardwareRecord record;
  const HardwareImage result = Decode_SECMHardware(data, size, record);
  if (std::memchr(record.name, '\0', sizeof record.name) == nullptr) std::abort();
  if (result != HardwareImage::Good && record.version != kVersion_SECMHardware) std::abort();
  if (record.hasFocusAxis == 0 && record.hasAutofocus != 0) std::abort();
  return 0;
}
