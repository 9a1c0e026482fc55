// Any bytes as a mount table: every mount point found must be matched
// against the unit volume prefixes without reading beyond it.
#include "kyv44/Kyv44MountTable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& path : ParseMountTable_Kyv44(text)) {
    if (path.empty()) __builtin_trap();
    MatchesVolumePrefix_Kyv44(path, "/media/*/VEXA KYV44");
    MatchesVolumePrefix_Kyv44(path, "/Volumes/VEXA KYV44");
    IsUnitVolume_Kyv44(path);
  }
  return 0;
}
