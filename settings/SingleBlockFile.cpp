/*
 * Writes and checks the 282-byte header of a single-block file. MakeHeader_SingleBlockFile zeroes
 * the header space, fills in the name, date, sizes and caller value, then stores a byte sum over
 * the whole file. CheckHeader_SingleBlockFile reads those fields back from a copy and reports the
 * first failing test by its code.
 */
#include "settings/SingleBlockFile.h"

#include "base/Bytes.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "numerics/VectorInt.h"
#include "settings/GLP.h"

#include <cstring>

uint8_t TempBuffer_SingleBlockFile[16384];

static constexpr int32_t kChecksumAt_1 = 276;

uint32_t ComputeChecksum_3(const void* block, int32_t length) {
  return static_cast<uint32_t>(Checksum8_VectorInt(block, length));
}

void MakeHeader_SingleBlockFile(StrRef name, void* block, uint32_t dataSize, int32_t checksumLength,
                                uint16_t callerValue) {
  if (block == nullptr) return;
  uint8_t* bytes = static_cast<uint8_t*>(block);
  char date[32] = "";
  ToAltDate_RealTime(GetTime_RealTime(), date, false, false);
  std::memset(bytes, 0, kHeaderSize_SingleBlockFile);
  const int32_t nameLength = name.length() < 18 ? name.length() : 18;
  std::memcpy(bytes, name.chars, static_cast<std::size_t>(nameLength));
  const int32_t dateLength = Length_Strings(date) < 12 ? Length_Strings(date) : 12;
  std::memcpy(bytes + 30, date, static_cast<std::size_t>(dateLength));
  uint16_t version = kVersion_SingleBlockFile;
  uint32_t headerSize = kHeaderSize_SingleBlockFile;
  InitProcs_Bytes(bytes, 2);
  ProcessCard16_Bytes(18, version);
  ProcessCard16_Bytes(20, callerValue);
  ProcessCard32_Bytes(22, headerSize);
  ProcessCard32_Bytes(26, dataSize);
  // The checksum field is still zero from the memset here, so the sum covers it as zero, matching
  // how the check subtracts it.
  uint32_t checksum = ComputeChecksum_3(bytes, checksumLength);
  ProcessCard32_Bytes(kChecksumAt_1, checksum);
}

int32_t CheckHeader_SingleBlockFile(const void* block, int32_t blockLength, StrRef expectedName, StrVar dateText,
                                    int32_t& headerSize, int32_t& dataSize, uint16_t& callerValue, bool& swapped) {
  callerValue = 0;
  headerSize = 0;
  dataSize = 0;
  swapped = false;
  Clear_Strings(dateText);
  if (block == nullptr || blockLength < kHeaderSize_SingleBlockFile) return 2;
  // Fields are read from a copy: the caller's block stays as it was.
  uint8_t header[kHeaderSize_SingleBlockFile];
  std::memcpy(header, block, sizeof header);
  uint16_t version = 0;
  std::memcpy(&version, header + 18, sizeof version);
  // Version 203 is 0x00CB; read in the other byte order it becomes 0xCB00 = 51968, so any raw
  // value above 511 means the writer's order differs.
  swapped = version > 511;
  uint32_t size = 0;
  uint32_t data = 0;
  uint32_t stored = 0;
  InitProcs_Bytes(header, swapped ? 1 : 0);
  ProcessCard16_Bytes(18, version);
  ProcessCard16_Bytes(20, callerValue);
  ProcessCard32_Bytes(22, size);
  ProcessCard32_Bytes(26, data);
  ProcessCard32_Bytes(kChecksumAt_1, stored);

  char date[13] = {};
  std::memcpy(date, header + 30, 12);
  const int32_t dateLength = Length_Strings(date);
  // A date that is not empty is kept only if it has at least 7 characters with '-' at positions 2
  // and 6; otherwise it is reported as empty.
  if (dateLength > 0 && (dateLength < 7 || date[2] != '-' || date[6] != '-')) date[0] = '\0';
  Assign_Strings(dateText, date);

  headerSize = static_cast<int32_t>(size);
  dataSize = static_cast<int32_t>(data);
  // The widening to 64 bits keeps a huge header or data size from wrapping around and seeming to
  // fit.
  if (size < static_cast<uint32_t>(kHeaderSize_SingleBlockFile) ||
      static_cast<uint64_t>(blockLength) < static_cast<uint64_t>(size) + data) {
    return 2;
  }
  // Only the first 17 name bytes are compared, although up to 18 are written.
  if (!Equal_Strings(StrRef(reinterpret_cast<const char*>(header), 17), expectedName)) return 3;
  if (!Check_GLP && !Enforce_GLP) return 0;
  // The sum with the checksum field counted as zero.
  uint32_t sum = ComputeChecksum_3(block, blockLength);
  for (int32_t i = 0; i < 4; ++i) sum -= header[kChecksumAt_1 + i];
  // Files written before version 203 pass without a matching sum.
  if (sum == stored || version < kVersion_SingleBlockFile) {
    double age = 0.0;
    if (Enforce_GLP && !CheckExpiration_GLP(dateText, age)) return 5;
    return 0;
  }
  return 4;
}
