// The interface debug log: an optional text file of time-stamped trace
// lines from the polling thread and the facade's FIFO calls, switched on by
// the switch file "JVTDebug.On" (lines are written only when "ADTaskDebug.On"
// exists too) and decided anew at every interface initialisation.
//
// Threads: DebugWrite_JVTDebug, DebugTitleAndTime_JVTDebug, Flush_JVTDebug,
// DebugStatus_JVTDebug and SetStatus_JVTDebug may be called from any thread.
// A line is only copied into a fixed buffer; Flush_JVTDebug writes the
// buffer to the file, so a caller holding the polling lock never waits for
// the disk. Activate, Shutdown and InitModule are for the main thread.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

enum class DebugStatus : uint8_t { Never = 0, Failed = 1, Requested = 2, Writing = 3, Paused = 4 };

extern bool DebugOn_JVTDebug;
extern char DebugFile_JVTDebug[256];

void InitModule_JVTDebug();
void Activate_JVTDebug();
void Shutdown_JVTDebug();
DebugStatus DebugStatus_JVTDebug();
void SetStatus_JVTDebug(DebugStatus status);
// Appends `text` as one line while the status is Writing.
void DebugWrite_JVTDebug(StrRef text);
// The title (padded to 17 by its writer), " ", the time of day with
// milliseconds, "  ".
void DebugTitleAndTime_JVTDebug(StrRef title, StrVar line);
// Writes the buffered lines; a failed write ends the log (status Failed).
void Flush_JVTDebug();
// The file name for an interface type: prefix, date and time, extension.
void MakeFileName_JVTDebug(int32_t type, double time, StrVar name);
