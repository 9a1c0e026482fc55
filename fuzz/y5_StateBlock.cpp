// Feeds arbitrary bytes to the readers of a series' amplifier state: the
// current block and the older version-8 block, in both byte orders, and
// writes what was read back out.
#include "y5/Y5StateFile.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t block[kBlockSize_Y5StateFile] = {};
  std::memcpy(block, data, size < sizeof block ? size : sizeof block);
  for (bool swapped : {false, true}) {
    Y5State state;
    FileToState_Y5StateFile(block, state, swapped);
    uint8_t out[kBlockSize_Y5StateFile];
    StateToFile_Y5StateFile(state, out);
    FileV8ToStateV9_Y5StateFileV8(block, state, swapped);
    StateV9ToFileV8_Y5StateFileV8(state, out);
  }
  return 0;
}
