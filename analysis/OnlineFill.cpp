/*
 * Supplies the texts shown for analysis function kinds: a table indexed by kind gives each kind's
 * short name, unit, type name and group. RunModeVariant overrides some of these according to the
 * program kind, and the user parameter kinds take their type names from the settings.
 * ShortName_OnlineFill builds operator kinds from their operand numbers and equation kinds from
 * their equation text. FunctionName_OnlineFill writes the result into a function record's label
 * and unit. The program kind and settings are read anew on each call, so the texts follow the
 * configuration in force at that moment.
 */
#include "analysis/OnlineFill.h"

#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cstring>

namespace {

// One row of the table below, addressed by kind number.
struct KindText {
  const char* shortName;
  const char* unit;
  const char* typeName;  // nullptr: the name of a user parameter
  const char* group;
};

// Units use Mac OS Roman: 0xBD is the ohm sign, 0xA1 the degree sign.
constexpr KindText kKinds[FunctionKinds_OnlineBase] = {
    {"SweepC", "", "Sweep Count", "Timing"},
    {"Time", "s", "Time", "Timing"},
    {"Timer", "s", "Timer Time", "Timing"},
    {"R_time", "s", "RealTime", "Timing"},
    {"Ampl", "V", "Amplitude", "Stim. Properties"},
    {"dt", "s", "Duration", "Stim. Properties"},
    {"Rate", "V/s", "ScanRate", "Stim. Properties"},
    {"Extr", "", "Extremum", "Measurements"},
    {"Max", "", "Maximum", "Measurements"},
    {"Min", "", "Minimum", "Measurements"},
    {"Mean", "", "Mean", "Measurements"},
    {"Int", "", "Integral", "Measurements"},
    {"Var", "", "Variance", "Measurements"},
    {"Slope", "", "Slope", "Measurements"},
    {"Extr_t", "", "Peak_t", "Measurements"},
    {"Anod_Q", "C", "AnodicQ", "Measurements"},
    {"Cath_Q", "C", "CathodicQ", "Measurements"},
    {"C-slow", "F", "C-slow", "Trace Param."},
    {"R-series", "\xBD", "R-series", "Trace Param."},
    {"Param1", "", nullptr, "Sweep Param."},
    {"Param2", "", nullptr, "Sweep Param."},
    {"LI_CM", "F", "LockIn_CM", "LockIn"},
    {"LI_GM", "S", "LockIn_GM", "LockIn"},
    {"LI_GS", "S", "LockIn_GS", "LockIn"},
    {"SerTime", "s", "Series Time", "Timing"},
    {"Stimulus", "", "Stimulus", "Trace"},
    {"t_abs", "s", "SegTime.Abs", "Stim. Properties"},
    {"Math-Eq", "", "Math-Equation", "Math"},
    {"Constant", "", "Constant", "Math"},
    {"", "", "a + b", "Math"},
    {"", "", "a - b", "Math"},
    {"", "", "a * b", "Math"},
    {"", "", "a / b", "Math"},
    {"", "", "abs", "Math"},
    {"", "", "log", "Math"},
    {"", "", "sqr", "Math"},
    {"", "", "1/a", "Math"},
    {"", "", "1/log", "Math"},
    {"", "", "1/sqr", "Math"},
    {"Trace", "", "Trace", "Trace"},
    {"Q", "", "Q", "Trace"},
    {"1/Trace", "", "1 / trace", "Trace"},
    {"1/Q", "", "1 / Q", "Trace"},
    {"ln(Trace)", "", "ln (trace)", "Trace"},
    {"ln(Q)", "", "ln (Q)", "Trace"},
    {"log(Trace)", "", "log (trace)", "Trace"},
    {"log(Q)", "", "log (Q)", "Trace"},
    {"TraceX", "s", "Trace X-axis", "Trace"},
    {"Freq", "", "Freq", "Power Spectra"},
    {"Dens", "", "Dens", "Power Spectra"},
    {"HistoAmpl", "", "Histo Ampl", "Histogram"},
    {"HistoBins", "", "Histo Bins", "Histogram"},
    {"Online_i", "", "Analysis Index", "Timing"},
    {"Extr_x", "V", "Extr. Amplitude", "Measurements"},
    {"t_seg", "s", "SegTime.Rel", "Stim. Properties"},
    {"Cell.Pot.", "V", "Cell Potential", "Trace Param."},
    {"Seal_Res.", "\xBD", "Seal Resistance", "Trace Param."},
    {"Rs-value", "\xBD", "Rs-value", "Trace Param."},
    {"Leak_Comp.", "S", "Leak Comp.", "Trace Param."},
    {"M-cond.", "S", "M-conductance", "Trace Param."},
    {"Temp", "C", "Temperature", "Sweep Param."},
    {"Pip.Pres", "cm2", "Pip.Pressure", "Sweep Param."},
    {"Int-Sol", "", "Int.Solution", "Trace Param."},
    {"Ext-Sol", "", "Ext.Solution", "Trace Param."},
    {"Dig-in", "", "Digital-in", "Sweep Param."},
    {"", "", "a in b", "Math"},
    {"Reversal", "", "Reversal", "Measurements"},
    {"LI_Ph", "\xA1", "LockIn_Ph", "LockIn"},
    {"LI_Hz", "Hz", "LockIn_Hz", "LockIn"},
    {"", "", "", ""},
    {"dt", "", "dt", "Trace"},
    {"IntSolVal", "M", "Int.Sol.Value", "Trace Param."},
    {"ExtSolVal", "M", "Ext.Sol.Value", "Trace Param."},
    {"", "", "atan", "Math"},
    {"", "", "1/atan", "Math"},
    {"Min_t", "", "Min_t", "Measurements"},
    {"Max_t", "", "Max_t", "Measurements"},
    {"Thresh_t", "", "Thresh_t", "Measurements"},
    {"Trace-Eq", "", "Trace-Equation", "Trace"},
    {"Thresh_y", "", "Thresh_y", "Measurements"},
    {"X-pos", "m", "X-position", "Murovelde"},
    {"Y-pos", "m", "Y-position", "Murovelde"},
    {"Z-pos", "m", "Z-position", "Murovelde"},
    {"T-count", "", "T-count", "Trace Param."},
    {"baseline", "", "AP baseline", "AP Analysis"},
    {"AP_ampl", "", "AP Amplitude", "AP Analysis"},
    {"time_to_max", "", "AP Time to Max", "AP Analysis"},
    {"repol_ampl", "", "AP Repol Ampl", "AP Analysis"},
    {"time_to_min", "", "AP Time to Min", "AP Analysis"},
    {"rise_time", "", "AP Rise Time", "AP Analysis"},
    {"up_slope", "", "AP Up Slope", "AP Analysis"},
    {"rt_delay", "", "AP Rise T Delay", "AP Analysis"},
    {"decay_time", "", "AP Decay Time", "AP Analysis"},
    {"down_slope", "", "AP Down Slope", "AP Analysis"},
    {"dt_delay", "", "AP Decay T Delay", "AP Analysis"},
    {"decay_tau", "", "AP Decay Tau", "AP Analysis"},
    {"Matrix-X", "", "Matrix-X", "Murovelde"},
    {"Matrix-Y", "", "Matrix-Y", "Murovelde"},
    {"Y(x)", "", "Y(x)", "Measurements"},
    {"Thresh_c", "", "Thresh_c", "Measurements"},
    {"3D_X", "", "3D_X", "Murovelde"},
    {"3D_Y", "", "3D_Y", "Murovelde"},
    {"Intercept", "", "Intercept", "Measurements"},
    {"Min_x", "V", "Min. Amplitude", "Measurements"},
    {"Max_x", "V", "Max. Amplitude", "Measurements"},
    {"Tau", "", "Tau", "Measurements"},
    {"ZeroOffset", "", "Zero Offset", "Trace Param."},
    {"LI_Ampl", "V", "LockIn_Ampl", "LockIn"},
    {"Param3", "", nullptr, "Sweep Param."},
    {"Param4", "", nullptr, "Sweep Param."},
    {"Param5", "", nullptr, "Sweep Param."},
    {"Param6", "", nullptr, "Sweep Param."},
    {"Param7", "", nullptr, "Sweep Param."},
    {"Param8", "", nullptr, "Sweep Param."},
    {"Param9", "", nullptr, "Sweep Param."},
    {"Param10", "", nullptr, "Sweep Param."},
};

// A run-mode override of a kind's texts.
struct Variant {
  const char* shortName;
  const char* unit;  // nullptr: the kind's own unit stays in force
  const char* typeName;
};

// The names that the electrochemistry and other run modes give some kinds.
bool RunModeVariant(int32_t kind, Variant& v) {
  // Mode 2 is tested first. Example: in mode 3, kind 66 becomes "Zero_Crossing" while kind 63
  // keeps the table's "Ext-Sol"; in mode 2, kind 55 becomes "OCP" with unit V.
  const uint8_t mode = ProgramKind_StimBase;
  if (mode == 2) {
    switch (kind) {
      case 17: case 18: case 57: case 58: case 59: v = {"spare", nullptr, "spare"}; return true;
      case 55: v = {"OCP", "V", "OCP"}; return true;
      case 56: v = {"Elect.Area", "cm2", "Electrode Area"}; return true;
      default: break;
    }
  }
  if (mode == 2 || mode > 3) {
    if (kind == 63) { v = {"Solution", "", "Solution"}; return true; }
    if (kind == 72) { v = {"SolVal", "M", "Solution Value"}; return true; }
  }
  if (mode > 1 && kind == 66) { v = {"Zero_Crossing", "", "Zero Crossing"}; return true; }
  return false;
}

// Maps the parameter kinds to their settings slot: 19 → 0, 20 → 1 and 108..115 → 2..9; any other
// kind gives −1.
int32_t UserParameterOf(int32_t kind) {
  if (kind == 19 || kind == 20) return kind - 19;
  if (kind >= 108 && kind <= 115) return kind - 106;
  return -1;
}

// Stops at the first zero byte or after size bytes, whichever comes first, so a field filled to
// its full size still gives a bounded string.
std::string Field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// Binary texts go between the two operand numbers; unary ones open a bracket that
// ShortName_OnlineFill closes, except for kind 36.
const char* OperatorText(int32_t kind) {
  switch (kind) {
    case 29: return "+b";
    case 30: return "-b";
    case 31: return "*b";
    case 32: return "/b";
    case 65: return "_in_b";
    case 33: return "abs(a";
    case 34: return "log(a";
    case 35: return "sqr(a";
    case 36: return "1/a";
    case 37: return "1/log(a";
    case 38: return "1/sqr(a";
    case 73: return "atan(a";
    case 74: return "1/atan(a";
    default: return "";
  }
}

}  // namespace

std::string ShortName_OnlineFill(const AnalysisFunctionRecord& f) {
  const int32_t kind = f.kind;
  // Kinds past the table give an empty name; kind 69's table entry is empty too.
  if (kind >= FunctionKinds_OnlineBase) return {};
  // Example: kind 29 with operands 3 and 5 gives "a3+b5".
  if (IsBinaryOperator_OnlineBase(kind))
    return "a" + std::to_string(f.leftOperand) + OperatorText(kind) + std::to_string(f.rightOperand);
  // Example: kind 33 with right operand 2 gives "abs(a2)", and kind 36 gives "1/a2".
  if (IsUnaryOperator_OnlineBase(kind))
    return OperatorText(kind) + std::to_string(f.rightOperand) + (kind == 36 ? "" : ")");
  if (kind == 27 || kind == 78) {
    const std::string equation = Field(f.equation, sizeof f.equation);
    // The quoted equation is cut to 31 characters; an empty equation falls through to the table's
    // "Math-Eq" or "Trace-Eq".
    if (!equation.empty()) return ("\"" + equation + "\"").substr(0, 31);
  }
  Variant v;
  // An override takes precedence over the table's name.
  if (RunModeVariant(kind, v)) return v.shortName;
  return kKinds[kind].shortName;
}

std::string DefaultUnit_OnlineFill(int32_t kind) {
  if (kind < 0 || kind >= FunctionKinds_OnlineBase) return {};
  Variant v;
  // An override without a unit keeps the table's; example: in mode 2, kind 17 is named "spare" but
  // still has unit F.
  if (RunModeVariant(kind, v) && v.unit != nullptr) return v.unit;
  return kKinds[kind].unit;
}

std::string TypeName_OnlineFill(int32_t kind) {
  if (kind < 0 || kind >= FunctionKinds_OnlineBase) return {};
  const int32_t parameter = UserParameterOf(kind);
  // The configured name, bounded by the settings field's size.
  if (parameter >= 0) return Field(Settings_Setup.UserParam[parameter].name, sizeof Settings_Setup.UserParam[0].name);
  Variant v;
  if (RunModeVariant(kind, v)) return v.typeName;
  return kKinds[kind].typeName;
}

std::string Group_OnlineFill(int32_t kind) {
  if (kind < 0 || kind >= FunctionKinds_OnlineBase) return {};
  // Groups have no run-mode overrides.
  return kKinds[kind].group;
}

// An empty name lets the short name stand in. The text is cut to one byte less than the label and
// the rest of the label zero-filled, so it stays terminated. The unit is replaced only when the
// kind's default is non-empty; the longest default here is three characters.
void FunctionName_OnlineFill(AnalysisFunctionRecord& f) {
  std::string label = Field(f.name, sizeof f.name);
  if (label.empty()) label = ShortName_OnlineFill(f);
  label = label.substr(0, sizeof f.label - 1);
  std::memset(f.label, 0, sizeof f.label);
  std::memcpy(f.label, label.data(), label.size());
  const std::string unit = DefaultUnit_OnlineFill(f.kind);
  if (!unit.empty()) {
    std::memset(f.unit, 0, sizeof f.unit);
    std::memcpy(f.unit, unit.data(), unit.size());
  }
}

void TypeTexts_OnlineFill(int32_t kind, StrVar type, StrVar operation) {
  // The type is left as it was for kind 69 and for kinds outside the table.
  if (kind >= 0 && kind < FunctionKinds_OnlineBase && kind != 69)
    Assign_Strings(type, StrRef(TypeName_OnlineFill(kind)));
  // Kinds 89..95 are the table's AP rise time through AP decay tau entries; every other kind
  // copies the type text, whether just assigned or kept.
  if (kind >= 89 && kind <= 95)
    Assign_Strings(operation, "Threshold");
  else
    Assign_Strings(operation, type);
}
