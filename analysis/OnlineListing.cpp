// The listing of the current method: one line per function with its number,
// its name and what it is computed from, operators expanded into the text of
// their operands. Every line is cut at 256 characters; expansion stops once
// a line is full, so a method of operators on operators never costs more
// than one line's worth of work.
#include "analysis/OnlineFill.h"

#include "analysis/OnlineProcs.h"
#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Decode.h"
#include "dialog/CopyToClipboard.h"
#include "settings/Setup.h"
#include "shell/ScrapUtil.h"
#include "tree/Tree.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The longest a listing line may get; text past it is dropped.
constexpr std::size_t kListLineLength = 256;

// Append takes only what still fits, so the text never exceeds 256 characters. Once Full is TRUE,
// WriteListed stops expanding further functions.
class ListLine {
 public:
  bool Full() const { return text_.size() >= kListLineLength; }
  void Append(std::string_view part) {
    // With 250 characters held and a 10-character part, only the first 6 characters are appended.
    text_.append(part.substr(0, kListLineLength - std::min(kListLineLength, text_.size())));
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The fixed-size fields need not end in a terminator; strnlen stops at the field size.
std::string TextOf(const char* chars, std::size_t size) { return std::string(chars, strnlen(chars, size)); }

// Functions are numbered from 1. It returns nullptr when there is no method or n is out of range,
// which is what ends the listing loop.
AnalysisFunctionRecord* ListedFunction(int32_t n) {
  if (OnlineMethod_OnlineBase == nullptr || n < 1 || n > Entries_Tree(OnlineMethod_OnlineBase)) return nullptr;
  return AsFunction_OnlineBase(Get_Tree(OnlineMethod_OnlineBase, n));
}

// An empty name falls back to the label; a name is cut to 31 characters.
void WriteListedName(const AnalysisFunctionRecord& f, ListLine& line) {
  const std::string own = TextOf(f.name, sizeof f.name);
  line.Append(own.empty() ? TextOf(f.label, sizeof f.label) : own.substr(0, 31));
}

// A shared value by its name when the source names one, else the function's
// own value in engineering notation.
void AppendListedValue(const AnalysisFunctionRecord& f, bool afterEquals, ListLine& line) {
  // A source value of 1..32 indexes the 32 shared value names, so 3 reads ValueName[2].
  if (f.sourceValue >= 1 && f.sourceValue <= 32) {
    if (afterEquals) line.Append(" = ");
    line.Append(TextOf(Settings_Setup.ValueName[f.sourceValue - 1], sizeof Settings_Setup.ValueName[0]));
    return;
  }
  char value[16] = " ";
  Engineering_Decode(f.constant, value, 8);
  if (afterEquals) line.Append(" =");
  line.Append(value);
}

// For example, 0.25 gives the text of 25.0.
std::string PercentText(double fraction) {
  char text[32] = "";
  Fixed_Decode(100.0 * fraction, text, 6, 1);
  return text;
}

void WriteListed(int32_t n, bool nested, ListLine& line);

// An operand at or above the function's own number is never followed: above
// it names a function not yet computed, at it the expansion would never end.
void WriteListedOperand(int32_t operand, int32_t n, const char* side, ListLine& line) {
  if (operand > n) {
    line.Append(std::string(" ERROR: ") + side + " argument > function index! ");
  } else if (operand == n) {
    line.Append(std::string(" ERROR: ") + side + " argument = function index! ");
  } else {
    WriteListed(operand, true, line);
  }
}

// Single-operand kinds pass FALSE for twoOperands, so only the right operand is written, between
// opening and closing.
void WriteListedOperands(const AnalysisFunctionRecord& f, int32_t n, bool twoOperands, const char* opening,
                   const char* closing, bool nested, ListLine& line) {
  if (nested) line.Append(" [ ");
  WriteListedName(f, line);
  line.Append(" = ");
  if (twoOperands) WriteListedOperand(f.leftOperand, n, "left", line);
  line.Append(opening);
  WriteListedOperand(f.rightOperand, n, "right", line);
  line.Append(closing);
  if (nested) line.Append(" ]");
}

// Recursion only follows operands below n, so the numbers strictly fall and the expansion ends.
// Every call checks Full first, so the length cap also bounds the work.
void WriteListed(int32_t n, bool nested, ListLine& line) {
  const AnalysisFunctionRecord* found = ListedFunction(n);
  if (found == nullptr || line.Full()) return;
  const AnalysisFunctionRecord& f = *found;
  switch (f.kind) {
    // Kinds that are listed by their name alone.
    case 0: case 1: case 2: case 3: case 24: case 51: case 52:
    case 60: case 61: case 62: case 63: case 64:
      WriteListedName(f, line);
      return;
    case 29: WriteListedOperands(f, n, true, " + ", "", nested, line); return;
    case 30: WriteListedOperands(f, n, true, " - ", "", nested, line); return;
    case 31: WriteListedOperands(f, n, true, " * ", "", nested, line); return;
    case 32: WriteListedOperands(f, n, true, " / ", "", nested, line); return;
    case 65: WriteListedOperands(f, n, true, " in ", "", nested, line); return;
    case 33: WriteListedOperands(f, n, false, "abs( ", " )", nested, line); return;
    case 34: WriteListedOperands(f, n, false, "log( ", " )", nested, line); return;
    case 35: WriteListedOperands(f, n, false, "sqr( ", " )", nested, line); return;
    case 73: WriteListedOperands(f, n, false, "atan( ", " )", nested, line); return;
    case 36: WriteListedOperands(f, n, false, "1 / ", "", nested, line); return;
    case 37: WriteListedOperands(f, n, false, "1 / log( ", " )", nested, line); return;
    case 38: WriteListedOperands(f, n, false, "1 / sqr( ", " )", nested, line); return;
    case 74: WriteListedOperands(f, n, false, "1 / atan( ", " )", nested, line); return;
    case 27:
      if (nested) line.Append(" [ ");
      WriteListedName(f, line);
      if (nested) line.Append(" ]");
      line.Append(" \"" + TextOf(f.equation, sizeof f.equation) + "\"");
      return;
    case 28:
      if (nested) line.Append(" [ ");
      WriteListedName(f, line);
      AppendListedValue(f, true, line);
      if (nested) line.Append(" ]");
      return;
    case 98:
      if (nested) line.Append(" [ ");
      line.Append("Y(");
      AppendListedValue(f, false, line);
      line.Append(")");
      if (nested) line.Append(" ]");
      return;
    // The constant is the split fraction: 0.2 gives " :20.0 % ->80.0 %".
    case 89: case 90: case 91: case 92: case 93: case 94: case 95:
      WriteListedName(f, line);
      line.Append(" :" + PercentText(f.constant) + " % ->" + PercentText(1.0 - f.constant) + " %");
      return;
    // Only the left operand is written, and without brackets.
    case 100: case 101:
      WriteListedName(f, line);
      line.Append("( ");
      if (f.leftOperand > n) {
        line.Append(" ERROR: left argument > function index! ");
      } else if (f.leftOperand == n) {
        line.Append(" ERROR: left argument = function index! ");
      } else {
        WriteListed(f.leftOperand, false, line);
      }
      line.Append(" )");
      return;
    default:
      WriteListedName(f, line);
      // A yTrace above 32 is written with a B: 35 gives "_B3" and 5 gives "_5".
      line.Append(f.yTrace > 32 ? "_B" + std::to_string(f.yTrace - 32) : "_" + std::to_string(f.yTrace));
      return;
  }
}

}  // namespace

// Returns an empty string when function n does not exist.
std::string FunctionLine_OnlineFill(int32_t n) {
  if (ListedFunction(n) == nullptr) return {};
  // Operands always precede their function, so their names are fresh too.
  for (int32_t k = 1; k <= n; ++k) FunctionName_OnlineFill(*ListedFunction(k));
  // The number is decoded with a width of 3.
  char number[8] = "";
  Integer_Decode(n, number, 3);
  ListLine line;
  line.Append(number);
  line.Append(": ");
  WriteListed(n, false, line);
  return line.Text();
}

// One line per function, written either into the "Edit.Paste" buffer or as notebook lines, until
// ListedFunction finds no function. The clipboard text gets a closing empty line before it is put.
void DoListFunction_OnlineFill(bool toClipboard) {
  Expand_OnlineProcs();
  TextBuffer paste = nullptr;
  if (toClipboard) {
    paste = Create_Buffer(StrRef("Edit.Paste"), BufferOrganization::Text);
    if (paste == nullptr) {
      WriteAlertLine_TreeHooks("Could not create paste buffer.");
      return;
    }
  } else {
    WriteLine_TreeHooks("");
  }
  for (int32_t n = 1; ListedFunction(n) != nullptr; ++n) {
    const std::string line = FunctionLine_OnlineFill(n);
    if (toClipboard) {
      Append_BufferText(paste, StrRef(line));
    } else {
      WriteLine_TreeHooks(StrRef(line));
    }
  }
  if (toClipboard) {
    Append_BufferText(paste, StrRef(""));
    PutPasteBuffer_ScrapUtil();
  }
}

void ListFunction_OnlineFill() { DoListFunction_OnlineFill(false); }

void ToClipboard_OnlineFill() {
  // When OptionCopyDialog_CopyToClipboard returns TRUE, nothing is listed.
  if (OptionCopyDialog_CopyToClipboard()) return;
  DoListFunction_OnlineFill(true);
}
