#include "protocol/ProtBase.h"

Tree ProtocolTree_ProtBase = nullptr;
TreeNode ProtocolRoot_ProtBase = nullptr;
TreeNode Protocol_ProtBase = nullptr;
TreeNode Event_ProtBase = nullptr;
int32_t CurrentEvent_ProtBase = 0;
int32_t LastEvent_ProtBase = 0;
