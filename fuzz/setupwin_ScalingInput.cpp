// Feeds arbitrary bytes to the scaling dialogs' typed inputs of the
// Configuration window: a factor and an offset, a lookup table's file name
// and a DA equation. Each is taken or refused with its message; a taken
// factor and offset give a finite stored offset.
#include "setupwin/SetupScaling.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Fields are separated by newlines: factor, offset, table name, equation.
  std::string fields[4];
  std::size_t at = 0;
  for (std::string& f : fields) {
    const std::size_t end = input.find('\n', at);
    f = input.substr(std::min(at, input.size()), end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? input.size() : end + 1;
  }
  for (double unitsPerVolt : {3200.0, 3276.8, 1e-30}) {
    double factor = 0, offset = 0;
    if (TakeScaleTexts_SetupScaling(fields[0], fields[1], unitsPerVolt, factor, offset) == nullptr &&
        (factor == 0 || !std::isfinite(offset)))
      std::abort();
  }
  CheckTableName_SetupScaling(fields[2]);
  std::string error;
  CheckEquation_SetupScaling(fields[3], error);
  return 0;
}
