// The interpreter's view of one event: whether running it ends the current
// burst of events.
#pragma once

#include "protocol/ProtTree.h"

// TRUE when the kind is blocking or the event has a delay.
bool IsBlockingEvent_ProtRun(const ProtocolEventRecord& event);
bool IsBlockingEventIgnoringDelay_49(const ProtocolEventRecord& event);
