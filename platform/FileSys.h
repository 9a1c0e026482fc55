// The one funnel through which the program touches files: thin POSIX calls
// that answer with the program's file result codes (one errno table), names
// taken as Mac OS Roman and handed to the system as UTF-8, and a fault plan
// with which tests make an open or a write fail or the machine "crash".
// While a confinement is in force (FileConfine.h) the funnel serves only what
// it allows and answers -5000 for everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Codes the funnel produces; the words for them live with the file layer.
inline constexpr int16_t kNoError_FileSys = 0;
inline constexpr int16_t kDiskFull_FileSys = -34;
inline constexpr int16_t kIOError_FileSys = -36;
inline constexpr int16_t kBadName_FileSys = -37;
inline constexpr int16_t kNotOpen_FileSys = -38;
inline constexpr int16_t kEndOfFile_FileSys = -39;
inline constexpr int16_t kBadPosition_FileSys = -40;
inline constexpr int16_t kTooManyOpen_FileSys = -42;
inline constexpr int16_t kNotFound_FileSys = -43;
inline constexpr int16_t kWriteProtected_FileSys = -44;
inline constexpr int16_t kBusy_FileSys = -47;
inline constexpr int16_t kExists_FileSys = -48;
inline constexpr int16_t kParameter_FileSys = -50;
inline constexpr int16_t kBadReference_FileSys = -51;
inline constexpr int16_t kPermission_FileSys = -54;
inline constexpr int16_t kNotFolder_FileSys = -120;
inline constexpr int16_t kAccessDenied_FileSys = -5000;

int16_t ErrnoToCode_FileSys(int err) noexcept;

// Open flags. POSIX has no share modes, so every open is shared.
enum : uint32_t {
  kRead_FileSys = 1,
  kWrite_FileSys = 2,
  kCreate_FileSys = 4,    // create when missing
  kTruncate_FileSys = 8,  // empty after opening
  kExclusive_FileSys = 16 // with create: fail with -48 when present
};

// --- open files (fd is the descriptor, -1 when none) ---
int16_t Open_FileSys(std::string_view name, uint32_t flags, int32_t& fd);
int16_t Close_FileSys(int32_t fd);
// count in: bytes wanted; out: bytes delivered. Fewer at the end of the
// file give -39 together with the bytes that were there.
int16_t Read_FileSys(int32_t fd, void* buffer, int64_t& count);
// The same from a position, in one call and without moving the descriptor's
// position; a negative position gives kBadPosition_FileSys.
int16_t ReadAt_FileSys(int32_t fd, int64_t position, void* buffer, int64_t& count);
// count out: bytes written.
int16_t Write_FileSys(int32_t fd, const void* buffer, int64_t& count);
// whence: 0 from the start, 1 from the end, 2 from the current position.
int16_t Seek_FileSys(int32_t fd, int32_t whence, int64_t offset, int64_t& position);
int16_t GetPosition_FileSys(int32_t fd, int64_t& position);
int16_t GetLength_FileSys(int32_t fd, int64_t& length);
int16_t SetLength_FileSys(int32_t fd, int64_t length);
int16_t Sync_FileSys(int32_t fd);

// --- names ---
enum class ItemKind_FileSys { missing, file, folder, other };
int16_t Stat_FileSys(std::string_view name, ItemKind_FileSys& kind, int64_t& length);
bool Exists_FileSys(std::string_view name);
bool IsFolder_FileSys(std::string_view name);
int16_t Remove_FileSys(std::string_view name);
int16_t Rename_FileSys(std::string_view from, std::string_view to);
// Renames only when nothing has the new name: -48 when something has.
int16_t RenameNoReplace_FileSys(std::string_view from, std::string_view to);
int16_t MakeFolder_FileSys(std::string_view name);
int16_t RemoveFolder_FileSys(std::string_view name);
// Makes a file's data durable: opens it and syncs it.
int16_t SyncName_FileSys(std::string_view name);
// Flushes every file system.
int16_t SyncAll_FileSys();

struct Entry_FileSys {
  std::string name;  // Mac OS Roman
  bool isFolder = false;
  bool invisible = false;  // a dot-file
};
// Entries in the order the system gives them, without "." and "..".
int16_t ListFolder_FileSys(std::string_view folder, std::vector<Entry_FileSys>& entries);

// Paths below come back as Mac OS Roman, folders ending with "/".
int16_t CurrentFolder_FileSys(std::string& folder);
int16_t SetCurrentFolder_FileSys(std::string_view folder);
// The folder that holds the running program.
int16_t ApplicationFolder_FileSys(std::string& folder);
// Free bytes of the volume holding the item.
int16_t FreeBytes_FileSys(std::string_view name, double& bytes);

// --- fault plan for tests ---
// Counting starts when a plan is set. 0 (or a negative crash count) turns a
// fault off.
struct FaultPlan_FileSys {
  int32_t failOpenAt = 0;   // the N-th open fails ...
  int16_t openCode = kIOError_FileSys;  // ... with this code
  int32_t failWriteAt = 0;  // the N-th write writes nothing and fails ...
  int16_t writeCode = kIOError_FileSys; // ... with this code
  // After this many writes the "machine stops": writes, length changes,
  // syncs, renames and removes report success but change nothing.
  int32_t crashAfterWrites = -1;
  int32_t failSyncAt = 0;   // the N-th sync fails (the data may not be on disk) ...
  int16_t syncCode = kIOError_FileSys;  // ... with this code
  int32_t failLengthAt = 0;  // the N-th length change leaves the length and fails ...
  int16_t lengthCode = kIOError_FileSys;  // ... with this code
  int32_t failReadAt = 0;   // the N-th read reads nothing and fails ...
  int16_t readCode = kIOError_FileSys;  // ... with this code
};
void SetFaultPlan_FileSys(const FaultPlan_FileSys& plan);
void ClearFaultPlan_FileSys();
// Writes performed (or swallowed by a crash) since the plan was set.
int32_t WriteCount_FileSys();
