// Feeds arbitrary bytes to the readers of the amplifier's calibration: as a
// scale file (with and without an expected serial number), as a C-fast file
// and as EEPROM scale and C-fast blocks; a record that was read is then used
// by the linearisations the setters run.
#include "y5/Y5EEPROM.h"
#include "y5/Y5ScaleFiles.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 15) return 0;
  const std::vector<uint8_t> file(data, data + size);
  const int32_t length = static_cast<int32_t>(size);
  for (const char* serial : {"", "X12Y34"}) {
    Y5Scale record;
    char fileSerial[8] = {};
    char letter = 0;
    if (FileToScale_Y5ScaleFiles(file.data(), length, record, StrRef::FromC(serial), 'T', fileSerial, letter)) {
      double v = 1e-12;
      AddLinearize_Y5Scale(v, 1e15, record.CSlowLin);
      MulLinearize_Y5Scale(v, 1e3, record.GSeriesLin);
    }
  }
  static Y5CFastTable table;
  FileToCFast_Y5ScaleFiles(file.data(), length, table);
  std::vector<uint8_t> block(kCFastBlock_Y5EEPROM, 0);
  std::memcpy(block.data(), data, size < block.size() ? size : block.size());
  char message[256] = {};
  Y5Scale record;
  ReadScaleBlock_Y5EEPROM(block.data(), record, message);
  ReadCFastBlock_Y5EEPROM(block.data(), table, message);
  return 0;
}
