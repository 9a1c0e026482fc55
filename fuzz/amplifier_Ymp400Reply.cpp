// Feeds arbitrary bytes, line by line, to the YMP400's reply parser, with a
// command queue that refuses every other line (a busy unit's settings are
// queued again), and splits each line on its own as well.
#include "amplifier/Ymp400Reply.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  static int32_t calls = 0;
  Hooks_Ymp400Reply hooks;
  hooks.queue = [](StrRef) { return (++calls & 1) != 0; };
  InstallHooks_Ymp400Reply(hooks);
  ActiveState_Ymp400 = Ymp400State{};
  InitComm_Ymp400Reply();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // The link hands out lines of at most 63 characters.
    const std::string line(text.substr(start, std::min<size_t>(end - start, kLine_Ymp400 - 1)));
    char command[kLine_Ymp400] = {};
    char parameter[kLine_Ymp400] = {};
    ExtractCommandAndParameter_Ymp400Reply(StrRef(std::string_view(line)), command, parameter);
    HandleInput_Ymp400Reply(StrRef(std::string_view(line)));
    char next[kLine_Ymp400] = {};
    NextCommandWhenEmpty_Ymp400Reply(true, (line.size() & 1) != 0, next);
    AdvanceInquiry_Ymp400Reply();
    start = end + 1;
  }
  return 0;
}
