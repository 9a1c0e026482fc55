#include "numerics/ParserBlock.h"

#include "base/LongMath.h"
#include "base/Strings.h"
#include "numerics/ParserCore.h"
#include "numerics/ParserMachine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The machine of ParserProgram with a column in place of each value: the
// value kept at stack height h is column h, so a load moves to the next
// column instead of copying the register. Column 1, which holds the
// program's value at the end, is the caller's results; the others are room
// on this runner's own stack. An array's element stays the array's samples
// until an instruction reads them, which saves trace math's commonest
// formulas a pass. Each instruction computes its column with the operators
// of the one-sample machine, in the same order, so every sample gets the
// same bits.

namespace {

// 32 KB of columns, within the first-level cache.
constexpr int32_t kRoom = 4 * Length_ParserBlock;

// What an instruction reads: a column of values, or one value for every
// sample (a number, or a bound value without a column).
struct Source {
  const double* column = nullptr;
  double value = 0.0;
};

// The value at the top of the stack: a column, or an array's samples read
// where the next instruction reads them, without a pass of their own.
struct Top {
  const double* column = nullptr;
  const float* samples = nullptr;
};

struct Column {
  const double* values;
  double operator[](int32_t k) const { return values[k]; }
};

struct Same {
  double value;
  double operator[](int32_t) const { return value; }
};

struct Samples {
  const float* values;
  double operator[](int32_t k) const { return values[k]; }
};

// g called with what is read as a Column, a Same or Samples, so that each
// loop is compiled for what it reads.
template <class G>
void With(const Source& s, G&& g) {
  if (s.column != nullptr) {
    g(Column{s.column});
  } else {
    g(Same{s.value});
  }
}

template <class G>
void With(const Top& t, G&& g) {
  if (t.samples != nullptr) {
    g(Samples{t.samples});
  } else {
    g(Column{t.column});
  }
}

template <class F, class A>
void Map(double* out, int32_t n, F f, const A& a) {
  With(a, [&](auto x) {
    for (int32_t k = 0; k < n; ++k) out[k] = f(x[k]);
  });
}

template <class F, class A, class B>
void Map(double* out, int32_t n, F f, const A& a, const B& b) {
  With(a, [&](auto x) {
    With(b, [&](auto y) {
      for (int32_t k = 0; k < n; ++k) out[k] = f(x[k], y[k]);
    });
  });
}

// out = f(a, top, c, d), for the multiply-adds.
template <class F>
void MapWith(double* out, int32_t n, F f, const Source& a, const Top& top, const Source& c, const Source& d) {
  With(a, [&](auto x) {
    With(top, [&](auto r) {
      With(c, [&](auto y) {
        With(d, [&](auto z) {
          for (int32_t k = 0; k < n; ++k) out[k] = f(x[k], r[k], y[k], z[k]);
        });
      });
    });
  });
}

// The operation of an instruction's place in its form (Add .. Div, then
// Binary with code): comparisons inline, the other operators as the
// one-sample machine computes them.
template <class G>
void WithOperation(int32_t inForm, uint8_t code, G&& g) {
  switch (inForm) {
    case 0:
      return g([](double a, double b) { return a + b; });
    case 1:
      return g([](double a, double b) { return a - b; });
    case 2:
      return g([](double a, double b) { return a * b; });
    case 3:
      return g([](double a, double b) { return a / b; });
    default:
      break;
  }
  switch (code) {
    case parsercore::kGreater:
      return g([](double a, double b) { return a > b ? 1.0 : 0.0; });
    case parsercore::kLess:
      return g([](double a, double b) { return a < b ? 1.0 : 0.0; });
    case parsercore::kEqual:
      return g([](double a, double b) { return a == b ? 1.0 : 0.0; });
    default:
      return g([code](double a, double b) { return parsercore::ApplyOperator(code, a, b); });
  }
}

template <class G>
void WithFunction(uint8_t code, G&& g) {
  if (code == parsercore::kAbs) return g([](double x) { return std::fabs(x); });
  g([code](double x) { return parsercore::ApplyFunction(code, x); });
}

// The samples start .. start + n - 1 of a block.
struct Chunk {
  const ParserProgram& program;
  const ParserBlock& block;
  const char* data;
  int32_t start;

  Source Of(const ParserOperand& o) const {
    Source s;
    if (o.inData == 0) {
      std::memcpy(&s.value, reinterpret_cast<const char*>(program.numbers) + o.offset, sizeof s.value);
      return s;
    }
    for (int32_t c = 0; c < block.columnCount; ++c) {
      if (block.columns[c].offset == o.offset) {
        s.column = block.columns[c].values + start;
        return s;
      }
    }
    std::memcpy(&s.value, data + o.offset, sizeof s.value);
    return s;
  }

  bool Follows(const ParserProgramStep& s) const { return block.indexOffset >= 0 && s.at == block.indexOffset; }

  // The index of sample 0 of the chunk, which for an index without a
  // column is that of every sample.
  int64_t Index(const ParserProgramStep& s) const {
    if (Follows(s)) return int64_t{block.first} + start;
    int32_t index;
    std::memcpy(&index, data + s.at, sizeof index);
    return index;
  }

  // How many of the first `n` samples find every array element inside its
  // array; outside, the binding's procedure answers one sample at a time.
  int32_t Readable(int32_t n) const {
    for (int32_t i = 0; i < program.stepCount && n > 0; ++i) {
      const ParserProgramStep& s = program.steps[i];
      if (s.op != ProgramOp::Element) continue;
      const int64_t index = Index(s);
      if (index < 0 || index >= s.count) return 0;
      if (Follows(s)) n = static_cast<int32_t>(std::min<int64_t>(n, s.count - index));
    }
    return n;
  }

  // The program over n readable samples, with `length` samples a column.
  void Run(int32_t n, double* results, double* room, int32_t length) const {
    int32_t height = 0;
    // Height 0 holds the empty register, which nothing reads.
    auto column = [&](int32_t h) { return h > 1 ? room + (h - 2) * length : h == 1 ? results : nullptr; };
    Top top;
    // Before a load: an array's samples on top go into their column.
    auto keep = [&] {
      if (top.samples != nullptr) Map(column(height), n, [](double x) { return x; }, top);
    };
    const ParserProgramStep* end = program.steps + program.stepCount;
    for (const ParserProgramStep* s = program.steps; s != end; ++s) {
      if (parsermachine::HeightChange(s->op) > 0) keep();
      double* r = column(height);
      if (s->op <= ProgramOp::BinaryBoth) {
        const int32_t op = static_cast<int32_t>(s->op);
        WithOperation(op % 5, s->code, [&](auto f) {
          switch (static_cast<parsermachine::Form>(op / 5)) {
            case parsermachine::Form::Stack:
              Map(column(height - 1), n, f, Source{column(height - 1)}, top);
              break;
            case parsermachine::Form::Right:
              Map(r, n, f, top, Of(s->right));
              break;
            case parsermachine::Form::Left:
              Map(r, n, f, Of(s->left), top);
              break;
            case parsermachine::Form::Both:
              Map(column(height + 1), n, f, Of(s->left), Of(s->right));
              break;
          }
        });
      } else {
        switch (s->op) {
          case ProgramOp::Load:
            Map(column(height + 1), n, [](double x) { return x; }, Of(s->left));
            break;
          case ProgramOp::Negate:
            Map(r, n, [](double x) { return -x; }, top);
            break;
          case ProgramOp::NegateOperand:
            Map(column(height + 1), n, [](double x) { return -x; }, Of(s->left));
            break;
          case ProgramOp::Function:
            WithFunction(s->code, [&](auto f) { Map(r, n, f, top); });
            break;
          case ProgramOp::FunctionOperand:
            WithFunction(s->code, [&](auto f) { Map(column(height + 1), n, f, Of(s->left)); });
            break;
          case ProgramOp::Element:
            break;
          // The two products rounded before their sum, as the one-sample
          // machine computes them.
          case ProgramOp::MulAddLeft:
            MapWith(
                r, n,
                [](double a, double x, double c, double d) {
                  const double product = a * x;
                  const double other = c * d;
                  return product + other;
                },
                Of(s->left), top, Of(s->right), Of(s->third));
            break;
          case ProgramOp::MulAddRight:
            MapWith(
                r, n,
                [](double a, double x, double c, double d) {
                  const double product = x * a;
                  const double other = c * d;
                  return product + other;
                },
                Of(s->left), top, Of(s->right), Of(s->third));
            break;
          default:  // only programs of operands come here
            __builtin_unreachable();
        }
      }
      height += parsermachine::HeightChange(s->op);
      top = Top{column(height)};
      if (s->op == ProgramOp::Element) {
        const float* samples = s->samples + Index(*s);
        if (Follows(*s)) {
          top.samples = samples;
        } else {
          std::fill_n(column(height), n, double{*samples});
        }
      }
    }
    keep();
  }
};

// Sample k's values where the one-sample machine and the procedures read
// them.
void Place(const ParserBlock& block, int32_t k, char* data) {
  if (data == nullptr) return;
  for (int32_t c = 0; c < block.columnCount; ++c) {
    std::memcpy(data + block.columns[c].offset, &block.columns[c].values[k], sizeof(double));
  }
  if (block.indexOffset >= 0) {
    const int32_t index = block.first + k;
    std::memcpy(data + block.indexOffset, &index, sizeof index);
  }
}

}  // namespace

bool Evaluate_ParserBlock(const ParserProgram& program, const ParserBlock& block, double* results, int32_t& done,
                          StrVar errorText, void* extensionData) {
  done = 0;
  if (!program.valid || (program.readsData && extensionData == nullptr)) {
    Assign_Strings(errorText, "Error parsing");
    return false;
  }
  // Columns run a program that reads nothing but its operands, with one
  // column a value the stack holds at its highest.
  bool ofOperands = true;
  int32_t height = 0;
  int32_t highest = 0;
  for (int32_t i = 0; i < program.stepCount; ++i) {
    ofOperands = ofOperands && parsermachine::OfOperandsOnly(program.steps[i].op);
    height += parsermachine::HeightChange(program.steps[i].op);
    ofOperands = ofOperands && height >= 1;
    highest = std::max(highest, height);
  }
  ofOperands = ofOperands && height == 1;
  const int32_t length = highest <= 1 ? Length_ParserBlock : std::clamp(kRoom / (highest - 1), 1, Length_ParserBlock);
  double room[kRoom];
  char* data = static_cast<char*>(extensionData);
  for (int32_t k = 0; k < block.count;) {
    int32_t n = 0;
    if (ofOperands) {
      const Chunk chunk{program, block, data, k};
      n = chunk.Readable(std::min(length, block.count - k));
      if (n > 0) chunk.Run(n, results + k, room, length);
      k += n;
    }
    if (n == 0) {
      Place(block, k, data);
      if (!Evaluate_ParserProgram(program, results[k], errorText, extensionData)) {
        done = k;
        return false;
      }
      ++k;
    }
  }
  done = block.count;
  Clear_Strings(errorText);
  return true;
}
