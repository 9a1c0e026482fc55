// Any bytes as the stored spectroscopy settings and then as the text of
// their "Chirp_" keys: after the repair of a loaded record, every value the
// computation takes is usable (the log-compression factor lies in the
// window's range 1.0-2.0: a factor already there is kept, a finite one below
// it becomes 2.0 as in the window, a NaN or infinity the default; the Y
// ranges are positive numbers, the sources are in range), and writing the
// keys gives the identifier "Chirp_v1".
#include "measure/ChirpSettings.h"
#include "settings/TextFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Silent(StrRef, bool) {}

void ExpectUsable(const ChirpSettings& s) {
  const double ranges[] = {s.yRangeAdmitY, s.yRangePhase, s.yRangeRealY, s.yRangeImagY,
                           s.yRangeRealZ,  s.yRangeImagZ, s.yRangeImpZ};
  for (double r : ranges)
    if (!(std::isfinite(r) && r > 0.0)) std::abort();
  if (!(s.logCompFactor >= 1.0 && s.logCompFactor <= 2.0)) std::abort();
  if (!std::isfinite(s.refResistor) || s.refResistor == 0.0) std::abort();
  if (s.inputSource > 1 || s.parentTrace < -1 || s.correctionMode < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t block[kBytes_ChirpSettings] = {};
  std::memcpy(block, data, std::min<size_t>(size, sizeof block));
  ChirpSettings s{};
  Decode_ChirpSettings(block, s);
  const double loaded = s.logCompFactor;
  Repair_ChirpSettings(s);
  ExpectUsable(s);
  if (loaded >= 1.0 && loaded <= 2.0 && s.logCompFactor != loaded) std::abort();
  if (std::isfinite(loaded) && loaded < 1.0 && s.logCompFactor != 2.0) std::abort();
  if (!std::isfinite(loaded) && s.logCompFactor != 1.4) std::abort();
  if (Repair_ChirpSettings(s) != 0) std::abort();

  InstallNotebook_TextFile(Silent);
  InitModules_Chirp();
  TextImage_TextFile image;
  if (size > sizeof block) image.bytes.assign(reinterpret_cast<const char*>(data) + sizeof block, size - sizeof block);
  InitVariables_TextFile(image, false);
  ProcessSettings_Chirp(false);
  ExpectUsable(ChirpSettings_Chirp);

  TextImage_TextFile written;
  InitVariables_TextFile(written, true);
  ProcessSettings_Chirp(true);
  if (written.bytes.find("Chirp_v1") == std::string::npos) std::abort();
  return 0;
}
