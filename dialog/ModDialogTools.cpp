/*
 * Holds the toolkit's shared globals (active item, key, selection mode, hooks) and the helpers the
 * dialog modules use on them. GetState_ModDialogTools saves those globals, makes a dialog current
 * and sets its port; ResetState_ModDialogTools follows it to end the port and restore the globals,
 * and ForAllDo and SafeExecution wrap their calls in that pair. Item values are reached through
 * ValueRef with ValueType as the key, read and written as doubles with rounding and clamping, and
 * turned into display text by the item's factor, format, padding and unit. Item set-up picks draw
 * procedure and value type by kind from the installable kind-draw table, and geometry helpers
 * scale, place and convert rectangles.
 */
#include "dialog/ModDialogTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/BasicItemDraw.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

// Head of the open-dialog list; walks start at its Next.
DialogRecord RootDialog_ModDialogTools;
int32_t ActiveItem_ModDialogTools = 0;
char ActiveChar_ModDialogTools = 0;
uint8_t ActiveKey_ModDialogTools = 0;
uint8_t ActiveModifiers_ModDialogTools = 0;
uint8_t ActiveSelectionMode_ModDialogTools = 0;
// The item whose pop-up menu is open, 0 when none.
int32_t MenuHookItem_ModDialogTools = 0;
char InputString_ModDialogTools[160] = {};
bool ConversionOK_ModDialogTools = true;
uint8_t ConfigMode_ModDialogTools = 2;
bool RelativeChange_ModDialogTools = false;
// RelativeChange is set by input; WasRelativeChange is the copy that store and playback read.
bool WasRelativeChange_ModDialogTools = false;
FilterProc_ModDialog UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
DialogItemHook_ModDialog RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
DialogItemQuery_ModDialog AuditBeforeProc_ModDialogTools = NoAuditBefore_ModDialogUt;
DialogItemHook_ModDialog AuditAfterProc_ModDialogTools = NoAuditAfter_ModDialogUt;
ItemProc_ModDialog DefaultLoopProc_ModDialogTools = NoItem_ModDialogUt;
uint8_t MinAccessLevel_ModDialogTools = 0;

KindDrawProcs_ModDialogTools KindDraw_ModDialogTools = BasicProcs_BasicItemDraw();

void InstallKindDrawProcs_ModDialogTools(const KindDrawProcs_ModDialogTools& procs) {
  const KindDrawProcs_ModDialogTools basic = BasicProcs_BasicItemDraw();
  // Any procedure left null falls back to the basic procedure of the same slot.
  auto pick = [](ItemProc_ModDialog given, ItemProc_ModDialog fallback) { return given ? given : fallback; };
  KindDraw_ModDialogTools = {
      pick(procs.FrameButton, basic.FrameButton),
      pick(procs.FrameDefaultButton, basic.FrameDefaultButton),
      pick(procs.RadioButton, basic.RadioButton),
      pick(procs.CheckBox, basic.CheckBox),
      pick(procs.MultiCheck, basic.MultiCheck),
      pick(procs.TextOnly, basic.TextOnly),
      pick(procs.FrameText, basic.FrameText),
      pick(procs.FrameNumber, basic.FrameNumber),
      pick(procs.DrawDragItem, basic.DrawDragItem),
      pick(procs.DropShadow, basic.DropShadow),
      pick(procs.DrawListItem, basic.DrawListItem),
      pick(procs.DrawFramedListItem, basic.DrawFramedListItem),
      pick(procs.DrawWindowItem, basic.DrawWindowItem),
      pick(procs.DrawPaneRider, basic.DrawPaneRider),
      pick(procs.DrawPaneRect, basic.DrawPaneRect),
      pick(procs.DrawShadowFrame, basic.DrawShadowFrame),
  };
}

int32_t Round_ModDialogTools(double value) {
  // NaN gives 0 and values beyond int32 saturate: 3e9 gives INT32_MAX, and -2.5 rounds away from
  // zero to -3.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(std::round(value));
}

// Rect16 and Rect list their fields in different orders; the fields are matched by name.
Rect ToRect_ModDialogTools(const Rect16& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// --- saved state ---

bool GetState_ModDialogTools(DialogState& state, DialogPtr dialog) {
  // A refused call leaves state as it was.
  if (!dialog || !dialog->Open) return false;
  state = DialogState{};
  state.Dialog = dialog;
  state.SavedDialog = DialogPtr_ModDialog;
  state.SavedMenuHookItem = MenuHookItem_ModDialogTools;
  state.SavedActiveItem = ActiveItem_ModDialogTools;
  state.SavedActiveChar = ActiveChar_ModDialogTools;
  state.SavedActiveKey = ActiveKey_ModDialogTools;
  state.SavedActiveModifiers = ActiveModifiers_ModDialogTools;
  state.SavedSelectionMode = ActiveSelectionMode_ModDialogTools;
  DialogPtr_ModDialog = dialog;
  // The result is that of setting the port; the globals are already switched by then.
  return SetPort_Graphics(dialog->Window, state.PortState);
}

// A state that GetState_ModDialogTools refused (NIL or closed dialog) saved
// nothing and restores nothing.
void ResetState_ModDialogTools(DialogState& state) {
  if (!state.Dialog) return;
  // The port is ended only when the dialog still has a window.
  if (state.Dialog->Window) EndPort_Graphics(state.Dialog->Window, state.PortState);
  DialogPtr_ModDialog = state.SavedDialog;
  MenuHookItem_ModDialogTools = state.SavedMenuHookItem;
  ActiveItem_ModDialogTools = state.SavedActiveItem;
  ActiveChar_ModDialogTools = state.SavedActiveChar;
  ActiveKey_ModDialogTools = state.SavedActiveKey;
  ActiveModifiers_ModDialogTools = state.SavedActiveModifiers;
  ActiveSelectionMode_ModDialogTools = state.SavedSelectionMode;
  // The window parameters of the dialog that was current before are activated again.
  if (DialogPtr_ModDialog && DialogPtr_ModDialog->Open && DialogPtr_ModDialog->Window)
    ActivateWindowParameters_Graphics(DialogPtr_ModDialog->Window);
}

void ForAllDo_ModDialogTools(DialogProc_ModDialog proc) {
  DialogPtr d = RootDialog_ModDialogTools.Next;
  while (d) {
    DialogState state;
    DialogPtr next = d->Next;
    // A dialog whose state can't be taken is skipped.
    if (GetState_ModDialogTools(state, d)) {
      proc(d);
      // The procedure may have closed the dialog; its record then no longer
      // leads anywhere and the walk goes on with the one read before.
      next = d->Open ? d->Next : next;
      ResetState_ModDialogTools(state);
    }
    d = next;
  }
}

void ConditionalUpdate_ModDialogTools(DialogPtr dialog) {
  if (!dialog) return;
  // Changed is cleared after each check, so one change gives one redraw.
  if (dialog->Changed) ForceUpdate_ModDialog(dialog);
  dialog->Changed = false;
}

void SafeExecution_ModDialogTools(int32_t item, Proc_ModDialog proc) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogState state;
  if (!GetState_ModDialogTools(state, d)) return;
  // An item past ItemCount, a guard that says no, or a null procedure skips the call; the state is
  // restored in each case.
  if (item <= d->ItemCount && d->Handlers.ExecuteGuardProc(item) && proc) proc();
  ResetState_ModDialogTools(state);
}

bool SafeHelpProc_ModDialogTools(ItemQuery_ModDialog proc, int32_t argument) {
  // Only the current dialog pointer is kept across the query; a null procedure answers FALSE.
  DialogPtr kept = DialogPtr_ModDialog;
  const bool answer = proc ? proc(argument) : false;
  DialogPtr_ModDialog = kept;
  return answer;
}

// The desktop window's reference value belongs to the terminal layer here,
// so the open dialogs are searched instead; the tag test stays.
DialogPtr MacWindowToDialogPtr_ModDialogTools(int32_t window) {
  if (window == 0) return nullptr;
  for (DialogPtr d = RootDialog_ModDialogTools.Next; d; d = d->Next) {
    // A dialog matches only when its record carries the eight-byte tag as well.
    if (d->MacWindow == window && std::memcmp(d->Tag, "DIAL\0\0\0\0", 8) == 0) return d;
  }
  return nullptr;
}

// --- values and text ---

double ReadValue_ModDialogTools(const DialogItem& it) {
  if (!it.ValueRef) return 0;
  switch (it.ValueType) {
    case ItemValueType::Double:
      return *static_cast<const double*>(it.ValueRef);
    case ItemValueType::Single:
      return *static_cast<const float*>(it.ValueRef);
    case ItemValueType::Int32:
      return *static_cast<const int32_t*>(it.ValueRef);
    case ItemValueType::Int16:
      return *static_cast<const int16_t*>(it.ValueRef);
    case ItemValueType::Byte:
      return *static_cast<const uint8_t*>(it.ValueRef);
    case ItemValueType::Boolean:
      // Only a stored 1 reads as true; any other nonzero byte reads as 0.
      return *static_cast<const uint8_t*>(it.ValueRef) == 1 ? 1 : 0;
    default:
      return 0;
  }
}

void WriteValue_ModDialogTools(DialogItem& it, double v) {
  if (!it.ValueRef) return;
  switch (it.ValueType) {
    case ItemValueType::Double:
      *static_cast<double*>(it.ValueRef) = v;
      break;
    case ItemValueType::Single:
      *static_cast<float*>(it.ValueRef) = float(v);
      break;
    case ItemValueType::Int32:
      *static_cast<int32_t*>(it.ValueRef) = Round_ModDialogTools(v);
      break;
    // Held to the type's range before narrowing, so that a value beyond it
    // ends at the near end (and the item's limits then apply) instead of
    // wrapping to the far one.
    case ItemValueType::Int16:
      *static_cast<int16_t*>(it.ValueRef) = int16_t(std::clamp(Round_ModDialogTools(v), -32768, 32767));
      break;
    case ItemValueType::Byte:
      *static_cast<uint8_t*>(it.ValueRef) = uint8_t(std::clamp(Round_ModDialogTools(v), 0, 255));
      break;
    case ItemValueType::Boolean:
      *static_cast<uint8_t*>(it.ValueRef) = v > 0 ? 1 : 0;
      break;
    default:
      break;
  }
}

namespace {

DialogItem* CurrentItem(int32_t item) {
  DialogPtr d = DialogPtr_ModDialog;
  // Items are numbered from 1.
  if (!d || item < 1 || item > d->ItemCount || !d->Items) return nullptr;
  return d->Items[item];
}

void PadFront(StrVar text, int32_t width) {
  while (text.length() < width && text.length() < text.high) Insert_Strings(text, " ", 0);
}

bool ZeroText(DialogItem& it, double value) {
  // ZeroText 1 shows "Off" and any other nonzero mode "---"; the caller then reports no
  // conversion.
  if (value != 0 || it.ZeroText == 0) return false;
  Assign_Strings(it.Text, it.ZeroText == 1 ? "Off" : "---");
  return true;
}

}  // namespace

bool ConvertReal_ModDialogTools(int32_t item, double value, int32_t width) {
  DialogItem* it = CurrentItem(item);
  if (!it) return false;
  if (ZeroText(*it, value)) return false;
  // Factor scales the stored value for display only.
  double v = value * it->Factor;
  switch (it->NumberFormat) {
    case 0:
      Integer_Decode(Round_ModDialogTools(v), it->Text, it->Digits);
      break;
    case 1: {
      Fixed_Decode(v, it->Text, width, it->Digits);
      int32_t i = 0;
      while (it->Text[i] == ' ') ++i;
      while (i + 1 < kNameLength_ModDialog && it->Text[i] == '0' && it->Text[i + 1] == '0') it->Text[i++] = ' ';
      break;
    }
    case 2:
      Scientific_Decode(v, it->Text, it->Digits);
      break;
    case 3:
      // Magnitudes below 1e-24 are shown as 0.
      if (std::fabs(v) < 1e-24) v = 0;
      Engineering_Decode(v, it->Text, it->Digits);
      break;
    default:
      break;
  }
  return true;
}

bool DecodeInt32_ModDialogTools(int32_t item, int32_t value, int32_t width) {
  DialogItem* it = CurrentItem(item);
  if (!it) return false;
  if (ZeroText(*it, value)) return false;
  // Any format other than 0 hands the integer to the real conversion.
  if (it->NumberFormat != 0) return ConvertReal_ModDialogTools(item, double(value), width);
  Integer_Decode(value, it->Text, it->Digits);
  return true;
}

void ConvertToString_ModDialogTools(int32_t item) {
  DialogItem* it = CurrentItem(item);
  if (!it || !it->ValueRef) return;
  Clear_Strings(it->Text);
  // Width left for the number once the unit is added.
  const int32_t w = it->Width - Length_Strings(it->Unit);
  bool converted = false;
  switch (it->ValueType) {
    case ItemValueType::Double:
    case ItemValueType::Single:
      converted = ConvertReal_ModDialogTools(item, ReadValue_ModDialogTools(*it), w);
      break;
    case ItemValueType::Int32:
    case ItemValueType::Int16:
    case ItemValueType::Byte:
      converted = DecodeInt32_ModDialogTools(item, int32_t(ReadValue_ModDialogTools(*it)), w);
      break;
    case ItemValueType::Boolean: {
      Assign_Strings(it->Text, StrRef::FromC(*static_cast<const uint8_t*>(it->ValueRef) != 0 ? "TRUE" : "FALSE"));
      // Digits below 5 keeps only the first letter, T or F.
      if (it->Digits < 5) it->Text[1] = '\0';
      if (it->Justify == 0) PadFront(it->Text, w);
      Concat_Strings(it->Text, it->Unit);
      return;
    }
    default:
      return;
  }
  if (!converted) {
    // A zero text starting with 'O' is shifted right by Width-2 blanks under justification 0.
    if (it->Text[0] == 'O' && it->Justify == 0)
      for (int32_t k = 0; k < it->Width - 2; ++k) Insert_Strings(it->Text, " ", 0);
    return;
  }
  // Justification 0 pads in front to w; any other trims the leading blanks.
  if (it->Justify == 0)
    PadFront(it->Text, w);
  else
    TrimLeading_Strings(it->Text, ' ');
  const int32_t l = Length_Strings(it->Text);
  // When the second-last character is above '9' in byte order, no unit is added.
  if (l >= 2 && uint8_t(it->Text[l - 2]) > uint8_t('9')) return;
  // Engineering format with a unit starting with a blank: a trailing blank is replaced by the
  // unit, and a trailing letter goes between a blank and the unit without its blank; example:
  // "1.5k" with unit " V" gives "1.5 kV".
  if (it->NumberFormat == 3 && it->Unit[0] == ' ' && l >= 1) {
    const char last = it->Text[l - 1];
    if (last == ' ') {
      it->Text[l - 1] = '\0';
      Concat_Strings(it->Text, it->Unit);
      return;
    }
    if (!(last >= '0' && last <= '9') && last != '.') {
      it->Text[l - 1] = '\0';
      Concat_Strings(it->Text, " ");
      const char letter[2] = {last, '\0'};
      Concat_Strings(it->Text, letter);
      Concat_Strings(it->Text, StrRef(it->Unit + 1, int32_t(sizeof it->Unit) - 2));
      return;
    }
  }
  Concat_Strings(it->Text, it->Unit);
}

// --- item set-up and geometry ---

void InitIncrRecord_23(int32_t item) {
  if (DialogItem* it = CurrentItem(item)) it->Incr.DragState = 0;
}

void InitializeItemProcs_ModDialogTools(int32_t item) {
  DialogItem* it = CurrentItem(item);
  if (!it) return;
  const KindDrawProcs_ModDialogTools& k = KindDraw_ModDialogTools;
  // Each item is reset to no-op procedures and its own value store before its kind sets its own.
  it->ActionProc = NoProc_ModDialogUt;
  it->LoopProc = DefaultLoopProc_ModDialogTools ? DefaultLoopProc_ModDialogTools : NoItem_ModDialogUt;
  it->SecondProc = NoProc_ModDialogUt;
  it->DrawProc = NoItem_ModDialogUt;
  it->ValueRef = it->OwnValue;
  it->Pane = it->Group = it->OwnedPane = it->OwnedGroup = 0;
  it->MarkFrom = it->MarkTo = -1;
  switch (it->Kind) {
    case ItemKind::Button:
    case ItemKind::Switch:
      it->DrawProc = k.FrameButton;
      it->ValueType = ItemValueType::Boolean;
      it->Width = 79;
      break;
    case ItemKind::RadioButton:
      it->DrawProc = k.RadioButton;
      it->ValueType = ItemValueType::Boolean;
      break;
    case ItemKind::CheckBox:
      it->DrawProc = k.CheckBox;
      it->ValueType = ItemValueType::Boolean;
      break;
    case ItemKind::MultiCheck:
      it->DrawProc = k.MultiCheck;
      it->ValueType = ItemValueType::Set16;
      it->Width = 79;
      it->Digits = 16;
      break;
    case ItemKind::Text:
    case ItemKind::FramedText:
    case ItemKind::EditText:
      it->DrawProc = it->Kind == ItemKind::Text ? k.TextOnly : it->Kind == ItemKind::FramedText ? k.FrameText
                                                                                                : k.DropShadow;
      it->ValueType = ItemValueType::String;
      // Text items keep their value in Text itself.
      it->ValueRef = it->Text;
      it->Width = 79;
      break;
    case ItemKind::FramedNumber:
      it->DrawProc = k.FrameNumber;
      break;
    case ItemKind::FramedBool:
      it->DrawProc = k.FrameText;
      it->ValueType = ItemValueType::Boolean;
      break;
    case ItemKind::Drag:
      it->DrawProc = k.DrawDragItem;
      InitIncrRecord_23(item);
      break;
    case ItemKind::Drag2:
      it->DrawProc = k.FrameButton;
      it->ValueType = ItemValueType::Boolean;
      it->Width = 79;
      if (it->FirstDrag > 0) InitIncrRecord_23(it->FirstDrag);
      if (it->SecondDrag > 0) InitIncrRecord_23(it->SecondDrag);
      break;
    case ItemKind::List:
    case ItemKind::FramedList:
      it->DrawProc = it->Kind == ItemKind::List ? k.DrawListItem : k.DrawFramedListItem;
      it->ValueType = ItemValueType::Byte;
      // A list's check marks live in its own AuxValue until AuxRef is pointed elsewhere.
      it->AuxRef = &it->AuxValue;
      it->AuxValue = 0;
      it->AuxCount = 0;
      it->MarkStart = 0;
      break;
    case ItemKind::Offscreen:
    case ItemKind::GWindow:
      it->DrawProc = k.DrawWindowItem;
      break;
    case ItemKind::User:
      break;
    case ItemKind::Pane:
      it->DrawProc = k.DrawPaneRider;
      it->ValueType = ItemValueType::Boolean;
      it->Width = 79;
      break;
    default:
      // Unknown kinds are made hidden, disabled and not executable.
      it->Executable = it->Visible = it->Enabled = false;
      break;
  }
  UpdateItemFont_ModDialogTools(item);
}

void SetFontAndGetInfo_ModDialogTools(int32_t item, FontInfo& info) {
  info = FontInfo{};
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = d ? Item_ModDialogUt(*d, item) : nullptr;
  if (!it || !d->Window) return;
  // The painter font size is the item size times FontFactor_MacEnv, rounded and at least 1.
  SetFont_ModDialogUt(d->Window, it->Font, it->Size, it->Style);
  if (Port* port = PortOf_Graphics(d->Window)) {
    TextFont_Painter(*port, int16_t(it->Font));
    TextSize_Painter(*port, std::max(1, Round_ModDialogTools(it->Size * FontFactor_MacEnv)));
    TextFace_Painter(*port, it->Style);
    GetFontInfo_Painter(*port, info);
  }
}

void UpdateItemFont_ModDialogTools(int32_t item) {
  DialogItem* it = CurrentItem(item);
  // Items with both TextLeft and TextBase already set keep them.
  if (!it || (it->TextLeft > 0 && it->TextBase > 0)) return;
  FontInfo info;
  SetFontAndGetInfo_ModDialogTools(item, info);
  // Justification 2 keeps TextLeft at 0.
  if (it->TextLeft <= 0 && it->Justify != 2) it->TextLeft = 3;
  // Centers ascent and descent in the item's height, one lower for fonts above 0: height 20,
  // ascent 12 and descent 3 give 29/2 = 14, plus 1 = 15.
  it->TextBase = int16_t((it->Rect.bottom - it->Rect.top + info.ascent - info.descent) / 2 + (it->Font > 0 ? 1 : 0));
}

int32_t TopOrigin_ModDialogTools() { return MenuBarHeight_ModWindow() + 22; }

void ScaleRect_ModDialogTools(Rect16& rect, double f) {
  // Factors within 0.1 percent of 1 leave the rectangle unchanged.
  if (f >= 0.999 && f <= 1.001) return;
  const int32_t left = Round_ModDialogTools(rect.left * f);
  const int32_t top = Round_ModDialogTools(rect.top * f);
  // Width and height are scaled and rounded separately, so equal sizes stay equal; example: left
  // 10, right 25 and f 1.5 give left 15, right 15+23 = 38.
  const int32_t right = left + Round_ModDialogTools((rect.right - rect.left) * f);
  const int32_t bottom = top + Round_ModDialogTools((rect.bottom - rect.top) * f);
  rect = Rect16{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

void ScaleCoords_ModDialogTools(WindowParameters& p, double f) {
  const int32_t origin = TopOrigin_ModDialogTools();
  // Scaling is measured from the top origin, so the menu bar area is not scaled.
  Rect16 r{int16_t(p.top - origin), p.left, int16_t(p.bottom - origin), p.right};
  ScaleRect_ModDialogTools(r, f);
  p.top = int16_t(r.top + origin);
  p.bottom = int16_t(r.bottom + origin);
  p.left = r.left;
  p.right = r.right;
}

void LocalToGlobal_ModDialogTools(DialogPtr dialog, int32_t h, int32_t v, int32_t& globalH, int32_t& globalV) {
  globalH = globalV = 0;
  if (!dialog || !dialog->Window) return;
  double x = 0, y = 0;
  LocalToWindow_Graphics(dialog->Window, h, v, x, y);
  WindowToGlobal_Graphics(dialog->Window, x, y, globalH, globalV);
}

void ResizeIcon_ModDialogTools(DialogPtr dialog, int32_t item, bool show) {
  // Acts only on a shown, resizable dialog.
  if (!dialog || !dialog->ContentsShown || !dialog->Resizable) return;
  DialogItem* it = Item_ModDialogUt(*dialog, item);
  if (!it) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, dialog)) {
    ResetState_ModDialogTools(state);
    return;
  }
  if (Port* port = PortOf_Graphics(dialog->Window)) {
    const RGBColor saved = port->fore;
    // Drawn in black to show and in the item's back color to hide.
    RGBForeColor_Painter(*port, show ? RGBColor{0, 0, 0} : it->BackColor);
    // Item 0 uses its rectangle's size as the local corner; other items use their own right and
    // bottom.
    const int32_t r = item == 0 ? it->Rect.right - it->Rect.left : it->Rect.right;
    const int32_t b = item == 0 ? it->Rect.bottom - it->Rect.top : it->Rect.bottom;
    // Two diagonal strokes, 12 and 7 points long, end at the corner.
    MoveTo_Painter(*port, r - 12, b);
    Line_Painter(*port, 12, -12);
    MoveTo_Painter(*port, r - 7, b);
    Line_Painter(*port, 7, -7);
    RGBForeColor_Painter(*port, saved);
    dialog->Changed = true;
  }
  ResetState_ModDialogTools(state);
}
