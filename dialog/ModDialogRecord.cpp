/*
 * Fills item-value records from an open dialog and plays them back. StoreItemValue_ModDialogTools
 * takes the active key globals and the item's value, or its difference to the dialog's LastValue
 * when a relative change was flagged, and PlaybackItem_ModDialog dispatches on ItemIndex to a menu
 * choice, an unprocessed key or an item. Item playback passes the same guards, audit hooks,
 * execution gate and redraw as user input and sets the active-key globals while the action runs.
 * RelativeChange_ModDialogTools is moved into WasRelativeChange_ModDialogTools and cleared after a
 * store or a playback.
 */
#include "dialog/ModDialogRecord.h"

#include <algorithm>
#include <cstring>

#include "base/LongMath.h"
#include "base/Strings.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"

namespace {

bool IsOpen(DialogPtr d) { return d && d->Open && d->Items; }

bool IsList(const DialogItem& it) { return it.Kind == ItemKind::List || it.Kind == ItemKind::FramedList; }

// Moves the relative flag set by the current input to WasRelativeChange, which store and playback
// read, and clears the source.
void HandOverRelative() {
  WasRelativeChange_ModDialogTools = RelativeChange_ModDialogTools;
  RelativeChange_ModDialogTools = false;
}

// Example: width 40 and name length 64 give at most 39 characters.
int32_t StringLimit(const DialogItem& it) { return std::min<int32_t>(it.Width, kNameLength_ModDialog) - 1; }

// Copies at most limit characters (a negative limit counts as 0) and at most targetSize-1,
// zero-filling the target first so the result stays terminated.
void CopyLimited(const char* source, int32_t sourceHigh, char* target, int32_t targetSize, int32_t limit) {
  const int32_t n = std::min(StrRef(source, sourceHigh).length(), std::max(limit, 0));
  std::memset(target, 0, std::size_t(targetSize));
  std::memcpy(target, source, std::size_t(std::min(n, targetSize - 1)));
}

uint16_t* MarksOf(DialogItem& it) { return it.AuxRef; }

// The lowest bit in which two sets differ, 16 when none does.
int32_t LowestDifference(uint16_t a, uint16_t b) {
  // Example: 0b0110 and 0b0010 first differ in bit 2.
  for (int32_t i = 0; i < 16; ++i)
    if (((a ^ b) >> i) & 1u) return i;
  return 16;
}

void StoreValue(DialogPtr d, DialogItem& it, ItemValueRecord& r, bool relative) {
  const ItemValueRecord& ref = d->LastValue;
  switch (it.ValueType) {
    case ItemValueType::Double:
    case ItemValueType::Single:
      // A relative real holds the change since LastValue: value 2.5 with LastValue 1.0 stores 1.5.
      r.Real = ReadValue_ModDialogTools(it) - (relative ? ref.Real : 0.0);
      break;
    case ItemValueType::Int32:
    case ItemValueType::Int16:
      r.Integer = int32_t(ReadValue_ModDialogTools(it)) - (relative ? ref.Integer : 0);
      break;
    case ItemValueType::Set16: {
      const uint16_t set = *static_cast<const uint16_t*>(it.ValueRef);
      if (!relative) {
        r.Set = set;
        // An absolute set record also keeps the box last clicked.
        r.Integer = it.LastBox;
      } else {
        const int32_t bit = LowestDifference(set, ref.Set);
        r.Integer = bit;
        r.Boolean = bit < 16 && ((set >> bit) & 1u) != 0;
      }
      break;
    }
    case ItemValueType::Boolean:
      r.Boolean = *static_cast<const uint8_t*>(it.ValueRef) != 0;
      break;
    case ItemValueType::Byte: {
      const uint8_t value = *static_cast<const uint8_t*>(it.ValueRef);
      // A relative byte difference is narrowed to 16 bits: value 3 against reference 5 gives -2.
      r.Integer = relative ? int32_t(int16_t(value - ref.Integer)) : value;
      // For a list, a relative record keeps only the check marks set since LastValue.
      if (IsList(it) && MarksOf(it)) r.Set = relative ? uint16_t(*MarksOf(it) & ~ref.Set) : *MarksOf(it);
      break;
    }
    case ItemValueType::String:
      CopyLimited(static_cast<const char*>(it.ValueRef), StringLimit(it), r.Text, int32_t(sizeof r.Text),
                  StringLimit(it));
      break;
  }
}

// A real that is no number passes the limit check untouched (NaN compares
// false with both limits), so on an item with limits a played value that is
// no number is refused, as typed text is: a macro line must not put NaN into
// a holding potential. Undo (no execution) gives back whatever was there.
bool RefusedReal(const DialogItem& it, const ItemValueRecord& r, bool relative) {
  if (it.ValueType != ItemValueType::Double && it.ValueType != ItemValueType::Single) return false;
  // Equal limits mean the item has none, so no-number values pass there.
  if (it.Min == it.Max) return false;
  return !IsValidNumber_LongMath(relative ? ReadValue_ModDialogTools(it) + r.Real : r.Real);
}

// Sets the item's value from the record; a disabled list entry leaves it.
void ApplyValue(DialogPtr d, int32_t item, DialogItem& it, const ItemValueRecord& r, bool relative) {
  switch (it.ValueType) {
    case ItemValueType::Double:
    case ItemValueType::Single:
      WriteValue_ModDialogTools(it, relative ? ReadValue_ModDialogTools(it) + r.Real : r.Real);
      break;
    case ItemValueType::Int32:
    case ItemValueType::Int16:
      WriteValue_ModDialogTools(it, relative ? ReadValue_ModDialogTools(it) + r.Integer : r.Integer);
      break;
    case ItemValueType::Set16: {
      uint16_t& set = *static_cast<uint16_t*>(it.ValueRef);
      if (!relative) {
        set = r.Set;
      } else if (r.Integer >= 0 && r.Integer < 16) {
        const uint16_t bit = uint16_t(1u << r.Integer);
        set = r.Boolean ? uint16_t(set | bit) : uint16_t(set & ~bit);
      }
      it.LastBox = int16_t(r.Integer);
      break;
    }
    case ItemValueType::Boolean:
      *static_cast<uint8_t*>(it.ValueRef) = (r.Boolean != RelativeChange_ModDialogTools) ? 1 : 0;
      break;
    case ItemValueType::Byte: {
      uint8_t& value = *static_cast<uint8_t*>(it.ValueRef);
      if (IsList(it)) {
        const int32_t count = it.EntryCount;
        // A list without entries keeps its value.
        if (count < 1) break;
        int32_t v = r.Integer;
        if (relative) {
          // Relative steps are clamped to the entries, then moved one further past a disabled
          // entry in the direction of the step; example: value 2, step +1 and index 3 disabled end
          // at index 4 when that index exists.
          v = std::clamp(value + r.Integer, 0, count - 1);
          if (r.Integer >= 1 && v + 1 < count && !ItemEnabled_ModDialogUt(*d, item, v + 1)) ++v;
          if (r.Integer < 0 && v > 0 && !ItemEnabled_ModDialogUt(*d, item, v + 1)) --v;
        }
        // A target that is out of range or still disabled leaves value and marks untouched.
        if (v < 0 || v >= count || !ItemEnabled_ModDialogUt(*d, item, v + 1)) break;
        value = uint8_t(v);
        // Relative marks are only added, never cleared.
        if (MarksOf(it)) *MarksOf(it) = relative ? uint16_t(*MarksOf(it) | r.Set) : r.Set;
      } else {
        // A byte stays a byte: relative changes end at 0 and at 255.
        value = uint8_t(std::clamp(relative ? value + r.Integer : r.Integer, 0, 255));
      }
      break;
    }
    case ItemValueType::String:
      CopyLimited(r.Text, int32_t(sizeof r.Text) - 1, static_cast<char*>(it.ValueRef), StringLimit(it) + 1,
                  StringLimit(it));
      break;
  }
}

void PlaybackMenu(const ItemValueRecord& r, bool execute) {
  if (r.Text[0] == '\0') return;
  // Menus from handle 2 up are compared by name through EqualCap_Strings; the first match is used
  // and the search ends.
  for (MenuHandle menu = 2; menu <= kMaxMenus_ModMenus; ++menu) {
    char name[kNameLength_ModDialog] = {};
    GetMenuName_ModMenus(menu, name);
    if (name[0] == '\0' || !EqualCap_Strings(name, StrRef(r.Text))) continue;
    // A key-assignment record only sets the entry's command key and never executes.
    if (r.KeyAssignment)
      SetCommandKey_ModMenus(menu, r.Integer, char(r.Character));
    else if (execute)
      ExecuteMenuProc_ModMenus(menu, r.Integer);
    return;
  }
}

void PlaybackItem(DialogPtr d, int32_t item, const ItemValueRecord& r, bool execute) {
  DialogItem& it = *d->Items[item];
  if (r.KeyAssignment) {
    if (IsList(it) && r.SecondKey) {
      // A list's second key is stored in upper case when the item accepts any case and the key is
      // a lower-case letter.
      const bool capital = it.KeyAnyCase && r.Code == kEvCharacter && r.Character >= 'a' && r.Character <= 'z';
      it.SecondKeyChar = char(capital ? r.Character - 32 : r.Character);
      it.SecondKeyCode = r.Code;
    } else {
      SetCommandKey_ModDialogUt(*d, item, r.Code, char(r.Character), r.Modifiers, r.AnyCase, r.FrontOnly);
    }
    return;
  }
  // Nothing changes when the item can't run, the dialog's check procedure refuses it, or the
  // before-audit says no.
  if (!IsExecutable_51(d, item) || d->Handlers.CheckItemProc(item) || !AuditBeforeProc_ModDialogTools(d, item)) return;
  // The no-number refusal applies only when executing; undo restores whatever was there.
  if (!it.ValueRef || (execute && RefusedReal(it, r, WasRelativeChange_ModDialogTools))) return;
  ApplyValue(d, item, it, r, WasRelativeChange_ModDialogTools);
  CheckOneValue_ModDialogUt(*d, item);
  if (!execute) HandOverRelative();
  ActiveItem_ModDialogTools = item;
  ActiveKey_ModDialogTools = r.Code;
  ActiveChar_ModDialogTools = char(r.Character);
  ActiveModifiers_ModDialogTools = r.Modifiers;
  ActiveSelectionMode_ModDialogTools = kSelectionFinal;
  if (execute && InstalledHooks_ModDialog().doExecute(StrRef(d->IdName), item)) {
    // Visible buttons and switches are drawn inverted while their action runs; Inverted is cleared
    // afterwards either way.
    if (it.Visible && (it.Kind == ItemKind::Button || it.Kind == ItemKind::Switch)) SetInverted_56(item, true);
    SafeExecution_ModDialogTools(item, it.ActionProc);
  }
  it.Inverted = false;
  // The item is redrawn with its new value whether or not the action ran.
  DoUpdateItemValue_54(item, true);
  AuditAfterProc_ModDialogTools(d, item);
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = kSelectionNone;
}

}  // namespace

void StoreItemValue_ModDialogTools(DialogPtr dialog, int32_t item, ItemValueRecord& r, bool relativeAllowed) {
  // The record starts blank with index -1 and the current key globals, so a closed dialog yields a
  // key-stroke record.
  r = ItemValueRecord{};
  r.ItemIndex = -1;
  r.Code = ActiveKey_ModDialogTools;
  r.Character = uint8_t(ActiveChar_ModDialogTools);
  r.Modifiers = ActiveModifiers_ModDialogTools;
  if (!IsOpen(dialog)) return;
  // CombinedNames_MacEnv picks the shown name over the id name.
  Assign_Strings(r.DialogName, CombinedNames_MacEnv ? StrRef(dialog->Name) : StrRef(dialog->IdName));
  r.ItemIndex = item;
  const bool relative = relativeAllowed && WasRelativeChange_ModDialogTools;
  // Key-stroke and menu records return before the relative flag is handed over.
  if (item == -1) return;
  if (item == -2) {
    Assign_Strings(r.DialogName, "@");
    r.MenuNumber = SelectedMenu_ModMenus;
    r.Integer = SelectedItem_ModMenus;
    GetMenuName_ModMenus(SelectedMenu_ModMenus, r.Text);
    return;
  }
  // Any other index out of range becomes 0, which Playback_ModDialog takes as the end of a list.
  if (item < -2 || item > dialog->ItemCount) {
    r.ItemIndex = 0;
    return;
  }
  DialogItem& it = *dialog->Items[item];
  Assign_Strings(r.ItemName, it.Name);
  r.ValueType = it.ValueType;
  // Front-only stays FALSE: a snapshot is a value, and only key lines set it.
  r.AnyCase = it.KeyAnyCase;
  if (it.ValueRef) StoreValue(dialog, it, r, relative);
  // A snapshot (relativeAllowed FALSE) leaves the flag for the next store.
  if (relativeAllowed) HandOverRelative();
}

void StoreItemValue_ModDialog(DialogPtr dialog, int32_t item, ItemValueRecord& record, bool relativeAllowed) {
  StoreItemValue_ModDialogTools(dialog, item, record, relativeAllowed);
}

void SnapshotHook_ModDialogRecord(DialogPtr dialog, int32_t item, ItemValueRecord& record) {
  StoreItemValue_ModDialogTools(dialog, item, record, false);
}

void PlaybackItem_ModDialog(DialogPtr dialog, const ItemValueRecord& record, bool execute) {
  if (!IsOpen(dialog)) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, dialog)) return;
  if (record.ItemIndex == -2) {
    PlaybackMenu(record, execute);
  } else if (record.ItemIndex == -1) {
    if (execute) {
      EventCode code = record.Code;
      uint8_t character = record.Character;
      ModifierSet modifiers = record.Modifiers;
      // The key goes to the dialog's not-processed handler through local copies of the record's
      // fields.
      dialog->Handlers.EventNotProcessedProc(code, character, modifiers);
    }
  } else if (record.ItemIndex >= 1 && record.ItemIndex <= dialog->ItemCount) {
    PlaybackItem(dialog, record.ItemIndex, record, execute);
  }
  // The flag is handed over after every playback, menus and key strokes included.
  HandOverRelative();
  ResetState_ModDialogTools(state);
}

void Playback_ModDialog(DialogPtr dialog, const ItemValueRecord* records, int32_t lastIndex) {
  // Stops at lastIndex or at the first record with index 0, whichever comes first.
  for (int32_t i = 0; i <= lastIndex && records[i].ItemIndex != 0; ++i) PlaybackItem_ModDialog(dialog, records[i], true);
}

void RestoreLastValue_ModDialog(DialogPtr dialog) {
  if (!dialog) return;
  ConversionOK_ModDialogTools = true;
  // The snapshot always holds the value itself, never a difference.
  WasRelativeChange_ModDialogTools = false;
  // LastValue is played from a copy, without execution.
  const ItemValueRecord last = dialog->LastValue;
  PlaybackItem_ModDialog(dialog, last, false);
}
