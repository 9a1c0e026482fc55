// Any bytes as the settings file that batch control reads its channel from
// (the file's header, then the batch keys and the checksum). Whatever the
// bytes, the record's platform field is given back, the path stays
// terminated, and a file only counts when it names a batch channel.
#include "base/IOBase.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "settings/SetupFile.h"
#include "settings/TextFile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

void Silent(StrRef, bool) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path startFolder = std::filesystem::current_path();
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qb-fuzz-batch-" + std::to_string(getpid()) + ".set")).string();
  static const SettingsRecord kDefaults = [] {
    InstallNotebook_TextFile(Silent);
    InitSettings_SetupProcs(false);
    std::error_code ignored;
    std::filesystem::current_path(startFolder, ignored);
    return Settings_Setup;
  }();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;

  Settings_Setup = kDefaults;
  Settings_Setup.FileOS = static_cast<int8_t>(size & 3);
  const int8_t fileOS = Settings_Setup.FileOS;
  const bool read = ReadBatchPath_SetupFile(StrRef(std::string_view(path)));
  if (Settings_Setup.FileOS != fileOS) std::abort();
  if (std::memchr(Settings_Setup.BatchCommPath, 0, sizeof Settings_Setup.BatchCommPath) == nullptr) std::abort();
  if (read && Settings_Setup.BatchCommKind == 0) std::abort();
  std::remove(path.c_str());
  return 0;
}
