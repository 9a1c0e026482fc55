/*
 * Evaluates expressions through parsercore::Evaluator with DirectPolicy, which computes each value
 * as soon as it is formed, and manages named equations stored as "name text" lines in the text
 * buffer at EquationsHandle_Parser. An equation's parameters sit on a line whose name has its
 * first character replaced by '#'; the Replace functions insert that line right after the equation
 * when it is missing. Lookups take the first matching line. Text starting with '@' evaluates the
 * stored equation of that name. InitModule_Parser leaves no buffer attached; Shutdown_Parser
 * deletes it.
 */
#include "numerics/Parser.h"

#include "base/LongMath.h"
#include "base/Strings.h"
#include "numerics/ParserCore.h"
#include "numerics/Random.h"

#include <cstring>

TextBuffer EquationsHandle_Parser = nullptr;

namespace {

// Computes every value the moment the algorithm forms it, so extension
// procedures and "RANDOM" are called exactly in reading order.
struct DirectPolicy {
  using Value = double;
  ParserExtensionProc extension;
  void* data;

  double Number(double x) { return x; }
  double Random() { return Random_Random(); }
  double Negate(double v) { return -v; }
  double Binary(uint8_t op, double a, double b) { return parsercore::ApplyOperator(op, a, b); }
  double Function(uint8_t code, double x) { return parsercore::ApplyFunction(code, x); }
  double ExtensionValue(const char*, int32_t, double value) { return value; }
  // The extension is asked with false and an empty second string. A refusal that leaves errorText
  // empty is reported as "Unknown token".
  bool ExtensionFunction(const char* name, double x, double& out, StrVar errorText) {
    int32_t ignored = 0;
    bool isValue = false;
    double result = 0.0;
    Clear_Strings(errorText);
    if (!extension(false, StrRef::FromC(name), StrRef(""), ignored, x, isValue, result, errorText, data)) {
      if (Length_Strings(errorText) == 0) Assign_Strings(errorText, "Unknown token");
      return false;
    }
    out = result;
    return true;
  }
};

// One more than the equation length, leaving room for the terminating NUL.
constexpr int32_t kLine = parsercore::kEquationLength + 1;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Line number of the first line that holds name, in any letter case,
// followed by a blank, a TAB or the end of the line; its text after the name
// (leading blanks, then leading TABs removed) goes to text.
int32_t FindLine(StrRef name, StrVar text) {
  Clear_Strings(text);
  const int32_t length = Length_Strings(name);
  if (EquationsHandle_Parser == nullptr || length == 0) return 0;
  const int32_t count = RecordCount_BufferText(EquationsHandle_Parser);
  char line[kLine + 1];
  for (int32_t n = 1; n <= count; ++n) {
    // The buffer is one larger than the view handed to Get_BufferText, so a terminator always
    // stays after it.
    line[kLine] = '\0';
    Get_BufferText(EquationsHandle_Parser, n, StrVar(line, kLine - 1));
    const int32_t lineLength = Length_Strings(StrRef(line, kLine - 1));
    if (lineLength < length) continue;
    if (Comp_Strings(StrRef(line, kLine - 1), name, 0, 0, length, length, true) != 0) continue;
    // A separator must follow the name, so the name "A" does not match a line starting "AB".
    if (lineLength > length && !IsBlankOrTab(line[length])) continue;
    int32_t start = length;
    while (start < lineLength && line[start] == ' ') ++start;
    while (start < lineLength && line[start] == '\t') ++start;
    Substring_Strings(text, StrRef(line, kLine - 1), start, lineLength - start);
    return n;
  }
  return 0;
}

// name, one blank and text, cut to the line limit.
void MakeLine(StrRef name, StrRef text, char (&line)[kLine]) {
  line[0] = '\0';
  Assign_Strings(line, name);
  Concat_Strings(line, " ");
  Concat_Strings(line, text);
  // Forcing a NUL at the last place cuts an overlong line to the limit.
  line[kLine - 1] = '\0';
}

void ParameterName(StrRef name, char (&parameterName)[kLine]) {
  Assign_Strings(parameterName, name);
  // Example: "Speed" becomes "#peed". An empty name stays empty.
  if (parameterName[0] != '\0') parameterName[0] = '#';
}

}  // namespace

bool StringToReal_Parser(StrRef text, double& result, StrVar errorText, int32_t& position,
                         ParserExtensionProc extension, void* extensionData) {
  result = NaN_LongMath;
  Clear_Strings(errorText);
  position = 0;
  // With no extension given, every unknown token is refused.
  if (extension == nullptr) extension = EmptyExtensionProc_Parser;

  char expression[kLine];
  StrRef source = text;
  int32_t start = 0;
  while (start <= text.high && text.chars[start] == ' ') ++start;
  if (start <= text.high && text.chars[start] == '@') {
    // The name passed on starts at the '@' itself, so the stored line must begin with it too.
    int32_t nameHigh = text.high - start;
    if (FindEquation_Parser(StrRef(text.chars + start, nameHigh), expression) == 0) {
      Assign_Strings(errorText, "Equation not found");
      position = 0;
      return false;
    }
    source = StrRef(expression);
  }

  DirectPolicy policy{extension, extensionData};
  parsercore::Evaluator<DirectPolicy> evaluator(policy, extension, extensionData, errorText);
  double value = 0.0;
  // On failure, position and errorText are as the evaluator left them.
  if (!evaluator.Run(source, value, position)) {
    result = NaN_LongMath;
    return false;
  }
  result = value;
  Clear_Strings(errorText);
  return true;
}

bool EmptyExtensionProc_Parser(bool, StrRef, StrRef, int32_t&, double, bool& isValue, double&, StrVar errorText,
                               void*) {
  isValue = false;
  Assign_Strings(errorText, "Unknown token");
  return false;
}

bool ExtractArgumentsString_Parser(StrRef text, int32_t& position, StrVar argument, StrVar errorText) {
  Clear_Strings(argument);
  // position points just before the expected opening bracket, and blanks are skipped.
  int32_t pos = position + 1;
  if (pos < 0) pos = 0;
  while (pos <= text.high && text.chars[pos] == ' ') ++pos;
  if (pos > text.high || !parsercore::IsOpening(text.chars[pos])) {
    Assign_Strings(errorText, "Error brackets");
    position = pos;
    return false;
  }
  const char open = text.chars[pos];
  const char close = open == '(' ? ')' : (open == '[' ? ']' : '}');
  int32_t nesting = 1;
  int32_t length = 0;
  for (++pos;; ++pos) {
    if (pos > text.high) {
      Assign_Strings(errorText, "String overflow");
      position = pos;
      return false;
    }
    const char c = text.chars[pos];
    if (c == '\0') {
      Assign_Strings(errorText, "Error brackets");
      position = pos;
      return false;
    }
    // Only the same kind of bracket nests; others are copied as text. Example: "(a(b)c)" yields
    // "a(b)c".
    if (c == open) ++nesting;
    if (c == close && --nesting == 0) break;
    // One place stays for the NUL.
    if (length >= argument.high) {
      Assign_Strings(errorText, "String overflow");
      position = pos;
      return false;
    }
    argument.chars[length++] = c;
    argument.chars[length] = '\0';
  }
  // position ends on the closing bracket, including when the bracket is empty.
  position = pos;
  if (length == 0) {
    Assign_Strings(errorText, "Error empty bracket");
    return false;
  }
  return true;
}

int32_t FindEquation_Parser(StrRef name, StrVar text) { return FindLine(name, text); }

int32_t FindEquationAndParams_Parser(StrRef name, StrVar text, StrVar parameters) {
  Clear_Strings(parameters);
  const int32_t n = FindLine(name, text);
  if (n > 0) {
    char parameterName[kLine];
    ParameterName(name, parameterName);
    FindLine(parameterName, parameters);
  }
  return n;
}

int32_t ReplaceEquation_Parser(StrRef name, StrRef text) {
  char found[kLine];
  const int32_t n = FindLine(name, found);
  if (n == 0) return 0;
  char line[kLine];
  MakeLine(name, text, line);
  // The whole line is rewritten at the same number; 0 when the buffer refuses.
  return Replace_BufferText(EquationsHandle_Parser, n, line) ? n : 0;
}

int32_t ReplaceEquationAndParams_Parser(StrRef name, StrRef text, StrRef parameters) {
  const int32_t n = ReplaceEquation_Parser(name, text);
  if (n == 0) return 0;
  char parameterName[kLine];
  ParameterName(name, parameterName);
  char found[kLine];
  int32_t p = FindLine(parameterName, found);
  if (p == 0) {
    // A missing parameter line is inserted directly after the equation line.
    p = n + 1;
    if (!Insert_BufferText(EquationsHandle_Parser, p, 1)) return 0;
  }
  char line[kLine];
  MakeLine(parameterName, parameters, line);
  return Replace_BufferText(EquationsHandle_Parser, p, line) ? p : 0;
}

void AppendEquation_Parser(StrRef name, StrRef text) {
  if (EquationsHandle_Parser == nullptr) return;
  char line[kLine];
  MakeLine(name, text, line);
  Append_BufferText(EquationsHandle_Parser, line);
}

void AppendEquationAndParams_Parser(StrRef name, StrRef text, StrRef parameters) {
  if (EquationsHandle_Parser == nullptr) return;
  // The parameter line is appended directly after its equation.
  AppendEquation_Parser(name, text);
  char parameterName[kLine];
  ParameterName(name, parameterName);
  char line[kLine];
  MakeLine(parameterName, parameters, line);
  Append_BufferText(EquationsHandle_Parser, line);
}

void InitModule_Parser() {
  // Without an attached buffer, every lookup finds nothing until the handle is set.
  EquationsHandle_Parser = nullptr;
  Init_Random(-2, 0);
}

void Shutdown_Parser() {
  if (EquationsHandle_Parser != nullptr) Delete_Buffer(EquationsHandle_Parser);
  // Resetting the handle keeps a later call from deleting the buffer again.
  EquationsHandle_Parser = nullptr;
}
