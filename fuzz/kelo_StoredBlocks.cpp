// Feeds arbitrary bytes to the readers of the amplifier's stored blocks: the
// series state block in both byte orders and the two EEPROM images. A
// rejected image must leave its destination as it was.
#include "kelo/KeEEPROM.h"
#include "kelo/KeStateFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(kScaleImage_KeEEPROM, 0);
  std::memcpy(block.data(), data, size < block.size() ? size : block.size());
  for (const bool swapped : {false, true}) {
    KeState state;
    FileToState_KeStateFile(block.data(), state, swapped);
    uint8_t again[kBlockSize_KeStateFile];
    StateToFile_KeStateFile(state, again);
  }
  char message[256] = {};
  KeScale scale;
  scale.MuxGain = 42;
  if (!ImageToScale_KeEEPROM(block.data(), scale, message) && scale.MuxGain != 42) std::abort();
  KeAmplDescr descr;
  descr.StimDac = 42;
  if (!ImageToAmplDescr_KeEEPROM(block.data(), descr, message) && descr.StimDac != 42) std::abort();
  // A sound image with one byte changed where the input says.
  if (size >= 3 && data[2] != 0) {
    const int32_t at = (data[0] | data[1] << 8) % kScaleImage_KeEEPROM;
    if (at < 32 || at >= 36) {
      KeScale record;
      SetDefaults_KeScale(record);
      uint8_t image[kScaleImage_KeEEPROM];
      ScaleToImage_KeEEPROM(record, image);
      image[at] ^= data[2];
      KeScale out;
      out.MuxGain = 42;
      message[0] = 0;
      if (ImageToScale_KeEEPROM(image, out, message) || out.MuxGain != 42) std::abort();
      // A flag byte turned into the empty mark is reported as empty instead.
      if (std::strcmp(message, "Reading Scale from EEPROM failed: CRC error") != 0 && image[36] != 173) std::abort();
    }
  }
  return 0;
}
