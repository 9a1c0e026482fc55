// Feeds arbitrary bytes to the emulated cell's switch line (its first line,
// at most 255 characters): an accepted line names membranes within range.
#include "y5/Y5Hooks.h"

#include "base/Strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[256] = {};
  std::memcpy(text, data, std::min<size_t>(size, 255));
  CellSwitch_Y5Hooks cell;
  if (ParseEmulatedCell_Y5Hooks(StrRef::FromC(text), cell)) {
    if (!(cell.membrane > 0 && cell.membrane <= 1e-9)) __builtin_trap();
    if (cell.changeAt >= 0 && !(cell.membraneAfter > 0 && cell.membraneAfter <= 1e-9)) __builtin_trap();
  }
  return 0;
}
