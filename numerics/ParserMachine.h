// The instruction set of ParserProgram's machine, shared by its two runners:
// the one of ParserProgram.cpp, which runs a program for one sample, and the
// one of ParserBlock.cpp, which runs each instruction over a column of
// samples. Private to numerics/: only those two include it.
#pragma once

#include "numerics/ParserCore.h"
#include "numerics/ParserProgram.h"

#include <cstdint>

// A load keeps the register on the stack and puts its value in the register;
// every other instruction leaves its value in the register. Numbers and bound
// values are no instructions of their own: an instruction takes them as its
// operands, which saves loads and dispatches. An operation takes its left
// operand from the stack and its right one from the register (Add ... Binary),
// the left from the register and the right from the instruction (...Right),
// the left from the instruction and the right from the register (...Left), or
// both from the instruction (...Both, a load: it keeps the register first).
// Each form lists the four arithmetic operators before the others, in the
// order of their codes.
enum class ProgramOp : uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Binary,
  AddRight,
  SubRight,
  MulRight,
  DivRight,
  BinaryRight,
  AddLeft,
  SubLeft,
  MulLeft,
  DivLeft,
  BinaryLeft,
  AddBoth,
  SubBoth,
  MulBoth,
  DivBoth,
  BinaryBoth,
  Load,
  Random,
  Extension,
  Bound,
  Negate,
  Function,
  ExtensionFunction,
  BoundFunction,
  NegateOperand,  // these four: of the left operand, a load
  FunctionOperand,
  ExtensionFunctionOperand,
  BoundFunctionOperand,
  Element,        // a bound array's element, a load
  MulAddLeft,     // operand * register + operand * operand
  MulAddRight,    // register * operand + operand * operand
};

namespace parsermachine {

// Where an operation finds its operands; its instructions are the form's
// place in the list times five plus the operation's (Add .. Div, Binary).
enum class Form : uint8_t { Stack, Right, Left, Both };

inline ProgramOp OperationOf(Form form, uint8_t code) {
  const int32_t inForm = code >= parsercore::kAdd && code <= parsercore::kDiv ? code - parsercore::kAdd : 4;
  return static_cast<ProgramOp>(static_cast<int32_t>(form) * 5 + inForm);
}

// How an instruction changes the number of values on the stack: a load
// keeps the register there, an operation with the stack takes its left
// operand from there. The first load keeps the empty register, so a whole
// program leaves one value there.
inline int32_t HeightChange(ProgramOp op) {
  if (op <= ProgramOp::Binary) return -1;
  if (op < ProgramOp::AddBoth) return 0;
  switch (op) {
    case ProgramOp::AddBoth:
    case ProgramOp::SubBoth:
    case ProgramOp::MulBoth:
    case ProgramOp::DivBoth:
    case ProgramOp::BinaryBoth:
    case ProgramOp::Load:
    case ProgramOp::Random:
    case ProgramOp::Extension:
    case ProgramOp::Bound:
    case ProgramOp::NegateOperand:
    case ProgramOp::FunctionOperand:
    case ProgramOp::ExtensionFunctionOperand:
    case ProgramOp::BoundFunctionOperand:
    case ProgramOp::Element:
      return 1;
    default:
      return 0;
  }
}

// The instructions whose value at a sample depends on nothing but their
// operands and the sample's index: a column of them can be computed at once.
// "RANDOM" draws in the order of the samples, and the procedures read the
// sample's values from the extension data.
inline bool OfOperandsOnly(ProgramOp op) {
  switch (op) {
    case ProgramOp::Random:
    case ProgramOp::Extension:
    case ProgramOp::Bound:
    case ProgramOp::ExtensionFunction:
    case ProgramOp::BoundFunction:
    case ProgramOp::ExtensionFunctionOperand:
    case ProgramOp::BoundFunctionOperand:
      return false;
    default:
      return true;
  }
}

}  // namespace parsermachine
