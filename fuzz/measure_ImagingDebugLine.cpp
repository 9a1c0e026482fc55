// The first line of the switch file "ImagingDebug.On" as photometry reads
// it (the first byte says whether the file exists): any text gives a debug
// level from 0 to 3, 0 only without the file.
#include "measure/ImagingLink.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool exists = (data[0] & 1) != 0;
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const uint8_t level = DebugLevelOf_Photometry(exists, line);
  if (level > 3 || (level == 0) == exists) std::abort();
  return 0;
}
