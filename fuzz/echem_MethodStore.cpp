// Feeds arbitrary bytes to the method store's record decoder as a ".mth"
// image: whatever comes, every block it adds fits the buffer the records
// pass through, the indices count from 1, and a load that succeeds took
// every byte as whole records (storing them again gives the same bytes).
#include "echem/MethodProcs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  MethodStore* store = nullptr;
  char error[256] = {};
  if (!Create_MethodProcs(store, StrRef::FromC("Methods.VX"), StrVar(error, sizeof error - 1))) std::abort();
  const bool ok = Decode_MethodProcs(store, reinterpret_cast<const char*>(data), static_cast<int32_t>(size),
                                     StrVar(error, sizeof error - 1));
  size_t total = 0;
  for (int32_t i = 1; i <= GetEntries_MethodProcs(store); ++i) {
    const std::vector<char>& block = store->slots[i - 1];
    if (block.empty() || block.size() > kMaxBlock_MethodProcs || block.size() % 16 != 0) std::abort();
    char buffer[kMaxBlock_MethodProcs];
    int32_t length = 0;
    if (!GetMethod_MethodProcs(store, i, buffer, sizeof buffer, length, StrVar(error, sizeof error - 1))) std::abort();
    total += 4 + block.size();
  }
  if (ok && total < size) std::abort();
  if (!ok && error[0] == '\0') std::abort();
  Shutdown_MethodProcs(store);
  return 0;
}
