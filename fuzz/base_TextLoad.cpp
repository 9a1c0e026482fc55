// Feeds arbitrary bytes as a text file to Text_Load and to ReadLine_IOBytes.
// The file lives in memory (memfd) and is reached by its /proc path, so the
// whole road through the file funnel is taken. Records never exceed the line
// limit, lines never exceed the count asked for, and no byte is read twice.
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/IOBytes.h"
#include "base/Load.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static const int fd = memfd_create("qb_text", 0);
  static const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const int32_t maxLine = 2 + data[0] % 64;
  const bool wrap = data[0] & 0x80;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;

  static const bool heapReady = (InitModule_Buffer(), true);
  (void)heapReady;
  TextBuffer text = Create_Buffer("/Fuzz", BufferOrganization::Text);
  if (Text_Load(StrRef(name), nullptr, text, maxLine, wrap) != 0) abort();
  const int32_t limit = wrap ? maxLine / 2 - 1 : maxLine - 1;
  for (int32_t n = 1; n <= RecordCount_BufferText(text); ++n) {
    if (RecordLength_BufferText(text, n) > std::max(limit, 1)) abort();
  }
  Delete_Buffer(text);

  ByteFile file;
  if (!Open_IOBytes(StrRef(name), nullptr, 1, file)) abort();
  char line[80];
  int64_t seen = 0;
  for (int32_t count = maxLine; ReadLine_IOBytes(file, count, StrVar(line, maxLine)); count = maxLine) {
    if (count > maxLine) abort();
    seen += count;
  }
  if (seen > static_cast<int64_t>(size - 1)) abort();
  return 0;
}
