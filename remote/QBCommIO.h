// What the partner may ask between commands: parameter values by name
// ("GetParameters ") and a fixed set of configuration values
// ("GetSettings"); and the record of the last line received with its first
// number, which protocols and waiting handlers read.
#pragma once

#include <string>
#include <string_view>

extern std::string LastInput_QBCommIO;       // at most 1,023 characters
extern double LastValue_QBCommIO;
extern std::string CommandWaiting_QBCommIO;  // the start of an awaited answer; empty when none
extern bool CommandReceived_QBCommIO;

void InitModule_QBCommIO();

// A word of the form hh:mm:ss (seconds may carry a fraction) as seconds.
bool ParseTimeOfDay_QBCommIO(std::string_view word, double& seconds);

void DoGetParameters_QBCommIO();
void GetSettings_QBCommIO();
// Whether analysis results of acquired ("SendOnlineAnalysis ") and of
// replayed ("SendOfflineAnalysis ") sweeps are pushed to the partner: "ALL",
// "NOTEBOOK" or "OFF"; no reply on success.
void SendOnlineAnalysis_QBCommIO();
void SendOfflineAnalysis_QBCommIO();

// --- data files ---------------------------------------------------------------
// "OpenFile " mode and name: no reply on success; "error_open_denied" while
// files may not be touched or for a name outside the configured folders
// (or with ".."), or a new file whose name exists; "error_access_denied"
// for MODIFY in audit mode; "error_open_failed".
void OpenFile_QBCommIO();
// TRUE while a partner's request opens, closes or updates the data file.
bool SuppressWrite_QBCommIO();
// A path a partner named lies inside the configured folders and has no
// ".." step.
bool PartnerPath_QBCommIO(std::string_view path);

// What opening the pools by name asks of the windows above: whether the
// Zided Generator is open, and the loads of the stimulus pool ("PgfFile"),
// the analysis methods ("OnlineFile") and the protocols ("ProtocolFile")
// from the configured path without a dialog; each answers FALSE when the
// file did not load, and the pool there was then stays. The defaults load
// nothing, so the partner is told "error_open_failed".
struct LoadHooks_QBCommIO {
  bool (*pgfWindowOpen)();
  bool (*loadPgf)();
  bool (*loadOnline)();
  bool (*loadProtocols)();
};
void InstallLoadHooks_QBCommIO(const LoadHooks_QBCommIO& hooks);
// "OpenPgfFile ", "OpenOnlineFile " and "OpenProtFile " name: no reply on
// success; "error_open_denied" while files may not be touched or for a name
// outside the configured folders (or with ".."); "OpenPgfFile  PgfWindow is
// open"; "error_open_failed" when the file is not there or does not load.
void OpenPgfFile_QBCommIO();
void OpenOnlineFile_QBCommIO();
void OpenProtFile_QBCommIO();

// One message line to the batch partners; connection -1: the usual
// partners (every connection of a polling sender with more than one, else
// this program's own).
void WriteToOutFile_QBCommIO(std::string_view text, bool replace, int32_t connection);
// What this program tells its partners about its own files, when batch
// control exchanges file messages ("BatchCommSync") and the change was not
// asked by a partner: a pool, analysis, protocol or other file loaded or
// stored ("FileOpened " with "modify" or "read"), the data file opened
// ("new", "modify" or "read"), closed and updated. A file in a hidden
// folder is named without its folders.
void FileOpened_QBCommIO(std::string_view name, bool modify);
void DataFileOpened_QBCommIO(bool isNew, bool modify);
void DataFileClosed_QBCommIO();
void DataFileUpdated_QBCommIO();
// A partner's file messages, followed only with "BatchCommSync" by a
// receiver: the data file it opened, closed or updated. While acquiring or
// busy they wait and the run is broken off; the main-loop hook then runs
// them (`RunPending_QBCommIO`).
void FileOpened_QBCommIO();
void FileClosed_QBCommIO();
void FileUpdated_QBCommIO();
void UpdateDataFile_QBCommIO();
void CloseDataFile_QBCommIO();
void RunPending_QBCommIO();
void ClearPending_QBCommIO();
bool OpenFilePending_QBCommIO();
bool UpdateFilePending_QBCommIO();
bool CloseFilePending_QBCommIO();

// --- windows --------------------------------------------------------------------
// "ShowWindow " and "CloseWindow " with window names: "All", "Notebook" or
// a dialog's identifier name (letter case ignored); names that match nothing
// are passed over. "SetWindow " name, top, left, height and width (a 0 keeps
// the present value); no reply on success.
void ShowWindow_QBCommIO();
void CloseWindow_QBCommIO();
void SetWindow_QBCommIO();

// --- export ---------------------------------------------------------------------
// "Export " OVERWRITE or NOOVERWRITE and a file name: the current target in
// the configured export format, into the configured folders only; a bare
// name goes into the folder of the previous export, else of the data file.
// "Export  Done" or "Export  error: " and the export's error text.
void Export_QBCommIO();
