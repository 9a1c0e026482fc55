/*
 * Draws the basic kinds of dialog items. Each procedure takes an item number and resolves the
 * current dialog, the item and the window's port through Enter. Most then have
 * DrawNewText_ModDialog draw the item's text at a horizontal offset, and frame or mark the item in
 * black. Several procedures call another by item number, which enters again (FrameNumber calls
 * FrameText, DrawDragItem calls DropShadow, DrawPaneRect calls DrawPaneRider, FrameDefaultButton
 * calls FrameButton). BasicProcs_BasicItemDraw hands them out as one table.
 */
#include "dialog/BasicItemDraw.h"

#include <cstring>

#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"

namespace {

struct Context {
  DialogPtr dialog = nullptr;
  DialogItem* item = nullptr;
  Port* port = nullptr;
};

// Fails when there is no current dialog, the dialog is not open, the item number is below 1, or
// the item or port lookup yields null; callers then draw nothing.
bool Enter(int32_t item, Context& c) {
  c.dialog = DialogPtr_ModDialog;
  if (!c.dialog || !c.dialog->Open || item < 1) return false;
  c.item = Item_ModDialogUt(*c.dialog, item);
  c.port = PortOf_Graphics(c.dialog->Window);
  return c.item && c.port;
}

Rect RectOf(const DialogItem& it) { return ToRect_ModDialogTools(it.Rect); }

// Reads one byte through ValueRef; a null ValueRef reads as false.
bool BoolValue(const DialogItem& it) { return it.ValueRef && *static_cast<const uint8_t*>(it.ValueRef) != 0; }

void Black(Port& port) { RGBForeColor_Painter(port, RGBColor{0, 0, 0}); }

// Draws a line along the bottom edge from left + 1, then up the right edge to top + 1.
void Shadow(Port& port, const Rect& r) {
  MoveTo_Painter(port, r.left + 1, r.bottom);
  LineTo_Painter(port, r.right, r.bottom);
  LineTo_Painter(port, r.right, r.top + 1);
}

void FrameButton(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  // The text is drawn before the frame, so the frame lies over it.
  DrawNewText_ModDialog(item, 0);
  Black(*c.port);
  FrameRoundRect_Painter(*c.port, RectOf(*c.item), 10, 10);
}

void FrameDefaultButton(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  FrameButton(item);
  Rect outer = RectOf(*c.item);
  // Grown by 4 on every side and framed with a 3-pixel pen and rounder corners. The pen is reset
  // to 1 so later drawing is not thick.
  outer = {outer.left - 4, outer.top - 4, outer.right + 4, outer.bottom + 4};
  PenSize_Painter(*c.port, 3, 3);
  FrameRoundRect_Painter(*c.port, outer, 16, 16);
  PenSize_Painter(*c.port, 1, 1);
}

void RadioButton(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  // Offset 16 leaves room for the 12-pixel circle at left + 2 to left + 14.
  DrawNewText_ModDialog(item, 16);
  const Rect r = RectOf(*c.item);
  // Vertical middle of the item; for top 10 and bottom 30, m is 20 and the circle spans 14 to 26.
  const int32_t m = (r.top + r.bottom) / 2;
  const Rect circle{r.left + 2, m - 6, r.left + 14, m + 6};
  Black(*c.port);
  EraseOval_Painter(*c.port, circle);
  FrameOval_Painter(*c.port, circle);
  // The button is on when the boolean value differs from whether RadioValue is nonzero. With
  // RadioValue 0 it marks a true value; with a nonzero RadioValue it marks a false value.
  const bool on = BoolValue(*c.item) != (c.item->RadioValue != 0);
  if (on) PaintOval_Painter(*c.port, Rect{circle.left + 3, circle.top + 3, circle.right - 3, circle.bottom - 3});
}

// The box is erased and then framed. A check draws both diagonals, ending at right − 1 and bottom
// − 1 so they stay inside the frame.
void Box(Port& port, const Rect& box, bool checked) {
  EraseRect_Painter(port, box);
  FrameRect_Painter(port, box);
  if (!checked) return;
  MoveTo_Painter(port, box.left, box.top);
  LineTo_Painter(port, box.right - 1, box.bottom - 1);
  MoveTo_Painter(port, box.right - 1, box.top);
  LineTo_Painter(port, box.left, box.bottom - 1);
}

// A square of side BoxPitch at the top-left of BoxRect.
Rect BoxOf(const DialogItem& it) {
  return Rect{it.BoxRect.left, it.BoxRect.top, it.BoxRect.left + it.BoxPitch, it.BoxRect.top + it.BoxPitch};
}

void CheckBox(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  DrawNewText_ModDialog(item, c.item->LabelOffset);
  Black(*c.port);
  Box(*c.port, BoxOf(*c.item), BoolValue(*c.item));
}

void MultiCheck(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  // The value holds 16 bits, so at most 16 boxes are drawn. The text starts after the boxes plus
  // 2; for 4 digits at pitch 12, that is 50.
  const int32_t boxes = c.item->Digits < 16 ? c.item->Digits : 16;
  DrawNewText_ModDialog(item, boxes * c.item->BoxPitch + 2);
  const uint16_t set = c.item->ValueRef ? *static_cast<const uint16_t*>(c.item->ValueRef) : 0;
  Black(*c.port);
  Rect box = BoxOf(*c.item);
  for (int32_t b = 0; b < boxes; ++b) {
    // Box b shows bit b, with the first box as the lowest bit; the value 0b101 checks boxes 0 and
    // 2.
    Box(*c.port, box, (set >> b) & 1u);
    box = OffsetRect(box, c.item->BoxPitch, 0);
  }
}

void TextOnly(int32_t item) { DrawNewText_ModDialog(item, 0); }

void FrameText(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  // Only FramedBool items turn their value into text here. Other kinds draw the Text they already
  // hold.
  if (c.item->Kind == ItemKind::FramedBool) ConvertToString_ModDialogTools(item);
  DrawNewText_ModDialog(item, 0);
  Black(*c.port);
  FrameRect_Painter(*c.port, RectOf(*c.item));
}

void FrameNumber(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  ConvertToString_ModDialogTools(item);
  // The prefix is inserted after the value is converted, and FrameText converts only FramedBool
  // items, so the prefix is not overwritten.
  if (c.item->Prefix[0] != '\0') Insert_Strings(c.item->Text, c.item->Prefix, 0);
  FrameText(item);
}

void DropShadow(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  DrawNewText_ModDialog(item, 0);
  Black(*c.port);
  FrameRect_Painter(*c.port, RectOf(*c.item));
  Shadow(*c.port, RectOf(*c.item));
}

void DrawShadowFrame(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  FrameRect_Painter(*c.port, RectOf(*c.item));
  Shadow(*c.port, RectOf(*c.item));
}

void DrawDragItem(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  ConvertToString_ModDialogTools(item);
  DropShadow(item);
}

void ListText(Context& c, int32_t item) {
  // The stored byte counts from 0 and list entries count from 1, so byte 0 selects entry 1. A null
  // ValueRef asks for entry 0.
  const int32_t entry = c.item->ValueRef ? *static_cast<const uint8_t*>(c.item->ValueRef) + 1 : 0;
  char text[kNameLength_ModDialog] = {};
  GetListText_ModDialogUt(*c.dialog, item, entry, text);
  Assign_Strings(c.item->Text, text);
}

void DrawListItem(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  ListText(c, item);
  DrawNewText_ModDialog(item, -6);
  const Rect r = RectOf(*c.item);
  Black(*c.port);
  FrameRect_Painter(*c.port, r);
  Shadow(*c.port, r);
  const int32_t m = (r.top + r.bottom) / 2;
  // A small downward triangle near the right edge; for right 100 and m 20, its points are (86,18),
  // (94,18) and (90,22).
  const Point arrow[3] = {{r.right - 14, m - 2}, {r.right - 6, m - 2}, {r.right - 10, m + 2}};
  PaintPoly_Painter(*c.port, arrow, 3);
}

void DrawFramedListItem(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  ListText(c, item);
  DrawNewText_ModDialog(item, 0);
  Black(*c.port);
  FrameRect_Painter(*c.port, RectOf(*c.item));
}

void DrawWindowItem(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  Black(*c.port);
  const Rect r = RectOf(*c.item);
  FrameRect_Painter(*c.port, Rect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
}

void DrawPaneRider(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  DrawNewText_ModDialog(item, 0);
  Black(*c.port);
  const Rect r = RectOf(*c.item);
  // Draws the left, top and right sides; the bottom edge is left open.
  MoveTo_Painter(*c.port, r.left, r.bottom);
  LineTo_Painter(*c.port, r.left, r.top);
  LineTo_Painter(*c.port, r.right - 1, r.top);
  LineTo_Painter(*c.port, r.right - 1, r.bottom);
}

void DrawPaneRect(int32_t item) {
  Context c;
  if (!Enter(item, c)) return;
  Black(*c.port);
  const Rect page = ToRect_ModDialogTools(c.item->PageRect);
  // The page is framed only when it has a positive height. The rider is drawn after it, on top.
  if (page.bottom > page.top) FrameRect_Painter(*c.port, page);
  DrawPaneRider(item);
}

}  // namespace

// The order must match the fields of KindDrawProcs_ModDialogTools, since the procedures are
// assigned by position.
KindDrawProcs_ModDialogTools BasicProcs_BasicItemDraw() {
  return {FrameButton, FrameDefaultButton, RadioButton,  CheckBox,     MultiCheck,         TextOnly,
          FrameText,   FrameNumber,        DrawDragItem, DropShadow,   DrawListItem,       DrawFramedListItem,
          DrawWindowItem, DrawPaneRider,   DrawPaneRect, DrawShadowFrame};
}
