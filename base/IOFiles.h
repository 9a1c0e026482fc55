// File operations by name and the words of every file result code.
//
// Lookup, delete, rename, copy, move, folders, free space and flushing, as
// the rest of the program calls them. Nothing here shows a message: callers
// put Message_IOFiles(GetError_IOFiles()) into their own alert.
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBase.h"

#include <cstdint>

// The cursor lives in the shell above; a copy shows the wait cursor through
// these. Null members do nothing.
struct CursorHooks_IOFiles {
  int32_t (*getShape)();
  void (*setWaitOrWatch)();
  void (*setShape)(int32_t shape);
};
void InstallCursorHooks_IOFiles(CursorHooks_IOFiles hooks);

// The true length: a file beyond 2 GiB is not cut to the 32-bit range.
bool Lookup_IOFiles(StrRef name, int64_t& length);
// For a reader that takes the file in one piece: TRUE when it exists and its
// length fits 32 bits; a longer file answers FALSE with kTooLong_IOBytes.
bool LookupLoadable_IOFiles(StrRef name, int32_t& length);
bool Delete_IOFiles(StrRef name);
bool Rename_IOFiles(StrRef oldName, StrRef newName);
// Moves the file to a full new name only when nothing has that name: an
// existing one gives -48 and stays as it was.
bool RenameNoReplace_IOFiles(StrRef oldName, StrRef newName);
// Never overwrites: an existing target gives -48. A failed copy deletes the
// part of the target it wrote.
bool Copy_IOFiles(StrRef source, StrRef target);
bool Move_IOFiles(StrRef source, StrRef target);

bool GetDirectory_IOFiles(StrVar directory);
bool SetDirectory_IOFiles(StrRef directory);
bool CreateDirectory_IOFiles(StrRef path);
int32_t GetDefaultVolume_IOFiles(StrVar volume);

FileResultCode GetError_IOFiles();
void Message_IOFiles(FileResultCode code, StrVar message);

void ForAllDo_IOFiles(ForAllProc_IOBase proc);
// An empty directory measures the default directory.
bool FreeSpace_IOFiles(double& bytes, StrRef directory);
FileResultCode Flush_IOFiles();
FileResultCode FlushFile_IOFiles(StrRef name);
int32_t ReplaceSeparator_IOFiles(StrVar name);
