// Virtual traces from their formulas: the operator form on whole arrays with
// its bracketing, shifts, means and running integrals, continued over the
// chunks of continuous acquisition; the quoted form read once and evaluated
// per sample; and every refusal with its exact text.
#include "display/TraceMath.h"
#include "display/ParserProcs.h"
#include "display/tests/TraceMathFixture.h"
#include "numerics/Parser.h"
#include "numerics/ParserBlock.h"

#include <limits>

namespace {

// Points shifted in from outside a trace are expected as NaN, and division by zero as infinity.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Fixture with eight four-point traces, except trace 8, which has three points. Trace 5 is the
// target, filled with 9, and the others are its operands.
class TraceMath : public TraceMathFixture {
 protected:
  void SetUp() override {
    TraceMathFixture::SetUp();
    InitModule_TraceMath();
    InMemory(1, {1, 2, 3, 4});
    InMemory(2, {10, 20, 30, 40});
    InMemory(3, {4, 8, 12, 16});
    InMemory(4, {0, 1, 2, 3});
    target = InMemory(5, {9, 9, 9, 9});
    InMemory(6, {1, -1, 1, -1});
    InMemory(7, {-2, -2, -2, -2});
    InMemory(8, {1, 1, 1});
    // The cases expect Z1 to read 0.5 from this trace, so "Z1+1" gives 1.5 at every point.
    static_cast<PulsedTrace*>(Get_Tree(sweep, 1))->zeroOffset = 0.5;
    // Value[0] is read as V1, so "V1*T1" gives 3, 6, 9, 12.
    Settings_Setup.Value[0] = 3.0;
  }

  // Computes into target count 5 over the fixture's sweep, unless another sweep is given, with the
  // fourth argument true as for a whole sweep or a first chunk.
  bool Compute(const std::string& text, std::string& error, TreeNode in = nullptr) {
    char message[256] = {};
    const bool ok = Compute_TraceMath(StrRef(text), OnlinePulsed_TraceCountToDataAdr_ParserProcs, 5,
                                      in ? in : sweep, true, message);
    error = message;
    return ok;
  }

  TreeNode target = nullptr;
};

void ExpectSamples(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    // NaN never compares equal, so an expected NaN is checked with isnan.
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << what << " point " << i;
    else
      EXPECT_FLOAT_EQ(got[i], want[i]) << what << " point " << i;
  }
}

struct ValueCase {
  const char* text;
  std::vector<float> want;
};

TEST_F(TraceMath, FormulasComputeTheirPointByPointValues) {
  // Examples: "T1+T2*2-T3/4" at point 0 is 1 + 20 - 1 = 20. "S(1,1)" reads the next sample, so its
  // last point is NaN. "I4" runs the trapezoid sum of 0, 1, 2, 3 with dt 1, giving 0, 0.5, 2, 4.5.
  // "M(1,1,2)" is (2 + 3) / 2 at every point.
  const ValueCase cases[] = {
      {"T1", {1, 2, 3, 4}},
      {"5", {5, 5, 5, 5}},
      {";NAME=\"x\"", {9, 9, 9, 9}},
      {"T1+T2*2-T3/4", {20, 40, 60, 80}},
      {"t1*2+t3*4", {18, 36, 54, 72}},
      {"T1-T2-T3", {-13, -26, -39, -52}},
      {"10/T1", {10, 5, 10.0f / 3, 2.5}},
      {"T1/0", {kInf, kInf, kInf, kInf}},
      {"T1*0", {0, 0, 0, 0}},
      {"2(T1+T2)", {22, 44, 66, 88}},
      {"(T1)(T2)", {10, 40, 90, 160}},
      {"S(1,1)", {2, 3, 4, kNaN}},
      {"S(1,-1)", {kNaN, 1, 2, 3}},
      {"T2-S(2,1)", {-10, -10, -10, kNaN}},
      {"S(2, - 1)+T1", {kNaN, 12, 23, 34}},
      {"5m*T1", {0.005f, 0.010f, 0.015f, 0.020f}},
      {"2k+T1", {2001, 2002, 2003, 2004}},
      {"V1*T1", {3, 6, 9, 12}},
      {"Z1+1", {1.5, 1.5, 1.5, 1.5}},
      {"M(1,1,2)", {2.5, 2.5, 2.5, 2.5}},
      {"I4", {0, 0.5, 2, 4.5}},
      {"D4", {0, 1, 1, 1}},
      {"A6", {0, 0, 0, 0}},
      {"C7", {0, 2, 4, 6}},
      {"I4*2", {0, 1, 4, 9}},
      {"T1+(I4)", {1, 2.5, 5, 8.5}},
      {"((T1+T2)*(T3-T1))", {33, 132, 297, 528}},
      {"T1+T8", {2, 3, 4, 9}},  // trace 8 has three points: the fourth keeps its value
      {"\"tr[1]*2\"", {2, 4, 6, 8}},
      {"\"y+x\";NAME=\"q\"", {9, 10, 11, 12}},
      {"\"Q\"", {0, 9, 18, 27}},
  };
  for (const ValueCase& c : cases) {
    // The target is refilled with 9 before each case, because quoted formulas read it as y and a
    // NAME-only text leaves it as it is.
    std::fill_n(static_cast<PulsedTrace*>(target)->samples, 4, 9.0f);
    std::string error;
    EXPECT_TRUE(Compute(c.text, error)) << c.text << ": " << error;
    EXPECT_EQ(error, "") << c.text;
    ExpectSamples(Of(target), c.want, c.text);
  }
}

// 100 characters with 30 "+" signs, each directly followed by its term: the
// rewrite's 30 blanks do not fit.
std::string Plus30() {
  std::string text = "T1";
  for (int i = 0; i < 30; ++i) text += "+T1";
  // "T1" plus 30 "+T1" is 92 characters, and eight blanks bring the text to 100.
  return text + std::string(8, ' ');
}

struct ErrorCase {
  std::string text;
  const char* message;
};

TEST_F(TraceMath, RefusalsNameTheirFaultAndLeaveTheTargetAlone) {
  const ErrorCase cases[] = {
      {"T5", "Math. Error: target trace cannot be used as operand."},
      {"S(5,1)", "Math. Error: target trace cannot be used as operand."},
      {"T37", "Math. Error: illegal trace index."},
      {"T", "Math. Error: illegal trace index."},
      {"B5", "Math. Error: illegal buffer index."},
      {"V33", "Math. Error: illegal value index."},
      {"Z37", "Math. Error: illegal zero index."},
      {"Z9", "Math. Error: trace index points to no trace."},
      {"T1 T2", "Math. Error: missing operation symbol."},
      {"T1*", "Math. Error: synthax error."},
      {"(T1", "Math. Error: closing bracket is missing."},
      {"T1)", "Math. Error: too many closing brackets."},
      {"()", "Math. Error: there is no text inbetween brackets."},
      {"(T1*)", "Math. Error: closing bracket not allowed after operation symbol."},
      {"T1,T2", "Math. Error: illegal character."},
      {"T1\tT2", "Math. Error: illegal character."},
      {"-5*T1", "Math. Error: operation symbol misplaced."},
      {"T1**T2", "Math. Error: operation symbol misplaced."},
      {"2*I1", "Math. Error: integration only as first operation."},
      {"T2+D1", "Math. Error: differantial only as first operation."},
      {"I5", "Math. Error: target trace cannot be used as operand."},
      {"T9", "Trace-9 not found"},
      {"T1+T2+T9", "Trace-9 not found"},
      {"T1*2+M(1,0,10)", "Math. Error: illegal mean parameters."},
      {"S1", "Math. Error: opening \"(\" missing."},
      {"S(x,1)", "Math. Error: syntax error in trace index."},
      {"S(1 2)", "Math. Error: 1. comma missing."},
      {"S(1,x)", "Math. Error: syntax error in shift points."},
      {"S(1,2", "Math. Error: closing \")\" missing."},
      {"S(37,1)", "Math. Error: illegal trace index."},
      {"M(1,x,1)", "Math. Error: error converting offset."},
      {"M(1,0)", "Math. Error: 2. comma missing."},
      {"M(1,0,x)", "Math. Error: error converting Length."},
      {"M(1,0,1", "Math. Error: closing \")\" missing."},
      {"M(1,0,10)", "Math. Error: illegal mean parameters."},
      {"M(9,0,1)", "Math. Error: trace index points to no trace."},
      {"\"tr[1]*2", "Math. Error: matching double quote (\") not found."},
      {"\"tr[1];\"", "Math. Error: matching double quote (\") not found before semicolon."},
      {"\"" + std::string(127, '1') + "\"", "Math. Error: equation string overflow."},
      {"\"nope*2\"", "Unknown token"},
      {"\"y+tr[8]\"", "Overflow of data index of trace-8"},  // trace 8 ends before the target
      {Plus30(), "Math. Error: string expansion overflow."},
      {std::string(100, '(') + "T1", "Math. Error: too many nested operations."},
  };
  for (const ErrorCase& c : cases) {
    std::fill_n(static_cast<PulsedTrace*>(target)->samples, 4, 9.0f);
    std::string error;
    EXPECT_FALSE(Compute(c.text, error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
    // A refusal, even one found after some operands were read (as with "T1+T2+T9"), must leave all
    // four target samples at 9.
    ExpectSamples(Of(target), {9, 9, 9, 9}, c.text);
  }
}
// A virtual trace that holds no samples yet has nothing to compute, but its
// formula is still read: a broken one is refused.
TEST_F(TraceMath, AnEmptyTargetStillHasItsFormulaRead) {
  // Trace 12 has no samples. Its formula is still parsed, and it must still hold no points
  // afterwards.
  TreeNode empty = InMemory(12, {});
  for (const auto& [text, message] : {std::pair<const char*, const char*>{"\"y*2\"", ""},
                                      {"\"nope*2\"", "Unknown token"},
                                      {"\"tr[1]*(2\"", "Error brackets"},
                                      {"T1*2", ""},
                                      {"T1*", "Math. Error: synthax error."}}) {
    char error[256] = {};
    // No access function is passed here, so success depends only on whether the formula can be
    // read.
    EXPECT_EQ(Compute_TraceMath(StrRef::FromC(text), nullptr, 12, sweep, true, error), *message == '\0') << text;
    EXPECT_STREQ(error, message) << text;
  }
  EXPECT_EQ(static_cast<PulsedTrace*>(empty)->loadedPoints, 0);
}

TEST_F(TraceMath, TheCheckWithoutASweepReadsAndWritesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"I1*2", ""},
      {"T1+(I2)", ""},
      {"M(7,0.01,0.02)+Z9", ""},
      {"T9+B4", ""},
      {"\"tr[3]*x\"", ""},
      {"2*I1", "Math. Error: integration only as first operation."},
      {"T5", "Math. Error: target trace cannot be used as operand."},
  };
  for (const auto& [text, message] : cases) {
    char error[256] = {};
    // With a null sweep, formulas naming missing traces or buffers, such as "T9+B4", pass. Order
    // rules and the target-as-operand rule are still refused.
    EXPECT_EQ(Compute_TraceMath(StrRef::FromC(text), nullptr, 5, nullptr, true, error), *message == '\0') << text;
    EXPECT_STREQ(error, message) << text;
  }
  char error[256] = {};
  // Target count 0 is refused before anything else.
  EXPECT_FALSE(Compute_TraceMath("T1", nullptr, 0, nullptr, true, error));
  EXPECT_STREQ(error, "Math. Error: target trace must be >= 1.");
}

TEST_F(TraceMath, ProductsAndQuotientsAreBracketedBeforeEvaluation) {
  // A product or quotient that follows a "+" or "-" is wrapped in brackets. A leading one is not,
  // and the next term gets a blank instead. Text after the semicolon is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"T1+T2*2-T3/4", "T1+(T2*2)-(T3/4)"},
      {"T1*2+T3", "T1*2+ T3"},
      {"2(T1+T2)", "2(T1+ T2)"},
      {"t1+ t2*5m;NAME=\"a*b\"", "t1+(t2*5m)"},
      {"(T1+T2*3)", "(T1+(T2*3))"},
  };
  for (const auto& [text, rewritten] : cases) {
    char work[kTextLength_TraceMath + 1] = {};
    ASSERT_TRUE(PriorityRewrite_TraceMath(StrRef::FromC(text), work)) << text;
    EXPECT_STREQ(work, rewritten) << text;
  }
}

// The quoted form over traces longer than the compiled form's blocks: every
// sample gets the float of what its text gives read anew with that
// sample's y, x, Q, dt and index; a trace that ends inside a block refuses
// at its end and leaves the target as it was.
TEST_F(TraceMath, TheQuotedFormGivesEverySampleWhatItsTextGives) {
  Settings_Setup.ShownTraces = 16;  // tr[n] read from the trace's samples
  // Two full blocks plus 3 samples, so the last block is a partial one.
  const int32_t n = 2 * Length_ParserBlock + 3;
  std::vector<float> wave(n), other(n);
  for (int32_t k = 0; k < n; ++k) {
    wave[k] = float(std::sin(0.01 * k) * 1e-9);
    // A NaN every 97 samples, from sample 5 on, checks that NaN operands carry through.
    other[k] = k % 97 == 5 ? kNaN : float(std::cos(0.003 * k));
  }
  const double dt = 2e-5;
  InMemory(9, other, dt);
  // Trace 10 ends 10 samples into the second block, so "y+tr[10]" must fail there.
  InMemory(10, std::vector<float>(Length_ParserBlock + 10, 1.0f), dt);
  TreeNode computed = InMemory(11, wave, dt);
  const struct {
    const char* formula;
    const char* message;
  } cases[] = {
      {"y*1000-2.5", ""},
      {"y-0.25*tr[9]", ""},
      {"SQRT(y^2+tr[9]^2)+q-dt*x", ""},
      {"tr[ Trace 9 ]*y+i", ""},
      {"y+tr[10]", "Overflow of data index of trace-10"},
  };
  for (const auto& c : cases) {
    // The source wave is restored before each case, since a successful case overwrites it.
    std::copy(wave.begin(), wave.end(), static_cast<PulsedTrace*>(computed)->samples);
    char error[256] = {};
    const std::string quoted = "\"" + std::string(c.formula) + "\"";
    EXPECT_EQ(Compute_TraceMath(StrRef::FromC(quoted.c_str()), OnlinePulsed_TraceCountToDataAdr_ParserProcs, 11,
                                sweep, true, error),
              *c.message == '\0')
        << c.formula;
    EXPECT_STREQ(error, c.message) << c.formula;
    if (*c.message != '\0') {
      // On a refusal, the target must be unchanged to the bit, NaNs included.
      EXPECT_EQ(std::memcmp(Of(computed).data(), wave.data(), n * sizeof(float)), 0) << c.formula;
      continue;
    }
    ParserExtensionArgs args;
    InitExtensionArgs_ParserProcs(args);
    args.TraceSymbols = true;
    args.Sweep = sweep;
    args.TraceAccess = OnlinePulsed_TraceCountToDataAdr_ParserProcs;
    const std::vector<float> got = Of(computed);
    for (int32_t k = 0; k < n; ++k) {
      args.Index = k;
      args.X = k * dt;
      args.Y = wave[k];
      // Q is the running trapezoid integral of y, and Dt the backward difference over dt. At k = 0
      // both keep their initial values.
      if (k > 0) {
        args.Q += (wave[k] + wave[k - 1]) * 0.5 * dt;
        args.Dt = (wave[k] - wave[k - 1]) / dt;
      }
      char line[64] = {};
      std::strncpy(line, c.formula, sizeof line - 1);
      double value = 0;
      int32_t position = 0;
      ASSERT_TRUE(StringToReal_Parser(line, value, error, position, ParserExtension_ParserProcs, &args)) << c.formula;
      const float want = static_cast<float>(value);
      // Bitwise equality with the float of the double result, or NaN on both sides.
      ASSERT_TRUE(std::memcmp(&got[k], &want, sizeof want) == 0 || (std::isnan(got[k]) && std::isnan(want)))
          << c.formula << " at sample " << k << ": " << got[k] << " instead of " << want;
    }
  }
}

// Continuous acquisition hands out one chunk of each trace at a time; the
// sample and the result before the chunk stay readable at index -1.
struct Chunk {
  // Static because the access is passed as a plain function pointer, which cannot capture the
  // chunk's position.
  static inline int32_t start = 0, length = 0;
  static bool Access(int32_t count, TreeNode sweep, TreeNode& trace, float*& samples, int32_t& points,
                     StrVar error) {
    if (!OnlinePulsed_TraceCountToDataAdr_ParserProcs(count, sweep, trace, samples, points, error)) return false;
    // Chunk data starts at sample start, and at most length points are handed out.
    samples += start;
    // The last chunk holds what is left of the trace.
    points = points == 0 ? length : std::min(points - start, length);
    return true;
  }
};

TEST_F(TraceMath, IntegralsContinueOverChunksAsOverTheWholeSweep) {
  std::vector<float> wave(12);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = float(std::sin(0.7 * double(i)) - 0.2);
  // Trace 9 is a 12-point sine offset by -0.2 with dt 0.5. Trace 10 gets the whole-sweep result
  // and trace 11 the chunked one.
  InMemory(9, wave, 0.5);
  TreeNode whole = InMemory(10, std::vector<float>(12, 0.0f));
  TreeNode chunked = InMemory(11, std::vector<float>(12, 0.0f));
  for (const char* formula : {"I9", "D9", "A9", "C9"}) {
    char error[256] = {};
    ASSERT_TRUE(Compute_TraceMath(StrRef::FromC(formula), nullptr, 10, sweep, true, error)) << error;
    // Chunks of 5, 4 and 3 points start at 0, 5 and 9, because the last one holds only the 12 - 9
    // = 3 points left. The fourth argument is true only for the first chunk, so later chunks carry
    // on from the earlier sample and result.
    for (Chunk::start = 0; Chunk::start < 12; Chunk::start += Chunk::length) {
      Chunk::length = Chunk::start == 0 ? 5 : 4;
      ASSERT_TRUE(Compute_TraceMath(StrRef::FromC(formula), Chunk::Access, 11, sweep, Chunk::start == 0, error))
          << error;
    }
    const std::vector<float> a = Of(whole), b = Of(chunked);
    // Chunked and whole results must agree to within 1e-5 at every point.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-5) << formula << " point " << i;
  }
}

}  // namespace
