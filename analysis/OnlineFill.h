// The vocabulary of the analysis functions: for every AnalysisFunctionKind its
// short name, default unit, type name and chooser group, with the variants of
// the other run modes, and the label of a function built from them.
#pragma once

#include "analysis/OnlineBase.h"
#include "base/BaseTypes.h"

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

// The texts of the window's function type and of the label between the
// operands: the type keeps its text for kind 69 and values above 115, so
// that a damaged record never blanks the window; the action-potential kinds
// label their operand "Threshold".
void TypeTexts_OnlineFill(int32_t kind, StrVar type, StrVar operation);

// Writes the label (name, else the kind's short name, cut to 31 characters)
// and, for kinds with a default unit, the unit.
void FunctionName_OnlineFill(AnalysisFunctionRecord& function);

// The listing of the current method (expanded per amplifier first), one line
// per function: its number right-aligned in three characters, ": ", and its
// text with operator operands expanded in brackets; each line at most 256
// characters. Line n alone, empty when the method has no function n.
std::string FunctionLine_OnlineFill(int32_t n);
// To the notebook after an empty line, or to the clipboard through the paste
// buffer with an empty last line.
void DoListFunction_OnlineFill(bool toClipboard);
// The window's "List" button: the listing to the notebook.
void ListFunction_OnlineFill();
// The window's Copy: the window as a picture when the option key asks for
// it, else the listing to the clipboard.
void ToClipboard_OnlineFill();
