// Any bytes as the switch file that sets the slave's ADC delay: the module
// starts with a delay it can use, whatever the file holds.
#include "interface/Kyv44InterfaceState.h"

#include "base/IOBase.h"
#include "fuzz/FuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzFolder folder("qb-fuzz-kyv44");
  if (folder.path.empty()) return 0;
  SetDirectory_IOBase(StrRef(folder.path));
  const std::string path = folder.path + "Kyv44AdcDelaySlave.On";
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
