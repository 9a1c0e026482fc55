// Feeds arbitrary bytes to the readers of the amplifier's stored blocks: the
// series state block in both byte orders and the two EEPROM images. A
// rejected image must leave its destination as it was, every byte of it, and
// a sound image of either kind with any one byte changed (other than its
// checksum) is rejected.
#include "kelo/KeEEPROM.h"
#include "kelo/KeStateFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A destination with contents of its own, to see that a rejected image leaves
// every byte of it as it was.
template <typename Record>
Record Marked() {
  Record r;
  auto* bytes = reinterpret_cast<uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) bytes[i] = static_cast<uint8_t>(i % 3 == 0);  // 0 or 1: valid in a bool too
  return r;
}

template <typename Record>
bool Unchanged(const Record& r) {
  const Record marked = Marked<Record>();
  return std::memcmp(&r, &marked, sizeof r) == 0;
}

KeAmplDescr SoundDescr() {
  KeAmplDescr d;
  std::strcpy(d.Marker, "EEPROM_Kelo");
  std::strcpy(d.SerialNumber, "440077");
  d.Version = 1;
  d.VersionLetter = 'A';
  d.StimDac = 2;
  d.VcelAdc = 6;
  d.VpelAdc = 4;
  d.IcelAdc = 5;
  d.LeakDac = 10;
  d.CelShuntResistor = 47000;
  d.IcelInputResistance = 1.3e6;
  d.ClampCtrlMinGain = 2;
  d.CompCtrlMinGain = 1;
  d.CompShuntResistor = 10000;
  d.InputResCompFactor = 26;
  return d;
}

// A sound image with the byte at `at` changed by `flip` must fail with the
// checksum text (or "is empty" when the order flag became the empty mark) and
// leave the whole destination as it was.
template <typename Record>
void FlippedByteIsRejected(uint8_t* image, int32_t size, int32_t checksumAt, int32_t orderAt, int32_t at,
                           uint8_t flip, const char* crcText, const char* emptyText,
                           bool (*read)(const uint8_t*, Record&, StrVar)) {
  at %= size;
  if (at >= checksumAt && at < checksumAt + 4) return;
  image[at] ^= flip;
  Record out = Marked<Record>();
  char message[256] = {};
  if (read(image, out, StrVar(message)) || !Unchanged(out)) std::abort();
  const char* expected = image[orderAt] == kEmptyFlag_KeEEPROM ? emptyText : crcText;
  if (std::strcmp(message, expected) != 0) std::abort();
}

}  // namespace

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
  KeScale scale = Marked<KeScale>();
  if (!ImageToScale_KeEEPROM(block.data(), scale, message) && !Unchanged(scale)) std::abort();
  KeAmplDescr descr = Marked<KeAmplDescr>();
  if (!ImageToAmplDescr_KeEEPROM(block.data(), descr, message) && !Unchanged(descr)) std::abort();
  if (size >= 3 && data[2] != 0) {
    const int32_t at = data[0] | data[1] << 8;
    KeScale record;
    SetDefaults_KeScale(record);
    uint8_t scaleImage[kScaleImage_KeEEPROM];
    ScaleToImage_KeEEPROM(record, scaleImage);
    FlippedByteIsRejected<KeScale>(scaleImage, kScaleImage_KeEEPROM, 32, 36, at, data[2],
                                   "Reading Scale from EEPROM failed: CRC error",
                                   "Reading Scale from EEPROM failed: is empty", ImageToScale_KeEEPROM);
    KeAmplDescr sound = SoundDescr();
    uint8_t descrImage[kDescrImage_KeEEPROM];
    AmplDescrToImage_KeEEPROM(sound, descrImage);
    FlippedByteIsRejected<KeAmplDescr>(descrImage, kDescrImage_KeEEPROM, 36, 48, at, data[2],
                                       "Reading AmplDescr from EEPROM failed: CRC error",
                                       "Reading AmplDescr from EEPROM failed: is empty", ImageToAmplDescr_KeEEPROM);
  }
  return 0;
}
