// The items of Wait, TraceBuffer, Chain, Replay, Launch and Export events,
// and their defaults. A Wait line whose only item is a number waits for that
// absolute time.
#pragma once

#include "protocol/ProtItems.h"

#include <string>

bool IsFlowKind_ProtLinesFlow(int32_t kind);
// A Wait takes its event's delay into its time and clears the delay.
bool ReadItems_ProtLinesFlow(ItemLine_ProtItems& items);
// Wait times below 1 ms are written, and kept, as 0.
void WriteItems_ProtLinesFlow(ProtocolEventRecord& event, std::string& line, bool fileForm);
void FillDefaults_ProtLinesFlow(ProtocolEventRecord& event);
