// Recording: the gate, the hook the toolkit calls after each user action, and
// the writing of a record as its macro line.
#include "dialog/MacrosTools.h"

#include <algorithm>
#include <cstring>

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"

// SetRecordMode_MacrosTools sets this and installs or removes the record procedure to match it.
bool RecordingActive_MacrosTools = false;
// TRUE lets every action run while recording; FALSE lets only the stop item run.
bool ExecuteWhileRecord_MacrosTools = true;
bool PlaybackActive_MacrosTools = false;
// InitModule_MacrosTools sets the version and alignment column: 920 and 30 with combined names,
// else 900 and 19.
int32_t MacrosVersion_MacrosTools = 900;
int32_t DefMinChars_MacrosTools = 19;
LineFault_MacrosTools LastFault_MacrosTools = LineFault_MacrosTools::None;

namespace {

// Eight characters of the stop dialog's address plus a terminating zero; all zero while no
// recording runs.
char StopDialogID_8[9] = {};
int32_t StopItem_7 = 0;
NotifyProc_MacrosTools RecordNotifyProc_3 = NoNotify_MacrosTools;
Proc_ModDialog RecordUpdateProc_4 = NoProc_ModDialogUt;
Proc_ModDialog UpdateRelativeProc_5 = NoProc_ModDialogUt;
Proc_ModDialog BeforeRecordProc_2 = NoProc_ModDialogUt;

bool Recording() { return RecordingActive_MacrosTools; }

// The stop hook the toolkit calls: recording goes off and every procedure is reset to the
// do-nothing ones.
void StopRecording() {
  SetRecordMode_MacrosTools(false, NoNotify_MacrosTools, NoProc_ModDialogUt, NoProc_ModDialogUt, "", -1);
}

// The toolkit's hooks are one table that other modules fill too: only our
// three slots change.
void InstallGate() {
  Hooks_ModDialog hooks = InstalledHooks_ModDialog();
  hooks.doExecute = DoExecute_MacrosTools;
  hooks.recordingActive = Recording;
  hooks.stopRecording = StopRecording;
  InstallHooks_ModDialog(hooks);
}

bool IsList(const DialogItem& it) { return it.Kind == ItemKind::List || it.Kind == ItemKind::FramedList; }

// Items whose line carries a value; every other kind is written by name.
bool IsValueKind(ItemKind kind) {
  switch (kind) {
    case ItemKind::Switch:
    case ItemKind::RadioButton:
    case ItemKind::CheckBox:
    case ItemKind::MultiCheck:
    case ItemKind::Drag:
    case ItemKind::EditText:
    case ItemKind::List:
    case ItemKind::FramedList:
    case ItemKind::Pane:
      return true;
    default:
      return false;
  }
}

void AppendUnitWithoutBlank(StrRef unit, StrVar text) {
  // Units longer than the buffer are cut; one leading blank is dropped, so the unit directly
  // follows the number.
  char u[16] = {};
  Assign_Strings(u, unit);
  if (u[0] == ' ') DelString_Strings(u, 0, 1);
  Concat_Strings(text, u);
}

void AppendRealValue_30(double value, double factor, uint8_t format, int32_t digits, StrRef unit, StrVar text) {
  // Formats 0 and 1 write value times factor, rounded to an integer or fixed with width 12.
  // Formats 2 and 3 write the raw value without the factor. Any other format writes nothing, not
  // even the unit.
  switch (format) {
    case 0:
      Integer_Decode(Round_ModDialogTools(value * factor), text, digits);
      break;
    case 1:
      Fixed_Decode(value * factor, text, 12, digits);
      break;
    case 2:
      Scientific_Decode(value, text, digits);
      break;
    case 3:
      Engineering_Decode(value, text, digits);
      break;
    default:
      return;
  }
  AppendUnitWithoutBlank(unit, text);
}

// Double quotes, unless the text holds a double quote before any single one.
void AppendQuoted(StrRef value, StrVar text) {
  const std::string_view v = value.view();
  const std::size_t dq = v.find('"'), sq = v.find('\'');
  // E.g. say "x" has a double quote and no single one, so it is written 'say "x"'; in it's "x" the
  // single quote comes first, so it gets double quotes.
  const char quote = (dq != std::string_view::npos && (sq == std::string_view::npos || dq < sq)) ? '\'' : '"';
  const char q[2] = {quote, 0};
  Concat_Strings(text, q);
  Concat_Strings(text, value);
  Concat_Strings(text, q);
}

void AppendValue(DialogRecord& d, int32_t item, const DialogItem& it, const ItemValueRecord& r, StrVar text) {
  switch (it.ValueType) {
    case ItemValueType::Double:
    case ItemValueType::Single:
      AppendRealValue_30(r.Real, it.Factor, it.NumberFormat, it.Digits, it.Unit, text);
      break;
    case ItemValueType::Int32:
    case ItemValueType::Int16:
      Integer_Decode(r.Integer, text, 11);
      Concat_Strings(text, it.Unit);
      break;
    case ItemValueType::Set16:
      // The width is 11, or digits + 1 when more than 10 digits are asked for; a multi-check item
      // whose digits are not 1 also writes its integer after a comma.
      Set16_Decode(r.Set, text, it.Digits > 10 ? it.Digits + 1 : 11, it.Digits);
      if (it.Kind == ItemKind::MultiCheck && it.Digits != 1) {
        Concat_Strings(text, ", ");
        Integer_Decode(r.Integer, text, 0);
      }
      break;
    case ItemValueType::Boolean:
      Concat_Strings(text, StrRef::FromC(r.Boolean ? "  TRUE" : "  FALSE"));
      break;
    case ItemValueType::Byte:
      // A list writes its index in width 3, then its set in brackets when the item has aux
      // entries, then "; " and the entry text, read at index + 1; a negative index writes no entry
      // text.
      Integer_Decode(r.Integer, text, 3);
      if (IsList(it)) {
        if (it.AuxCount > 0) {
          Concat_Strings(text, "(");
          Cardinal_Decode(r.Set, text, 5);
          Concat_Strings(text, ")");
        }
        Concat_Strings(text, "; ");
        if (r.Integer >= 0) {
          char entry[kNameLength_ModDialog] = {};
          GetListText_ModDialogUt(d, item, r.Integer + 1, entry);
          Concat_Strings(text, entry);
        }
      }
      break;
    case ItemValueType::String:
      AppendQuoted(r.Text, text);
      break;
  }
}

bool AppendMacroItem_39(DialogRecord& d, const ItemValueRecord& r, StrVar text) {
  const DialogItem* it = Item_ModDialogUt(d, r.ItemIndex);
  // Missing, unnamed or unrecordable items, and closed dialogs, give no line and FALSE.
  if (!d.Open || !it || !it->Recordable || it->Name[0] == '\0') return false;
  Concat_Strings(text, it->Name);
  // Buttons and other kinds without a value are written by name only.
  if (IsValueKind(it->Kind)) {
    AlignText_MacrosTools(text, DefMinChars_MacrosTools);
    AppendValue(d, r.ItemIndex, *it, r, text);
  }
  return true;
}

void AppendMenuLine(const ItemValueRecord& r, StrVar text) {
  // Without combined names the line starts with "@", the menu name and the alignment; with them
  // the entry name alone addresses the entry.
  if (!CombinedNames_MacEnv) {
    Concat_Strings(text, "@  ");
    Concat_Strings(text, r.Text);
    AlignText_MacrosTools(text, DefMinChars_MacrosTools);
  }
  char entry[kNameLength_ModDialog] = {};
  // Menus are searched from handle 2 on; the first whose name matches r.Text gives the name of
  // entry r.Integer.
  for (MenuHandle menu = 2; menu <= kMaxMenus_ModMenus; ++menu) {
    char name[kNameLength_ModDialog] = {};
    GetMenuName_ModMenus(menu, name);
    if (name[0] == '\0' || !EqualCap_Strings(name, r.Text)) continue;
    GetItemName_ModMenus(menu, r.Integer, entry);
    break;
  }
  // An entry that is not found is written by its number; in combined-names mode the menu name goes
  // before it.
  if (entry[0] == '\0') {
    if (CombinedNames_MacEnv) {
      Concat_Strings(text, r.Text);
      AlignText_MacrosTools(text, DefMinChars_MacrosTools);
    }
    Integer_Decode(r.Integer, text, 11);
  } else if (CombinedNames_MacEnv) {
    Concat_Strings(text, entry);
  } else {
    Concat_Strings(text, "\"");
    Concat_Strings(text, entry);
    Concat_Strings(text, "\"");
  }
}

// The line of a record; found tells whether its dialog (or menu) was there.
bool BuildLine(const ItemValueRecord& r, StrVar text, bool& found) {
  Clear_Strings(text);
  Concat_Strings(text, "  ");
  found = false;
  // ItemIndex -2 marks a menu choice, which is always found and always gives a line.
  if (r.ItemIndex == -2) {
    found = true;
    AppendMenuLine(r, text);
    return true;
  }
  // Other indexes below 1 answer FALSE, with only the two leading blanks in text.
  if (r.ItemIndex <= 0) return false;
  DialogPtr d = nullptr;
  // A dialog that is not open clears the text and still answers TRUE, with found FALSE, so the
  // listers can tell this case apart.
  if (!IDtoDialog_MacrosTools(r.DialogName, d) || !d->Open) {
    Clear_Strings(text);
    return true;
  }
  found = true;
  // Only the older addressing puts the dialog's identifier before the item name.
  if (!CombinedNames_MacEnv) {
    Concat_Strings(text, d->IdName);
    Concat_Strings(text, "  ");
  }
  return AppendMacroItem_39(*d, r, text);
}

// The written name of a key code 3 to 47.
void AppendKeyName(EventCode code, StrVar text) {
  struct Named {
    EventCode code;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {3, "CursorUp"},  {4, "CursorDown"}, {5, "CursorLeft"}, {6, "CursorRight"},   {17, "Enter"},
      {18, "Numeric-"}, {19, "Numeric+"},  {20, "Numeric."},  {21, "NumericClear"}, {22, "Numeric="},
      {23, "Numeric/"}, {24, "Numeric*"},  {40, "HOME"},      {41, "END"},          {42, "PageUp"},
      {43, "PageDown"}, {44, "Help"},      {45, "Insert"},    {46, "DeleteLeft"},   {47, "DeleteRight"},
  };
  // Codes 7 to 16 give Numeric0 to Numeric9 and codes 25 to 39 give F1 to F15, e.g. 30 gives F6;
  // other codes come from the table, and a code that is in none of them writes nothing.
  if (code >= 7 && code <= 16) {
    Concat_Strings(text, "Numeric");
    Integer_Decode(code - 7, text, 0);
  } else if (code >= 25 && code <= 39) {
    Concat_Strings(text, "F");
    Integer_Decode(code - 24, text, 0);
  } else {
    for (const Named& n : kNames)
      if (n.code == code) Concat_Strings(text, StrRef::FromC(n.name));
  }
}

}  // namespace

// Resets the procedures and the stop address, clears the function-key slots, sets the version for
// the addressing mode and installs the gate.
void InitModule_MacrosTools() {
  RecordNotifyProc_3 = NoNotify_MacrosTools;
  RecordUpdateProc_4 = NoProc_ModDialogUt;
  UpdateRelativeProc_5 = NoProc_ModDialogUt;
  BeforeRecordProc_2 = NoProc_ModDialogUt;
  PlaybackActive_MacrosTools = false;
  ExecuteWhileRecord_MacrosTools = true;
  StopItem_7 = 0;
  std::memset(StopDialogID_8, 0, sizeof StopDialogID_8);
  std::fill(std::begin(TempFKeys_6), std::end(TempFKeys_6), 0);
  MacrosVersion_MacrosTools = CombinedNames_MacEnv ? 920 : 900;
  DefMinChars_MacrosTools = CombinedNames_MacEnv ? 30 : 19;
  RecordingActive_MacrosTools = false;
  InstallGate();
}

void SetRecordMode_MacrosTools(bool on, NotifyProc_MacrosTools notify, Proc_ModDialog update, Proc_ModDialog relative,
                               StrRef stopDialog, int32_t stopItem) {
  RecordingActive_MacrosTools = on;
  // Recording cannot start during playback: playback is aborted and recording forced off. With on
  // TRUE, neither branch below then runs, so the procedures stay as they were.
  if (PlaybackActive_MacrosTools) {
    AbortExecution_MacrosTools();
    RecordingActive_MacrosTools = false;
  } else {
    // Entering or leaving record mode outside playback clears the toolkit's relative-change flags.
    RelativeChange_ModDialogTools = false;
    WasRelativeChange_ModDialogTools = false;
  }
  // Installs or removes the record procedure once the flag is final.
  SetExecuteMode_MacrosTools();
  if (RecordingActive_MacrosTools) {
    // A longer address is cut to 8 characters; it then names no dialog at
    // all, so that another dialog whose address is the cut text cannot stop.
    std::memset(StopDialogID_8, 0, sizeof StopDialogID_8);
    std::memcpy(StopDialogID_8, stopDialog.chars, std::size_t(std::clamp(stopDialog.length(), 0, 8)));
    StopItem_7 = stopDialog.length() <= 8 ? stopItem : 0;
    // Null procedures fall back to the do-nothing ones, so the calls below need no checks.
    RecordNotifyProc_3 = notify ? notify : NoNotify_MacrosTools;
    RecordUpdateProc_4 = update ? update : NoProc_ModDialogUt;
    UpdateRelativeProc_5 = relative ? relative : NoProc_ModDialogUt;
    // Both new procedures are called once, right after they are installed.
    RecordUpdateProc_4();
    UpdateRelativeProc_5();
  } else if (!on) {
    // The old procedures are called once more before the reset, when the flag is already FALSE.
    RecordUpdateProc_4();
    UpdateRelativeProc_5();
    std::memset(StopDialogID_8, 0, sizeof StopDialogID_8);
    StopItem_7 = 0;
    RecordNotifyProc_3 = NoNotify_MacrosTools;
    RecordUpdateProc_4 = NoProc_ModDialogUt;
    UpdateRelativeProc_5 = NoProc_ModDialogUt;
  }
}

void SetExecuteMode_MacrosTools() {
  // The before-record procedure runs on every mode change, before the record procedure is swapped.
  BeforeRecordProc_2();
  RecordProc_ModDialogTools = RecordingActive_MacrosTools ? RecordMacro_50 : NoRecordProc_ModDialogUt;
}

void SetBeforeRecordProc_MacrosTools(Proc_ModDialog proc) { BeforeRecordProc_2 = proc ? proc : NoProc_ModDialogUt; }

bool DoExecute_MacrosTools(StrRef address, int32_t item) {
  // Nothing is held back while not recording, while actions may run during recording, or for menu
  // choices (item -2) and other indexes below 1.
  if (!RecordingActive_MacrosTools || ExecuteWhileRecord_MacrosTools || item <= 0) return true;
  // Only addresses of at most 8 characters can equal the stop dialog's.
  return item == StopItem_7 && address.length() <= 8 && StrRef(StopDialogID_8).view() == address.view();
}

void RecordMacro_50(DialogPtr dialog, int32_t item) {
  if (!dialog) return;
  // A menu record needs a selected menu and entry; an item record needs an index from 1 to
  // ItemCount; anything else records nothing.
  if (item == -2) {
    if (SelectedMenu_ModMenus < 1 || SelectedItem_ModMenus < 1) return;
  } else if (item < 1 || item > dialog->ItemCount) {
    return;
  }
  ItemValueRecord record;
  StoreItemValue_ModDialog(dialog, item, record, true);
  // The notify procedure gets every stored record before the gate is asked; its answer is not used
  // here.
  RecordNotifyProc_3(record);
  // An item whose action ran keeps its new value, so that the window shows
  // what the program now works with; only a change held back by the gate is
  // taken back.
  if (item > 0 && !DoExecute_MacrosTools(dialog->IdName, item)) RestoreLastValue_ModDialog(dialog);
}

bool NoNotify_MacrosTools(const ItemValueRecord&) { return false; }

void ResetRelativeItem_MacrosTools() { UpdateRelativeProc_5(); }

bool MacroItemToText_MacrosTools(const ItemValueRecord& record, StrVar text) {
  bool found = false;
  return BuildLine(record, text, found);
}

bool ListPlayback_MacrosTools(const ItemValueRecord& record) {
  char line[80] = {};
  bool found = false;
  BuildLine(record, line, found);
  // Records whose dialog is not open write nothing and answer FALSE.
  if (!found) return false;
  WriteLine_TermIO(line);
  return true;
}

bool ListMacroItem_MacrosTools(const ItemValueRecord& record) {
  char line[80] = {};
  const bool answer = MacroItemToText_MacrosTools(record, line);
  // Writes whatever BuildLine left unless it is empty, and passes its answer on.
  if (line[0] != '\0') WriteLine_TermIO(line);
  return answer;
}

void AppendKey_MacrosTools(EventCode code, uint8_t character, ModifierSet modifiers, bool anyCase, bool frontOnly,
                           bool quoted, StrVar text) {
  // Any-case keys are written with capital letters, e.g. a as A.
  if (anyCase && character >= 'a' && character <= 'z') character = uint8_t(character - 32);
  if (code >= 3 && code <= 47) {
    AppendKeyName(code, text);
  } else if (code == 2) {
    char one[4] = {};
    if (character == 0) return;
    if (character == 13) {
      Concat_Strings(text, "RETURN");
    } else if (character == 27) {
      Concat_Strings(text, "ESC");
    } else if (character == 32) {
      Concat_Strings(text, "SPACE");
    } else if (character >= 28) {
      one[0] = char(character);
      if (quoted) {
        Concat_Strings(text, "\"");
        Concat_Strings(text, one);
        Concat_Strings(text, "\"");
      } else {
        Concat_Strings(text, "Char ");
        Concat_Strings(text, one);
      }
    } else {
      // Lower control characters are written as a caret and a letter: character 1 becomes "^A"
      // when quoted, "Char A" otherwise.
      one[0] = char(character + 64);
      Concat_Strings(text, StrRef::FromC(quoted ? "\"^" : "Char "));
      Concat_Strings(text, one);
      if (quoted) Concat_Strings(text, "\"");
    }
  } else {
    // Any other code writes nothing.
    return;
  }
  // An any-case key writes " any" instead of modifiers; modifier bits 0 to 4 add command, shift,
  // caps, option and control, in that order.
  if (anyCase) {
    Concat_Strings(text, " any");
  } else {
    static const char* const kWords[] = {" command", " shift", " caps", " option", " control"};
    for (int32_t bit = 0; bit < 5; ++bit)
      if (modifiers & (1u << bit)) Concat_Strings(text, StrRef::FromC(kWords[bit]));
  }
  // Without frontOnly the key text ends in " back".
  if (!frontOnly) Concat_Strings(text, " back");
}

void AlignText_MacrosTools(StrVar text, int32_t column) {
  int32_t n = text.length();
  const int32_t last = text.high;  // the NUL needs the last element
  // At least two blanks are added, then more up to the column, but never past high - 1. E.g. with
  // column 19, a text of length 5 grows to 19 and one of length 20 grows to 22.
  for (int32_t blanks = 0; n < last && (blanks < 2 || n < column); ++blanks) text[n++] = ' ';
  if (n <= text.high) text[n] = '\0';
}
