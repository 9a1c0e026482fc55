// The data file ".dat": its 256-byte bundle header (signature, version text,
// creation time, byte-order flag, item table of the sub-files appended at
// close), where the sample area starts and each trace's samples end, the
// write position, the file-size limit, truncation and closing. Storing and
// loading samples is in DataFileTrace, upkeep of the sample area in DataFileRaw.
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "tree/Pulsed.h"
#include "tree/TreeHandle.h"

#include <cstddef>
#include <cstdint>

struct BundleItem {
  int32_t start;   // byte offset of the sub-file in the data file
  int32_t length;
  char extension[8];
};

inline constexpr int32_t kItems_BundleHeader = 10;
inline constexpr int32_t kSize_BundleHeader = 256;

// The file image, field for field; numbers in the writer's byte order.
struct BundleHeader {
  char signature[8];
  char version[32];
  double time;          // seconds since 1990-01-01 local time
  int32_t items;
  uint8_t isLittleEndian;
  uint8_t fileKind;     // 2 written here, 1 read-only, 0 older writers
  uint8_t reserved1[2];
  int32_t marker;       // 1000; 0 older writers
  uint32_t checksum;    // audit mode only
  BundleItem bundleItems[kItems_BundleHeader];
  uint8_t reserved2[32];
};
static_assert(sizeof(BundleHeader) == kSize_BundleHeader);
static_assert(offsetof(BundleHeader, time) == 40 && offsetof(BundleHeader, items) == 48);
static_assert(offsetof(BundleHeader, isLittleEndian) == 52 && offsetof(BundleHeader, marker) == 56);
static_assert(offsetof(BundleHeader, checksum) == 60 && offsetof(BundleHeader, bundleItems) == 64);

// Slots of the item table.
enum class BundleSlot : int32_t {
  Data = 0, Pulsed = 1, Stim = 2, Ampl = 3, Solution = 4, Notebook = 5, Audit = 6, Marker = 7, Method = 8,
  Online = 9
};

// The buffer through which one-point-block interleaved traces are read,
// taken from the data buffer heap on first need and returned at shutdown.
extern void* DeInterleaveBuffer_2;
extern int32_t DeInterleaveBytes_3;

// Calls the data file makes into higher layers; every field has a harmless
// default (nothing happens).
struct Hooks_DataFile {
  void (*dataFileClosed)();  // tells batch partners
  void (*updateMenus)();
  void (*closeFiles)();      // closes every file of the data set
  // Two-button question, the second button the dialog's default; TRUE for the
  // second. The first button is always the one that changes and trusts
  // nothing, and it is the answer while no dialog is installed.
  bool (*choice)(StrRef text, StrRef first, StrRef second);
};
void InstallHooks_DataFile(const Hooks_DataFile& hooks);
const Hooks_DataFile& Hooks_DataFileNow();

// --- life cycle ---
void InitModule_DataFile();
void Shutdown_DataFile();

// --- header ---
DataFileKind GetFileKind_DataFile(const char (&signature)[8]);
bool ReadHeader_DataFile(BundleHeader& header, ByteFile& file, bool forWriting, bool check);
bool WriteHeader_DataFile(BundleHeader& header, ByteFile& file, bool init, bool keepTime);
void ListHeader_DataFile(const BundleHeader& header);
bool IsReadOnly_DataFile(const BundleHeader& header);

// --- sample area ---
int32_t StartPosition_DataFile(ByteFile& file);
int32_t BytesPerPoint_DataFile(uint8_t format);
bool IsInterleaved_DataFile(const PulsedTrace& trace);
// First byte after the trace's samples (64 bits: a damaged record may point
// past 2^31).
int64_t TraceEnd_DataFile(const PulsedTrace& trace);
// The largest of the sample area's start and the end of every counted trace.
int32_t DataEnd_DataFile(TreeHandle& handle);
int32_t ResetCurrWritePos_DataFile();
void Truncate_DataFile();
void Close_DataFile();
ByteFile& GetCurrFileHandle_DataFile(const PulsedTrace& trace);
bool SetZeroLength_DataFile(StrRef name);

// --- limits and messages ---
// The format's limit: trace offsets and the header's items are 32-bit.
inline constexpr int32_t kMaxFileBytes_DataFile = 2147483647;
// The limit every store and recording keeps to: the format's, or a smaller
// one that tests set (0 restores the format's).
int32_t FileLimit_DataFile();
void SetFileLimit_DataFile(int32_t bytes);
// The notebook line of a recording that stopped at the limit.
inline constexpr const char* LimitStop_DataFile =
    "ATTENTION: file length is limited to 2 giga bytes ! -> Acquisition stopped.";
// FALSE (with the alert) when bytes may not be written at position.
bool CheckFileLimit_DataFile(int32_t position, int32_t bytes);
// The "MaxFileBytes" notebook warning for a file that now ends at newEnd.
void WarnFileLength_DataFile(int32_t newEnd);
void IOError_DataFile(StrRef text, bool asAlert);
// Beep, the text and the words of the last file result as an OK alert.
void IOErrorAlert_DataFile(StrRef text);
