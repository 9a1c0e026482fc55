// Feeds arbitrary bytes to the impedance calibration table's reader as the
// lines of a ".EIS" file, read with every count of current ranges: whatever
// comes, a conversion either succeeds with every row's ranges past the last
// read repeating it, or fails with its reason and leaves the table all zero;
// a lookup of any frequency and range stays inside the table.
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Load.h"
#include "echem/EISCalib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || size < 1) return 0;
  TextBuffer text = Create_Buffer(StrRef::FromC("EIS_Fuzz"), BufferOrganization::Text);
  if (text == nullptr) std::abort();
  BlockToText_Load(data + 1, static_cast<int32_t>(size - 1), text, 1024, false);
  const int32_t ranges = data[0] % 12;
  auto table = std::make_unique<Table_EISCalib>();
  std::string error;
  const bool ok = ConvertText_EISCalib(text, ranges, *table, error);
  if (ok != error.empty()) std::abort();
  for (int32_t r = 0; r < kRows_EISCalib; ++r) {
    const double* row = table->rows[r];
    for (int32_t c = 0; c <= 2 * kRanges_EISCalib; ++c) {
      const bool zero = row[c] == 0.0;
      if (!ok && !zero) std::abort();
    }
    if (ok && ranges >= 1) {
      const int32_t last = std::min(ranges, kRanges_EISCalib) - 1;
      for (int32_t j = last + 1; j < kRanges_EISCalib; ++j) {
        const bool same = std::isnan(row[1 + last]) ? std::isnan(row[1 + j]) : row[1 + j] == row[1 + last];
        if (!same) std::abort();
      }
    }
  }
  double phase = 0.0, attenuation = 0.0;
  for (const double f : {0.0, 1.0, 1e4, -1.0, std::nan("")}) {
    for (const int32_t range : {-5, 0, 3, 9, 40}) Lookup_EISCalib(*table, f, range, phase, attenuation);
  }
  Delete_Buffer(text);
  return 0;
}
