// The target trace's samples replaced from an Igor binary wave (".ibw",
// version 2 or 5, either byte order) and its shown page written as one, for
// the Replay menu's "Import Trace" and "Export Trace". The other single-trace
// formats are in TreeProcsTraceFile.cpp; the wave format itself belongs to
// export/IgorBinary. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>
#include <vector>

// Asks for a wave file and imports it into the trace (messages as alerts).
void GetFilenameAndImportWave_63(TreeNode trace);
// The first points of the wave replace the trace's samples in the data file;
// with interactive FALSE the messages the user need not answer go to the
// notebook. FALSE, and the trace unchanged, when the wave cannot be read or
// is shorter than the trace.
bool ImportTraceFromWave_TreeProcs(StrRef fileName, TreeNode trace, bool interactive);

// The wave's first `points` real32 samples into `values` (sized to points).
// FALSE with the message's text in `error`; `alwaysAlert` is set for the
// messages that are alerts even without the user at hand.
bool ReadWaveTrace_TreeProcs(StrRef fileName, int32_t points, std::vector<float>& values, std::string& error,
                             bool& alwaysAlert);

// "Export Trace" ▸ "as Igor Wave": asks for the file and writes the shown page.
void ExportWave_TreeProcs();
// Writes count samples of the trace as a version-2 wave named after the file,
// with the trace's X interval and units, under a name of its own first and
// renamed into place when whole: an older file of the name stays when
// writing fails. Alerts its failures.
bool WriteTraceToBinaryWave_67(StrRef fileName, TreeNode trace, const float* samples, int32_t count);
