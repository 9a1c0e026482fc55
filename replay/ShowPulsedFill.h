// The items of the "Parameters" window: the header block of pane captions,
// flag-group switches and listing buttons, and one pane per level of the
// pulsed tree, the amplifier state and the scan parameters, every field a row
// of a title checkbox, a value field and a line-end checkbox. Which rows
// exist and where they stand depends on the run kind and the setting "SECM".
// The layout is first built as data (the tests read it so), then made into
// the window's items; the module also arranges the window as one pane or as
// the collapsed view of only the flagged fields.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

#include <cstdint>
#include <span>
#include <vector>

// One item of the layout, in design points: left x, bottom y, width, height.
struct PlacedItem_ShowPulsedFill {
  int32_t item = 0;
  ItemKind kind = ItemKind::NotKnown;
  char name[32] = {};
  char text[80] = {};
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool recordable = false;
  uint8_t justify = 0;
  uint8_t style = 0;
};

// Number format of a field's value item: none for text rows.
enum class FieldFormat_ShowPulsedFill : uint8_t { Text = 0, Integer = 1, Engineering = 3 };

// What the value of a field row is drawn with.
struct FieldFormatEntry_ShowPulsedFill {
  int32_t position = 0;
  FieldFormat_ShowPulsedFill format = FieldFormat_ShowPulsedFill::Text;
  char unit[8] = {};
};

extern int32_t DialogWidth_ShowPulsedFill;
extern int32_t DialogHeight_ShowPulsedFill;

// --- building as data ------------------------------------------------------------

// The layout of the window for the run kind and the settings in force (the
// run state's `ProgramKind_StimBase`, "SECM", "ShowCSlow2"); also fills the
// row order list `TitleItemsList_ShowPulsedBase`.
const std::vector<PlacedItem_ShowPulsedFill>& BuildLayout_ShowPulsedFill();
// The value formats of the layout last built, in row order.
const std::vector<FieldFormatEntry_ShowPulsedFill>& Formats_ShowPulsedFill();
// Builds the layout once when none was built since the run kind or the
// settings last changed (`InvalidateLayout_ShowPulsedFill`).
void EnsureLayout_ShowPulsedFill();
void InvalidateLayout_ShowPulsedFill();
// The title a field row at `position` is made with; "" for none.
const char* DefaultTitle_ShowPulsedFill(int32_t position);
// Adds a format entry (the amplifier rows give theirs this way).
void AddFormat_ShowPulsedFill(int32_t position, FieldFormat_ShowPulsedFill format, StrRef unit);

void GetDialogSize_ShowPulsedFill();
// A level title row at L: the level checkbox, its "Titles" box and the "LF"
// caption; y is the running bottom edge.
void FillTitle_ShowPulsedFill(int32_t position, StrRef name, StrRef title, int32_t x, int32_t& y);
// The amplifier pane's head, whichever its layout: the "AmplifierState"
// level title at x and the "List with Traces" box below it.
void FillAmplHead_ShowPulsedFill(int32_t x, int32_t& y);
// A field row of an amplifier layout: its position, its title, whether its
// value is a number and the number's unit.
struct AmplRow_ShowPulsedFill {
  int32_t position;
  const char* label;
  bool number;
  const char* unit;
};
// The row at x below y: a framed number in engineering format or framed text.
void FillAmplRow_ShowPulsedFill(const AmplRow_ShowPulsedFill& row, int32_t x, int32_t& y);
// The drag items of the layout's number rows.
void FillAmplDragItems_ShowPulsedFill(std::span<const AmplRow_ShowPulsedFill> rows);
// Whether the layout's row at `position` holds a number; FALSE for no row.
bool IsNumberRow_ShowPulsedFill(std::span<const AmplRow_ShowPulsedFill> rows, int32_t position);
// A field row at p: value item of `kind`, title checkbox, line-end checkbox.
void FillDragAndTitle_ShowPulsedFill(int32_t position, StrRef prefix, StrRef title, ItemKind kind, int32_t x,
                                     int32_t& y);
// Any other item of the layout.
void FillItem_ShowPulsedFill(const PlacedItem_ShowPulsedFill& item);
// The prefix and title squeezed into an item name: blanks, "(", ")", "-"
// and "." removed, cut to 31 characters.
void MakeMacroName_ShowPulsedFill(StrVar name);

// --- the window (works on Dialog_ShowPulsed) ----------------------------------------

// The fill and list procedures given to the dialog toolkit.
void FillDialog_ShowPulsedFill();
void CreateLists_ShowPulsedFill();
void FillDragLInt_ShowPulsedFill(int32_t item);
void FillDragLReal_ShowPulsedFill(int32_t item, StrRef unit, uint8_t format, int16_t width, int16_t digits);
// Arranges pane `paneItem` (948..954) or the collapsed view (2).
void ShowPaneItems_ShowPulsedFill(int32_t paneItem, bool firstShowing, bool setWindowSize);
// Shows the solution buttons beside shortened titles while the open data
// file has a solution tree, and puts the titles back when it has none.
void ShowHideEditSolItems_ShowPulsedFill();
void CustomColors_ShowPulsedFill();
