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
extern int32_t FirstEvent_ProtBase;     // first row shown in the editor's event list
extern int32_t MaxEvents_ProtBase;      // rows of the event list
extern int32_t EventsInList_ProtBase;   // rows visible in the event list
extern int32_t ActiveProtIndex_ProtBase;   // slot 1..6 of the current protocol in the pool selector
extern int32_t ProtScrollOffset_ProtBase;  // protocols scrolled past in the selector
// TRUE when the last Replay event's selection succeeded.
extern bool ReplayNewSelection_ProtBase;
