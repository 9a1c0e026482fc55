/*
 * Draws dialog items of each kind into the dialog window's port: frames, buttons, check boxes,
 * radio buttons, multi-check boxes and their labels, pane tabs, an error glyph, arrow symbols and
 * key boxes. Most drawers first call Enter, which fetches the current dialog, the item and its
 * port and gives up when the dialog is closed or has no window. ForeColorKeeper puts the fore
 * colour back when a drawer returns. Text comes from DrawNewText_ModDialog, after value conversion
 * where the kind needs it, and InstallKindDrawProcs_ModDialogIcons hands the per-kind drawers over
 * as one table.
 */
#include "dialog/ModDialogIcons.h"

#include <algorithm>

#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogKeys.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "shell/Graphics.h"
#include "shell/GraphicsOutput.h"
#include "shell/MacEnv.h"

namespace {

constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// Filled by Enter; the pointers serve only one drawing call.
struct Context {
  DialogPtr dialog = nullptr;
  DialogItem* item = nullptr;
  Port* port = nullptr;
};

// Answers false when the dialog, item or port is missing or item is below 1; callers then draw
// nothing.
bool Enter(int32_t item, Context& c) {
  c.dialog = DialogPtr_ModDialog;
  if (!c.dialog || !c.dialog->Open || !c.dialog->Window || item < 1) return false;
  c.item = Item_ModDialogUt(*c.dialog, item);
  c.port = PortOf_Graphics(c.dialog->Window);
  return c.item && c.port;
}

// The fore colour a drawing changes is given back when it ends.
class ForeColorKeeper {
 public:
  explicit ForeColorKeeper(Port& port) : port_(port), saved_(port.fore) {}
  ~ForeColorKeeper() { RGBForeColor_Painter(port_, saved_); }
  const RGBColor& saved() const { return saved_; }

 private:
  Port& port_;
  RGBColor saved_;
};

// Rect is built left, top, right, bottom, unlike the Rect16 aggregates in the item code, which
// list top first.
Rect Grown(const Rect16& r, int32_t by) {
  return Rect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// A missing ValueRef reads as false or 0; the width read (byte or 16-bit set) must match what the
// item's ValueRef holds.
bool BoolValue(const DialogItem& it) { return it.ValueRef && *static_cast<const uint8_t*>(it.ValueRef) != 0; }
uint8_t ByteValue(const DialogItem& it) { return it.ValueRef ? *static_cast<const uint8_t*>(it.ValueRef) : 0; }
uint16_t SetValue(const DialogItem& it) { return it.ValueRef ? *static_cast<const uint16_t*>(it.ValueRef) : 0; }

// Both diagonals stop one pixel inside the right and bottom edges, which lie outside the rect.
void Cross(Port& port, const Rect& b) {
  MoveTo_Painter(port, b.left, b.top);
  LineTo_Painter(port, b.right - 1, b.bottom - 1);
  MoveTo_Painter(port, b.left, b.bottom - 1);
  LineTo_Painter(port, b.right - 1, b.top);
}

Rect ToPlain(const Rect16& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// MarkFrom..MarkTo is inclusive; MarkFrom above MarkTo marks no box.
bool Marked(const DialogItem& it, int32_t box) { return box >= it.MarkFrom && box <= it.MarkTo; }

// The outline symbols, as offsets from the item's centre: small, then large.
struct Symbol {
  // Points used from each array; every symbol repeats its first point last so the outline closes.
  int32_t count;
  Point small[14];
  Point large[14];
};

// The order matches the symbol numbers 0 to 9 passed by the wrappers below.
const Symbol kSymbols[10] = {
    {8,
     {{-4, 0}, {1, 5}, {1, 3}, {3, 3}, {3, -3}, {1, -3}, {1, -5}, {-4, 0}},
     {{-5, 0}, {2, 7}, {2, 4}, {5, 4}, {5, -4}, {2, -4}, {2, -7}, {-5, 0}}},
    {8,
     {{4, 0}, {-1, -5}, {-1, -3}, {-3, -3}, {-3, 3}, {-1, 3}, {-1, 5}, {4, 0}},
     {{5, 0}, {-2, -7}, {-2, -4}, {-5, -4}, {-5, 4}, {-2, 4}, {-2, 7}, {5, 0}}},
    {8,
     {{0, -4}, {-5, 1}, {-3, 1}, {-3, 3}, {3, 3}, {3, 1}, {5, 1}, {0, -4}},
     {{0, -5}, {-7, 2}, {-4, 2}, {-4, 5}, {4, 5}, {4, 2}, {7, 2}, {0, -5}}},
    {8,
     {{0, 4}, {5, -1}, {3, -1}, {3, -3}, {-3, -3}, {-3, -1}, {-5, -1}, {0, 4}},
     {{0, 5}, {7, -2}, {4, -2}, {4, -5}, {-4, -5}, {-4, -2}, {-7, -2}, {0, 5}}},
    {11,
     {{-8, 0}, {-3, 5}, {-3, 2}, {0, 2}, {0, 5}, {5, 0}, {0, -5}, {0, -2}, {-3, -2}, {-3, -5}, {-8, 0}},
     {{-10, 0}, {-3, 7}, {-3, 3}, {1, 3}, {1, 7}, {8, 0}, {1, -7}, {1, -3}, {-3, -3}, {-3, -7}, {-10, 0}}},
    {11,
     {{0, -7}, {-5, -2}, {-2, -2}, {-2, 1}, {-5, 1}, {0, 6}, {5, 1}, {2, 1}, {2, -2}, {5, -2}, {0, -7}},
     {{0, -9}, {-7, -2}, {-3, -2}, {-3, 2}, {-7, 2}, {0, 9}, {7, 2}, {3, 2}, {3, -2}, {7, -2}, {0, -9}}},
    {14,
     {{0, 0}, {5, -5}, {5, -3}, {7, -3}, {7, 3}, {5, 3}, {5, 5}, {-5, -5}, {-5, -3}, {-7, -3}, {-7, 3}, {-5, 3},
      {-5, 5}, {0, 0}},
     {{0, 0}, {7, -7}, {7, -4}, {10, -4}, {10, 4}, {7, 4}, {7, 7}, {-7, -7}, {-7, -4}, {-10, -4}, {-10, 4}, {-7, 4},
      {-7, 7}, {0, 0}}},
    {14,
     {{0, 0}, {-5, 5}, {-3, 5}, {-3, 7}, {3, 7}, {3, 5}, {5, 5}, {-5, -5}, {-3, -5}, {-3, -7}, {3, -7}, {3, -5},
      {5, -5}, {0, 0}},
     {{0, 0}, {-7, 7}, {-4, 7}, {-4, 10}, {4, 10}, {4, 7}, {7, 7}, {-7, -7}, {-4, -7}, {-4, -10}, {4, -10}, {4, -7},
      {7, -7}, {0, 0}}},
    {4, {{0, 2}, {5, -3}, {-5, -3}, {0, 2}}, {{0, 3}, {7, -4}, {-7, -4}, {0, 3}}},
    {4, {{2, 0}, {-3, -5}, {-3, 5}, {2, 0}}, {{3, 0}, {-4, -7}, {-4, 7}, {3, 0}}},
};

// List entries are counted from 1 and the stored byte from 0, so byte 2 shows entry 3.
void ListText(Context& c, int32_t item) {
  char text[kNameLength_ModDialog] = {};
  GetListText_ModDialogUt(*c.dialog, item, ByteValue(*c.item) + 1, text);
  Assign_Strings(c.item->Text, text);
}

}  // namespace

// The frame lies one pixel outside the item's rect.
void SimpleFrame_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  FrameRect_Painter(*c.port, Grown(c.item->Rect, 1));
}

void DrawDropShadow_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  ForeColorKeeper keep(*c.port);
  // Red marks the item being dragged, while DragMenu_62 holds the choosing mode.
  if (ActiveItem_ModDialogTools == item && ActiveSelectionMode_ModDialogTools == kSelectionChoosing)
    RGBForeColor_Painter(*c.port, Red_Graphics);
  const Rect r = Grown(c.item->Rect, 1);
  FrameRect_Painter(*c.port, r);
  // The shadow runs along the bottom from left+2 and up the right edge to top+3, just outside the
  // frame, which is drawn inside r.
  MoveTo_Painter(*c.port, r.left + 2, r.bottom);
  LineTo_Painter(*c.port, r.right, r.bottom);
  LineTo_Painter(*c.port, r.right, r.top + 3);
}

void GetDragText_ModDialogIcons(int32_t item) { ConvertToString_ModDialogTools(item); }

void GetPopupText_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  ListText(c, item);
}

void TextOnly_ModDialogIcons(int32_t item) { DrawNewText_ModDialog(item, 0); }

void FrameText_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  // A FramedBool turns its value into text first; other kinds draw Text as it stands.
  if (c.item->Kind == ItemKind::FramedBool) ConvertToString_ModDialogTools(item);
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
}

void DropShadow_ModDialogIcons(int32_t item) {
  DrawNewText_ModDialog(item, 0);
  DrawDropShadow_ModDialogIcons(item);
}

void FrameButton_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  DrawNewText_ModDialog(item, 0);
  // Corner ovals are 10 by 10.
  FrameRoundRect_Painter(*c.port, ToPlain(c.item->Rect), 10, 10);
}

void FrameDefaultButton_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  // FrameButton_ModDialogIcons runs its own Enter; the default ring is a 3-pixel pen grown by 4
  // with 16-pixel corners, and the pen size is restored after.
  FrameButton_ModDialogIcons(item);
  const int32_t w = c.port->penWidth, h = c.port->penHeight;
  PenSize_Painter(*c.port, 3, 3);
  FrameRoundRect_Painter(*c.port, Grown(c.item->Rect, 4), 16, 16);
  PenSize_Painter(*c.port, w, h);
}

void DrawPaneRider_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  DrawNewText_ModDialog(item, 0);
  const Rect16& r = c.item->Rect;
  Port& p = *c.port;
  // The tab has 5-pixel bevels; a false value closes it with a bottom line, a true value leaves
  // the bottom open so the tab joins its page.
  if (!BoolValue(*c.item)) {
    MoveTo_Painter(p, r.right, r.bottom);
    LineTo_Painter(p, r.left, r.bottom);
  } else {
    MoveTo_Painter(p, r.left, r.bottom);
  }
  LineTo_Painter(p, r.left, r.top + 5);
  LineTo_Painter(p, r.left + 5, r.top);
  LineTo_Painter(p, r.right - 5, r.top);
  LineTo_Painter(p, r.right, r.top + 5);
  LineTo_Painter(p, r.right, r.bottom);
}

void DrawPaneRect_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  const Rect16& r = c.item->Rect;
  const Rect16& page = c.item->PageRect;
  Port& p = *c.port;
  // With an empty PageRect only the baseline is drawn, from x 0 to the tab and from the tab to the
  // dialog's right edge; otherwise the page is erased in the item's colour and outlined, leaving
  // the gap under the tab.
  if (page.top == page.bottom) {
    MoveTo_Painter(p, 0, r.bottom);
    LineTo_Painter(p, r.left, r.bottom);
    MoveTo_Painter(p, r.right, r.bottom);
    LineTo_Painter(p, c.dialog->Items[0]->Rect.right, r.bottom);
  } else {
    const RGBColor back = p.back;
    RGBBackColor_Painter(p, c.item->BackColor);
    EraseRect_Painter(p, ToPlain(page));
    RGBBackColor_Painter(p, back);
    MoveTo_Painter(p, r.right, r.bottom);
    LineTo_Painter(p, page.right, r.bottom);
    LineTo_Painter(p, page.right, page.bottom);
    LineTo_Painter(p, page.left, page.bottom);
    LineTo_Painter(p, page.left, r.bottom);
    LineTo_Painter(p, r.left, r.bottom);
  }
  DrawPaneRider_ModDialogIcons(item);
}

void FrameNumber_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  ConvertToString_ModDialogTools(item);
  // A FramedNumber gets its Prefix put in front of the text.
  if (c.item->Kind == ItemKind::FramedNumber) Insert_Strings(c.item->Text, c.item->Prefix, 0);
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
}

void DrawDragItem_ModDialogIcons(int32_t item) {
  ConvertToString_ModDialogTools(item);
  DropShadow_ModDialogIcons(item);
}

void DrawListItem_ModDialogIcons(int32_t item) {
  GetPopupText_ModDialogIcons(item);
  DropShadow_ModDialogIcons(item);
}

void DrawFramedListItem_ModDialogIcons(int32_t item) {
  GetPopupText_ModDialogIcons(item);
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
}

void DrawWindowItem_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  // An item with its own window gets that window framed; otherwise a plain frame is drawn.
  if (c.item->DrawWindow) {
    FrameWindow_Graphics(c.item->DrawWindow, c.dialog->Window, 1, 1);
  } else {
    FrameRect_Painter(*c.port, Grown(c.item->Rect, 1));
  }
}

void CheckBox_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  // The label starts after LabelOffset plus TextLeft.
  DrawNewText_ModDialog(item, c.item->LabelOffset + c.item->TextLeft);
  ForeColorKeeper keep(*c.port);
  if (c.item->DarkBack) RGBForeColor_Painter(*c.port, kWhite);
  const Rect box = ToPlain(c.item->BoxRect);
  FrameRect_Painter(*c.port, box);
  // The box is crossed when the byte differs from RadioValue; with RadioValue 0 any non-zero byte
  // is crossed.
  if (ByteValue(*c.item) != c.item->RadioValue) Cross(*c.port, box);
}

void RadioButton_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  // The label is offset 16 pixels to clear the 12-pixel circle; the inner dot is inset by 3.
  DrawNewText_ModDialog(item, 16);
  const Rect16& r = c.item->Rect;
  const int32_t centre = (r.top + r.bottom) / 2;
  const Rect circle{r.left + 2, centre - 6, r.left + 14, centre + 6};
  FrameOval_Painter(*c.port, circle);
  if (ByteValue(*c.item) != c.item->RadioValue)
    PaintOval_Painter(*c.port, Rect{circle.left + 3, circle.top + 3, circle.right - 3, circle.bottom - 3});
}

void MultiCheck_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  const DialogItem& it = *c.item;
  // The label starts after the last box: Digits 4, pitch 12, LabelOffset 20 and TextLeft 2 give
  // 58.
  DrawNewText_ModDialog(item, it.LabelOffset + (it.Digits - 1) * it.BoxPitch + it.TextLeft);
  ForeColorKeeper keep(*c.port);
  const uint16_t set = SetValue(it);
  Rect box = ToPlain(it.BoxRect);
  // Boxes stop at Digits, at 16 (the width of the set) or when a box would pass the item's right
  // edge; bit i crosses box i.
  for (int32_t i = 0; i < it.Digits && i < 16 && box.right <= it.Rect.right; ++i) {
    RGBForeColor_Painter(*c.port, Marked(it, i) ? Red_Graphics : keep.saved());
    FrameRect_Painter(*c.port, box);
    if ((set >> i) & 1u) Cross(*c.port, box);
    box = OffsetRect(box, it.BoxPitch, 0);
  }
}

void MultiCheckLabel_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  const DialogItem& it = *c.item;
  DrawNewText_ModDialog(item, it.LabelOffset + (it.Digits - 1) * it.BoxPitch + it.TextLeft);
  ForeColorKeeper keep(*c.port);
  Port& p = *c.port;
  TextFont_Painter(p, it.Font);
  // The font size is scaled by FontFactor_MacEnv and kept at least 1.
  TextSize_Painter(p, std::max(1, Round_ModDialogTools(it.Size * FontFactor_MacEnv)));
  TextFace_Painter(p, it.Style);
  // Or mode keeps what lies behind the digits; Copy is set again after.
  TextMode_Painter(p, Transfer::Or);
  const int32_t boxWidth = it.BoxRect.right - it.BoxRect.left;
  int32_t x = it.BoxRect.left + 1;
  const int32_t y = it.Rect.top + it.TextBase;
  for (int32_t i = 0; i < it.Digits && x + (boxWidth - 2) <= it.Rect.right; ++i) {
    RGBForeColor_Painter(p, Marked(it, i) ? Red_Graphics : keep.saved());
    // Digits count from FirstLabel and wrap at 10: FirstLabel 8 gives 8, 9, 0, 1.
    const char digit = char('0' + (i + it.FirstLabel) % 10);
    MoveTo_Painter(p, x, y);
    DrawText_Painter(p, std::string_view(&digit, 1));
    x += it.BoxPitch;
  }
  TextMode_Painter(p, Transfer::Copy);
}

void ErrorIcon_ModDialogIcons(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  Port& p = *c.port;
  const DialogItem& it = *c.item;
  // The whole port is copied so pen and colours can be restored at the end.
  const Port saved = p;
  SimpleFrame_ModDialogIcons(item);
  const bool on = BoolValue(it);
  const RGBColor colour = on ? it.HiliteColor : it.BackColor;
  // The text colour contrasts with the chosen background: hilite colour when on, back colour when
  // off.
  const bool light = on ? !it.DarkBack : it.DarkBack;
  RGBForeColor_Painter(p, light ? kWhite : kBlack);
  RGBBackColor_Painter(p, colour);
  EraseRect_Painter(p, ToPlain(it.Rect));
  const Rect16& r = it.Rect;
  int32_t h, w, m, x, y;
  // Justify 1 fits the glyph to the rect; otherwise it is sized by the font Size at the text
  // position.
  if (it.Justify == 1) {
    h = r.bottom - r.top - 5;
    w = r.right - r.left - 6;
    m = w * 3 / 4;
    x = r.left + w + 2;
    y = r.top + 2;
  } else {
    h = it.Size - 1;
    w = h * 3 / 4;
    m = h / 2;
    x = r.left + it.TextLeft + w;
    y = r.top + it.TextBase - h;
  }
  // Top bar, left side, bottom bar, then a middle bar of length m from half height: an E shape.
  MoveTo_Painter(p, x, y);
  Line_Painter(p, -w, 0);
  Line_Painter(p, 0, h);
  Line_Painter(p, w, 0);
  Move_Painter(p, -w, -(h / 2));
  Line_Painter(p, m, 0);
  // A disabled item is dimmed by a gray pattern painted in Bic mode over its rect.
  if (!it.Enabled) {
    PenPat_Painter(p, kGrayPattern);
    PenMode_Painter(p, Transfer::Bic);
    PaintRect_Painter(p, ToPlain(it.Rect));
  }
  PenPat_Painter(p, saved.penPattern);
  PenMode_Painter(p, saved.penMode);
  PenSize_Painter(p, saved.penWidth, saved.penHeight);
  RGBForeColor_Painter(p, saved.fore);
  RGBBackColor_Painter(p, saved.back);
}

void DrawArrow_33(int32_t item, int32_t symbol) {
  Context c;
  // Symbols outside 0..9 draw nothing.
  if (!Enter(item, c) || symbol < 0 || symbol > 9) return;
  ForeColorKeeper keep(*c.port);
  if (c.item->Kind == ItemKind::FramedBool && BoolValue(*c.item)) RGBForeColor_Painter(*c.port, kWhite);
  const Rect16& r = c.item->Rect;
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The large set needs both width and height of at least 18, since each half must exceed 8.
  const bool large = (r.right - r.left) / 2 > 8 && (r.bottom - r.top) / 2 > 8;
  const Symbol& s = kSymbols[symbol];
  const Point* v = large ? s.large : s.small;
  MoveTo_Painter(*c.port, cx + v[0].h, cy + v[0].v);
  for (int32_t i = 1; i < s.count; ++i) LineTo_Painter(*c.port, cx + v[i].h, cy + v[i].v);
}

void ArrowLeft_ModDialogIcons(int32_t item) { DrawArrow_33(item, 0); }
void ArrowRight_ModDialogIcons(int32_t item) { DrawArrow_33(item, 1); }
void ArrowUp_ModDialogIcons(int32_t item) { DrawArrow_33(item, 2); }
void ArrowDown_ModDialogIcons(int32_t item) { DrawArrow_33(item, 3); }
void ArrowLeftRight_ModDialogIcons(int32_t item) { DrawArrow_33(item, 4); }
void ArrowUpDown_ModDialogIcons(int32_t item) { DrawArrow_33(item, 5); }
void ArrowHCenter_ModDialogIcons(int32_t item) { DrawArrow_33(item, 6); }
void ArrowVCenter_ModDialogIcons(int32_t item) { DrawArrow_33(item, 7); }
void ShowIcon_ModDialogIcons(int32_t item) { DrawArrow_33(item, 8); }
void HideIcon_ModDialogIcons(int32_t item) { DrawArrow_33(item, 9); }

// The width is the text width plus 5, or 19 when the text is 15 pixels wide or less; a box passing
// maxRight is shifted left at full width. E.g. t 40 gives w 45, and left 280 with maxRight 300
// becomes 255..300.
void GetRightBorder_34(StrRef text, Rect16& rect, int32_t maxRight) {
  int32_t t = 0;
  if (DialogPtr_ModDialog && DialogPtr_ModDialog->Window)
    if (Port* port = PortOf_Graphics(DialogPtr_ModDialog->Window)) t = TextWidth_Painter(*port, text.view());
  const int32_t w = t > 15 ? t + 5 : 19;
  rect.right = int16_t(rect.left + w);
  if (rect.right > maxRight) {
    rect.right = int16_t(maxRight);
    rect.left = int16_t(maxRight - w);
  }
}

namespace {

// Draws one key box for (code, character, modifiers) at box; answers the
// box's right edge, or -1 when the key has no name.
int32_t DrawKeyBox(int32_t item, DialogItem& it, EventCode code, char character, ModifierSet modifiers,
                   int32_t left, int32_t maxRight) {
  // Codes 0 and 1 count as no key.
  if (code <= 1 || !KeyToString_ModDialogUt(code, uint8_t(character), modifiers, it.Text) || it.Text[0] == '\0')
    return -1;
  it.Rect.left = int16_t(left);
  it.TextLeft = 0;
  it.TextBase = 0;
  UpdateItemFont_ModDialogTools(item);
  GetRightBorder_34(it.Text, it.Rect, maxRight);
  // Characters 255 and 254 draw the up-down and left-right arrow symbols instead of text.
  if (uint8_t(character) == 255 || uint8_t(character) == 254) {
    ClearItem_ModDialog(DialogPtr_ModDialog, item);
    DrawArrow_33(item, uint8_t(character) == 255 ? 5 : 4);
  } else {
    DrawNewText_ModDialog(item, 0);
  }
  SimpleFrame_ModDialogIcons(item);
  return it.Rect.right;
}

}  // namespace

// With show false, an item whose key has a name is redrawn to remove the boxes; with show true,
// the item briefly becomes a small 9-point Text item, one or two key boxes are drawn, and the
// whole item is then restored.
void ShowCommandKey_ModDialogIcons(int32_t item, bool show) {
  Context c;
  if (!Enter(item, c)) return;
  DialogItem& it = *c.item;
  if (!it.Visible || !it.ValueRef || it.Kind == ItemKind::NotKnown) return;
  if (!show) {
    char name[40] = {};
    if (KeyToString_ModDialogUt(it.KeyCode, uint8_t(it.KeyChar), it.KeyModifiers, name) && name[0] != '\0')
      UpdateItem_ModDialog(c.dialog, item);
    return;
  }
  // The copy is put back at the end, so changes made while drawing (Rect, Text, TextLeft) never
  // last.
  const DialogItem original = it;
  const bool boxes =
      it.Kind == ItemKind::RadioButton || it.Kind == ItemKind::CheckBox || it.Kind == ItemKind::MultiCheck;
  const int32_t offset = boxes ? it.LabelOffset : 0;
  it.Kind = ItemKind::Text;
  it.ValueType = ItemValueType::String;
  it.ValueRef = it.Text;
  it.Width = 79;
  it.BackColor = kWhite;
  it.Enabled = true;
  it.Font = int16_t(Geneva_Graphics);  // the small font of key boxes
  it.Size = 9;
  it.Style = 0;
  it.DarkBack = false;
  it.Justify = 1;
  it.Rect.top = int16_t(it.Rect.top + 1);
  it.Rect.bottom = int16_t(it.Rect.top + 11);
  // maxRight is the width of item 0's rect, not its right edge.
  const int32_t maxRight = c.dialog->Items[0]->Rect.right - c.dialog->Items[0]->Rect.left;
  const int32_t right =
      DrawKeyBox(item, it, original.KeyCode, original.KeyChar, original.KeyModifiers, original.Rect.left + offset + 3,
                 maxRight);
  // List items get a second box for SecondKeyCode to the right of the first, with the same
  // modifiers, only when the first had a name.
  if (right >= 0 && (original.Kind == ItemKind::List || original.Kind == ItemKind::FramedList))
    DrawKeyBox(item, it, original.SecondKeyCode, original.SecondKeyChar, original.KeyModifiers, right, maxRight);
  it = original;
}

void InstallKindDrawProcs_ModDialogIcons() {
  // The order must match the fields of KindDrawProcs_ModDialogTools, which take the drawers by
  // position.
  InstallKindDrawProcs_ModDialogTools(KindDrawProcs_ModDialogTools{
      FrameButton_ModDialogIcons, FrameDefaultButton_ModDialogIcons, RadioButton_ModDialogIcons,
      CheckBox_ModDialogIcons, MultiCheck_ModDialogIcons, TextOnly_ModDialogIcons, FrameText_ModDialogIcons,
      FrameNumber_ModDialogIcons, DrawDragItem_ModDialogIcons, DropShadow_ModDialogIcons,
      DrawListItem_ModDialogIcons, DrawFramedListItem_ModDialogIcons, DrawWindowItem_ModDialogIcons,
      DrawPaneRider_ModDialogIcons, DrawPaneRect_ModDialogIcons, DrawDropShadow_ModDialogIcons});
}
