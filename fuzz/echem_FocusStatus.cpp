// Feeds arbitrary bytes, line by line, to the focus-lock unit's answer
// readers: the status line and the number after "X=".
#include "echem/SECMAutoFocus.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Answers are at most 255 characters.
    const std::string line(text.substr(start, std::min<size_t>(end - start, 255)));
    const StrRef answer(std::string_view{line});
    const SecmFocusStatus st = ParseStatus_SECMAutoFocus(answer);
    if (std::strlen(st.state) > 8) __builtin_trap();
    double value = 0.0;
    AfterX_SECMAutoFocus(answer, value);
    start = end + 1;
  }
  return 0;
}
