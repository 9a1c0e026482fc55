/*
 * Computes a sweep's target trace from a formula over other traces, in one of two forms. A formula
 * in double quotes is compiled once by the expression parser and then run over the target's
 * samples a block at a time, with each sample's x, y, running integral Q and slope given as
 * columns. Any other formula is first rewritten by PriorityRewrite_TraceMath so that runs of * and
 * / are bracketed, and is then read strictly left to right by Evaluator. Evaluator keeps one Level
 * per open bracket and one float area per level, and combines traces, buffers, values, means and
 * running integrals point by point. Both forms write the target only after the whole formula has
 * succeeded, and a null sweep only checks the syntax. Compute_TraceMath picks the form and keeps
 * the decimal comma off for the whole run.
 */
#include "display/TraceMath.h"

#include "base/EncodeNext.h"
#include "base/EncodeUt.h"
#include "base/LongMath.h"
#include "base/Strings.h"
#include "display/DisplayBuffers.h"
#include "numerics/ParserBlock.h"
#include "numerics/ParserProgram.h"
#include "settings/Setup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Marks a level that holds no array operand, only a value. Trace counts are positive and level
// areas are named by 0 or a negative level number, so this value cannot collide with either.
constexpr int32_t kNone = -111111;
// Open refuses to go deeper than level 99.
constexpr int32_t kLevels = 100;
// The number of points assumed when no sweep is given, so a syntax check runs the same paths
// without data.
constexpr int32_t kCheckPoints = 16;
// The longest formula accepted between the quotes of the quoted form.
constexpr int32_t kQuotedLength = 126;

// Numbers inside a formula never use the decimal comma: "," is no part of the
// operator form and separates the arguments of S() and M().
class NoDecimalComma {
 public:
  NoDecimalComma() : previous_(AllowComma_EncodeUt(false)) {}
  ~NoDecimalComma() { AllowComma_EncodeUt(previous_); }
  NoDecimalComma(const NoDecimalComma&) = delete;
  NoDecimalComma& operator=(const NoDecimalComma&) = delete;

 private:
  // The setting found at construction; the destructor restores it on every return path.
  bool previous_;
};

// The state of one bracket level while the formula is read left to right. operand1 is kNone for a
// pure value; a trace count above 0; or 0 or a negative number naming a level's area, where -2
// means level 2's area. operand2 and shift2 keep the last trace that arrived.
struct Level {
  double value = 0;
  int32_t points = 0;  // valid points of the level's area
  int32_t operand1 = kNone, operand2 = kNone;
  int32_t shift1 = 0, shift2 = 0;
  uint8_t status = 0;  // 0 empty, 1 operand present, 2 operator pending
  char op = '+';
  bool empty = true;
};

// An operand of a point operation: an array (a trace with its shift, or a
// level's area) or a value.
struct Operand {
  const float* data = nullptr;
  int32_t points = 0;
  int32_t shift = 0;
  bool array = false;
  double value = 0;
};

// One area per level, taken on first use and kept; level 0's area is a copy
// of the target that replaces it only when the whole formula succeeded.
std::vector<float> areas_9[kLevels];
// Each Quoted call overwrites this with its formula's compiled program, which is then used for
// every block of samples.
ParserProgram program_11;
// The quoted form's sample symbols and values, a block at a time.
struct SampleColumns {
  double x[Length_ParserBlock], y[Length_ParserBlock], q[Length_ParserBlock], dt[Length_ParserBlock];
  double values[Length_ParserBlock];
};
// Filled anew for each block before Evaluate_ParserBlock reads it.
SampleColumns columns_11;

// valueFirst puts b on the left for - and /, so a value written before a trace works. For 10 - T1,
// a is the sample x and b is 10, giving 10 - x. Any op other than +, - and * divides.
double Combine(char op, double a, double b, bool valueFirst) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return valueFirst ? b - a : a - b;
    case '*':
      return a * b;
    default:
      return valueFirst ? b / a : a / b;
  }
}

class Evaluator {
 public:
  Evaluator(TraceDataProc access, int32_t target, TreeNode sweep, bool first, StrVar error)
      : access_(access), target_(target), sweep_(sweep), first_(first), error_(error) {}

  // With a sweep, the target's samples are copied into area 0 first. Points the result never
  // reaches therefore keep the target's own values when Finish copies area 0 back.
  bool Run(const char* work) {
    work_ = work;
    if (sweep_ != nullptr) {
      TreeNode trace = nullptr;
      int32_t points = 0;
      if (!access_(target_, sweep_, trace, targetSamples_, points, error_)) return false;
      n_ = targetSamples_ ? points : 0;
      if (!Reserve(0)) return false;
      std::copy_n(targetSamples_, n_, areas_9[0].data());
    } else {
      n_ = kCheckPoints;
    }
    level_ = 0;
    levels_[0] = Level{};
    levels_[0].points = n_;
    // Each handler takes pos by reference and leaves it on the last character it used; the loop's
    // ++pos then steps past it.
    for (int32_t pos = 0;; ++pos) {
      // Only the dispatch character is upper-cased, so letters may be given in either case.
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(work_[pos])));
      bool ok = true;
      if (c == '\0') return Finish();
      if (c == ' ') continue;
      if (c == '(') {
        ok = Open();
      } else if (c == ')') {
        ok = Close();
      } else if (c == '+' || c == '-' || c == '*' || c == '/') {
        // A sign cannot start a level because Operator needs an operand before it. "-T1" therefore
        // fails with "operation symbol misplaced".
        ok = Operator(c);
      } else if (c >= '0' && c <= '9') {
        ok = Number(pos);
      } else if (c == 'V' || c == 'Z' || c == 'T' || c == 'B') {
        ok = Indexed(c, pos);
      } else if (c == 'S') {
        ok = Shifted(pos);
      } else if (c == 'M') {
        ok = Mean(pos);
      } else if (c == 'A' || c == 'C' || c == 'D' || c == 'I') {
        ok = Running(c, pos);
      } else {
        ok = Fail("Math. Error: illegal character.");
      }
      if (!ok) return false;
    }
  }

 private:
  bool Fail(const char* text) {
    Assign_Strings(error_, StrRef::FromC(text));
    return false;
  }

  Level& L() { return levels_[level_]; }
  float* Area(int32_t level) { return areas_9[level].data(); }

  // Areas only grow and are kept between calls. A bad_alloc becomes the error text instead of
  // escaping.
  bool Reserve(int32_t level) {
    try {
      if (static_cast<int32_t>(areas_9[level].size()) < n_) areas_9[level].resize(n_);
    } catch (const std::bad_alloc&) {
      return Fail("Math. Error: memory allocation failed.");
    }
    return true;
  }

  // Digits right after a letter; none gives 0, which no index accepts.
  int32_t Digits(int32_t& pos) {
    int64_t n = 0;
    while (work_[pos + 1] >= '0' && work_[pos + 1] <= '9') {
      // The cap at 1000000 keeps a long run of digits from overflowing; such an index is outside
      // every accepted range anyway.
      n = std::min<int64_t>(n * 10 + (work_[pos + 1] - '0'), 1000000);
      ++pos;
    }
    return static_cast<int32_t>(n);
  }

  // A sign, with blanks around it, is read here and only the digits go to Integer_EncodeNext, so "
  // - 2" gives -2. pos moves only on success.
  bool ReadInteger(int32_t& pos, int32_t& x) {
    int32_t p = pos;
    while (work_[p] == ' ') ++p;
    const bool negative = work_[p] == '-';
    if (negative || work_[p] == '+') ++p;
    while (work_[p] == ' ') ++p;
    if (work_[p] < '0' || work_[p] > '9') return false;
    if (!Integer_EncodeNext(StrRef::FromC(work_), p, x)) return false;
    if (negative) x = -x;
    pos = p;
    return true;
  }

  bool ReadReal(int32_t& pos, double& x) {
    int32_t p = pos;
    while (work_[p] == ' ') ++p;
    if (!Engineering_EncodeNext(StrRef::FromC(work_), p, x)) return false;
    pos = p;
    return true;
  }

  bool Expect(int32_t& pos, char c) {
    while (work_[pos] == ' ') ++pos;
    if (work_[pos] != c) return false;
    ++pos;
    return true;
  }

  // The samples of a trace operand, at most N of them.
  bool Fetch(int32_t count, const float*& samples, int32_t& points, double* xInterval = nullptr,
             double* zeroOffset = nullptr) {
    TreeNode trace = nullptr;
    float* data = nullptr;
    points = 0;
    if (!access_(count, sweep_, trace, data, points, error_)) return false;
    samples = data;
    if (samples == nullptr) points = 0;
    // points is capped at n_, the target's length, so no operand reaches past the level areas.
    points = std::min(points, n_);
    // The X interval and zero offset are set only when the accessor returns a trace; otherwise the
    // callers' initial 0 stays.
    if (trace != nullptr) {
      const PulsedTrace& t = *TraceRecord_Display(trace);
      if (xInterval) *xInterval = t.xInterval;
      if (zeroOffset) *zeroOffset = t.zeroOffset;
    }
    return true;
  }

  bool Resolve(int32_t ref, int32_t shift, Operand& o) {
    o.array = true;
    o.shift = shift;
    // A ref of 0 or below names a level area: -ref is the level. For example, -3 reads area 3 with
    // the points that level produced.
    if (ref <= 0) {
      o.data = Area(-ref);
      o.points = levels_[-ref].points;
      return true;
    }
    return Fetch(ref, o.data, o.points);
  }

  // result[j] = a[j + a.shift] op b[j + b.shift] for the points both hold;
  // points that a shift moved out of range become NaN.
  void PointOperation(char op, const Operand& a, const Operand& b, bool valueFirst, Level& into, int32_t level) {
    // The count is the shortest of the target and each array operand, and shifts are checked
    // against that count. With n of 5 and a shift of 2, points 3 and 4 become NaN.
    int32_t n = n_;
    if (a.array) n = std::min(n, a.points);
    if (b.array) n = std::min(n, b.points);
    float* out = Area(level);
    // A scalar factor of 0 gives 0 even for NaN or infinite samples, which x * 0 would not.
    const bool zeroFactor = op == '*' && !b.array && b.value == 0.0;
    // Division by a scalar on the right is done as multiplication by its reciprocal, computed
    // once; b.value 0 makes that reciprocal infinite.
    const double divisor = (op == '/' && !b.array && !valueFirst) ? 1.0 / b.value : 0.0;
    for (int32_t j = 0; j < n; ++j) {
      const int64_t ia = int64_t{j} + a.shift;
      const int64_t ib = int64_t{j} + b.shift;
      // out may be the same area as a.data or b.data, but references to level areas always carry
      // shift 0. Each out[j] is therefore written only after its own inputs at j were read.
      if (ia < 0 || ia >= n || (b.array && (ib < 0 || ib >= n))) {
        out[j] = NaN_LongMath;
        continue;
      }
      const double x = a.data[ia];
      double y = 0;
      if (b.array) {
        y = Combine(op, x, b.data[ib], false);
      } else if (zeroFactor) {
        y = 0.0;
      } else if (op == '/' && !valueFirst) {
        y = x * divisor;
      } else {
        y = Combine(op, x, b.value, valueFirst);
      }
      out[j] = static_cast<float>(y);
    }
    into.points = n;
  }

  // There are three cases by status. A first operand just sets value. After an operator with no
  // array pending, the two values combine at once, so 2*3 keeps 6. With an array pending, the
  // value is applied to every point, and the level's own area becomes the operand.
  bool ValueArrives(double x) {
    Level& l = L();
    if (l.status == 1) return Fail("Math. Error: missing operation symbol.");
    if (l.status == 0) {
      l.value = x;
    } else if (l.operand1 == kNone) {
      l.value = Combine(l.op, l.value, x, false);
    } else {
      l.value = x;
      // Without a sweep only the bookkeeping runs, so a syntax check passes through the same
      // states.
      if (sweep_ != nullptr) {
        Operand a, b;
        if (!Resolve(l.operand1, l.shift1, a)) return false;
        b.value = x;
        PointOperation(l.op, a, b, false, l, level_);
      }
      l.operand1 = -level_;
      l.shift1 = 0;
    }
    l.status = 1;
    l.empty = false;
    return true;
  }

  // A first trace is only remembered, not copied. It is read when the right operand of the next
  // operator arrives, or by Finish. PointOperation always gets the left operand first, with
  // valueFirst set when the left side is a value.
  bool TraceArrives(int32_t ref, int32_t shift) {
    Level& l = L();
    if (l.status == 1) return Fail("Math. Error: missing operation symbol.");
    l.operand2 = ref;
    l.shift2 = shift;
    if (l.status == 0) {
      l.operand1 = ref;
      l.shift1 = shift;
    } else {
      if (sweep_ != nullptr) {
        Operand a, b;
        if (!Resolve(ref, shift, a)) return false;
        if (l.operand1 == kNone) {
          b.value = l.value;
          PointOperation(l.op, a, b, true, l, level_);
        } else {
          if (!Resolve(l.operand1, l.shift1, b)) return false;
          PointOperation(l.op, b, a, false, l, level_);
        }
      }
      l.operand1 = -level_;
      l.shift1 = l.shift2 = 0;
    }
    l.status = 1;
    l.empty = false;
    return true;
  }

  bool Operator(char c) {
    Level& l = L();
    if (l.status != 1) return Fail("Math. Error: operation symbol misplaced.");
    l.status = 2;
    l.op = c;
    return true;
  }

  bool Open() {
    if (level_ == kLevels - 1) return Fail("Math. Error: too many nested operations.");
    // An operand directly before "(" means multiplication, so "2(T1+T2)" is read as 2*(T1+T2).
    if (L().status == 1) {
      L().status = 2;
      L().op = '*';
    }
    ++level_;
    L() = Level{};
    if (sweep_ != nullptr && !Reserve(level_)) return false;
    return true;
  }

  bool Close() {
    if (level_ == 0) return Fail("Math. Error: too many closing brackets.");
    const Level c = L();
    const int32_t child = level_;
    if (c.empty) return Fail("Math. Error: there is no text inbetween brackets.");
    if (c.status == 2) return Fail("Math. Error: closing bracket not allowed after operation symbol.");
    --level_;
    Level& p = L();
    // An empty parent takes over the child. A value or a bare trace reference moves as it is, so
    // "(T1)" stays a reference. A result in the child's area is copied into the parent's area,
    // because the next Open at that depth writes into the child's area again.
    if (p.empty) {
      if (c.operand1 == kNone || c.operand1 > 0) {
        const int32_t points = p.points;
        p = c;
        p.points = points;
      } else {
        if (sweep_ != nullptr) std::copy_n(Area(child), c.points, Area(level_));
        p.points = c.points;
        p.operand1 = -level_;
        p.shift1 = 0;
      }
      p.status = 1;
      p.empty = false;
      return true;
    }
    // A non-empty parent always has an operator pending, because Open turned any present operand
    // into "*". The child therefore arrives as its right operand.
    if (c.operand1 == kNone) return ValueArrives(c.value);
    return TraceArrives(c.operand1, c.shift1);
  }

  bool Number(int32_t& pos) {
    double x = 0;
    int32_t p = pos;
    // p <= pos refuses a reader that consumed nothing; afterwards pos is left on the number's last
    // character.
    if (!Engineering_EncodeNext(StrRef::FromC(work_), p, x) || p <= pos)
      return Fail("Math. Error: syntax error in factor.");
    pos = p - 1;
    return ValueArrives(x);
  }

  bool Indexed(char letter, int32_t& pos) {
    // V1..V32 are user values and Z1..Z36 a trace's zero offset (0 in a syntax check). T1..T36 are
    // traces other than the target, and B1..B4 are read as trace counts 33 to 36.
    const int32_t n = Digits(pos);
    switch (letter) {
      case 'V':
        if (n < 1 || n > 32) return Fail("Math. Error: illegal value index.");
        return ValueArrives(Settings_Setup.Value[n - 1]);
      case 'Z': {
        if (n < 1 || n > 36) return Fail("Math. Error: illegal zero index.");
        double zero = 0;
        if (sweep_ != nullptr) {
          const float* samples = nullptr;
          int32_t points = 0;
          if (!Fetch(n, samples, points, nullptr, &zero)) return Fail("Math. Error: trace index points to no trace.");
        }
        return ValueArrives(zero);
      }
      case 'T':
        if (n < 1 || n > 36) return Fail("Math. Error: illegal trace index.");
        if (n == target_) return Fail("Math. Error: target trace cannot be used as operand.");
        return TraceArrives(n, 0);
      default:
        if (n < 1 || n > 4) return Fail("Math. Error: illegal buffer index.");
        return TraceArrives(32 + n, 0);
    }
  }

  bool Shifted(int32_t& pos) {
    // "(" must follow S directly, but blanks are allowed inside. For S(3,-2), point j reads
    // T3[j-2], so points 0 and 1 become NaN.
    int32_t p = pos + 1;
    if (work_[p] != '(') return Fail("Math. Error: opening \"(\" missing.");
    ++p;
    int32_t t = 0, shift = 0;
    if (!ReadInteger(p, t)) return Fail("Math. Error: syntax error in trace index.");
    if (!Expect(p, ',')) return Fail("Math. Error: 1. comma missing.");
    if (!ReadInteger(p, shift)) return Fail("Math. Error: syntax error in shift points.");
    if (!Expect(p, ')')) return Fail("Math. Error: closing \")\" missing.");
    if (t < 1 || t > 36) return Fail("Math. Error: illegal trace index.");
    if (t == target_) return Fail("Math. Error: target trace cannot be used as operand.");
    pos = p - 1;
    return TraceArrives(t, shift);
  }

  bool Mean(int32_t& pos) {
    int32_t p = pos + 1;
    if (work_[p] != '(') return Fail("Math. Error: opening \"(\" missing.");
    ++p;
    int32_t t = 0;
    if (!ReadInteger(p, t)) return Fail("Math. Error: syntax error in trace index.");
    if (!Expect(p, ',')) return Fail("Math. Error: 1. comma missing.");
    const float* samples = nullptr;
    int32_t points = 0;
    double dt = 0;
    // The trace is fetched before offset and length are read, because its X interval converts them
    // into points.
    if (sweep_ != nullptr && !Fetch(t, samples, points, &dt)) return Fail("Math. Error: trace index points to no trace.");
    double offset = 0, length = 0;
    if (!ReadReal(p, offset)) return Fail("Math. Error: error converting offset.");
    if (!Expect(p, ',')) return Fail("Math. Error: 2. comma missing.");
    if (!ReadReal(p, length)) return Fail("Math. Error: error converting Length.");
    if (!Expect(p, ')')) return Fail("Math. Error: closing \")\" missing.");
    pos = p - 1;
    // A syntax check supplies 0 without reading any data.
    if (sweep_ == nullptr) return ValueArrives(0);
    // Offset and length are in X units. With dt of 0.001, an offset of 0.01 and a length of 0.005
    // give points 10 to 14. NaN samples are left out of the mean, and if all are NaN the mean is
    // NaN.
    const double first = std::round(offset / dt);
    const double count = std::round(length / dt);
    // The negated comparisons also refuse a NaN start or count.
    if (!(first >= 0) || !(count >= 1) || first + count > points)
      return Fail("Math. Error: illegal mean parameters.");
    double sum = 0;
    int32_t used = 0;
    for (int32_t i = static_cast<int32_t>(first); i < static_cast<int32_t>(first + count); ++i) {
      if (std::isnan(samples[i])) continue;
      sum += samples[i];
      ++used;
    }
    return ValueArrives(used > 0 ? sum / used : NaN_LongMath);
  }

  bool Running(char letter, int32_t& pos) {
    const int32_t n = Digits(pos);
    if (n < 1 || n > 36) return Fail("Math. Error: illegal trace index.");
    if (n == target_) return Fail("Math. Error: target trace cannot be used as operand.");
    Level& l = L();
    if (l.status != 0)
      return Fail(letter == 'D' ? "Math. Error: differantial only as first operation."
                                : "Math. Error: integration only as first operation.");
    if (sweep_ != nullptr) {
      const float* s = nullptr;
      int32_t m = 0;
      double dt = 0;
      if (!Fetch(n, s, m, &dt)) return Fail("Math. Error: trace index points to no trace.");
      float* out = Area(level_);
      if (s != nullptr && m > 0) {
        double sum = 0;
        int32_t i = 1;
        // With first_, the run starts from 0 at point 0. Otherwise it continues an earlier
        // stretch: point 0 pairs s[-1] with s[0], and the sum starts from the target's sample
        // before its first. Both buffers must therefore hold a valid sample just before their
        // start.
        if (first_) {
          out[0] = 0.0f;
        } else {
          i = 0;
          sum = targetSamples_ ? targetSamples_[-1] : 0.0;
        }
        for (; i < m; ++i) {
          const double p = s[i - 1], q = s[i];
          const double area = (p + q) * 0.5 * dt;
          if (letter == 'D') {
            out[i] = static_cast<float>((q - p) / dt);
            continue;
          }
          if (letter == 'I' || (letter == 'A' && area > 0)) sum += area;
          if (letter == 'C' && area < 0) sum -= area;
          out[i] = static_cast<float>(sum);
        }
      }
      // A missing or empty trace leaves points at 0, so later point operations at this level
      // produce nothing.
      l.points = std::max(m, 0);
    }
    l.operand1 = -level_;
    l.shift1 = 0;
    l.status = 1;
    l.empty = false;
    return true;
  }

  // A formula with no operand leaves the target as it is. A bare trace such as "T2" or "S(2,1)" is
  // copied with + 0 so that its shift applies. A value fills every point. Otherwise the result
  // already sits in area 0.
  bool Finish() {
    if (level_ > 0) return Fail("Math. Error: closing bracket is missing.");
    Level& l = L();
    if (l.empty) return true;
    if (l.status != 1) return Fail("Math. Error: synthax error.");
    if (sweep_ == nullptr) return true;
    float* result = Area(0);
    if (l.operand1 == kNone) {
      std::fill_n(result, n_, static_cast<float>(l.value));
    } else if (l.operand1 > 0) {
      Operand a, none;
      if (!Resolve(l.operand1, l.shift1, a)) return false;
      none.value = 0;
      PointOperation('+', a, none, false, l, 0);
    }
    // Points the operands did not cover keep the target's values that Run copied in.
    std::copy_n(result, n_, targetSamples_);
    return true;
  }

  TraceDataProc access_;
  int32_t target_;
  TreeNode sweep_;
  bool first_;
  StrVar error_;
  const char* work_ = nullptr;
  // The target's own buffer. It is read by the running operations when continuing a stretch, and
  // written only by Finish.
  float* targetSamples_ = nullptr;
  // The target's points, or kCheckPoints without a sweep; with a sweep, every level area in use
  // holds at least this many.
  int32_t n_ = 0;
  int32_t level_ = 0;
  std::array<Level, kLevels> levels_{};
};

// The quoted form: the parser reads the expression once; every sample then
// gets the compiled program's value with its own x, y, Q, dt and index.
bool Quoted(StrRef text, TraceDataProc access, int32_t target, TreeNode sweep, StrVar errorText) {
  char expression[kQuotedLength + 2] = {};
  int32_t length = 0;
  // Copying starts after the opening quote. A ";" before the closing quote is refused, since the
  // build keywords start there.
  for (int32_t i = 1;; ++i) {
    const char c = i <= text.high ? text.chars[i] : '\0';
    if (c == '"') break;
    if (c == ';') {
      Assign_Strings(errorText, "Math. Error: matching double quote (\") not found before semicolon.");
      return false;
    }
    if (c == '\0') {
      Assign_Strings(errorText, "Math. Error: matching double quote (\") not found.");
      return false;
    }
    if (length >= kQuotedLength) {
      Assign_Strings(errorText, "Math. Error: equation string overflow.");
      return false;
    }
    expression[length++] = c;
  }
  float* samples = nullptr;
  // Without a sweep, n is 1, samples is null and X runs 0, 1, 2 and so on. The formula is then
  // compiled on one assumed sample and nothing is written.
  int32_t n = 1;
  double xStart = 0, xInterval = 1.0;
  if (sweep != nullptr) {
    TreeNode trace = nullptr;
    n = 0;
    if (!access(target, sweep, trace, samples, n, errorText)) return false;
    if (samples == nullptr) n = 0;
    if (trace != nullptr) {
      xStart = TraceRecord_Display(trace)->xStart;
      xInterval = TraceRecord_Display(trace)->xInterval;
    }
  }
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.TraceSymbols = true;
  args.Sweep = sweep;
  // Trace symbols inside the formula read through the online accessor, whichever access the caller
  // passed for the target.
  args.TraceAccess = OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  std::vector<float>& out = areas_9[0];
  try {
    if (static_cast<int32_t>(out.size()) < n) out.resize(n);
  } catch (const std::bad_alloc&) {
    Assign_Strings(errorText, "Math. Error: memory allocation failed.");
    return false;
  }
  char message[256] = {};
  if (n == 0) {
    // A target without samples still has its formula read: a broken one is
    // refused, not passed as computed.
    args.Index = -1;
    double value = 0;
    int32_t position = 0;
    if (Compile_ParserProgram(expression, program_11, value, message, position, ParserExtension_ParserProcs, &args,
                              Bind_ParserProcs))
      return true;
    Assign_Strings(errorText, message);
    return false;
  }
  // Sample 0 is read with the text; the program then runs a block of
  // samples at a time, each symbol of the sample in its column.
  auto xAt = [&](int32_t k) { return xStart + k * xInterval; };
  args.Index = 0;
  args.X = xAt(0);
  args.Y = samples ? samples[0] : 0.0;
  double value = 0;
  int32_t position = 0;
  if (!Compile_ParserProgram(expression, program_11, value, message, position, ParserExtension_ParserProcs, &args,
                             Bind_ParserProcs)) {
    Assign_Strings(errorText, message);
    return false;
  }
  out[0] = static_cast<float>(value);
  SampleColumns& c = columns_11;
  const ParserColumn columns[] = {{offsetof(ParserExtensionArgs, X), c.x},
                                  {offsetof(ParserExtensionArgs, Y), c.y},
                                  {offsetof(ParserExtensionArgs, Q), c.q},
                                  {offsetof(ParserExtensionArgs, Dt), c.dt}};
  ParserBlock block;
  block.columns = columns;
  block.columnCount = static_cast<int32_t>(std::size(columns));
  block.indexOffset = offsetof(ParserExtensionArgs, Index);
  // previous and q carry the slope and the running integral across block borders; Q starts from
  // sample 0's args.Q.
  double previous = args.Y, q = args.Q;
  for (int32_t start = 1; start < n; start += Length_ParserBlock) {
    block.first = start;
    block.count = std::min(Length_ParserBlock, n - start);
    for (int32_t j = 0; j < block.count; ++j) {
      const int32_t k = start + j;
      const double y = samples ? samples[k] : 0.0;
      // Q is a trapezoid integral and dt a backward slope, both in X units. With xInterval 0.1 and
      // samples 1 then 3, Q grows by 0.2 and dt is 20.
      q += (y + previous) * 0.5 * xInterval;
      c.x[j] = xAt(k);
      c.y[j] = y;
      c.q[j] = q;
      c.dt[j] = (y - previous) / xInterval;
      previous = y;
    }
    int32_t done = 0;
    // The columns pair each field's offset in args with its array for this block, and indexOffset
    // names where Index lives.
    if (!Evaluate_ParserBlock(program_11, block, c.values, done, message, &args)) {
      Assign_Strings(errorText, message);
      return false;
    }
    for (int32_t j = 0; j < block.count; ++j) out[start + j] = static_cast<float>(c.values[j]);
  }
  // y is always read from the untouched samples while results go to area 0. The formula therefore
  // sees the original values throughout, and the target changes only after every block succeeded.
  if (samples != nullptr) std::copy_n(out.data(), n, samples);
  return true;
}

}  // namespace

// Brackets each run of * and / that follows a + or -, because the evaluator reads strictly left to
// right. After every + or -, a blank is written as a placeholder. A following * or / turns that
// blank into "(", and the group closes with ")" at the next + or -, at a closing bracket or at the
// end. "T1+T2*T3" becomes "T1+(T2*T3)", "T1-T2" becomes "T1- T2", and reading stops at ";".
bool PriorityRewrite_TraceMath(StrRef text, StrVar work) {
  struct State {
    bool group = false;
    int32_t slot = -1;
  };
  // One State per bracket depth: slot is the placeholder of the last + or - at that depth, and
  // group tells whether it became "(".
  State levels[kTextLength_TraceMath + 2];
  int32_t depth = 0;
  int32_t w = 0;
  auto put = [&](char c) { work.chars[w++] = c; };
  if (work.high < kTextLength_TraceMath) return false;
  for (int32_t i = 0; i <= text.high; ++i) {
    const char c = text.chars[i];
    if (c == '\0' || c == ';') break;
    // Reaching 125 written characters ends the rewrite with false and an emptied work.
    if (w >= 125) {
      work.chars[0] = '\0';
      return false;
    }
    State& s = levels[depth];
    if (c == '(') {
      put(c);
      if (depth < kTextLength_TraceMath) levels[++depth] = State{};
    } else if (c == ')') {
      put(c);
      if (depth > 0) {
        // The group's ")" follows the bracket's own, so "(T1+T2*T3)" becomes "(T1+(T2*T3))".
        if (s.group) put(')');
        --depth;
      }
    } else if (c == '*' || c == '/') {
      // slot 1 is the placeholder of a leading sign, which gets no bracket, so "-T1*T2" is written
      // as "- T1*T2".
      if (!s.group && s.slot >= 0 && s.slot != 1) {
        work.chars[s.slot] = '(';
        s.group = true;
      }
      put(c);
    } else if (c == '+' || c == '-') {
      if (s.group) {
        put(')');
        s.group = false;
      }
      put(c);
      s.slot = w;
      put(' ');
      // One blank after the sign is dropped, since the placeholder already stands in its place.
      if (i + 1 <= text.high && text.chars[i + 1] == ' ') ++i;
    } else {
      put(c);
    }
  }
  if (levels[depth].group) put(')');
  work.chars[w] = '\0';
  return true;
}

bool Compute_TraceMath(StrRef text, TraceDataProc access, int32_t target, TreeNode sweep, bool first,
                       StrVar errorText) {
  Clear_Strings(errorText);
  if (access == nullptr) access = OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  if (target < 1) {
    Assign_Strings(errorText, "Math. Error: target trace must be >= 1.");
    return false;
  }
  // Held until return, so it covers both forms.
  const NoDecimalComma comma;
  // A leading double quote selects the parser form; any other text is rewritten for priority and
  // read by Evaluator.
  if (text.high >= 0 && text.chars[0] == '"') return Quoted(text, access, target, sweep, errorText);
  char work[kTextLength_TraceMath + 1] = {};
  if (!PriorityRewrite_TraceMath(text, work)) {
    Assign_Strings(errorText, "Math. Error: string expansion overflow.");
    return false;
  }
  Evaluator evaluator(access, target, sweep, first, errorText);
  return evaluator.Run(work);
}

void InitModule_TraceMath() {
  // Swapping with an empty vector releases each area's memory, which clear() would keep.
  for (std::vector<float>& area : areas_9) std::vector<float>().swap(area);
}
