#include "display/ParserDialog.h"

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/LongMath.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"
#include "shell/ScrapUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Empties the parts, their values and the comment; Error, Total and Result are left as they are.
void Clear(EquationParts& parts) {
  for (int32_t k = 0; k < kParts_ParserDialog; ++k) {
    parts.Part[k][0] = '\0';
    parts.Value[k] = 0;
  }
  parts.Comment[0] = '\0';
}

void ClearError(EquationParts& parts) {
  parts.Error[0] = '\0';
  parts.ErrorPart = -1;
  parts.ErrorPosition = 0;
}

// Records the message, part and position and returns false, so callers can write `return
// Fail(...)`.
bool Fail(EquationParts& parts, const char* text, int32_t part, int32_t position) {
  Assign_Strings(parts.Error, StrRef::FromC(text));
  parts.ErrorPart = part;
  parts.ErrorPosition = position;
  return false;
}

// Copies at most into.high characters and terminates after them, so into needs room for high + 1
// characters.
void Copy(StrVar into, std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), into.high);
  std::memcpy(into.chars, text.data(), n);
  into.chars[n] = '\0';
}

void Take(StrVar into, std::string_view text) {
  Copy(into, text);
  Trim_ParserProcs(into);
}

// length counts the characters appended so far. On overflow the error position is the room that
// was left, e.g. high 10 with 8 used gives position 2.
bool Append(EquationParts& parts, std::string_view text, int32_t& length, int32_t high, int32_t part) {
  const int32_t before = length;
  length += static_cast<int32_t>(text.size());
  if (length > high) return Fail(parts, "Input string too long", part, high - before);
  Concat_Strings(parts.Total, StrRef(text));
  return true;
}

bool Evaluate(EquationParts& parts, int32_t k, ParserExtensionProc extension, ParserExtensionArgs& args) {
  int32_t position = 0;
  char error[128] = {};
  // StringToReal_Parser writes the value into Value[k]; on failure its message and stop position
  // become the error.
  if (StringToReal_Parser(parts.Part[k], parts.Value[k], error, position, extension, &args)) return true;
  return Fail(parts, error, k, position);
}

}  // namespace

// Even parts are equations ended by '{', odd parts are range limits ended by '}'. The first part
// without its delimiter ends at ';', and the rest from ';' on is the comment. For example, "a+1
// {5} b ; note" gives "a+1", "5", "b" and "; note".
bool Split_ParserDialog(StrRef text, EquationParts& parts) {
  Clear(parts);
  const std::string_view t = text.view();
  size_t b = 0;
  for (int32_t k = 0; k < kParts_ParserDialog; ++k) {
    const size_t c = t.find(k % 2 == 0 ? '{' : '}', b);
    if (c != std::string_view::npos) {
      Take(parts.Part[k], t.substr(b, c - b));
      b = c + 1;
      continue;
    }
    size_t d = t.find(';', b);
    if (d == std::string_view::npos) d = t.size();
    // The comment keeps its leading ';', so Combine can append it directly.
    Copy(parts.Comment, t.substr(d));
    Take(parts.Part[k], t.substr(b, d - b));
    return true;
  }
  // Reached only when every part ended with its delimiter, leaving no place for a last equation.
  return Fail(parts, "## Error in Parser: too many ranges! ## ", -1, 0);
}

bool Combine_ParserDialog(EquationParts& parts, int32_t high) {
  ClearError(parts);
  parts.Total[0] = '\0';
  // high is capped so the total also fits the window's text buffers.
  high = std::min(high, kTextHigh_ParserDialog);
  int32_t length = 0;
  // open records that an equation without a limit has been seen. Any equation after it is an
  // error, since the open equation already covers every x.
  bool open = false;
  for (int32_t j = 0; j < kParts_ParserDialog / 2; ++j) {
    const std::string_view e = StrRef(parts.Part[2 * j]).view();
    const std::string_view r = StrRef(parts.Part[2 * j + 1]).view();
    if (!e.empty()) {
      if (open) return Fail(parts, "An empty range string precedes equation string", 2 * j, 0);
      if (!Append(parts, e, length, high, 2 * j)) return false;
      if (r.empty()) {
        open = true;
        continue;
      }
      // Rebuilds each pair as "eq {limit} ". For example, parts "x", "1", "y", "" with comment ";
      // n" give "x {1} y; n".
      if (!Append(parts, " {", length, high, 2 * j + 1) || !Append(parts, r, length, high, 2 * j + 1) ||
          !Append(parts, "} ", length, high, 2 * j + 1))
        return false;
    } else if (!r.empty()) {
      return Fail(parts, "A range string must have a valid equation string", 2 * j + 1, 0);
    }
  }
  Concat_Strings(parts.Total, parts.Comment);
  return true;
}

// With all set every part is evaluated, so every result field shows a value; otherwise only the
// chosen limit chain and equation are evaluated.
bool Evaluate_ParserDialog(EquationParts& parts, int32_t high, bool all, ParserExtensionProc extension,
                           ParserExtensionArgs& args) {
  if (!Combine_ParserDialog(parts, high)) return false;
  // 5 means no limit held, which selects the equation after the fourth limit (part 8).
  int32_t selected = 5;
  bool found = false;
  // Range limits are evaluated with XInRange false and equations with it true, so the extension
  // can tell the two apart.
  args.XInRange = false;
  for (int32_t i = 1; i <= 4; ++i) {
    const int32_t k = 2 * i - 1;
    if (parts.Part[k][0] != '\0') {
      if (!Evaluate(parts, k, extension, args)) return false;
      // A NaN limit never matches.
      if (!found && args.RangeX <= parts.Value[k]) {
        selected = i;
        found = true;
        if (!all) break;
      }
    } else {
      // An empty limit counts as 0 for display but holds for every x.
      parts.Value[k] = 0;
      if (!found) {
        selected = i;
        found = true;
        if (!all) break;
      }
    }
  }
  args.XInRange = true;
  // Selection i maps to equation part 2*(i-1).
  const int32_t chosen = 2 * (selected - 1);
  for (int32_t k = 0; k < kParts_ParserDialog; k += 2) {
    if ((all || k == chosen) && !Evaluate(parts, k, extension, args)) return false;
  }
  parts.Result = parts.Value[chosen];
  return true;
}

bool ParseString_ParserDialog(StrVar text, StrVar errorText, double& value, ParserExtensionProc extension,
                              ParserExtensionArgs& args) {
  // value is NaN on any failure. The parts are allocated on the heap.
  value = NaN_LongMath;
  auto parts = std::make_unique<EquationParts>();
  if (!Split_ParserDialog(text, *parts)) {
    // Structural errors are also written to the terminal; evaluation errors go only to errorText.
    WriteAlertLine_TermIO(parts->Error);
    Assign_Strings(errorText, parts->Error);
    return false;
  }
  if (!Evaluate_ParserDialog(*parts, text.high, false, extension, args)) {
    Assign_Strings(errorText, parts->Error);
    return false;
  }
  // On success the caller's text is replaced by the normalized total.
  Assign_Strings(text, parts->Total);
  Clear_Strings(errorText);
  value = parts->Result;
  return true;
}

// --- the window ---------------------------------------------------------------

DialogRecord Dialog_ParserDialog;

namespace {

// Item numbers of the window. Parts 0..8 occupy kString+k and kResult+k, and the four "<=" labels
// kRangeH..kRangeH+3.
enum : int32_t {
  kDone = 1,
  kCancel = 2,
  kSelect = 3,
  kName = 4,
  kNameH = 5,
  kSaveEquation = 6,
  kLoad = 7,
  kSave = 8,
  kHelp = 9,
  kString = 10,  // + part 0..8
  kResult = 20,  // + part 0..8
  kRangeH = 30,  // + 0..3
  kError = 35,
  kX = 36,
  kXH = 37,
  kTotResult = 38,
  kTotResultH = 39,
  kResults = 40,
};
constexpr int32_t kShownParts = 9;
// The select list always has this many name entries after its heading, padded with "n.a.".
constexpr int32_t kListNames = 31;
// Window heights without and with the range fields.
constexpr int32_t kHeight = 128, kRangeHeight = 306;
constexpr double kLargest = 1.797693134862314e308;

DialogRecord& D = Dialog_ParserDialog;
DialogItemPtr items_1[kItems_ParserDialog + 1];

char EditTitle_11[129] = {};
bool IncludeRanges_21 = false;
ParserExtensionArgs ParseExtensionArgs_14;
char EquationParams_7[1024] = {};
// The caller's buffer that Done writes into, and its usable length. Both are null and 0 while no
// edit is open.
char* TargetStringPtr_15 = nullptr;
int32_t TargetStringLength_17 = 0;
DoneProc_ParserDialog DoneProc_12 = nullptr;
ParserExtensionProc ParseExtensionProc_13 = EmptyExtensionProc_Parser;
char EquationName_9[81] = {};
EquationParts parts_8;
// The select list's 0-based entry; 0 is the "Select Equation" heading.
uint8_t selectEntry_16 = 0;

int32_t Width() { return Settings_Setup.ParserWidth > 0 ? Settings_Setup.ParserWidth : 560; }

constexpr RGBColor kErrorRed{0xFFFF, 0, 0};
// Resize works from the difference to this width, so it must be set whenever items are laid out.
int32_t windowWidth = 0;  // when the items were last laid out

// The part fields follow the window's width; the items at the right edge move with it.
void Resize(int32_t item) {
  // Only the window itself (item 0) triggers a re-layout, and not while the window is packed.
  if (item != 0 || D.Packed) return;
  const Rect16 r = D.Items[0]->Rect;
  const int32_t width = r.right - r.left;
  // For example, 560 to 600 pixels gives d = 40: each part field grows by 40 and the result fields
  // and right-edge buttons move 40 to the right.
  const int32_t d = width - windowWidth;
  if (d == 0) return;
  windowWidth = width;
  // The new width is stored so the next opening uses it.
  Settings_Setup.ParserWidth = static_cast<int16_t>(width);
  for (int32_t k = 0; k < kShownParts; ++k) {
    Rect16& field = D.Items[kString + k]->Rect;
    field.right = static_cast<int16_t>(field.right + d);
    RepositionItem_ModDialogUt(D, kResult + k, d, 0);
  }
  D.Items[kError]->Rect.right = static_cast<int16_t>(D.Items[kError]->Rect.right + d);
  for (const int32_t right : {kLoad, kSave, kResults, kHelp, kCancel, kDone}) RepositionItem_ModDialogUt(D, right, d, 0);
}

// Forgets the target buffer and callbacks so a later Done cannot write into a buffer of a finished
// edit.
void InitPointers_17() {
  DoneProc_12 = nullptr;
  ParseExtensionProc_13 = EmptyExtensionProc_Parser;
  TargetStringPtr_15 = nullptr;
  TargetStringLength_17 = 0;
  InitExtensionArgs_ParserProcs(ParseExtensionArgs_14);
}

void Field(int32_t item, ItemKind kind, const char* name, bool recordable, const char* text, int32_t x, int32_t y,
           int32_t width) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), recordable, StrRef::FromC(text), x, y, width, 16);
}

// Items at their design places, y being the bottom edge. Range mode adds the
// eight fields of the range limits and pieces 2..5, x and the total.
void Fill() {
  using K = ItemKind;
  const int32_t w = Width();
  const int32_t h = IncludeRanges_21 ? kRangeHeight : kHeight;
  Field(kSelect, K::List, "Select", true, "", 4, 22, 150);
  Field(kNameH, K::Text, "EquationNameH", false, "Equation", 160, 22, 56);
  Field(kName, K::EditText, "EquationName", true, "", 218, 22, 140);
  Field(kSaveEquation, K::Button, "SaveEquation", true, "Save Equation", 364, 22, 96);
  Field(kLoad, K::Button, "Load", true, "LOAD", w - 96, 22, 44);
  Field(kSave, K::Button, "Save", true, "SAVE", w - 48, 22, 44);
  Field(kResults, K::Text, "Results", false, "Results:", w - 170, 48, 60);
  Field(kHelp, K::Button, "Help", true, "?", w - 30, 48, 26);
  for (int32_t k = 0; k < kShownParts; ++k) {
    // Rows are 22 pixels apart starting at y = 74, so part 8 lands at 250. In the 128-pixel window
    // only part 0 fits, and Enable hides the others.
    const int32_t y = 74 + 22 * k;
    const bool limit = k % 2 == 1;
    char name[16];
    std::snprintf(name, sizeof name, "String%d", k);
    // Limit rows are indented 40 pixels to make room for the "<=" label and are narrower by the
    // same amount.
    Field(kString + k, K::EditText, name, true, "", limit ? 44 : 4, y, limit ? w - 218 : w - 178);
    std::snprintf(name, sizeof name, "Result%d", k);
    Field(kResult + k, K::FramedNumber, name, false, "", w - 170, y, 166);
    if (limit) {
      std::snprintf(name, sizeof name, "RangeH%d", k / 2 + 1);
      Field(kRangeH + k / 2, K::Text, name, false, "   <=", 4, y, 38);
    }
  }
  // The error line and the bottom row follow the height: 98 and 124 without ranges, 276 and 302
  // with them.
  Field(kError, K::FramedText, "Error", false, "", 4, h - 30, w - 8);
  Field(kXH, K::Text, "XH", false, "X:  ", 4, h - 4, 30);
  Field(kX, K::Drag, "X", true, "", 36, h - 4, 100);
  Field(kTotResultH, K::Text, "TotResultH", false, "Total Result:  ", 142, h - 4, 90);
  Field(kTotResult, K::FramedNumber, "TotResult", false, "", 234, h - 4, 140);
  Field(kCancel, K::Button, "Cancel", true, "Cancel", w - 164, h - 4, 76);
  Field(kDone, K::Button, "Done", true, "Done", w - 82, h - 4, 76);
}

void FillList() {
  FillEquationNames_ParserDialog(D, kSelect);
  selectEntry_16 = 0;
}

void Enable() {
  // The name list and name field need a loaded equations buffer. Saving additionally needs a name,
  // and Done stays disabled while an error is shown.
  const bool list = EquationsHandle_Parser != nullptr;
  D.Items[kSelect]->Enabled = list;
  D.Items[kName]->Enabled = list;
  D.Items[kSaveEquation]->Enabled = list && EquationName_9[0] != '\0';
  D.Items[kDone]->Enabled = parts_8.Error[0] == '\0';
  D.Items[kError]->Visible = parts_8.Error[0] != '\0';
  for (int32_t item = kString + 1; item < kString + kShownParts; ++item) D.Items[item]->Visible = IncludeRanges_21;
  for (int32_t item = kResult + 1; item < kResult + kShownParts; ++item) D.Items[item]->Visible = IncludeRanges_21;
  for (int32_t item = kRangeH; item < kRangeH + 4; ++item) D.Items[item]->Visible = IncludeRanges_21;
  // kX through kTotResultH covers the x field, its label and the total result with its label.
  for (int32_t item = kX; item <= kTotResultH; ++item) D.Items[item]->Visible = IncludeRanges_21;
}

// The part the error belongs to is drawn in red from where the parser stopped.
void MarkErrorPart() {
  const bool error = parts_8.Error[0] != '\0';
  for (int32_t k = 0; k < kShownParts; ++k) {
    DialogItem& it = *D.Items[kString + k];
    it.HiliteColor = kErrorRed;
    // Every field gets the red highlight colour, but only the erroneous part gets a mark.
    if (!error || parts_8.ErrorPart != k) {
      it.MarkFrom = it.MarkTo = -1;
      continue;
    }
    const int32_t length = Length_Strings(parts_8.Part[k]);
    // The mark runs from the parser's stop position, clamped into the text, to past its end.
    it.MarkFrom = static_cast<int16_t>(std::clamp(parts_8.ErrorPosition, 0, length));
    it.MarkTo = static_cast<int16_t>(length + 1);
  }
}

void Refresh() {
  // The error text is truncated to fit the item's text field.
  Assign_Strings(StrVar(D.Items[kError]->Text, kNameLength_ModDialog - 1), parts_8.Error);
  MarkErrorPart();
  Enable();
  if (D.Open) Update_ModDialog(&D);
}

void ClearErrors() {
  parts_8.Error[0] = '\0';
  parts_8.ErrorPart = -1;
  parts_8.ErrorPosition = 0;
}

bool EvaluateAll() {
  ClearErrors();
  // Errors are cleared first so Enable and MarkErrorPart reflect only this evaluation.
  return Evaluate_ParserDialog(parts_8, TargetStringLength_17, true, ParseExtensionProc_13, ParseExtensionArgs_14);
}

void SplitAndEvaluate(StrRef text) {
  if (!Split_ParserDialog(text, parts_8)) {
    WriteAlertLine_TermIO(parts_8.Error);
    return;
  }
  EvaluateAll();
}

// The name a comment carries after its first "@".
void NameFromComment() {
  const char* at = std::strchr(parts_8.Comment, '@');
  EquationName_9[0] = '\0';
  if (at == nullptr) return;
  const size_t end = std::strcspn(at + 1, " \t;");
  std::memcpy(EquationName_9, at + 1, std::min<size_t>(end, sizeof EquationName_9 - 1));
  EquationName_9[std::min<size_t>(end, sizeof EquationName_9 - 1)] = '\0';
}

void LoadNamed() {
  if (EquationName_9[0] == '\0') return;
  // The equations file is read again first, so the lookup sees the saved version.
  if (EquationsHandle_Parser != nullptr) LoadEquations_SetupProcs();
  char name[84] = "@";
  Concat_Strings(name, EquationName_9);
  char formula[1024] = {};
  int32_t line = 0;
  // When the caller supplied parameters, the stored ones replace them if the file has any for this
  // name.
  if (EquationParams_7[0] != '\0') {
    char params[1024] = {};
    line = FindEquationAndParams_Parser(name, formula, params);
    if (line > 0 && params[0] != '\0') Assign_Strings(EquationParams_7, params);
  } else {
    line = FindEquation_Parser(name, formula);
  }
  if (line > 0) {
    parts_8.Result = NaN_LongMath;
    char total[kTextHigh_ParserDialog + 1] = {};
    // The name is appended as "; @name", which Split keeps as the comment, so the name stays with
    // the equation.
    Assign_Strings(total, formula);
    Concat_Strings(total, "; ");
    Concat_Strings(total, name);
    ClearErrors();
    SplitAndEvaluate(total);
  } else {
    char message[120] = "Equation not found: \"";
    Concat_Strings(message, name);
    Concat_Strings(message, "\"");
    OK_Alert(message);
  }
  FillList();
  Refresh();
}

void HandleName() { LoadNamed(); }

void HandleSelect() {
  // The list value is 0-based, so entry 1 is the heading and is ignored. Resetting it shows the
  // heading again.
  const int32_t entry = selectEntry_16 + 1;
  selectEntry_16 = 0;
  if (entry <= 1) return;
  char name[kListEntryLength_ModDialog + 8] = {};
  GetListText_ModDialogUt(D, kSelect, entry, name);
  // Padding entries and empty names only refresh the window.
  if (std::strcmp(name, "n.a.") == 0 || name[0] == '\0') {
    Refresh();
    return;
  }
  Assign_Strings(EquationName_9, name);
  LoadNamed();
}

void HandleSaveEquation() {
  if (EquationsHandle_Parser == nullptr || EquationName_9[0] == '\0') return;
  ClearErrors();
  // Combine rebuilds the total and checks the structure; a faulty equation is not saved.
  if (!Combine_ParserDialog(parts_8, TargetStringLength_17)) {
    Refresh();
    return;
  }
  char name[84] = "@";
  Concat_Strings(name, EquationName_9);
  const bool withParams = EquationParams_7[0] != '\0';
  // A positive result means an entry with this name was replaced. Otherwise the user may append it
  // as new.
  bool changed = (withParams ? ReplaceEquationAndParams_Parser(name, parts_8.Total, EquationParams_7)
                             : ReplaceEquation_Parser(name, parts_8.Total)) > 0;
  if (!changed && YesNo_Alert("Equation not found. Save as new entry?", false)) {
    if (withParams)
      AppendEquationAndParams_Parser(name, parts_8.Total, EquationParams_7);
    else
      AppendEquation_Parser(name, parts_8.Total);
    changed = true;
    FillList();
  }
  // The file is written only when the buffer changed.
  if (changed) SaveEquations_SetupProcs();
  ClearErrors();
  Refresh();
}

void HandleLoad() {
  ClearErrors();
  LoadEquationsFile_ParserDialog();
  FillList();
  Refresh();
}

void HandleSave() {
  ClearErrors();
  SaveEquationsFile_ParserDialog(StrRef("Save Equations: buffer allocation error."));
  Refresh();
}

void HandleHelp() {
  WriteHelp_ParserProcs(EditTitle_11, ParseExtensionArgs_14.TraceSymbols, ParseExtensionArgs_14.HasAmplitude);
}

void HandleString() {
  // The active edit field tells which part was edited.
  const int32_t k = GetActiveItem_ModDialog(&D) - kString;
  if (k < 0 || k >= kShownParts) return;
  // Even parts are equations and are parsed with x in range; odd parts are limits.
  ParseExtensionArgs_14.XInRange = k % 2 == 0;
  ClearErrors();
  int32_t position = 0;
  char error[128] = {};
  // The edited part is parsed alone first so an error points into it. Only then are all values
  // zeroed and every part evaluated, which may report errors in other parts.
  if (StringToReal_Parser(parts_8.Part[k], parts_8.Value[k], error, position, ParseExtensionProc_13,
                          &ParseExtensionArgs_14)) {
    for (double& v : parts_8.Value) v = 0;
    EvaluateAll();
  } else {
    Assign_Strings(parts_8.Error, error);
    parts_8.ErrorPart = k;
    parts_8.ErrorPosition = position;
  }
  Refresh();
}

void HandleX() {
  EvaluateAll();
  Refresh();
}

// Done is set before the callback, which may clear it to keep the window open; only if it stays
// set are the pointers dropped and the window hidden.
void Finish(bool cancelled) {
  D.Done = true;
  D.Cancelled = cancelled;
  if (!cancelled && DoneProc_12 != nullptr) DoneProc_12(D);
  if (D.Done) {
    InitPointers_17();
    Hide_ModDialog(&D);
  }
}

void HandleDone() {
  // An equation that does not evaluate keeps the window open with its error shown.
  if (!EvaluateAll()) {
    Refresh();
    return;
  }
  // The total is written truncated to the target length recorded when the edit began.
  if (TargetStringPtr_15 != nullptr)
    Assign_Strings(StrVar(TargetStringPtr_15, TargetStringLength_17), parts_8.Total);
  Finish(false);
}

void HandleCancel() { Finish(true); }

// Closing the window counts as Cancel, and the target is left unchanged.
bool HideWindow(int32_t) {
  HandleCancel();
  return true;
}

void Copy() {
  if (OptionCopyDialog_CopyToClipboard()) return;
  const TextBuffer paste = Create_Buffer("Edit.Paste", BufferOrganization::Text);
  if (paste == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  // The copied line is the evaluated total, followed by " => " and the error when there is one.
  EvaluateAll();
  char line[kTextHigh_ParserDialog + 160] = {};
  Assign_Strings(line, parts_8.Total);
  if (parts_8.Error[0] != '\0') {
    Concat_Strings(line, " => ");
    Concat_Strings(line, parts_8.Error);
  }
  Append_BufferText(paste, line);
  PutPasteBuffer_ScrapUtil();
  Refresh();
}

void Paste() {
  const TextBuffer paste = GetPasteBuffer_ScrapUtil();
  if (paste == nullptr || RecordCount_BufferText(paste) < 1) return;
  char line[kTextHigh_ParserDialog + 2] = {};
  // Only the first line of the paste buffer is used, truncated to the text limit.
  Get_BufferText(paste, 1, StrVar(line, kTextHigh_ParserDialog));
  SplitAndEvaluate(line);
  Refresh();
}

void Activate() {
  // Copy and paste are routed to this window each time it becomes active.
  SetCopyPasteProcs_CopyToClipboard(true, Copy, true, Paste);
  Refresh();
}

void Bind() {
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone, nullptr);
  FillProcField_ModDialogUt(D, kCancel, nullptr, HandleCancel, nullptr);
  FillProcField_ModDialogUt(D, kSelect, &selectEntry_16, HandleSelect, nullptr);
  // The name field is both edited text and a trigger: finishing an edit loads the named equation.
  FillEdittextField_ModDialogUt(D, kName, EquationName_9, sizeof EquationName_9 - 1);
  FillProcField_ModDialogUt(D, kName, EquationName_9, HandleName, nullptr);
  FillProcField_ModDialogUt(D, kSaveEquation, nullptr, HandleSaveEquation, nullptr);
  FillProcField_ModDialogUt(D, kLoad, nullptr, HandleLoad, nullptr);
  FillProcField_ModDialogUt(D, kSave, nullptr, HandleSave, nullptr);
  FillProcField_ModDialogUt(D, kHelp, nullptr, HandleHelp, nullptr);
  for (int32_t k = 0; k < kShownParts; ++k) {
    FillEdittextField_ModDialogUt(D, kString + k, parts_8.Part[k], kTextHigh_ParserDialog);
    FillProcField_ModDialogUt(D, kString + k, parts_8.Part[k], HandleString, nullptr);
    // Result fields have no handler; they only display the part values.
    FillProcField_ModDialogUt(D, kResult + k, &parts_8.Value[k], nullptr, nullptr);
    FillDragField_ModDialogUt(D, kResult + k, "", 3, ItemValueType::Double, 14, 6, 0, -kLargest, kLargest, 1.0,
                              false, 0);
  }
  FillProcField_ModDialogUt(D, kX, &ParseExtensionArgs_14.RangeX, HandleX, nullptr);
  // x starts at 1.0 and is limited to the single-precision range.
  FillDragField_ModDialogUt(D, kX, "", 3, ItemValueType::Double, 10, 6, 1.0, -3.402823466385288e38,
                            3.402823466385288e38, 1.0, false, 0);
  FillProcField_ModDialogUt(D, kTotResult, &parts_8.Result, nullptr, nullptr);
  FillDragField_ModDialogUt(D, kTotResult, "", 3, ItemValueType::Double, 14, 6, 0, -kLargest, kLargest, 1.0, false,
                            0);
  // Return (13) acts as Done and Escape (27) as Cancel.
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, false, true);
  SetCommandKey_ModDialogUt(D, kCancel, kEvCharacter, 27, 0, false, true);
  SetProcs_ModDialog(D, nullptr, Resize, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow, nullptr,
                     nullptr);
}

}  // namespace

bool LoadEquationsFile_ParserDialog() {
  char path[256] = {};
  Assign_Strings(path, Settings_Setup.EquationsFile);
  // The file selection starts at the current path, and the setting changes only when a file was
  // chosen.
  if (!Select_FileSelect(path, "*.txt", kOpen_FileSelect, "Equations file")) return false;
  Assign_Strings(Settings_Setup.EquationsFile, path);
  return LoadEquations_SetupProcs();
}

bool SaveEquationsFile_ParserDialog(StrRef allocError) {
  char path[256] = {};
  Assign_Strings(path, Settings_Setup.EquationsFile);
  if (!Select_FileSelect(path, "*.txt", kSave_FileSelect, "Equations file")) return false;
  // Saving without a loaded buffer creates an empty one first; if that fails the caller's message
  // is shown.
  if (EquationsHandle_Parser == nullptr) {
    EquationsHandle_Parser = Create_Buffer("ParserEquations", BufferOrganization::Text);
    if (EquationsHandle_Parser == nullptr) {
      OK_Alert(allocError);
      return false;
    }
  }
  Assign_Strings(Settings_Setup.EquationsFile, path);
  SaveEquations_SetupProcs();
  return true;
}

void FillEquationNames_ParserDialog(DialogRecord& dialog, int32_t item) {
  CreateMenuList_ModDialogUt(dialog, item, "");
  AddListItem_ModDialogUt(dialog, item, "Select Equation");
  int32_t shown = 0;
  const int32_t lines = RecordCount_BufferText(EquationsHandle_Parser);
  // Only lines starting with '@' name an equation; the name ends at a space, tab or ';' and is at
  // most 80 characters.
  for (int32_t n = 1; n <= lines && shown < kListNames; ++n) {
    char line[1024] = {};
    Get_BufferText(EquationsHandle_Parser, n, StrVar(line, sizeof line - 2));
    if (line[0] != '@') continue;
    const size_t end = std::strcspn(line + 1, " \t;");
    char name[81] = {};
    std::memcpy(name, line + 1, std::min<size_t>(end, 80));
    AddListItem_ModDialogUt(dialog, item, StrRef::FromC(name));
    ++shown;
  }
  // Padding keeps the list at one heading plus 31 entries; for example, 3 names leave 28 "n.a."
  // entries.
  for (; shown < kListNames; ++shown) AddListItem_ModDialogUt(dialog, item, "n.a.");
}

void InitModule_ParserDialog() {
  IncludeRanges_21 = false;
  EditTitle_11[0] = EquationParams_7[0] = EquationName_9[0] = '\0';
  parts_8 = EquationParts{};
  InitPointers_17();
  ClearRecord_ModDialogUt(D);
}

bool InitDialog_ParserDialog() {
  if (D.Open) return true;
  SettingsRecord& s = Settings_Setup;
  // Missing window settings get the defaults 100, 80 and 560.
  if (s.ParserLeft <= 0) s.ParserLeft = 100;
  if (s.ParserTop <= 0) s.ParserTop = 80;
  if (s.ParserWidth <= 0) s.ParserWidth = 560;
  const int32_t h = IncludeRanges_21 ? kRangeHeight : kHeight;
  if (!InitializeRecord_ModDialogUt(D, items_1, true, true, "Equation Editor", "Equation", s.DialogFont,
                                    s.DialogFontSize, kItems_ParserDialog, s.ParserLeft, s.ParserTop + h, Width(), h,
                                    1))
    return false;
  if (!Initialize_ModDialog(D, 0, Fill, FillList, false, true, false, false, false, "Equation")) return false;
  Bind();
  D.Resizable = true;
  // Seeds windowWidth with the actual width so the first Resize only reacts to a real change.
  windowWidth = D.Items[0]->Rect.right - D.Items[0]->Rect.left;
  Enable();
  StoreAndAlert_ModDialog(D, "Equation");
  return true;
}

bool Edit_ParserDialog(StrRef title, StrVar text, StrRef parameters, const ParserExtensionArgs& context,
                       ParserExtensionProc extension, DoneProc_ParserDialog done, bool includeRanges) {
  // A second caller would silently take the window from the first one, whose
  // edit would then be lost: the open edit is finished first.
  if (TargetStringPtr_15 != nullptr && D.Open && D.Visible) {
    WriteAlertLine_TermIO("Equation Editor: finish the open equation with \"Done\" or \"Cancel\" first.");
    BringToFront_ModDialog(&D);
    return false;
  }
  Assign_Strings(EditTitle_11, title);
  // A change between plain and range mode closes the window so it is rebuilt with the other height
  // and items.
  if (includeRanges != IncludeRanges_21) {
    Shutdown_ModDialog(D);
    IncludeRanges_21 = includeRanges;
  }
  InitPointers_17();
  // The caller's context is copied, with range mode set from includeRanges and x marked as not in
  // range.
  ParseExtensionArgs_14 = context;
  ParseExtensionArgs_14.RangeMode = includeRanges;
  ParseExtensionArgs_14.XInRange = false;
  Assign_Strings(EquationParams_7, parameters);
  // Done may write at most the caller's buffer length, capped at the window's text limit.
  TargetStringLength_17 = std::min(text.high, kTextHigh_ParserDialog);
  if (!InitDialog_ParserDialog()) {
    OK_Alert("ParserDialog: setup failed");
    return false;
  }
  SetTitle_ModDialog(&D, title);
  ClearErrors();
  DoneProc_12 = done;
  ParseExtensionProc_13 = extension ? extension : EmptyExtensionProc_Parser;
  TargetStringPtr_15 = text.chars;
  parts_8.Result = NaN_LongMath;
  // Text starting with '@' is a name: the equation is loaded from the equations file instead of
  // being parsed.
  if (text.chars[0] == '@') {
    Assign_Strings(EquationName_9, StrRef(text.chars + 1, text.high - 1));
    LoadNamed();
  } else {
    SplitAndEvaluate(text);
    NameFromComment();
  }
  FillList();
  if (!BringToFront_ModDialog(&D)) {
    OK_Alert("ParserDialog: BringToFront failed");
    return false;
  }
  Refresh();
  return true;
}

void Shutdown_ParserDialog() { Shutdown_ModDialog(D); }

// Hands back the parameters, which LoadNamed may have replaced with the stored ones.
void GetTargetParams_ParserDialog(StrVar text) { Assign_Strings(text, EquationParams_7); }
