// Feeds arbitrary bytes, line by line, to the stage controller's answer
// parsers (positions, lower limits, speed, motion), with and without the
// focus axis.
#include "echem/SECMCommands.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 12) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Answers are at most 255 characters.
    const std::string line(text.substr(start, std::min<size_t>(end - start, 255)));
    const StrRef answer(std::string_view{line});
    for (bool focus : {false, true}) {
      double values[4];
      ParsePositions_SECMCommands(answer, focus, values);
      ParseLowerLimits_SECMCommands(answer, focus, values);
    }
    double speed = 0.0;
    ParseSpeed_SECMCommands(answer, speed);
    IsMovingAnswer_SECMCommands(answer);
    start = end + 1;
  }
  return 0;
}
