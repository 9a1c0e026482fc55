// The serial terminal's escape notation over arbitrary text: escaped text to
// bytes, bytes back to escaped text (which must give the same bytes again),
// and the normalisation of a send field, each into buffers of several sizes.
#include "base/Strings.h"
#include "solutions/SerialDialog.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 2048));
  for (int32_t capacity : {1, 2, 5, 64, 1025}) {
    std::string bytes(static_cast<size_t>(capacity), '\0');
    const int32_t n = RemoveEscapedChars_SerialDialog(StrRef(text), bytes.data(), capacity);
    if (n < 0 || n >= capacity || bytes[static_cast<size_t>(n)] != '\0') std::abort();
    std::string escaped(4200, '\0');
    const int32_t m = MakeEscapedString_SerialDialog(std::string_view(bytes.data(), static_cast<size_t>(n)),
                                                     escaped.data(), static_cast<int32_t>(escaped.size()));
    std::string again(1025, '\0');
    const int32_t k = RemoveEscapedChars_SerialDialog(StrRef(std::string_view(escaped.data(), static_cast<size_t>(m))),
                                                      again.data(), 1025);
    // Bytes without NUL come back whole through their escaped form.
    if (std::memchr(bytes.data(), '\0', static_cast<size_t>(n)) == nullptr && n <= 1023 &&
        (k != n || std::memcmp(again.data(), bytes.data(), static_cast<size_t>(n)) != 0))
      std::abort();
  }
  char field[81] = {};
  std::memcpy(field, text.data(), std::min<size_t>(text.size(), 80));
  CheckEscapedChars_SerialDialog(StrVar(field));
  return 0;
}
