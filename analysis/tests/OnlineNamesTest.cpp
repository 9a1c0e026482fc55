/*
 * Tests the short label and unit that FunctionName_OnlineFill writes into a function record, and
 * the long type and operation texts that TypeTexts_OnlineFill fills for a kind. kKindTable gives
 * the expected texts for every kind under run kind 0 and drives the broad test. Further tables
 * cover kinds past the last one, operator labels built from operand numbers, quoted and cut
 * equation labels, run kinds that rename some kinds, a user's own name and the user-parameter
 * kinds. The tests share global settings (user parameter names, ProgramKind_StimBase), and the
 * run-kind test resets ProgramKind_StimBase when it ends.
 */
#include "analysis/OnlineFill.h"
#include "analysis/tests/AnalysisTestSupport.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using NamesTest = AnalysisTest;

// One row per kind, as the user meets it in the patch-clamp run kind: the
// short name (nullptr: built from the operands), the default unit (nullptr:
// the unit is left as it was) and the long name ("@": the configured name of
// the user parameter; nullptr: the type text is left as it was).
struct KindRow {
  int32_t kind;
  const char* shortName;
  const char* unit;
  const char* longName;
};

// Rows run from kind 0 to 115 in order; the static_assert below ties the row count to
// FunctionKinds_OnlineBase. Kind 69 expects an empty short name and leaves the type text as it
// was.
constexpr KindRow kKindTable[] = {
      {0, "SweepC", nullptr, "Sweep Count"},
      {1, "Time", "s", "Time"},
      {2, "Timer", "s", "Timer Time"},
      {3, "R_time", "s", "RealTime"},
      {4, "Ampl", "V", "Amplitude"},
      {5, "dt", "s", "Duration"},
      {6, "Rate", "V/s", "ScanRate"},
      {7, "Extr", nullptr, "Extremum"},
      {8, "Max", nullptr, "Maximum"},
      {9, "Min", nullptr, "Minimum"},
      {10, "Mean", nullptr, "Mean"},
      {11, "Int", nullptr, "Integral"},
      {12, "Var", nullptr, "Variance"},
      {13, "Slope", nullptr, "Slope"},
      {14, "Extr_t", nullptr, "Peak_t"},
      {15, "Anod_Q", "C", "AnodicQ"},
      {16, "Cath_Q", "C", "CathodicQ"},
      {17, "C-slow", "F", "C-slow"},
      {18, "R-series", "\xBD", "R-series"},
      {19, "Param1", nullptr, "@"},
      {20, "Param2", nullptr, "@"},
      {21, "LI_CM", "F", "LockIn_CM"},
      {22, "LI_GM", "S", "LockIn_GM"},
      {23, "LI_GS", "S", "LockIn_GS"},
      {24, "SerTime", "s", "Series Time"},
      {25, "Stimulus", nullptr, "Stimulus"},
      {26, "t_abs", "s", "SegTime.Abs"},
      {27, "Math-Eq", nullptr, "Math-Equation"},
      {28, "Constant", nullptr, "Constant"},
      {29, nullptr, nullptr, "a + b"},
      {30, nullptr, nullptr, "a - b"},
      {31, nullptr, nullptr, "a * b"},
      {32, nullptr, nullptr, "a / b"},
      {33, nullptr, nullptr, "abs"},
      {34, nullptr, nullptr, "log"},
      {35, nullptr, nullptr, "sqr"},
      {36, nullptr, nullptr, "1/a"},
      {37, nullptr, nullptr, "1/log"},
      {38, nullptr, nullptr, "1/sqr"},
      {39, "Trace", nullptr, "Trace"},
      {40, "Q", nullptr, "Q"},
      {41, "1/Trace", nullptr, "1 / trace"},
      {42, "1/Q", nullptr, "1 / Q"},
      {43, "ln(Trace)", nullptr, "ln (trace)"},
      {44, "ln(Q)", nullptr, "ln (Q)"},
      {45, "log(Trace)", nullptr, "log (trace)"},
      {46, "log(Q)", nullptr, "log (Q)"},
      {47, "TraceX", "s", "Trace X-axis"},
      {48, "Freq", nullptr, "Freq"},
      {49, "Dens", nullptr, "Dens"},
      {50, "HistoAmpl", nullptr, "Histo Ampl"},
      {51, "HistoBins", nullptr, "Histo Bins"},
      {52, "Online_i", nullptr, "Analysis Index"},
      {53, "Extr_x", "V", "Extr. Amplitude"},
      {54, "t_seg", "s", "SegTime.Rel"},
      {55, "Cell.Pot.", "V", "Cell Potential"},
      {56, "Seal_Res.", "\xBD", "Seal Resistance"},
      {57, "Rs-value", "\xBD", "Rs-value"},
      {58, "Leak_Comp.", "S", "Leak Comp."},
      {59, "M-cond.", "S", "M-conductance"},
      {60, "Temp", "C", "Temperature"},
      {61, "Pip.Pres", "cm2", "Pip.Pressure"},
      {62, "Int-Sol", nullptr, "Int.Solution"},
      {63, "Ext-Sol", nullptr, "Ext.Solution"},
      {64, "Dig-in", nullptr, "Digital-in"},
      {65, nullptr, nullptr, "a in b"},
      {66, "Reversal", nullptr, "Reversal"},
      {67, "LI_Ph", "\xA1", "LockIn_Ph"},
      {68, "LI_Hz", "Hz", "LockIn_Hz"},
      {69, "", nullptr, nullptr},
      {70, "dt", nullptr, "dt"},
      {71, "IntSolVal", "M", "Int.Sol.Value"},
      {72, "ExtSolVal", "M", "Ext.Sol.Value"},
      {73, nullptr, nullptr, "atan"},
      {74, nullptr, nullptr, "1/atan"},
      {75, "Min_t", nullptr, "Min_t"},
      {76, "Max_t", nullptr, "Max_t"},
      {77, "Thresh_t", nullptr, "Thresh_t"},
      {78, "Trace-Eq", nullptr, "Trace-Equation"},
      {79, "Thresh_y", nullptr, "Thresh_y"},
      {80, "X-pos", "m", "X-position"},
      {81, "Y-pos", "m", "Y-position"},
      {82, "Z-pos", "m", "Z-position"},
      {83, "T-count", nullptr, "T-count"},
      {84, "baseline", nullptr, "AP baseline"},
      {85, "AP_ampl", nullptr, "AP Amplitude"},
      {86, "time_to_max", nullptr, "AP Time to Max"},
      {87, "repol_ampl", nullptr, "AP Repol Ampl"},
      {88, "time_to_min", nullptr, "AP Time to Min"},
      {89, "rise_time", nullptr, "AP Rise Time"},
      {90, "up_slope", nullptr, "AP Up Slope"},
      {91, "rt_delay", nullptr, "AP Rise T Delay"},
      {92, "decay_time", nullptr, "AP Decay Time"},
      {93, "down_slope", nullptr, "AP Down Slope"},
      {94, "dt_delay", nullptr, "AP Decay T Delay"},
      {95, "decay_tau", nullptr, "AP Decay Tau"},
      {96, "Matrix-X", nullptr, "Matrix-X"},
      {97, "Matrix-Y", nullptr, "Matrix-Y"},
      {98, "Y(x)", nullptr, "Y(x)"},
      {99, "Thresh_c", nullptr, "Thresh_c"},
      {100, "3D_X", nullptr, "3D_X"},
      {101, "3D_Y", nullptr, "3D_Y"},
      {102, "Intercept", nullptr, "Intercept"},
      {103, "Min_x", "V", "Min. Amplitude"},
      {104, "Max_x", "V", "Max. Amplitude"},
      {105, "Tau", nullptr, "Tau"},
      {106, "ZeroOffset", nullptr, "Zero Offset"},
      {107, "LI_Ampl", "V", "LockIn_Ampl"},
      {108, "Param3", nullptr, "@"},
      {109, "Param4", nullptr, "@"},
      {110, "Param5", nullptr, "@"},
      {111, "Param6", nullptr, "@"},
      {112, "Param7", nullptr, "@"},
      {113, "Param8", nullptr, "@"},
      {114, "Param9", nullptr, "@"},
      {115, "Param10", nullptr, "@"},
};

// Maps the user-parameter kinds to a parameter index: 19 and 20 give 0 and 1, and 108 to 115 give
// 2 to 9; for example 108 - 106 = 2, whose configured name is "Knob 3".
int32_t UserParameterOf(int32_t kind) { return kind <= 20 ? kind - 19 : kind - 106; }

// Copying at most size - 1 characters into a zeroed record leaves the last byte as the terminating
// NUL.
void Label(AnalysisFunctionRecord& f, const char* name, const char* unit) {
  std::strncpy(f.name, name, sizeof f.name - 1);
  std::strncpy(f.unit, unit, sizeof f.unit - 1);
}

TEST_F(NamesTest, EveryKindHasItsShortNameUnitAndLongName) {
  // If a kind is added without a row, this stops the build.
  static_assert(std::size(kKindTable) == FunctionKinds_OnlineBase);
  // Ten distinct parameter names, "Knob 1" to "Knob 10", let each "@" row be matched to its own
  // parameter.
  for (int32_t p = 0; p < 10; ++p) std::snprintf(Settings_Setup.UserParam[p].name, 32, "Knob %d", p + 1);
  // The table describes run kind 0; other run kinds rename some kinds (see
  // RunKindsRenameSomeKinds).
  ProgramKind_StimBase = 0;
  for (const KindRow& row : kKindTable) {
    SCOPED_TRACE(row.kind);
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(row.kind);
    // Operands 1 and 2 give the operator kinds something to name; their labels are checked in
    // OperatorsAreNamedByTheirOperandNumbers, so rows with no short name skip the label check
    // here.
    f.leftOperand = 1;
    f.rightOperand = 2;
    // The unit "zz" shows whether a kind sets its own unit or leaves the old one.
    Label(f, "", "zz");
    FunctionName_OnlineFill(f);
    if (row.shortName != nullptr) {
      EXPECT_STREQ(f.label, row.shortName);
    }
    EXPECT_STREQ(f.unit, row.unit != nullptr ? row.unit : "zz");
    // "before" shows whether the kind writes a type text or leaves it alone.
    char type[80] = "before";
    char operation[80] = "";
    TypeTexts_OnlineFill(row.kind, type, operation);
    if (row.longName == nullptr) {
      EXPECT_STREQ(type, "before");
    } else if (std::strcmp(row.longName, "@") == 0) {
      EXPECT_EQ(std::string(type), "Knob " + std::to_string(UserParameterOf(row.kind) + 1));
    } else {
      EXPECT_STREQ(type, row.longName);
    }
    // The operation text copies the type text, except kinds 89 to 95, which get "Threshold".
    EXPECT_STREQ(operation, row.kind >= 89 && row.kind <= 95 ? "Threshold" : type);
  }
}

// Kinds past the table empty the label even when it held text, keep the unit and the type text,
// and still copy the type text into the operation text.
TEST_F(NamesTest, ValuesAboveTheLastKindHaveNoNameAndKeepTheirTexts) {
  for (int32_t kind : {116, 200, 255}) {
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(kind);
    Label(f, "", "pA");
    std::strcpy(f.label, "old");
    FunctionName_OnlineFill(f);
    EXPECT_STREQ(f.label, "");
    EXPECT_STREQ(f.unit, "pA");
    char type[80] = "Maximum";
    char operation[80] = "";
    TypeTexts_OnlineFill(kind, type, operation);
    EXPECT_STREQ(type, "Maximum");
    EXPECT_STREQ(operation, "Maximum");
  }
}

struct OperatorCase {
  int32_t kind;
  int16_t left, right;
  const char* shortName;
};

TEST_F(NamesTest, OperatorsAreNamedByTheirOperandNumbers) {
  // Binary operators read "a<left><sign>b<right>" and kind 65 reads "a<left>_in_b<right>"; unary
  // ones name only the right operand, so abs with operands 4 and 2 gives "abs(a2)". Zero and
  // negative operands print as they are, for example -3 gives "abs(a-3)".
  const OperatorCase table[] = {
      {29, 1, 2, "a1+b2"},      {30, 1, 2, "a1-b2"},     {31, 1, 2, "a1*b2"},      {32, 1, 2, "a1/b2"},
      {65, 1, 2, "a1_in_b2"},   {33, 4, 2, "abs(a2)"},   {34, 1, 2, "log(a2)"},    {35, 1, 2, "sqr(a2)"},
      {36, 1, 2, "1/a2"},       {37, 1, 2, "1/log(a2)"}, {38, 1, 2, "1/sqr(a2)"},  {73, 1, 2, "atan(a2)"},
      {74, 1, 2, "1/atan(a2)"}, {29, 0, 0, "a0+b0"},     {30, 12, 107, "a12-b107"}, {33, 9, -3, "abs(a-3)"},
  };
  for (const OperatorCase& c : table) {
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(c.kind);
    f.leftOperand = c.left;
    f.rightOperand = c.right;
    FunctionName_OnlineFill(f);
    EXPECT_STREQ(f.label, c.shortName) << c.kind;
  }
}

TEST_F(NamesTest, EquationNamesAreQuotedAndCutToThirtyOneCharacters) {
  // The label holds at most 31 characters: 29 characters plus two quotes fit exactly, 30
  // characters keep only the opening quote, and longer equations keep the opening quote and their
  // first 30 characters.
  const std::string eq29(29, 'x');
  const std::string eq30(30, 'y');
  const struct {
    int32_t kind;
    std::string equation, shortName;
  } table[] = {
      {27, "", "Math-Eq"},
      {78, "", "Trace-Eq"},
      {27, "a+b", "\"a+b\""},
      {27, eq29, "\"" + eq29 + "\""},
      {78, eq30, "\"" + eq30},
      {27, std::string(63, 'z'), "\"" + std::string(30, 'z')},
  };
  for (const auto& c : table) {
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(c.kind);
    // The record starts zeroed, so copying at most size - 1 characters keeps the equation
    // terminated even for the 63-character case.
    std::strncpy(f.equation, c.equation.c_str(), sizeof f.equation - 1);
    FunctionName_OnlineFill(f);
    EXPECT_EQ(std::string(f.label), c.shortName) << c.equation;
    EXPECT_LE(std::strlen(f.label), 31u);
  }
}

struct RunKindCase {
  uint8_t programKind;
  int32_t kind;
  const char* shortName;
  const char* unit;  // nullptr: left as it was
  const char* longName;
};

TEST_F(NamesTest, RunKindsRenameSomeKinds) {
  // Under run kind 2, kinds 17, 18, 57, 58 and 59 become "spare" but keep their units, 55, 56, 63
  // and 72 get other names (56 also gets unit "cm2"), and 66 becomes "Zero_Crossing", as it does
  // under run kind 3. Run kinds 0, 1 and 3 keep the table's names for the other kinds listed.
  const RunKindCase table[] = {
      {2, 17, "spare", "F", "spare"},       {2, 18, "spare", "\xBD", "spare"},
      {2, 57, "spare", "\xBD", "spare"},    {2, 58, "spare", "S", "spare"},
      {2, 59, "spare", "S", "spare"},       {2, 55, "OCP", "V", "OCP"},
      {2, 56, "Elect.Area", "cm2", "Electrode Area"},
      {2, 63, "Solution", nullptr, "Solution"}, {0, 63, "Ext-Sol", nullptr, "Ext.Solution"},
      {3, 63, "Ext-Sol", nullptr, "Ext.Solution"},
      {2, 72, "SolVal", "M", "Solution Value"}, {1, 72, "ExtSolVal", "M", "Ext.Sol.Value"},
      {0, 66, "Reversal", nullptr, "Reversal"}, {1, 66, "Reversal", nullptr, "Reversal"},
      {2, 66, "Zero_Crossing", nullptr, "Zero Crossing"}, {3, 66, "Zero_Crossing", nullptr, "Zero Crossing"},
      {3, 17, "C-slow", "F", "C-slow"},     {3, 56, "Seal_Res.", "\xBD", "Seal Resistance"},
  };
  for (const RunKindCase& c : table) {
    SCOPED_TRACE(testing::Message() << int(c.programKind) << "/" << c.kind);
    ProgramKind_StimBase = c.programKind;
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(c.kind);
    Label(f, "", "zz");
    FunctionName_OnlineFill(f);
    EXPECT_STREQ(f.label, c.shortName);
    EXPECT_STREQ(f.unit, c.unit != nullptr ? c.unit : "zz");
    char type[80] = "";
    char operation[80] = "";
    TypeTexts_OnlineFill(c.kind, type, operation);
    EXPECT_STREQ(type, c.longName);
  }
  // Resets the global run kind so that later tests see the table's run kind.
  ProgramKind_StimBase = 0;
}

// A user's own name stays as the label for plain, operator and equation kinds alike; only a kind
// with a default unit, such as 17 with "F", replaces the unit.
TEST_F(NamesTest, AnOwnNameWinsButTheKindStillSetsItsUnit) {
  const struct {
    int32_t kind;
    const char* unit;
  } table[] = {{8, "pA"}, {17, "F"}, {29, "pA"}, {27, "pA"}};
  for (const auto& c : table) {
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(c.kind);
    std::strcpy(f.equation, "a+b");
    Label(f, "Peak current", "pA");
    FunctionName_OnlineFill(f);
    EXPECT_STREQ(f.label, "Peak current") << c.kind;
    EXPECT_STREQ(f.unit, c.unit) << c.kind;
  }
  AnalysisFunctionRecord f{};
  f.kind = 116;
  std::memset(f.name, 'n', sizeof f.name);  // a name without its terminating NUL, as a damaged file gives
  FunctionName_OnlineFill(f);
  // With no terminator in the name, the label still takes at most 31 characters.
  EXPECT_EQ(std::string(f.label), std::string(31, 'n'));
}

// A user-parameter kind keeps its fixed short label "Param1", while both long texts show the
// configured parameter name.
TEST_F(NamesTest, UserParameterKindsShowTheConfiguredNameAndKeepTheShortName) {
  std::strcpy(Settings_Setup.UserParam[0].name, "Bath flow");
  AnalysisFunctionRecord f{};
  f.kind = 19;
  FunctionName_OnlineFill(f);
  EXPECT_STREQ(f.label, "Param1");
  char type[80] = "";
  char operation[80] = "";
  TypeTexts_OnlineFill(19, type, operation);
  EXPECT_STREQ(type, "Bath flow");
  EXPECT_STREQ(operation, "Bath flow");
}

}  // namespace
