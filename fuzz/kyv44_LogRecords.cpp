// Any bytes as the blocks the transaction log decodes: every record text is
// built from them (settings, status, transfer size, byte tables) and must
// keep its markup balanced.
#include "kyv44/Kyv44DataLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void CheckBalanced(const std::string& text, const char* open, const char* close) {
  size_t opened = 0;
  size_t closed = 0;
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) ++opened;
  for (size_t at = text.find(close); at != std::string::npos; at = text.find(close, at + 1)) ++closed;
  if (opened != closed) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t block[64] = {};
  if (size > 0) std::memcpy(block, data, size < sizeof block ? size : sizeof block);
  Kyv44UnitStatus unit;
  unit.inputFrameSamples = block[40] % 17;
  unit.outputFrameSamples = block[41] % 17;
  const std::string settings = SettingsText_Kyv44DataLogger(unit, block);
  CheckBalanced(settings, "<li>", "</li>");
  CheckBalanced(settings, "<em>", "</em>");
  const std::string status = StatusText_Kyv44DataLogger(block);
  CheckBalanced(status, "<li>", "</li>");
  const std::string transfer = TransferSizeText_Kyv44DataLogger(unit, block);
  CheckBalanced(transfer, "<li>", "</li>");
  const auto tableSize = static_cast<int32_t>(size < 300 ? size : 300);
  const std::string table = ByteTable_Kyv44DataLogger(data, tableSize, 16);
  CheckBalanced(table, "<tr>", "</tr>");
  CheckBalanced(table, "<td>", "</td>");
  return 0;
}
