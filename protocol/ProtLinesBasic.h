// The items of the event kinds 1 to 11 (Acquire, Series and Sweep,
// Amplifier, BREAK, DigFilter, SetOsci, File) on their event lines, and the
// defaults a new event of these kinds receives. What a line leaves out stays
// 0: the defaults apply to events the editor creates, not to lines read.
#pragma once

#include "protocol/ProtItems.h"

#include <string>

bool IsBasicKind_ProtLinesBasic(int32_t kind);
// FALSE when the line cannot be read; these kinds never refuse a line.
bool ReadItems_ProtLinesBasic(ItemLine_ProtItems& items);
// Values written as 0 (amplifier holdings below 0.1 mV) become 0 in the event.
void WriteItems_ProtLinesBasic(ProtocolEventRecord& event, std::string& line, bool fileForm);
void FillDefaults_ProtLinesBasic(ProtocolEventRecord& event);

// A 32-bit set of shown traces into a SetOsci payload: an unreadable set
// gives all traces and the set flag FALSE.
void EncodeSetTracesEvent_11(ProtocolEventRecord& event, int32_t& position, StrRef text, bool flag);
