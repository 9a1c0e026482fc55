// The per-amplifier expansion: copies of the user's functions and of the two
// template graphs for every further amplifier, and the collapse before storing.
#include "analysis/OnlineProcs.h"

#include "analysis/OnlineFill.h"
#include "base/Encode.h"
#include "base/LogUtil.h"
#include "settings/Setup.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// The expanding callers cap this at 8, half the graphs, since each amplifier gets two.
int32_t Amplifiers() { return Settings_Setup.MultiChannels; }

// An empty equation, or one starting with '@', is left alone.
bool EquationIsRewritten(const char* equation) { return equation[0] != '\0' && equation[0] != '@'; }

// Whole integers only: blanks, an optional sign, digits, blanks.
bool IsWholeInteger(const std::string& text, int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  // No digit after the sign fails, as with "+" or "   ".
  if (i == digits) return false;
  const std::size_t end = i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return false;
  // Only the sign and digits go to Integer_Encode, whose result -1 counts as success.
  return Integer_Encode(StrRef(std::string_view(text).substr(start, end - start)), value) == -1;
}

// The X trace of a copy: a trace of the first amplifiers' row moves with the
// copy to its own amplifier's trace; any other trace (a shared monitor, a
// trace buffer) stays the one the user chose.
int16_t CopyXTrace(int32_t trace, int32_t j, int32_t a) {
  // With a = 3 and j = 1, trace 2 becomes 3 and trace 3 wraps to 1; traces 0 and 4 stay.
  if (trace < 1 || trace > a) return int16_t(trace);
  return int16_t((trace - 1 + j) % a + 1);
}

}  // namespace

// Replaces the integer between the first case-insensitive match of key and the next ']' with
// value, or with old + value when relative. For example, "f[2]" with key "F[", value 3 and
// relative gives "f[5]". A missing key, ']' or whole integer returns false with text untouched.
bool FindAndFixup_68(char* text, int32_t size, const char* key, int32_t value, bool relative) {
  const std::string whole(text, strnlen(text, size_t(size)));
  std::string upper = whole;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string upperKey = key;
  for (char& c : upperKey) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t at = upper.find(upperKey);
  if (at == std::string::npos) return false;
  const std::size_t first = at + upperKey.size();
  const std::size_t close = whole.find(']', first);
  if (close == std::string::npos) return false;
  int32_t index = 0;
  if (!IsWholeInteger(whole.substr(first, close - first), index)) return false;
  const int64_t replaced = relative ? int64_t(index) + value : value;
  std::string result = whole.substr(0, first) + std::to_string(replaced) + whole.substr(close);
  // Cut to size - 1 and zero the buffer so a terminator always follows.
  result.resize(std::min<std::size_t>(result.size(), size_t(size - 1)));
  std::memset(text, 0, size_t(size));
  std::memcpy(text, result.data(), result.size());
  return true;
}

// For copy j, F[..] shifts by j * n, V[..] by j, and TR[..] becomes j + 1; only the first
// occurrence of each changes.
void FixupTraceEquation_69(AnalysisFunctionRecord& f, int32_t j, int32_t n) {
  if (!EquationIsRewritten(f.equation)) return;
  FindAndFixup_68(f.equation, sizeof f.equation, "F[", j * n, true);
  FindAndFixup_68(f.equation, sizeof f.equation, "V[", j, true);
  FindAndFixup_68(f.equation, sizeof f.equation, "TR[", j + 1, false);
}

void CloneFunction_70(const AnalysisFunctionRecord& source, AnalysisFunctionRecord* target, int32_t j, int32_t n) {
  *target = source;
  target->yTrace = int16_t(j + 1);
  SetStore_Tree(target, false);
  // The offset c moves a first-block number into block j; with n = 5 and j = 2, function 3 becomes
  // 13.
  const int32_t c = j * n;
  const int32_t kind = target->kind;
  // Operators, X3D and Y3D name functions in both operands, so both move.
  if (IsBinaryOperator_OnlineBase(kind) || IsUnaryOperator_OnlineBase(kind) || kind == 100 || kind == 101) {
    target->leftOperand = int16_t(target->leftOperand + c);
    target->rightOperand = int16_t(target->rightOperand + c);
  } else if (kind == 78) {
    FixupTraceEquation_69(*target, j, n);
  } else if (StoresXTraceByKind_OnlineBase(kind)) {
    target->rightOperand = CopyXTrace(target->rightOperand, j, Amplifiers());
  }
  // A copy's cursors follow the peak or crossing its own amplifier's copy
  // finds, not the first amplifier's.
  if (target->anchorFunction >= 1 && target->anchorFunction <= n)
    target->anchorFunction = int16_t(target->anchorFunction + c);
  // cursorSource is one byte, so a shift past 255 is skipped.
  if (target->cursorSource >= 1 && target->cursorSource <= n && target->cursorSource + c <= 255)
    target->cursorSource = uint8_t(target->cursorSource + c);
  FunctionName_OnlineFill(*target);
}

void CloneGraphs_71(AnalysisMethodRecord* method, int32_t n) {
  // Graph g copies template graph g % 2 and shifts its entries by n * (g / 2); with n = 4 and g =
  // 5, it copies graph 1 shifted by 8.
  const int32_t a = std::min(Amplifiers(), Graphs_OnlineBase / 2);
  for (int32_t g = 2; g < 2 * a; ++g) {
    AnalysisGraphRecord& graph = method->graphs[g];
    graph = method->graphs[g % 2];
    for (GraphEntryRecord& e : graph.entries) {
      e.xFunction = int16_t(e.xFunction + n * (g / 2));
      e.yFunction = int16_t(e.yFunction + n * (g / 2));
    }
  }
  for (int32_t g = 2 * a; g < Graphs_OnlineBase; ++g) method->graphs[g].active = 0;
}

void ExpandMethod_73(AnalysisMethodRecord* method) {
  if (method == nullptr) return;
  // The log line comes before the expanded check, so every call is logged.
  WriteToLog_LogUtil(StrRef("OnlineProcs.ExpandMethod " + std::string(method->name, strnlen(method->name, 32))));
  if (method->expanded) return;
  const int32_t a = std::min<int32_t>(Amplifiers(), Graphs_OnlineBase / 2);
  // Copy j of user function i sits at i + j * n; with a = 3 and n = 4, the copies are 5..8 and
  // 9..12.
  const int32_t n = GetVisibleFunctions_67(method);
  for (int32_t i = 1; i <= n; ++i) {
    AnalysisFunctionRecord* f = GetFunction_OnlineBase(method, i);
    if (f == nullptr) {
      WriteAlertLine_TreeHooks("  ## Error while expanding analysis: source function not be found ## ");
      return;
    }
    // The originals are pinned to amplifier 1's trace, in the field and in TR[..].
    f->yTrace = 1;
    if (f->kind == 78 && EquationIsRewritten(f->equation))
      FindAndFixup_68(f->equation, sizeof f->equation, "TR[", 1, false);
  }
  for (int32_t j = 1; j < a; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t number = i + j * n;
      AnalysisFunctionRecord* target = GetFunction_OnlineBase(method, number);
      // An existing function at that position is reused; otherwise one is inserted there.
      if (target == nullptr) target = AsFunction_OnlineBase(Insert_Tree(OnlinePool_OnlineBase, method, number));
      if (target == nullptr) {
        WriteAlertLine_TreeHooks("  ## Error while expanding analysis: function could not be created ## ");
        return;
      }
      CloneFunction_70(*GetFunction_OnlineBase(method, i), target, j, n);
    }
  }
  // Surplus functions are deleted from the end backwards, so positions still to visit do not
  // shift.
  for (int32_t i = Entries_Tree(method); i > a * n; --i) {
    TreeNode surplus = Get_Tree(method, i);
    Delete_Tree(OnlinePool_OnlineBase, surplus);
  }
  CloneGraphs_71(method, n);
  method->expanded = true;
}

void Expand_OnlineProcs() {
  if (OnlinePool_OnlineBase == nullptr || OnlineRoot_OnlineBase == nullptr) return;
  const int32_t a = std::min<int32_t>(Amplifiers(), Graphs_OnlineBase / 2);
  if (a <= 1) return;
  // The first 2 * a graphs go to window 1, the rest to none.
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) OnlineRoot_OnlineBase->graphWindow[g] = g < 2 * a ? 1 : 0;
  const int32_t count = Entries_Tree(OnlineRoot_OnlineBase);
  for (int32_t m = 1; m <= count; ++m) ExpandMethod_73(GetMethod_OnlineBase(OnlineRoot_OnlineBase, m));
}

void Collapse_OnlineProcs() {
  if (Amplifiers() <= 1 || OnlineRoot_OnlineBase == nullptr) return;
  const int32_t count = Entries_Tree(OnlineRoot_OnlineBase);
  for (int32_t m = 1; m <= count; ++m) {
    AnalysisMethodRecord* method = GetMethod_OnlineBase(OnlineRoot_OnlineBase, m);
    // Only graphs 2..15 are switched off; the function copies and the expanded flag stay as they
    // are.
    for (int32_t g = 2; g < Graphs_OnlineBase; ++g) method->graphs[g].active = 0;
  }
}
