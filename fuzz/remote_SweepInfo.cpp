// Feeds arbitrary text to the readers of what a partner program says about
// its sweep: the "SweepInfoExt" reply that places the partner's traces, and
// a channel text's partner declaration. A reply is read into the table or
// refused with one of the notebook texts; a declaration names connection 1
// to 4 or is refused. Nothing may crash or read outside the text.
#include "remote/QBCommPartner.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 14) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    PartnerSweep_QBCommIO sweep{};
    std::string error;
    const bool read = ParseSweepInfo_QBCommIO(text, sweep, error);
    if (read != error.empty()) std::abort();
    if (!read && error.rfind(" ## Communication error: ", 0) != 0) std::abort();
  } else {
    int32_t connection = -1, count = 0;
    const PartnerDeclaration_QBCommIO d = ParseDeclaration_QBCommIO(text, data[0] >> 6, connection, count);
    if (d == PartnerDeclaration_QBCommIO::Declared && (connection < 0 || connection > 3)) std::abort();
  }
  return 0;
}
