// The globals through which the protocol modules and the Protocol Editor
// reach the pool, the current protocol and the current event. Events are
// addressed by their 0-based index (child number minus 1).
#pragma once

#include "protocol/ProtTree.h"

extern Tree ProtocolTree_ProtBase;      // the pool tree; nullptr while no pool exists
extern TreeNode ProtocolRoot_ProtBase;  // its root; nullptr while no pool exists
extern TreeNode Protocol_ProtBase;      // the current protocol; nullptr for none
extern TreeNode Event_ProtBase;         // the current event; nullptr for none
extern int32_t CurrentEvent_ProtBase;
extern int32_t LastEvent_ProtBase;  // 0 for an empty protocol
