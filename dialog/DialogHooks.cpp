/*
 * Keeps the one installed table of procedures that the dialog toolkit calls into higher modules.
 * Every slot starts at its entry in kDefaults. InstallHooks_ModDialog copies each given slot and
 * puts the default back for each null one, so callers of InstalledHooks_ModDialog can call any
 * slot without checking. Two defaults do real work: StoreValue takes an item's value snapshot, and
 * BasicPopup runs a plain pop-up menu for list items.
 */
#include "dialog/DialogHooks.h"

#include <cstring>
#include <string>

#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/Menus.h"

namespace {

// The platform menu a list item borrows while its pop-up is open.
constexpr int32_t kPopupMenuId = kMaxMenuId;

// Do-nothing defaults: no switch file exists, there is no Notebook, actions always execute,
// recording is off, and layouts are neither loaded nor stored.
bool NoTellTale(StrRef) { return false; }
TerminalHandle NoNotebook() { return nullptr; }
void NoNotebookEvent(EventCode&, uint8_t&, ModifierSet&) {}
void Nothing() {}
bool AlwaysExecute(StrRef, int32_t) { return true; }
bool NotRecording() { return false; }
void NoConfigure(DialogPtr, int32_t, Proc_ModDialog) {}
bool NoLayout(DialogPtr) { return false; }
bool NoStore(DialogPtr, StrRef) { return false; }
void NoWriteKey(EventCode, uint8_t, ModifierSet) {}

// The snapshot holds the item's address and its value by type.
void StoreValue(DialogPtr dialog, int32_t item, ItemValueRecord& value) {
  // The record is cleared first, so a missing dialog, a missing item or item 0 all leave an empty
  // snapshot, and fields of other value types stay zero.
  value = ItemValueRecord{};
  DialogItem* it = dialog ? Item_ModDialogUt(*dialog, item) : nullptr;
  if (!it || item < 1) return;
  Assign_Strings(value.DialogName, dialog->IdName);
  Assign_Strings(value.ItemName, it->Name);
  value.ItemIndex = item;
  value.ValueType = it->ValueType;
  // An item without a value reference stores only its names, index and type.
  if (!it->ValueRef) return;
  switch (it->ValueType) {
    case ItemValueType::Double:
    case ItemValueType::Single:
      value.Real = ReadValue_ModDialogTools(*it);
      break;
    case ItemValueType::Int32:
    case ItemValueType::Int16:
    case ItemValueType::Byte:
      // Integer types are read through ReadValue_ModDialogTools as a real number and truncated
      // back to int32.
      value.Integer = int32_t(ReadValue_ModDialogTools(*it));
      break;
    case ItemValueType::Set16:
      value.Set = *static_cast<const uint16_t*>(it->ValueRef);
      break;
    case ItemValueType::Boolean:
      value.Boolean = *static_cast<const uint8_t*>(it->ValueRef) != 0;
      break;
    case ItemValueType::String:
      // The string value is read with the item's Width as its length.
      Assign_Strings(value.Text, StrRef(static_cast<const char*>(it->ValueRef), it->Width));
      break;
  }
}

// A plain pop-up of the list's entries at the item, the present entry under
// the mouse; no choice leaves the value and still runs the action.
void BasicPopup(int32_t item) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = d ? Item_ModDialogUt(*d, item) : nullptr;
  if (!it || !it->Menu || !it->ValueRef) return;
  // A list's value is the zero-based index of its entry, held in one byte.
  uint8_t& value = *static_cast<uint8_t*>(it->ValueRef);
  // The shared pop-up menu id is cleared before it is rebuilt, so entries of an earlier pop-up do
  // not carry over.
  DisposeMenu_Menus(kPopupMenuId);
  NewMenu_Menus(kPopupMenuId, " ");
  for (int32_t e = 1; e <= it->EntryCount; ++e) {
    char text[kNameLength_ModDialog] = {};
    GetListText_ModDialogUt(*d, item, e, text);
    // A separator still takes its entry number e, which keeps menu positions equal to entry
    // numbers for the result check below.
    if (text[0] == '-') {
      AppendSeparator_Menus(kPopupMenuId);
      continue;
    }
    AppendItem_Menus(kPopupMenuId, StrRef(text).view().empty() ? std::string_view(" ") : StrRef(text).view());
    EnableItem_Menus(kPopupMenuId, e, ItemEnabled_ModDialogUt(*d, item, e));
  }
  // The mode reads "choosing" and the hook item is set only while the menu is tracked; both are
  // reset afterwards.
  ActiveSelectionMode_ModDialogTools = kSelectionChoosing;
  MenuHookItem_ModDialogTools = item;
  int32_t h = 0, v = 0;
  LocalToGlobal_ModDialogTools(d, it->Rect.left, it->Rect.top, h, v);
  // Passing value + 1 places the present entry under the mouse: value 2 shows entry 3 there.
  const int32_t result = PopUpMenuSelect_Menus(kPopupMenuId, v, h, value + 1);
  MenuHookItem_ModDialogTools = 0;
  DisposeMenu_Menus(kPopupMenuId);
  // The low 16 bits carry the chosen entry. Only an in-range, enabled entry is taken, so choosing
  // entry 4 sets the value to 3.
  const int32_t entry = result & 0xFFFF;
  if (result != 0 && entry >= 1 && entry <= it->EntryCount && ItemEnabled_ModDialogUt(*d, item, entry)) {
    value = uint8_t(entry - 1);
    ActiveSelectionMode_ModDialogTools = kSelectionFinal;
  } else {
    ActiveSelectionMode_ModDialogTools = kSelectionNoChoice;
  }
  // The action runs whether or not an entry was chosen, gated only by doExecute. The item is then
  // recorded and its value redrawn.
  if (InstalledHooks_ModDialog().doExecute(StrRef(d->IdName), item)) SafeExecution_ModDialogTools(item, it->ActionProc);
  RecordProc_ModDialogTools(d, item);
  DoUpdateItemValue_54(item, true);
}

// The initialisers follow the field order of Hooks_ModDialog, so a slot that moves in the struct
// must move here as well.
const Hooks_ModDialog kDefaults{NoTellTale,   NoNotebook,  NoNotebookEvent, Nothing,    Nothing,
                                Nothing,      AlwaysExecute, NotRecording,  Nothing,    StoreValue,
                                BasicPopup,   NoConfigure, NoLayout,        NoStore,    NoWriteKey,
                                Nothing,      Nothing,     Nothing};

Hooks_ModDialog gHooks = kDefaults;

// Stores given when it is non-null, else fallback.
template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given ? given : fallback;
}

}  // namespace

// Each of the eighteen slots is taken from h, or reset to its default when h leaves it null.
void InstallHooks_ModDialog(const Hooks_ModDialog& h) {
  Pick(gHooks.existsTellTaleFile, h.existsTellTaleFile, kDefaults.existsTellTaleFile);
  Pick(gHooks.notebookTerminal, h.notebookTerminal, kDefaults.notebookTerminal);
  Pick(gHooks.notebookProcessEvent, h.notebookProcessEvent, kDefaults.notebookProcessEvent);
  Pick(gHooks.notebookUpdate, h.notebookUpdate, kDefaults.notebookUpdate);
  Pick(gHooks.notebookDeactivate, h.notebookDeactivate, kDefaults.notebookDeactivate);
  Pick(gHooks.notebookClose, h.notebookClose, kDefaults.notebookClose);
  Pick(gHooks.doExecute, h.doExecute, kDefaults.doExecute);
  Pick(gHooks.recordingActive, h.recordingActive, kDefaults.recordingActive);
  Pick(gHooks.stopRecording, h.stopRecording, kDefaults.stopRecording);
  Pick(gHooks.storeItemValue, h.storeItemValue, kDefaults.storeItemValue);
  Pick(gHooks.popupMenu, h.popupMenu, kDefaults.popupMenu);
  Pick(gHooks.configureDialog, h.configureDialog, kDefaults.configureDialog);
  Pick(gHooks.loadLayout, h.loadLayout, kDefaults.loadLayout);
  Pick(gHooks.storeLayout, h.storeLayout, kDefaults.storeLayout);
  Pick(gHooks.writeKey, h.writeKey, kDefaults.writeKey);
  Pick(gHooks.initModules, h.initModules, kDefaults.initModules);
  Pick(gHooks.shutModules, h.shutModules, kDefaults.shutModules);
  Pick(gHooks.hideLogo, h.hideLogo, kDefaults.hideLogo);
}

const Hooks_ModDialog& InstalledHooks_ModDialog() { return gHooks; }
