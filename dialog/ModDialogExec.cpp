// Execution of ModDialog items: the value change each kind demands, the fixed
// order of checks and hooks around the action, button tracking, the second
// click, value dragging with adaptive steps, and moving items in
// configuration mode.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogMouse.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "shell/Mouse.h"

namespace {

// While the button is held still, the tracking loops still pass this often,
// the rate of an open menu's timer, so the program's periodic work goes on.
constexpr int64_t kHeldPassMillis = 50;
// Button tracking leaves the program's periodic work alone this long.
constexpr int64_t kTrackQuietMillis = 100;

// Half-open test: the left and top edges count as inside, the right and bottom edges do not, so a
// point with h equal to r.right is outside.
bool InRect(const Rect16& r, Point p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

// Answers the item only while the current dialog exists, is open and item lies in 1..ItemCount, so
// index 0 is never returned and every caller's null check also covers a closed dialog.
DialogItem* CurrentItem(int32_t item) {
  DialogPtr d = DialogPtr_ModDialog;
  if (!d || !d->Open || item < 1 || item > d->ItemCount) return nullptr;
  return d->Items[item];
}

// Asks the installed hooks, by the dialog's IdName, whether the item's action may run; callers
// skip only ActionProc on a false answer and still record or redraw.
bool Gate(DialogPtr d, int32_t item) { return InstalledHooks_ModDialog().doExecute(StrRef(d->IdName), item); }

bool Recording() { return InstalledHooks_ModDialog().recordingActive(); }

// Passes a zeroed event through the global event filter, so the program's periodic work runs
// inside the tracking loops without any real event.
void EmptyFilter(DialogPtr d) {
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
  GlobalEventFilter_ModDialog(d->Terminal, d, code, character, modifiers, false);
}

Point LocalPointer() {
  int32_t h = 0, v = 0;
  GetMouseLocation_ModDialogMouse(h, v);
  return Point{h, v};
}

// Draws a visible item through its DrawProc and hides any other; when the window's port cannot be
// set nothing is drawn and Changed keeps its old value.
void DrawItem(DialogPtr d, int32_t item) {
  DialogItem* it = CurrentItem(item);
  if (!it) return;
  GraphicsPortState port;
  if (!SetPort_Graphics(d->Window, port)) return;
  if (IsVisible_ModDialog(d, item))
    it->DrawProc(item);
  else
    HideItem_ModDialog(d, item);
  d->Changed = true;
  EndPort_Graphics(d->Window, port);
}

// Applies one axis of drag movement: a zero delta does nothing, otherwise the value is stepped,
// the action runs if the gate allows, SecondProc runs and the item is redrawn; accumulator carries
// leftover pixels between calls.
void Drag_64(int32_t item, int32_t delta, int32_t& accumulator) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  if (!it || delta == 0) return;
  it->Text[0] = '\0';
  IncrementItemValue_57(item, accumulator, delta);
  if (Gate(d, item)) SafeExecution_ModDialogTools(item, it->ActionProc);
  it->SecondProc();
  DrawItem(d, item);
}

}  // namespace

// Sets the Active* globals that the item's procs read while it runs, dispatches on the kind, then
// clears them; answers false for a missing or non-executable item, a refused before-audit (globals
// left untouched) or an unhandled kind.
bool ExecuteItem_71(int32_t item, EventCode code, uint8_t character, ModifierSet modifiers, bool quick, bool audit,
                    Point point) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  if (!it || !IsExecutable_51(d, item)) return false;
  if (audit && !AuditBeforeProc_ModDialogTools(d, item)) return false;
  ActiveItem_ModDialogTools = item;
  ActiveKey_ModDialogTools = code;
  ActiveChar_ModDialogTools = char(character);
  ActiveModifiers_ModDialogTools = modifiers;
  LastSelectedItem_ModDialog = item;
  // The value is stored in d->LastValue before any kind below changes it.
  InstalledHooks_ModDialog().storeItemValue(d, item, d->LastValue);
  bool handled = true;
  switch (it->Kind) {
    case ItemKind::Button:
    case ItemKind::Switch:
    case ItemKind::RadioButton:
    case ItemKind::CheckBox:
    case ItemKind::MultiCheck:
    case ItemKind::FramedBool:
    case ItemKind::Pane: {
      // The item is shown inverted while it runs; DoExecuteItem_72 clears Inverted afterwards.
      SetInverted_56(item, true);
      const bool configOff = ConfigMode_ModDialogTools != 1 && ConfigMode_ModDialogTools != 3;
      // While recording, outside config modes 1 and 3, a Control-click runs the item with change
      // false, so its bound value is not toggled.
      const bool keep = Recording() && configOff && (modifiers & kModControl) != 0;
      DoExecuteItem_72(!keep, point, item);
      break;
    }
    case ItemKind::Text:
    case ItemKind::FramedText:
    case ItemKind::FramedNumber:
    case ItemKind::Offscreen:
    case ItemKind::GWindow:
    case ItemKind::User:
      // These kinds never toggle a value: only the action, recording and redraw happen.
      DoExecuteItem_72(false, point, item);
      break;
    case ItemKind::Drag: {
      // ActionOnly drag items run just their action in final selection mode, with no dragging or
      // editing.
      if (it->ActionOnly) {
        ActiveSelectionMode_ModDialogTools = kSelectionFinal;
        SafeExecution_ModDialogTools(item, it->ActionProc);
        break;
      }
      ModifierSet second = 0;
      // Text editing replaces dragging while recording, for NoDrag items, on a quick execution, or
      // when a second click comes in time; DoubleClick_73 is reached only when all earlier
      // conditions are false.
      if (Recording() || it->NoDrag || quick || DoubleClick_73(second))
        EditText_ModDialog(item);
      else
        DragMenu_62(item, 0, item);
      break;
    }
    case ItemKind::Drag2:
      // FirstDrag takes horizontal and SecondDrag vertical movement; nothing happens while
      // recording.
      if (!Recording()) DragMenu_62(item, it->FirstDrag, it->SecondDrag);
      break;
    case ItemKind::EditText:
      EditText_ModDialog(item);
      break;
    case ItemKind::List:
      InstalledHooks_ModDialog().popupMenu(item);
      break;
    default:
      handled = false;
      break;
  }
  // The after-audit runs for every kind, even when handled is false.
  if (audit) AuditAfterProc_ModDialogTools(d, item);
  // The selection mode reached during execution is kept here before the reset; only mode, item and
  // key are cleared below.
  LastSelectionMode_ModDialog = ActiveSelectionMode_ModDialogTools;
  ActiveSelectionMode_ModDialogTools = kSelectionNone;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  return handled;
}

// With change set, flips the bound value by kind; the action and recording run only while
// selection mode is still final, then the inversion is cleared and the value redrawn if the dialog
// is still open.
void DoExecuteItem_72(bool change, Point point, int32_t item) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  if (!it) return;
  ActiveSelectionMode_ModDialogTools = kSelectionFinal;
  if (change && it->ValueRef) {
    if (it->Kind == ItemKind::RadioButton) {
      *static_cast<uint8_t*>(it->ValueRef) = it->RadioValue == 0 ? 1 : 0;
    } else if (it->Kind == ItemKind::MultiCheck) {
      uint16_t& set = *static_cast<uint16_t*>(it->ValueRef);
      // A single-box MultiCheck toggles bit 0 wherever the click lands.
      if (it->Digits == 1) {
        it->LastBox = 0;
        set ^= 1u;
      } else {
        // The hit rect is the first box grown by one pixel, shifted right by BoxPitch per further
        // box; e.g. BoxRect 10..20, pitch 15 tests 9..21 then 24..36, so h 30 toggles bit 1 (set
        // ^= 2). At most 16 boxes fit the 16-bit set.
        Rect16 r{int16_t(it->BoxRect.top - 1), int16_t(it->BoxRect.left - 1), int16_t(it->BoxRect.bottom + 1),
                 int16_t(it->BoxRect.right + 1)};
        it->LastBox = -1;
        for (int32_t b = 0; b < std::min<int32_t>(it->Digits, 16); ++b) {
          if (InRect(r, point)) {
            it->LastBox = int16_t(b);
            set ^= uint16_t(1u << b);
            break;
          }
          r.left = int16_t(r.left + it->BoxPitch);
          r.right = int16_t(r.right + it->BoxPitch);
        }
        // With no box hit, LastBox stays -1 and selection mode none, so the action and recording
        // below are skipped.
        if (it->LastBox < 0) ActiveSelectionMode_ModDialogTools = kSelectionNone;
      }
    } else {
      uint8_t& b = *static_cast<uint8_t*>(it->ValueRef);
      // Any non-zero byte becomes 0 and zero becomes 1.
      b = b != 0 ? 0 : 1;
    }
  }
  if (ActiveSelectionMode_ModDialogTools == kSelectionFinal) {
    if (Gate(d, item)) SafeExecution_ModDialogTools(item, it->ActionProc);
    RecordProc_ModDialogTools(d, item);
  }
  // The action may close the dialog, so its window is not touched after that.
  if (!d->Open) return;
  it->Inverted = false;
  GraphicsPortState port;
  if (SetPort_Graphics(d->Window, port)) {
    DoUpdateItemValue_54(item, true);
    EndPort_Graphics(d->Window, port);
  }
}

// Answers whether the item counts as clicked: false when invisible, true when not executable or
// disabled, true for non-button kinds; drag kinds need NoTracking or a held button without abort;
// button kinds track the pointer until release.
bool TrackControl_74(int32_t item, bool) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  if (!it || !IsVisible_ModDialog(d, item)) return false;
  if (!it->Executable || !IsEnabled_50(d, item)) return true;
  switch (it->Kind) {
    case ItemKind::Drag:
    case ItemKind::Drag2:
      return it->NoTracking || (Button_Desktop() && !AbortAction_ModDialog);
    case ItemKind::Button:
    case ItemKind::Switch:
    case ItemKind::RadioButton:
    case ItemKind::CheckBox:
    case ItemKind::MultiCheck:
      break;
    default:
      return true;
  }
  const int64_t t0 = Now_Desktop();
  it->Inverted = false;
  EventPoint where = Pointer_Desktop();
  for (;;) {
    Point p{where.h, where.v};
    // The pointer is global; it is turned into window-local coordinates, when a port exists,
    // before the test against the item's Rect.
    if (Port* port = PortOf_Graphics(d->Window)) GlobalToLocal_Painter(*port, p);
    SetInverted_56(item, InRect(it->Rect, p));
    ForceUpdate_ModDialog(d);
    // NoTracking items and an abort end tracking after one highlight pass, answering the current
    // inverted state.
    if (it->NoTracking || AbortAction_ModDialog) break;
    const bool down = StillDownWithin_Desktop(where, kHeldPassMillis);
    // On release the position in where decides the highlight once more, so the answer reflects
    // where the button was let go.
    if (!down) {
      Point q{where.h, where.v};
      if (Port* port = PortOf_Graphics(d->Window)) GlobalToLocal_Painter(*port, q);
      SetInverted_56(item, InRect(it->Rect, q));
      ForceUpdate_ModDialog(d);
      break;
    }
    // The empty filter runs on each pass only after kTrackQuietMillis have passed since tracking
    // began.
    if (Now_Desktop() - t0 >= kTrackQuietMillis) EmptyFilter(d);
    // The filter may close the dialog; tracking then answers false.
    if (!d->Open) return false;
  }
  return it->Inverted;
}

// Waits for the next event: a mouse-down or double-click answers true, drags are skipped, any
// other event is pushed back to be read again and answers false; modifiers receives the event's
// modifiers.
bool DoubleClick_73(ModifierSet& modifiers) {
  DialogPtr d = DialogPtr_ModDialog;
  if (!d || !d->Open) return false;
  for (;;) {
    EventCode code = 0;
    uint8_t character = 0;
    if (NextEvent_ANSITerm(d->Terminal, code, character, modifiers)) {
      if (code == kEvMouseDown || code == kEvDoubleClick) return true;
      if (code == kEvDrag) continue;
      ReadAgain_ANSITerm(d->Terminal);
      return false;
    }
    // Ticks is compared with MouseDoubleTime_2 directly, so that value acts as a tick deadline,
    // not a span; a closed desktop also ends the wait.
    if (!IsOpen_Desktop() || uint32_t(Ticks_Desktop()) > MouseDoubleTime_2) return false;
  }
}

// Turns accumulated pixels into whole steps and changes the value by an adaptive relative step;
// sets, strings and type codes above 7 are left alone.
void IncrementItemValue_57(int32_t item, int32_t& acc, int32_t delta) {
  DialogItem* it = CurrentItem(item);
  if (!it || !it->ValueRef) return;
  const ItemValueType type = it->ValueType;
  if (type == ItemValueType::Set16 || type == ItemValueType::String || uint8_t(type) > 7) return;
  const bool isBool = type == ItemValueType::Boolean;
  // Booleans are not read; steps only set them.
  double value = isBool ? 0 : ReadValue_ModDialogTools(*it);
  DragRecord& r = it->Incr;
  // PixelsPerStep 0 means 2. Example: pps 2, acc 3, delta 4 gives q0 1, acc 7, q1 3, so 2 steps;
  // division truncates toward zero, so acc moving from -1 to 1 gives 0 steps.
  const int32_t pps = r.PixelsPerStep != 0 ? r.PixelsPerStep : 2;
  const int32_t q0 = acc / pps;
  acc += delta;
  const int32_t q1 = acc / pps;
  const int32_t steps = q1 - q0;
  const bool down = steps < 0;
  if (steps == 0) return;
  // A state outside 1..3 (such as 0) restarts: 1 means no direction yet, RelFactor starts at
  // RelStep and RunLength is at least 20.
  if (r.DragState < 1 || r.DragState > 3) {
    r.DragState = 1;
    r.RelFactor = r.RelStep;
    if (r.RunLength < 20) r.RunLength = 20;
  }
  // The first movement picks the direction: 2 up, 3 down.
  if (r.DragState == 1) {
    r.DragState = down ? 3 : 2;
    r.RunCount = 0;
  } else if ((r.DragState == 3 && !down) || (r.DragState == 2 && down)) {
    r.RelFactor *= r.ReverseFactor;
    r.RunCount = int16_t(steps);
    r.DragState = down ? 3 : 2;
  } else if (std::abs(r.RunCount) < r.RunLength) {
    r.RunCount = int16_t(r.RunCount + steps);
  } else {
    r.RelFactor = r.RelStep;
  }
  if (isBool) {
    // A Boolean changes only on a move of more than one step at once: down sets 0, up sets 1.
    if (std::abs(steps) > 1) *static_cast<uint8_t*>(it->ValueRef) = down ? 0 : 1;
    return;
  }
  // Each step adds the larger of |value*RelFactor| and Step: value 200, RelFactor 0.05, Step 1 and
  // 2 steps add 20. A negative RelFactor flips the sign, and Reversed flips it again.
  double inc = std::max(std::fabs(value * r.RelFactor), r.Step) * steps;
  if (r.RelFactor < 0) inc = -inc;
  value = r.Reversed ? value - inc : value + inc;
  // Out-of-range values clamp to Min or Max; only in-range values snap to a multiple of Step, e.g.
  // Step 0.5 turns 3.3 into 3.5, and a quotient beyond the int32 range is not snapped.
  if (value < it->Min) {
    value = it->Min;
  } else if (value > it->Max) {
    value = it->Max;
  } else if (r.Step != 0) {
    const double q = value / r.Step;
    if (std::fabs(q) <= 2147483647.0) value = std::round(q) * r.Step;
  }
  WriteValue_ModDialogTools(*it, value);
}

// Modal drag loop: highlights hItem and vItem, warps the pointer to an anchor, turns movement from
// it into value changes per axis, and on release restores colours, runs actions and recording, and
// returns the pointer to its start.
void DragMenu_62(int32_t item, int32_t hItem, int32_t vItem) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  if (!it) return;
  OpenMouseDevice_ModDialogMouse();
  const bool dark = ColorLessThanThreshold_Graphics(HiliteColor_Graphics);
  SetDragCursor_ModDialogMouse(hItem > 0, dark);
  const Point start = LocalPointer();
  ActiveSelectionMode_ModDialogTools = kSelectionChoosing;
  struct Saved {
    int32_t item;
    RGBColor back;
    bool dark;
  } saved[2] = {{hItem, {}, false}, {vItem, {}, false}};
  for (Saved& s : saved) {
    DialogItem* x = CurrentItem(s.item);
    if (!x) continue;
    s.back = x->BackColor;
    s.dark = x->DarkBack;
    x->BackColor = HiliteColor_Graphics;
    x->DarkBack = dark;
    x->SecondProc();
    DrawItem(d, s.item);
  }
  d->EditItem = int16_t(vItem);
  const int32_t centre = (it->Rect.left + it->Rect.right) / 2;
  // The anchor is the item's centre when hItem is non-zero, otherwise the edge on the side where
  // the pointer started; vertically it is always the centre.
  Point anchor{hItem != 0 ? centre : (start.h < centre ? it->Rect.left : it->Rect.right),
               (it->Rect.top + it->Rect.bottom) / 2};
  bool warps = SetMouseLocation_ModDialogMouse(anchor.h, anchor.v);
  // Without a warp, deltas are measured from the starting point.
  if (!warps) anchor = start;
  int32_t accH = 0, accV = 0;
  EventPoint where;
  while (!AbortAction_ModDialog && StillDownWithin_Desktop(where, kHeldPassMillis)) {
    const Point m = LocalPointer();
    const int32_t dx = m.h - anchor.h;
    // Measured as anchor minus pointer, so moving up gives a positive delta.
    const int32_t dy = anchor.v - m.v;
    // Horizontal movement alone is ignored when there is no horizontal item.
    if (dy != 0 || (dx != 0 && hItem > 0)) {
      // Without a pointer warp the anchor follows the pointer, so every
      // movement counts once.
      if (!SetMouseLocation_ModDialogMouse(anchor.h, anchor.v)) anchor = m;
      if (hItem > 0) Drag_64(hItem, dx, accH);
      Drag_64(vItem, dy, accV);
      ForceUpdate_ModDialog(d);
    }
    // If the dialog closes, the loop returns at once, skipping the colour, action, cursor and
    // pointer steps below.
    if (!d->Open) return;
    it->LoopProc(item);
    EmptyFilter(d);
    ForAllDo_ModDialogTools(ConditionalUpdate_ModDialogTools);
    // Set again so the next pass works on this dialog even if the calls above changed the current
    // dialog.
    DialogPtr_ModDialog = d;
  }
  ActiveSelectionMode_ModDialogTools = kSelectionFinal;
  for (Saved& s : saved) {
    DialogItem* x = CurrentItem(s.item);
    if (!x) continue;
    x->DarkBack = s.dark;
    x->BackColor = s.back;
    if (Gate(d, s.item)) SafeExecution_ModDialogTools(s.item, x->ActionProc);
    RecordProc_ModDialogTools(d, s.item);
    x->SecondProc();
    DrawItem(d, s.item);
    // State 1 makes the next drag pick its direction afresh; RelFactor carries over, as only a
    // state outside 1..3 resets it.
    if (x->Incr.DragState != 0) x->Incr.DragState = 1;
  }
  DrawItem(d, item);
  SetMouseLocation_ModDialogMouse(start.h, start.v);
  SetArrowCursor_Mouse();
}

// Shifts the item's secondary rects by dh and dv (the caller sets Rect itself), then calls the
// resize handler and, for offscreen and window items, makes the item window again.
void SetNewItemSize_69(int32_t item, int32_t dh, int32_t dv) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  if (!it) return;
  auto move = [dh, dv](Rect16& r) {
    r.left = int16_t(r.left + dh);
    r.right = int16_t(r.right + dh);
    r.top = int16_t(r.top + dv);
    r.bottom = int16_t(r.bottom + dv);
  };
  // A Pane's PageRect moves only when it has height.
  if (it->Kind == ItemKind::Pane && it->PageRect.bottom != it->PageRect.top) move(it->PageRect);
  if (it->Kind == ItemKind::CheckBox || it->Kind == ItemKind::MultiCheck) move(it->BoxRect);
  d->Handlers.ResizeProc(item);
  if (it->Kind == ItemKind::Offscreen || it->Kind == ItemKind::GWindow) CreateItemWindow_ModDialogUt(*d, item);
}

// Moves or resizes an item with an XOR gray frame in configuration mode; a press within the
// bottom-right handle (4 pixels under size 24, else 8) resizes, and anything else moves.
void DragItem_70(int32_t item, Point& point, bool group) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  Port* port = d ? PortOf_Graphics(d->Window) : nullptr;
  if (!it || !port) return;
  UpdateWindowPosition_ModDialogUt(d);
  const int32_t limitRight = d->Items[0]->Rect.right, limitBottom = d->Items[0]->Rect.bottom;
  const Rect16 old = it->Rect;
  const int32_t width = old.right - old.left, height = old.bottom - old.top;
  const int32_t handleH = width < 24 ? 4 : 8, handleV = height < 24 ? 4 : 8;
  const bool resize = point.h >= old.right - handleH && point.v >= old.bottom - handleV;
  const Transfer mode = port->penMode;
  const Pattern pattern = port->penPattern;
  // Drawing the same XOR frame twice erases it, which is why the frame is drawn before and after
  // each change.
  PenMode_Painter(*port, Transfer::Xor);
  PenPat_Painter(*port, kGrayPattern);
  Rect16 r = old;
  FrameRect_Painter(*port, ToRect_ModDialogTools(r));
  Point last = point;
  EventPoint where;
  while (!AbortAction_ModDialog && StillDown_Desktop(where)) {
    const Point m = LocalPointer();
    // An unmoved pointer causes no redraw.
    if (m.h == last.h && m.v == last.v) continue;
    FrameRect_Painter(*port, ToRect_ModDialogTools(r));
    const int32_t dh = m.h - point.h, dv = m.v - point.v;
    if (resize) {
      // Resizing is not clamped to the dialog.
      r.right = int16_t(old.right + dh);
      r.bottom = int16_t(old.bottom + dv);
    } else {
      // Moves stay inside item 0's extent: limitRight 300, width 50, old.left 270, dh 40 gives
      // clamp(310, 0, 250), so left 250.
      r.left = int16_t(std::clamp<int32_t>(old.left + dh, 0, std::max(0, limitRight - width)));
      r.top = int16_t(std::clamp<int32_t>(old.top + dv, 0, std::max(0, limitBottom - height)));
      r.right = int16_t(r.left + width);
      r.bottom = int16_t(r.top + height);
    }
    last = m;
    FrameRect_Painter(*port, ToRect_ModDialogTools(r));
    ForceUpdate_ModDialog(d);
  }
  FrameRect_Painter(*port, ToRect_ModDialogTools(r));
  PenMode_Painter(*port, mode);
  PenPat_Painter(*port, pattern);
  const bool same = r.left == old.left && r.top == old.top && r.right == old.right && r.bottom == old.bottom;
  // The new rect is applied only when it changed and Option is held at release; otherwise the
  // frame just vanishes.
  if (same || (KeyDown_ANSITerm() & kModOption) == 0) return;
  // A resize leaves left and top unchanged, so dh and dv are 0 and the secondary rects stay put.
  const int32_t dh = r.left - old.left, dv = r.top - old.top;
  HideItem_ModDialog(d, item);
  it->Rect = r;
  SetNewItemSize_69(item, dh, dv);
  if (group) {
    for (int32_t i = 1; i <= d->ItemCount; ++i) {
      if (i == item) continue;
      DialogItem& o = *d->Items[i];
      // Items within the old rect, allowing 2 pixels, move by the same offset.
      const bool inside = o.Rect.left >= old.left - 2 && o.Rect.top >= old.top - 2 && o.Rect.right <= old.right + 2 &&
                          o.Rect.bottom <= old.bottom + 2;
      if (!inside) continue;
      HideItem_ModDialog(d, i);
      o.Rect = Rect16{int16_t(o.Rect.top + dv), int16_t(o.Rect.left + dh), int16_t(o.Rect.bottom + dv),
                      int16_t(o.Rect.right + dh)};
      SetNewItemSize_69(i, dh, dv);
    }
  }
  // A full update redraws the moved items.
  DoUpdate_66(d, true);
}
