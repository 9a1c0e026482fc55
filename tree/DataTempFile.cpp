/*
 * Keeps the temporary data file: it builds the file's name, opens it on first need, reports the
 * outcome in the notebook, gives its length as the next write position, and closes and deletes it.
 * All functions share the run state's handle: its tempFile, tempFileName, dataFile and writable
 * flag. UseIt_DataTempFile is the usual entry: it opens the file lazily and only when the data
 * file cannot take the samples itself. Open and CloseAndDelete both refresh the menus, whatever
 * their outcome.
 */
#include "tree/DataTempFile.h"

#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <string>

namespace {

constexpr FileOpenMode kOpenMode = kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode |
                                   kShared_FileOpenMode;  // 43

// The name goes into the handle before the open, so the messages afterwards name the last path
// tried, even after a failure.
bool TryOpen(StrRef dataFileName, StrRef folder) {
  TreeHandle& h = State_StimBase.handle;
  MakeName_DataTempFile(dataFileName, folder, h.tempFileName);
  return Open_IOBytes(h.tempFileName, nullptr, kOpenMode, h.tempFile);
}

// Example: Quoted("Opened: ", "run.tmp") gives Opened: "run.tmp" followed by two blanks.
std::string Quoted(const char* text, StrRef name) {
  return std::string(text) + "\"" + std::string(name.view()) + "\".  ";
}

}  // namespace

void MakeName_DataTempFile(StrRef dataFileName, StrRef folder, StrVar name) {
  char base[256] = {};
  // The guard keeps Length_Strings(base) - 1 at 0 or more below; a folder without a trailing '/'
  // gets one before the data file's own name is added.
  if (folder.length() > 0) {
    char fileName[256] = {};
    ExtractNameFromPath_IOBase(dataFileName, fileName);
    Assign_Strings(base, folder);
    if (base[Length_Strings(base) - 1] != '/') Concat_Strings(base, "/");
    Concat_Strings(base, fileName);
  } else {
    Assign_Strings(base, dataFileName);
  }
  StripExtension_IOBase(base);
  Concat_Strings(base, ".tmp");
  Assign_Strings(name, base);
}

bool Open_DataTempFile(StrRef dataFileName) {
  TreeHandle& h = State_StimBase.handle;
  bool ok = TryOpen(dataFileName, Settings_Setup.TempPath);
  // A second attempt, in the common path, follows only this one error code from the first; any
  // other error goes straight to the alert.
  if (!ok && GetError_IOFiles() == -44) ok = TryOpen(dataFileName, Settings_Setup.CommonPath);
  if (ok) {
    WriteLine_TreeHooks(std::string_view(Quoted("Temporary data file opened: ", h.tempFileName)));
  } else {
    IOErrorAlert_DataFile("Creating temporary data file: ");
    WriteLine_TreeHooks(std::string_view(Quoted("Error opening temporary data file: ", h.tempFileName)));
  }
  Hooks_DataFileNow().updateMenus();
  return ok;
}

bool UseIt_DataTempFile(bool& useTemp) {
  TreeHandle& h = State_StimBase.handle;
  useTemp = false;
  // A writable, open data file takes the samples itself, so useTemp stays FALSE and no temporary
  // file is opened.
  if (h.dataFile.open && h.writable) return true;
  if (!h.tempFile.open && !Open_DataTempFile(h.dataFileName)) return false;
  useTemp = true;
  return true;
}

int32_t GetWritePos_DataTempFile() {
  int32_t length = 0;
  // Samples are appended, so the current length is where the next write starts.
  if (!GetLength_IOBytes(State_StimBase.handle.tempFile, length)) return -1;
  return length;
}

void CloseAndDelete_DataTempFile() {
  TreeHandle& h = State_StimBase.handle;
  if (h.tempFile.open) {
    Close_IOBytes(h.tempFile);
    // The flag is cleared before the delete, so a second call finds the file closed and does
    // nothing but refresh the menus.
    h.tempFile.open = false;
    Delete_IOFiles(h.tempFileName);
  }
  Hooks_DataFileNow().updateMenus();
}
