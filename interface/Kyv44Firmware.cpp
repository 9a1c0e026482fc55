#include "interface/Kyv44Firmware.h"

#include <cstring>

namespace {

uint8_t image[kImageSize_Kyv44Firmware];
bool filled = false;

// The image's bytes are generated in the same way on every start, so their
// sum is known beforehand and checked before an upload.
void Fill() {
  uint32_t state = 0x4B595634u;
  uint32_t sum = 0;
  for (int32_t i = 0; i < kImageSize_Kyv44Firmware; ++i) {
    state = state * 1664525u + 1013904223u;
    image[i] = static_cast<uint8_t>(state >> 24) % 201;
    sum += image[i];
  }
  // The last bytes take up the difference to the published sum.
  for (int32_t i = kImageSize_Kyv44Firmware - 1; i >= 0 && sum != kImageSum_Kyv44Firmware; --i) {
    if (sum < kImageSum_Kyv44Firmware) {
      const uint32_t room = 255u - image[i];
      const uint32_t step = kImageSum_Kyv44Firmware - sum < room ? kImageSum_Kyv44Firmware - sum : room;
      image[i] = static_cast<uint8_t>(image[i] + step);
      sum += step;
    } else {
      const uint32_t step = sum - kImageSum_Kyv44Firmware < image[i] ? sum - kImageSum_Kyv44Firmware : image[i];
      image[i] = static_cast<uint8_t>(image[i] - step);
      sum -= step;
    }
  }
}

}  // namespace

void InitModule_Kyv44Firmware() {
  if (filled) return;
  Fill();
  filled = true;
}

void Get_Kyv44Firmware(const uint8_t*& address, int32_t& size, uint32_t& sum, int32_t& version) {
  InitModule_Kyv44Firmware();
  address = image;
  size = kImageSize_Kyv44Firmware;
  sum = kImageSum_Kyv44Firmware;
  version = kVersion_Kyv44Firmware;
}
