// Drawing of ModDialog: the whole-dialog redraw, the redraw of one item from
// its value, the text layer every kind's drawing uses, highlight, erasing,
// visibility rules and the entry into text editing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Strings.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/Desktop.h"
#include "shell/GraphicsOutput.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

namespace {

// The two colours SetTextColor_61 uses: white text on a light item, and black text on a dark or
// edited item.
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBlack{0, 0, 0};

// Null for a null or closed dialog; every drawing helper here returns early on null, so nothing is
// drawn into a closed window.
Port* PortOf(DialogPtr d) { return d && d->Open ? PortOf_Graphics(d->Window) : nullptr; }

// Looks the item up in the current dialog DialogPtr_ModDialog, not in a passed one; item 0, the
// dialog itself, and numbers beyond ItemCount give null.
DialogItem* CurrentItem(int32_t item) {
  DialogPtr d = DialogPtr_ModDialog;
  if (!d || !d->Open || item < 1 || item > d->ItemCount) return nullptr;
  return d->Items[item];
}

// Brightness as the sum of the three 16-bit channels, from 0 to 196605: pure white sums to 196605,
// navy (0,0,32768) to 32768.
int32_t ColorSum(const RGBColor& c) { return int32_t(c.red) + c.green + c.blue; }

// The first byte behind ValueRef as a flag, FALSE when there is no value; for a pane it tells
// whether the pane is open.
bool BoolValue(const DialogItem& it) { return it.ValueRef && *static_cast<const uint8_t*>(it.ValueRef) != 0; }

// Kinds drawn as rounded rectangles, whose highlight and erase must follow the round shape so the
// square corners stay untouched.
bool RoundKind(ItemKind k) { return k == ItemKind::Button || k == ItemKind::Switch || k == ItemKind::Drag2; }

// Paints the rounded shape in the back colour by lending it to the fore colour, then gives the
// fore colour back for the text drawn next.
void EraseRound(Port& port, const Rect& r) {
  const RGBColor fore = port.fore;
  RGBForeColor_Painter(port, port.back);
  PaintRoundRect_Painter(port, r, 10, 10);
  RGBForeColor_Painter(port, fore);
}

// Light items get white text on their colour. Otherwise the text is black, and the item being
// edited gets a white background when its colour is dark (sum at most 39000), so navy at 32768
// turns white while pure red at 65535 keeps its colour.
void SetTextColor_61(DialogPtr d, int32_t item, Port& port, const RGBColor& colour, bool light) {
  if (light) {
    RGBForeColor_Painter(port, kWhite);
    RGBBackColor_Painter(port, colour);
    return;
  }
  RGBForeColor_Painter(port, kBlack);
  if (d->EditItem == item && ColorSum(colour) <= 39000)
    RGBBackColor_Painter(port, kWhite);
  else
    RGBBackColor_Painter(port, colour);
}

// Inversion is its own inverse, so a second call restores the item; callers rely on that to toggle
// the highlight.
void DoInvertItem_55(DialogPtr d, int32_t item) {
  if (!IsVisible_ModDialog(d, item)) return;
  Port* port = PortOf(d);
  if (!port) return;
  DialogItem& it = *d->Items[item];
  // The dialog is marked changed before the kind check, so even the kinds left uninverted below
  // mark it.
  d->Changed = true;
  const Rect r = ToRect_ModDialogTools(it.Rect);
  switch (it.Kind) {
    case ItemKind::List:
    case ItemKind::Offscreen:
    case ItemKind::GWindow:
    case ItemKind::NotKnown:
      return;
    default:
      break;
  }
  // Xor painting of the rounded rectangle inverts only inside the rounding; the pen mode is
  // restored afterwards.
  if (RoundKind(it.Kind)) {
    const Transfer mode = port->penMode;
    PenMode_Painter(*port, Transfer::Xor);
    PaintRoundRect_Painter(*port, r, 10, 10);
    PenMode_Painter(*port, mode);
  } else {
    InvertRect_Painter(*port, r);
  }
}

// The area an item covers on the screen, shadows and default rings included.
Rect EraseArea(const DialogItem& it) {
  // Grows the rectangle by l and t to the left and top and by rt and b to the right and bottom.
  Rect r = ToRect_ModDialogTools(it.Rect);
  auto grow = [&r](int32_t l, int32_t t, int32_t rt, int32_t b) { r = {r.left - l, r.top - t, r.right + rt, r.bottom + b}; };
  switch (it.Kind) {
    case ItemKind::Button:
    case ItemKind::Switch:
    case ItemKind::Drag2:
      // A default button's ring needs four pixels on each side: (10,10,80,30) becomes (6,6,84,34);
      // other round kinds need one.
      if (it.DrawProc == KindDraw_ModDialogTools.FrameDefaultButton)
        grow(4, 4, 4, 4);
      else
        grow(1, 1, 1, 1);
      break;
    case ItemKind::FramedText:
    case ItemKind::FramedNumber:
    case ItemKind::FramedBool:
      grow(1, 1, 1, 1);
      break;
    case ItemKind::Drag:
    case ItemKind::EditText:
    case ItemKind::List:
    case ItemKind::FramedList:
    case ItemKind::Offscreen:
    case ItemKind::GWindow:
      // One pixel more to the right and bottom than on the other sides, for the shadow these kinds
      // draw.
      grow(1, 1, 2, 2);
      break;
    default:
      break;
  }
  return r;
}

// Erases in the port's current back colour; an open pane with a non-empty page rectangle has its
// page erased as well.
void DoEraseItem_58(DialogPtr d, int32_t item) {
  if (!IsVisible_ModDialog(d, item)) return;
  Port* port = PortOf(d);
  if (!port) return;
  d->Changed = true;
  const DialogItem& it = *d->Items[item];
  EraseRect_Painter(*port, EraseArea(it));
  if (it.Kind == ItemKind::Pane && it.PageRect.bottom != it.PageRect.top)
    EraseRect_Painter(*port, ToRect_ModDialogTools(it.PageRect));
}

// The back colour is swapped only for the erase and then restored, so later drawing keeps the
// port's own background.
void EraseWith(DialogPtr d, int32_t item, const RGBColor& colour) {
  Port* port = PortOf(d);
  if (!port || item < 1 || item > d->ItemCount) return;
  const RGBColor saved = port->back;
  RGBBackColor_Painter(*port, colour);
  DoEraseItem_58(d, item);
  RGBBackColor_Painter(*port, saved);
}

// Fits ForOneDo_ModDialog's callback shape; the flag is ignored and the redraw is always forced.
void UpdateOne(int32_t item, bool) { DoUpdateItemValue_54(item, true); }

}  // namespace

// An item counts as enabled only if its flag is set and its access level does not exceed the
// tools' minimum access level.
bool IsEnabled_50(DialogPtr dialog, int32_t item) {
  DialogItem* it = dialog ? Item_ModDialogUt(*dialog, item) : nullptr;
  return it && it->Enabled && it->AccessLevel <= MinAccessLevel_ModDialogTools;
}

// Items on a pane other than the active one are hidden; items with pane 0, or any item while no
// pane is active, stay visible. A right edge at or below 0 also hides an item.
bool IsVisible_ModDialog(DialogPtr dialog, int32_t item) {
  DialogItem* it = dialog ? Item_ModDialogUt(*dialog, item) : nullptr;
  if (!it || !it->Visible) return false;
  if (dialog->ActivePane != 0 && it->Pane != 0 && it->Pane != dialog->ActivePane) return false;
  return it->Rect.right > 0;
}

void Update_ModDialog(DialogPtr dialog) { DoUpdate_66(dialog, false); }

// Without the dialog state nothing is drawn; the state is reset on that path too.
void DoUpdate_66(DialogPtr dialog, bool clear) {
  if (!dialog || !dialog->Visible) return;
  DialogState state;
  if (!GetState_ModDialogTools(state, dialog)) {
    ResetState_ModDialogTools(state);
    return;
  }
  // No item stays marked for the menu hook, so DrawNewText_ModDialog inverts none while redrawing.
  MenuHookItem_ModDialogTools = 0;
  UpdateWindowPosition_ModDialogUt(dialog);
  if (!gInBackground_MacEnv) dialog->InFront = IsInFront_ModWindow(dialog->Window);
  dialog->ContentsShown = dialog->Visible && !dialog->Packed;
  dialog->Changed = true;
  const RGBColor back = dialog->Items[0]->BackColor;
  SetRGBBackColor_Graphics(dialog->Window, back);
  if (Port* port = PortOf(dialog)) RGBBackColor_Painter(*port, back);
  // The window is cleared when asked, or when the background is anything but nearly white: sums
  // below 196600 clear, pure white at 196605 does not.
  if (clear || ColorSum(back) < 196600) Clear_ModWindow(dialog->Window);
  dialog->Handlers.PrepareUpdateProc();
  // Everything is drawn now: nothing waits any more.
  if (dialog->PendingDraws != 0) {
    // Pending draws are dropped because this redraw covers every item; otherwise
    // DrawPending_ModDialog would draw them a second time.
    for (int32_t i = 1; i <= dialog->ItemCount; ++i) dialog->Items[i]->DrawPending = false;
    dialog->PendingDraws = 0;
  }
  // An open pane's frame erases its page, so it goes down before any item:
  // an item on the page drawn first would vanish, whatever its number.
  bool framed = false;
  // Items go down from the highest number to the lowest, in three passes: frames of open visible
  // panes, then every other item, then the open panes on top.
  for (int32_t i = dialog->ItemCount; i >= 1; --i) {
    const DialogItem& it = *dialog->Items[i];
    if (it.Kind == ItemKind::Pane && IsVisible_ModDialog(dialog, i) && BoolValue(it)) {
      DrawFrameRect_53(i);
      framed = true;
    }
  }
  // Non-pane items are passed whether visible or not: DoUpdateItemValue_54 still runs their
  // SecondProc and draws only the visible ones.
  for (int32_t i = dialog->ItemCount; i >= 1; --i) {
    const DialogItem& it = *dialog->Items[i];
    if (it.Kind != ItemKind::Pane) {
      DoUpdateItemValue_54(i, true);
    } else if (IsVisible_ModDialog(dialog, i) && !BoolValue(it)) {
      DoUpdateItemValue_54(i, true);
    }
  }
  if (framed)
    for (int32_t i = dialog->ItemCount; i >= 1; --i) {
      const DialogItem& it = *dialog->Items[i];
      if (it.Kind == ItemKind::Pane && IsVisible_ModDialog(dialog, i) && BoolValue(it)) DoUpdateItemValue_54(i, true);
    }
  if (dialog->InFront && !dialog->Packed) ResizeIcon_ModDialogTools(dialog, 0, true);
  Validate_ModWindow(dialog->Window);
  ForceUpdate_ModDialog(dialog);
  ResetState_ModDialogTools(state);
}

void UpdateItem_ModDialog(DialogPtr dialog, int32_t item) {
  // While drawing is deferred the item is only marked; repeated requests count it once, and
  // DrawsAsked tells DrawPending_ModDialog that changes are still streaming in.
  if (dialog != nullptr && dialog->DefersDrawing && dialog->Open && item >= 1 && item <= dialog->ItemCount) {
    DialogItem& it = *dialog->Items[item];
    dialog->DrawsAsked = true;
    if (!it.DrawPending) {
      it.DrawPending = true;
      ++dialog->PendingDraws;
    }
    return;
  }
  ForOneDo_ModDialog(dialog, item, UpdateOne, true);
}

void SetDefersDrawing_ModDialog(DialogPtr dialog, bool on, Proc_ModDialog before) {
  if (dialog == nullptr) return;
  // Switching deferral off first draws everything pending, forced, so no marked item is left
  // undrawn.
  if (!on) DrawPending_ModDialog(dialog, true, dialog->LastDrawn);
  dialog->DefersDrawing = on;
  dialog->BeforePendingDraws = before;
}

void DrawPending_ModDialog(DialogPtr dialog, bool force, double now) {
  // A frame: the longest a stream of changes waits to be seen.
  constexpr double kFrame = 0.04;
  if (dialog == nullptr) return;
  const bool quiet = !dialog->DrawsAsked;
  dialog->DrawsAsked = false;
  if (dialog->PendingDraws == 0) return;
  // Draws when forced, when no draw was asked since the last call (the stream has stopped), when a
  // frame has passed, or when the clock went backwards. With LastDrawn 10.00 and steady requests,
  // a call at 10.03 waits and one at 10.04 draws.
  const bool due = force || quiet || now - dialog->LastDrawn >= kFrame || now < dialog->LastDrawn;
  if (!due) return;
  dialog->LastDrawn = now;
  // A closed dialog just drops its pending draws.
  if (!dialog->Open) {
    dialog->PendingDraws = 0;
    return;
  }
  DialogState state;
  if (!GetState_ModDialogTools(state, dialog)) {
    ResetState_ModDialogTools(state);
    return;
  }
  // The callback runs before the counts are cleared, so it still sees which items are pending.
  if (dialog->BeforePendingDraws != nullptr) dialog->BeforePendingDraws();
  dialog->PendingDraws = 0;
  dialog->DrawsAsked = false;
  // The order of a whole redraw: a pane's background, numbered above its
  // items, goes down before them.
  for (int32_t i = dialog->ItemCount; i >= 1 && dialog->Open; --i) {
    // The loop ends early if a drawn item's code closes the dialog.
    DialogItem& it = *dialog->Items[i];
    if (!it.DrawPending) continue;
    it.DrawPending = false;
    DoUpdateItemValue_54(i, true);
  }
  ResetState_ModDialogTools(state);
}

void DoUpdateItemValue_54(int32_t item, bool force) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  // Items without a value are never drawn here, and unknown kinds never are.
  if (!it || !it->ValueRef) return;
  switch (it->Kind) {
    case ItemKind::Button:
    case ItemKind::Text:
    case ItemKind::Drag2:
    case ItemKind::Offscreen:
    case ItemKind::GWindow:
    case ItemKind::User:
    case ItemKind::Pane:
      // These kinds are redrawn only when forced.
      if (!force) return;
      break;
    case ItemKind::NotKnown:
      return;
    default:
      break;
  }
  GraphicsPortState port;
  // Nothing runs unless the window's port can be set; SecondProc then runs even for invisible
  // items, and only DrawProc depends on visibility.
  if (!SetPort_Graphics(d->Window, port)) return;
  it->SecondProc();
  if (IsVisible_ModDialog(d, item)) {
    d->Changed = true;
    it->DrawProc(item);
  }
  EndPort_Graphics(d->Window, port);
}

void ForceUpdate_ModDialog(DialogPtr dialog) {
  if (!dialog) return;
  if (dialog->Open && dialog->ContentsShown) {
    if (Port* port = PortOf(dialog)) ContentDrawn_Desktop(dialog->MacWindow, port->portRect);
    ForceUpdate_Graphics(dialog->Window);
  }
  // Changed is cleared even when nothing could be shown.
  dialog->Changed = false;
}

void DrawNewText_ModDialog(int32_t item, int32_t xOffset) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* itp = CurrentItem(item);
  Port* port = PortOf(d);
  if (!itp || !port) return;
  DialogItem& it = *itp;
  // Pen, pattern, mode and colours are saved here and restored at the end, so callers keep their
  // drawing state.
  const Point pen = port->pen;
  const Pattern penPattern = port->penPattern;
  const Transfer penMode = port->penMode;
  const RGBColor fore = port->fore, back = port->back;

  bool light = it.DarkBack;
  bool highlighted = it.Inverted;
  RGBColor colour = it.BackColor;
  // Switches and framed booleans are never shown inverted; when on they take the highlight colour
  // and flip light and dark text.
  if (it.Kind == ItemKind::Switch || it.Kind == ItemKind::FramedBool) {
    highlighted = false;
    if (BoolValue(it)) {
      colour = it.HiliteColor;
      light = !light;
    }
  }
  SetTextColor_61(d, item, *port, colour, light);

  // A text item may hold many lines (a list's rows): its buffer takes the
  // item's whole width, so no row beyond a name's length is cut.
  const bool longText = it.Kind == ItemKind::Text || it.Kind == ItemKind::FramedText;
  // Text items get a buffer of at least Width+1 bytes: with Width 500 the buffer holds 501 bytes
  // even if the default capacity is smaller.
  const size_t whole = longText ? size_t(std::max<int32_t>(it.Width, 0)) + 1 : 0;
  const size_t capacity = std::max<size_t>(kNameLength_ModDialog * 2 + 80, whole);
  std::vector<char> buffer(capacity, '\0');
  char* const text = buffer.data();
  const Rect r = ToRect_ModDialogTools(it.Rect);
  switch (it.Kind) {
    case ItemKind::Button:
    case ItemKind::Switch:
    case ItemKind::Drag2:
      // The button label is cut in place at Width-1, so it keeps at most Width-1 characters.
      if (it.Width >= 1 && it.Width <= kNameLength_ModDialog) it.Text[it.Width - 1] = '\0';
      Assign_Strings(StrVar(text, int32_t(capacity) - 1), it.Text);
      EraseRound(*port, r);
      break;
    case ItemKind::Text:
    case ItemKind::FramedText:
      Assign_Strings(StrVar(text, std::clamp<int32_t>(it.Width - 1, 0, int32_t(capacity) - 1)),
                     StrRef(static_cast<const char*>(it.ValueRef), it.Width));
      EraseRect_Painter(*port, r);
      break;
    case ItemKind::EditText: {
      Assign_Strings(StrVar(text, std::clamp<int32_t>(int32_t(it.Width), 0, int32_t(capacity) - 1)),
                     StrRef(static_cast<const char*>(it.ValueRef), it.Width + 1));
      // Masked fields show at most 79 stars, however long the entry.
      if (it.Masked) {
        const size_t n = std::min<size_t>(std::strlen(text), 79);
        std::memset(text, '*', n);
        text[n] = '\0';
      }
      EraseRect_Painter(*port, r);
      break;
    }
    case ItemKind::Pane:
      Assign_Strings(StrVar(text, std::clamp<int32_t>(it.Width - 1, 0, int32_t(capacity) - 1)), it.Text);
      // A pane erases its title area inset by one pixel left, top and right, but one pixel further
      // down.
      EraseRect_Painter(*port, Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom + 1});
      break;
    default:
      // Other kinds show their string value, or else the item's text, each cut to 79 characters.
      if (it.ValueType == ItemValueType::String)
        Assign_Strings(StrVar(text, 79), StrRef(static_cast<const char*>(it.ValueRef), it.Width + 1));
      else
        Assign_Strings(StrVar(text, 79), it.Text);
      EraseRect_Painter(*port, r);
      break;
  }

  const int32_t length = Length_Strings(StrRef::FromC(text));
  if (length > 0) {
    // The clip is saved in TextRegion and narrowed to the item, so text never spills past the
    // rectangle; it is restored after the text.
    d->TextRegion = port->clipRect;
    SetClip_Painter(*port, IntersectRect(r, d->TextRegion));
    TextFont_Painter(*port, it.Font);
    // The size is scaled by the font factor and kept at least 1: size 12 with factor 1.25 gives
    // 15.
    TextSize_Painter(*port, std::max(1, Round_ModDialogTools(it.Size * FontFactor_MacEnv)));
    TextFace_Painter(*port, it.Style);
    TextMode_Painter(*port, Transfer::Or);
    const RGBColor normal = port->fore;
    int32_t base = it.TextBase;
    int32_t consumed = 0;
    bool lineStart = true;
    // Segments break at carriage returns and at the mark bounds. For "abcdef" with MarkFrom 2 and
    // MarkTo 4, "ab" and "ef" use the normal colour and "cd" the highlight colour.
    while (consumed < length) {
      int32_t end = consumed;
      while (end < length && text[end] != 13 &&
             !(it.MarkFrom >= 0 && end > consumed && (end == it.MarkFrom || end == it.MarkTo)))
        ++end;
      const std::string_view segment(text + consumed, size_t(end - consumed));
      const bool marked = it.MarkFrom >= 0 && end > it.MarkFrom && end <= it.MarkTo;
      RGBForeColor_Painter(*port, marked ? it.HiliteColor : normal);
      if (!segment.empty()) {
        // Only the first segment of a line positions the pen; the following ones continue where
        // the last ended.
        if (lineStart) {
          int32_t x = it.TextLeft;
          // With width 100, no offset, text width 40 and TextLeft 4 the room is 60: justify 2
          // gives x 56, justify 3 gives 28, and justify 1 gives 30 and stores 30 into TextLeft.
          if (it.Justify != 0) {
            const int32_t room = (r.right - r.left) - xOffset - TextWidth_Painter(*port, segment);
            if (it.Justify == 3) {
              x = (room - it.TextLeft) / 2;
              // Centring that would start left of 1 falls back to right alignment; with room 3 and
              // TextLeft 4 that gives -1, because justify 3 is not clamped.
              if (x < 1) x = room - it.TextLeft;
            } else if (it.Justify == 2) {
              x = room - it.TextLeft;
            } else if (it.Justify == 1) {
              x = room / 2;
              it.TextLeft = int16_t(x);
            }
            if (it.Justify != 3) x = std::max(x, 1);
          }
          MoveTo_Painter(*port, r.left + x + xOffset, r.top + base);
          lineStart = false;
        }
        DrawText_Painter(*port, segment);
      }
      consumed = end;
      if (consumed >= length) break;
      // CR, or CR followed by LF, ends a line; drawing stops once the baseline has passed the
      // item's bottom.
      if (text[consumed] == 13) {
        ++consumed;
        if (consumed < length && text[consumed] == 10) ++consumed;
        if (r.top + base > r.bottom) break;
        base += Round_ModDialogTools(it.LineSpacing * FontFactor_MacEnv);
        lineStart = true;
      }
      // No more than Width characters of text are drawn.
      if (consumed > it.Width) break;
    }
    SetClip_Painter(*port, d->TextRegion);
    TextMode_Painter(*port, Transfer::Copy);
  }
  // Disabled items are greyed by clearing a grey pattern over them in Bic mode.
  if (!IsEnabled_50(d, item)) {
    PenPat_Painter(*port, kGrayPattern);
    PenMode_Painter(*port, Transfer::Bic);
    PaintRect_Painter(*port, r);
  }
  if (MenuHookItem_ModDialogTools == item && d->InFront) InvertRect_Painter(*port, r);
  RGBForeColor_Painter(*port, fore);
  RGBBackColor_Painter(*port, back);
  PenPat_Painter(*port, penPattern);
  PenMode_Painter(*port, penMode);
  port->pen = pen;
  d->Changed = true;
  // The inversion comes last, after the states are restored, so it covers the text just drawn.
  if (highlighted) DoInvertItem_55(d, item);
}

void InvertItem_ModDialog(DialogPtr dialog, int32_t item) { DoInvertItem_55(dialog, item); }

// Only buttons, switches, radio buttons, check boxes and multi-checks take this highlight; an
// invisible item just loses its flag without drawing.
void SetInverted_56(int32_t item, bool on) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  if (!it) return;
  switch (it->Kind) {
    case ItemKind::Button:
    case ItemKind::Switch:
    case ItemKind::RadioButton:
    case ItemKind::CheckBox:
    case ItemKind::MultiCheck:
      break;
    default:
      return;
  }
  if (!IsVisible_ModDialog(d, item)) {
    it->Inverted = false;
    return;
  }
  // The item is inverted only when the state changes, since a second inversion would undo the
  // first.
  if (on != it->Inverted) DoInvertItem_55(d, item);
  it->Inverted = on;
}

void PaintItem_ModDialog(DialogPtr dialog, int32_t item, const RGBColor& color) {
  if (!dialog || !dialog->ContentsShown || item < 1 || item > dialog->ItemCount) return;
  EraseWith(dialog, item, color);
}

void ClearItem_ModDialog(DialogPtr dialog, int32_t item) {
  // Clears in the item's own back colour, whereas HideItem_ModDialog uses the dialog's (item 0) so
  // the area blends into the dialog.
  if (DialogItem* it = dialog ? Item_ModDialogUt(*dialog, item) : nullptr) EraseWith(dialog, item, it->BackColor);
}

void HideItem_ModDialog(DialogPtr dialog, int32_t item) {
  if (dialog && dialog->Items) EraseWith(dialog, item, dialog->Items[0]->BackColor);
}

void EditText_ModDialog(int32_t item) {
  DialogPtr d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(item);
  if (!it) return;
  // The value before editing is stored in LastValue through the hook first, so the hook can
  // compare it after the edit.
  InstalledHooks_ModDialog().storeItemValue(d, item, d->LastValue);
  d->EditItem = int16_t(item);
  LastSelectedItem_ModDialog = item;
  // Only a finished edit that the doExecute hook accepts runs the action, in final selection mode.
  if (DoEditText_ModDialogTools(item, it->Rect, it->Kind == ItemKind::EditText, true)) {
    if (InstalledHooks_ModDialog().doExecute(StrRef(d->IdName), item)) {
      ActiveSelectionMode_ModDialogTools = kSelectionFinal;
      SafeExecution_ModDialogTools(item, it->ActionProc);
    }
    RecordProc_ModDialogTools(d, d->EditItem);
  }
  // The action may have closed the dialog; then nothing is redrawn.
  if (!d->Open) return;
  GraphicsPortState port;
  const bool portOk = SetPort_Graphics(d->Window, port);
  // SecondProc runs even if the port could not be set; only the drawing needs the port.
  it->SecondProc();
  if (portOk && IsVisible_ModDialog(d, item)) it->DrawProc(item);
  if (portOk) EndPort_Graphics(d->Window, port);
  d->Changed = true;
}

bool PointVisible_ModDialog(DialogPtr dialog, Point global, Point& local) {
  if (!dialog || !dialog->Visible || !dialog->Open) return false;
  Port* port = PortOf(dialog);
  if (!port) return false;
  local = global;
  // The point is tested in local coordinates against each rectangle of the visible region, left
  // and top edges inclusive.
  GlobalToLocal_Painter(*port, local);
  std::vector<Rect> region;
  VisibleRegion_Desktop(dialog->MacWindow, region);
  for (const Rect& r : region)
    if (local.h >= r.left && local.h < r.right && local.v >= r.top && local.v < r.bottom) return true;
  return false;
}

// TRUE as soon as the item's rectangle meets any part of the visible region; only output devices 0
// and 1 count.
bool ItemFullyVisible_ModDialog(DialogPtr dialog, int32_t item) {
  if (!dialog || !dialog->Visible || !dialog->Open) return false;
  DialogItem* it = Item_ModDialogUt(*dialog, item);
  if (!it) return false;
  if (item != 0 && !IsVisible_ModDialog(dialog, item)) return false;
  const int32_t device = GetOutputDevice_Graphics(dialog->Window);
  if (device != 0 && device != 1) return false;
  Rect r = ToRect_ModDialogTools(it->Rect);
  // The dialog's own rectangle is in global coordinates and is moved to the origin:
  // (100,50,400,300) becomes (0,0,300,250).
  if (item == 0) {
    UpdateWindowPosition_ModDialogUt(dialog);
    r = OffsetRect(ToRect_ModDialogTools(it->Rect), -it->Rect.left, -it->Rect.top);
  }
  std::vector<Rect> region;
  VisibleRegion_Desktop(dialog->MacWindow, region);
  for (const Rect& v : region)
    if (!EmptyRect(IntersectRect(v, r))) return true;
  return false;
}

void DrawFrameRect_53(int32_t item) {
  if (CurrentItem(item)) KindDraw_ModDialogTools.DrawPaneRect(item);
}
