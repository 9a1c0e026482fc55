/*
 * Compiles an expression text once into a list of steps for a machine with one register and a
 * stack, then runs those steps as often as needed. Compile_ParserProgram copies the text into the
 * program and lets parsercore's Evaluator read it through CompilePolicy. That policy builds a tree
 * of nodes, folds constant parts, binds identifiers and computes the first reading's value.
 * Emitter then walks the tree from its root, children before their operation, appending steps and
 * numbers to the program and noting whether any step calls something. Evaluate_ParserProgram
 * checks the program and picks the RunSteps variant with or without calls; operands are read
 * through Places.
 */
#include "numerics/ParserProgram.h"

#include "base/LongMath.h"
#include "base/Strings.h"
#include "numerics/ParserCore.h"
#include "numerics/ParserMachine.h"
#include "numerics/Random.h"

#include <cstring>

namespace {

using parsermachine::Form;
using parsermachine::OperationOf;

// Tree nodes share the step limit, so a tree that fits can usually be emitted without running out
// of steps.
constexpr int32_t kNodes = MaxSteps_ParserProgram;

enum class NodeKind : uint8_t {
  Number,
  Random,
  Extension,
  Field,
  Bound,
  Negate,
  Binary,
  Function,
  ExtensionFunction,
  BoundFunction,
  Element
};

// a and b are child node indices, -1 when absent; at is the data offset for Field and Element
// nodes, or the reading position for Extension nodes; name is a slot in the program's names.
struct Node {
  NodeKind kind = NodeKind::Number;
  uint8_t code = 0;
  int16_t name = -1;
  int32_t at = 0;
  double value = 0.0;
  ParserBoundProc proc = nullptr;
  const float* samples = nullptr;
  int32_t count = 0;
  int32_t a = -1;
  int32_t b = -1;
};

// Records the expression as a tree; the value of a token is a node index.
// The first reading's values are computed alongside, so the extension
// procedure and "RANDOM" are called in reading order exactly once here.
struct CompilePolicy {
  using Value = int32_t;
  // values runs parallel to nodes and holds each node's value at this first reading; the root's
  // entry becomes Compile's result.
  Node nodes[kNodes];
  double values[kNodes];
  int32_t count = 0;
  // Set when nodes or names run out; the parse goes on, and Compile refuses the text afterwards.
  bool overflow = false;
  ParserProgram* program = nullptr;
  ParserExtensionProc extension = nullptr;
  ParserBindProc bind = nullptr;
  void* data = nullptr;

  bool IsConstant(int32_t i) const { return i >= 0 && nodes[i].kind == NodeKind::Number; }

  // On a full array this returns -1; callers pass -1 on as a child, and ValueOf turns it into NaN
  // so the reading can finish.
  int32_t Add(NodeKind kind, uint8_t code, double value, int32_t a = -1, int32_t b = -1) {
    if (count >= kNodes) {
      overflow = true;
      return -1;
    }
    Node& n = nodes[count];
    n = Node{};
    n.kind = kind;
    n.code = code;
    n.value = value;
    n.a = a;
    n.b = b;
    values[count] = value;
    return count++;
  }

  double ValueOf(int32_t i) const { return i >= 0 ? values[i] : NaN_LongMath; }

  int32_t Number(double x) { return Add(NodeKind::Number, 0, x); }
  // Draws once now for the first reading's value; the node stays a Random kind, so every
  // evaluation draws again.
  int32_t Random() { return Add(NodeKind::Random, 0, Random_Random()); }
  int32_t Negate(int32_t v) {
    // Folding: if v is the number 5, a new Number -5 replaces the negation, and the old node stays
    // in the array unused.
    if (IsConstant(v)) return Number(-values[v]);
    int32_t i = Add(NodeKind::Negate, 0, 0.0, v);
    if (i >= 0) values[i] = -ValueOf(v);
    return i;
  }
  int32_t Binary(uint8_t op, int32_t a, int32_t b) {
    // The value is computed from the children's first-reading values before folding, so "2*3"
    // becomes one Number node holding 6.
    double v = parsercore::ApplyOperator(op, ValueOf(a), ValueOf(b));
    if (IsConstant(a) && IsConstant(b)) return Number(v);
    int32_t i = Add(NodeKind::Binary, op, 0.0, a, b);
    if (i >= 0) values[i] = v;
    return i;
  }
  int32_t Function(uint8_t code, int32_t x) {
    double v = parsercore::ApplyFunction(code, ValueOf(x));
    if (IsConstant(x)) return Number(v);
    int32_t i = Add(NodeKind::Function, code, 0.0, x);
    if (i >= 0) values[i] = v;
    return i;
  }
  // Linear search, so an identifier used twice shares one slot; a 65th distinct name sets
  // overflow.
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
  // The name keeps its place in the names either way, so that the limits
  // do not depend on the binding.
  void Bind(const char* name, bool isFunction, Node& n) {
    ParserBinding binding;
    // The binding procedure sees a function's argument only when that argument is a constant;
    // otherwise it gets NaN.
    const double argument = isFunction && IsConstant(n.a) ? values[n.a] : NaN_LongMath;
    if (bind == nullptr || !bind(StrRef::FromC(name), isFunction, argument, binding, data)) return;
    // An array binding is taken only for a constant argument with a usable array and index offset,
    // and only with a proc to answer indexes outside the array.
    if (isFunction && IsConstant(n.a) && binding.samples != nullptr && binding.indexOffset >= 0 &&
        binding.count >= 0 && binding.proc != nullptr) {
      // The constant argument node stays as child a; the Emitter passes it as the left operand
      // that proc receives for an out-of-range index.
      n.kind = NodeKind::Element;
      n.samples = binding.samples;
      n.count = binding.count;
      n.at = binding.indexOffset;
      n.proc = binding.proc;
    } else if (!isFunction && binding.offset >= 0) {
      n.kind = NodeKind::Field;
      n.at = binding.offset;
    } else if (binding.proc != nullptr) {
      n.kind = isFunction ? NodeKind::BoundFunction : NodeKind::Bound;
      n.proc = binding.proc;
    }
  }
  // value is what the extension procedure gave for this reading; position is kept so a later
  // evaluation can reread the identifier at the same place in the program's text.
  int32_t ExtensionValue(const char* name, int32_t position, double value) {
    int16_t slot = Name(name);
    int32_t i = Add(NodeKind::Extension, 0, value);
    if (i >= 0) {
      nodes[i].name = slot;
      nodes[i].at = position;
      Bind(name, false, nodes[i]);
    }
    return i;
  }
  // The extension procedure is called here to get the first reading's value and to find out
  // whether it knows the name; only a name it accepts takes a slot. A refusal with no message gets
  // "Unknown token".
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
    out = Add(NodeKind::ExtensionFunction, 0, 0.0, x);
    if (out >= 0) {
      nodes[out].name = slot;
      values[out] = result;
      Bind(name, true, nodes[out]);
    }
    return true;
  }
};

// Only the arithmetic operators, the comparisons, loads and negation are
// computed without a call.
bool Calls(ProgramOp op, uint8_t code) {
  // Comparison codes, from kGreater to kEqual, are computed inline by Operate<false>; every other
  // binary code goes through ApplyOperator.
  switch (op) {
    case ProgramOp::Binary:
    case ProgramOp::BinaryRight:
    case ProgramOp::BinaryLeft:
    case ProgramOp::BinaryBoth:
      return code < parsercore::kGreater || code > parsercore::kEqual;
    case ProgramOp::Load:
    case ProgramOp::Negate:
    case ProgramOp::NegateOperand:
    case ProgramOp::MulAddLeft:
    case ProgramOp::MulAddRight:
      return false;
    default:
      // Every remaining instruction after Load calls something: a library function, "RANDOM", the
      // extension procedure or a bound procedure. Element counts as one because its proc may be
      // called.
      return op > ProgramOp::Load;
  }
}

// Numbers and bound fields can be read where their operation stands, as instruction operands,
// without steps of their own.
bool IsOperand(const Node& n) { return n.kind == NodeKind::Number || n.kind == NodeKind::Field; }

// Operands before their operation, left before right, as the text reads;
// only numbers and bound values, which nothing in between can change, are
// taken where the operation stands.
class Emitter {
 public:
  Emitter(const CompilePolicy& tree, ParserProgram& program) : tree_(tree), program_(program) {}

  // Recursion follows the tree, so its depth is bounded by the node count.
  bool Emit(int32_t i) {
    const Node& n = tree_.nodes[i];
    switch (n.kind) {
      case NodeKind::Number:
      case NodeKind::Field:
        return Put(ProgramOp::Load, n, &n);
      case NodeKind::Random:
        return Put(ProgramOp::Random, n);
      case NodeKind::Extension:
        return Put(ProgramOp::Extension, n);
      case NodeKind::Bound:
        return Put(ProgramOp::Bound, n);
      case NodeKind::Negate:
        return Unary(n, ProgramOp::Negate, ProgramOp::NegateOperand);
      case NodeKind::Function:
        return Unary(n, ProgramOp::Function, ProgramOp::FunctionOperand);
      case NodeKind::ExtensionFunction:
        return Unary(n, ProgramOp::ExtensionFunction, ProgramOp::ExtensionFunctionOperand);
      case NodeKind::BoundFunction:
        return Unary(n, ProgramOp::BoundFunction, ProgramOp::BoundFunctionOperand);
      case NodeKind::Element:
        // The array index is read from the extension data, so the program needs that data.
        program_.readsData = true;
        return Put(ProgramOp::Element, n, &tree_.nodes[n.a]);
      case NodeKind::Binary:
        return EmitBinary(n);
    }
    return false;
  }

 private:
  // An operand child turns into one instruction of the operand form, which pushes the register;
  // any other child is emitted first and the operation then works on the register.
  bool Unary(const Node& n, ProgramOp op, ProgramOp ofOperand) {
    const Node& x = tree_.nodes[n.a];
    if (IsOperand(x)) return Put(ofOperand, n, &x);
    return Emit(n.a) && Put(op, n);
  }

  // a*x + c*d with a, c and d numbers or bound values: one instruction after x.
  bool MulAdd(const Node& n) {
    if (n.code != parsercore::kAdd) return false;
    const Node& product = tree_.nodes[n.a];
    const Node& other = tree_.nodes[n.b];
    if (product.kind != NodeKind::Binary || product.code != parsercore::kMul || other.kind != NodeKind::Binary ||
        other.code != parsercore::kMul || !IsOperand(tree_.nodes[other.a]) || !IsOperand(tree_.nodes[other.b])) {
      return false;
    }
    const bool leftOperand = IsOperand(tree_.nodes[product.a]);
    // Fusion needs exactly one operand factor: with two, the Both form serves; with none, there is
    // no single x to emit.
    if (leftOperand == IsOperand(tree_.nodes[product.b])) return false;
    const int32_t x = leftOperand ? product.b : product.a;
    const Node& factor = tree_.nodes[leftOperand ? product.a : product.b];
    fused_ = Emit(x) && Put(leftOperand ? ProgramOp::MulAddLeft : ProgramOp::MulAddRight, n, &factor,
                            &tree_.nodes[other.a], &tree_.nodes[other.b]);
    return true;
  }

  bool EmitBinary(const Node& n) {
    if (MulAdd(n)) return fused_;
    const Node& left = tree_.nodes[n.a];
    const Node& right = tree_.nodes[n.b];
    // Example: a - 3 with a not an operand emits a, then SubRight with 3 as its right operand.
    if (IsOperand(left) && IsOperand(right)) return Put(OperationOf(Form::Both, n.code), n, &left, &right);
    if (IsOperand(right)) return Emit(n.a) && Put(OperationOf(Form::Right, n.code), n, nullptr, &right);
    if (IsOperand(left)) return Emit(n.b) && Put(OperationOf(Form::Left, n.code), n, &left);
    // Left is emitted before right, so calls with side effects keep their reading order; the stack
    // form then pops the left value.
    return Emit(n.a) && Emit(n.b) && Put(OperationOf(Form::Stack, n.code), n);
  }

  // A Field points into the extension data. A number is appended to numbers at a byte offset, so
  // the third number is at offset 16. An equal constant gets a slot of its own each time.
  bool Operand(const Node& n, ParserOperand& o) {
    if (n.kind == NodeKind::Field) {
      program_.readsData = true;
      o.inData = 1;
      o.offset = n.at;
      return true;
    }
    if (program_.numberCount >= MaxSteps_ParserProgram) return false;
    o.inData = 0;
    o.offset = program_.numberCount * static_cast<int32_t>(sizeof(double));
    program_.numbers[program_.numberCount++] = n.value;
    return true;
  }

  bool Put(ProgramOp op, const Node& n, const Node* left = nullptr, const Node* right = nullptr,
           const Node* third = nullptr) {
    // Fails at 512 steps, and Compile then reports "Expression too long".
    if (program_.stepCount >= MaxSteps_ParserProgram) return false;
    ParserProgramStep& s = program_.steps[program_.stepCount++];
    // Resetting the step also zeroes the unions, so any step except Element starts with zeroed
    // right and third operands.
    s = ParserProgramStep{};
    s.op = op;
    s.code = n.code;
    s.name = n.name;
    s.at = n.at;
    s.proc = n.proc;
    // count and samples overlay right and third, which Element never uses: its only operand is
    // left.
    if (op == ProgramOp::Element) {
      s.samples = n.samples;
      s.count = n.count;
    }
    // One calling step is enough to make the whole program run with RunSteps<true>.
    program_.calls = program_.calls || Calls(op, n.code);
    return (left == nullptr || Operand(*left, s.left)) && (right == nullptr || Operand(*right, s.right)) &&
           (third == nullptr || Operand(*third, s.third));
  }

  const CompilePolicy& tree_;
  ParserProgram& program_;
  bool fused_ = false;
};

// The two places operands live in: the program's numbers and the extension
// data.
struct Places {
  // base[0] is the program's numbers and base[1] the extension data, indexed by inData; memcpy
  // reads the double at any offset without relying on its alignment.
  const char* base[2];
  double operator()(const ParserOperand& o) const {
    double x;
    std::memcpy(&x, base[o.inData] + o.offset, sizeof x);
    return x;
  }
};

// Gives an extension function's value for the argument at evaluation time; on refusal, whatever
// message the procedure wrote stays in errorText.
bool CallExtension(const ParserProgram& program, int16_t name, double argument, double& value, StrVar errorText,
                   void* data) {
  int32_t ignored = 0;
  bool isValue = false;
  double result = 0.0;
  if (!program.extension(false, StrRef(program.names[name]), StrRef(""), ignored, argument, isValue, result, errorText,
                         data)) {
    return false;
  }
  value = result;
  return true;
}

// With kCalls false, Calls guarantees that every Binary step carries a comparison code, each
// giving 1.0 or 0.0.
template <bool kCalls>
double Operate(uint8_t code, double a, double b) {
  if constexpr (kCalls) {
    return parsercore::ApplyOperator(code, a, b);
  } else if (code == parsercore::kGreater) {
    return a > b ? 1.0 : 0.0;
  } else if (code == parsercore::kLess) {
    return a < b ? 1.0 : 0.0;
  } else {
    return a == b ? 1.0 : 0.0;
  }
}

}  // namespace

bool Compile_ParserProgram(StrRef text, ParserProgram& program, double& result, StrVar errorText, int32_t& position,
                           ParserExtensionProc extension, void* extensionData, ParserBindProc bind) {
  // The program is reset before anything can fail, so any failure leaves valid false.
  program.stepCount = 0;
  program.numberCount = 0;
  program.nameCount = 0;
  program.readsData = false;
  program.calls = false;
  program.valid = false;
  program.extension = extension ? extension : EmptyExtensionProc_Parser;
  result = NaN_LongMath;
  Clear_Strings(errorText);
  position = 0;

  int32_t start = 0;
  while (start <= text.high && text.chars[start] == ' ') ++start;
  // After leading spaces, an '@' means the expression is an equation looked up by
  // FindEquation_Parser, which writes it into program.text.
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
  tree.bind = bind;
  tree.data = extensionData;
  // The evaluator returns the root's node index through root and sets position where reading
  // stopped.
  parsercore::Evaluator<CompilePolicy> evaluator(tree, program.extension, extensionData, errorText);
  int32_t root = -1;
  if (!evaluator.Run(StrRef(program.text), root, position)) return false;
  // Node, name, step or number limits all end as "Expression too long".
  if (tree.overflow || root < 0 || !Emitter(tree, program).Emit(root)) {
    Assign_Strings(errorText, "Expression too long");
    return false;
  }
  result = tree.values[root];
  program.valid = true;
  return true;
}

namespace {

// kCalls false: a program whose instructions call nothing, run by a loop
// that calls nothing either and so keeps no registers of its caller's.
template <bool kCalls>
bool RunSteps(const ParserProgram& program, double& result, StrVar errorText, void* extensionData) {
  // Built once per run; base[1] may be null when the program reads no data, and Evaluate refuses
  // null data for one that does.
  const Places at{{reinterpret_cast<const char*>(program.numbers), static_cast<const char*>(extensionData)}};
  // The first load keeps the empty register, so one more than the steps.
  double stack[MaxSteps_ParserProgram + 1];
  // top points at the next free stack slot.
  double* top = stack;
  // The register's address never goes to a procedure: it would have to live
  // in memory all along.
  double r = 0.0;
  const ParserProgramStep* end = program.steps + program.stepCount;
  // Example: (x+1)*2, with x from the extension, runs Extension (pushing the initial 0 and setting
  // r to x), then AddRight and MulRight; only the initial 0 stays on the stack.
  for (const ParserProgramStep* s = program.steps; s != end; ++s) {
    switch (s->op) {
      case ProgramOp::Add:
        r = *--top + r;
        break;
      case ProgramOp::Sub:
        r = *--top - r;
        break;
      case ProgramOp::Mul:
        r = *--top * r;
        break;
      case ProgramOp::Div:
        r = *--top / r;
        break;
      case ProgramOp::Binary:
        --top;
        r = Operate<kCalls>(s->code, *top, r);
        break;
      case ProgramOp::AddRight:
        r = r + at(s->right);
        break;
      case ProgramOp::SubRight:
        r = r - at(s->right);
        break;
      case ProgramOp::MulRight:
        r = r * at(s->right);
        break;
      case ProgramOp::DivRight:
        r = r / at(s->right);
        break;
      case ProgramOp::BinaryRight:
        r = Operate<kCalls>(s->code, r, at(s->right));
        break;
      case ProgramOp::AddLeft:
        r = at(s->left) + r;
        break;
      case ProgramOp::SubLeft:
        r = at(s->left) - r;
        break;
      case ProgramOp::MulLeft:
        r = at(s->left) * r;
        break;
      case ProgramOp::DivLeft:
        r = at(s->left) / r;
        break;
      case ProgramOp::BinaryLeft:
        r = Operate<kCalls>(s->code, at(s->left), r);
        break;
      case ProgramOp::AddBoth:
        *top++ = r;
        r = at(s->left) + at(s->right);
        break;
      case ProgramOp::SubBoth:
        *top++ = r;
        r = at(s->left) - at(s->right);
        break;
      case ProgramOp::MulBoth:
        *top++ = r;
        r = at(s->left) * at(s->right);
        break;
      case ProgramOp::DivBoth:
        *top++ = r;
        r = at(s->left) / at(s->right);
        break;
      case ProgramOp::BinaryBoth:
        *top++ = r;
        r = Operate<kCalls>(s->code, at(s->left), at(s->right));
        break;
      case ProgramOp::Load:
        *top++ = r;
        r = at(s->left);
        break;
      case ProgramOp::Random:
        // Without calls these branches compile away; Calls marks every step that needs them, so
        // such steps only occur in RunSteps<true>.
        if constexpr (kCalls) {
          *top++ = r;
          r = Random_Random();
        }
        break;
      case ProgramOp::Extension: {
        if constexpr (kCalls) {
          // A copy, so the step's stored position stays intact for the next evaluation.
          int32_t pos = s->at;
          bool isValue = false;
          double value = 0.0;
          if (!program.extension(true, StrRef(program.names[s->name]), StrRef(program.text), pos, NaN_LongMath,
                                 isValue, value, errorText, extensionData)) {
            return false;
          }
          *top++ = r;
          r = value;
        }
        break;
      }
      case ProgramOp::Bound: {
        if constexpr (kCalls) {
          double value = 0.0;
          if (!s->proc(NaN_LongMath, value, errorText, extensionData)) return false;
          *top++ = r;
          r = value;
        }
        break;
      }
      case ProgramOp::Negate:
        r = -r;
        break;
      case ProgramOp::Function:
        if constexpr (kCalls) {
          r = parsercore::ApplyFunction(s->code, r);
        }
        break;
      case ProgramOp::ExtensionFunction: {
        if constexpr (kCalls) {
          double value = 0.0;
          if (!CallExtension(program, s->name, r, value, errorText, extensionData)) return false;
          r = value;
        }
        break;
      }
      case ProgramOp::BoundFunction: {
        if constexpr (kCalls) {
          double value = 0.0;
          if (!s->proc(r, value, errorText, extensionData)) return false;
          r = value;
        }
        break;
      }
      case ProgramOp::NegateOperand:
        *top++ = r;
        r = -at(s->left);
        break;
      case ProgramOp::FunctionOperand:
        if constexpr (kCalls) {
          *top++ = r;
          r = parsercore::ApplyFunction(s->code, at(s->left));
        }
        break;
      case ProgramOp::ExtensionFunctionOperand: {
        if constexpr (kCalls) {
          double value = 0.0;
          if (!CallExtension(program, s->name, at(s->left), value, errorText, extensionData)) return false;
          *top++ = r;
          r = value;
        }
        break;
      }
      case ProgramOp::BoundFunctionOperand: {
        if constexpr (kCalls) {
          double value = 0.0;
          if (!s->proc(at(s->left), value, errorText, extensionData)) return false;
          *top++ = r;
          r = value;
        }
        break;
      }
      // The two products are rounded before their sum, as written apart:
      // never contracted into one fused multiply-add.
      case ProgramOp::MulAddLeft: {
        const double product = at(s->left) * r;
        const double other = at(s->right) * at(s->third);
        r = product + other;
        break;
      }
      case ProgramOp::MulAddRight: {
        const double product = r * at(s->left);
        const double other = at(s->right) * at(s->third);
        r = product + other;
        break;
      }
      case ProgramOp::Element: {
        int32_t index;
        // The index is read anew from the data at each evaluation, so one program serves changing
        // indexes.
        std::memcpy(&index, static_cast<const char*>(extensionData) + s->at, sizeof index);
        double value = 0.0;
        // The unsigned compare catches negative indexes too: -1 becomes 4294967295, which is never
        // below count.
        if (static_cast<uint32_t>(index) < static_cast<uint32_t>(s->count)) {
          value = s->samples[index];
        } else if constexpr (kCalls) {
          if (!s->proc(at(s->left), value, errorText, extensionData)) return false;
        }
        *top++ = r;
        r = value;
        break;
      }
      default:  // every instruction the compiler writes is one of the above
        __builtin_unreachable();
    }
  }
  // A well-formed program leaves only the initial register on the stack; anything else is reported
  // as "Error parsing".
  if (top != stack + 1) {
    Assign_Strings(errorText, "Error parsing");
    return false;
  }
  result = r;
  // On success any message is cleared, provided errorText has room for at least its terminating
  // NUL.
  if (errorText.high >= 0) errorText.chars[0] = '\0';
  return true;
}

}  // namespace

bool Evaluate_ParserProgram(const ParserProgram& program, double& result, StrVar errorText, void* extensionData) {
  // Set first so every failure leaves NaN.
  result = NaN_LongMath;
  if (!program.valid || (program.readsData && extensionData == nullptr)) {
    Assign_Strings(errorText, "Error parsing");
    return false;
  }
  // program.calls, set during emission, chooses the variant; both variants keep the same semantics
  // for the steps each of them can receive.
  return program.calls ? RunSteps<true>(program, result, errorText, extensionData)
                       : RunSteps<false>(program, result, errorText, extensionData);
}
