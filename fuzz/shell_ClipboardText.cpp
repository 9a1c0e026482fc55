// Feeds arbitrary bytes as clipboard text to the line splitter of the paste
// buffer. No byte other than a line end is lost or invented, no line exceeds
// the line limit, and joining the lines again as the clipboard text puts
// them gives the same lines back.
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "shell/ScrapUtil.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  SplitLines_ScrapUtil(text, lines);
  if (lines.empty()) abort();
  std::string kept;
  for (const std::string& line : lines) {
    if (int32_t(line.size()) > kMaxLine_ScrapUtil) abort();
    kept += line;
  }
  std::string expected;
  for (char c : text)
    if (c != '\r' && c != '\n') expected.push_back(c);
  if (kept != expected) abort();

  if (text.find('\0') != std::string_view::npos) return 0;
  static const bool heapReady = (InitModule_Buffer(), true);
  (void)heapReady;
  TextBuffer buffer = Create_Buffer("/FuzzPaste", BufferOrganization::Text);
  for (const std::string& line : lines) AppendChars_BufferText(buffer, line.data(), int32_t(line.size()));
  std::vector<std::string> again;
  SplitLines_ScrapUtil(JoinLines_ScrapUtil(buffer), again);
  // A buffer without records is put as one NUL byte, which reads as one line.
  if (lines.size() == 1 && lines[0].empty()) return 0;
  if (again != lines) abort();
  return 0;
}
