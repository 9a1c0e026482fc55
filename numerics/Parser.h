// Evaluates a line of text typed by the user into one 64-bit real: numbers in
// engineering notation, operators with priorities, three kinds of brackets,
// a fixed set of functions and constants, and named equations ("@name") kept
// in the equation list. Every other identifier goes to the caller's
// extension procedure (trace samples, analysis results, amplifier values).
// Evaluation keeps its state in the call; the equation list is main-thread.
#pragma once

#include "base/BaseTypes.h"
#include "base/BufferText.h"

#include <cstdint>

// reading TRUE: the parser has just read the identifier name (upper case) in
// text; position is on its last character and may be moved forward over
// argument text the procedure consumes. Set isValue and result for a value,
// isValue FALSE for a function whose bracket follows. reading FALSE: apply
// the function name to argument (text is empty, position a private 0).
// Return FALSE with a message in errorText for an unknown name.
using ParserExtensionProc = bool (*)(bool reading, StrRef name, StrRef text, int32_t& position, double argument,
                                     bool& isValue, double& result, StrVar errorText, void* extensionData);

// The list of named equations: lines "@name expression" and "#name params".
// nullptr while no equation file is loaded.
extern TextBuffer EquationsHandle_Parser;

// TRUE: result holds the value, errorText is empty and position is the index
// of the NUL or ";" that ended the text. FALSE: result is NaN, errorText holds
// the message and position the index where the failure was found.
bool StringToReal_Parser(StrRef text, double& result, StrVar errorText, int32_t& position,
                         ParserExtensionProc extension, void* extensionData);

// Knows nothing: "Unknown token".
bool EmptyExtensionProc_Parser(bool reading, StrRef name, StrRef text, int32_t& position, double argument,
                               bool& isValue, double& result, StrVar errorText, void* extensionData);

// For identifiers followed by a bracket of free text: copies what stands
// between the next bracket after position and its partner into argument and
// leaves position on the closing bracket.
bool ExtractArgumentsString_Parser(StrRef text, int32_t& position, StrVar argument, StrVar errorText);

// Line numbers count from 1; 0 means not found (or no list).
int32_t FindEquation_Parser(StrRef name, StrVar text);
int32_t FindEquationAndParams_Parser(StrRef name, StrVar text, StrVar parameters);
int32_t ReplaceEquation_Parser(StrRef name, StrRef text);
int32_t ReplaceEquationAndParams_Parser(StrRef name, StrRef text, StrRef parameters);
void AppendEquation_Parser(StrRef name, StrRef text);
void AppendEquationAndParams_Parser(StrRef name, StrRef text, StrRef parameters);

// No list; the shared random generator seeded with -2, kind RAN1, so that
// "RANDOM" gives the same sequence in every run.
void InitModule_Parser();
void Shutdown_Parser();
