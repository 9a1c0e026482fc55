/*
 * Builds a new protocol event of one kind at a given nesting level. A kind outside the tree's
 * range is refused and the record is left untouched. Otherwise the header is reset, the payload
 * zeroed, and each of the seven event-line groups then writes its defaults.
 */
#include "protocol/ProtProcs.h"

#include "protocol/ProtASCII.h"
#include "protocol/ProtLinesBasic.h"
#include "protocol/ProtLinesCondition.h"
#include "protocol/ProtLinesControl.h"
#include "protocol/ProtLinesFlow.h"
#include "protocol/ProtLinesMethod.h"
#include "protocol/ProtLinesOutput.h"
#include "protocol/ProtLinesValue.h"

#include <cstring>

bool FillDefaultEvent_ProtProcs(ProtocolEventRecord& event, int32_t kind, int16_t level) {
  if (kind < 0 || kind >= EventKinds_ProtTree) return false;
  event.kind = static_cast<uint8_t>(kind);
  event.delay = 0.0;
  event.skipped = 0;
  event.level = level;
  EventToString_ProtASCII(event);
  // Zeroed first, so bytes that no group sets stay zero.
  std::memset(event.payload, 0, sizeof event.payload);
  FillDefaults_ProtLinesBasic(event);
  FillDefaults_ProtLinesControl(event);
  FillDefaults_ProtLinesCondition(event);
  FillDefaults_ProtLinesValue(event);
  FillDefaults_ProtLinesOutput(event);
  FillDefaults_ProtLinesFlow(event);
  FillDefaults_ProtLinesMethod(event);
  return true;
}
