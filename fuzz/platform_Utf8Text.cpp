// Text from other programs (the X clipboard, file names) arrives as UTF-8 of
// any quality. Turning it into Mac OS Roman must never read past the bytes,
// never make the text longer, and keep every Mac OS Roman text the same over
// a round trip through UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/MacRoman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string roman = Utf8ToMacRoman(bytes);
  if (roman.size() > bytes.size()) abort();
  if (Utf8ToMacRoman(MacRomanToUtf8(bytes)) != bytes) abort();
  return 0;
}
