// An expression read once and evaluated many times: trace math evaluates one
// formula per sample. Compile_ParserProgram reads the text with exactly the
// rules and messages of StringToReal_Parser and keeps the result as a short
// program for a machine with one register and a stack; Evaluate_ParserProgram
// runs it without reading text again. Identifiers of the extension procedure
// are asked for their value again at every evaluation, "RANDOM" draws anew,
// constant parts are computed once. A binding procedure may tell, once, how an
// identifier is reached without its name: a value kept as a 64-bit real in the
// extension data is then read from there, a function of a number from an
// array at an index kept in the data, any other through a procedure of its
// own. ParserBlock runs a program over a block of samples at once.
#pragma once

#include "base/BaseTypes.h"
#include "numerics/Parser.h"

#include <cstdint>

constexpr int32_t MaxSteps_ParserProgram = 512;
constexpr int32_t MaxNames_ParserProgram = 64;
constexpr int32_t MaxText_ParserProgram = 1023;

// A bound identifier: a value (argument NaN) or a function of argument.
// FALSE with a message in errorText, as the extension procedure would fail.
using ParserBoundProc = bool (*)(double argument, double& value, StrVar errorText, void* extensionData);

struct ParserBinding {
  int32_t offset = -1;  // a value: the 64-bit real this many bytes into the extension data
  ParserBoundProc proc = nullptr;  // otherwise the procedure that gives it
  // A function of a number may also name an array of 32-bit reals: its value
  // is then samples[index], index being the 32-bit integer indexOffset bytes
  // into the extension data; for an index outside 0..count-1 proc decides.
  const float* samples = nullptr;
  int32_t count = 0;
  int32_t indexOffset = -1;
};

// Asked while compiling, with the data of that reading, for every identifier
// (name in upper case) the extension procedure has just accepted as a value
// or, isFunction, as a function (argument: its number when it is one, else
// NaN). TRUE with binding set when every evaluation with this data, for as
// long as the program is used, gets from the binding what the extension
// procedure would give; a bound value's real is not changed by the
// extension's calls.
using ParserBindProc = bool (*)(StrRef name, bool isFunction, double argument, ParserBinding& binding,
                                const void* extensionData);

enum class ProgramOp : uint8_t;  // the machine's instructions, private to the module

// A number or a bound value, where an instruction finds it: this many bytes
// into the program's numbers or, inData, into the extension data.
struct ParserOperand {
  int32_t offset = 0;
  uint8_t inData = 0;
};

struct ParserProgramStep {
  ProgramOp op{};
  uint8_t code = 0;    // operator or function code
  int16_t name = -1;   // index into names for the extension steps
  int32_t at = 0;      // where the extension read its identifier
  ParserOperand left;  // the operands an instruction takes itself
  union {
    ParserOperand right{};
    int32_t count;  // of an array's element: the array's length
  };
  union {
    ParserOperand third{};
    const float* samples;  // of an array's element: the array
  };
  ParserBoundProc proc = nullptr;
};

struct ParserProgram {
  ParserProgramStep steps[MaxSteps_ParserProgram];
  int32_t stepCount = 0;
  double numbers[MaxSteps_ParserProgram] = {};
  int32_t numberCount = 0;
  char names[MaxNames_ParserProgram][25] = {};
  int32_t nameCount = 0;
  // The text the extension procedure reads its identifiers (and arguments) in.
  char text[MaxText_ParserProgram + 1] = {};
  ParserExtensionProc extension = nullptr;
  bool readsData = false;  // some value is read from the extension data itself
  bool calls = false;      // some instruction calls a procedure or a library function
  bool valid = false;
};

// As StringToReal_Parser, but result holds the value of this first reading
// and program the compiled form. Texts longer than 1023 characters, or with
// more than 512 steps or 64 extension identifiers, fail with
// "Expression too long". bind may be nullptr: every identifier goes to the
// extension procedure.
bool Compile_ParserProgram(StrRef text, ParserProgram& program, double& result, StrVar errorText, int32_t& position,
                           ParserExtensionProc extension, void* extensionData, ParserBindProc bind = nullptr);
// FALSE, result NaN, with the extension procedure's message when it refuses;
// also FALSE for a program that did not compile, or one that reads bound
// values without extension data ("Error parsing").
bool Evaluate_ParserProgram(const ParserProgram& program, double& result, StrVar errorText, void* extensionData);
