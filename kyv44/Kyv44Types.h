// Constants, status codes and the argument check shared by every layer of the
// KYV44 driver. A KYV44 unit is driven only through positional 4096-byte
// block transfers of one data file on its USB volume; the addresses below are
// its command ports.
#pragma once

#include <cstdint>

using Kyv44StatusCode = int32_t;

constexpr int32_t KYV44_TRANSFER_SIZE = 4096;
constexpr int32_t KYV44_MAXIMUM_SEQUENCE_COUNT = 8;
constexpr int32_t KYV44_MAXIMUM_FRAME_SAMPLES = 16;
constexpr int32_t KYV44_SERVICE_EEPROM_BLOCK_SIZE = 64;
constexpr int32_t KYV44_SETTINGS_SIZE = 35;
constexpr int32_t KYV44_ZUZEV_HEADER_SIZE = 512;
constexpr int32_t KYV44_DEVICE_INFORMATION_SIZE = 512;
constexpr int32_t KYV44_PATH_SIZE = 257;  // 256 characters and the NUL

// Block addresses in the unit data file.
constexpr int64_t kKyv44AddressZuzev = 0x200000;
constexpr int64_t kKyv44AddressFifo = 0x400000;
constexpr int64_t kKyv44AddressEeprom = 0x600000;
constexpr int64_t kKyv44AddressSignature = 0x800000;
constexpr int64_t kKyv44AddressControl = 0xA00000;  // control written, status read
constexpr int64_t kKyv44AddressSettings = 0xC00000;
constexpr int64_t kKyv44AddressControlOutput = 0xE00000;
constexpr int64_t kKyv44AddressDelay = 0x1000000;
constexpr int64_t kKyv44AddressTransferSize = 0x1200000;
constexpr int64_t kKyv44AddressPortE = 0x1400000;

// The driver's status codes (sentences in Kyv44.cpp).
namespace Kyv44Code {
constexpr Kyv44StatusCode NoError = 0;
constexpr Kyv44StatusCode VersionIncompatible = 1;
constexpr Kyv44StatusCode Ad7Conflict = 2;
constexpr Kyv44StatusCode ServiceNotConnected = 3;
constexpr Kyv44StatusCode Busy = 4;
constexpr Kyv44StatusCode CannotOpen = 5;
constexpr Kyv44StatusCode InUse = 6;
constexpr Kyv44StatusCode DeviceNotAvailable = 7;
constexpr Kyv44StatusCode UnitNotAccessible = 8;
constexpr Kyv44StatusCode EepromOffset = 12;
constexpr Kyv44StatusCode EepromSize = 13;
constexpr Kyv44StatusCode BufferAllocation = 14;
constexpr Kyv44StatusCode FifoOverflow = 15;
constexpr Kyv44StatusCode FifoUnderflow = 16;
constexpr Kyv44StatusCode FileIO = 18;
constexpr Kyv44StatusCode ReadShort = 19;
constexpr Kyv44StatusCode WriteShort = 20;
constexpr Kyv44StatusCode InvalidChannel = 22;
constexpr Kyv44StatusCode InvalidDevice = 25;
constexpr Kyv44StatusCode InvalidInterval = 27;
constexpr Kyv44StatusCode InvalidSequence = 28;
constexpr Kyv44StatusCode UnknownSession = 29;
constexpr Kyv44StatusCode InvalidString = 30;
constexpr Kyv44StatusCode InvalidTrigger = 31;
constexpr Kyv44StatusCode InvalidUnit = 32;
constexpr Kyv44StatusCode LogOpenFailed = 33;
constexpr Kyv44StatusCode OutOfMemory = 34;
constexpr Kyv44StatusCode InputMissing = 40;
constexpr Kyv44StatusCode OutputMissing = 41;
constexpr Kyv44StatusCode ZuzevReadCount = 43;
constexpr Kyv44StatusCode ZuzevWriteCount = 44;
constexpr Kyv44StatusCode ReadCount = 45;
constexpr Kyv44StatusCode ThreadCreation = 48;
constexpr Kyv44StatusCode UnitMissing = 49;
constexpr Kyv44StatusCode WriteCount = 50;
}  // namespace Kyv44Code

// Invalid arguments are programming errors: the check stays in every build
// and stops the process with the failed condition.
[[noreturn]] void AssertFailed_Kyv44(const char* condition, const char* file, int line);
#define KYV44_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : AssertFailed_Kyv44(#condition, __FILE__, __LINE__))

// n rounded up to a whole number of transfer blocks.
inline int32_t RoundToTransfer_Kyv44(int32_t n) {
  return n + (KYV44_TRANSFER_SIZE - 1) - ((n + (KYV44_TRANSFER_SIZE - 1)) % KYV44_TRANSFER_SIZE);
}
