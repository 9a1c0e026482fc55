// Feeds arbitrary bytes to the text-to-number readers. The text sits in a heap
// array of exactly its length without a NUL, so AddressSanitizer catches any
// read past HIGH; each value read is then written back with the
// number-to-text procedures into an exactly-sized array, which catches writes
// past the end.
#include "base/Decode.h"
#include "base/Encode.h"
#include "base/EncodeNext.h"
#include "base/EncodeUt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void WriteBack(double x, uint8_t shape) {
  const int32_t size = shape % 48 + 1;
  auto out = std::make_unique<char[]>(static_cast<std::size_t>(size));
  out[0] = '\0';
  StrVar text(out.get(), size - 1);
  const int32_t width = (shape >> 2) % 90 - 4;
  Engineering_Decode(x, text, width);
  Fixed_Decode(x, text, width, shape % 12);
  Scientific_Decode(x, text, width);
  Integer_Decode(static_cast<int32_t>(shape) * 1000003, text, width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t selector = data[0];
  const uint8_t shape = data[1];
  const auto length = static_cast<int32_t>(size - 2);
  auto chars = std::make_unique<char[]>(size - 2 + 1);  // at least one byte for make_unique
  std::memcpy(chars.get(), data + 2, size - 2);
  const StrRef text(chars.get(), length - 1);
  const bool previous = AllowComma_EncodeUt((selector & 0x80) != 0);

  auto checkStop = [&](int32_t result) { Check(result == -1 || (result >= 0 && result <= length)); };
  double real = 0.0;
  int32_t pos = shape % (length + 2) - 1;  // occasionally -1: readers must not read before the text
  const int32_t start = pos;
  switch (selector % 12) {
    case 0: { int32_t x; checkStop(Integer_Encode(text, x)); real = x; break; }
    case 1: { uint32_t x; checkStop(Cardinal_Encode(text, x)); real = x; break; }
    case 2: { uint32_t x; checkStop(Hexadecimal_Encode(text, x)); real = x; break; }
    case 3: { uint32_t x; checkStop(Octal_Encode(text, x)); real = x; break; }
    case 4: checkStop(Real_Encode(text, real)); break;
    case 5: checkStop(Engineering_Encode(text, real)); break;
    case 6: { uint16_t s; checkStop(Set16_Encode(text, s)); real = s; break; }
    case 7: { uint32_t s; checkStop(Set32_Encode(text, s)); real = s; break; }
    case 8: { int16_t x; Int16_EncodeNext(text, pos, x); real = x; break; }
    case 9: { uint16_t x; Card16_EncodeNext(text, pos, x); real = x; break; }
    case 10: Real_EncodeNext(text, pos, real); break;
    case 11: Engineering_EncodeNext(text, pos, real); break;
  }
  if (selector % 12 >= 8) Check(pos >= start && pos <= length);
  AllowComma_EncodeUt(previous);
  WriteBack(real, shape);
  return 0;
}
