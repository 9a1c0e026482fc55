/*
 * Defines the shared pool globals and their start values: no pool, protocol or event, a 20-row
 * event list, selector slot 1.
 */
#include "protocol/ProtBase.h"

Tree ProtocolTree_ProtBase = nullptr;
TreeNode ProtocolRoot_ProtBase = nullptr;
TreeNode Protocol_ProtBase = nullptr;
TreeNode Event_ProtBase = nullptr;
int32_t CurrentEvent_ProtBase = 0;
int32_t LastEvent_ProtBase = 0;
int32_t FirstEvent_ProtBase = 0;
int32_t MaxEvents_ProtBase = 20;
int32_t EventsInList_ProtBase = 21;
int32_t ActiveProtIndex_ProtBase = 1;
int32_t ProtScrollOffset_ProtBase = 0;
bool ReplayNewSelection_ProtBase = false;
