// The data file opened by a partner's command. The name it sends lands only
// inside the folders configured when the link started, never through ".." or
// a link, a new file never replaces one that exists, and what the file layer
// would have asked in an alert comes back in the reply.
#include "remote/QBCommIO.h"

#include <cctype>
#include <cstring>

#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "base/LogUtil.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIONames.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "platform/FileConfine.h"
#include "platform/FileSys.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "remote/QBCommProcs.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

namespace {

bool suppressWrite = false;

// While a partner's request opens or closes files, no dialog or alert may
// wait for a user and no message about it goes back to the partner.
class QuietFiles {
 public:
  QuietFiles()
      : dialogs(State_StimBase.dialogsAllowed),
        alerts(State_StimBase.alertsAllowed),
        replace(State_StimBase.askForReplace),
        suppress(suppressWrite) {
    State_StimBase.dialogsAllowed = State_StimBase.alertsAllowed = State_StimBase.askForReplace = false;
    suppressWrite = true;
  }
  ~QuietFiles() {
    State_StimBase.dialogsAllowed = dialogs;
    State_StimBase.alertsAllowed = alerts;
    State_StimBase.askForReplace = replace;
    suppressWrite = suppress;
  }
  QuietFiles(const QuietFiles&) = delete;
  QuietFiles& operator=(const QuietFiles&) = delete;

 private:
  bool dialogs, alerts, replace, suppress;
};

// Around the files a partner named: the funnel serves only regular files and
// writes only inside the partner's folders.
class PartnerFiles {
 public:
  PartnerFiles() : confined(PartnerFolders_QBCommProcs()) { TakeQuietAlert_FileIO(); }

 private:
  QuietFiles quiet;
  Confinement_FileConfine confined;
};

// The refusal word, followed by what the file layer would have shown.
std::string Failure(std::string_view word) {
  const std::string alert = TakeQuietAlert_FileIO();
  return alert.empty() ? std::string(word) : std::string(word) + ": " + alert;
}

// A name that is there and is no regular file (a pipe, a device, a folder)
// is never opened for a partner.
bool OtherThanFile(std::string_view path) {
  ItemKind_FileSys kind = ItemKind_FileSys::missing;
  int64_t length = 0;
  return Stat_FileSys(path, kind, length) == kNoError_FileSys && kind != ItemKind_FileSys::file;
}

// A new data file's name is taken at once (created empty, exclusively): a
// link or file planted there between the look and the creation makes it
// fail instead of being followed or replaced.
bool ClaimNew(const std::string& dat) {
  Confinement_FileConfine confined(PartnerFolders_QBCommProcs());
  int32_t fd = -1;
  if (Open_FileSys(dat, kWrite_FileSys | kCreate_FileSys | kExclusive_FileSys, fd) != kNoError_FileSys) return false;
  Close_FileSys(fd);
  return true;
}

// The claimed name of a new file that did not open, when nothing was
// written into it.
void ReleaseClaim(const std::string& dat) {
  ItemKind_FileSys kind = ItemKind_FileSys::missing;
  int64_t length = 0;
  if (Stat_FileSys(dat, kind, length) != kNoError_FileSys || kind != ItemKind_FileSys::file || length != 0) return;
  Confinement_FileConfine confined(PartnerFolders_QBCommProcs());
  Remove_FileSys(dat);
}

std::string UpperFiles(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}


// mode: 2 new, 3 modify, 5 read-only. The file open before is closed as
// the person left it; only the partner's file is confined.
bool OpenConfiguredDataFile(uint8_t mode) {
  QuietFiles quiet;
  if (State_Amplifier.testZuzevType != 0) SetZuzevOff_AmplProcs();
  if (State_StimBase.handle.dataFile.open) CloseFiles_FileIO(true);
  PartnerFiles partner;
  return OpenFiles_FileIO(true, false, mode, true);
}

}  // namespace

bool SuppressWrite_QBCommIO() { return suppressWrite; }

bool PartnerPath_QBCommIO(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return PathAllowed_QBCommProcs(path);
}

void OpenFile_QBCommIO() {
  if (!FileAccessAllowed_FileIO()) {
    OutputString_BatchComm = "error_open_denied";
    return;
  }
  std::string word, name;
  if (!GetNextString_BatchComm(word, 31) || !GetNextString_BatchComm(name, 255) || name.empty()) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  const std::string upper = UpperFiles(word);
  uint8_t mode = 0;
  if (upper == "NEW") mode = 2;
  else if (upper == "MODIFY") mode = 3;
  else if (upper == "READ") mode = 5;
  else {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  if (mode == 3 && State_StimBase.glp) {
    OutputString_BatchComm = "error_access_denied";
    return;
  }
  std::string path = name;
  if (FolderPart_FilePaths(name).empty()) {
    path = FolderPart_FilePaths(std::string_view(Settings_Setup.DataFile, strnlen(Settings_Setup.DataFile, 256))) + name;
  }
  // A partner names files only inside the configured folders: nothing is
  // created, opened or remembered anywhere else (a link that leads nowhere
  // is refused there), an existing data file is never replaced by a new
  // one, and no pipe is opened. The samples' file is the name with ".dat".
  const std::string dat = StripExtension_FilePaths(path) + ".dat";
  if (!PartnerPath_QBCommIO(path) || !PartnerPath_QBCommIO(dat) || OtherThanFile(dat) ||
      (mode == 2 && !ClaimNew(dat))) {
    WriteToLogString_LogUtil("QBCommIO.OpenFile: refused", StrRef(std::string_view(path)));
    OutputString_BatchComm = "error_open_denied";
    return;
  }
  const std::string previous(Settings_Setup.DataFile, strnlen(Settings_Setup.DataFile, 256));
  Put_FilePaths(Settings_Setup.DataFile, path);
  if (!OpenConfiguredDataFile(mode)) {
    Put_FilePaths(Settings_Setup.DataFile, previous);
    if (mode == 2) ReleaseClaim(dat);
    OutputString_BatchComm = Failure("error_open_failed");
  }
}

// --- a partner's file messages ----------------------------------------------------

namespace {

bool openPending = false, updatePending = false, closePending = false;

// A partner's messages are followed only by a receiver that exchanges them.
bool Following() { return Settings_Setup.BatchCommSync && Settings_Setup.BatchCommKind == 1; }

bool OpenReadOnly() {
  openPending = updatePending = closePending = false;
  return OpenConfiguredDataFile(5);
}

// The files cannot be touched now: the run is broken off so that the
// deferred operation comes soon.
void Defer(bool& pending) {
  pending = true;
  updatePending = false;
  Installed_QBComm().breakRun();
}

}  // namespace

void ClearPending_QBCommIO() { openPending = updatePending = closePending = false; }
bool OpenFilePending_QBCommIO() { return openPending; }
bool UpdateFilePending_QBCommIO() { return updatePending; }
bool CloseFilePending_QBCommIO() { return closePending; }

void FileOpened_QBCommIO() {
  if (!Following()) {
    OutputString_BatchComm.clear();
    return;
  }
  std::string word, name;
  if (!GetNextString_BatchComm(word, 31) || !GetNextString_BatchComm(name, 255) || name.empty()) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  const std::string upper = UpperFiles(word);
  if (upper != "NEW" && upper != "READ" && upper != "MODIFY") {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  StartReply_BatchComm("FileOpened  ");
  if (UpperFiles(Extension_FilePaths(name)) != ".DAT") {
    OutputString_BatchComm += "Ok";
    return;
  }
  if (!PartnerPath_QBCommIO(name) || OtherThanFile(name)) {
    OutputString_BatchComm = "error_open_denied";
    return;
  }
  Put_FilePaths(Settings_Setup.DataFile, name);
  if (!FileAccessAllowed_FileIO()) {
    OutputString_BatchComm.clear();
    Defer(openPending);
    return;
  }
  if (upper == "NEW") openPending = true;
  else if (!OpenReadOnly()) openPending = true;
  OutputString_BatchComm += "Done";
}

void FileClosed_QBCommIO() {
  OutputString_BatchComm.clear();
  if (!Following()) return;
  if (FileAccessAllowed_FileIO()) CloseDataFile_QBCommIO();
  else Defer(closePending);
}

void FileUpdated_QBCommIO() {
  OutputString_BatchComm.clear();
  if (!Following()) return;
  if (!FileAccessAllowed_FileIO()) {
    Defer(updatePending);
    updatePending = true;  // Defer clears it for an open or close that waits
    return;
  }
  if (openPending && !OpenReadOnly()) {
    OutputString_BatchComm = "error_file_not_open";
    return;
  }
  UpdateDataFile_QBCommIO();
}

void UpdateDataFile_QBCommIO() {
  updatePending = false;
  if (openPending) OpenReadOnly();
  if (!State_StimBase.handle.dataFile.open) return;
  if (State_StimBase.handle.writable) {
    QuietFiles quiet;
    DoUpdate_FileIO();
  } else {
    OpenReadOnly();
  }
}

void CloseDataFile_QBCommIO() {
  closePending = false;
  if (!State_StimBase.handle.dataFile.open) return;
  QuietFiles quiet;
  DoClose_FileIO();
}

void RunPending_QBCommIO() {
  if (updatePending) UpdateDataFile_QBCommIO();
  if (closePending) CloseDataFile_QBCommIO();
}

// --- pools opened by name -----------------------------------------------------------

namespace {

bool NoPgfWindow() { return false; }
bool NothingLoaded() { return false; }

LoadHooks_QBCommIO loadHooks{NoPgfWindow, NothingLoaded, NothingLoaded, NothingLoaded};

// The pool file named on the line into the configured path `configured`
// and loaded. A name outside the configured folders is refused before
// anything changes; a load that fails leaves the configured path as it was.
void OpenPool(char (&configured)[256], bool (*load)(), std::string_view logLine) {
  if (!FileAccessAllowed_FileIO()) {
    OutputString_BatchComm = "error_open_denied";
    return;
  }
  std::string name;
  if (!GetNextString_BatchComm(name, 255) || name.empty()) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  if (!logLine.empty()) WriteToLogString_LogUtil(StrRef(logLine), StrRef(std::string_view(name)));
  const std::string previous(configured, strnlen(configured, sizeof configured));
  std::string path = name;
  if (FolderPart_FilePaths(name).empty()) path = FolderPart_FilePaths(previous) + name;
  if (!PartnerPath_QBCommIO(path) || OtherThanFile(path)) {
    WriteToLogString_LogUtil("QBCommIO.OpenPool: refused", StrRef(std::string_view(path)));
    OutputString_BatchComm = "error_open_denied";
    return;
  }
  // The loaders start a missing file with the pool they have, which the
  // partner would take for its file.
  if (!Exists_FilePaths(path)) {
    OutputString_BatchComm = "error_open_failed";
    return;
  }
  Put_FilePaths(configured, path);
  bool loaded = false;
  {
    PartnerFiles partner;
    loaded = load();
  }
  if (!loaded) {
    Put_FilePaths(configured, previous);
    OutputString_BatchComm = Failure("error_open_failed");
  }
}

}  // namespace

void InstallLoadHooks_QBCommIO(const LoadHooks_QBCommIO& hooks) {
  loadHooks.pgfWindowOpen = hooks.pgfWindowOpen != nullptr ? hooks.pgfWindowOpen : NoPgfWindow;
  loadHooks.loadPgf = hooks.loadPgf != nullptr ? hooks.loadPgf : NothingLoaded;
  loadHooks.loadOnline = hooks.loadOnline != nullptr ? hooks.loadOnline : NothingLoaded;
  loadHooks.loadProtocols = hooks.loadProtocols != nullptr ? hooks.loadProtocols : NothingLoaded;
}

void OpenPgfFile_QBCommIO() {
  if (FileAccessAllowed_FileIO() && loadHooks.pgfWindowOpen()) {
    OutputString_BatchComm = "OpenPgfFile  PgfWindow is open";
    return;
  }
  OpenPool(Settings_Setup.PgfFile, loadHooks.loadPgf, "");
}

void OpenOnlineFile_QBCommIO() {
  OpenPool(Settings_Setup.OnlineFile, loadHooks.loadOnline, "QBCommIO.DoOpenOnlineFile: Load ONL via Batch");
}

void OpenProtFile_QBCommIO() { OpenPool(Settings_Setup.ProtocolFile, loadHooks.loadProtocols, ""); }

// --- what this program tells its partners ----------------------------------------------

void WriteToOutFile_QBCommIO(std::string_view text, bool replace, int32_t connection) {
  LastInput_QBCommIO.clear();
  LastValue_QBCommIO = 0.0;
  const int32_t last = Settings_Setup.BatchCommAddresses;
  if (connection == -1 && (last < 1 || !GetSender_BatchComm() || !GetPolling_BatchComm()))
    connection = BatchTargetIndex_QBComm;
  if (connection != -1) {
    WriteToOutFile_BatchComm(text, replace, connection);
    return;
  }
  for (int32_t i = 0; i <= last; ++i) WriteToOutFile_BatchComm(text, replace, i);
}

namespace {

bool Telling() { return Settings_Setup.BatchCommKind != 0 && Settings_Setup.BatchCommSync && !suppressWrite; }

void SendFileOpened(std::string_view mode, std::string_view name) {
  std::string shown(name);
  if (IsHidden_FileIO(StrRef(name), true)) {
    shown = NamePart_FilePaths(name);
    if (shown.empty()) shown = "HIDDEN";
  }
  std::string line = "FileOpened " + std::string(mode) + ", \"" + shown + "\"";
  if (line.size() > 512) line.resize(512);
  WriteToOutFile_QBCommIO(line, true, -1);
}

}  // namespace

void FileOpened_QBCommIO(std::string_view name, bool modify) {
  if (!Telling()) return;
  SendFileOpened(modify ? "modify" : "read", name);
}

void DataFileOpened_QBCommIO(bool isNew, bool modify) {
  const TreeHandle& h = State_StimBase.handle;
  if (!Telling() || !h.dataFile.open) return;
  const std::string_view name(h.dataFileName, strnlen(h.dataFileName, sizeof h.dataFileName));
  SendFileOpened(isNew ? "new" : modify ? "modify" : "read", name);
}

void DataFileClosed_QBCommIO() {
  if (Telling()) WriteToOutFile_QBCommIO("FileClosed", true, -1);
}

void DataFileUpdated_QBCommIO() {
  if (Telling()) WriteToOutFile_QBCommIO("FileUpdated", true, -1);
}
