/*
 * Runs a list item's pop-up menu on a borrowed platform menu and keeps the dialog working while
 * the menu is open. PopupMenu_ModDialogPopup builds the menu from the item's entries, marks the
 * current value and check marks, and installs a highlight hook so that each entry the pointer
 * reaches is previewed through PopupMenuEventHandler_4. The open and close procedures installed at
 * start-up put in a tracking-idle timer that calls the user event filter while any menu is
 * tracked. gHot, the timer state and MenuHookItem_ModDialogTools are shared by these paths and are
 * reset when the menu closes.
 */
#include "dialog/ModDialogPopup.h"

#include <string_view>

#include "base/Strings.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/Desktop.h"
#include "platform/Menus.h"
#include "shell/Graphics.h"
#include "shell/ModMenus.h"

namespace {

constexpr int64_t kFirstTick = 100;  // ms after the menu opened
constexpr int64_t kNextTick = 50;

int32_t gHot = -1;  // the entry last previewed; -1 while no pop-up is open
// TRUE while TrackingIdle stands in for gOuterIdle.
bool gTimer = false;
int64_t gNextTick = 0;
IdleProc_Desktop gOuterIdle = nullptr;  // the tracking idle the timer stands in for
// Keeps a filter call from re-entering MyEventTimerProc_8 when it lets the tracking loop idle
// again.
bool InTimerProc_5 = false;

// Asks the installed hooks whether this item of this dialog may run; each action call in this file
// passes through it first.
bool Gate(DialogPtr d, int32_t item) { return InstalledHooks_ModDialog().doExecute(StrRef(d->IdName), item); }

// Hands the global event filter an empty event (code, character and modifiers all 0) while menu
// tracking holds the event loop.
void CallUserFilter(DialogPtr d) {
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  GlobalEventFilter_ModDialog(d->Terminal, d, code, character, modifiers, false);
}

// The preview of the entry the highlight moved to.
void CallPopupLoopProc_3(int32_t entry) {
  DialogPtr d = DialogPtr_ModDialog;
  const int32_t item = MenuHookItem_ModDialogTools;
  DialogItem* it = d && d->Open ? Item_ModDialogUt(*d, item) : nullptr;
  if (!it || !it->Menu) return;
  // Entry 0 or one past the list previews nothing, but the loop procedure below still runs.
  if (entry >= 1 && entry <= it->EntryCount) {
    // The entry as listed, without the unit the menu shows behind it.
    char text[kNameLength_ModDialog] = {};
    GetListText_ModDialogUt(*d, item, entry, text);
    const int32_t unit = StrRef(it->Unit).length();
    const int32_t length = StrRef(text).length();
    // Example: unit " mV" (3 characters) and text "10 mV" (5) match in the last 3 characters, so
    // the text is cut to "10".
    if (unit > 0 && length >= unit && StrRef(text).view().substr(std::size_t(length - unit)) == StrRef(it->Unit).view())
      text[length - unit] = '\0';
    Assign_Strings(it->Text, text);
    // Disabled, empty and separator ('-') entries only change the shown text; an enabled entry
    // sets the byte value to its zero-based index and runs the action, so the action sees the
    // previewed value.
    if (ItemEnabled_ModDialogUt(*d, item, entry) && text[0] != '\0' && text[0] != '-' && it->ValueRef) {
      *static_cast<uint8_t*>(it->ValueRef) = uint8_t(entry - 1);
      Concat_Strings(it->Text, it->Unit);
      if (Gate(d, item)) SafeExecution_ModDialogTools(item, it->ActionProc);
    }
  }
  if (it->LoopProc) it->LoopProc(item);
}

void PopupMenuEventHandler_4(int32_t entry) {
  // Ignored while a menu command runs, when no dialog is current, or when no pop-up item is
  // recorded.
  if (ExecutingMenuProc_ModMenus() || !DialogPtr_ModDialog || MenuHookItem_ModDialogTools <= 0) return;
  DialogPtr d = DialogPtr_ModDialog;
  DialogState state;
  // GetState makes the dialog current with its port set; ResetState puts back the globals the
  // preview changed.
  if (!GetState_ModDialogTools(state, d)) return;
  CallPopupLoopProc_3(entry);
  CallUserFilter(d);
  // Redraws each dialog whose Changed flag the preview or the filter set.
  ForAllDo_ModDialogTools(ConditionalUpdate_ModDialogTools);
  ResetState_ModDialogTools(state);
}

void MyEventTimerProc_8() {
  if (InTimerProc_5 || ExecutingMenuProc_ModMenus() || !DialogPtr_ModDialog) return;
  DialogPtr d = DialogPtr_ModDialog;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  InTimerProc_5 = true;
  CallUserFilter(d);
  ResetState_ModDialogTools(state);
  InTimerProc_5 = false;
}

// The platform tells whenever the pointer moves to another entry. Leaving
// the entries previews nothing: the value last previewed stays shown until
// the pointer reaches another entry or the menu closes.
void HighlightMoved(int32_t menu, int32_t entry) {
  // gHot is -1 outside PopupMenu_ModDialogPopup, so reports for other menus or after closing are
  // dropped; entry 0 means the pointer left the entries.
  if (menu != kPopupMenuId_ModDialogPopup || gHot < 0 || entry == 0 || entry == gHot) return;
  gHot = entry;
  PopupMenuEventHandler_4(entry);
}

// The platform calls this whenever its menu tracking waits: the event-loop
// timer of the open menu, a pull-down of the menu bar as much as a pop-up.
void TrackingIdle() {
  if (gTimer && Now_Desktop() >= gNextTick) {
    // A timer keeps its beat however late the tracking loop woke; after a
    // long filter call it starts a new one instead of catching up.
    gNextTick += kNextTick;
    if (gNextTick <= Now_Desktop()) gNextTick = Now_Desktop() + kNextTick;
    MyEventTimerProc_8();
  }
}

void InstallPopupMenuEventTimer_5() {
  // The outer idle is saved only on the first install, so a second open while the timer runs does
  // not save TrackingIdle as the outer one.
  if (!gTimer) gOuterIdle = TrackingIdle_Desktop();
  gTimer = true;
  gNextTick = Now_Desktop() + kFirstTick;
  InstallTrackingIdle_Desktop(TrackingIdle);
}

// Closing any menu puts the outer tracking idle back.
void MenuClosed() { RemoveEventLoopTimer_6(); }

void BuildMenu(DialogRecord& d, int32_t item, const DialogItem& it) {
  // The same menu id serves every pop-up, so any menu left under it is disposed first.
  DisposeMenu_Menus(kPopupMenuId_ModDialogPopup);
  NewMenu_Menus(kPopupMenuId_ModDialogPopup, " ");
  for (int32_t e = 1; e <= it.EntryCount; ++e) {
    char text[kNameLength_ModDialog] = {};
    GetListText_ModDialogUt(d, item, e, text);
    if (text[0] == '-') {
      AppendSeparator_Menus(kPopupMenuId_ModDialogPopup);
      continue;
    }
    // An empty text is shown as a single space.
    AppendItem_Menus(kPopupMenuId_ModDialogPopup, text[0] == '\0' ? std::string_view(" ") : StrRef(text).view());
    EnableItem_Menus(kPopupMenuId_ModDialogPopup, e, ItemEnabled_ModDialogUt(d, item, e));
  }
}

}  // namespace

void InitModule_ModDialogPopup() {
  MenuHookItem_ModDialogTools = 0;
  // Stops any timer left running and restores the outer idle.
  RemoveEventLoopTimer_6();
  gHot = -1;
  InstallOpenCloseProcs_Menus({InstallPopupMenuEventTimer_5, MenuClosed});
}

int32_t RemoveEventLoopTimer_6() {
  if (gTimer) InstallTrackingIdle_Desktop(gOuterIdle);
  gOuterIdle = nullptr;
  gTimer = false;
  gNextTick = 0;
  InTimerProc_5 = false;
  return 0;
}

void MarkMenuItems_9(int32_t item, int32_t value, bool on) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = d ? Item_ModDialogUt(*d, item) : nullptr;
  if (!it || !Exists_Menus(kPopupMenuId_ModDialogPopup)) return;
  // Without check-mark entries (AuxCount <= 0) the current value's entry is marked; with them,
  // only a value from MarkStart up to just before the check-mark entries is.
  if (it->AuxCount <= 0 || (value >= it->MarkStart && value + 1 < it->AuxCount))
    if (value + 1 >= 1 && value + 1 <= it->EntryCount) CheckItem_Menus(kPopupMenuId_ModDialogPopup, value + 1, on);
  if (it->AuxCount <= 0) return;
  // Check marks come from AuxRef when it is set, else from AuxValue.
  const uint16_t set = it->AuxRef ? *it->AuxRef : it->AuxValue;
  // Bit i marks entry AuxCount+i, for at most 16 bits and never past the last entry; example:
  // AuxCount 5 and EntryCount 8 give entries 5 to 8 for bits 0 to 3.
  for (int32_t i = 0; i < 16 && it->AuxCount + i <= it->EntryCount; ++i)
    CheckItem_Menus(kPopupMenuId_ModDialogPopup, it->AuxCount + i, on && ((set >> i) & 1u) != 0);
}

void PopupMenu_ModDialogPopup(int32_t item) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = d && d->Open ? Item_ModDialogUt(*d, item) : nullptr;
  if (!it || !it->Menu) return;
  ActiveSelectionMode_ModDialogTools = kSelectionChoosing;
  d->InFront = FrontWindow_Desktop() == d->MacWindow;
  // Only a mouse press on a front window with a value opens the menu; otherwise the action just
  // runs in final selection mode.
  const bool mouse = ActiveKey_ModDialogTools == kEvMouseDown || ActiveKey_ModDialogTools == kEvDoubleClick;
  Port* port = PortOf_Graphics(d->Window);
  if (!d->InFront || !mouse || !it->ValueRef) {
    ActiveSelectionMode_ModDialogTools = kSelectionFinal;
    if (Gate(d, item)) SafeExecution_ModDialogTools(item, it->ActionProc);
  } else {
    uint8_t& value = *static_cast<uint8_t*>(it->ValueRef);
    uint16_t* marks = it->AuxRef ? it->AuxRef : &it->AuxValue;
    if (port) EraseRect_Painter(*port, ToRect_ModDialogTools(it->Rect));
    BuildMenu(*d, item, *it);
    // EntryCount is set to the count the platform menu reports after building.
    it->EntryCount = int16_t(CountItems_Menus(kPopupMenuId_ModDialogPopup));
    MenuHookItem_ModDialogTools = item;
    const uint8_t oldValue = value;
    const uint16_t oldSet = *marks;
    MarkMenuItems_9(item, oldValue, true);
    int32_t h = 0, v = 0;
    LocalToGlobal_ModDialogTools(d, it->Rect.left, it->Rect.top + it->TextBase - 12, h, v);
    // gHot 0 lets HighlightMoved act for this menu only while it is tracked; the previous
    // highlight hook is put back right after.
    gHot = 0;
    const HighlightNotify_Menus outer = HighlightProc_Menus();
    InstallHighlightProc_Menus(HighlightMoved);
    // The current entry (value+1) is placed under the mouse.
    const int32_t result = PopUpMenuSelect_Menus(kPopupMenuId_ModDialogPopup, v, h, oldValue + 1);
    InstallHighlightProc_Menus(outer);
    gHot = -1;
    // The entry is the remainder of the result by 65536; a result of 0 or below means no choice.
    const int32_t entry = result > 0 ? result % 65536 : 0;
    MarkMenuItems_9(item, oldValue, false);
    RemoveEventLoopTimer_6();
    DisposeMenu_Menus(kPopupMenuId_ModDialogPopup);
    MenuHookItem_ModDialogTools = 0;
    bool changed = false;
    // No choice restores the value and the check marks that previews may have changed.
    if (entry < 1 || entry > it->EntryCount) {
      ActiveSelectionMode_ModDialogTools = kSelectionNoChoice;
      value = oldValue;
      if (it->AuxCount > 0) *marks = oldSet;
    } else {
      ActiveSelectionMode_ModDialogTools = kSelectionFinal;
      value = uint8_t(entry - 1);
      changed = value != oldValue;
      // An entry at or past AuxCount toggles check bit entry-AuxCount and keeps the old value;
      // example: AuxCount 5 and entry 7 toggle bit 2.
      const int32_t bit = entry - it->AuxCount;
      if (it->AuxCount > 0 && bit >= 0 && bit <= 15) {
        *marks = uint16_t(oldSet ^ (1u << bit));
        value = oldValue;
        changed = *marks != oldSet;
      }
    }
    GetPopupText_ModDialogIcons(item);
    // The action runs after a real change, for action-only items, or when nothing was chosen, so a
    // cancelled menu runs it once more with the restored value.
    if (Gate(d, item) && (changed || it->ActionOnly || ActiveSelectionMode_ModDialogTools == kSelectionNoChoice))
      SafeExecution_ModDialogTools(item, it->ActionProc);
  }
  // Recording and redraw happen on both paths, menu or no menu.
  RecordProc_ModDialogTools(d, item);
  if (port) {
    EraseRect_Painter(*port, ToRect_ModDialogTools(it->Rect));
    if (it->SecondProc) it->SecondProc();
    if (it->DrawProc) it->DrawProc(item);
  }
}
