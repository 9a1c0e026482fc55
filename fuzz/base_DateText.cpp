// Feeds arbitrary text to the date and time readers. The text sits in a heap
// array of exactly its length without a NUL, so AddressSanitizer catches any
// read past HIGH; the value read is written back by the date and time writers
// into an exactly-sized array, which catches writes past its end.
#include "base/RealTime.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 256) return 0;
  const uint8_t shape = data[0];
  const auto length = static_cast<int32_t>(size - 1);
  auto chars = std::make_unique<char[]>(size - 1);
  std::memcpy(chars.get(), data + 1, size - 1);
  const StrRef text(chars.get(), length - 1);

  const double x = (shape & 1) ? FromTime_RealTime(text) : FromDate_RealTime(text);
  if (!std::isfinite(x)) std::abort();

  const int32_t outSize = shape % 40 + 1;
  auto out = std::make_unique<char[]>(static_cast<std::size_t>(outSize));
  const StrVar written(out.get(), outSize - 1);
  ToDate_RealTime(x, written, (shape & 2) != 0, (shape & 4) != 0);
  ToAltDate_RealTime(x, written, (shape & 2) != 0, (shape & 4) != 0);
  ToTime_RealTime(x, written, (shape & 4) != 0);
  return 0;
}
