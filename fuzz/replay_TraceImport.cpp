// Feeds arbitrary bytes to the readers of the single-trace imports: the first
// byte gives the trace's point count (0 to 255), the rest is the file, held
// in a heap array of exactly its length. A reading either fills exactly that
// many samples or fails with one of its messages; the sanitizers watch that
// nothing is read or written past either array.
#include "replay/TreeProcsOps.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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
  return 0;
}
