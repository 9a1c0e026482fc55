// An expression read once and evaluated many times: trace math evaluates one
// formula per sample. Compile_ParserProgram reads the text with exactly the
// rules and messages of StringToReal_Parser and keeps the result as a short
// postfix program; Evaluate_ParserProgram runs it without reading text again.
// Identifiers of the extension procedure are asked for their value again at
// every evaluation, "RANDOM" draws anew, constant parts are computed once.
#pragma once

#include "base/BaseTypes.h"
#include "numerics/Parser.h"

#include <cstdint>

constexpr int32_t MaxSteps_ParserProgram = 512;
constexpr int32_t MaxNames_ParserProgram = 64;
constexpr int32_t MaxText_ParserProgram = 1023;

enum class ProgramStep : uint8_t { Number, Random, ExtensionValue, Negate, Binary, Function, ExtensionFunction };

struct ParserProgramStep {
  ProgramStep kind = ProgramStep::Number;
  uint8_t code = 0;      // operator or function code
  int16_t name = -1;     // index into names for the extension steps
  int32_t position = 0;  // where the extension read its identifier
  double value = 0.0;
};

struct ParserProgram {
  ParserProgramStep steps[MaxSteps_ParserProgram];
  int32_t stepCount = 0;
  char names[MaxNames_ParserProgram][25] = {};
  int32_t nameCount = 0;
  // The text the extension procedure reads its identifiers (and arguments) in.
  char text[MaxText_ParserProgram + 1] = {};
  ParserExtensionProc extension = nullptr;
  bool valid = false;
};

// As StringToReal_Parser, but result holds the value of this first reading
// and program the compiled form. Texts longer than 1023 characters, or with
// more than 512 steps or 64 extension identifiers, fail with
// "Expression too long".
bool Compile_ParserProgram(StrRef text, ParserProgram& program, double& result, StrVar errorText, int32_t& position,
                           ParserExtensionProc extension, void* extensionData);
// FALSE, result NaN, with the extension procedure's message when it refuses;
// also FALSE for a program that did not compile.
bool Evaluate_ParserProgram(const ParserProgram& program, double& result, StrVar errorText, void* extensionData);
