// The evaluation algorithm behind StringToReal_Parser and the compiled form of
// ParserProgram, written once over a policy that either computes values at
// once or records them as nodes. Private to numerics/: only Parser.cpp and
// the compiled form's ParserProgram.cpp and ParserBlock.cpp include it.
//
// A token is one operand with the operator in front of it. Each bracket level
// is reduced by five passes, one per priority, combining neighbours from left
// to right; a minus is folded into the operand that follows it.
#pragma once

#include "base/EncodeNext.h"
#include "base/LongMath.h"
#include "base/Strings.h"
#include "numerics/Parser.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace parsercore {

// Holds the token array and bounds the bracket stack: Begin refuses a token once last_ + 1 reaches
// this, and every opening bracket takes a token, so depth_ can never pass the kTokens + 1 slots of
// stack_.
constexpr int32_t kTokens = 100;
// Identifier names keep at most this many characters; Identifier fails with "String overflow" on
// the next one.
constexpr int32_t kNameLength = 24;
constexpr int32_t kEquationLength = 1023;

// Operators take 1..13, which is the range Collapse accepts; functions take 14..30 and kExtension
// 31. kNone shares the value 1 with kAdd, but it is only stored in Token::function, where no
// function code is below 14, so it cannot be mistaken for a function there.
enum Code : uint8_t {
  kAdd = 1,
  kSub,
  kMul,
  kDiv,
  kRem,
  kAnd,
  kNor,
  kOr,
  kXor,
  kPow,
  kGreater,
  kLess,
  kEqual,
  kExp = 14,
  kLn,
  kLog,
  kSqrt,
  kFloor,
  kCeil,
  kRound,
  kTrunc,
  kSin,
  kCos,
  kTan,
  kAsin,
  kAcos,
  kAtan,
  kDeg,
  kRad,
  kAbs,
  kExtension = 31,
  kNone = 1,
};

// Collapse runs its passes from 4 down to 0. Each pass combines every token whose priority is at
// least the pass number. So '^' goes first, then '*', '/', '%', then '+', '-', then the
// comparisons, and last the bitwise operators at 0.
inline int32_t Priority(uint8_t op) {
  switch (op) {
    case kAdd:
    case kSub:
      return 2;
    case kMul:
    case kDiv:
    case kRem:
      return 3;
    case kPow:
      return 4;
    case kGreater:
    case kLess:
    case kEqual:
      return 1;
    default:
      return 0;
  }
}

// Nearest integer, halves away from zero; outside int32 (NaN and infinities
// included) the value is -2147483648.
inline uint32_t IntegerForm(double x) {
  // Written as a negated range test so that NaN, for which every comparison is false, also takes
  // the -2147483648 branch.
  if (!(x > -2147483648.5 && x < 2147483647.5)) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(std::round(x)));
}

// Bitwise results come from the unsigned form. So -1 OR 0 gives 4294967295, -1 & 3 gives 3, and
// NOR is a AND NOT b: 6 NOR 3 = 6 & ~3 = 4. '%' is the IEEE remainder, so 7 % 4 = 7 - 2*4 = -1.
// Unknown codes give NaN.
inline double ApplyOperator(uint8_t op, double a, double b) {
  switch (op) {
    case kAdd:
      return a + b;
    case kSub:
      return a - b;
    case kMul:
      return a * b;
    case kDiv:
      return a / b;
    case kRem:
      return std::remainder(a, b);
    case kAnd:
      return static_cast<double>(IntegerForm(a) & IntegerForm(b));
    case kNor:
      return static_cast<double>(IntegerForm(a) & ~IntegerForm(b));
    case kOr:
      return static_cast<double>(IntegerForm(a) | IntegerForm(b));
    case kXor:
      return static_cast<double>(IntegerForm(a) ^ IntegerForm(b));
    case kPow:
      return power_LongMath(a, b);
    case kGreater:
      return a > b ? 1.0 : 0.0;
    case kLess:
      return a < b ? 1.0 : 0.0;
    case kEqual:
      return a == b ? 1.0 : 0.0;
    default:
      return NaN_LongMath;
  }
}

// A code that is not a function returns x unchanged; Collapse never calls this with kNone or
// kExtension.
inline double ApplyFunction(uint8_t code, double x) {
  switch (code) {
    case kExp:
      return std::exp(x);
    case kLn:
      return std::log(x);
    case kLog:
      return std::log10(x);
    case kSqrt:
      return std::sqrt(x);
    case kFloor:
      return std::floor(x);
    case kCeil:
      return std::ceil(x);
    case kRound:
      return std::round(x);
    case kTrunc:
      return std::trunc(x);
    case kSin:
      return std::sin(x);
    case kCos:
      return std::cos(x);
    case kTan:
      return std::tan(x);
    case kAsin:
      return std::asin(x);
    case kAcos:
      return std::acos(x);
    case kAtan:
      return std::atan(x);
    case kDeg:
      return RadToDeg_LongMath(x);
    case kRad:
      return DegToRad_LongMath(x);
    case kAbs:
      return std::fabs(x);
    default:
      return x;
  }
}

struct NamedCode {
  const char* name;
  uint8_t code;
};

// The name must already be upper case, as Identifier makes it. ARCSIN, ARCCOS and ARCTAN are
// aliases of ASIN, ACOS and ATAN. The result is 0 when the name is not a function, and no code is
// 0.
inline uint8_t FunctionCode(const char* name) {
  static constexpr NamedCode kFunctions[] = {
      {"EXP", kExp},   {"LN", kLn},       {"LOG", kLog},     {"SQRT", kSqrt}, {"FLOOR", kFloor},
      {"CEIL", kCeil}, {"ROUND", kRound}, {"TRUNC", kTrunc}, {"SIN", kSin},   {"COS", kCos},
      {"TAN", kTan},   {"ASIN", kAsin},   {"ARCSIN", kAsin}, {"ACOS", kAcos}, {"ARCCOS", kAcos},
      {"ATAN", kAtan}, {"ARCTAN", kAtan}, {"DEG", kDeg},     {"RAD", kRad},   {"ABS", kAbs},
  };
  for (const NamedCode& f : kFunctions) {
    if (std::strcmp(f.name, name) == 0) return f.code;
  }
  return 0;
}

// Only NOR, OR and XOR exist as words. AND is reached only through '&'; the identifier AND falls
// through to the extension procedure.
inline uint8_t WordOperator(const char* name) {
  if (std::strcmp(name, "NOR") == 0) return kNor;
  if (std::strcmp(name, "OR") == 0) return kOr;
  if (std::strcmp(name, "XOR") == 0) return kXor;
  return 0;
}

enum class Constant : uint8_t { None, Pi, E, Inf, NaN, Random };

inline Constant ConstantOf(const char* name) {
  if (std::strcmp(name, "PI") == 0) return Constant::Pi;
  if (std::strcmp(name, "E") == 0) return Constant::E;
  if (std::strcmp(name, "INF") == 0) return Constant::Inf;
  if (std::strcmp(name, "NAN") == 0) return Constant::NaN;
  if (std::strcmp(name, "RANDOM") == 0) return Constant::Random;
  return Constant::None;
}

// Only these characters end a name. Digits, '.', '_' and others such as ',' or ';' stay inside it,
// so "A1.B" is read as one identifier.
inline bool EndsIdentifier(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case ' ':
    case '%':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '^':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

inline bool IsOpening(char c) { return c == '(' || c == '[' || c == '{'; }
inline bool IsClosing(char c) { return c == ')' || c == ']' || c == '}'; }
// Called only with a closing bracket; any character other than ')' or ']' is taken as '}'.
inline char Partner(char closing) { return closing == ')' ? '(' : (closing == ']' ? '[' : '{'); }

// 0 means the character is no operator, which lets Run fall through to the letter test.
inline uint8_t CharOperator(char c) {
  switch (c) {
    case '+':
      return kAdd;
    case '-':
      return kSub;
    case '*':
      return kMul;
    case '/':
      return kDiv;
    case '%':
      return kRem;
    case '^':
      return kPow;
    case '&':
      return kAnd;
    case '<':
      return kLess;
    case '=':
      return kEqual;
    case '>':
      return kGreater;
    default:
      return 0;
  }
}

// Policy requirements (V is the policy's value type):
//   V Number(double), V Random(), V Negate(V), V Binary(op, V, V),
//   V Function(code, V),
//   V ExtensionValue(name, position before the call, value just read),
//   bool ExtensionFunction(name, V, V& out, StrVar errorText).
template <typename Policy>
class Evaluator {
 public:
  using V = typename Policy::Value;

  // A null extension is replaced by the procedure that answers "Unknown token", so Identifier can
  // always call extension_.
  Evaluator(Policy& policy, ParserExtensionProc extension, void* data, StrVar errorText)
      : p_(policy), extension_(extension ? extension : EmptyExtensionProc_Parser), data_(data), error_(errorText) {}

  // On success value holds the result and position the end; on failure the
  // message is in the error text and position on the offending character.
  bool Run(StrRef text, V& value, int32_t& position) {
    // Resets every field, so one Evaluator may run several texts. Begin(0) clears token 0 in place
    // without appending.
    text_ = text;
    last_ = 0;
    depth_ = 0;
    complete_ = true;
    expected_ = true;
    functionPending_ = false;
    Begin(0);
    int32_t pos = 0;
    while (pos <= text.high && text.chars[pos] == ' ') ++pos;
    for (;; ++pos) {
      // Text that reaches its high index without a NUL or ';' fails here.
      if (pos > text.high) return Fail("String overflow", pos, position);
      const char c = text.chars[pos];
      // A ';' ends the expression like a NUL; whatever follows it is never read.
      if (c == '\0' || c == ';') {
        position = pos;
        return Finish(value, position);
      }
      if (c == ' ' || c == '\t') continue;
      // A function name must be followed by its bracket; otherwise the
      // function would silently act on some other part of the text or be lost.
      if (functionPending_ && !IsOpening(c)) return Fail("Error parsing", pos, position);
      functionPending_ = false;
      // Only a digit starts a number, so ".5" fails as an illegal character.
      if (c >= '0' && c <= '9') {
        if (!Number(pos, position)) return false;
      } else if (IsOpening(c)) {
        // The bracket's character is pushed first, so the new token's level is the depth inside
        // the bracket. The token before it keeps the operator and any function that the bracket's
        // value will get.
        stack_[depth_++] = c;
        if (!Begin(pos, &position)) return false;
        // complete_ is true at the start of the text and of each bracket, so a leading sign can
        // set the first token's operator. That is how "-(2)" and "-3" become negative values.
        complete_ = true;
        expected_ = true;
      } else if (IsClosing(c)) {
        if (!Close(c, pos, position)) return false;
      } else if (uint8_t op = CharOperator(c)) {
        if (!Operator(op, pos, position)) return false;
      } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        if (!Identifier(pos, position)) return false;
      } else {
        return Fail("Illegal character", pos, position);
      }
    }
  }

 private:
  // level is the bracket depth at creation. op and priority belong to the operator written in
  // front of the operand, defaulting to '+' at 2. function is applied when the token's bracket
  // closes, and name keeps an extension function's name for that moment.
  struct Token {
    V value{};
    int32_t level = 0;
    int32_t priority = 2;
    char name[kNameLength + 1] = {};
    uint8_t op = kAdd;
    uint8_t function = kNone;
    bool hasValue = false;
  };

  bool Fail(const char* message, int32_t pos, int32_t& position) {
    Assign_Strings(error_, StrRef::FromC(message));
    position = pos;
    return false;
  }

  // The caller's message stands as it was written.
  bool FailKeepingMessage(int32_t pos, int32_t& position) {
    position = pos;
    return false;
  }

  // Without position the current token is cleared in place. With it a new token is appended at the
  // current depth, or the call fails once the array is full.
  bool Begin(int32_t pos, int32_t* position = nullptr) {
    if (position != nullptr) {
      if (last_ + 1 >= kTokens) return Fail("Too many tokens", pos, *position);
      ++last_;
    }
    Token& t = tokens_[last_];
    t = Token{};
    t.level = depth_;
    return true;
  }

  void Give(Token& t, V v) {
    t.value = v;
    t.hasValue = true;
    // Turns subtraction into adding a negated operand: "5-3" is stored as 5 and +(-3). Setting op
    // back to kAdd also keeps a second Give on the same token, as in Collapse, from negating
    // again.
    if (t.op == kSub) {
      t.op = kAdd;
      t.value = p_.Negate(t.value);
    }
  }

  // After an operand an operator or closing bracket may follow, but not another number, constant
  // or function.
  bool Operand(V v, int32_t pos, int32_t& position) {
    Give(tokens_[last_], v);
    if (!Begin(pos, &position)) return false;
    complete_ = true;
    expected_ = false;
    return true;
  }

  bool Number(int32_t& pos, int32_t& position) {
    if (!expected_) return Fail("Error parsing", pos, position);
    int32_t next = pos;
    double x = 0.0;
    // The number must consume at least one character. pos is then set to the last one read,
    // because Run's loop steps past it.
    if (!Engineering_EncodeNext(text_, next, x) || next <= pos) return Fail("Error encoding", pos, position);
    if (!Operand(p_.Number(x), pos, position)) return false;
    pos = next - 1;
    return true;
  }

  bool Operator(uint8_t op, int32_t pos, int32_t& position) {
    // Two operators in a row fail, which also rules out a minus after another operator, as in
    // "2*-3".
    if (!complete_) return Fail("Error parsing", pos, position);
    tokens_[last_].op = op;
    tokens_[last_].priority = Priority(op);
    complete_ = false;
    expected_ = true;
    return true;
  }

  bool Close(char c, int32_t pos, int32_t& position) {
    if (depth_ == 0) return Fail("Error brackets", pos, position);
    if (!complete_) return Fail("Error parsing", pos, position);
    if (stack_[depth_ - 1] != Partner(c)) return Fail("Error bracket mismatch", pos, position);
    // Fails when the token before the empty trailing one has no value, as with "()" or "2+()".
    if (last_ == 0 || !tokens_[last_ - 1].hasValue) return Fail("Error empty bracket", pos, position);
    // Drops the empty token appended after the bracket's last operand.
    --last_;
    if (!Collapse(pos, position)) return false;
    --depth_;
    if (!Begin(pos, &position)) return false;
    complete_ = true;
    expected_ = false;
    return true;
  }

  bool Identifier(int32_t& pos, int32_t& position) {
    char name[kNameLength + 1];
    int32_t length = 0;
    int32_t k = pos;
    for (; k <= text_.high && !EndsIdentifier(text_.chars[k]); ++k) {
      if (length == kNameLength) return Fail("String overflow", k, position);
      char ch = text_.chars[k];
      name[length++] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    name[length] = '\0';
    pos = k - 1;

    // Functions, constants and word operators are checked before the extension procedure, so it
    // can never redefine those names.
    if (uint8_t code = FunctionCode(name)) return FunctionName(code, name, pos, position);
    if (Constant constant = ConstantOf(name); constant != Constant::None) {
      if (!expected_) return Fail("Error parsing", pos, position);
      return Operand(ConstantValue(constant), pos, position);
    }
    if (uint8_t op = WordOperator(name)) return Operator(op, pos, position);

    const int32_t before = pos;
    int32_t extPos = pos;
    bool isValue = false;
    double result = 0.0;
    // Cleared first, so an empty message after a failure shows that the procedure gave none and
    // the default is used.
    Clear_Strings(error_);
    if (!extension_(true, StrRef(name), text_, extPos, NaN_LongMath, isValue, result, error_, data_)) {
      if (Length_Strings(error_) == 0) Assign_Strings(error_, "Unknown token");
      // The procedure may have read on and found its failure further along.
      return FailKeepingMessage(extPos > pos && extPos <= text_.high + 1 ? extPos : pos, position);
    }
    Clear_Strings(error_);
    // The procedure may only move forward over text it consumed.
    if (extPos > pos && extPos <= text_.high) pos = extPos;
    if (isValue) {
      if (!expected_) return Fail("Error parsing", pos, position);
      return Operand(p_.ExtensionValue(name, before, result), pos, position);
    }
    // An extension function waits for its bracket like a built-in one; its argument is handed to
    // the policy when the bracket closes.
    return FunctionName(kExtension, name, pos, position);
  }

  bool FunctionName(uint8_t code, const char* name, int32_t pos, int32_t& position) {
    if (!expected_) return Fail("Error parsing", pos, position);
    Token& t = tokens_[last_];
    t.function = code;
    Assign_Strings(t.name, StrRef::FromC(name));
    complete_ = false;
    expected_ = true;
    functionPending_ = true;
    return true;
  }

  V ConstantValue(Constant c) {
    switch (c) {
      case Constant::Pi:
        return p_.Number(3.141592653589793);
      case Constant::E:
        return p_.Number(2.718281828459045);
      case Constant::Inf:
        return p_.Number(Inf_LongMath);
      case Constant::NaN:
        return p_.Number(NaN_LongMath);
      default:
        return p_.Random();
    }
  }

  // Reduces the run of tokens at the level of the last token with a value.
  bool Collapse(int32_t pos, int32_t& position) {
    const int32_t c = last_;
    const int32_t level = tokens_[c].level;
    int32_t f = c;
    while (f > 0 && tokens_[f - 1].level >= level) --f;
    for (int32_t priority = 4; priority >= 0; --priority) {
      int32_t i = f + 1;
      while (i <= last_) {
        if (tokens_[i].priority < priority) {
          ++i;
          continue;
        }
        const uint8_t op = tokens_[i].op;
        if (op < kAdd || op > kEqual) return Fail("Illegal operation", pos, position);
        tokens_[i - 1].value = p_.Binary(op, tokens_[i - 1].value, tokens_[i].value);
        tokens_[i - 1].hasValue = true;
        for (int32_t k = i; k < last_; ++k) tokens_[k] = tokens_[k + 1];
        --last_;
      }
    }
    // Inside a bracket the result moves into the token before it, which holds the bracket's
    // operator and function; at top level it stays in token 0.
    if (f > 0) {
      tokens_[f - 1].value = tokens_[f].value;
      last_ = f - 1;
    } else {
      last_ = 0;
    }
    Token& t = tokens_[last_];
    V v = t.value;
    if (t.function == kExtension) {
      if (!p_.ExtensionFunction(t.name, v, v, error_)) return FailKeepingMessage(pos, position);
    } else if (t.function != kNone) {
      v = p_.Function(t.function, v);
    }
    // Cleared so that the function is applied only once to this token.
    t.function = kNone;
    Give(t, v);
    return true;
  }

  bool Finish(V& value, int32_t& position) {
    const int32_t end = position;
    if (depth_ > 0) return Fail("Error brackets", end, position);
    if (functionPending_) return Fail("Error parsing", end, position);
    // Text with no operand at all, such as "" or ";", gives 0.
    if (last_ == 0) {
      value = p_.Number(0.0);
      return true;
    }
    // Drops the empty token appended after the last operand before the final reduction.
    --last_;
    if (!Collapse(end, position)) return false;
    position = end;
    value = tokens_[0].value;
    return true;
  }

  Policy& p_;
  ParserExtensionProc extension_;
  void* data_;
  StrVar error_;
  StrRef text_;
  Token tokens_[kTokens];
  // The opening character of each open bracket, indexed by depth_ - 1, checked against the closing
  // one.
  char stack_[kTokens + 1] = {};
  int32_t last_ = 0;
  int32_t depth_ = 0;
  // complete_: an operator or closing bracket may come next. expected_: an operand may come next.
  // functionPending_: the next non-blank character must be an opening bracket.
  bool complete_ = true;
  bool expected_ = true;
  bool functionPending_ = false;
};

}  // namespace parsercore
