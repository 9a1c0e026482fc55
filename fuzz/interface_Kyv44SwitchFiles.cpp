// Any bytes as the switch file that sets the slave's ADC delay: the module
// starts with a delay it can use, whatever the file holds.
#include "interface/Kyv44InterfaceState.h"

#include "base/IOBase.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A folder of its own, removed when the run ends.
  static const struct Folder {
    std::string path;
    Folder() {
      char pattern[] = "/tmp/fuzz_kyv44_XXXXXX";
      const char* made = mkdtemp(pattern);
      path = made != nullptr ? made : "";
    }
    ~Folder() {
      if (!path.empty()) rmdir(path.c_str());
    }
  } folder;
  if (folder.path.empty()) return 0;
  SetDirectory_IOBase(StrRef(folder.path));
  const std::string path = folder.path + "/Kyv44AdcDelaySlave.On";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  InitModule_Kyv44Interface();
  const int32_t delay = kyv44_Kyv44Interface.configuredDelay;
  if (delay < 0 || delay > 1000) __builtin_trap();
  std::remove(path.c_str());
  return 0;
}
