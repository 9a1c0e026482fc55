#include "numerics/ParserProgram.h"

#include "base/LongMath.h"
#include "base/Strings.h"
#include "numerics/ParserCore.h"
#include "numerics/Random.h"

#include <cstring>

namespace {

constexpr int32_t kNodes = MaxSteps_ParserProgram;

struct Node {
  ParserProgramStep step;
  int32_t a = -1;
  int32_t b = -1;
};

// Records the expression as a tree; the value of a token is a node index.
// The first reading's values are computed alongside, so the extension
// procedure and "RANDOM" are called in reading order exactly once here.
struct CompilePolicy {
  using Value = int32_t;
  Node nodes[kNodes];
  double values[kNodes];
  int32_t count = 0;
  bool overflow = false;
  ParserProgram* program = nullptr;
  ParserExtensionProc extension = nullptr;
  void* data = nullptr;

  bool IsConstant(int32_t i) const { return i >= 0 && nodes[i].step.kind == ProgramStep::Number; }

  int32_t Add(ProgramStep kind, uint8_t code, double value, int32_t a = -1, int32_t b = -1) {
    if (count >= kNodes) {
      overflow = true;
      return -1;
    }
    Node& n = nodes[count];
    n.step = ParserProgramStep{};
    n.step.kind = kind;
    n.step.code = code;
    n.step.value = value;
    n.a = a;
    n.b = b;
    values[count] = value;
    return count++;
  }

  double ValueOf(int32_t i) const { return i >= 0 ? values[i] : NaN_LongMath; }

  int32_t Number(double x) { return Add(ProgramStep::Number, 0, x); }
  int32_t Random() { return Add(ProgramStep::Random, 0, Random_Random()); }
  int32_t Negate(int32_t v) {
    if (IsConstant(v)) return Number(-values[v]);
    int32_t i = Add(ProgramStep::Negate, 0, 0.0, v);
    if (i >= 0) values[i] = -ValueOf(v);
    return i;
  }
  int32_t Binary(uint8_t op, int32_t a, int32_t b) {
    double v = parsercore::ApplyOperator(op, ValueOf(a), ValueOf(b));
    if (IsConstant(a) && IsConstant(b)) return Number(v);
    int32_t i = Add(ProgramStep::Binary, op, 0.0, a, b);
    if (i >= 0) values[i] = v;
    return i;
  }
  int32_t Function(uint8_t code, int32_t x) {
    double v = parsercore::ApplyFunction(code, ValueOf(x));
    if (IsConstant(x)) return Number(v);
    int32_t i = Add(ProgramStep::Function, code, 0.0, x);
    if (i >= 0) values[i] = v;
    return i;
  }
  int16_t Name(const char* name) {
    for (int32_t k = 0; k < program->nameCount; ++k) {
      if (std::strcmp(program->names[k], name) == 0) return static_cast<int16_t>(k);
    }
    if (program->nameCount >= MaxNames_ParserProgram) {
      overflow = true;
      return -1;
    }
    Assign_Strings(program->names[program->nameCount], StrRef::FromC(name));
    return static_cast<int16_t>(program->nameCount++);
  }
  int32_t ExtensionValue(const char* name, int32_t position, double value) {
    int16_t slot = Name(name);
    int32_t i = Add(ProgramStep::ExtensionValue, 0, value);
    if (i >= 0) {
      nodes[i].step.name = slot;
      nodes[i].step.position = position;
    }
    return i;
  }
  bool ExtensionFunction(const char* name, int32_t x, int32_t& out, StrVar errorText) {
    int32_t ignored = 0;
    bool isValue = false;
    double result = 0.0;
    Clear_Strings(errorText);
    if (!extension(false, StrRef::FromC(name), StrRef(""), ignored, ValueOf(x), isValue, result, errorText, data)) {
      if (Length_Strings(errorText) == 0) Assign_Strings(errorText, "Unknown token");
      return false;
    }
    int16_t slot = Name(name);
    out = Add(ProgramStep::ExtensionFunction, 0, 0.0, x);
    if (out >= 0) {
      nodes[out].step.name = slot;
      values[out] = result;
    }
    return true;
  }
};

// Postfix order: operands before their operation, left operand first.
bool Emit(const CompilePolicy& tree, int32_t root, ParserProgram& program) {
  int32_t stack[kNodes];
  bool expanded[kNodes];
  int32_t depth = 0;
  stack[depth] = root;
  expanded[depth] = false;
  ++depth;
  while (depth > 0) {
    int32_t top = depth - 1;
    int32_t i = stack[top];
    const Node& n = tree.nodes[i];
    if (!expanded[top]) {
      expanded[top] = true;
      if (n.b >= 0) {
        stack[depth] = n.b;
        expanded[depth++] = false;
      }
      if (n.a >= 0) {
        stack[depth] = n.a;
        expanded[depth++] = false;
      }
      continue;
    }
    if (program.stepCount >= MaxSteps_ParserProgram) return false;
    program.steps[program.stepCount++] = n.step;
    --depth;
  }
  return true;
}

}  // namespace

bool Compile_ParserProgram(StrRef text, ParserProgram& program, double& result, StrVar errorText, int32_t& position,
                           ParserExtensionProc extension, void* extensionData) {
  program.stepCount = 0;
  program.nameCount = 0;
  program.valid = false;
  program.extension = extension ? extension : EmptyExtensionProc_Parser;
  result = NaN_LongMath;
  Clear_Strings(errorText);
  position = 0;

  int32_t start = 0;
  while (start <= text.high && text.chars[start] == ' ') ++start;
  if (start <= text.high && text.chars[start] == '@') {
    if (FindEquation_Parser(StrRef(text.chars + start, text.high - start), program.text) == 0) {
      Assign_Strings(errorText, "Equation not found");
      return false;
    }
  } else {
    int32_t length = 0;
    while (length <= text.high && text.chars[length] != '\0') ++length;
    // The expression may end at a NUL, or at a ";" inside the text; only a
    // text that does not fit the copy is refused.
    if (length > MaxText_ParserProgram) {
      Assign_Strings(errorText, "Expression too long");
      position = MaxText_ParserProgram;
      return false;
    }
    if (length > 0) std::memcpy(program.text, text.chars, static_cast<size_t>(length));
    program.text[length] = '\0';
    // An array that ends without a NUL is read as StringToReal_Parser reads it.
    if (length == text.high + 1 && length > 0) {
      bool hasSemicolon = std::memchr(text.chars, ';', static_cast<size_t>(length)) != nullptr;
      if (!hasSemicolon) {
        Assign_Strings(errorText, "String overflow");
        position = length;
        return false;
      }
    }
  }

  CompilePolicy tree;
  tree.program = &program;
  tree.extension = program.extension;
  tree.data = extensionData;
  parsercore::Evaluator<CompilePolicy> evaluator(tree, program.extension, extensionData, errorText);
  int32_t root = -1;
  if (!evaluator.Run(StrRef(program.text), root, position)) return false;
  if (tree.overflow || root < 0 || !Emit(tree, root, program)) {
    Assign_Strings(errorText, "Expression too long");
    return false;
  }
  result = tree.values[root];
  program.valid = true;
  return true;
}

bool Evaluate_ParserProgram(const ParserProgram& program, double& result, StrVar errorText, void* extensionData) {
  result = NaN_LongMath;
  if (!program.valid) {
    Assign_Strings(errorText, "Error parsing");
    return false;
  }
  double stack[MaxSteps_ParserProgram];
  int32_t depth = 0;
  for (int32_t k = 0; k < program.stepCount; ++k) {
    const ParserProgramStep& s = program.steps[k];
    switch (s.kind) {
      case ProgramStep::Number:
        stack[depth++] = s.value;
        break;
      case ProgramStep::Random:
        stack[depth++] = Random_Random();
        break;
      case ProgramStep::ExtensionValue: {
        int32_t pos = s.position;
        bool isValue = false;
        double value = 0.0;
        if (!program.extension(true, StrRef(program.names[s.name]), StrRef(program.text), pos, NaN_LongMath, isValue,
                               value, errorText, extensionData)) {
          return false;
        }
        stack[depth++] = value;
        break;
      }
      case ProgramStep::Negate:
        stack[depth - 1] = -stack[depth - 1];
        break;
      case ProgramStep::Binary:
        --depth;
        stack[depth - 1] = parsercore::ApplyOperator(s.code, stack[depth - 1], stack[depth]);
        break;
      case ProgramStep::Function:
        stack[depth - 1] = parsercore::ApplyFunction(s.code, stack[depth - 1]);
        break;
      case ProgramStep::ExtensionFunction: {
        int32_t ignored = 0;
        bool isValue = false;
        double value = 0.0;
        if (!program.extension(false, StrRef(program.names[s.name]), StrRef(""), ignored, stack[depth - 1], isValue,
                               value, errorText, extensionData)) {
          return false;
        }
        stack[depth - 1] = value;
        break;
      }
    }
  }
  if (depth != 1) {
    Assign_Strings(errorText, "Error parsing");
    return false;
  }
  result = stack[0];
  Clear_Strings(errorText);
  return true;
}
