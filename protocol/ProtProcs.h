// Events as the editor creates them: a kind's keyword, level and payload
// defaults. (Lines read from text start from an all-zero payload instead.)
#pragma once

#include "protocol/ProtTree.h"

// FALSE for a kind above 49, whose payload stays untouched.
bool FillDefaultEvent_ProtProcs(ProtocolEventRecord& event, int32_t kind, int16_t level);
