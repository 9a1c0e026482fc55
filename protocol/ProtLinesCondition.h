// The condition of IF and ELSIF events on their event lines: a left operand,
// a comparison and a right operand, or one test that needs no comparison
// (a key, the end of a series, a break dialog, a text received), and the
// condition's defaults.
#pragma once

#include "protocol/ProtItems.h"

#include <string>

bool IsConditionKind_ProtLinesCondition(int32_t kind);
// Conditions never refuse their line.
bool ReadItems_ProtLinesCondition(ItemLine_ProtItems& items);
void WriteItems_ProtLinesCondition(const ProtocolEventRecord& event, std::string& line, bool fileForm);
void FillDefaults_ProtLinesCondition(ProtocolEventRecord& event);
