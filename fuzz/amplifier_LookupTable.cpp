// Feeds arbitrary bytes to the telegraph table reader as file text, as a
// table and as a current-gain table, then uses the table the way gain
// stepping and the telegraph monitor do.
#include "amplifier/Lookups.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  auto text = std::make_unique<char[]>(size ? size : 1);
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(data[i]);
  for (bool gain : {false, true}) {
    LookupTable table;
    std::vector<std::string> alerts;
    ParseTable_Lookups(text.get(), static_cast<int32_t>(size), gain, table, alerts);
    NextEntry_Lookups(1.0, table, true);
    NextEntry_Lookups(1.0, table, false);
    CheckBounds_Lookups(0.5, table);
    Value_Lookups(0.0, table);
  }
  return 0;
}
