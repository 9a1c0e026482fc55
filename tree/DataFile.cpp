/*
 * Reads, checks and writes the 256-byte bundle header of the data file, and works out where the
 * sample area begins and where the stored traces end, so the handle's write position can be reset
 * or the file truncated there. ReadHeader_DataFile turns a header written in the other byte order
 * into host order, refuses item tables that reach past the file and, when asked to check, applies
 * the sub-file-count and checksum rules. WriteHeader_DataFile always writes in host order. Calls
 * into higher layers go through a hook table that falls back to do-nothing defaults, installed on
 * first use or at module init. Init clears the de-interleave buffer globals, and Shutdown_DataFile
 * returns the buffer to the data buffer heap.
 */
#include "tree/DataFile.h"

#include "base/Bytes.h"
#include "base/IOFiles.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/SysClock.h"
#include "numerics/VectorInt.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <charconv>
#include <cstring>
#include <string>

// Both start empty. InitModule_DataFile and Shutdown_DataFile set them back to null and zero, and
// the buffer is handed back only while both it and the data buffer heap exist.
void* DeInterleaveBuffer_2 = nullptr;
int32_t DeInterleaveBytes_3 = 0;

namespace {

// The hooks in force. A null dataFileClosed means none were installed yet; Hooks_DataFileNow and
// InitModule_DataFile test for it and then install the defaults.
Hooks_DataFile hooks{};

// Default for the three hooks that take no arguments.
void NoCall() {}
// Nobody to ask: the first button, which changes and trusts nothing.
bool FirstButton(StrRef text, StrRef, StrRef) {
  Log_TreeHooks(text);
  return false;
}

// Compares all eight bytes against word padded with zeros, so "DAT2" matches only when the four
// bytes after it are zero. word must be at most eight characters or the copy overruns padded.
bool SignatureIs(const char (&signature)[8], const char* word) {
  char padded[8] = {};
  std::memcpy(padded, word, std::strlen(word));
  return std::memcmp(signature, padded, 8) == 0;
}

void Beep() { Ui_TreeHooks().beep(); }

// Rebuilds the record from a copy written in the other byte order.
void SwapHeader(BundleHeader& header) {
  // The untouched copy is registered as the source for the Process calls below. Their first
  // arguments are the byte offsets that the header's static_asserts fix, and each call sets the
  // named field from the bytes at that offset of the copy.
  BundleHeader image = header;
  InitProcs_Bytes(&image, 1);
  ProcessLReal_Bytes(40, header.time);
  ProcessInt32_Bytes(48, header.items);
  ProcessByte_Bytes(52, header.isLittleEndian);
  ProcessByte_Bytes(53, header.fileKind);
  ProcessInt32_Bytes(56, header.marker);
  ProcessCard32_Bytes(60, header.checksum);
  // items is already in host order here because it was processed above. The count is clamped to
  // 0..10 so that a damaged count neither skips nor overruns the table. Slots past it are zeroed,
  // which ItemsInsideFile treats as unused; for example, items -3 zeroes all ten slots.
  const int32_t items = header.items < 0 ? 0 : (header.items > kItems_BundleHeader ? kItems_BundleHeader : header.items);
  for (int32_t i = 0; i < kItems_BundleHeader; ++i) {
    BundleItem& item = header.bundleItems[i];
    if (i >= items) {
      std::memset(&item, 0, sizeof item);
      continue;
    }
    ProcessInt32_Bytes(64 + 16 * i, item.start);
    ProcessInt32_Bytes(68 + 16 * i, item.length);
  }
}

// Takes the header by value, so zeroing checksum touches only the copy. The sum covers all 256
// bytes with the checksum field at zero, which is how both the writer and the reader compute it.
uint32_t HeaderChecksum(BundleHeader header) {
  header.checksum = 0;
  return static_cast<uint32_t>(Checksum32_VectorInt(&header, kSize_BundleHeader));
}

// A sub-file that lies outside the file would be loaded from whatever bytes
// happen to be there; such a header is refused before anything is loaded.
bool ItemsInsideFile(const BundleHeader& header, int64_t fileLength) {
  // Only the upper bound is clamped here; a negative count leaves the loop empty and the header
  // accepted.
  const int32_t items = header.items > kItems_BundleHeader ? kItems_BundleHeader : header.items;
  for (int32_t i = 0; i < items; ++i) {
    const BundleItem& item = header.bundleItems[i];
    // An all-zero slot is an unused entry and is not checked.
    if (item.start == 0 && item.length == 0) continue;
    if (item.start < 0 || item.length < 0) return false;
    // Summed in 64 bits so that a start plus length near 2^31 cannot wrap. Example: start 1000 and
    // length 500 in a 1400-byte file end at 1500 and are refused.
    if (static_cast<int64_t>(item.start) + item.length > fileLength) return false;
  }
  return true;
}

void CountTrace(const PulsedTrace& t, int32_t& end) {
  // Empty traces and traces kept in the temporary file take no room in the data file.
  if (t.dataPoints <= 0 || t.inTempFile) return;
  const int64_t e = TraceEnd_DataFile(t);
  // end only grows, and a trace end past the format's 32-bit limit is recorded as that limit.
  if (e > end) end = e > kMaxFileBytes_DataFile ? kMaxFileBytes_DataFile : static_cast<int32_t>(e);
}

}  // namespace

void InstallHooks_DataFile(const Hooks_DataFile& h) {
  // Each null field is replaced by its do-nothing default, so callers may pass a partly filled
  // table and no caller needs to test a hook for null.
  hooks.dataFileClosed = h.dataFileClosed != nullptr ? h.dataFileClosed : NoCall;
  hooks.updateMenus = h.updateMenus != nullptr ? h.updateMenus : NoCall;
  hooks.closeFiles = h.closeFiles != nullptr ? h.closeFiles : NoCall;
  hooks.choice = h.choice != nullptr ? h.choice : FirstButton;
}

const Hooks_DataFile& Hooks_DataFileNow() {
  // Installs the defaults on first use if nothing was installed, so hooks can be called before
  // InitModule_DataFile.
  if (hooks.dataFileClosed == nullptr) InstallHooks_DataFile(Hooks_DataFile{});
  return hooks;
}

void InitModule_DataFile() {
  DeInterleaveBuffer_2 = nullptr;
  DeInterleaveBytes_3 = 0;
  if (hooks.dataFileClosed == nullptr) InstallHooks_DataFile(Hooks_DataFile{});
}

void Shutdown_DataFile() {
  // The buffer's byte count goes back with it. Afterwards both globals are cleared whether or not
  // anything was returned.
  if (DeInterleaveBuffer_2 != nullptr && State_StimBase.dataBufferHeap != nullptr) {
    Deallocate_Buffer(State_StimBase.dataBufferHeap, DeInterleaveBytes_3, DeInterleaveBuffer_2);
  }
  DeInterleaveBuffer_2 = nullptr;
  DeInterleaveBytes_3 = 0;
}

// Anything other than the three known signatures, each zero-padded to eight bytes, counts as a
// file without a header.
DataFileKind GetFileKind_DataFile(const char (&signature)[8]) {
  if (SignatureIs(signature, "DAT2")) return DataFileKind::Dat2;
  if (SignatureIs(signature, "DAT1")) return DataFileKind::Dat1;
  if (SignatureIs(signature, "DATA")) return DataFileKind::Data;
  return DataFileKind::NoHeader;
}

bool ReadHeader_DataFile(BundleHeader& header, ByteFile& file, bool forWriting, bool check) {
  // The header is cleared first, so every failure below leaves it all zero rather than partly
  // read.
  std::memset(&header, 0, sizeof header);
  if (!SetPosition_IOBytes(file, 0, 0)) {
    IOError_DataFile("Seek error (#0)", false);
    return false;
  }
  int32_t count = kSize_BundleHeader;
  if (!Read_IOBytes(file, count, &header)) {
    IOError_DataFile("Error reading file header", false);
    return false;
  }
  // The writer's byte-order flag is a single byte and needs no swap. The marker is swapped by hand
  // here because the full swap runs only once the file is known to have a header.
  const bool swapped = (header.isLittleEndian != 0) != IsLittleEndian();
  const int32_t marker = swapped ? static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(header.marker)))
                                 : header.marker;
  const DataFileKind kind = GetFileKind_DataFile(header.signature);
  // Marker 0 or 1000 with a DAT1 or DAT2 signature marks a headed file. Any other header keeps its
  // first four bytes, where StartPosition_DataFile looks, has the rest zeroed and is accepted as
  // it stands.
  if ((marker != 0 && marker != 1000) || (kind != DataFileKind::Dat1 && kind != DataFileKind::Dat2)) {
    std::memset(reinterpret_cast<uint8_t*>(&header) + 4, 0, kSize_BundleHeader - 4);
    return true;
  }
  if (swapped) SwapHeader(header);
  if (check) {
    // More sub-files than the table's ten slots is always reported. When forWriting the file is
    // then refused; for reading the header goes on.
    if (header.items > kItems_BundleHeader) {
      char text[128] = "File has more sub-files than the present version!";
      WriteAlertLine_TreeHooks(text);
      if (forWriting) {
        Concat_Strings(text, " It cannot be opened for writing!");
        OkAlert_TreeHooks(text);
        return false;
      }
    }
    // The checksum is tested only when the program runs in GLP mode and the file carries one. A
    // nonzero sum met without GLP refuses the file only for writing.
    if (State_StimBase.glp && header.checksum != 0) {
      const uint32_t stored = header.checksum;
      header.checksum = 0;
      // A mismatch stops read-only users outright. Others are asked, and the first button, No,
      // refuses the file.
      if (HeaderChecksum(header) != stored) {
        char text[80] = "CRC error in file header.";
        if (Ui_TreeHooks().isReadOnlyUser()) {
          OkAlert_TreeHooks(text);
          return false;
        }
        Concat_Strings(text, " Load it anyway?");
        if (!Hooks_DataFileNow().choice(StrRef(text), StrRef("No"), StrRef("Yes"))) return false;
      }
    } else if (!State_StimBase.glp && forWriting && header.checksum != 0) {
      Beep();
      OkAlert_TreeHooks("Files with GLP protection cannot be modified by programs without GLP support.");
      return false;
    }
  }
  // A file whose length passes what the header's offsets can address is
  // none of ours.
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) {
    IOError_DataFile("Error reading file header", false);
    return false;
  }
  // A DAT2 header with fileKind 0, exactly seven items, and a first item that ends exactly at the
  // file's end is relabelled DAT1 in memory. The bounds test below then no longer applies to it.
  if (header.fileKind == 0 && kind == DataFileKind::Dat2 && header.items == 7 &&
      static_cast<int64_t>(length) ==
          static_cast<int64_t>(header.bundleItems[0].start) + header.bundleItems[0].length) {
    std::memset(header.signature, 0, sizeof header.signature);
    std::memcpy(header.signature, "DAT1", 4);
  }
  // Only DAT2 headers have their item table checked against the length read above.
  if (GetFileKind_DataFile(header.signature) == DataFileKind::Dat2 && !ItemsInsideFile(header, length)) {
    WriteAlertLine_TreeHooks("File header damaged: a sub-file lies outside the file.");
    return false;
  }
  return true;
}

bool WriteHeader_DataFile(BundleHeader& header, ByteFile& file, bool init, bool keepTime) {
  if (init) {
    // With init the header is rebuilt from scratch as DAT1 with marker 1000 and no items. Only the
    // old creation time survives, and only when keepTime asks for it.
    const double created = header.time;
    std::memset(&header, 0, sizeof header);
    Assign_Strings(header.version, TextVersion_StimBase);
    std::memcpy(header.signature, "DAT1", 4);
    header.marker = 1000;
    header.items = 0;
    header.time = keepTime ? created : GetTime_RealTime();
  }
  // Every write stamps kind 2 and the host's byte order. A header read in the other order must
  // therefore already have been swapped, as ReadHeader_DataFile does.
  header.fileKind = 2;
  header.isLittleEndian = IsLittleEndian() ? 1 : 0;
  header.checksum = 0;
  // The checksum is taken with the field zeroed, matching the reader, and stays zero outside GLP
  // mode.
  if (State_StimBase.glp) header.checksum = HeaderChecksum(header);
  return SetPosition_IOBytes(file, 0, 0) && Write_IOBytes(file, kSize_BundleHeader, &header);
}

void ListHeader_DataFile(const BundleHeader& header) {
  std::string line = "bundle file - signature: ";
  // The fixed-size text fields need not be terminated, so strnlen bounds each one by its array
  // size.
  line.append(header.signature, strnlen(header.signature, sizeof header.signature));
  WriteLine_TreeHooks(std::string_view(line));
  line = "            - version:   ";
  line.append(header.version, strnlen(header.version, sizeof header.version));
  WriteLine_TreeHooks(std::string_view(line));
  char date[64] = {};
  ToDate_RealTime(header.time, date, true, false);
  line = "            - created:   ";
  line += date;
  WriteLine_TreeHooks(std::string_view(line));
  line = "            - items:     " + std::to_string(header.items) + ", little=" +
         (header.isLittleEndian != 0 ? " TRUE" : "FALSE");
  WriteLine_TreeHooks(std::string_view(line));
}

bool IsReadOnly_DataFile(const BundleHeader& header) { return header.fileKind == 1; }

// Only the first four bytes are compared here. DAT1 and DAT2 put samples after the 256-byte
// header, DATA puts them after its four-byte tag, and anything else, including a failed read,
// starts at 0.
int32_t StartPosition_DataFile(ByteFile& file) {
  char signature[4] = {};
  int32_t count = 4;
  if (!SetPosition_IOBytes(file, 0, 0) || !Read_IOBytes(file, count, signature)) return 0;
  if (std::memcmp(signature, "DAT1", 4) == 0 || std::memcmp(signature, "DAT2", 4) == 0) return kSize_BundleHeader;
  if (std::memcmp(signature, "DATA", 4) == 0) return 4;
  return 0;
}

// Formats 1 and 2 take four bytes per point, format 3 takes eight, and every other value, unknown
// ones included, takes two.
int32_t BytesPerPoint_DataFile(uint8_t format) {
  switch (format) {
    case 1:
    case 2:
      return 4;
    case 3:
      return 8;
    default:
      return 2;
  }
}

bool IsInterleaved_DataFile(const PulsedTrace& trace) {
  // A trace counts as interleaved only when interleaveSize is positive and its blocks differ from
  // one contiguous run. For 100 two-byte points, size 200 with skip 200 is plain, while size 200
  // with skip 400, or size 40, is interleaved.
  if (trace.interleaveSize <= 0) return false;
  const int64_t bytes = static_cast<int64_t>(trace.dataPoints) * BytesPerPoint_DataFile(trace.dataFormat);
  return trace.interleaveSize != bytes || trace.interleaveSize != trace.interleaveSkip;
}

int64_t TraceEnd_DataFile(const PulsedTrace& trace) {
  const int64_t b = BytesPerPoint_DataFile(trace.dataFormat);
  // A plain trace ends after dataPoints times the point size; the product is taken in 64 bits.
  if (!IsInterleaved_DataFile(trace)) return trace.dataOffset + trace.dataPoints * b;
  // Interleaved samples lie in blocks of interleaveSize bytes, one every interleaveSkip bytes, and
  // the trace ends where its last block ends. Example: 2-byte points with size 400 and skip 1000
  // give 200 points per block, so 1000 points fill blocks 0 to 4 and end at offset + 4*1000 + 400.
  const int64_t perBlock = trace.interleaveSize / b;
  // A block smaller than one point, or a trace with no points, ends after a single block.
  if (perBlock <= 0 || trace.dataPoints <= 0) return static_cast<int64_t>(trace.dataOffset) + trace.interleaveSize;
  return trace.dataOffset + ((trace.dataPoints - 1) / perBlock) * static_cast<int64_t>(trace.interleaveSkip) +
         trace.interleaveSize;
}

int32_t DataEnd_DataFile(TreeHandle& handle) {
  if (!handle.dataFile.open) return 0;
  // The start of the sample area is the floor, so a file without stored traces ends there.
  int32_t end = StartPosition_DataFile(handle.dataFile);
  const TreeNode root = handle.pulsedRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    const TreeNode group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      const TreeNode series = Get_Tree(group, s);
      // Within a group the walk stops at the first series not marked stored, and within a series
      // at the first such sweep. Traces are checked one by one.
      if (!GetStore_Tree(series)) break;
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        const TreeNode sweep = Get_Tree(series, w);
        if (!GetStore_Tree(sweep)) break;
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          const TreeNode trace = Get_Tree(sweep, t);
          if (GetStore_Tree(trace)) CountTrace(*static_cast<const PulsedTrace*>(trace), end);
        }
      }
    }
  }
  return end;
}

int32_t ResetCurrWritePos_DataFile() {
  TreeHandle& h = State_StimBase.handle;
  // The write position moves back to the end of the stored samples, so the next store overwrites
  // whatever lies after them.
  h.writePosition = DataEnd_DataFile(h);
  return h.writePosition;
}

void Truncate_DataFile() {
  TreeHandle& h = State_StimBase.handle;
  if (!h.dataFile.open) return;
  h.writePosition = DataEnd_DataFile(h);
  // The end is recomputed first, and the file is cut there only when the handle is writable. A
  // read-only handle still gets the new position.
  if (h.writable && !SetLength_IOBytes(h.dataFile, h.writePosition)) IOErrorAlert_DataFile("Error truncating file");
}

void Close_DataFile() {
  TreeHandle& h = State_StimBase.handle;
  // Batch partners are told before the close. The handle's fields are reset even when no file was
  // open or the close failed.
  if (h.dataFile.open) {
    Hooks_DataFileNow().dataFileClosed();
    if (!Close_IOBytes(h.dataFile)) IOErrorAlert_DataFile("Error closing data file");
  }
  h.dataFile.open = false;
  h.writePosition = 0;
  h.native = true;
  h.deleted = false;
  h.displayFlag1 = false;
  h.displayFlag2 = false;
}

// The trace's inTempFile flag decides which of the handle's two files holds its samples.
ByteFile& GetCurrFileHandle_DataFile(const PulsedTrace& trace) {
  TreeHandle& h = State_StimBase.handle;
  return trace.inTempFile ? h.tempFile : h.dataFile;
}

bool SetZeroLength_DataFile(StrRef name) {
  ByteFile file;
  // The result of setting the length is not tested; only a failed open or close gives FALSE.
  if (!Open_IOBytes(name, nullptr, kWrite_FileOpenMode, file)) return false;
  SetLength_IOBytes(file, 0);
  return Close_IOBytes(file);
}

namespace {
// Starts at the format's limit, and SetFileLimit_DataFile turns zero or a negative value back into
// it.
int32_t fileLimit = kMaxFileBytes_DataFile;
}  // namespace

int32_t FileLimit_DataFile() { return fileLimit; }

void SetFileLimit_DataFile(int32_t bytes) { fileLimit = bytes > 0 ? bytes : kMaxFileBytes_DataFile; }

bool CheckFileLimit_DataFile(int32_t position, int32_t bytes) {
  // Written as a subtraction so that position plus bytes cannot overflow, and a negative byte
  // count is refused. Example: with limit 1000 and position 900, 100 bytes pass but 101 do not.
  if (bytes >= 0 && position <= fileLimit - bytes) return true;
  // The limit in units of 2^30 bytes, one decimal, right-aligned in 5.
  char number[16] = {};
  // Example: the format's limit 2147483647 divided by 2^30 prints as "2.0" and is padded to "
  // 2.0".
  const auto r = std::to_chars(number, number + sizeof number - 1,
                               static_cast<double>(fileLimit) / 1073741824.0,
                               std::chars_format::fixed, 1);
  std::string text = "File length is limited to ";
  const std::string value(number, r.ptr);
  if (value.size() < 5) text.append(5 - value.size(), ' ');
  text += value + "byte of data !";
  OkAlert_TreeHooks(std::string_view(text));
  return false;
}

void WarnFileLength_DataFile(int32_t newEnd) {
  const int32_t limit = Settings_Setup.MaxFileBytes;
  // A MaxFileBytes of zero or less turns the warning off.
  if (limit <= 0 || newEnd <= limit) return;
  const int32_t kbytes = newEnd / 1024;
  std::string text = " ### Warning - file is getting too long: ";
  // Below 2049 kbytes the size is shown in kbytes, otherwise in whole MB. Example: newEnd 3000000
  // is 2929 kbytes and is shown as 2 MB.
  if (kbytes < 2049) {
    text += std::to_string(kbytes) + " kbytes! ### ";
  } else {
    text += std::to_string(kbytes / 1024) + " MB! ### ";
  }
  WriteLine_TreeHooks(std::string_view(text));
}

void IOError_DataFile(StrRef text, bool asAlert) {
  char words[80] = {};
  // The words describe the last file result, so this must run before any other file operation
  // replaces it.
  Message_IOFiles(GetError_IOFiles(), words);
  char line[80] = {};
  Assign_Strings(line, text);
  Concat_Strings(line, ": ");
  Concat_Strings(line, words);
  if (asAlert) {
    OkAlert_TreeHooks(line);
  } else {
    WriteAlertLine_TreeHooks(line);
  }
}

void IOErrorAlert_DataFile(StrRef text) {
  Beep();
  IOError_DataFile(text, true);
}
