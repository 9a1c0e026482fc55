// Any bytes handed to the PNG decoder give a surface or a refusal, never a crash.
#include <cstddef>
#include <cstdint>

#include "platform/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Surface s;
  if (DecodePng_Surface(data, size, s)) {
    std::vector<uint8_t> again;
    EncodePng_Surface(s, again);
  }
  return 0;
}
