// Feeds arbitrary text to the file-name rules: checks, splitting, extensions,
// the colon form and the extension to a full path. The name sits in a heap
// array of exactly its length without a NUL, and every result goes into an
// exactly-sized heap array, so AddressSanitizer catches any read or write
// past either.
#include "base/IOBase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Out {
  explicit Out(int32_t size) : chars(std::make_unique<char[]>(static_cast<std::size_t>(size))), high(size - 1) {
    chars[0] = '\0';
  }
  StrVar var() { return StrVar(chars.get(), high); }
  std::unique_ptr<char[]> chars;
  int32_t high;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 600) return 0;
  static const bool ready = (Initialize_IOBase(), true);
  (void)ready;
  const int32_t outSize = data[0] % 300 + 1;
  const auto length = static_cast<int32_t>(size - 1);
  auto chars = std::make_unique<char[]>(size - 1);
  std::memcpy(chars.get(), data + 1, size - 1);
  const StrRef name(chars.get(), length - 1);

  Out a(outSize), b(outSize);
  CheckName_IOBase(name, a.var());
  const int32_t at = ExtractNameFromPath_IOBase(name, a.var());
  if (at < -1 || at > length) std::abort();
  ExtractPathAndName_IOBase(name, a.var(), b.var());
  ExtractPath_IOBase(name, a.var());
  ExtractExtensionFromName_IOBase(name, a.var());
  ExtensionType_IOBase(name, StrRef(chars.get(), length / 2 - 1), (data[0] & 1) != 0);
  ExtendFileName_IOBase(name, a.var());
  Str255 platformName;
  ExtendToOS_FileName_IOBase(name, platformName);

  // The procedures that work in place get a copy of exactly the name's size.
  auto copy = std::make_unique<char[]>(size - 1);
  std::memcpy(copy.get(), data + 1, size - 1);
  const StrVar inPlace(copy.get(), length - 1);
  bool changed = false;
  ReplaceColonBySlash_IOBase(inPlace, changed);
  StripExtension_IOBase(inPlace);
  return 0;
}
