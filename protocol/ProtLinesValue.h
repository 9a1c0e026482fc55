// The items of SetDAC and Value events: an operation applied to a number, a
// dialog item, an amplifier parameter, a value register, an analysis
// result, an equation, an input or the batch value. An operand that cannot
// be read (a DA channel out of range, an unreadable number, an unknown
// target) is a line error and leaves the event keeping what it sets.
#pragma once

#include "protocol/ProtItems.h"

#include <string>

// The keep modes, which the interpreter executes as no assignment.
inline constexpr uint8_t DacKeep_ProtLinesValue = 4;
inline constexpr uint8_t ValueKeep_ProtLinesValue = 6;

bool IsValueKind_ProtLinesValue(int32_t kind);
bool ReadItems_ProtLinesValue(ItemLine_ProtItems& items);
// SetDAC numbers below 0.1 mV are written, and kept, as 0.
void WriteItems_ProtLinesValue(ProtocolEventRecord& event, std::string& line, bool fileForm);
void FillDefaults_ProtLinesValue(ProtocolEventRecord& event);
