// Feeds arbitrary names and patterns to the chooser's name matching: the
// first byte splits the input into name and pattern. Matching never reads
// outside either text, ignores letter case, "*" alone matches every name and
// a name without wildcards matches itself.
#include "shell/FileSelect.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::size_t split = std::size_t(data[0]) % size;
  // Copies of exact size, so a read past the end is caught.
  const std::string name(reinterpret_cast<const char*>(data + 1), split > 0 ? split - 1 : 0);
  const std::string pattern(reinterpret_cast<const char*>(data + 1 + name.size()), size - 1 - name.size());
  if (name.find('\0') != std::string::npos || pattern.find('\0') != std::string::npos) return 0;
  const bool match = FindMatch_FileSelect(StrRef(std::string_view(name)), StrRef(std::string_view(pattern)));
  std::string upper = pattern;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  if (FindMatch_FileSelect(StrRef(std::string_view(name)), StrRef(std::string_view(upper))) != match) abort();
  if (!name.empty() && !FindMatch_FileSelect(StrRef(std::string_view(name)), StrRef::FromC("*"))) abort();
  if (!name.empty() && name.find_first_of("*?") == std::string::npos &&
      !FindMatch_FileSelect(StrRef(std::string_view(name)), StrRef(std::string_view(name))))
    abort();
  return 0;
}
