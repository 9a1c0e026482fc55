// Feeds arbitrary name descriptors to the automatic-name expander: it must
// answer with a name or a reason that fits its 255 characters, never read past
// the descriptor's last index, and name files only with what a file name may
// hold (no folder separator from a term's value).
#include "datafile/FileIOHooks.h"
#include "datafile/FileIONames.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
DateTime_FileIO Fixed() { return {2026, 12, 5, 14, 3, 59}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 300) return 0;
  NeighbourHooks_FileIO hooks{};
  hooks.now = Fixed;
  InstallNeighbourHooks_FileIO(hooks);
  const int32_t count = data[0];
  const bool allowName = (data[1] & 1) != 0;
  const auto length = static_cast<int32_t>(size - 2);
  // Exactly the bytes given, without a terminating NUL unless one was fed.
  auto chars = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  std::memcpy(chars.get(), data + 2, static_cast<size_t>(length));
  const StrRef descriptor(chars.get(), length - 1);
  char name[256];
  std::memset(name, 'x', sizeof name);
  bool counterUsed = false, tooLong = false;
  const bool ok = GetAutoName_FileIO(name, "user:/x", descriptor, count, allowName, counterUsed, tooLong);
  if (std::memchr(name, '\0', sizeof name) == nullptr) std::abort();
  if (ok && std::strlen(name) > 128) std::abort();
  if (ok && std::strchr(name, '/') != nullptr) std::abort();
  return 0;
}
