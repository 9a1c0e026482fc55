// Feeds arbitrary bytes to the series codec's scan-block reader in both byte
// orders: whatever comes, the block kept in memory reads back to itself, so
// writing it and reading it again changes nothing, and its tail stays 0.
#include "echem/SECMScanRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kStoredBytes_SECMScanRecord + 1) return 0;
  const bool swapped = (data[kStoredBytes_SECMScanRecord] & 1) != 0;
  SecmScanBlock scan{};
  FileToScan_SECMScanRecord(data, scan, swapped);
  uint8_t file[kStoredBytes_SECMScanRecord];
  ScanToFile_SECMScanRecord(scan, file);
  if (std::memcmp(file, scan.bytes, sizeof file) != 0) std::abort();
  for (int32_t at = 81; at < kStoredBytes_SECMScanRecord; ++at) {
    if (file[at] != 0) std::abort();
  }
  SecmScanRecord record;
  FromStored_SECMScanRecord(file, record, false);
  if (record.mode != data[5]) std::abort();
  return 0;
}
