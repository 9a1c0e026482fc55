// Feeds arbitrary scan records and group sizes, as a data file holds them,
// to the matrix export's geometry and point store. A matrix is accepted only
// when its steps and size make sense, and no point is ever stored outside
// the matrices (the block is exactly as large as they are, so the address
// sanitizer sees any write beyond it).
#include "export/ExpIgorLocal.h"
#include "tree/Pulsed.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kRecord = sizeof(SecmScanBlock::bytes);
  if (size < 16 + kRecord) return 0;
  double width = 0, height = 0;
  std::memcpy(&width, data, 8);
  std::memcpy(&height, data + 8, 8);
  data += 16;
  size -= 16;
  static PulsedSeries series{};
  std::memcpy(series.scan.bytes, data, kRecord);
  const ScanFields_ExpIgor first = ReadScanFields_ExpIgor(&series);
  int32_t columns = 0, rows = 0;
  if (!MatrixGeometry_ExpIgor(width, height, first.xStep, first.yStep, columns, rows)) return 0;
  if (columns < 1 || rows < 1) abort();
  // Small matrices only: the bound itself is what the geometry checks.
  if (int64_t(columns) * rows > (1 << 16)) return 0;
  std::vector<double> block(size_t(columns) * size_t(rows) * 16, 0.0);
  const double values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    std::memcpy(series.scan.bytes, data + at, kRecord);
    const ScanFields_ExpIgor point = ReadScanFields_ExpIgor(&series);
    const bool inside = point.column < columns && point.row < rows;
    if (StorePoint_ExpIgor(block.data(), columns, rows, point.column, point.row, values, 16) != inside) abort();
  }
  return 0;
}
