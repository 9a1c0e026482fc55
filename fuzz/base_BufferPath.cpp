// Feeds arbitrary path texts to the buffer tree: lookup, create, enter and
// rename must answer a buffer or NIL, never read past the text, and leave the
// tree whole (every buffer found again by its own full path).
#include "base/Buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 512) return 0;
  // A small heap keeps each run cheap under the sanitizers.
  DefBufferHeap_Buffer = 512;
  DefBufferHeapMin_Buffer = 64;
  DefAllocHeapMin_Buffer = 64;
  InitModule_Buffer();
  Create_Buffer("/D", BufferOrganization::Directory);
  Create_Buffer("/D/E", BufferOrganization::Directory);
  Create_Buffer("/D/T", BufferOrganization::Text);
  const auto length = static_cast<int32_t>(size - 1);
  auto chars = std::make_unique<char[]>(size);
  std::memcpy(chars.get(), data + 1, size - 1);
  const StrRef path(chars.get(), length - 1);
  const auto organization = static_cast<BufferOrganization>(data[0] % 4);
  BufferHandle b = nullptr;
  switch (data[0] / 4 % 4) {
    case 0: b = Lookup_Buffer(path); break;
    case 1: b = Create_Buffer(path, organization); break;
    case 2: b = Enter_Buffer(path, organization); break;
    case 3: b = Rename_Buffer(Lookup_Buffer(data[0] & 0x40 ? "/D/E" : "/D/T"), path); break;
  }
  if (b) {
    char fullPath[512];
    GetSpec_Buffer(b, fullPath);
    if (Lookup_Buffer(fullPath) != b) std::abort();
  }
  Shutdown_Buffer();
  return 0;
}
