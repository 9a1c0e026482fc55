// The items of the event kinds 12 to 24 other than IF and ELSIF (GOTO,
// GOTO_MARK, ELSE, LockIn, Command, Analysis, SetPgf, Photometry, Pagemir,
// REPEAT, Serial) on their event lines, and their defaults.
#pragma once

#include "protocol/ProtItems.h"

#include <string>

bool IsControlKind_ProtLinesControl(int32_t kind);
// FALSE when the line cannot be read (only SetPgf refuses lines).
bool ReadItems_ProtLinesControl(ItemLine_ProtItems& items);
// REPEAT times below 1 ms are written, and kept, as 0.
void WriteItems_ProtLinesControl(ProtocolEventRecord& event, std::string& line, bool fileForm);
void FillDefaults_ProtLinesControl(ProtocolEventRecord& event);

// The two 16-bit graph-position sets of an Analysis payload.
void EncodeSetWindPosEvent_12(ProtocolEventRecord& event, int32_t& position, StrRef text, bool flag);

// Whether the online analysis uses its assigned method pool, which changes
// the Analysis event's method numbers. Installed by the online analysis;
// without it the pool is not in use.
void InstallAssignedPool_ProtLinesControl(bool (*useAssignedPool)());
