// Life cycle of dialog windows: opening, closing, packing, positions,
// titles, broadcasts, panes and the toolkit's start-up.
#include "dialog/ModDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"
#include "shell/Mouse.h"

// The root record is the list head; the current dialog falls back to it whenever no open dialog is
// available.
DialogPtr DialogPtr_ModDialog = &RootDialog_ModDialogTools;
bool WriteAllDialogs_ModDialog = false;
bool AbortAction_ModDialog = false;
uint8_t LastSelectionMode_ModDialog = 0;
int32_t LastSelectedItem_ModDialog = 0;
uint32_t MouseDoubleTime_2 = 0;
char DiaFilesPath_IODialog[256] = {};

namespace {

// Initialize_ModDialog treats the returned value 8 as a resizable window; window kinds 1, 2 and 3
// get other values.
int32_t DefProcOf(uint8_t windowKind) {
  if (windowKind == 1 || windowKind == 2) return 4;
  if (windowKind == 3) return 1;
  return 8;
}

bool IsOpen(DialogPtr d) { return d && d->Open; }

void WriteNumber(int32_t n) {
  char text[16] = {};
  Integer_Decode(n, text, 0);
  WriteString_TermIO(text);
}

// Line spacing is recomputed from the font size instead of being scaled. BoxPitch is truncated
// while the other offsets are rounded. A pane's PageRect is scaled only when it has height.
void ScaleItem(DialogItem& it, double f) {
  ScaleRect_ModDialogTools(it.Rect, f);
  it.LineSpacing = int16_t(DefaultLineSpacing_ModDialogUt(it.Size));
  it.TextBase = int16_t(Round_ModDialogTools(it.TextBase * f));
  it.TextLeft = int16_t(Round_ModDialogTools(it.TextLeft * f));
  if (it.Kind == ItemKind::Pane && it.PageRect.top != it.PageRect.bottom) ScaleRect_ModDialogTools(it.PageRect, f);
  if (it.Kind == ItemKind::CheckBox || it.Kind == ItemKind::MultiCheck) {
    ScaleRect_ModDialogTools(it.BoxRect, f);
    it.BoxPitch = int16_t(std::trunc(it.BoxPitch * f));
    it.LabelOffset = int16_t(Round_ModDialogTools(it.LabelOffset * f));
  }
}

// Safe on a record that is not linked, because both neighbours are checked and then cleared.
void Unlink(DialogRecord& d) {
  if (d.Prev) d.Prev->Next = d.Next;
  if (d.Next) d.Next->Prev = d.Prev;
  d.Prev = d.Next = nullptr;
}

// Inserts right after the root, so the newest dialog is the first one visited by broadcasts and
// name checks.
void LinkAtHead(DialogRecord& d) {
  DialogRecord& root = RootDialog_ModDialogTools;
  d.Next = root.Next;
  d.Prev = &root;
  if (root.Next) root.Next->Prev = &d;
  root.Next = &d;
}

// Releases what an opening made so far; the record is cleared.
void Release(DialogRecord& d) {
  // Items run from 1 to ItemCount, and each checks whether Items exists. Item 0 is the window's
  // own entry and owns no offscreen windows or lists.
  for (int32_t i = d.ItemCount; i >= 1 && d.Items; --i) {
    DialogItem* it = d.Items[i];
    if (!it) continue;
    if (it->Kind == ItemKind::Offscreen || it->Kind == ItemKind::GWindow) {
      if (it->OffscreenWindow) RemoveWindow_Graphics(it->OffscreenWindow);
      if (it->DrawWindow) RemoveWindow_Graphics(it->DrawWindow);
    }
    if (it->Kind == ItemKind::List || it->Kind == ItemKind::FramedList) DisposeList_ModDialogUt(d, i);
  }
  if (d.Terminal) Close_ANSITerm(d.Terminal);
  d.Terminal = nullptr;
  if (d.Window) Remove_ModWindow(d.Window);
  if (d.ItemBuffer) {
    // Pointers are cleared from 0 to ItemCount before the buffer that holds them is deleted.
    for (int32_t i = 0; i <= d.ItemCount && d.Items; ++i) d.Items[i] = nullptr;
    Delete_Buffer(d.ItemBuffer);
    d.Items = nullptr;
  }
  ClearRecord_ModDialogUt(d);
  DialogPtr first = RootDialog_ModDialogTools.Next;
  // Shutdown unlinks before releasing, so first never names the dialog being released. The current
  // dialog moves to the newest open one, or to the root.
  if (DialogPtr_ModDialog == &d || !IsOpen(DialogPtr_ModDialog)) DialogPtr_ModDialog = first ? first : &RootDialog_ModDialogTools;
}

}  // namespace

// Resets every module global and default handler, and clears the root record. Tell-tale files can
// then switch on combined names and the writing of all dialogs.
void InitModule_ModDialog() {
  WriteAllDialogs_ModDialog = false;
  AbortAction_ModDialog = false;
  DialogPtr_ModDialog = &RootDialog_ModDialogTools;
  MouseDoubleTime_2 = 0;
  MenuHookItem_ModDialogTools = 0;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveChar_ModDialogTools = 0;
  ActiveModifiers_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = 0;
  LastSelectionMode_ModDialog = 0;
  LastSelectedItem_ModDialog = 0;
  InputString_ModDialogTools[0] = '\0';
  ConversionOK_ModDialogTools = true;
  DiaFilesPath_IODialog[0] = '\0';
  ConfigMode_ModDialogTools = 2;
  RelativeChange_ModDialogTools = WasRelativeChange_ModDialogTools = false;
  UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
  RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
  AuditBeforeProc_ModDialogTools = NoAuditBefore_ModDialogUt;
  AuditAfterProc_ModDialogTools = NoAuditAfter_ModDialogUt;
  DefaultLoopProc_ModDialogTools = NoItem_ModDialogUt;
  MinAccessLevel_ModDialogTools = 0;
  ClearRecord_ModDialogUt(RootDialog_ModDialogTools);
  const Hooks_ModDialog& hooks = InstalledHooks_ModDialog();
  if (hooks.existsTellTaleFile(StrRef("CombinedNames.On"))) CombinedNames_MacEnv = true;
  if (hooks.existsTellTaleFile(StrRef("WriteAllDialogs.On"))) WriteAllDialogs_ModDialog = true;
}

// Without combined, it only validates: false if source holds a space or a quote, and destination
// is never written. With combined, it strips spaces, colons, semicolons and underscores, so "Main:
// A_1" becomes "MainA1".
bool MakeDialogName_ModDialog(StrVar destination, StrRef source, bool combined) {
  if (!combined) {
    for (char c : source.view())
      if (c == ' ' || c == '"' || c == '\'') return false;
    return true;
  }
  // Only an empty source fails. A source made only of stripped characters succeeds with an empty
  // result.
  if (source.length() == 0) return false;
  char out[256] = {};
  int32_t n = 0;
  for (char c : source.view()) {
    if (c == ' ' || c == ':' || c == ';' || c == '_') continue;
    // Copying stops at the destination's high bound or at 255 characters, whichever comes first.
    if (n >= destination.high || n >= 255) break;
    out[n++] = c;
  }
  Assign_Strings(destination, StrRef(out, n));
  return true;
}

// Only reports a clash to the terminal and returns nothing. The first matching open dialog
// triggers a listing of every open dialog; in combined mode, the menu names are checked as well.
void DialogNameIsUnique_68(DialogRecord& dialog, StrRef name) {
  if (name.length() == 0) return;
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) {
    if (!EqualCap_Strings(name, CombinedNames_MacEnv ? StrRef(d->Name) : StrRef(d->IdName))) continue;
    if (CombinedNames_MacEnv) {
      WriteString_TermIO(dialog.Name);
    } else {
      WriteString_TermIO("ID-name \"");
      WriteString_TermIO(name);
      WriteString_TermIO("\" (");
      WriteString_TermIO(dialog.Name);
      WriteString_TermIO(")");
    }
    WriteLn_TermIO();
    WriteLine_TermIO(" is already taken: ");
    for (DialogPtr o = RootDialog_ModDialogTools.Next; o; o = o->Next) {
      WriteString_TermIO("   ");
      if (!CombinedNames_MacEnv && o->IdName[0] != '\0') {
        WriteString_TermIO(o->IdName);
        WriteString_TermIO(" -> ");
      }
      WriteString_TermIO(o->Name);
      WriteLn_TermIO();
    }
    // One listing is enough, so later matches are not reported.
    break;
  }
  if (!CombinedNames_MacEnv) return;
  // Menus 1..kMaxMenus_ModMenus are checked. Empty menu names are skipped, and only the first
  // matching menu is reported.
  for (int32_t menu = 1; menu <= kMaxMenus_ModMenus; ++menu) {
    char menuName[kNameLength_ModDialog] = {};
    GetMenuName_ModMenus(menu, menuName);
    if (menuName[0] == '\0' || !EqualCap_Strings(name, menuName)) continue;
    WriteString_TermIO(name);
    WriteString_TermIO(" is already used as menu[");
    WriteNumber(menu);
    WriteString_TermIO("].");
    WriteLn_TermIO();
    return;
  }
}

bool Initialize_ModDialog(DialogRecord& dialog, uint8_t windowKind, Proc_ModDialog fill, Proc_ModDialog lists,
                          bool loadLayout, bool closeBox, bool inFront, bool visible, bool frontOnly,
                          StrRef idName) {
  // Without an item array and its buffer nothing can be built, so it fails before any name is
  // checked or handler is run.
  if (!dialog.Items || !dialog.ItemBuffer) return false;
  if (CombinedNames_MacEnv) {
    char stripped[kNameLength_ModDialog] = {};
    if (!MakeDialogName_ModDialog(StrVar(stripped, kNameLength_ModDialog - 1), dialog.Name, true)) {
      WriteLine_TermIO("Empty dialog name!");
      OK_Alert("Empty dialog name!");
    } else {
      Assign_Strings(dialog.Name, stripped);
    }
    DialogNameIsUnique_68(dialog, dialog.Name);
  } else {
    // The non-combined check never writes its destination, so a two-byte scratch buffer is enough.
    char unused[2] = {};
    if (!MakeDialogName_ModDialog(unused, idName, false)) {
      WriteString_TermIO(dialog.Name);
      WriteString_TermIO(" -> ID-name \"");
      WriteString_TermIO(idName);
      WriteString_TermIO("\" should not contain quotes or spaces!");
      WriteLn_TermIO();
      OK_Alert("Illegal dialog name!");
    }
    DialogNameIsUnique_68(dialog, idName);
  }
  Assign_Strings(dialog.IdName, idName);
  // A window opened in front is always visible.
  visible = visible || inFront;

  if (fill) fill();
  // fill runs before the stored layout is loaded, and runs once more if that load fails. lists
  // runs only after both.
  if (loadLayout && !InstalledHooks_ModDialog().loadLayout(&dialog) && fill) fill();
  if (lists) lists();
  // A dialog that is already open only gets its names, values and lists refreshed, and its window
  // is left alone.
  if (dialog.Open) return true;

  const CursorShape savedCursor = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  dialog.Packed = false;
  dialog.WindowKind = windowKind;
  dialog.EditItem = 0;
  dialog.ActivePane = 0;
  dialog.FrontOnly = frontOnly;
  const int32_t defProc = DefProcOf(windowKind);
  dialog.Resizable = defProc == 8;
  dialog.LastValue.ItemIndex = 0;

  DialogItem& zero = *dialog.Items[0];
  // The bounds are normalised so top is not below bottom before item 0's rectangle is built from
  // them.
  if (dialog.Bounds.top > dialog.Bounds.bottom) std::swap(dialog.Bounds.top, dialog.Bounds.bottom);
  zero.Rect = Rect16{dialog.Bounds.top, dialog.Bounds.left, dialog.Bounds.bottom, dialog.Bounds.right};
  dialog.Bounds.font = zero.Font;
  // Example: item 0 size 12 with FontFactor 1.25 gives a window font size of 15.
  dialog.Bounds.size = int16_t(Round_ModDialogTools(zero.Size * FontFactor_MacEnv));
  ScaleCoords_ModDialogTools(dialog.Bounds, ScreenFactor_MacEnv);
  dialog.PackedBounds = dialog.Bounds;
  // The packed rectangle is 136 layout pixels wide and one high. Example: ScreenFactor 1.5 gives
  // 204 pixels.
  dialog.PackedBounds.right = int16_t(dialog.Bounds.left + Round_ModDialogTools(136 * ScreenFactor_MacEnv));
  dialog.PackedBounds.bottom = int16_t(dialog.Bounds.top + 1);

  WindowParameters parameters = dialog.Bounds;
  dialog.Window = Create_ModWindow(0, parameters, defProc, zero.Text, inFront, closeBox, visible);
  dialog.MacWindow = GetMacWindow_ModWindow(dialog.Window);
  GraphicsPortState port;
  const bool portOk = dialog.Window && SetPort_Graphics(dialog.Window, port);
  if (dialog.Window) {
    // The bounds are taken back from parameters after creation, and item 0 becomes a local
    // rectangle at 0,0 with the window's height and width.
    zero.Rect = Rect16{0, 0, int16_t(parameters.bottom - parameters.top), int16_t(parameters.right - parameters.left)};
    dialog.Bounds = parameters;
    dialog.Terminal = Create_ANSITerm(false, dialog.Window);
    CursorOff_ANSITerm(dialog.Terminal);
  }
  // Any failed step undoes everything: the port is ended, the record is released and the cursor is
  // restored. The dialog is never linked in this case.
  if (!dialog.Window || dialog.MacWindow == 0 || !portOk || !dialog.Terminal) {
    if (dialog.Window) EndPort_Graphics(dialog.Window, port);
    Release(dialog);
    SetCursorShape_Mouse(savedCursor);
    return false;
  }

  dialog.Open = true;
  dialog.Visible = dialog.Changed = visible;
  dialog.ContentsShown = dialog.Done = dialog.Cancelled = dialog.Activated = false;
  std::memcpy(dialog.Tag, "DIAL\0\0\0\0", 8);
  LastSelectedItem_ModDialog = 0;
  DialogPtr_ModDialog = &dialog;
  dialog.InFront = IsInFront_ModWindow(dialog.Window);
  if (WindowRecord_ModWindow* record = RecordOf_ModWindow(dialog.Window)) record->zoomable = dialog.Resizable;

  // Pure white in item 0 means "use the window's own background".
  if (zero.BackColor == RGBColor{0xFFFF, 0xFFFF, 0xFFFF}) zero.BackColor = dialog.Window->backColor;
  SetRGBBackColor_Graphics(dialog.Window, zero.BackColor);
  Clear_ModWindow(dialog.Window);

  // A factor within 0.01 of 1, such as 1.005, skips item scaling.
  if (std::fabs(ScreenFactor_MacEnv - 1.0) > 0.01) {
    // Item 0's rectangle is the window's, in screen pixels already.
    const Rect16 window = zero.Rect;
    for (int32_t i = 0; i <= dialog.ItemCount; ++i) ScaleItem(*dialog.Items[i], ScreenFactor_MacEnv);
    zero.Rect = window;
  }

  // Items are set up from last to first. LastKeyItem only grows here, ending as the
  // highest-numbered item with a key code unless it already held a larger one.
  for (int32_t i = dialog.ItemCount; i >= 1; --i) {
    InitializeItemProcs_ModDialogTools(i);
    CreateItemWindow_ModDialogUt(dialog, i);
    if (dialog.Items[i]->KeyCode != 0 && dialog.LastKeyItem < i) dialog.LastKeyItem = int16_t(i);
  }
  EndPort_Graphics(dialog.Window, port);
  SetCursorShape_Mouse(savedCursor);
  // Linking happens only after full success, so broadcasts and name checks see only complete
  // windows.
  LinkAtHead(dialog);
  return true;
}

// Every null handler gets a default, so callers of Handlers never test for null. CheckItem
// defaults to false, while Hide, Broadcast and ExecuteGuard default to true, which lets a
// broadcast pass on.
void SetProcs_ModDialog(DialogRecord& dialog, ItemQuery_ModDialog checkItem, ItemProc_ModDialog resize,
                        Proc_ModDialog activate, Proc_ModDialog deactivate, KeyProc_ModDialog beforeEvent,
                        KeyProc_ModDialog notProcessed, KeyProc_ModDialog afterEvent, Proc_ModDialog prepareUpdate,
                        ItemQuery_ModDialog hide, ItemQuery_ModDialog broadcast, ItemQuery_ModDialog executeGuard) {
  DialogHandlers& h = dialog.Handlers;
  h.CheckItemProc = checkItem ? checkItem : ReturnFALSE_ModDialogUt;
  h.ResizeProc = resize ? resize : NoItem_ModDialogUt;
  h.ActivateProc = activate ? activate : NoProc_ModDialogUt;
  h.DeactivateProc = deactivate ? deactivate : NoProc_ModDialogUt;
  h.BeforeEventProc = beforeEvent ? beforeEvent : NoKey_ModDialogUt;
  h.EventNotProcessedProc = notProcessed ? notProcessed : NoKey_ModDialogUt;
  h.AfterEventProc = afterEvent ? afterEvent : NoKey_ModDialogUt;
  h.PrepareUpdateProc = prepareUpdate ? prepareUpdate : NoProc_ModDialogUt;
  h.HideProc = hide ? hide : ReturnTRUE_ModDialogUt;
  h.BroadcastProc = broadcast ? broadcast : ReturnTRUE_ModDialogUt;
  h.ExecuteGuardProc = executeGuard ? executeGuard : ReturnTRUE_ModDialogUt;
}

void Shutdown_ModDialog(DialogRecord& dialog) {
  if (!dialog.Open) return;
  // Hiding first clears the visible and changed flags before any handler runs.
  Hide_ModDialog(&dialog);
  if (dialog.Activated) {
    // Cleared first: a deactivate handler may itself shut the dialog down.
    dialog.Activated = false;
    DialogPtr saved = DialogPtr_ModDialog;
    // The deactivate handler runs with this dialog as the current one, and the previous current
    // dialog is restored afterwards.
    DialogPtr_ModDialog = &dialog;
    dialog.Handlers.DeactivateProc();
    DialogPtr_ModDialog = saved;
    if (!dialog.Open) return;
  }
  // Unlinking before Release keeps Release from choosing this dialog as the new current one.
  Unlink(dialog);
  Release(dialog);
}

void Hide_ModDialog(DialogPtr dialog) {
  if (!dialog) return;
  dialog->Visible = dialog->ContentsShown = dialog->Changed = false;
  if (dialog->Open) Hide_ModWindow(dialog->Window);
}

void Clear_ModDialog(DialogPtr dialog) {
  if (IsOpen(dialog)) Clear_ModWindow(dialog->Window);
}

// Reads the window's real rectangle back into the record. While packed, or when the window reports
// left and right as zero, the reading goes to PackedBounds so Bounds keeps the unpacked rectangle.
void UpdateWindowPosition_ModDialogUt(DialogPtr dialog) {
  if (!IsOpen(dialog)) return;
  WindowParameters p;
  GetWindowParameters_ModWindow(dialog->Window, p);
  if (dialog->Packed || (p.left == 0 && p.right == 0)) {
    dialog->PackedBounds = p;
    return;
  }
  dialog->Bounds = p;
  dialog->Items[0]->Rect = Rect16{0, 0, int16_t(p.bottom - p.top), int16_t(p.right - p.left)};
}

void UpdateTitle_67(DialogPtr dialog) {
  if (!IsOpen(dialog)) return;
  const DialogItem& zero = *dialog->Items[0];
  if (Equal_Strings(zero.Text, dialog->Name)) return;
  SetTitle_ModWindow(dialog->Window, dialog->Packed ? StrRef(dialog->Name) : StrRef(zero.Text));
}

void Iconize_ModDialog(DialogPtr dialog) {
  if (!IsOpen(dialog) || dialog->Packed) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  WindowParameters& p = dialog->PackedBounds;
  // An empty packed rectangle starts from the full bounds. The packed strip is kept at left 0 or
  // more and top 38 or more: bounds at left -10, top 20 pack to (0, 38)-(136, 39).
  if (p.left >= p.right) p = dialog->Bounds;
  p.left = std::max<int16_t>(p.left, 0);
  p.top = std::max<int16_t>(p.top, 38);
  p.right = int16_t(p.left + 136);
  p.bottom = int16_t(p.top + 1);
  WindowParameters applied = p;
  SetWindowParameters_ModWindow(dialog->Window, applied);
  dialog->Packed = true;
  dialog->ContentsShown = false;
  UpdateTitle_67(dialog);
}

void Unpack_ModDialog(DialogPtr dialog) {
  if (!IsOpen(dialog) || !dialog->Packed) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  WindowParameters applied = dialog->Bounds;
  SetWindowParameters_ModWindow(dialog->Window, applied);
  dialog->Packed = false;
  // Contents count as shown again only if the dialog is visible.
  dialog->ContentsShown = dialog->Visible;
  dialog->Changed = true;
  UpdateTitle_67(dialog);
}

// Applies whichever rectangle matches the current Packed flag, then reads back what the window
// accepted.
void SetPackState_ModDialog(DialogPtr dialog) {
  if (!IsOpen(dialog)) return;
  WindowParameters applied = dialog->Packed ? dialog->PackedBounds : dialog->Bounds;
  SetWindowParameters_ModWindow(dialog->Window, applied);
  UpdateTitle_67(dialog);
  UpdateWindowPosition_ModDialogUt(dialog);
}

// A closed dialog gives all zeros. Values are in screen pixels, and a packed dialog reports its
// packed strip.
void GetWindowPos_ModDialog(DialogPtr dialog, int32_t& top, int32_t& left, int32_t& height, int32_t& width) {
  top = left = height = width = 0;
  if (!IsOpen(dialog)) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  const WindowParameters& p = dialog->Packed ? dialog->PackedBounds : dialog->Bounds;
  top = p.top;
  left = p.left;
  height = p.bottom - p.top;
  width = p.right - p.left;
}

// Only positive arguments change anything. Moving keeps the size, and sizes are measured from the
// new top and left. Example: ScreenFactor 1.5 with top 100 and height 0 gives top 150 and keeps
// the height.
void SetWindowPos_ModDialog(DialogPtr dialog, int32_t top, int32_t left, int32_t height, int32_t width) {
  if (!IsOpen(dialog)) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  WindowParameters p = dialog->Bounds;
  const double f = ScreenFactor_MacEnv;
  if (top > 0) {
    const int32_t h = p.bottom - p.top;
    p.top = int16_t(Round_ModDialogTools(top * f));
    p.bottom = int16_t(p.top + h);
  }
  if (left > 0) {
    const int32_t w = p.right - p.left;
    p.left = int16_t(Round_ModDialogTools(left * f));
    p.right = int16_t(p.left + w);
  }
  if (height > 0) p.bottom = int16_t(p.top + Round_ModDialogTools(height * f));
  if (width > 0) p.right = int16_t(p.left + Round_ModDialogTools(width * f));
  SetWindowParameters_ModWindow(dialog->Window, p);
  UpdateWindowPosition_ModDialogUt(dialog);
}

void SetTitle_ModDialog(DialogPtr dialog, StrRef title) {
  if (!IsOpen(dialog)) return;
  Assign_Strings(dialog->Items[0]->Text, title);
  dialog->Changed = true;
  // An empty title is stored in item 0 but leaves the window's title unchanged.
  if (title.length() > 0) SetTitle_ModWindow(dialog->Window, title);
}

// Returns true as soon as a handler returns false, and false once every dialog has passed the
// message on. A dialog whose state cannot be taken is skipped as if it had passed it on.
bool DoBroadcast_ModDialog(int32_t message) {
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d;) {
    // next is read before the handler runs, because the handler may close d. It is read again only
    // if d stays open.
    DialogPtr next = d->Next;
    DialogState state;
    bool go = true;
    if (GetState_ModDialogTools(state, d)) {
      go = d->Handlers.BroadcastProc(message);
      if (d->Open) next = d->Next;
      ResetState_ModDialogTools(state);
    }
    if (!go) return true;
    d = next;
  }
  return false;
}

void UpdateValues_ModDialog(DialogPtr dialog) {
  DialogState state;
  if (!GetState_ModDialogTools(state, dialog)) return;
  // Runs inside the dialog's state, from the last item to the first, without forcing.
  for (int32_t i = dialog->ItemCount; i >= 1; --i) DoUpdateItemValue_54(i, false);
  ResetState_ModDialogTools(state);
}

void SetActivePane_ModDialog(DialogPtr dialog, int32_t item) {
  if (!IsOpen(dialog) || item < 1 || item > dialog->ItemCount) return;
  // The active pane is the one that owns the given item, not the item itself.
  dialog->ActivePane = dialog->Items[item]->OwnedPane;
  for (int32_t i = dialog->ItemCount; i >= 1; --i) {
    DialogItem& it = *dialog->Items[i];
    if (it.Kind != ItemKind::Pane || !it.ValueRef) continue;
    uint8_t& on = *static_cast<uint8_t*>(it.ValueRef);
    // Every visible pane's on-flag is cleared before the chosen item's flag is set. The whole
    // dialog is then updated with clearing.
    if (on && IsVisible_ModDialog(dialog, i)) on = 0;
  }
  DialogItem& chosen = *dialog->Items[item];
  if (chosen.Kind == ItemKind::Pane && chosen.ValueRef) *static_cast<uint8_t*>(chosen.ValueRef) = 1;
  DoUpdate_66(dialog, true);
}

void GlobalEventFilter_ModDialog(TerminalHandle terminal, DialogPtr dialog, EventCode& code, uint8_t& character,
                                 ModifierSet& modifiers, bool mainLoop) {
  // A null user filter is replaced by the no-op default.
  FilterProc_ModDialog filter = UserEventFilter_ModDialogTools ? UserEventFilter_ModDialogTools
                                                               : NoFilterProc_ModDialogUt;
  if (!IsOpen(dialog)) {
    filter(terminal, dialog, code, character, modifiers, mainLoop);
    return;
  }
  DialogState state;
  // For an open dialog, the filter runs between GetState and ResetState; the result of GetState is
  // not checked.
  GetState_ModDialogTools(state, dialog);
  filter(terminal, dialog, code, character, modifiers, mainLoop);
  ResetState_ModDialogTools(state);
}

// Works only when WriteAllDialogs is on, which InitModule sets from a tell-tale file. Example:
// path "out/" and name "Main" store to "out/Main.dia"; failure shows an alert naming the file.
void StoreAndAlert_ModDialog(DialogRecord& dialog, StrRef name) {
  if (!WriteAllDialogs_ModDialog) return;
  char file[512] = {};
  Assign_Strings(file, DiaFilesPath_IODialog);
  Concat_Strings(file, name);
  Concat_Strings(file, ".dia");
  const bool storable = dialog.Storable;
  // Storable is forced on only for this store and restored afterwards, whatever the result.
  dialog.Storable = true;
  const bool ok = InstalledHooks_ModDialog().storeLayout(&dialog, StrRef(file));
  dialog.Storable = storable;
  if (ok) return;
  char message[600] = "Error storing: ";
  Concat_Strings(message, file);
  OK_Alert(message);
}

// The standard zoom rectangle starts as the main screen inset by 17 at the top, 4 at the sides and
// 6 at the bottom. Example: a clip of 0,0-768,1024 gives 17,4-762,1020. Nonzero x or y replace
// left or top, and positive sizes are measured from them, scaled when scale is set.
void SetMaxZoom_ModDialogUt(DialogPtr dialog, int32_t x, int32_t y, int32_t width, int32_t height, bool scale,
                            bool zoomed) {
  if (!IsOpen(dialog)) return;
  WindowRecord_ModWindow* record = RecordOf_ModWindow(dialog->Window);
  if (!record) return;
  WindowParameters largest{-32000, -32000, 32000, 32000, 0, 12};
  ClipToMainScreen_ModWindow(largest);
  Rect16 standard{int16_t(largest.top + 17), int16_t(largest.left + 4), int16_t(largest.bottom - 6),
                  int16_t(largest.right - 4)};
  auto scaled = [scale](int32_t v) { return scale ? Round_ModDialogTools(v * ScreenFactor_MacEnv) : v; };
  if (x != 0) standard.left = int16_t(scaled(x));
  if (y != 0) standard.top = int16_t(scaled(y));
  if (width > 0) standard.right = int16_t(standard.left + scaled(width));
  if (height > 0) standard.bottom = int16_t(standard.top + scaled(height));
  record->userRect = Rect16{dialog->Bounds.top, dialog->Bounds.left, dialog->Bounds.bottom, dialog->Bounds.right};
  record->zoomRect = standard;
  record->ownZoomRects = true;
  record->zoomed = zoomed;
  // When zoomed, the two rectangles are swapped, so the zoom rectangle holds the current bounds
  // and the user rectangle holds the standard one.
  if (zoomed) std::swap(record->userRect, record->zoomRect);
}

// Example: ScreenFactor 2 with bounds left 200 and width 600 gives x 100 and width 300; a closed
// dialog leaves the outputs untouched.
void GetDialogPosition_ModDialogUt(DialogPtr dialog, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  if (!IsOpen(dialog)) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  // Only the answer is in layout pixels. The record keeps the window's
  // rectangle in screen pixels: unpacking sets the window from it, and a
  // packed dialog asked again must not shrink it once more.
  WindowParameters layout = dialog->Bounds;
  ScaleCoords_ModDialogTools(layout, 1.0 / ScreenFactor_MacEnv);
  x = layout.left;
  y = layout.top;
  width = layout.right - layout.left;
  height = layout.bottom - layout.top;
}
