// Feeds arbitrary bytes, line by line, to the emulated YMP400 as command
// lines, with the front panel turned by every third line; a reply is never
// an empty line (the link would drop it).
#include "hardware/Ymp400Emu.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  Ymp400Emu unit;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  int32_t n = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (++n % 3 == 0) {
      const size_t blank = line.find(' ');
      if (blank != std::string_view::npos) Panel_Ymp400Emu(unit, line.substr(0, blank), line.substr(blank + 1));
    }
    for (const std::string& reply : Command_Ymp400Emu(unit, line)) {
      if (reply.empty()) __builtin_trap();
    }
    start = end + 1;
  }
  return 0;
}
