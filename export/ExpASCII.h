// The ".asc" text export, and the procedures every exporter shares: choosing
// the output file, the work line and its number fields, the window of
// samples the oscilloscope shows, and paging through long sweeps.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// Chooses the output path into FileName_ExpBase and fills the file body;
// does not open the file. FALSE when cancelled or refused.
bool SelectFile_ExpASCII(StrRef prompt, StrRef extension);

// The work line: written as one line (with the configured line end) while
// writing works; it keeps its text.
void AddWork_ExpASCII();
void AddEmptyLine_ExpASCII();
// Appends text right-aligned in width (the quotes count when quoted); a text
// longer than the room is appended whole.
void ConcatNDigits_ExpASCII(std::string& destination, std::string_view text, int32_t width, bool quoted);
// A number right-aligned in 16 characters, in E-notation with "ScientUnits"
// and with magnitude letters otherwise.
void AppendNumber_ExpASCII(std::string& destination, double value);
void CountNotebookLines_ExpASCII();

// The trace's samples in its display slot and the stretch of them that the
// oscilloscope shows; sample first + i of data is sample
// firstLoadedPoint + first + i of the trace.
bool GetDataOffsets_ExpASCII(TreeNode series, TreeNode sweep, TreeNode trace, const float*& data, int32_t& first,
                             int32_t& count);
bool ShowTrace_ExpASCII(TreeNode trace);

// Paging in full-sweep mode; trace nullptr stands for every shown trace of
// the sweep.
void SetStartPage_ExpASCII();
bool NextPageAvailable_ExpASCII(TreeNode sweep, TreeNode trace);
bool SetNextPage_ExpASCII(TreeNode sweep, TreeNode trace);

// The exporter of format 0.
void DoExport_ExpASCII();
