// Feeds arbitrary bytes to the readers of the single-trace imports: the first
// byte gives the trace's point count (0 to 255), the rest is the file, held
// in a heap array of exactly its length; the wave reader reads the same bytes
// as a file in memory (memfd, reached by its /proc path). A reading either
// fills exactly that many samples or fails with one of its messages; the
// sanitizers watch that nothing is read or written past either array.
#include "replay/TreeProcsIgor.h"
#include "replay/TreeProcsOps.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Expect(bool read, const std::vector<float>& values, const std::string& error, int32_t points) {
  if (read) {
    Check(static_cast<int32_t>(values.size()) == points);
    return;
  }
  Check(error == "File has fewer points than Trace" || error.rfind("Conversion error in line ", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t points = data[0];
  const size_t length = size - 1;
  auto copy = std::make_unique<char[]>(length == 0 ? 1 : length);
  std::memcpy(copy.get(), data + 1, length);
  const std::string_view bytes(copy.get(), length);
  std::vector<float> values;
  std::string error;
  Expect(ParseAsciiTrace_TreeProcs(bytes, points, values, error), values, error, points);
  values.clear();
  error.clear();
  Expect(ParseBinaryTrace_TreeProcs(bytes, points, values, error), values, error, points);

  static const int fd = memfd_create("qb_trace_wave", 0);
  static const std::string name = "/proc/self/fd/" + std::to_string(fd);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, length, 0) != static_cast<ssize_t>(length)) return 0;
  values.clear();
  error.clear();
  bool alwaysAlert = false;
  if (ReadWaveTrace_TreeProcs(StrRef(std::string_view(name)), points, values, error, alwaysAlert)) {
    Check(static_cast<int32_t>(values.size()) == points);
  } else {
    Check(!error.empty() && values.size() == static_cast<size_t>(points));
  }
  return 0;
}
