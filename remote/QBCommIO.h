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
