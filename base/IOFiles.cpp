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

CursorHooks_IOFiles gCursor{};

constexpr int32_t kCopyPiece = 10240;

struct CodeText {
  FileResultCode code;
  const char* text;
};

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

bool Keep(FileResultCode code) {
  Result_IOBase = code;
  return code == 0;
}

std::string Extended(StrRef name) {
  char full[512];
  ExtendFileName_IOBase(name, full);
  return std::string(StrRef(full).view());
}

// The copy proper, with both files open; answers the code of the first
// failed step.
FileResultCode CopyPieces(ByteFile& from, ByteFile& to, char* piece, int32_t length) {
  int32_t left = length;
  while (left > 0) {
    if (gCursor.setWaitOrWatch) gCursor.setWaitOrWatch();
    int32_t n = std::min(left, kCopyPiece);
    if (!Read_IOBytes(from, n, piece)) return Result_IOBase;
    if (!Write_IOBytes(to, n, piece)) return Result_IOBase;
    left -= n;
  }
  return 0;
}

}  // namespace

void InstallCursorHooks_IOFiles(CursorHooks_IOFiles hooks) { gCursor = hooks; }

bool Lookup_IOFiles(StrRef name, int32_t& length) { return Lookup_IOBase(name, length); }

bool Delete_IOFiles(StrRef name) { return DoDelete_IOBase(name); }

bool Rename_IOFiles(StrRef oldName, StrRef newName) { return DoRename_IOBase(oldName, newName); }

bool Copy_IOFiles(StrRef source, StrRef target) {
  int32_t existing;
  if (Lookup_IOFiles(target, existing)) return Keep(-48);
  char name[] = "CopyBuffer";
  BufferHandle buffer = Create_Buffer(name, BufferOrganization::Block);
  void* block = nullptr;
  if (buffer) AllocateBlock_Buffer(buffer, kCopyPiece, block);
  if (!block) {
    if (buffer) Delete_Buffer(buffer);
    return Keep(-1);
  }
  ByteFile from, to;
  int32_t length = 0;
  if (!Open_IOBytes(source, nullptr, kRead_FileOpenMode, from) ||
      !Open_IOBytes(target, nullptr, kWrite_FileOpenMode | kCreate_FileOpenMode, to) ||
      !GetLength_IOBytes(from, length)) {
    const FileResultCode code = Result_IOBase;
    if (from.open) Close_IOBytes(from);
    if (to.open) {
      Close_IOBytes(to);
      DoDelete_IOBase(target);
    }
    Delete_Buffer(buffer);
    return Keep(code);
  }
  const int32_t shape = gCursor.getShape ? gCursor.getShape() : 0;
  const FileResultCode code = CopyPieces(from, to, static_cast<char*>(block), length);
  Delete_Buffer(buffer);
  Close_IOBytes(from);
  const bool closed = Close_IOBytes(to);
  const FileResultCode closeCode = Result_IOBase;
  if (gCursor.setShape) gCursor.setShape(shape);
  if (code != 0 || !closed) {
    DoDelete_IOBase(target);
    return Keep(code != 0 ? code : closeCode);
  }
  return Keep(0);
}

bool Move_IOFiles(StrRef source, StrRef target) {
  return Copy_IOFiles(source, target) && Delete_IOFiles(source);
}

bool GetDirectory_IOFiles(StrVar directory) {
  Assign_Strings(directory, DefaultDir_IOBase);
  return Keep(0);
}

bool SetDirectory_IOFiles(StrRef directory) { return SetDirectory_IOBase(directory) == 0; }

bool CreateDirectory_IOFiles(StrRef path) {
  std::string full = Extended(path);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  const size_t slash = full.rfind('/');
  if (slash == std::string::npos || slash + 1 == full.size()) return Keep(-37);
  const std::string parent = full.substr(0, slash + 1);
  ItemKind_FileSys kind;
  int64_t length;
  if (const FileResultCode code = Stat_FileSys(parent, kind, length)) return Keep(code);
  if (kind != ItemKind_FileSys::folder) return Keep(-120);
  return Keep(MakeFolder_FileSys(full));
}

int32_t GetDefaultVolume_IOFiles(StrVar volume) {
  const std::string_view dir = StrRef(DefaultDir_IOBase).view();
  const size_t end = std::min(dir.find_first_of("/:"), dir.size());
  Assign_Strings(volume, StrRef(dir.substr(0, end)));
  return static_cast<int32_t>(end);
}

FileResultCode GetError_IOFiles() { return Result_IOBase; }

void Message_IOFiles(FileResultCode code, StrVar message) {
  const auto it = std::find_if(std::begin(kTexts), std::end(kTexts),
                               [code](const CodeText& t) { return t.code == code; });
  if (it != std::end(kTexts)) {
    Assign_Strings(message, StrRef::FromC(it->text));
    return;
  }
  Assign_Strings(message, StrRef::FromC("unknown error ("));
  Integer_Decode(code, message, 0);
  Concat_Strings(message, StrRef::FromC(")"));
}

void ForAllDo_IOFiles(ForAllProc_IOBase proc) { ForAllDo_IOBase(proc); }

bool FreeSpace_IOFiles(double& bytes, StrRef directory) {
  bytes = 0.0;
  std::string path = directory.length() == 0 ? std::string(StrRef(DefaultDir_IOBase).view()) : Extended(directory);
  if (path.back() != '/') path.push_back('/');
  ItemKind_FileSys kind;
  int64_t length;
  if (const FileResultCode code = Stat_FileSys(path, kind, length)) return Keep(code);
  if (kind != ItemKind_FileSys::folder) return Keep(-120);
  bytes = FreeDiskBytes(path.c_str());
  return true;
}

FileResultCode Flush_IOFiles() { return SyncAll_FileSys(); }

FileResultCode FlushFile_IOFiles(StrRef name) { return SyncName_FileSys(Extended(name)); }

int32_t ReplaceSeparator_IOFiles(StrVar name) {
  bool changed;
  return ReplaceColonBySlash_IOBase(name, changed);
}
