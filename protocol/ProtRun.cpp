#include "protocol/ProtRun.h"

bool IsBlockingEventIgnoringDelay_49(const ProtocolEventRecord& event) { return IsBlockingKind_ProtTree(event.kind); }

bool IsBlockingEvent_ProtRun(const ProtocolEventRecord& event) {
  return IsBlockingEventIgnoringDelay_49(event) || event.delay > 0.0;
}
