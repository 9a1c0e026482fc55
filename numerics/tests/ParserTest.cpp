/*
 * Exercises a numeric expression parser in three forms: direct reading of text with
 * StringToReal_Parser, programs compiled by Compile_ParserProgram and run by
 * Evaluate_ParserProgram or over many samples by Evaluate_ParserBlock, and a buffer of named
 * equations. Identifiers reach TestExtension with a Context as the opaque data pointer, while
 * BindContext lets compiled programs read Context fields by offset and call procedures directly.
 * The tables kValues and kErrors fix results, messages and positions. The random tests take the
 * text read anew as reference and require the compiled and block forms to give its bits. Each test
 * runs between the fixture's module start-up and shutdown.
 */
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/EncodeUt.h"
#include "base/Strings.h"
#include "numerics/Parser.h"
#include "numerics/ParserBlock.h"
#include "numerics/ParserProgram.h"
#include "numerics/Random.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The default samples for AT(1): with count 4, indices 0 to 3 read these, and index 4 or more is
// refused.
const float kFourSamples[] = {0.5f, -1.25f, 3.0f, 1e-3f};

// Knows X (a value taken from the context), TWICE(...) as a function and
// LEN(free text), which reads its own bracket.
struct Context {
  // Read for X by TestExtension and bound by offset in BindContext; at 2.5, "2*X+1" gives 6 and
  // the equation "1+X" gives 3.5.
  double x = 2.5;
  // Counts only the extension's answers for X, so tests can see whether a compiled or bound
  // program asked for X again.
  int readings = 0;
  const float* samples = kFourSamples;
  int32_t count = 4;
  // The sample AT(1) reads: a negative index gives 0, count or above is refused, and block tests
  // step it per sample through the index offset.
  int32_t index = 0;
};

// AT(1): the context's sample at its index, 0 before the first, refused
// after the last; any other AT(n) is refused.
bool At(double argument, double& value, StrVar errorText, void* data) {
  // data must point to a Context; TestExtension and bound programs both call this through the same
  // signature.
  const Context& c = *static_cast<const Context*>(data);
  // Exact comparison: AT(X/X) passes for ordinary X but is refused when X is 0, infinite or NaN,
  // since X/X is then NaN.
  if (argument != 1.0) {
    Assign_Strings(errorText, "Incorrect function index");
    return false;
  }
  if (c.index >= c.count) {
    Assign_Strings(errorText, "Overflow of data index");
    return false;
  }
  // With index -2 or -1 the result is 0; the float sample is widened to double.
  value = c.index < 0 ? 0.0 : c.samples[c.index];
  return true;
}

// Called in two modes. With reading true the parser has met a name, and the procedure says whether
// it is a value (isValue true, result set) or a function (isValue false), and may consume text
// after the name by moving position. With reading false, a function named earlier is applied to
// argument. Returning false ends the evaluation with errorText as its message.
bool TestExtension(bool reading, StrRef name, StrRef text, int32_t& position, double argument, bool& isValue,
                   double& result, StrVar errorText, void* data) {
  auto* context = static_cast<Context*>(data);
  const std::string n(name.view());
  if (reading) {
    if (n == "X") {
      ++context->readings;
      isValue = true;
      result = context->x;
      return true;
    }
    // Only declared here; their values come from the later call with reading false.
    if (n == "TWICE" || n == "AT") {
      isValue = false;
      return true;
    }
    if (n == "LEN") {
      char argumentText[64];
      // Reads the bracket after the name into argumentText and moves position past it, so
      // "LEN(a(b)c)+1" gives 5+1 = 6; bracket errors such as "LEN 3" come from this call.
      if (!ExtractArgumentsString_Parser(text, position, argumentText, errorText)) return false;
      isValue = true;
      result = static_cast<double>(std::strlen(argumentText));
      return true;
    }
    // Names of 20 or more characters are values equal to their length, so
    // "ABCDEFGHIJKLMNOPQRSTUVWX" gives 24, while kErrors expects one more letter to fail with
    // "String overflow"; kValues expects "X;Y" to give 3.
    if (n.size() >= 20 || n == "X;Y") {
      isValue = true;
      result = static_cast<double>(n.size());
      return true;
    }
    // Any other name goes to the empty procedure, which gives "Unknown token", as
    // EmptyExtensionKnowsNothing checks.
    return EmptyExtensionProc_Parser(reading, name, text, position, argument, isValue, result, errorText, data);
  }
  if (n == "TWICE") {
    result = 2.0 * argument;
    return true;
  }
  // At writes its own message on refusal, and that message becomes the evaluation's error.
  if (n == "AT") return At(argument, result, errorText, data);
  // Any other function fails with an empty message.
  errorText[0] = '\0';
  return false;
}

// One evaluation's success flag, value, message and the position the parser reported.
struct Outcome {
  bool ok;
  double value;
  std::string error;
  int32_t position;
};

// The text's array as the program passes it: the characters and a NUL.
StrRef Text(const std::string& text) { return StrRef(text.c_str(), static_cast<int32_t>(text.size())); }

// Reads text directly, with a fresh Context unless one is passed. The error array starts as
// "stale" so tests can see that the parser overwrites it, with "" on success.
Outcome Eval(const std::string& text, Context* context = nullptr) {
  Context local;
  Outcome o;
  char error[64] = "stale";
  o.ok = StringToReal_Parser(Text(text), o.value, error, o.position, TestExtension, context ? context : &local);
  o.error = error;
  return o;
}

// Compiles text with a fresh Context, then on success runs the program once more and expects the
// compile-time value again; a NaN value skips that comparison, since NaN never equals itself.
Outcome Compiled(const std::string& text) {
  Context context;
  // One program object shared by every call.
  static ParserProgram program;
  Outcome o;
  char error[64] = "stale";
  o.ok = Compile_ParserProgram(Text(text), program, o.value, error, o.position, TestExtension, &context);
  o.error = error;
  if (o.ok) {
    double again = 0.0;
    EXPECT_TRUE(Evaluate_ParserProgram(program, again, error, &context)) << text;
    if (!std::isnan(o.value)) {
      EXPECT_EQ(again, o.value) << text;
    }
  }
  return o;
}

// Each test starts the buffer, encoding and parser modules, and shuts the parser down before the
// buffers.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_EncodeUt();
    InitModule_Parser();
  }
  void TearDown() override {
    Shutdown_Parser();
    Shutdown_Buffer();
  }
};

struct ValueCase {
  const char* text;
  double value;
};

// Exact doubles the parser gives, including rules unlike usual arithmetic: "2^3^2" gives 64,
// "-2^2" gives 4 and "5-2^2" gives 9, unlike "5-(2^2)"; "2(3)" and "PI(2)" add the bracket that
// follows; "1,5" takes the comma as a decimal point; "2 m" and "3k" scale by magnitudes; a leading
// or trailing operator, blank text and anything after ';' are passed over.
const ValueCase kValues[] = {
    {"1+2*3", 7},
    {"2^3^2", 64},
    {"7%4", -1},
    {"-2^2", 4},
    {"5-2^2", 9},
    {"5-(2^2)", 1},
    {"2*(-3)", -6},
    {"(-1)&(-1)", 4294967295.0},
    {"6 NOR 3", 4},
    {"5 OR 2", 7},
    {"5 XOR 1", 4},
    {"2.5&3", 3},
    {"3>2", 1},
    {"2<1", 0},
    {"NAN=NAN", 0},
    {"NAN^0", 1},
    {"sin(0)", 0},
    {"Sin(0)", 0},
    {"SIN(0)", 0},
    {"ROUND(2.5)", 3},
    {"ROUND(-2.5)", -3},
    {"DEG(PI)", 180.00000000000006},
    {"RAD(180)", 3.141592653589792},
    {"2 m", 0.002},
    {"3k", 3000},
    {"1,5", 1.5},
    {"6 nor 3", 3},
    {"2(3)", 5},
    {"(2)(3)", 5},
    {"*3", 3},
    {"3+", 3},
    {"", 0},
    {"   ", 0},
    {";x", 0},
    {"1+2;anything", 3},
    {"{[(1+2)]*3}", 9},
    {"ABS(-4)+SQRT(16)+LOG(100)+LN(E)+EXP(0)", 12},
    {"FLOOR(-1.5)+CEIL(-1.5)+TRUNC(-1.7)", -4},
    {"ARCTAN(1)*4-PI", 0},
    {"2*X+1", 6},
    {"TWICE(X+1)", 7},
    {"-TWICE(2)", -4},
    {"LEN(a(b)c)+1", 6},
    {"X;Y", 3},
    {"ABCDEFGHIJKLMNOPQRSTUVWX", 24},
    {"1e3+2E-1", 1000.2},
    {"10 % 3 > 0 = 1", 1},
    {"PI(2)", 3.141592653589793 + 2},
};

// Every entry must succeed with exactly its double and an empty message.
TEST_F(ParserTest, ValuesOfTheLanguage) {
  for (const ValueCase& c : kValues) {
    Outcome o = Eval(c.text);
    ASSERT_TRUE(o.ok) << c.text << ": " << o.error << " at " << o.position;
    EXPECT_EQ(o.value, c.value) << c.text;
    EXPECT_EQ(o.error, "") << c.text;
  }
  // Division by zero is not an error: it gives infinity.
  Outcome inf = Eval("1/0");
  EXPECT_TRUE(inf.ok);
  EXPECT_TRUE(std::isinf(inf.value));
  // After success, position is where reading stopped: the ';' at index 3, or the end of "1+2".
  EXPECT_EQ(Eval("1+2;anything").position, 3);
  EXPECT_EQ(Eval("1+2").position, 3);
}

// position is the zero-based index the parser reports.
struct ErrorCase {
  const char* text;
  const char* error;
  int32_t position;
};

// Positions are zero-based: "(1]" stops at the ']' at 2, and "(" at its end, 1. A minus right
// after an operator needs brackets: "2*-3" fails at the '-', while "2*(-3)" gives -6.
const ErrorCase kErrors[] = {
    {"2*-3", "Error parsing", 2},
    {".5", "Illegal character", 0},
    {"1 2", "Error parsing", 2},
    {"(3+)", "Error parsing", 3},
    {"(", "Error brackets", 1},
    {"1)", "Error brackets", 1},
    {"(1]", "Error bracket mismatch", 2},
    {"()", "Error empty bracket", 1},
    {"SIN()", "Error empty bracket", 4},
    {"FOO+1", "Unknown token", 2},
    {"1|2", "Illegal character", 1},
    {"1+@a", "Illegal character", 2},
    {"ABCDEFGHIJKLMNOPQRSTUVWXY", "String overflow", 24},
    {"LEN 3", "Error brackets", 4},
    {"LEN()", "Error empty bracket", 4},
    {"2 SIN(1)", "Error parsing", 4},
    {"2 PI", "Unknown token", 3},  // "P" after a number and a blank is the magnitude peta
    // A function name must be followed by its bracket.
    {"SIN 3+1", "Error parsing", 4},
    {"SIN", "Error parsing", 3},
    {"2+ABS", "Error parsing", 5},
    {"TWICE X", "Error parsing", 6},
};

TEST_F(ParserTest, ErrorsWithMessageAndPosition) {
  for (const ErrorCase& c : kErrors) {
    Outcome o = Eval(c.text);
    EXPECT_FALSE(o.ok) << c.text;
    // A failed reading leaves value NaN.
    EXPECT_TRUE(std::isnan(o.value)) << c.text;
    EXPECT_EQ(o.error, c.error) << c.text;
    EXPECT_EQ(o.position, c.position) << c.text;
  }
}

// Under a German locale the C library's decimal separator is a comma; 1.5 + 2.25*2 = 6 shows that
// both '.' and ',' are still read as decimal points. The locale is restored before any assertion,
// so a failure cannot leave it changed for later tests.
TEST_F(ParserTest, NumbersDoNotDependOnTheLocale) {
  // Copied, because the string setlocale returns may change on the next call.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
  Outcome o = Eval("1.5+2,25*2");
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.value, 6.0);
}

// 99 ones joined by '+' stay within the token limit, and 100 ones do not.
TEST_F(ParserTest, TokenLimitAndUnterminatedText) {
  std::string sum = "1";
  for (int i = 1; i < 99; ++i) sum += "+1";
  Outcome o = Eval(sum);
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.value, 99);
  o = Eval(sum + "+1");
  EXPECT_EQ(o.error, "Too many tokens");

  // The array has no NUL, so reading runs to its end and stops with "String overflow" at 3, its
  // length.
  const char noNul[3] = {'1', '+', '2'};
  double value = 0;
  char error[32];
  int32_t position = 0;
  EXPECT_FALSE(StringToReal_Parser(StrRef(noNul), value, error, position, nullptr, nullptr));
  EXPECT_STREQ(error, "String overflow");
  EXPECT_EQ(position, 3);

  // Six bytes hold "Error" and its NUL, so the longer message is cut to fit.
  char tiny[6];
  EXPECT_FALSE(StringToReal_Parser("1+(", value, tiny, position, nullptr, nullptr));
  EXPECT_STREQ(tiny, "Error");  // cut to the caller's array
}

TEST_F(ParserTest, EmptyExtensionKnowsNothing) {
  double value = 0;
  char error[32];
  int32_t position = 0;
  // Both the empty procedure and a null extension refuse an unknown name.
  EXPECT_FALSE(StringToReal_Parser("Y", value, error, position, EmptyExtensionProc_Parser, nullptr));
  EXPECT_STREQ(error, "Unknown token");
  EXPECT_FALSE(StringToReal_Parser("Y", value, error, position, nullptr, nullptr));
  EXPECT_STREQ(error, "Unknown token");
}

TEST_F(ParserTest, RandomStartsWithTheSeedMinusTwoSequence) {
  // Draws the reference values, first and second, from a generator seeded with -2, 0.
  Init_Random(-2, 0);
  const double first = Random_Random();
  const double second = Random_Random();
  // After restarting, the parser must give first for RANDOM, and "RANDOM-RANDOM" must take the
  // next two values, second and third, so each RANDOM in a text draws a new value.
  InitModule_Parser();
  Outcome o = Eval("RANDOM");
  EXPECT_EQ(o.value, first);
  o = Eval("RANDOM-RANDOM");
  // Seeding again and skipping two values gives the third as reference.
  Init_Random(-2, 0);
  Random_Random();
  Random_Random();
  const double third = Random_Random();
  EXPECT_EQ(o.value, second - third);
}

// position is the index before the bracket search starts, and on success it ends at the closing
// bracket: in "NAM (a(b)c)+1" the search skips the blank, pairs the inner brackets and stops at
// index 10.
TEST_F(ParserTest, ExtractArgumentsString) {
  char argument[32];
  char error[32] = "";
  int32_t position = 2;
  const char text[] = "NAM (a(b)c)+1";
  ASSERT_TRUE(ExtractArgumentsString_Parser(text, position, argument, error));
  EXPECT_STREQ(argument, "a(b)c");
  EXPECT_EQ(position, 10);
  position = -1;
  // An inner bracket of another kind needs no partner: '[' is closed by ']', and "a(b" is
  // returned.
  ASSERT_TRUE(ExtractArgumentsString_Parser("[a(b]", position, argument, error));
  EXPECT_STREQ(argument, "a(b");
  position = -1;
  EXPECT_FALSE(ExtractArgumentsString_Parser("(abc", position, argument, error));
  EXPECT_STREQ(error, "Error brackets");
  // Four bytes hold three characters and a NUL, which is too few for "abcdef".
  char small[4];
  position = -1;
  EXPECT_FALSE(ExtractArgumentsString_Parser("(abcdef)", position, small, error));
  EXPECT_STREQ(error, "String overflow");
  // An unclosed bracket in an array without a NUL ends in "String overflow", not "Error brackets".
  const char open[3] = {'(', 'a', 'b'};
  position = -1;
  EXPECT_FALSE(ExtractArgumentsString_Parser(StrRef(open), position, argument, error));
  EXPECT_STREQ(error, "String overflow");
}

// Adds the equation list: a text buffer stored in EquationsHandle_Parser, the list the equation
// functions search.
class EquationTest : public ParserTest {
 protected:
  void SetUp() override {
    ParserTest::SetUp();
    EquationsHandle_Parser = Create_Buffer("ParserEquations", BufferOrganization::Text);
    ASSERT_NE(EquationsHandle_Parser, nullptr);
  }
  // Returns record n, counted from 1.
  std::string Line(int32_t n) {
    // Large enough for the 1023 characters a stored record keeps.
    char line[1100];
    Get_BufferText(EquationsHandle_Parser, n, line);
    return line;
  }
};

// "@AB" finds "@ab" whatever the case and reads "1+X" as 3.5, and blanks before the name are
// passed over. "@ab+1" fails at 0 because the whole text is taken as the name. An equation whose
// text names another equation fails with "Illegal character", and after Shutdown_Parser no
// equation is found.
TEST_F(EquationTest, NamedEquationsAreEvaluated) {
  AppendEquation_Parser("@abc", "7*2");
  AppendEquation_Parser("@ab", "1+X");
  AppendEquation_Parser("@self", "@ab");
  Outcome o = Eval("@AB");
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.value, 3.5);
  EXPECT_EQ(Eval("  @abc").value, 14);
  o = Eval("@ab+1");
  EXPECT_EQ(o.error, "Equation not found");
  EXPECT_EQ(o.position, 0);
  EXPECT_EQ(Eval("@self").error, "Illegal character");
  Shutdown_Parser();
  EXPECT_EQ(Eval("@ab").error, "Equation not found");
}

// Lookup returns the record number, counted from 1, and copies the text; "@a" matches neither
// longer name, and the empty name matches nothing.
TEST_F(EquationTest, LookupMatchesTheWholeNameIgnoringCase) {
  AppendEquation_Parser("@abc", "3");
  AppendEquation_Parser("@ab", "2");
  char text[64];
  EXPECT_EQ(FindEquation_Parser("@AB", text), 2);
  EXPECT_STREQ(text, "2");
  EXPECT_EQ(FindEquation_Parser("@a", text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(FindEquation_Parser("", text), 0);
  // Only one separator after the name is dropped, so "  \t5" keeps its blanks and tab.
  Append_BufferText(EquationsHandle_Parser, "@tab\t  \t5");
  EXPECT_EQ(FindEquation_Parser("@tab", text), 3);
  EXPECT_STREQ(text, "  \t5");
}

// Parameters go in the record after the equation's, named with '#' instead of '@'. A second
// replace overwrites that record, so the count stays 3. Find gives "" when no such record exists,
// an unknown name is not replaced and returns 0, and a 2000-character text is stored cut to 1023
// characters.
TEST_F(EquationTest, ParametersLiveOnTheirOwnLine) {
  AppendEquation_Parser("@f", "1");
  AppendEquation_Parser("@g", "2");
  char text[64], params[64];
  EXPECT_EQ(FindEquationAndParams_Parser("@f", text, params), 1);
  EXPECT_STREQ(params, "");
  EXPECT_EQ(ReplaceEquationAndParams_Parser("@f", "10", "p=1"), 2);
  EXPECT_EQ(Line(1), "@f 10");
  EXPECT_EQ(Line(2), "#f p=1");
  EXPECT_EQ(Line(3), "@g 2");
  EXPECT_EQ(ReplaceEquationAndParams_Parser("@f", "11", "p=2"), 2);
  EXPECT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 3);
  EXPECT_EQ(FindEquationAndParams_Parser("@F", text, params), 1);
  EXPECT_STREQ(text, "11");
  EXPECT_STREQ(params, "p=2");
  EXPECT_EQ(ReplaceEquation_Parser("@none", "1"), 0);
  AppendEquationAndParams_Parser("@h", "3", "q");
  EXPECT_EQ(Line(4), "@h 3");
  EXPECT_EQ(Line(5), "#h q");
  std::string longText(2000, '1');
  AppendEquation_Parser("@long", Text(longText));
  EXPECT_EQ(Line(6).size(), 1023u);
}

// Compiling also evaluates once, so its value and end position must match direct reading for every
// value case, and its message and position must match for every error case.
TEST_F(ParserTest, CompiledFormAgreesWithDirectEvaluation) {
  for (const ValueCase& c : kValues) {
    Outcome direct = Eval(c.text);
    Outcome compiled = Compiled(c.text);
    ASSERT_TRUE(compiled.ok) << c.text << ": " << compiled.error;
    EXPECT_EQ(compiled.value, direct.value) << c.text;
    EXPECT_EQ(compiled.position, direct.position) << c.text;
  }
  for (const ErrorCase& c : kErrors) {
    Outcome compiled = Compiled(c.text);
    EXPECT_FALSE(compiled.ok) << c.text;
    EXPECT_EQ(compiled.error, c.error) << c.text;
    EXPECT_EQ(compiled.position, c.position) << c.text;
  }
}

// Changing context.x after compiling changes the results, so X is read at each run and not frozen
// in.
TEST_F(ParserTest, CompiledFormReadsExtensionValuesAtEveryEvaluation) {
  ParserProgram program;
  Context context;
  double value = 0;
  char error[64];
  int32_t position = 0;
  ASSERT_TRUE(Compile_ParserProgram("3*X^2 + TWICE(X) - 1", program, value, error, position, TestExtension, &context));
  // With X = 2.5: 3*6.25 + 5 - 1 = 22.75.
  EXPECT_EQ(value, 3 * 6.25 + 5 - 1);
  for (double x : {0.0, 1.0, -2.0, 10.0}) {
    context.x = x;
    ASSERT_TRUE(Evaluate_ParserProgram(program, value, error, &context));
    EXPECT_EQ(value, 3 * x * x + 2 * x - 1);
  }
  // Constant parts were computed once: only X is asked for.
  context.readings = 0;
  // SIN(PI/2)*2^10 holds no names, so the program fits in at most 3 steps, and the single reading
  // of X comes from the compile.
  ASSERT_TRUE(Compile_ParserProgram("SIN(PI/2)*2^10 + X", program, value, error, position, TestExtension, &context));
  EXPECT_LE(program.stepCount, 3);
  EXPECT_EQ(context.readings, 1);

  ParserProgram failed;
  // "1+" compiles because a trailing operator is passed over, so the second compile runs. It fails
  // on "(", and the program it leaves refuses to run and gives NaN.
  EXPECT_FALSE(Compile_ParserProgram("1+", failed, value, error, position, TestExtension, &context) &&
               Compile_ParserProgram("(", failed, value, error, position, TestExtension, &context));
  EXPECT_FALSE(Evaluate_ParserProgram(failed, value, error, &context));
  EXPECT_TRUE(std::isnan(value));
}

TEST_F(ParserTest, CompiledFormRefusesWhatItCannotHold) {
  // 480 identifiers in brackets of 40: few tokens at a time, but more steps
  // than a program holds.
  std::string group = "(X";
  // Forty X per group and twelve groups make 480 X.
  for (int i = 1; i < 40; ++i) group += "+X";
  group += ")";
  std::string many = group;
  for (int i = 1; i < 12; ++i) many += "+" + group;
  ParserProgram program;
  Context context;
  double value = 0;
  char error[64];
  int32_t position = 0;
  EXPECT_FALSE(Compile_ParserProgram(Text(many), program, value, error, position, TestExtension, &context));
  EXPECT_STREQ(error, "Expression too long");
  // Direct reading has no such limit: 480*2.5 = 1200.
  Outcome direct = Eval(many);
  EXPECT_TRUE(direct.ok);
  EXPECT_EQ(direct.value, 480 * 2.5);
}

// X as the real in the context, TWICE as a procedure of its own.
bool Twice(double argument, double& value, StrVar, void*) {
  value = 2.0 * argument;
  return true;
}

// Asked at compile time for each name. Returning true binds the name: a function to a procedure, a
// value to an offset in Context. For AT, the sample array, its count and the index's offset are
// also handed over when the argument passed is 1.0; otherwise only the procedure is bound.
bool BindContext(StrRef name, bool isFunction, double argument, ParserBinding& binding, const void* data) {
  if (isFunction && name.view() == "AT") {
    binding.proc = At;
    if (argument == 1.0) {
      binding.samples = static_cast<const Context*>(data)->samples;
      binding.count = static_cast<const Context*>(data)->count;
      binding.indexOffset = offsetof(Context, index);
    }
    return true;
  }
  if (isFunction) {
    // Among the other functions only TWICE is bound, so LEN stays with the extension.
    binding.proc = name.view() == "TWICE" ? Twice : nullptr;
    return binding.proc != nullptr;
  }
  // Values other than X stay unbound.
  if (name.view() != "X") return false;
  binding.offset = offsetof(Context, x);
  return true;
}

// Every form of the machine: operands from the stack, the register, numbers
// and bound values on either side, functions of each, calls, and programs
// with and without them.
const char* const kFormulas[] = {
    "X*1000-2.5",
    "3-X",
    "2/X",
    "X/(X-1)",
    "(X+1)*(X-1)-(X*X-1)",
    "-X^2",
    "2^X",
    "X^X",
    "X%3",
    "3%X",
    "X&7",
    "X NOR 3",
    "X OR X XOR 5",
    "X>0",
    "0<X",
    "X=X",
    "(X>1)*X+(X<1)*2",
    "-X",
    "-(X+1)",
    "X*(-2)",
    "SQRT(ABS(X))",
    "EXP(-X/5m)*X",
    "ROUND(X)+FLOOR(X)+CEIL(X)+TRUNC(X)",
    "SIN(X)*COS(X)/TAN(X+1)",
    "ASIN(X/1e9)+ACOS(X/1e9)+ATAN(X)",
    "LN(X)+LOG(X)+DEG(X)+RAD(X)",
    "TWICE(X)*X",
    "TWICE(2)+X",
    "X+TWICE(X+1)-TWICE(3)",
    "(X-0.5*TWICE(X))/2+SIN(2*PI*50*X)*1m+TWICE(X)^2",
    "LEN(abc)+X",
    "X+1;anything",
    "{[(X+2)]*3}-X/X",
    "X*(X>0)+X*3",
    "(X<1)*X+2*X",
    "2*TWICE(X)+X*X",
    "TWICE(X)*X+3*2.5",
    // Two inexact products summed: each must be rounded before the sum.
    "1.1*(X+1)+X*0.3",
    "(X+1)*1.1+0.3*X",
    "0.7*SIN(X)+X*0.3",
    "(X*X)*0.1+0.7*X",
    "AT(1)*X+1",
    "X-0.25*AT(1)",
    "AT(1)*AT(1)-AT(X/X)",
    "-AT(1)",
    "AT(1)",
    "AT(1)*AT(1)",
    "AT(1)-(X+1)",
};

// Picks one of forty cases: 0 to 13 return a listed value, 14 to 29 a uniform value from -10 to
// 10, and 30 to 39 the raw bits of a 64-bit draw.
double Draw(std::mt19937_64& generator) {
  // The last two lie half a unit beyond the int32 limits.
  static const double kSpecial[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.5, -2.5, 1e300, -1e-300,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(),
                                    2147483647.5, -2147483648.5};
  const uint64_t pick = generator() % 40;
  if (pick < std::size(kSpecial)) return kSpecial[pick];
  if (pick < 30) return std::uniform_real_distribution<double>(-10.0, 10.0)(generator);
  return std::bit_cast<double>(generator());  // any bits: huge, tiny, NaN with payloads
}

// The text read anew is the reference: it is computed through the same
// operators and functions in the same order, and the compiled form has to
// give its bits at every value, bound or not. Only of two NaN operands
// either may come out: the processor passes on the first, and the compiler
// may swap the operands of + and *.
bool SameResult(double a, double b) {
  // Bits are compared, so 0.0 and -0.0 differ, while two NaNs match whatever their payloads.
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Each formula and value case is compiled twice, once through the extension and once bound. Each
// compiled form is then run 200 times against direct reading with a random X and an index from -2
// to 5. That range covers AT before the samples (0), inside them and after them (refused).
TEST_F(ParserTest, CompiledFormGivesTheBitsOfTheTextAtRandomValues) {
  std::vector<std::string> texts(std::begin(kFormulas), std::end(kFormulas));
  for (const ValueCase& c : kValues) texts.emplace_back(c.text);
  // A fixed seed makes every run draw the same values.
  std::mt19937_64 generator(20261215);
  static ParserProgram plain;
  static ParserProgram bound;
  for (const std::string& text : texts) {
    Context context;
    double value = 0;
    char error[64];
    int32_t position = 0;
    ASSERT_TRUE(Compile_ParserProgram(Text(text), plain, value, error, position, TestExtension, &context)) << text;
    ASSERT_TRUE(Compile_ParserProgram(Text(text), bound, value, error, position, TestExtension, &context,
                                      BindContext))
        << text;
    for (int round = 0; round < 200; ++round) {
      context.x = Draw(generator);
      // generator() % 8 - 2 ranges over -2 to 5.
      context.index = static_cast<int32_t>(generator() % 8) - 2;
      Outcome direct = Eval(text, &context);
      for (const ParserProgram* program : {&plain, &bound}) {
        double compiled = 0;
        const bool ok = Evaluate_ParserProgram(*program, compiled, error, &context);
        const char* how = program == &bound ? " (bound)" : "";
        // Refusals must agree too, with the same message and a NaN result.
        ASSERT_EQ(ok, direct.ok) << text << how << " at index " << context.index;
        if (!ok) {
          EXPECT_EQ(error, direct.error) << text << how;
          EXPECT_TRUE(std::isnan(compiled)) << text << how;
          continue;
        }
        EXPECT_TRUE(SameResult(compiled, direct.value))
            << text << " at X = " << context.x << how << ": " << compiled << " instead of " << direct.value;
      }
    }
  }
}

// A block gives every sample the bits or the refusal of the text read anew
// with that sample's X (from its column, or the context's without one) and
// index: blocks about a column's length, a stack
// deep enough to shorten the columns, array indices leaving the array within
// a block (before it AT is 0, after it refused), NaN and any other bits among
// the values. Programs that call procedures take the samples one by one.
TEST_F(ParserTest, CompiledBlocksGiveEverySampleTheBitsOfTheText) {
  std::vector<std::string> texts(std::begin(kFormulas), std::end(kFormulas));
  for (const ValueCase& c : kValues) texts.emplace_back(c.text);
  // Eight nested brackets to deepen the stack.
  texts.emplace_back("(X+1)*((X+2)*((X+3)*((X+4)*((X+5)*((X+6)*((X+7)*((X+8)*AT(1))))))))");
  std::mt19937_64 generator(20261216);
  // The samples span three columns of this length.
  constexpr int32_t kLength = Length_ParserBlock;
  std::vector<float> samples(3 * kLength);
  for (float& f : samples) f = static_cast<float>(Draw(generator));
  const int32_t last = static_cast<int32_t>(samples.size()) - 1;
  // Each block's sample count, index of sample 0, whether the index steps, and whether X comes
  // from a column. For example, {5, -7} lies wholly before the samples, {kLength, last - kLength /
  // 2} runs past their end, {3, last + 1, false} is refused at its first sample, and {0, 0} is
  // empty.
  const struct {
    int32_t count;
    int32_t first;        // index of sample 0
    bool indexed = true;  // else the index is first at every sample
    bool xColumn = true;  // else X is the context's at every sample
  } blocks[] = {{0, 0},
                {1, 5},
                {kLength - 1, 0},
                {kLength, 1},
                {kLength + 1, 0},
                {2 * kLength + 3, -2},
                {kLength, last - kLength / 2},
                {5, -7},
                {kLength + 1, 3, false},
                {3, last + 1, false},
                {2, -1, false},
                {kLength + 1, 0, true, false}};
  static ParserProgram program;
  static ParserProgram plain;
  std::vector<double> x, results;
  for (const std::string& text : texts) {
    Context context;
    context.samples = samples.data();
    context.count = last + 1;
    double value = 0;
    char error[64];
    int32_t position = 0;
    ASSERT_TRUE(Compile_ParserProgram(Text(text), program, value, error, position, TestExtension, &context,
                                      BindContext))
        << text;
    ASSERT_TRUE(Compile_ParserProgram(Text(text), plain, value, error, position, TestExtension, &context)) << text;
    for (const auto& b : blocks) {
      x.resize(b.count);
      for (double& v : x) v = Draw(generator);
      results.assign(b.count, 0.0);
      // Sample k takes X from x[k], as the reference below sets it; with columnCount 0 the column
      // is ignored.
      const ParserColumn column{offsetof(Context, x), x.data()};
      ParserBlock block;
      block.count = b.count;
      block.columns = &column;
      block.columnCount = b.xColumn ? 1 : 0;
      // -1 gives no index offset, so every sample uses first.
      block.indexOffset = b.indexed ? static_cast<int32_t>(offsetof(Context, index)) : -1;
      block.first = b.first;
      context.index = b.first;
      context.x = Draw(generator);
      // -1 and "stale" show whether the block writes done and error.
      int32_t done = -1;
      std::strcpy(error, "stale");
      const bool ok = Evaluate_ParserBlock(program, block, results.data(), done, error, &context);
      // The text at the ends of the block and of its columns, at every
      // 37th sample and where it refuses; elsewhere the one-sample form,
      // unbound, which gives the text's bits (above), in a tenth of the time.
      Context one = context;
      // Starts as ok, so an empty block expects success with done 0 and an empty message.
      Outcome direct{true, 0.0, "", 0};
      int32_t k = 0;
      for (; k < b.count; ++k) {
        one.x = b.xColumn ? x[k] : context.x;
        one.index = b.indexed ? b.first + k : b.first;
        const int32_t inColumn = k % kLength;
        // Edges and every 37th sample are reread from text. The others use the unbound program and
        // reread the text only to get a refusal's message.
        if (k < 3 || k >= b.count - 3 || inColumn < 2 || inColumn >= kLength - 2 || k % 37 == 0) {
          direct = Eval(text, &one);
        } else {
          char message[64] = "";
          direct.ok = Evaluate_ParserProgram(plain, direct.value, message, &one);
          direct = direct.ok ? direct : Eval(text, &one);
        }
        // The first refused sample ends the check, and k is then its index.
        if (!direct.ok) break;
        ASSERT_TRUE(SameResult(results[k], direct.value))
            << text << " at sample " << k << " of " << b.count << ", X = " << x[k] << ", index " << one.index << ": "
            << results[k] << " instead of " << direct.value;
      }
      // The block succeeds only if every sample did; done counts the finished samples, and the
      // refused sample's result is NaN.
      ASSERT_EQ(ok, k == b.count) << text << " in a block of " << b.count << " from index " << b.first;
      EXPECT_EQ(done, k) << text;
      EXPECT_EQ(error, ok ? "" : direct.error) << text;
      if (!ok) {
        EXPECT_TRUE(std::isnan(results[k])) << text;
      }
    }
  }
}

// A program that did not compile, or reads bound values without their
// data, gives no sample.
TEST_F(ParserTest, ABlockOfAProgramThatCannotRunFailsBeforeItsFirstSample) {
  Context context;
  ParserProgram program;
  double value = 0;
  char error[64];
  int32_t position = 0;
  double results[2] = {};
  ParserBlock block;
  block.count = 2;
  int32_t done = -1;
  EXPECT_FALSE(Compile_ParserProgram("(", program, value, error, position, TestExtension, &context));
  EXPECT_FALSE(Evaluate_ParserBlock(program, block, results, done, error, &context));
  // The block replaces the compile's message with "Error parsing" and finishes no sample.
  EXPECT_STREQ(error, "Error parsing");
  EXPECT_EQ(done, 0);
  ASSERT_TRUE(Compile_ParserProgram("X*2", program, value, error, position, TestExtension, &context, BindContext));
  done = -1;
  // A bound program run without data refuses the same way.
  EXPECT_FALSE(Evaluate_ParserBlock(program, block, results, done, error, nullptr));
  EXPECT_STREQ(error, "Error parsing");
  EXPECT_EQ(done, 0);
}

// Bound reads take the context's real and the bound procedure, and nothing
// else: the extension procedure is not asked again.
TEST_F(ParserTest, BoundIdentifiersAreReadWithoutTheExtension) {
  Context context;
  ParserProgram program;
  double value = 0;
  char error[64];
  int32_t position = 0;
  ASSERT_TRUE(Compile_ParserProgram("3*X^2 + TWICE(X) - 1", program, value, error, position, TestExtension, &context,
                                    BindContext));
  // X is bound, so the program reads Context through data.
  EXPECT_TRUE(program.readsData);
  context.readings = 0;
  for (double x : {0.0, 1.0, -2.0, 10.0}) {
    context.x = x;
    ASSERT_TRUE(Evaluate_ParserProgram(program, value, error, &context));
    EXPECT_EQ(value, 3 * x * x + 2 * x - 1);
    EXPECT_STREQ(error, "");
  }
  // No reading of X went through the extension.
  EXPECT_EQ(context.readings, 0);
  // Without the data a bound value has nowhere to come from.
  EXPECT_FALSE(Evaluate_ParserProgram(program, value, error, nullptr));
  EXPECT_STREQ(error, "Error parsing");
  EXPECT_TRUE(std::isnan(value));
  // A name the binding procedure does not take stays with the extension.
  ASSERT_TRUE(Compile_ParserProgram("LEN(ab)*X", program, value, error, position, TestExtension, &context,
                                    BindContext));
  context.readings = 0;
  ASSERT_TRUE(Evaluate_ParserProgram(program, value, error, &context));
  // context.x is still 10 from the loop, so LEN(ab)*X = 2*10 = 20, with X read by offset.
  EXPECT_EQ(value, 20);
  EXPECT_EQ(context.readings, 0);
}

bool Refuse(double, double&, StrVar errorText, void*) {
  Assign_Strings(errorText, "Data of trace-3 not found");
  return false;
}

// Only TWICE is bound, to Refuse, so X stays with the extension.
bool BindRefusing(StrRef name, bool isFunction, double, ParserBinding& binding, const void*) {
  binding.proc = isFunction && name.view() == "TWICE" ? Refuse : nullptr;
  return binding.proc != nullptr;
}

TEST_F(ParserTest, ABoundProcedureThatRefusesEndsTheEvaluationWithItsMessage) {
  Context context;
  ParserProgram program;
  double value = 0;
  char error[64];
  int32_t position = 0;
  for (const char* text : {"TWICE(X)+1", "1+TWICE(2)"}) {
    ASSERT_TRUE(Compile_ParserProgram(Text(text), program, value, error, position, TestExtension, &context,
                                      BindRefusing));
    // The compile's value comes through the extension: TWICE(X)+1 = 2*2.5+1 = 6, and 1+TWICE(2) =
    // 5. The bound Refuse runs only at evaluation.
    EXPECT_EQ(value, std::string(text) == "1+TWICE(2)" ? 5.0 : 6.0) << text;
    EXPECT_FALSE(Evaluate_ParserProgram(program, value, error, &context)) << text;
    EXPECT_STREQ(error, "Data of trace-3 not found") << text;
    EXPECT_TRUE(std::isnan(value)) << text;
  }
}

}  // namespace
