// The vocabulary of the analysis functions: for every AnalysisFunctionKind its
// short name, default unit, type name and chooser group, with the variants of
// the other run modes, and the label of a function built from them.
#pragma once

#include "analysis/OnlineBase.h"

#include <string>

// The short name of a kind as a label shows it (operands and equation
// included); empty for kind 69 and for values 116 and above.
std::string ShortName_OnlineFill(const AnalysisFunctionRecord& function);
// The kind's default unit, or empty when it has none (the unit then stays).
std::string DefaultUnit_OnlineFill(int32_t kind);
// The name the analysis window shows for the kind; user parameter kinds show
// the configured parameter names.
std::string TypeName_OnlineFill(int32_t kind);
// The group under which the kind chooser offers the kind; empty for kind 69.
std::string Group_OnlineFill(int32_t kind);

// Writes the label (name, else the kind's short name, cut to 31 characters)
// and, for kinds with a default unit, the unit.
void FunctionName_OnlineFill(AnalysisFunctionRecord& function);
