// Event processing of ModDialog: what each event means for a dialog, mouse
// selection of items, the command-key search over all open dialogs, the tab
// order of text fields, and bringing dialogs to the front and closing them.
#include <cctype>
#include <vector>

#include "dialog/DialogHooks.h"
#include "editor/ANSIEvents.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogMouse.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/Desktop.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

namespace {

// A dialog counts as open only if it exists and its Open flag is set.
bool IsOpen(DialogPtr d) { return d && d->Open; }

// The window an event was found in. The terminal layer names it for window
// events only; for mouse events its found window stands in.
int32_t EventWindow(EventCode code) {
  // Mouse events use the window found under the mouse; all other events use the active window.
  if (code >= kEvMouseDown && code <= kEvDrag) return FoundWindow_ANSIEvents;
  return ActiveWindow_ANSITerm();
}

bool InRect(const Rect16& r, Point p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

// 1000 ms give 60 ticks, 50 ms give 3.
uint32_t TicksOfMillis(int64_t millis) { return uint32_t(millis * 60 / 1000); }

void RedrawItem(DialogPtr d, int32_t item) {
  if (IsVisible_ModDialog(d, item)) DoUpdateItemValue_54(item, true);
}

bool MouseSelection_75(DialogPtr d, ModifierSet modifiers, bool configuration, bool isDouble,
                       Proc_ModDialog updateOther) {
  if (AbortAction_ModDialog) return false;
  bool move = false, configure = false, moveGroup = false, pick = false, hidden = false;
  // In configuration mode Option moves, Command configures, both move a group, and Command with
  // Shift also reaches hidden items.
  if (configuration) {
    move = (modifiers & kModOption) != 0;
    configure = (modifiers & kModCommand) != 0;
    moveGroup = move && configure;
    pick = move || configure;
    hidden = configure && (modifiers & kModShift) != 0;
  }
  if (pick && !d->Configurable) return false;
  const EventPoint where = theEvent_MacEnv.where;
  // The bounds are in global coordinates, so the test comes before the conversion to local ones.
  if (where.h < d->Bounds.left || where.h >= d->Bounds.right || where.v < d->Bounds.top ||
      where.v >= d->Bounds.bottom)
    return false;
  Point point{where.h, where.v};
  if (Port* port = PortOf_Graphics(d->Window)) GlobalToLocal_Painter(*port, point);

  int32_t hit = 0;
  // Normally the lowest-numbered item under the mouse wins; group moves and hidden picks search
  // from the highest number down. Picking ignores the enabled state.
  const bool downwards = moveGroup || hidden;
  for (int32_t k = 1; k <= d->ItemCount && hit == 0; ++k) {
    const int32_t i = downwards ? d->ItemCount + 1 - k : k;
    const DialogItem& it = *d->Items[i];
    if ((IsVisible_ModDialog(d, i) || hidden) && (IsEnabled_50(d, i) || pick) && InRect(it.Rect, point)) hit = i;
  }
  if (hit == 0) return false;
  if (move) {
    DragItem_70(hit, point, moveGroup);
    return true;
  }
  DialogItem& it = *d->Items[hit];
  // The mouse location is read before tracking, and the action needs that point inside the item.
  int32_t h = 0, v = 0;
  GetMouseLocation_ModDialogMouse(h, v);
  const Point before{h, v};
  if (it.ValueRef && TrackControl_74(hit, pick) && InRect(it.Rect, before)) {
    if (configure) {
      SetInverted_56(hit, false);
      InstalledHooks_ModDialog().configureDialog(d, hit, updateOther);
    } else if (d->Handlers.CheckItemProc(hit)) {
      if (it.Inverted) {
        it.Inverted = false;
        RedrawItem(d, hit);
      }
    } else if (it.Executable) {
      // Double clicks and Control or Shift clicks execute in quick mode.
      const bool quick = isDouble || (modifiers & (kModControl | kModShift)) != 0;
      if (!ExecuteItem_71(hit, isDouble ? kEvDoubleClick : kEvMouseDown, 0, modifiers, quick, true, point) &&
          d->Open && it.Inverted) {
        it.Inverted = false;
        RedrawItem(d, hit);
      }
    }
  }
  // TRUE whenever an item was hit, even if nothing was executed.
  return true;
}

bool CommandCharMatches_52(const DialogItem& it, EventCode storedCode, char storedChar, uint8_t character,
                           ModifierSet modifiers) {
  // With any case, a non-character key matches without a modifier check, and a typed character
  // matches when its upper case equals the stored one: stored 'S' matches 's' with Option.
  if (it.KeyAnyCase) {
    if (storedCode != kEvCharacter) return true;
    if (uint8_t(storedChar) == uint8_t(std::toupper(character))) return true;
  }
  // Otherwise the five low modifier bits must be equal.
  if (((it.KeyModifiers ^ modifiers) & 31) != 0) return false;
  return storedCode != kEvCharacter || uint8_t(storedChar) == character;
}

// Steps a list item with two command keys to its next or previous enabled
// entry; TRUE when it is at the end and nothing is to be executed.
bool StepList(DialogPtr d, int32_t item, EventCode code, uint8_t character) {
  DialogItem& it = *d->Items[item];
  uint8_t& value = *static_cast<uint8_t*>(it.ValueRef);
  // The first key steps forward and the second back; the value is a 0-based index while
  // ItemEnabled_ModDialogUt takes 1-based entries.
  const bool next = code == it.KeyCode && character == uint8_t(it.KeyChar);
  int32_t v = value;
  bool atEnd = false;
  if (next) {
    v = value + 1;
    // One disabled entry is skipped: with 5 entries, value 2 and entry 4 disabled, the value
    // becomes 4; two disabled entries in a row count as the end.
    if (!ItemEnabled_ModDialogUt(*d, item, v + 1)) ++v;
    atEnd = v >= it.EntryCount;
  } else {
    v = value - 1;
    if (!ItemEnabled_ModDialogUt(*d, item, v + 1)) --v;
    atEnd = v < 0;
  }
  if (!atEnd) {
    if (ItemEnabled_ModDialogUt(*d, item, v + 1))
      value = uint8_t(v);
    else
      atEnd = true;
  }
  return atEnd;
}

bool ScanForCommandChar_76(EventCode code, uint8_t character, ModifierSet modifiers) {
  DialogPtr d = DialogPtr_ModDialog;
  int32_t item = 0;
  // Searches from LastKeyItem downwards, so the highest-numbered matching item wins.
  for (int32_t i = d->LastKeyItem; i >= 1 && item == 0; --i)
    if (CommandKeyMatches_ModDialog(d, i, code, character, modifiers)) item = i;
  if (item == 0) return false;
  DialogItem& it = *d->Items[item];
  // A front-only key in a dialog behind returns FALSE, so the other dialogs are still searched.
  if (it.KeyFrontOnly && !d->InFront) return false;
  if (d->Handlers.CheckItemProc(item)) return false;
  // A failed audit consumes the key without executing it.
  if (!AuditBeforeProc_ModDialogTools(d, item)) return true;
  bool result = true;
  auto execute = [&] { return ExecuteItem_71(item, code, character, modifiers, false, false, Point{0, 0}); };
  switch (it.Kind) {
    case ItemKind::Button:
    case ItemKind::Switch:
      // A button or switch is highlighted before its action runs.
      SetInverted_56(item, true);
      result = execute();
      break;
    case ItemKind::MultiCheck:
      // A multi-check consumes the key and returns before the after-audit.
      return true;
    case ItemKind::Drag:
    case ItemKind::EditText:
      EditText_ModDialog(item);
      break;
    case ItemKind::List:
      if (it.SecondKeyCode >= 2 && it.ValueRef) {
        // A list at its end consumes the key and executes nothing.
        if (!StepList(d, item, code, character)) result = execute();
        break;
      }
      result = execute();
      break;
    default:
      result = execute();
      break;
  }
  AuditAfterProc_ModDialogTools(d, item);
  return result;
}

void ScanForNextEditItem_77(DialogPtr d) {
  // Cycles from EditItem+1 and wraps past 0: with 5 items and EditItem 4 it visits 5, 1, 2, 3 and
  // 4, so a lone field executes itself again.
  const int32_t start = d->EditItem;
  int32_t i = start;
  do {
    i = (i + 1) % (d->ItemCount + 1);
    if (i == 0) continue;
    const ItemKind k = d->Items[i]->Kind;
    if ((k != ItemKind::Drag && k != ItemKind::EditText) || !IsExecutable_51(d, i)) continue;
    if (d->Handlers.CheckItemProc(i)) return;
    // The first executable text field found is executed in quick mode, unless CheckItemProc claims
    // it.
    ExecuteItem_71(i, 0, 0, 0, true, true, Point{0, 0});
    return;
  } while (i != start);
}

void SendBehind_80(DialogPtr a, DialogPtr b) {
  if (!IsOpen(a) || !IsOpen(b)) return;
  // The desktop only sends a window behind all others; bringing the windows
  // behind b forward again leaves a directly behind b.
  std::vector<int32_t> behind;
  // Collects the visible windows behind b, front to back, leaving a out.
  bool past = false;
  for (int32_t w = NextWindow_Desktop(0); w != 0; w = NextWindow_Desktop(w)) {
    if (past && w != a->MacWindow && IsVisible_Desktop(w)) behind.push_back(w);
    if (w == b->MacWindow) past = true;
  }
  SendBehind_Desktop(a->MacWindow);
  // With the order X, b, Y, Z, a goes to the back and then Y and Z follow it, giving X, b, a, Y,
  // Z.
  for (int32_t w : behind) SendBehind_Desktop(w);
}

bool ToFront_79(DialogPtr d, bool unpack) {
  if (!IsOpen(d)) return true;
  if (unpack) Unpack_ModDialog(d);
  DialogPtr front = nullptr;
  // A visible front-only dialog keeps the front, and d is placed directly behind it unless d is
  // that dialog or front-only itself.
  if (FrontDialog_ModDialog(front) && front->Visible && front->FrontOnly && front != d && !d->FrontOnly) {
    Show_ModDialog(d);
    SendBehind_80(d, front);
  } else {
    BringToFront_ModWindow(d->Window);
  }
  if (!d->Packed) UpdateWindowPosition_ModDialogUt(d);
  d->InFront = IsInFront_ModWindow(d->Window);
  d->Visible = true;
  d->ContentsShown = !d->Packed;
  d->Done = false;
  LastSelectedItem_ModDialog = 0;
  return true;
}

bool DoCloseWindow_78(DialogPtr d) {
  // HideProc may refuse the close; then the dialog keeps its state and FALSE is returned.
  if (!d->Handlers.HideProc(0)) return false;
  d->InFront = d->Activated = false;
  d->Handlers.DeactivateProc();
  RecordProc_ModDialogTools(d, 0);
  return true;
}

}  // namespace

bool IsExecutable_51(DialogPtr dialog, int32_t item) {
  DialogItem* it = dialog ? Item_ModDialogUt(*dialog, item) : nullptr;
  // Item 0 never executes, and hidden or disabled items do not execute either.
  return it && item >= 1 && it->Executable && IsEnabled_50(dialog, item) && it->Visible;
}

bool CommandKeyMatches_ModDialog(DialogPtr dialog, int32_t item, EventCode code, uint8_t character,
                                 ModifierSet modifiers) {
  if (!IsOpen(dialog) || item < 1 || item > dialog->ItemCount) return false;
  const DialogItem& it = *dialog->Items[item];
  // Key codes below 2 count as no key; lists also try their second key.
  bool matches = it.KeyCode >= 2 && code == it.KeyCode &&
                 CommandCharMatches_52(it, it.KeyCode, it.KeyChar, character, modifiers);
  if (!matches && it.Kind == ItemKind::List && it.SecondKeyCode >= 2 && code == it.SecondKeyCode)
    matches = CommandCharMatches_52(it, it.SecondKeyCode, it.SecondKeyChar, character, modifiers);
  return matches && IsExecutable_51(dialog, item);
}

bool Process_ModDialog(DialogPtr dialog, EventCode code, uint8_t character, ModifierSet modifiers,
                       Proc_ModDialog updateOther) {
  if (!IsOpen(dialog)) return false;
  GraphicsPortState port;
  // When the port cannot be set it is still ended, and the event stays unprocessed.
  if (!SetPort_Graphics(dialog->Window, port)) {
    EndPort_Graphics(dialog->Window, port);
    return false;
  }
  // Helpers such as ScanForCommandChar_76 work on DialogPtr_ModDialog, so it must point at this
  // dialog before any of them runs.
  DialogPtr_ModDialog = dialog;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveModifiers_ModDialogTools = modifiers;
  ActiveSelectionMode_ModDialogTools = kSelectionNone;
  LastSelectionMode_ModDialog = kSelectionNone;
  ConversionOK_ModDialogTools = true;
  // After termination every dialog ends as done and cancelled.
  if (Terminated_MacEnv) {
    dialog->Done = dialog->Cancelled = true;
    EndPort_Graphics(dialog->Window, port);
    return false;
  }
  // At mode 2 or above, Caps Lock selects mode 3, in which mouse clicks configure, as mode 1 does.
  if (ConfigMode_ModDialogTools >= 2) ConfigMode_ModDialogTools = (modifiers & kModCapsLock) ? 3 : 2;
  const bool own = EventWindow(code) == dialog->MacWindow;
  bool processed = false;
  bool offered = false;
  switch (code) {
    case kEvNone:
    case kEvConsumed:
      break;
    case kEvCharacter:
      // Tab without modifiers moves to the next text field; any other character is offered to the
      // command-key search.
      if (character == 9 && (modifiers & 31) == 0) {
        ScanForNextEditItem_77(dialog);
        processed = true;
      } else {
        offered = true;
      }
      break;
    case kEvEnter: {
      const int32_t e = dialog->EditItem;
      if (e >= 1 && e <= dialog->ItemCount && IsExecutable_51(dialog, e) &&
          AuditBeforeProc_ModDialogTools(dialog, e)) {
        ActiveItem_ModDialogTools = e;
        EditText_ModDialog(e);
        AuditAfterProc_ModDialogTools(dialog, e);
        ActiveItem_ModDialogTools = 0;
        processed = true;
      }
      break;
    }
    case kEvHelp:
      processed = SafeHelpProc_ModDialogTools(dialog->Handlers.CheckItemProc, 0);
      break;
    case kEvMouseDown:
      if (own) {
        const uint32_t when = TicksOfMillis(theEvent_MacEnv.when);
        // MouseDoubleTime_2 holds the deadline set by the previous click: a click at tick 600 with
        // 30 double-click ticks sets 630, so a click at 620 counts as double.
        const bool isDouble = when <= MouseDoubleTime_2;
        MouseDoubleTime_2 = when + uint32_t(DoubleClickTicks_Events());
        processed = MouseSelection_75(dialog, modifiers, ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3,
                                      isDouble, updateOther);
      }
      break;
    case kEvDoubleClick:
      processed = MouseSelection_75(dialog, modifiers, false, true, updateOther);
      break;
    case kEvTripleClick:
    case kEvDrag:
      break;
    case kEvDeactivate:
      if (own) {
        if (dialog->ContentsShown) ResizeIcon_ModDialogTools(dialog, 0, false);
        if (!gInBackground_MacEnv) {
          if (dialog->Activated) {
            dialog->Activated = false;
            dialog->Handlers.DeactivateProc();
          }
          dialog->InFront = false;
        }
        processed = true;
      }
      break;
    case kEvActivate:
      if (own) {
        Unpack_ModDialog(dialog);
        if (dialog->ContentsShown) ResizeIcon_ModDialogTools(dialog, 0, false);
        if (!dialog->Activated) {
          dialog->Handlers.ActivateProc();
          dialog->Activated = true;
        }
        dialog->InFront = true;
        processed = true;
      }
      break;
    case kEvUpdate:
      if (own)
        Update_ModDialog(dialog);
      else if (updateOther)
        updateOther();
      processed = true;
      break;
    case kEvFrontClick:
      if (own) {
        ToFront_79(dialog, false);
        Unpack_ModDialog(dialog);
        ResizeIcon_ModDialogTools(dialog, 0, true);
        dialog->Handlers.ActivateProc();
        dialog->InFront = dialog->Activated = true;
        processed = true;
      }
      break;
    case kEvMoved:
      if (own) {
        UpdateWindowPosition_ModDialogUt(dialog);
        processed = true;
      }
      break;
    case kEvCollapsed:
      offered = true;
      break;
    case kEvResized:
      if (own) {
        UpdateWindowPosition_ModDialogUt(dialog);
        dialog->Handlers.ResizeProc(0);
        processed = true;
      }
      break;
    case kEvShown:
      Show_ModDialog(dialog);
      processed = true;
      break;
    case kEvClose:
      if (EventWindow(code) == DialogPtr_ModDialog->MacWindow) processed = DoCloseWindow_78(DialogPtr_ModDialog);
      break;
    case kEvMenu:
      RecordProc_ModDialogTools(DialogPtr_ModDialog, -2);
      break;
    case kEvSuspendResume:
      if (!dialog->Packed) ResizeIcon_ModDialogTools(dialog, 0, character != 0);
      processed = true;
      break;
    default:
      offered = true;
      break;
  }
  // The port is ended only if the event left the dialog open.
  if (dialog->Open) EndPort_Graphics(dialog->Window, port);

  if (offered && dialog->ScanCommandKeys && dialog->Open) {
    processed = ScanForCommandChar_76(code, character, modifiers);
    // This dialog is searched first, then every other open dialog, each with its own port and as
    // the current dialog; next is read again afterwards, since the list may change while the
    // dialog stays open.
    for (DialogPtr other = RootDialog_ModDialogTools.Next; other && !processed;) {
      DialogPtr next = other->Next;
      if (other != dialog) {
        GraphicsPortState otherPort;
        if (other->Open && SetPort_Graphics(other->Window, otherPort)) {
          DialogPtr_ModDialog = other;
          processed = ScanForCommandChar_76(code, character, modifiers);
          if (other->Open) {
            next = other->Next;
            EndPort_Graphics(other->Window, otherPort);
          }
        }
      }
      other = next;
    }
    DialogPtr_ModDialog = dialog;
    if (!processed) {
      ActiveKey_ModDialogTools = code;
      ActiveChar_ModDialogTools = char(character);
      ActiveModifiers_ModDialogTools = modifiers;
      // An unclaimed key is recorded as item -1 while the active key holds it.
      RecordProc_ModDialogTools(dialog, -1);
      ActiveKey_ModDialogTools = 0;
    }
  }
  // Every dialog gets its conditional update after each event, processed or not.
  ForAllDo_ModDialogTools(ConditionalUpdate_ModDialogTools);
  return processed;
}

uint8_t GetSelectionMode_ModDialog() { return ActiveSelectionMode_ModDialogTools; }

int32_t GetActiveItem_ModDialog(DialogPtr dialog) {
  // The active item is reported only for the dialog being processed.
  return dialog == DialogPtr_ModDialog ? ActiveItem_ModDialogTools : 0;
}

void GetActiveKey_ModDialog(EventCode& code, uint8_t& character, ModifierSet& modifiers) {
  code = ActiveKey_ModDialogTools;
  character = uint8_t(ActiveChar_ModDialogTools);
  modifiers = ActiveModifiers_ModDialogTools;
}

bool SelectingFromList_ModDialog() {
  DialogPtr d = DialogPtr_ModDialog;
  if (ActiveSelectionMode_ModDialogTools != kSelectionChoosing || !IsOpen(d)) return false;
  DialogItem* it = Item_ModDialogUt(*d, ActiveItem_ModDialogTools);
  return it && ActiveItem_ModDialogTools >= 1 && it->Kind == ItemKind::List;
}

ModifierSet KeyDown_ModDialog() { return KeyDown_ANSITerm(); }

void Execute_ModDialog(DialogPtr dialog, int32_t item) {
  // Saves and restores all active globals, so an action run from inside another action leaves the
  // outer one's state intact.
  if (!IsOpen(dialog) || item < 1 || item > dialog->ItemCount) return;
  DialogPtr savedDialog = DialogPtr_ModDialog;
  const int32_t savedItem = ActiveItem_ModDialogTools;
  const uint8_t savedModifiers = ActiveModifiers_ModDialogTools;
  const char savedChar = ActiveChar_ModDialogTools;
  const uint8_t savedKey = ActiveKey_ModDialogTools;
  const uint8_t savedMode = ActiveSelectionMode_ModDialogTools;
  DialogPtr_ModDialog = dialog;
  ActiveItem_ModDialogTools = item;
  ActiveModifiers_ModDialogTools = 0;
  ActiveChar_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = kSelectionFinal;
  SafeExecution_ModDialogTools(item, dialog->Items[item]->ActionProc);
  DialogPtr_ModDialog = savedDialog;
  ActiveItem_ModDialogTools = savedItem;
  ActiveModifiers_ModDialogTools = savedModifiers;
  ActiveChar_ModDialogTools = savedChar;
  ActiveKey_ModDialogTools = savedKey;
  ActiveSelectionMode_ModDialogTools = savedMode;
}

void ForOneDo_ModDialog(DialogPtr dialog, int32_t item, void (*proc)(int32_t item, bool flag), bool flag) {
  if (!IsOpen(dialog) || item < 1 || item > dialog->ItemCount) return;
  DialogState state;
  if (GetState_ModDialogTools(state, dialog)) proc(item, flag);
  ResetState_ModDialogTools(state);
}

void ForAllDo_ModDialog(DialogPtr dialog, void (*proc)(int32_t item, bool flag), bool flag) {
  if (!IsOpen(dialog)) return;
  DialogState state;
  if (GetState_ModDialogTools(state, dialog))
    for (int32_t i = dialog->ItemCount; i >= 1 && dialog->Open; --i) proc(i, flag);
  ResetState_ModDialogTools(state);
}

bool FrontDialog_ModDialog(DialogPtr& dialog) {
  dialog = MacWindowToDialogPtr_ModDialogTools(FrontWindow_Desktop());
  return IsOpen(dialog);
}

bool IsFrontOnly_ModDialog() {
  DialogPtr d = nullptr;
  return FrontDialog_ModDialog(d) && d->FrontOnly;
}

bool BringToFront_ModDialog(DialogPtr dialog) { return ToFront_79(dialog, true); }

void Show_ModDialog(DialogPtr dialog) {
  if (!dialog) return;
  // A closed dialog is only marked hidden; its window is not touched.
  if (!dialog->Open) {
    dialog->Visible = dialog->ContentsShown = false;
    return;
  }
  dialog->Visible = true;
  dialog->ContentsShown = !dialog->Packed;
  Show_ModWindow(dialog->Window);
}

bool Close_ModDialog(DialogPtr dialog) { return IsOpen(dialog) && DoCloseWindow_78(dialog); }
