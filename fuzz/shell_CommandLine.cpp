// The command line comes from whatever the user or a file manager passed:
// finding a key in it must stay inside every array and hand back a token that
// really is part of the line.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/Strings.h"
#include "shell/MacEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // First line: the key; the rest: the command line.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string key(input.substr(0, newline == std::string_view::npos ? 0 : newline));
  const std::string_view line = newline == std::string_view::npos ? input : input.substr(newline + 1);
  std::memset(CommandLine_MacEnv, 0, sizeof CommandLine_MacEnv);
  if (!line.empty()) std::memcpy(CommandLine_MacEnv, line.data(), std::min(line.size(), sizeof CommandLine_MacEnv - 1));
  char out[64];
  std::memset(out, '#', sizeof out);
  const bool found = GetFromCommandLine_MacEnv(out, StrRef(key.data(), int32_t(key.size()) - 1));
  if (found) {
    const std::size_t n = std::strlen(out);  // must end inside the array
    if (n >= sizeof out) std::abort();
    if (std::strstr(CommandLine_MacEnv, std::string(out, n).c_str()) == nullptr) std::abort();
  }
  return 0;
}
