/*
 * The Calculator window. Initialize_Calculator builds the dialog once, binds each item to a
 * module-level buffer and a handler, and installs the resize, activate, hide and broadcast
 * procedures. Editing the expression runs DoParseString_9, which evaluates ParserString_3 into
 * result_1. On success it hides the error line; on failure it shows the parser's message and marks
 * the text from where parsing stopped. Equations are looked up, replaced or appended in the
 * parser's list under the key "@" plus the name. Each equation handler ends in Refresh, and
 * ErrorIndex_6 (-1 after a successful parse) is also read by the clipboard copy and by
 * reactivation.
 */
#include "display/Calculator.h"

#include "base/Buffer.h"
#include "base/Decode.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "display/OsciDialog.h"
#include "display/ParserDialog.h"
#include "display/ParserProcs.h"
#include "editor/ANSIBase.h"
#include "numerics/Parser.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "shell/Alert.h"
#include "shell/ScrapUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Defined here and reached below only through the alias D.
DialogRecord Dialog_Calculator;

namespace {

// Indexes into D.Items; index 0 is the window itself, whose Rect Resize_26 and
// Initialize_Calculator read.
enum : int32_t {
  kParserString = 1,
  kSelect = 2,
  kEquationName = 3,
  kEquationNameH = 4,
  kSaveEquation = 5,
  kError = 6,
  kResult = 7,
  kLoad = 8,
  kSave = 9,
  kHelp = 10,
  kWindowSwitch = 11,
};
// Message codes understood by BroadcastCall_25; any other code is accepted and ignored.
enum : int32_t { kRedrawMessage = 1, kColourMessage = 2, kFontMessage = 3, kConfigStart = 5, kConfigEnd = 6 };
// Passed as the window height, and also added to CalculatorTop when the record is built.
constexpr int32_t kHeight = 108;
// Used as both the lower and the upper limit of the Result field's value range.
constexpr double kLargest = 1.797693134862314e308;

DialogRecord& D = Dialog_Calculator;
// One slot more than the item count, so that indexes 0 through kItems_Calculator all fit.
DialogItemPtr items_2[kItems_Calculator + 1];

// The expression buffer bound to the edit field; Initialize limits editing to 1023 characters, and
// a paste to 1022.
char ParserString_3[1024] = {};
char ParserError_4[1024] = {};
// Up to 80 characters plus the terminator, which keeps "@" plus the name inside the 84-byte keys
// built below.
char EquationName_5[81] = {};
// Position where the last parse stopped, or -1 when it succeeded; ShowError marks the expression
// from here.
int32_t ErrorIndex_6 = -1;
// Window width at the last resize, so Resize_26 can move items by the difference.
int16_t WindowWidth_8 = 0;
double result_1 = 0;
// Written by the Select list as a zero-based entry; HandleSelect_13 adds 1 and resets it to 0.
uint8_t selectEntry_16 = 0;
uint8_t switchEntry_17 = 0;

constexpr RGBColor kErrorRed{0xFFFF, 0, 0};

// Falls back to 512 when the stored width is below 1.
int32_t Width() { return Settings_Setup.CalculatorWidth >= 1 ? Settings_Setup.CalculatorWidth : 512; }

void Field(int32_t item, ItemKind kind, const char* name, bool recordable, const char* text, int32_t x, int32_t y,
           int32_t width) {
  // Every item is 16 high; only position, width, kind and text vary.
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), recordable, StrRef::FromC(text), x, y, width, 16);
}

// The expression and error fields stretch with the window, while Result keeps 100 from its right
// edge: with w = 512 the expression is 401 wide and Result starts at x 412.
void Fill() {
  using K = ItemKind;
  const int32_t w = Width();
  Field(kParserString, K::EditText, "ParserString", true, "", 4, 22, w - 111);
  Field(kResult, K::FramedNumber, "Result", false, "", w - 100, 22, 96);
  Field(kSelect, K::List, "Select", true, "", 4, 48, 150);
  Field(kEquationNameH, K::Text, "EquationNameH", false, "Equation", 160, 48, 56);
  Field(kEquationName, K::EditText, "EquationName", true, "", 218, 48, 140);
  Field(kSaveEquation, K::Button, "SaveEquation", true, "Save Equation", 364, 48, 96);
  Field(kError, K::FramedText, "Error", false, "", 4, 74, w - 8);
  Field(kLoad, K::Button, "Load", true, "LOAD", 4, 100, 44);
  Field(kSave, K::Button, "Save", true, "SAVE", 52, 100, 44);
  Field(kHelp, K::Button, "Help", true, "?", 100, 100, 26);
  Field(kWindowSwitch, K::List, "WindowSwitch", true, "", -396, 100, 150);
}

void Lists() {
  FillEquationNames_ParserDialog(D, kSelect);
  CreateMenuList_ModDialogUt(D, kWindowSwitch, "");
  NeighbourHooks_OsciDialogNow().createWindowSwitchList(D, kWindowSwitch);
}

// Picking and naming equations need a loaded equation list; Save Equation also needs a non-empty
// name.
void EnableItems_20() {
  const bool list = EquationsHandle_Parser != nullptr;
  D.Items[kSelect]->Enabled = list;
  D.Items[kEquationName]->Enabled = list;
  D.Items[kSaveEquation]->Enabled = list && EquationName_5[0] != '\0';
}

// The expression from where the parser stopped is drawn in the error colour.
void MarkExpression(int32_t from) {
  DialogItem& it = *D.Items[kParserString];
  // A negative start clears the mark; otherwise it runs from min(from, length) to length + 1,
  // capped to fit the int16 fields. For example, with an 8-character expression and a stop at 5,
  // the mark spans 5 to 9.
  if (from < 0) {
    it.MarkFrom = it.MarkTo = -1;
  } else {
    const int32_t length = Length_Strings(ParserString_3);
    it.MarkFrom = static_cast<int16_t>(std::min(from, length));
    it.MarkTo = static_cast<int16_t>(std::min(length + 1, int32_t(INT16_MAX)));
  }
}

void ShowError() {
  // The message is cut to the item's text capacity of kNameLength_ModDialog - 1 characters.
  Assign_Strings(StrVar(D.Items[kError]->Text, kNameLength_ModDialog - 1), ParserError_4);
  D.Items[kError]->Visible = true;
  MarkExpression(ErrorIndex_6);
  UpdateItem_ModDialog(&D, kError);
  UpdateItem_ModDialog(&D, kParserString);
}

void HideError() {
  // The whole dialog is redrawn only when the error line was showing; otherwise updating that one
  // item is enough.
  const bool wasVisible = D.Items[kError]->Visible;
  D.Items[kError]->Visible = false;
  if (wasVisible)
    Update_ModDialog(&D);
  else
    UpdateItem_ModDialog(&D, kError);
}

void DoParseString_9() {
  // Both outcomes redraw Result and the expression, so the shown value and mark always match the
  // latest parse.
  Trim_ParserProcs(ParserString_3);
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  int32_t position = 0;
  char error[128] = {};
  if (StringToReal_Parser(ParserString_3, result_1, error, position, ParserExtension_ParserProcs, &args)) {
    ErrorIndex_6 = -1;
    ParserError_4[0] = '\0';
    MarkExpression(-1);
    HideError();
  } else {
    ErrorIndex_6 = position;
    Assign_Strings(ParserError_4, error);
    ShowError();
  }
  UpdateItem_ModDialog(&D, kResult);
  UpdateItem_ModDialog(&D, kParserString);
}

void Refresh() {
  // Does nothing while the window is closed. Otherwise it refills the names, resets the list
  // choice to its first entry, re-enables items and redraws.
  if (!D.Open) return;
  FillEquationNames_ParserDialog(D, kSelect);
  selectEntry_16 = 0;
  EnableItems_20();
  Update_ModDialog(&D);
}

void HandleLoadEquation_12() {
  // Trailing blanks are removed before the general trim, and a lookup is tried only with a name, a
  // list and a successful LoadEquations_SetupProcs.
  TrimTrailing_Strings(EquationName_5, ' ');
  Trim_ParserProcs(EquationName_5);
  if (EquationName_5[0] != '\0' && EquationsHandle_Parser != nullptr && LoadEquations_SetupProcs()) {
    char key[84] = "@";
    Concat_Strings(key, EquationName_5);
    char text[1024] = {};
    // A positive result means the key was found and text holds the equation; that text becomes the
    // expression and is evaluated at once.
    if (FindEquation_Parser(key, text) > 0) {
      Assign_Strings(ParserString_3, text);
      DoParseString_9();
    }
  }
  Refresh();
}

void HandleSelect_13() {
  const int32_t entry = selectEntry_16 + 1;
  selectEntry_16 = 0;
  // Intermediate selection modes are ignored, but the stored entry is already reset.
  if (GetSelectionMode_ModDialog() != kSelectionFinal && GetSelectionMode_ModDialog() != kSelectionNone) return;
  // Entry 1 is the list's first line and is never loaded; neither is a line reading "n.a."
  // (compared by EqualCap_Strings) or an empty one.
  if (entry > 1 && EquationsHandle_Parser != nullptr) {
    char name[kListEntryLength_ModDialog + 8] = {};
    GetListText_ModDialogUt(D, kSelect, entry, name);
    if (!EqualCap_Strings(name, "n.a.") && name[0] != '\0') {
      Assign_Strings(EquationName_5, name);
      HandleLoadEquation_12();
      return;
    }
  }
  Refresh();
}

void HandleSaveEquation_11() {
  if (EquationName_5[0] == '\0') return;
  char key[84] = "@";
  Concat_Strings(key, EquationName_5);
  // Leading blanks and tabs are stripped so that the stored equation starts with its text.
  TrimLeading_Strings(ParserString_3, ' ');
  TrimLeading_Strings(ParserString_3, '\t');
  // A failed replace means the key is absent, and the user is asked before an append; the
  // equations file is saved only when one of the two happened.
  bool changed = ReplaceEquation_Parser(key, ParserString_3) > 0;
  if (!changed && YesNo_Alert("Equation not found. Save as new entry?", true)) {
    AppendEquation_Parser(key, ParserString_3);
    changed = true;
  }
  if (changed) SaveEquations_SetupProcs();
  HideError();
  Refresh();
}

void HandleLoad_14() {
  HideError();
  LoadEquationsFile_ParserDialog();
  Refresh();
}

void HandleSave_15() {
  HideError();
  // The list is refreshed only when SaveEquationsFile_ParserDialog reports success.
  if (SaveEquationsFile_ParserDialog(StrRef("Load Equations: buffer allocation error."))) Refresh();
}

void HandleHelp() { WriteHelp_ParserProcs("Calculator", false, false); }

void SwitchWindow() { NeighbourHooks_OsciDialogNow().listSwitch(switchEntry_17); }

void ToClipboard_17() {
  // When the copy option dialog handles the request, nothing else is copied.
  if (OptionCopyDialog_CopyToClipboard()) return;
  const TextBuffer paste = Create_Buffer("Edit.Paste", BufferOrganization::Text);
  if (paste == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  char line[1200] = {};
  // After a failed parse the message is copied. Otherwise the number is copied in the notebook
  // notation, prefixed by "expression = " while Shift is held; 1200 bytes hold the 1023-character
  // expression, " = " and the 64-byte number.
  if (ErrorIndex_6 >= 0) {
    Assign_Strings(line, "Error in equation: ");
    Concat_Strings(line, ParserError_4);
  } else {
    if ((KeyDown_ModDialog() & kModShift) != 0) {
      Assign_Strings(line, ParserString_3);
      Concat_Strings(line, " = ");
    }
    char number[64] = {};
    if (Settings_Setup.ScientUnits)
      Scientific_Decode(result_1, number, Settings_Setup.NotebookDigits);
    else
      Engineering_Decode(result_1, number, Settings_Setup.NotebookDigits);
    TrimLeading_Strings(number, ' ');
    Concat_Strings(line, number);
  }
  Append_BufferText(paste, line);
  PutPasteBuffer_ScrapUtil();
}

void FromClipboard_18() {
  const TextBuffer paste = GetPasteBuffer_ScrapUtil();
  // An absent or empty paste buffer leaves the expression unchanged.
  if (paste == nullptr || RecordCount_BufferText(paste) < 1) return;
  // Only the first record is taken; the dialog is redrawn with it before it is evaluated.
  Get_BufferText(paste, 1, StrVar(ParserString_3, sizeof ParserString_3 - 2));
  Update_ModDialog(&D);
  DoParseString_9();
}

void Resize_26(int32_t item) {
  // Only a resize of the window itself (item 0) in the unpacked state moves items.
  if (item != 0 || D.Packed) return;
  HideError();
  const Rect16 r = D.Items[0]->Rect;
  // For example, growing from 512 to 600 gives d = 88: the expression's right edge and Result both
  // move 88 to the right, and 600 becomes the stored width for the next build.
  const int32_t d = (r.right - r.left) - WindowWidth_8;
  WindowWidth_8 = static_cast<int16_t>(r.right - r.left);
  Settings_Setup.CalculatorWidth = WindowWidth_8;
  D.Items[kParserString]->Rect.right = static_cast<int16_t>(D.Items[kParserString]->Rect.right + d);
  RepositionItem_ModDialogUt(D, kResult, d, 0);
}

void Activate_21() {
  // Installs this window's copy and paste procedures, and re-shows a pending parse error, each
  // time the window becomes active.
  SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_17, true, FromClipboard_18);
  if (ErrorIndex_6 >= 0) ShowError();
  Refresh();
}

void Deactivate() { HideError(); }

bool Hide(int32_t) {
  // Closing counts as done, not cancelled.
  D.Done = true;
  D.Cancelled = false;
  Hide_ModDialog(&D);
  return true;
}

void SetErrorColor_24() {
  // Light red behind the error line and red for the marked part of the expression; the colour
  // broadcast reapplies both after the general dialog colours.
  D.Items[kError]->BackColor = RGBColor{0xFFFF, 0xD000, 0xD000};
  D.Items[kParserString]->HiliteColor = kErrorRed;
}

bool BroadcastCall_25(int32_t message) {
  switch (message) {
    case kRedrawMessage: Update_ModDialog(&D); break;
    case kColourMessage:
      SetDialogColors_DialogUt(&D);
      SetErrorColor_24();
      Update_ModDialog(&D);
      break;
    case kFontMessage:
      SetFont_DialogUt(&D, nullptr);
      Update_ModDialog(&D);
      break;
    case kConfigStart:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], false);
      UpdateItem_ModDialog(&D, kWindowSwitch);
      break;
    case kConfigEnd:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], true);
      Update_ModDialog(&D);
      break;
    default: break;
  }
  // Every message counts as handled.
  return true;
}

}  // namespace

void InitModule_Calculator() {
  ErrorIndex_6 = -1;
  ParserString_3[0] = ParserError_4[0] = EquationName_5[0] = '\0';
  // Clears the buffers and the record before any Initialize_Calculator.
  ClearRecord_ModDialogUt(D);
}

void ToggleNotation_Calculator() {
  Settings_Setup.ScientUnits = !Settings_Setup.ScientUnits;
  // Scientific notation spends three characters on its exponent.
  Settings_Setup.NotebookDigits = static_cast<int16_t>(Settings_Setup.NotebookDigits + (Settings_Setup.ScientUnits ? 3 : -3));
  SetFormatting_Calculator();
  Update_Calculator();
}

void SetFormatting_Calculator() {
  // Does nothing until the window exists. The format code depends on ScientUnits, and
  // NotebookDigits is passed as both digit counts.
  if (!D.Open) return;
  const uint8_t format = Settings_Setup.ScientUnits ? 2 : 3;
  FillDragField_ModDialogUt(D, kResult, "", format, ItemValueType::Double, Settings_Setup.NotebookDigits,
                            Settings_Setup.NotebookDigits, 0, -kLargest, kLargest, 1.0, false, 0);
  UpdateItem_ModDialog(&D, kResult);
}

bool Initialize_Calculator() {
  // Already open counts as success. Position and width values below 1 get the defaults 100, 80 and
  // 512.
  if (D.Open) return true;
  SettingsRecord& s = Settings_Setup;
  if (s.CalculatorLeft < 1) s.CalculatorLeft = 100;
  if (s.CalculatorTop < 1) s.CalculatorTop = 80;
  if (s.CalculatorWidth < 1) s.CalculatorWidth = 512;
  const bool show = s.CalculatorShow;
  if (!InitializeRecord_ModDialogUt(D, items_2, true, true, "Calculator", "Calculator", s.DialogFont,
                                    s.DialogFontSize, kItems_Calculator, s.CalculatorLeft, s.CalculatorTop + kHeight,
                                    Width(), kHeight, 1) ||
      !Initialize_ModDialog(D, 0, Fill, Lists, true, true, show, show, false, "Calculator")) {
    OK_Alert("Calculator Dialog failed to initalize.");
    return false;
  }
  D.Resizable = true;
  // Starting width for Resize_26's differences.
  WindowWidth_8 = static_cast<int16_t>(D.Items[0]->Rect.right - D.Items[0]->Rect.left);
  // Each edit field is first bound to its buffer with a length limit, then given its buffer and
  // its handler.
  FillEdittextField_ModDialogUt(D, kParserString, ParserString_3, sizeof ParserString_3 - 1);
  FillProcField_ModDialogUt(D, kParserString, ParserString_3, DoParseString_9, nullptr);
  FillProcField_ModDialogUt(D, kSelect, &selectEntry_16, HandleSelect_13, nullptr);
  FillEdittextField_ModDialogUt(D, kEquationName, EquationName_5, sizeof EquationName_5 - 1);
  FillProcField_ModDialogUt(D, kEquationName, EquationName_5, HandleLoadEquation_12, nullptr);
  FillProcField_ModDialogUt(D, kSaveEquation, nullptr, HandleSaveEquation_11, nullptr);
  FillProcField_ModDialogUt(D, kResult, &result_1, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kLoad, nullptr, HandleLoad_14, nullptr);
  FillProcField_ModDialogUt(D, kSave, nullptr, HandleSave_15, nullptr);
  FillProcField_ModDialogUt(D, kHelp, nullptr, HandleHelp, nullptr);
  FillProcField_ModDialogUt(D, kWindowSwitch, &switchEntry_17, SwitchWindow, nullptr);
  SetProcs_ModDialog(D, nullptr, Resize_26, Activate_21, Deactivate, nullptr, nullptr, nullptr, nullptr, Hide,
                     BroadcastCall_25, nullptr);
  // The colours and the result format are set before the first show, and the error line starts
  // hidden.
  SetErrorColor_24();
  SetFormatting_Calculator();
  D.Items[kError]->Visible = false;
  EnableItems_20();
  StoreAndAlert_ModDialog(D, "Calculator");
  return true;
}

void Update_Calculator() { Refresh(); }

void Shutdown_Calculator() { Shutdown_ModDialog(D); }
