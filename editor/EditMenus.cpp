/*
 * Builds the Edit menu and carries out each of its items mostly through the EditKeys commands.
 * While a macro is being learned, each handler first records the keys that would do the same
 * thing, so that replay needs no menu. Cut, Copy and Paste go to the line editor instead when it
 * is active. Find and Replace use dialog templates that are registered on first use. Their results
 * go into the shared search string, the direction flag and the paste buffer, and ReplaceSame then
 * walks the occurrences. Zoom, page setup and printing handlers sit alongside and work on the
 * current edit buffer.
 */
#include "editor/EditMenus.h"

#include <string>

#include "base/BufferText.h"
#include "base/Encode.h"
#include "base/Strings.h"
#include "editor/ANSITerm.h"
#include "editor/EditBuffers.h"
#include "editor/EditDisplay.h"
#include "editor/EditKeys.h"
#include "editor/EditState.h"
#include "editor/EditUndo.h"
#include "editor/EditUtility.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "shell/Alert.h"
#include "shell/DialogUtils.h"
#include "shell/ModMenus.h"
#include "shell/Printer.h"
#include "shell/ScrapUtil.h"
#include "shell/TemplateDialog.h"

// Holds the text of the Undo item, the menu's first item, kept in step by SetUndoText_EditMenus.
char UndoText_EditMenus[32] = {};

namespace {

constexpr EventCode kGold = kEvKeypadClear;

// Item numbers are the 1-based positions in the template list built by EnsureTemplates. Items 3
// and 8 are not used by number.
enum Item : int32_t {
  kAccept = 1,
  kCancel = 2,
  kBackward = 4,
  kLineMode = 5,
  kFindLabel = 6,
  kFindText = 7,
  kReplaceText = 9,
  kReplaceAll = 10,
  kFindOnly = 11,
};

// A menu command is learned as the keys that do the same.
void Record(EventCode code, char character = 0, ModifierSet modifiers = 0) {
  // Records only while learning; keys past kMacroKeys_EditState are silently dropped.
  if (TraceState_EditState != TraceState::Learning || TraceEntry_EditState >= kMacroKeys_EditState) return;
  TraceData_EditState[TraceEntry_EditState++] = {modifiers, code, character};
}

// A selection is cancelled, and recorded as GOLD plus keypad point, before a search moves the
// cursor.
void ConditionalReset() {
  if (!SelectActive_EditState) return;
  Record(kGold);
  Record(kEvKeypadPoint);
  Reset_EditKeys(1);
}

// Shift held while the menu is chosen searches backward.
void DirectionFromShift() {
  if (KeyDown_ANSITerm() & kModShift) {
    // A key is recorded only when the direction actually changes, matching what was done live.
    if (Forward_EditState) Record(kEvKeypad0 + 5);
    Forward_EditState = false;
  } else {
    if (!Forward_EditState) Record(kEvKeypad0 + 4);
    Forward_EditState = true;
  }
  MessageClear_EditDisplay();
}

TemplateItem Control(DialogItemKind kind, int32_t left, int32_t top, int32_t width, int32_t height, const char* text,
                   bool visible = true) {
  TemplateItem item;
  item.kind = kind;
  // The box is left, top, right, bottom. For example, Control(..., 320, 106, 80, 22, ...) gives
  // {320, 106, 400, 128}.
  item.box = {left, top, left + width, top + height};
  item.text = text;
  item.visible = visible;
  return item;
}

// The two dialogs are ours to lay out; only their item numbers and roles
// are fixed.
void EnsureTemplates() {
  // Registers each template only once. The Replace dialog is 30 taller, and its buttons sit 34
  // above the bottom edge. The line-number box is shown only in Find, and the replacement label,
  // field and two extra buttons only in Replace.
  for (const int32_t id : {kFindDialog_EditMenus, kReplaceDialog_EditMenus}) {
    if (FindTemplate_TemplateDialog(id) != nullptr) continue;
    const bool replace = id == kReplaceDialog_EditMenus;
    DialogTemplate t;
    t.id = id;
    t.width = 420;
    t.height = replace ? 170 : 140;
    const int32_t buttons = t.height - 34;
    t.items = {
        Control(DialogItemKind::Button, 320, buttons, 80, 22, replace ? "Replace" : "Find"),
        Control(DialogItemKind::Button, 20, buttons, 80, 22, "Cancel"),
        Control(DialogItemKind::StaticText, 0, 0, 0, 0, "", false),
        Control(DialogItemKind::CheckBox, 20, 50, 180, 18, "Search backward"),
        Control(DialogItemKind::CheckBox, 210, 50, 180, 18, "Find a line number", !replace),
        Control(DialogItemKind::StaticText, 20, 18, 110, 18, "Find:"),
        Control(DialogItemKind::EditText, 130, 16, 270, 22, ""),
        Control(DialogItemKind::StaticText, 20, 84, 110, 18, "Replace with:", replace),
        Control(DialogItemKind::EditText, 130, 82, 270, 22, "", replace),
        Control(DialogItemKind::Button, 210, buttons, 100, 22, "Replace All", replace),
        Control(DialogItemKind::Button, 110, buttons, 90, 22, "Find Next", replace),
    };
    RegisterTemplate_TemplateDialog(t);
  }
}

bool IsPositiveWholeNumber(const std::string& text) {
  // Digits only, with no sign (unlike the search command's check), and at least 1. "007" passes;
  // "0" and "" fail.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  int32_t number = 0;
  return Integer_Encode(StrRef(text), number) == -1 && number >= 1;
}

void ShowLineMode(TemplateDialogPtr dialog, bool lineMode) {
  SetRadioButton_DialogUtils(dialog, kLineMode, lineMode);
  SetItemText_DialogUtils(dialog, kFindLabel, StrRef(lineMode ? "Line to Find:" : "Find:"));
}

std::string ItemText(TemplateDialogPtr dialog, int32_t item) {
  TemplateItem* field = Item_TemplateDialog(dialog, item);
  return field != nullptr ? field->text : std::string();
}

// Returns the item that closed the dialog, or 0 if the dialog could not be made. find, replace and
// lineMode are read on entry and written back. The texts and direction change only when an
// accepting button closes the dialog, but lineMode toggles reach the caller even on Cancel.
int32_t FindReplaceDialog(std::string& find, std::string& replace, int32_t id, bool withReplace, bool& lineMode) {
  EnsureTemplates();
  TemplateDialogPtr dialog = GetNewDialog_TemplateDialog(id);
  if (dialog == nullptr) {
    OK_Alert(StrRef("Fatal Error: out of memory for Find dialog!"));
    return 0;
  }
  SetItemText_DialogUtils(dialog, kFindText, StrRef(find));
  SetRadioButton_DialogUtils(dialog, kBackward, !Forward_EditState);
  SetItemProc_DialogUtils(dialog, kAccept, OutlineButtonUPP_DialogUtils);
  SelectText_TemplateDialog(dialog, kFindText, 0, static_cast<int32_t>(find.size()));
  if (withReplace) {
    SetItemText_DialogUtils(dialog, kReplaceText, StrRef(replace));
  } else if (id == kFindDialog_EditMenus) {
    ShowLineMode(dialog, lineMode);
  }
  ShowDialog_TemplateDialog(dialog);
  // The text-edit scrap exchange brackets the modal loop, paired with FromTextEditScrap after
  // disposal.
  ToTextEditScrap_DialogUtils();
  int32_t item = 0;
  for (;;) {
    item = ModalDialog_TemplateDialog(dialog, FilterUPP_DialogUtils);
    if (item == kAccept || item == kReplaceAll || item == kFindOnly) {
      const std::string text = ItemText(dialog, kFindText);
      // In line mode, a text that is not a positive number beeps and is selected, and the dialog
      // stays open.
      if (lineMode && !IsPositiveWholeNumber(text)) {
        Beep_Alert();
        SelectText_TemplateDialog(dialog, kFindText, 0, static_cast<int32_t>(text.size()));
        continue;
      }
      const TemplateItem* backward = Item_TemplateDialog(dialog, kBackward);
      Forward_EditState = !(backward != nullptr && backward->value != 0);
      // Cut to 255 characters so the text fits the 256-character string buffers it is copied into.
      find = text.substr(0, 255);
      if (!lineMode && withReplace) replace = ItemText(dialog, kReplaceText).substr(0, 255);
      break;
    }
    // Cancel, or any item at or below 0, ends the loop without touching find or the direction.
    if (item == kCancel || item <= 0) break;
    if (item == kBackward) {
      const TemplateItem* backward = Item_TemplateDialog(dialog, kBackward);
      SetRadioButton_DialogUtils(dialog, kBackward, !(backward != nullptr && backward->value != 0));
    } else if (item == kLineMode && !withReplace) {
      lineMode = !lineMode;
      ShowLineMode(dialog, lineMode);
    }
  }
  DisposeDialog_TemplateDialog(dialog);
  FromTextEditScrap_DialogUtils();
  return item;
}

// Replaces the occurrence at the cursor and goes on to the next one, or
// first finds one. Backward, the next occurrence is always searched before
// the replacement, so a replacement that holds the search text is never
// looked at again and replace-all ends.
void ReplaceSame(bool all) {
  // The match is deleted from the cursor to column + length on the same line, so an occurrence is
  // taken as lying on one line.
  const int32_t length = Length_Strings(SearchString_EditState);
  if (!AtString_EditUtility(SearchString_EditState)) {
    // Not at an occurrence: find one first. A single replace stops there, and replace-all stops if
    // nothing was found.
    FindNext_EditKeys(1);
    if (!all || !AtString_EditUtility(SearchString_EditState)) return;
  }
  for (;;) {
    const int32_t line = CursorLine_EditState;
    const int32_t column = CursorColumn_EditState;
    Delete_EditDisplay(line, column + length);
    Paste_EditKeys(1);
    if (!Forward_EditState) MoveCursor_EditDisplay(line, column);
    bool more = Forward_EditState && AtString_EditUtility(SearchString_EditState);
    if (!more) {
      const int32_t fromLine = CursorLine_EditState;
      const int32_t fromColumn = CursorColumn_EditState;
      FindNext_EditKeys(1);
      // FindNext returns nothing, so a cursor that has not moved means no further occurrence.
      more = CursorLine_EditState != fromLine || CursorColumn_EditState != fromColumn;
    }
    if (!all || !more) return;
  }
}

}  // namespace

void SetUndoText_EditMenus(StrRef text) {
  Assign_Strings(UndoText_EditMenus, text);
  // Item 1 is Undo; the menu text is set only once the menu exists.
  if (EditMenu_ModMenus != 0) SetItemText_ModMenus(EditMenu_ModMenus, 1, text);
}

void CreateAndAppend_EditMenus() {
  CreateMenu_ModMenus(EditMenu_ModMenus, StrRef("Edit"));
  const char* entries[] = {"Undo",
                           "-",
                           "Cut",
                           "Copy",
                           "Paste",
                           "Clear",
                           "Select All",
                           "-",
                           "Find...",
                           "Find Same",
                           "Find Selection...",
                           "Replace...",
                           "Replace Same"};
  for (const char* text : entries) AppendItem_ModMenus(EditMenu_ModMenus, StrRef::FromC(text));
  // Items are numbered by position, counting the "-" separators as items 2 and 8.
  SetCommandKey_ModMenus(EditMenu_ModMenus, 1, 'Z');
  SetCommandKey_ModMenus(EditMenu_ModMenus, 3, 'X');
  SetCommandKey_ModMenus(EditMenu_ModMenus, 4, 'C');
  SetCommandKey_ModMenus(EditMenu_ModMenus, 5, 'V');
  CheckItem_ModMenus(EditMenu_ModMenus, 1, false);
  AppendMenu_ModMenus(EditMenu_ModMenus);
  const MenuProc_ModMenus procedures[] = {DoUndo_EditMenus,       nullptr,
                                          DoCut_EditMenus,        DoCopy_EditMenus,
                                          DoPaste_EditMenus,      DoClear_EditMenus,
                                          DoSelectAll_EditMenus,  nullptr,
                                          DoFind_EditMenus,       DoFindSame_EditMenus,
                                          DoFindSelect_EditMenus, DoReplace_EditMenus,
                                          DoReplaceSame_EditMenus};
  // Separators get no procedure.
  for (int32_t entry = 1; entry <= 13; ++entry) {
    if (procedures[entry - 1] != nullptr) SetItemProc_ModMenus(EditMenu_ModMenus, entry, procedures[entry - 1]);
  }
}

void DoUndo_EditMenus() {
  Record(kGold);
  Record(kEvCharacter, '!');
  Undo_EditKeys(1);
}

void DoCut_EditMenus() {
  if (Editting_LineEditor) {
    DoCut_LineEditor();
    return;
  }
  Record(kGold);
  Record(kEvCharacter, '@');
  CutToPaste_EditKeys(1);
}

void DoCopy_EditMenus() {
  if (Editting_LineEditor) {
    DoCopy_LineEditor();
    return;
  }
  Record(kGold);
  Record(kEvCharacter, '#');
  CopyToPaste_EditKeys(1);
}

void DoPaste_EditMenus() {
  if (Editting_LineEditor) {
    DoPaste_LineEditor();
    return;
  }
  // Paste works only when the front window is an editor terminal.
  if (OfWindow_ANSITerm(FrontWindow_Desktop()) == nullptr) return;
  Record(kGold);
  Record(kEvCharacter, '$');
  CutThenPaste_EditKeys(1);
}

void DoClear_EditMenus() {
  Record(kEvDelete);
  DeleteSelection_EditUndo();
}

void DoSelectAll_EditMenus() {
  // Replayed, these keys select the whole text as well: to the top, set the
  // mark, then to the bottom with shift so that the selection stays.
  Record(kEvHome);
  Record(kEvKeypadPoint);
  Record(kEvEnd, 0, kModShift);
  // The cursor is set to the end of the last line, and an empty text is treated as one line.
  const int32_t last = std::max(LineCount_EditUtility(), 1);
  SelectLine_EditState = 1;
  SelectColumn_EditState = 1;
  SelectActive_EditState = true;
  CursorLine_EditState = last;
  CursorColumn_EditState = static_cast<int32_t>(LineText_EditUtility(last).size()) + 1;
  NewDisplay_EditDisplay();
  Bottom_EditKeys(1);
}

void DoFind_EditMenus() {
  std::string find(StrRef(SearchString_EditState).view());
  std::string replace;
  bool lineMode = DoSearchLine_EditState;
  // Only the accepting button acts. The search string is stored even when empty, but an empty one
  // is not searched.
  if (FindReplaceDialog(find, replace, kFindDialog_EditMenus, false, lineMode) != kAccept) return;
  Assign_Strings(SearchString_EditState, StrRef(find));
  if (find.empty()) return;
  ConditionalReset();
  if (lineMode != DoSearchLine_EditState) {
    DoSearchLine_EditState = lineMode;
    // The mode change is recorded as its own character before the Find keys, so replay switches
    // mode too.
    Record(kEvCharacter, lineMode ? 29 : 28);
  }
  Record(kGold);
  Record(kEvKeypadDivide);
  // Recorded as GOLD, keypad divide, the text and Return, the keys that type the search at the
  // Find prompt.
  for (char c : find) Record(kEvCharacter, c);
  Record(kEvCharacter, '\r');
  FindNext_EditKeys(1);
}

void DoFindSame_EditMenus() {
  if (SearchString_EditState[0] == '\0') {
    Message_EditDisplay(StrRef("No search string"));
    return;
  }
  ConditionalReset();
  // Keypad divide without GOLD repeats the last search on replay.
  Record(kEvKeypadDivide);
  FindNext_EditKeys(1);
}

void DoFindSelect_EditMenus() {
  DirectionFromShift();
  Record(kGold);
  Record(kEvKeypadEquals);
  FindSelection_EditKeys(1);
}

void DoReplace_EditMenus() {
  DirectionFromShift();
  std::string replace;
  // The replacement field starts with the first line of the current paste buffer, if there is one.
  if (TextBuffer paste = GetPasteBuffer_ScrapUtil(); paste != nullptr && RecordCount_BufferText(paste) > 0) {
    char first[256];
    Get_BufferText(paste, 1, first);
    replace = StrRef(first).view();
  }
  std::string find(StrRef(SearchString_EditState).view());
  bool lineMode = false;
  const int32_t item = FindReplaceDialog(find, replace, kReplaceDialog_EditMenus, true, lineMode);
  if (item != kAccept && item != kReplaceAll && item != kFindOnly) return;
  Assign_Strings(SearchString_EditState, StrRef(find));
  ConditionalReset();
  DoSearchLine_EditState = false;
  // A buffer named Edit.Paste holding the single replacement line is handed to the scrap, so the
  // Paste inside ReplaceSame inserts it.
  TextBuffer paste = Create_Buffer(StrRef("Edit.Paste"), BufferOrganization::Text);
  if (paste == nullptr) return;
  Append_BufferText(paste, StrRef(replace));
  PutPasteBuffer_ScrapUtil();
  // Find Next only searches; Replace does one replacement and Replace All repeats until no
  // occurrence is left.
  if (item == kFindOnly) {
    FindNext_EditKeys(1);
  } else {
    ReplaceSame(item == kReplaceAll);
  }
}

void DoReplaceSame_EditMenus() {
  if (SearchString_EditState[0] == '\0') {
    Message_EditDisplay(StrRef("No search string"));
    return;
  }
  DirectionFromShift();
  ConditionalReset();
  Record(kGold);
  // Recorded as GOLD then Enter.
  Record(kEvEnter);
  ReplaceSame(false);
}

void ZoomIn_EditMenus() { ZoomBufferWindow_EditUtility(EditBuffer_EditState, false); }
void ZoomOut_EditMenus() { ZoomBufferWindow_EditUtility(EditBuffer_EditState, true); }
void DoPageSetup_EditMenus() { PageSetupDialog_Printer(); }
void DoPageMargins_EditMenus() { SetMargins_Printer(); }

void DoPrint_EditMenus() {
  if (!NewJob_Printer()) return;
  // Prints only when margins are already set or the margin dialog succeeds. A selection prints
  // just its range; otherwise the whole buffer is printed.
  if (MarginsSet_Printer || SetMargins_Printer()) {
    if (SelectActive_EditState) {
      int32_t sl, sc, el, ec;
      GetSelectRange_EditUtility(sl, sc, el, ec);
      PrintRange_Printer(EditBuffer_EditState, sl, sc, el, ec, Defaults_Printer.font, Defaults_Printer.size);
    } else {
      PrintBuffer_Printer(EditBuffer_EditState, Defaults_Printer.font, Defaults_Printer.size);
    }
  }
  // Once a job has started, it is closed whether or not anything was printed.
  CloseJob_Printer();
}
