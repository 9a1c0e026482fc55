// Feeds arbitrary bytes to the help-file reader. The first byte picks
// combined-names mode and which addresses name an item; the rest is the file.
// Every entry found must lie inside the text, and reading never yields more
// than the entry limit.
#include "dialog/HelpDialog.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

uint8_t acceptMask = 0;

bool Accept(const std::vector<char>& text, const HelpLine_HelpDialog& line) {
  return ((uint8_t(text[std::size_t(line.address)]) ^ acceptMask) & 1) != 0;
}

bool Inside(const std::vector<char>& text, int32_t offset, int32_t length) {
  return offset >= 0 && length >= 0 && std::size_t(offset) + std::size_t(length) <= text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const bool combined = (data[0] & 1) != 0;
  acceptMask = uint8_t(data[0] >> 1);
  std::vector<char> text(data + 1, data + size);
  HelpFile_HelpDialog file;
  bool tooMany = false;
  Parse_HelpDialog(text, combined, combined ? 920 : 900, Accept, file, tooMany);
  if (file.lines.size() > std::size_t(kMaxEntries_HelpDialog)) std::abort();
  for (const HelpLine_HelpDialog& line : file.lines) {
    if (!Inside(text, line.address, line.addressLength) || !Inside(text, line.title, line.titleLength) ||
        !Inside(text, line.text, line.textLength) || line.addressLength == 0)
      std::abort();
  }
  return 0;
}
