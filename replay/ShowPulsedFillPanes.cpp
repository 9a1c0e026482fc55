// The layout made into the Parameters window's items, and the window's two
// arrangements: one pane of the full layout, or the collapsed view that
// stacks only the flagged fields of every level in one narrow column.
#include "replay/ShowPulsedFill.h"

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogUt.h"
#include "replay/ShowPulsed.h"
#include "replay/ShowPulsedBase.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>

namespace {

// Every helper below works on this one dialog record.
DialogRecord& D = Dialog_ShowPulsed;
// The item places saved before the collapsed view moves them, indexed by item; slot 0 holds the
// window width instead, taken from item 0's rectangle.
int16_t OldLeft_2[kItems_ShowPulsedBase + 1];
// The tops to match OldLeft_2; slot 0 holds the window height, so both arrays together give the
// full view's size back.
int16_t OldTop_3[kItems_ShowPulsedBase + 1];
int32_t EditWidth_5 = 46;
// Whether the solution titles are now shortened. Both branches of ShowHideEditSolItems check it,
// so repeated calls never narrow or widen a title twice.
bool EditSolActive_6 = false;

// An item counts only when it is in range and was filled (kind not NotKnown). Rows the run kind or
// "SECM" leaves out stay unfilled, and every helper skips them through this test.
bool Made(int32_t item) {
  return item >= 1 && item <= D.ItemCount && D.Items != nullptr && D.Items[item]->Kind != ItemKind::NotKnown;
}

// Design points to pixels, truncated: 46 at factor 1.5 gives 69, and 14 at 1.25 gives 17.
int32_t Scaled(double points) { return int32_t(std::trunc(points * ScreenFactor_MacEnv)); }

// Moves an item by dx, dy. Check boxes keep a separate box rectangle, which is moved too so the
// box stays with its text.
void OffsetItem_11(int32_t item, int32_t dx, int32_t dy) {
  if (!Made(item) || (dx == 0 && dy == 0)) return;
  DialogItem& it = *D.Items[item];
  it.Rect.left = int16_t(it.Rect.left + dx);
  it.Rect.right = int16_t(it.Rect.right + dx);
  it.Rect.top = int16_t(it.Rect.top + dy);
  it.Rect.bottom = int16_t(it.Rect.bottom + dy);
  if (it.Kind == ItemKind::CheckBox || it.Kind == ItemKind::MultiCheck) {
    it.BoxRect.left = int16_t(it.BoxRect.left + dx);
    it.BoxRect.right = int16_t(it.BoxRect.right + dx);
    it.BoxRect.top = int16_t(it.BoxRect.top + dy);
    it.BoxRect.bottom = int16_t(it.BoxRect.bottom + dy);
  }
}

// Turns a wanted top-left corner into the offset from the item's present one.
void MoveTo(int32_t item, int32_t left, int32_t top) {
  if (!Made(item)) return;
  OffsetItem_11(item, left - D.Items[item]->Rect.left, top - D.Items[item]->Rect.top);
}

// For the full view, gives the level item and the title (p+1) of each row from first to last the
// check box drawing again. Rows stand three items apart.
void SetFrameProcs_12(int32_t level, int32_t first, int32_t last) {
  if (Made(level)) D.Items[level]->DrawProc = CheckBox_ModDialogIcons;
  for (int32_t p = first; p <= last; p += 3)
    if (Made(p + 1)) D.Items[p + 1]->DrawProc = CheckBox_ModDialogIcons;
}

// Adds one level to the collapsed column if its flag is set. The level title goes to x = 5, then
// each flagged, made row gets its own line below. An unflagged level adds no height.
void ShowRange_13(int32_t level, int32_t first, int32_t last, int32_t& y, int32_t row) {
  const uint8_t* flags = FlagsPtr_ShowPulsedBase;
  if (flags[level] == 0) return;
  // y is the running top of the next line; 5 extra points part one level from the one before.
  y += row + 5;
  if (Made(level)) {
    D.Items[level]->Visible = true;
    D.Items[level]->DrawProc = TextOnly_ModDialogIcons;
    MoveTo(level, 5, y);
  }
  y += 2;
  for (int32_t p = first; p <= last; p += 3) {
    // Only the value item and its title are made visible; the rest of the row stays hidden from
    // the earlier pass over items 3..947.
    if (flags[p] == 0 || !Made(p)) continue;
    y += row;
    D.Items[p]->Visible = true;
    if (Made(p + 1)) {
      DialogItem& title = *D.Items[p + 1];
      title.Visible = true;
      title.DrawProc = TextOnly_ModDialogIcons;
      // The offset is measured on the title and applied to the value as well, so the value keeps
      // its gap to the right of the title.
      const int32_t dx = 5 - title.Rect.left, dy = y - title.Rect.top;
      OffsetItem_11(p, dx, dy);
      OffsetItem_11(p + 1, dx, dy);
    }
  }
}

// A level's title item and the value positions of its first and last rows.
struct Level {
  int32_t title, first, last;
};
// The levels in the order the collapsed column stacks them; 927 comes before 930. Root, for
// example, covers (60-21)/3+1 = 14 rows.
constexpr Level kLevels[] = {{945, 21, 60},   {942, 63, 138},  {939, 141, 249}, {936, 252, 390},
                             {933, 393, 603}, {927, 756, 921}, {930, 606, 753}};

}  // namespace

// Items are made fresh here with their own titles, so the shortened-title state is reset and the
// width to shorten by is scaled anew.
void FillDialog_ShowPulsedFill() {
  EditWidth_5 = Scaled(46);
  EditSolActive_6 = false;
  for (const PlacedItem_ShowPulsedFill& p : BuildLayout_ShowPulsedFill()) {
    FillTextField_ModDialogUt(D, p.item, p.kind, p.name, p.recordable, p.text, p.x, p.y, p.width, p.height);
    // Justify and style are set only on items that were actually made.
    if (!Made(p.item)) continue;
    D.Items[p.item]->Justify = p.justify;
    D.Items[p.item]->Style = p.style;
  }
  // The pane items get rectangles across the whole dialog width.
  for (int32_t item : {2, 948, 949, 950, 951, 952, 953, 954})
    if (Made(item)) FillPaneRect_ModDialogUt(D, item, -1, DialogWidth_ShowPulsedFill, 0);
  SetColors_DialogUt(&D, CustomColors_ShowPulsedFill);
}

void CreateLists_ShowPulsedFill() {
  // Item 7 lists the four flag groups; item 955 becomes the window switch.
  CreateMenuList_ModDialogUt(D, 7, "");
  for (const char* entry : {"Gr.1", "Gr.2", "Gr.3", "Gr.4"}) AddListItem_ModDialogUt(D, 7, StrRef::FromC(entry));
  CreateMenuList_ModDialogUt(D, 955, "");
  CreateWindowSwitch_ShowPulsed(D, 955);
}

void FillDragLInt_ShowPulsedFill(int32_t item) {
  if (!Made(item)) return;
  // Whole int32 range except its lowest value, 9 characters wide, no digits, step 1.
  FillDragField_ModDialogUt(D, item, "", 0, ItemValueType::Int32, 9, 0, 1.0, -2147483647.0, 2147483647.0, 1.0,
                            false, 0);
}

// Whole double range, then marked NoDrag.
void FillDragLReal_ShowPulsedFill(int32_t item, StrRef unit, uint8_t format, int16_t width, int16_t digits) {
  if (!Made(item)) return;
  FillDragField_ModDialogUt(D, item, unit, format, ItemValueType::Double, width, digits, 0.0,
                            -1.797693134862314e308, 1.797693134862314e308, 1.0, false, 0);
  D.Items[item]->NoDrag = true;
}

void CustomColors_ShowPulsedFill() {
  const RGBColor_Setup& c = Settings_Setup.TextRGB;
  // Items 60, 138 and 183 take the text colour as their background.
  for (int32_t item : {60, 138, 183})
    if (Made(item)) D.Items[item]->BackColor = RGBColor{c.red, c.green, c.blue};
  // The chosen flag group shows in the configuration's "on" colour.
  const RGBColor_Setup& on = Settings_Setup.SwitchOnRGB;
  for (int32_t item = 3; item <= 6; ++item)
    if (Made(item)) D.Items[item]->HiliteColor = RGBColor{on.red, on.green, on.blue};
}

// Arranges the window after the pane selector items get their styles. Flag group 1, byte 2, picks
// the mode: 0 gives the full layout, anything else the collapsed column of flagged fields. The
// window size comes from the saved full size or from the column's height; setWindowSize decides
// whether it is applied.
void ShowPaneItems_ShowPulsedFill(int32_t paneItem, bool firstShowing, bool setWindowSize) {
  if (!D.Open) return;
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D, top, left, height, width);
  for (int32_t item : {2, 948, 949, 950, 951, 952, 953, 954})
    if (Made(item)) D.Items[item]->Style = item == paneItem ? 1 : 0;
  // The places as first built are the full layout's; they are saved before anything moves.
  if (firstShowing) {
    for (int32_t item = 1; item <= kItems_ShowPulsedBase; ++item) {
      if (!Made(item)) continue;
      OldLeft_2[item] = D.Items[item]->Rect.left;
      OldTop_3[item] = D.Items[item]->Rect.top;
    }
    OldLeft_2[0] = int16_t(D.Items[0]->Rect.right - D.Items[0]->Rect.left);
    OldTop_3[0] = int16_t(D.Items[0]->Rect.bottom - D.Items[0]->Rect.top);
  }
  const bool full = FlagGroup_ShowPulsedBase(1)[2] == 0;
  for (int32_t item = 3; item <= 947; ++item)
    if (Made(item)) D.Items[item]->Visible = full;
  if (full) {
    // Places are written back only with active pane 0. The collapsed branch saves places only when
    // the pane is not 0, so a second collapse never overwrites the full places with collapsed
    // ones.
    if (!firstShowing && D.ActivePane == 0)
      for (int32_t item = 1; item <= kItems_ShowPulsedBase; ++item)
        if (Made(item)) MoveTo(item, OldLeft_2[item], OldTop_3[item]);
    for (const Level& l : kLevels) {
      // The amplifier level may be absent, and the SECM level exists only with the setting on.
      if (l.title == 927 && !Made(927)) continue;
      if (l.title == 930 && !Settings_Setup.SECM) continue;
      SetFrameProcs_12(l.title, l.first, l.last);
    }
    width = OldLeft_2[0];
    height = OldTop_3[0];
  } else {
    const int32_t row = Scaled(14);
    // Starts one step above Scaled(31), so the first flagged level lands there: at factor 1, y =
    // 31 - 19 = 12, then 12 + 19 = 31.
    int32_t y = Scaled(31) - (row + 5);
    if (D.ActivePane != 0) {
      for (int32_t item = 1; item <= kItems_ShowPulsedBase; ++item) {
        if (!Made(item)) continue;
        OldLeft_2[item] = D.Items[item]->Rect.left;
        OldTop_3[item] = D.Items[item]->Rect.top;
      }
      OldLeft_2[0] = int16_t(D.Items[0]->Rect.right - D.Items[0]->Rect.left);
      OldTop_3[0] = int16_t(D.Items[0]->Rect.bottom - D.Items[0]->Rect.top);
    }
    for (const Level& l : kLevels) ShowRange_13(l.title, l.first, l.last, y, row);
    // Buttons 1 and 9 keep the offset they had from titles 490 and 496, so they move along with
    // those titles.
    const std::pair<int32_t, int32_t> buttons[] = {{1, 490}, {9, 496}};
    for (auto [button, title] : buttons)
      if (Made(button) && Made(title))
        MoveTo(button, OldLeft_2[button] + D.Items[title]->Rect.left - OldLeft_2[title],
               OldTop_3[button] + D.Items[title]->Rect.top - OldTop_3[title]);
    // At least row + 10 points high, even when no field is flagged.
    height = std::max(y + row + 5, row + 10);
    width = Scaled(230);
  }
  // The window position is read in pixels and set in design points.
  top = int32_t(top / ScreenFactor_MacEnv);
  left = int32_t(left / ScreenFactor_MacEnv);
  // Buttons 1 and 9 lie outside items 3..947, so only this call decides whether they show.
  ShowHideEditSolItems_ShowPulsedFill();
  SetActivePane_ModDialog(&D, paneItem);
  if (setWindowSize) {
    height = int32_t(height / ScreenFactor_MacEnv);
    width = int32_t(width / ScreenFactor_MacEnv);
    // The window is kept below the top border and at least 4 points from the left.
    top = std::max<int32_t>(top, TopBorder_SetupProcs());
    left = std::max<int32_t>(left, 4);
    SetWindowPos_ModDialog(&D, top, left, height, width);
  }
}

void ShowHideEditSolItems_ShowPulsedFill() {
  if (!D.Open) return;
  const bool solutions = State_StimBase.handle.solutionTree != nullptr;
  // Run kind 2 has a single "Solution" title; other kinds have internal and external ones.
  const bool kind2 = ProgramKind_StimBase == 2;
  // The shortened titles are per-window titles of the value store, which the
  // items take whenever they are filled; "" gives the field's own title back.
  auto title = [](int32_t item, const char* text) {
    Assign_Strings(Value_ShowPulsedBase(item - 1).title, StrRef::FromC(text));
    if (Made(item)) Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1),
                                   StrRef::FromC(text[0] != '\0' ? text : DefaultTitle_ShowPulsedFill(item - 1)));
  };
  // Only the right edge moves, so the title's left end stays in place.
  auto moveRight = [](int32_t item, int32_t dx) {
    if (Made(item)) D.Items[item]->Rect.right = int16_t(D.Items[item]->Rect.right + dx);
  };
  if (solutions) {
    if (!EditSolActive_6) {
      EditSolActive_6 = true;
      if (kind2) {
        title(496, "Solution");
      } else {
        title(490, "Int.Sol.");
        title(496, "Ext.Sol.");
      }
      moveRight(490, -EditWidth_5);
      moveRight(496, -EditWidth_5);
    }
  } else if (EditSolActive_6) {
    EditSolActive_6 = false;
    title(490, "");
    title(496, "");
    moveRight(490, EditWidth_5);
    moveRight(496, EditWidth_5);
  }
  for (int32_t item : {1, 9}) {
    if (!Made(item)) continue;
    DialogItem& it = *D.Items[item];
    // The solution buttons are shown, enabled and executable only while a solution tree exists.
    it.Executable = it.Visible = it.Enabled = solutions;
  }
}
