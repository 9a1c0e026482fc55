/*
 * Places items into the Configuration window's dialog record and fixes their spacing.
 * FillTextField_6 is the base call, and the other procedures build on it. The composite procedures
 * place a label with one or two fields, or one or two checkboxes, on one row. The row is the
 * bottom edge of the field, and each procedure advances it by a fixed step, so a pane stacks rows
 * with a single counter. FillParamFields_14 lays out a parameter group from consecutive item
 * numbers, and adds separate name and unit items for the user groups.
 */
#include "setupwin/SetupLayout.h"

#include <string>

#include "base/Strings.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "setupwin/SetupDialogBase.h"
#include "tree/RunState.h"

namespace {

// Every procedure here writes into this one record, the setup dialog's.
DialogRecord& Layout = Dialog_SetupDialog;
// Style value for bold items; every other item gets style 0.
constexpr uint8_t kBold = 1;

// A label item is named after its field with "H" appended, so "MaxPoints" gets the label
// "MaxPointsH".
std::string LabelName(const char* name) { return std::string(name) + "H"; }

}  // namespace

// No change made in this window becomes a macro line: every item is made
// without the recording flag.
void FillTextField_6(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom,
                     int32_t width, int32_t height) {
  FillTextField_ModDialogUt(Layout, item, kind, StrRef::FromC(name), false, StrRef::FromC(text), x, bottom, width,
                            height);
}

void FillItemField_5(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom,
                     int32_t width, int32_t height, bool bold) {
  FillTextField_6(item, kind, name, text, x, bottom, width, height);
  // Layout.Items[item] is only dereferenced when Made_SetupDialogBase reports the item as made.
  if (!Made_SetupDialogBase(item)) return;
  DialogItem& it = *Layout.Items[item];
  // Only items placed through this procedure take the configured dialog font size and style.
  it.Size = Settings_Setup.DialogFontSize;
  it.Style = bold ? kBold : 0;
}

void FillDragAndTitle_11(int32_t label, int32_t field, const char* name, const char* text, int32_t labelWidth,
                         int32_t fieldWidth, int32_t x, int32_t& row) {
  // The label sits 2 pixels lower and is 17 high against the field's 14, and the field is made 2
  // narrower to leave a gap. With row 80, x 10, labelWidth 132 and fieldWidth 80, the label ends
  // at 82 and is 132 wide, the field starts at x 142 and is 78 wide, and row becomes 96.
  FillTextField_6(label, ItemKind::Text, LabelName(name).c_str(), text, x, row + 2, labelWidth, 17);
  FillTextField_6(field, ItemKind::Drag, name, "", x + labelWidth, row, fieldWidth - 2, 14);
  row += 16;
}

void FillTwoDragAndTitle_12(int32_t label, int32_t first, const char* firstName, int32_t second,
                            const char* secondName, const char* text, int32_t labelWidth, int32_t firstWidth,
                            int32_t secondWidth, int32_t x, int32_t& row) {
  FillTextField_6(label, ItemKind::Text, LabelName(firstName).c_str(), text, x, row + 2, labelWidth, 17);
  FillTextField_6(first, ItemKind::Drag, firstName, "", x + labelWidth, row, firstWidth - 2, 14);
  // The second field starts after the first one's full width, and each field loses 2 pixels for
  // the gap.
  FillTextField_6(second, ItemKind::Drag, secondName, "", x + labelWidth + firstWidth, row, secondWidth - 2, 14);
  row += 16;
}

void FillListAndTitle_13(int32_t label, int32_t list, const char* name, const char* text, int32_t labelWidth,
                         int32_t listWidth, int32_t x, int32_t& row) {
  FillTextField_6(label, ItemKind::Text, LabelName(name).c_str(), text, x, row + 2, labelWidth, 17);
  FillTextField_6(list, ItemKind::List, name, "", x + labelWidth, row, listWidth - 2, 14);
  row += 16;
}

void FillPathAndTitle_10(int32_t label, int32_t path, const char* name, const char* text, bool bold,
                         int32_t labelWidth, int32_t pathWidth, int32_t x, int32_t& row) {
  // Path rows are 17 apart rather than 16, and the label is 16 high with its bottom 1 below the
  // row.
  FillTextField_6(label, ItemKind::Text, LabelName(name).c_str(), text, x, row + 1, labelWidth, 16);
  // The path button starts one pixel left of the label's end. Only it, not the label, goes through
  // FillItemField_5, so only it can be bold.
  FillItemField_5(path, ItemKind::Button, name, "", x + labelWidth - 1, row, pathWidth, 16, bold);
  row += 17;
}

void FillCheckbox_8(int32_t item, const char* name, const char* text, int32_t width, int32_t x, int32_t& row) {
  FillTextField_6(item, ItemKind::CheckBox, name, text, x, row, width, 15);
  row += 15;
}

void FillTwoCheckboxes_9(int32_t first, const char* firstName, const char* firstText, int32_t firstWidth,
                         int32_t second, const char* secondName, const char* secondText, int32_t secondWidth,
                         int32_t x, int32_t& row) {
  FillTextField_6(first, ItemKind::CheckBox, firstName, firstText, x, row, firstWidth, 15);
  FillTextField_6(second, ItemKind::CheckBox, secondName, secondText, x + firstWidth, row, secondWidth, 15);
  row += 15;
}

void FillParamFields_14(int32_t c, const char* stem, const char* label, int32_t x, int32_t& row) {
  const std::string s(stem);
  // The user groups start at 192, 196 and so on up to 228, ten groups of four items each.
  const bool user = c >= 192 && c <= 228;
  // The show box is 49 wide for the scale group, 16 wide for user groups so the name and unit
  // fields fit at x+17 and x+83, and 99 wide otherwise.
  const int32_t showWidth = c == 152 ? 49 : user ? 16 : 99;
  FillTextField_6(c, ItemKind::CheckBox, (s + "Show").c_str(), label, x, row, showWidth, 15);
  // Outside program kind 2, groups from item 232 up get only their show checkbox.
  if (ProgramKind_StimBase == 2 || c < 232) {
    // The items are numbered c+1 to c+3 in the order source, value, scale, but on screen the value
    // (x+100) comes before the source (x+182) and the scale button (x+246).
    FillTextField_6(c + 1, ItemKind::List, (s + "Adc").c_str(), "", x + 182, row, 59, 14);
    FillTextField_6(c + 2, ItemKind::Drag, (s + "Value").c_str(), "", x + 100, row, 80, 14);
    FillTextField_6(c + 3, ItemKind::Button, (s + "Scale").c_str(), "scale", x + 246, row, 64, 14);
  }
  if (user) {
    // The name and unit items lie outside the group's four items. For user 1 (c 192) they are 256
    // and 257, for user 2 (c 196) they are 258 and 259, and for user 10 (c 228) they are 274 and
    // 275.
    const int32_t name = 256 + (c - 192) / 2;
    FillTextField_6(name, ItemKind::EditText, (s + "Name").c_str(), "", x + 17, row, 64, 12);
    FillTextField_6(name + 1, ItemKind::EditText, (s + "Unit").c_str(), "", x + 83, row, 15, 12);
  }
  // Each group takes one 16-pixel row, whatever subset of its items was made.
  row += 16;
}
