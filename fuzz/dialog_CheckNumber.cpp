// Feeds arbitrary bytes to the typed-number check of dialog fields. The first
// byte picks limits, factor and integer or real syntax; the rest is the text,
// in a heap array of exactly its length without a NUL. A number that is
// accepted must lie within the limits, and a refused one must leave the
// result untouched.
#include "dialog/ModDialogUt.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint8_t shape = data[0];
  const bool real = (shape & 1) != 0;
  const bool limited = (shape & 2) != 0;
  const double factors[] = {1, 1000, 1e-3, 0.5};
  const double factor = factors[(shape >> 2) & 3];
  const double min = limited ? -10.0 : 0.0;
  const double max = limited ? 10.0 : 0.0;
  const size_t n = size - 1;
  auto text = std::make_unique<char[]>(n + 1);
  if (n > 0) std::memcpy(text.get(), data + 1, n);
  const StrRef ref(text.get(), int32_t(n) - 1);
  const double sentinel = 12345.0;
  double result = sentinel;
  const bool ok = CheckNumber_ModDialogUt(ref, min, max, factor, result, real, false);
  if (!ok && result != sentinel) std::abort();
  if (ok && limited && !(result >= min && result <= max)) std::abort();
  return 0;
}
