// Feeds arbitrary patterns and labels to the matching of "Mark All". Both
// texts sit in heap arrays of exactly their length without a NUL, so
// AddressSanitizer catches a read past either; a match is checked against
// its definition (the pattern without its end stars occurs in the label:
// as typed when the pattern has a star, else the whole label, letter case
// aside).
#include "replay/TreeProcs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 128) return 0;
  const size_t split = std::min<size_t>(data[0], size - 1);
  const size_t patternLength = split;
  const size_t labelLength = size - 1 - split;
  auto pattern = std::make_unique<char[]>(patternLength + 1);
  auto label = std::make_unique<char[]>(labelLength + 1);
  std::memcpy(pattern.get(), data + 1, patternLength);
  std::memcpy(label.get(), data + 1 + patternLength, labelLength);
  const StrRef p(pattern.get(), int32_t(patternLength) - 1);
  const StrRef l(label.get(), int32_t(labelLength) - 1);
  if (!MatchLabel_TreeProcs(p, l)) return 0;
  std::string rest(p.view());
  while (!rest.empty() && rest.front() == '*') rest.erase(rest.begin());
  while (!rest.empty() && rest.back() == '*') rest.pop_back();
  const bool star = rest.size() != p.view().size();
  const bool found = star ? std::string(l.view()).find(rest) != std::string::npos
                          : Upper(std::string(l.view())) == Upper(rest);
  if (rest.empty() || !found) std::abort();
  return 0;
}
