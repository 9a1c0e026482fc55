/*
 * Carries out file operations by name on top of IOBase, IOBytes and FileSys, and records each
 * outcome in Result_IOBase through Keep, so that a FALSE answer can be explained later by
 * GetError_IOFiles and Message_IOFiles. A copy resolves both names and refuses a target name that
 * is already taken. It then borrows a block buffer of kCopyPiece bytes and writes the data under a
 * hidden name in the target's folder, renaming it into place only at the end. A move is a copy
 * followed by deleting the source. The cursor hooks are shared state: they start null and are
 * replaced as a whole by InstallCursorHooks_IOFiles.
 */
#include "base/IOFiles.h"

#include "base/Buffer.h"
#include "base/Decode.h"
#include "base/IOBytes.h"
#include "base/Strings.h"
#include "base/SysCalls.h"
#include "platform/FileSys.h"

#include <algorithm>
#include <string>

namespace {

// Zero-initialized, so every hook is null and skipped until hooks are installed.
CursorHooks_IOFiles gCursor{};

// Both the size of the copy buffer's block and the largest number of bytes moved by one read and
// one write.
constexpr int32_t kCopyPiece = 10240;

struct CodeText {
  FileResultCode code;
  const char* text;
};

// Searched linearly by Message_IOFiles; a code that is not listed here is shown as a number
// instead.
constexpr CodeText kTexts[] = {
    {0, "no error"},
    {-1, "user error"},
    {-33, "directory full"},
    {-34, "disk full"},
    {-35, "no such volume"},
    {-36, "I/O error (bummers)"},
    {-37, "bad name"},
    {-38, "file not open"},
    {-39, "end of file"},
    {-40, "tried to position before start of file"},
    {-41, "memory full (open) or file will not fit (load)"},
    {-42, "too many files open"},
    {-43, "file not found"},
    {-44, "disk is write protected."},
    {-45, "file is locked"},
    {-46, "volume is locked"},
    {-47, "file is busy (delete)"},
    {-48, "duplicate filename (rename)"},
    {-49, "file already open with write permission"},
    {-50, "error in user parameter list"},
    {-51, "reference number error"},
    {-52, "get file position error"},
    {-53, "volume not on-line"},
    {-54, "permissions error (on file open)"},
    {-55, "drive volume already on-line"},
    {-56, "no such drive"},
    {-57, "not a Mac disk (sig bytes are wrong)"},
    {-58, "volume in question is external fs"},
    {-59, "file system internal error during rename"},
    {-60, "bad master directory block"},
    {-61, "write permissions error"},
    {-64, "I/O System Errors"},
    {-65, "r/w requested for an off-line drive"},
    {-68, "read verify compare failed"},
    {-74, "write underrun occurred"},
    {-75, "step handshake failed"},
    {-76, "track 0 detect does not change"},
    {-77, "unable to initialize IWM"},
    {-78, "tried to read 2nd side on a 1-sided drive"},
    {-79, "unable to correctly adjust disk speed"},
    {-80, "track number wrong on address mark"},
    {-81, "sector number never found on a track"},
    {-82, "cannot find sector 0 after track format"},
    {-83, "cannot get enough sync"},
    {-84, "track failed to verify"},
    {-120, "directory not found"},
    {-121, "no free WDCB available"},
    {-122, "move into offspring error"},
    {-123, "wrong volume type error"},
    {-124, "server volume has been disconnected."},
    {-192, "resource not found"},
    {-193, "resource file not found"},
    {-194, "add resource failed"},
    {-195, "add reference failed"},
    {-196, "remove resource failed"},
    {-197, "remove reference failed"},
    {-198, "attribute inconsistent with operation"},
    {-199, "map inconsistent with operation"},
    {-5000, "access denied"},
    {-5031, "volume is read-only"},
};

// Stores the code where GetError_IOFiles reads it and turns it into the Boolean answer, which is
// TRUE only for 0.
bool Keep(FileResultCode code) {
  Result_IOBase = code;
  return code == 0;
}

// The copy proper, with both files open; answers the code of the first
// failed step. Lengths are 64-bit: a file beyond 2 GiB is copied whole.
FileResultCode CopyPieces(ByteFile& from, ByteFile& to, char* piece, int64_t length) {
  int64_t left = length;
  while (left > 0) {
    // Called once per piece, so a long copy keeps refreshing the wait cursor.
    if (gCursor.setWaitOrWatch) gCursor.setWaitOrWatch();
    // Example: 25000 bytes go as pieces of 10240, 10240 and 4520.
    int32_t n = static_cast<int32_t>(std::min<int64_t>(left, kCopyPiece));
    const int32_t wanted = n;
    if (!Read_IOBytes(from, n, piece)) return Result_IOBase;
    // A read that succeeds with fewer bytes than asked means the source ended early, which would
    // leave the copy short.
    if (n != wanted) return kIOError_FileSys;
    if (!Write_IOBytes(to, n, piece)) return Result_IOBase;
    left -= n;
  }
  return 0;
}

// The copy is written under a hidden name beside the target and takes the
// target's name only once it is durable and as long as its source: a machine
// stop mid-copy leaves no short file under the target's name, which a later
// run (a conversion's ".bak") would take for a full copy.
std::string CopyingPath(const std::string& targetPath) {
  // Keeps everything up to the last slash: "/a/b/c.dat" gives "/a/b/.copying~". A name without a
  // slash makes rfind answer npos, and npos plus one wraps to 0, giving the bare ".copying~".
  return targetPath.substr(0, targetPath.rfind('/') + 1) + ".copying~";
}

// Opens both files, copies, makes the copy durable, checks that it holds as
// many bytes as the source and gives it the target's name.
FileResultCode CopyOpen(StrRef source, const std::string& targetPath, char* piece) {
  const std::string copyingPath = CopyingPath(targetPath);
  const StrRef copying(copyingPath);
  ByteFile from, to;
  if (!Open_IOBytes(source, nullptr, kRead_FileOpenMode, from)) return Result_IOBase;
  int64_t length = 0;
  // The length is taken before copying; it is both the loop's count and the size the finished copy
  // must match.
  if (const FileResultCode code = GetLength_FileSys(from.ref, length)) return code;
  // A leftover of a stopped copy is ours to replace.
  if (Exists_FileSys(copyingPath)) DoDelete_IOBase(copying);
  if (!Open_IOBytes(copying, nullptr, kWrite_FileOpenMode | kCreate_FileOpenMode, to)) return Result_IOBase;
  // The shape is saved before the wait cursor appears, so it is restored whether the copy succeeds
  // or not.
  const int32_t shape = gCursor.getShape ? gCursor.getShape() : 0;
  FileResultCode code = CopyPieces(from, to, piece, length);
  if (gCursor.setShape) gCursor.setShape(shape);
  // Only a complete copy is synced; a failed one is deleted below anyway.
  if (code == 0 && !Sync_IOBytes(to)) code = Result_IOBase;
  Close_IOBytes(from);
  // A failed close counts only when nothing failed before it, so the first failure's code is the
  // one reported.
  if (!Close_IOBytes(to) && code == 0) code = Result_IOBase;
  ItemKind_FileSys kind;
  // -1 can never equal a length, so a size that is never read fails the check below.
  int64_t copied = -1;
  if (code == 0) code = Stat_FileSys(copyingPath, kind, copied);
  if (code == 0 && copied != length) code = kIOError_FileSys;
  // The target was free when the copy began; a name taken meanwhile is not
  // replaced.
  if (code == 0 && Exists_FileSys(targetPath)) code = -48;
  if (code == 0) code = Rename_FileSys(copyingPath, targetPath);
  // Every failure on the way, including the length check and a taken name, removes the hidden
  // file, so no partial copy stays behind.
  if (code != 0) DoDelete_IOBase(copying);
  return code;
}

}  // namespace

void InstallCursorHooks_IOFiles(CursorHooks_IOFiles hooks) { gCursor = hooks; }

bool Lookup_IOFiles(StrRef name, int64_t& length) { return Lookup_IOBase(name, length); }

bool LookupLoadable_IOFiles(StrRef name, int32_t& length) {
  // Set first, so that every FALSE answer leaves 0.
  length = 0;
  int64_t bytes = 0;
  if (!Lookup_IOBase(name, bytes)) return false;
  // A file over INT32_MAX bytes exists but cannot be loaded in one piece; the length stays 0 and
  // the answer is FALSE.
  if (bytes > INT32_MAX) return Keep(kTooLong_IOBytes);
  length = static_cast<int32_t>(bytes);
  return true;
}

bool Delete_IOFiles(StrRef name) { return DoDelete_IOBase(name); }

bool Rename_IOFiles(StrRef oldName, StrRef newName) { return DoRename_IOBase(oldName, newName); }

bool RenameNoReplace_IOFiles(StrRef oldName, StrRef newName) {
  std::string from, to;
  // Both names are made full before the rename; if either cannot be resolved, the answer is FALSE
  // and nothing is recorded here.
  if (!FullName_IOBase(oldName, from) || !FullName_IOBase(newName, to)) return false;
  return Keep(RenameNoReplace_FileSys(from, to));
}

bool Copy_IOFiles(StrRef source, StrRef target) {
  std::string sourcePath, targetPath;
  if (!FullName_IOBase(source, sourcePath) || !FullName_IOBase(target, targetPath)) return false;
  // Whatever holds the name (a file, a folder) is never overwritten.
  ItemKind_FileSys kind;
  int64_t length;
  // A Stat answer of 0 means something holds the name, which is reported as -48. Any error other
  // than not-found stops the copy with that error's code.
  const FileResultCode found = Stat_FileSys(targetPath, kind, length);
  if (found == 0) return Keep(-48);
  if (found != kNotFound_FileSys) return Keep(found);
  char name[] = "CopyBuffer";
  BufferHandle buffer = Create_Buffer(name, BufferOrganization::Block);
  void* block = nullptr;
  // One block of kCopyPiece bytes serves every piece of the copy.
  if (buffer) AllocateBlock_Buffer(buffer, kCopyPiece, block);
  if (!block) {
    if (buffer) Delete_Buffer(buffer);
    // Without a buffer or a block the copy never starts, and -1 is recorded.
    return Keep(-1);
  }
  const FileResultCode code = CopyOpen(source, targetPath, static_cast<char*>(block));
  // The buffer is deleted after CopyOpen, whatever its outcome.
  Delete_Buffer(buffer);
  return Keep(code);
}

// The source goes only once a full, durable copy exists.
bool Move_IOFiles(StrRef source, StrRef target) {
  // Because of &&, the delete runs only after a TRUE copy; a failed delete leaves both files in
  // place and answers FALSE.
  return Copy_IOFiles(source, target) && Delete_IOFiles(source);
}

bool GetDirectory_IOFiles(StrVar directory) {
  Assign_Strings(directory, DefaultDir_IOBase);
  // Always TRUE, and it clears any earlier code.
  return Keep(0);
}

// The code from SetDirectory_IOBase is not recorded here; only 0 gives TRUE.
bool SetDirectory_IOFiles(StrRef directory) { return SetDirectory_IOBase(directory) == 0; }

bool CreateDirectory_IOFiles(StrRef path) {
  std::string full;
  if (!FullName_IOBase(path, full)) return false;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  // Trailing slashes were stripped above, keeping a lone "/". Example: "/a/b/" becomes "/a/b",
  // whose slash at index 2 gives the parent "/a/". Both "/" and a name without a slash have no
  // last part and give -37.
  const size_t slash = full.rfind('/');
  if (slash == std::string::npos || slash + 1 == full.size()) return Keep(-37);
  const std::string parent = full.substr(0, slash + 1);
  ItemKind_FileSys kind;
  int64_t length;
  // Only one level is created: the parent must already exist and be a folder, otherwise the answer
  // is its Stat code or -120.
  if (const FileResultCode code = Stat_FileSys(parent, kind, length)) return Keep(code);
  if (kind != ItemKind_FileSys::folder) return Keep(-120);
  return Keep(MakeFolder_FileSys(full));
}

int32_t GetDefaultVolume_IOFiles(StrVar volume) {
  const std::string_view dir = StrRef(DefaultDir_IOBase).view();
  // The volume ends at the first '/' or ':', or at the end when neither occurs. "Data:x" gives
  // "Data" and 4, while a path starting with '/' gives an empty volume and 0.
  const size_t end = std::min(dir.find_first_of("/:"), dir.size());
  Assign_Strings(volume, StrRef(dir.substr(0, end)));
  return static_cast<int32_t>(end);
}

FileResultCode GetError_IOFiles() { return Result_IOBase; }

void Message_IOFiles(FileResultCode code, StrVar message) {
  // Looks for an exact match of the code.
  const auto it = std::find_if(std::begin(kTexts), std::end(kTexts),
                               [code](const CodeText& t) { return t.code == code; });
  if (it != std::end(kTexts)) {
    Assign_Strings(message, StrRef::FromC(it->text));
    return;
  }
  // Example: -7 is not listed, so it reads "unknown error (-7)".
  Assign_Strings(message, StrRef::FromC("unknown error ("));
  Integer_Decode(code, message, 0);
  Concat_Strings(message, StrRef::FromC(")"));
}

void ForAllDo_IOFiles(ForAllProc_IOBase proc) { ForAllDo_IOBase(proc); }

bool FreeSpace_IOFiles(double& bytes, StrRef directory) {
  bytes = 0.0;
  std::string path(StrRef(DefaultDir_IOBase).view());
  // An empty directory keeps the default directory; a non-empty one is resolved and replaces it.
  if (directory.length() != 0 && !FullName_IOBase(directory, path)) return false;
  if (path.back() != '/') path.push_back('/');
  ItemKind_FileSys kind;
  int64_t length;
  if (const FileResultCode code = Stat_FileSys(path, kind, length)) return Keep(code);
  // Only a folder is measured; anything else records -120.
  if (kind != ItemKind_FileSys::folder) return Keep(-120);
  // Success answers TRUE without recording a code.
  bytes = FreeDiskBytes(path.c_str());
  return true;
}

// The code is returned directly and is not recorded in Result_IOBase.
FileResultCode Flush_IOFiles() { return SyncAll_FileSys(); }

FileResultCode FlushFile_IOFiles(StrRef name) {
  std::string full;
  // An unresolvable name returns whatever code Result_IOBase then holds.
  if (!FullName_IOBase(name, full)) return Result_IOBase;
  return SyncName_FileSys(full);
}

int32_t ReplaceSeparator_IOFiles(StrVar name) {
  bool changed;
  // Only the number returned by ReplaceColonBySlash_IOBase is passed on; its changed flag is
  // dropped.
  return ReplaceColonBySlash_IOBase(name, changed);
}
