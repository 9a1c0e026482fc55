/*
 * Builds the Parameters window's layout as a list of placed items, plus a list of number formats
 * for the value fields. `BuildLayout_ShowPulsedFill` clears everything, then sizes the window and
 * adds the pane tabs, the fixed header controls, and the five level panes made from the
 * `FieldSpec` tables. It adds the amplifier pane for run kinds 0..2 and the Murovelde pane when
 * the setting "SECM" is on, and places the solution buttons last. Each field row also records its
 * position in `TitleItemsList_ShowPulsedBase` and its title in `defaultTitles`.
 * `EnsureLayout_ShowPulsedFill` builds only when `built` is false, and
 * `InvalidateLayout_ShowPulsedFill` clears that flag so that the next title lookup rebuilds.
 */
#include "replay/ShowPulsedFill.h"

#include "base/Strings.h"
#include "replay/ShowAmplifier.h"
#include "replay/ShowPulsedBase.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>

// This is only the starting value: every build overwrites the width and height in
// `GetDialogSize_ShowPulsedFill`.
int32_t DialogWidth_ShowPulsedFill = 752;
int32_t DialogHeight_ShowPulsedFill = 358;

namespace {

using K = ItemKind;

// Run kinds as a mask: bit k for ProgramKind k.
constexpr uint8_t kAll = 0x0F, k01 = 0x03, k013 = 0x0B, k012 = 0x07, k2 = 0x04, k23 = 0x0C;
// The unit text shared by the resistance rows of the trace pane.
constexpr const char* kOhm = " \xBD";

// One field row of a pane. A row takes three item numbers: `position` for the value, `position +
// 1` for its title checkbox and `position + 2` for its line checkbox. That is why the positions in
// the tables are three apart. A position may appear in two rows whose `kinds` masks do not
// overlap, such as 417 under k01 and k2, so that at most one row per position exists in any run
// kind.
struct FieldSpec {
  int32_t position;
  const char* title;
  K kind;
  uint8_t kinds;      // run kinds in which the row exists
  bool secmOnly;      // only with the setting "SECM"
  FieldFormat_ShowPulsedFill format;
  const char* unit;
  uint8_t breakKinds; // in these run kinds the row starts the next column
};

using F = FieldFormat_ShowPulsedFill;
constexpr F T = F::Text, I = F::Integer, E = F::Engineering;

// Rows are listed in the order they are shown, which need not be position order. The field order
// in each entry follows `FieldSpec`.
constexpr FieldSpec kRoot[] = {
    {21, "Date", K::FramedText, kAll, false, T, "", 0},
    {24, "Entries", K::FramedNumber, kAll, false, I, "", 0},
    {27, "Program Version", K::FramedText, kAll, false, T, "", 0},
    {60, "Text", K::User, kAll, false, T, "", 0},
};

constexpr FieldSpec kGroup[] = {
    {63, "Header", K::FramedText, kAll, false, T, "", 0},
    {66, "Label", K::FramedText, kAll, false, T, "", 0},
    {69, "Count", K::FramedNumber, kAll, false, I, "", 0},
    {72, "Entries", K::FramedNumber, kAll, false, I, "", 0},
    {75, "Exp. Number", K::FramedNumber, kAll, false, I, "", 0},
    {138, "Text", K::User, kAll, false, T, "", 0},
    {78, "MatrixWidth", K::FramedNumber, kAll, true, E, "m", 0},
    {81, "MatrixHeight", K::FramedNumber, kAll, true, E, "m", 0},
};

constexpr FieldSpec kSeries[] = {
    {141, "Header", K::FramedText, kAll, false, T, "", 0},
    {144, "Label", K::FramedText, kAll, false, T, "", 0},
    {147, "Count", K::FramedNumber, kAll, false, I, "", 0},
    {150, "Entries", K::FramedNumber, kAll, false, I, "", 0},
    {153, "Number Sweeps", K::FramedNumber, kAll, false, I, "", 0},
    {156, "User Name", K::FramedText, kAll, false, T, "", 0},
    {159, "Date", K::FramedText, kAll, false, T, "", 0},
    {162, "Time", K::FramedText, kAll, false, T, "", 0},
    {165, "Timer", K::FramedText, kAll, false, T, "", 0},
    {168, "Aux1", K::FramedNumber, kAll, false, E, "", 0},
    {171, "Aux2", K::FramedNumber, kAll, false, E, "", 0},
    {174, "Aux3", K::FramedNumber, k013, false, E, "", 0},
    {177, "Aux4", K::FramedNumber, k013, false, E, "", 0},
    {180, "Aux5", K::FramedNumber, k013, false, E, "", 0},
    {189, "Aux6", K::FramedNumber, k013, false, E, "", 0},
    {186, "Method", K::FramedText, kAll, false, T, "", 0},
    {183, "Comment", K::User, kAll, false, T, "", 0},
};

constexpr FieldSpec kSweep[] = {
    {252, "Header", K::FramedText, kAll, false, T, "", 0},
    {255, "Label", K::FramedText, kAll, false, T, "", 0},
    {258, "Count", K::FramedNumber, kAll, false, I, "", 0},
    {261, "Entries", K::FramedNumber, kAll, false, I, "", 0},
    {264, "Stim. Count", K::FramedNumber, kAll, false, I, "", 0},
    {267, "Time", K::FramedText, kAll, false, T, "", 0},
    {270, "Timer", K::FramedText, kAll, false, T, "", 0},
    {273, "Temperature", K::FramedNumber, kAll, false, E, " C", 0},
    {282, "User1", K::FramedNumber, kAll, false, E, "", 0},
    {285, "User2", K::FramedNumber, kAll, false, E, "", 0},
    {288, "User3", K::FramedNumber, kAll, false, E, "", 0},
    {291, "User4", K::FramedNumber, kAll, false, E, "", 0},
    {294, "User5", K::FramedNumber, kAll, false, E, "", 0},
    {297, "User6", K::FramedNumber, kAll, false, E, "", 0},
    {300, "User7", K::FramedNumber, kAll, false, E, "", 0},
    {303, "User8", K::FramedNumber, kAll, false, E, "", 0},
    {306, "User9", K::FramedNumber, kAll, false, E, "", 0},
    {309, "User10", K::FramedNumber, kAll, false, E, "", 0},
    {279, "RMS-Noise", K::FramedNumber, k01, false, E, " A", 0},
    {276, "Pipette Pressure", K::FramedNumber, k01, false, E, "", 0},
    {315, "Digital In", K::FramedText, kAll, false, T, "", 0},
    {312, "Digital Out", K::FramedText, kAll, false, T, "", 0},
};

// The trace pane is the only one spread over three columns. "Y-range" starts a new column in run
// kinds 2 and 3, "Zero Offset" in kinds 0 and 1, and "X-position" in every kind. In run kind 0,
// for example, the columns break at "Zero Offset" and then at "X-position".
constexpr FieldSpec kTrace[] = {
    {393, "Header", K::FramedText, kAll, false, T, "", 0},
    {396, "Label", K::FramedText, kAll, false, T, "", 0},
    {399, "Count", K::FramedNumber, kAll, false, I, "", 0},
    {402, "Data Points", K::FramedNumber, kAll, false, I, "", 0},
    {504, "File Offset", K::FramedText, kAll, false, T, "", 0},
    {405, "Average Count", K::FramedNumber, kAll, false, I, "", 0},
    {408, "Leak Count", K::FramedNumber, k01, false, I, "", 0},
    {411, "Leak Traces", K::FramedNumber, k01, false, I, "", 0},
    {417, "Recording Mode", K::FramedText, k01, false, T, "", 0},
    {417, "Amplifier Mode", K::FramedText, k2, false, T, "", 0},
    {420, "Amplifier", K::FramedText, k012, false, T, "", 0},
    {414, "Data Kind", K::FramedText, kAll, false, T, "", 0},
    {423, "Data Format", K::FramedText, kAll, false, T, "", 0},
    {426, "Data Factor", K::FramedNumber, kAll, false, E, "", 0},
    {429, "Time Offset", K::FramedNumber, kAll, false, E, "", 0},
    {435, "Y-unit", K::FramedText, kAll, false, T, "", 0},
    {438, "X-unit", K::FramedText, kAll, false, T, "", 0},
    {441, "X-interval", K::FramedNumber, kAll, false, E, "", 0},
    {444, "X-start", K::FramedNumber, kAll, false, E, "", 0},
    {450, "Y-Offset", K::FramedNumber, kAll, false, E, "", 0},
    {447, "Y-range", K::FramedNumber, kAll, false, E, "", k23},
    {453, "Y-min", K::FramedNumber, kAll, false, E, "", 0},
    {456, "Y-max", K::FramedNumber, kAll, false, E, "", 0},
    {432, "Zero Offset", K::FramedNumber, kAll, false, E, "", k01},
    {459, "Bandwidth", K::FramedNumber, k012, false, E, " Hz", 0},
    {501, "DA Channel", K::FramedNumber, kAll, false, I, "", 0},
    {486, "AD Channel", K::FramedNumber, kAll, false, I, "", 0},
    {507, "Holding", K::FramedNumber, kAll, false, E, "", 0},
    {462, "Pip. Resistance", K::FramedNumber, k01, false, E, kOhm, 0},
    {465, "Cell Potential", K::FramedNumber, k01, false, E, " V", 0},
    {468, "Seal Resistance", K::FramedNumber, k01, false, E, kOhm, 0},
    {471, "C-slow", K::FramedNumber, k01, false, E, " F", 0},
    {474, "R-series", K::FramedNumber, k01, false, E, kOhm, 0},
    {477, "Rs-value", K::FramedNumber, k01, false, E, kOhm, 0},
    {480, "Leak Comp.", K::FramedNumber, k01, false, E, " S", 0},
    {483, "M-conductance", K::FramedNumber, k01, false, E, " S", 0},
    {465, "OCP", K::FramedNumber, k2, false, E, " V", 0},
    {468, "Electrode Area", K::FramedNumber, k2, false, E, " cm2", 0},
    {489, "Internal Solution", K::FramedText, k013, false, T, "", 0},
    {492, "Int. Sol. Value", K::FramedNumber, k013, false, E, "M", 0},
    {495, "External Solution", K::FramedText, k013, false, T, "", 0},
    {498, "Ext. Sol. Value", K::FramedNumber, k013, false, E, "M", 0},
    {495, "Solution", K::FramedText, k2, false, T, "", 0},
    {498, "Solution Value", K::FramedNumber, k2, false, E, "M", 0},
    {510, "X-position", K::FramedNumber, kAll, true, E, " m", kAll},
    {513, "Y-position", K::FramedNumber, kAll, true, E, " m", 0},
    {516, "Z-position", K::FramedNumber, kAll, true, E, " m", 0},
};

// These rows are laid out directly by `BuildLayout_ShowPulsedFill`, not through `Pane`. Only
// "PullUp Distance" starts a column, so the pane has two columns.
constexpr FieldSpec kSecm[] = {
    {606, "Scan Mode", K::FramedText, kAll, true, T, "", 0},
    {609, "Scan Alternate", K::FramedText, kAll, true, T, "", 0},
    {612, "Scan Axis", K::FramedText, kAll, true, T, "", 0},
    {654, "Scan Speed", K::FramedNumber, kAll, true, E, " m/s", 0},
    {639, "X-origin", K::FramedNumber, kAll, true, E, " m", 0},
    {642, "Y-origin", K::FramedNumber, kAll, true, E, " m", 0},
    {645, "Z-origin", K::FramedNumber, kAll, true, E, " m", 0},
    {693, "X-start", K::FramedNumber, kAll, true, E, " m", 0},
    {696, "Y-start", K::FramedNumber, kAll, true, E, " m", 0},
    {699, "Z-start", K::FramedNumber, kAll, true, E, " m", 0},
    {648, "X_slope", K::FramedNumber, kAll, true, E, "", 0},
    {651, "Y_slope", K::FramedNumber, kAll, true, E, "", 0},
    {669, "CD Amplitude", K::FramedNumber, kAll, true, E, " V", 0},
    {672, "CD Frequency", K::FramedNumber, kAll, true, E, " Hz", 0},
    {615, "CD Oper. Mode", K::FramedText, kAll, true, T, "", 0},
    {618, "CD Reg. Input", K::FramedText, kAll, true, T, "", 0},
    {621, "CD Distance", K::FramedNumber, kAll, true, E, "", 0},
    {624, "CD Slope Dist.", K::FramedNumber, kAll, true, E, "", 0},
    {627, "Collision Prev.", K::FramedText, kAll, true, T, "", 0},
    {684, "PullUp Distance", K::FramedNumber, kAll, true, E, " m", kAll},
    {687, "Piezo Step Size", K::FramedNumber, kAll, true, E, " m", 0},
    {690, "Measure Interval", K::FramedNumber, kAll, true, E, " s", 0},
    {675, "Break After Delta", K::FramedNumber, kAll, true, E, "", 0},
    {630, "Track SetPoint", K::FramedNumber, kAll, true, E, "", 0},
    {633, "Track Slope", K::FramedNumber, kAll, true, E, "", 0},
    {636, "Track Kp", K::FramedNumber, kAll, true, E, "", 0},
    {657, "Stop Level", K::FramedNumber, kAll, true, E, " %", 0},
    {663, "Min. Increment", K::FramedNumber, kAll, true, E, " m", 0},
    {666, "HPGL Scaling", K::FramedNumber, kAll, true, E, "", 0},
    {681, "X Increment", K::FramedNumber, kAll, true, E, " m", 0},
    {678, "Y Increment", K::FramedNumber, kAll, true, E, " m", 0},
    {702, "Matrix X-index", K::FramedNumber, kAll, true, I, "", 0},
    {705, "Matrix Y-index", K::FramedNumber, kAll, true, I, "", 0},
    {660, "Line Wait", K::FramedNumber, kAll, true, E, " s", 0},
};

// The x coordinate of each of the three columns, in points; `column` indexes it.
constexpr int32_t kColumnX[] = {5, 255, 505};
// Columns after the first start 4 points below the header block's last row.
constexpr int32_t kColumnTop = 114;

// Rebuilt from empty by each build, in creation order; `Find` and the caller read it.
std::vector<PlacedItem_ShowPulsedFill> layout;
// One entry for each numeric field row, in the order the rows are made.
std::vector<FieldFormatEntry_ShowPulsedFill> formats;
// The title of the row made at each position; empty for positions that no row used in the last
// build.
char defaultTitles[kItems_ShowPulsedBase + 1][32];
bool built = false;
// The next free slot in `TitleItemsList_ShowPulsedBase`; reset to 0 by each build.
int32_t TitleItemsIndex_4 = 0;

// Tests the bit of the current run kind, with kinds above 3 using bit 3. For example, k013 (0x0B,
// binary 1011) has bit 2 clear, so kind 2 lacks the row, while kind 5 reads bit 3 and has it.
bool Exists(uint8_t kinds) { return (kinds >> std::min<int32_t>(ProgramKind_StimBase, 3) & 1) != 0; }

// Packs the arguments into a placed item. Fields not set here, such as `style` and `justify`, keep
// their defaults, and callers change them afterwards where needed.
PlacedItem_ShowPulsedFill Item(int32_t item, K kind, StrRef name, StrRef text, int32_t x, int32_t y, int32_t w,
                               int32_t h, bool recordable) {
  PlacedItem_ShowPulsedFill p;
  p.item = item;
  p.kind = kind;
  Assign_Strings(p.name, name);
  Assign_Strings(p.text, text);
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  p.recordable = recordable;
  return p;
}

// The level title is placed at y 44, since `FillTitle_ShowPulsedFill` adds 13 to 31. Starting `y`
// at `firstY - 14` puts the first row at `firstY`, because each row adds 14 before it is placed.
// With `firstY` 58, the rows go at 58, 72, 86 and so on.
void Pane(const char* level, const char* prefix, int32_t titlePosition, const FieldSpec* rows, int32_t count,
          int32_t firstY) {
  int32_t y = 31;
  FillTitle_ShowPulsedFill(titlePosition, StrRef::FromC(level), StrRef::FromC(level), kColumnX[0], y);
  y = firstY - 14;
  int32_t column = 0;
  for (int32_t i = 0; i < count; ++i) {
    const FieldSpec& r = rows[i];
    // A skipped row is tested before its column break, so a row that does not exist never starts a
    // column.
    if (!Exists(r.kinds) || (r.secmOnly && !Settings_Setup.SECM)) continue;
    // The bound `column < 2` keeps `column` inside `kColumnX`. A break asked for in the third
    // column is ignored and the rows just go on below. After a break the next row lands at 128,
    // which is 114 + 14.
    if (Exists(r.breakKinds) && column < 2) {
      ++column;
      y = kColumnTop;
    }
    FillDragAndTitle_ShowPulsedFill(r.position, StrRef::FromC(prefix), StrRef::FromC(r.title), r.kind,
                                    kColumnX[column], y);
    // Text rows get no format entry; the others get their integer or engineering format together
    // with their unit.
    if (r.format != F::Text) AddFormat_ShowPulsedFill(r.position, r.format, StrRef::FromC(r.unit));
  }
}

// Makes the pane tabs, 96 points wide with a step of 92, so neighbouring tabs overlap by 4 points.
// `x` advances only for tabs that are placed, so a skipped tab leaves no gap.
void Captions() {
  struct Caption {
    int32_t item;
    const char* name;
    const char* text;
  };
  const Caption captions[] = {{2, "Collaps", "Marked Items"},     {948, "RootPane", "Root Items"},
                              {949, "GroupPane", "Group Items"},  {950, "SeriesPane", "Series Items"},
                              {951, "SweepPane", "Sweep Items"},  {952, "TracePane", "Trace Items"},
                              {953, "AmplifierPane", "Amplifier Items"}, {954, "MuroveldePane", "Murovelde Items"}};
  int32_t x = 5;
  for (const Caption& c : captions) {
    // The amplifier tab is dropped in the same run kinds in which `BuildLayout_ShowPulsedFill`
    // makes no amplifier pane.
    if (c.item == 953 && ProgramKind_StimBase > 2) continue;
    if (c.item == 954 && !Settings_Setup.SECM) continue;
    FillItem_ShowPulsedFill(Item(c.item, K::Pane, StrRef::FromC(c.name), StrRef::FromC(c.text), x, 24, 96, 20, true));
    x += 92;
  }
}

// The flag-group switches, the copy and info controls, and the listing buttons sit at fixed places
// that no setting changes.
void Header() {
  struct Row {
    int32_t item;
    K kind;
    const char* name;
    const char* text;
    int32_t x, y, w, h;
    bool recordable;
  };
  static constexpr Row kRows[] = {
      {3, K::Switch, "Flag1", "Flag Group 1", 255, 43, 82, 14, true},
      {4, K::Switch, "Flag2", "Flag Group 2", 343, 43, 82, 14, true},
      {5, K::Switch, "Flag3", "Flag Group 3", 431, 43, 82, 14, true},
      {6, K::Switch, "Flag4", "Flag Group 4", 519, 43, 82, 14, true},
      {14, K::Text, "CopyFlagH", "Copy Flags from", 255, 60, 220, 16, true},
      {10, K::Button, "CopyFlag1", "Gr.1", 343, 59, 34, 14, true},
      {11, K::Button, "CopyFlag2", "Gr.2", 375, 59, 34, 14, true},
      {12, K::Button, "CopyFlag3", "Gr.3", 407, 59, 34, 14, true},
      {13, K::Button, "CopyFlag4", "Gr.4", 439, 59, 34, 14, true},
      {8, K::Text, "InfoBlockH", "Info to Notebook", 477, 60, 126, 16, false},
      {7, K::List, "InfoBlock", "", 565, 58, 34, 12, true},
      {19, K::Button, "DefaultFlags", "Default Flags", 255, 75, 88, 14, true},
      {15, K::Button, "TargetToBook", "Target to Notebook", 349, 75, 120, 14, true},
      {17, K::Button, "TargetToFile", "Target to File", 475, 75, 88, 14, true},
      {20, K::Button, "ClearAllFlags", "Clear all Flags", 255, 91, 88, 14, true},
      {16, K::Button, "MarkedToBook", "Marked to Notebook", 349, 91, 120, 14, true},
      {18, K::Button, "MarkedToFile", "Marked to File", 475, 91, 88, 14, true},
      {955, K::List, "WindowSwitch", "", -408, 110, 153, 16, true},
  };
  for (const Row& r : kRows)
    FillItem_ShowPulsedFill(Item(r.item, r.kind, StrRef::FromC(r.name), StrRef::FromC(r.text), r.x, r.y, r.w, r.h,
                                 r.recordable));
}

// A linear search that returns the first placed item with that number, or null.
const PlacedItem_ShowPulsedFill* Find(int32_t item) {
  for (const PlacedItem_ShowPulsedFill& p : layout)
    if (p.item == item) return &p;
  return nullptr;
}

// The solution buttons stand in the right end of the solution titles.
void SetEditSolItems_15() {
  // Items 490 and 496 are the title checkboxes of the rows at 489 and 495, which are the internal
  // and external solution rows. Button 1 is placed on the first and button 9 on the second.
  const std::pair<int32_t, int32_t> buttons[] = {{1, 490}, {9, 496}};
  for (auto [button, title] : buttons) {
    const PlacedItem_ShowPulsedFill* t = Find(title);
    // The 36-point button is placed 42 points left of the title's right edge, which leaves 6
    // points to that edge. When the title row does not exist in this run kind, the button goes to
    // (-42, 0).
    const int32_t right = t != nullptr ? t->x + t->width : 0;
    const int32_t bottom = t != nullptr ? t->y : 0;
    FillItem_ShowPulsedFill(Item(button, K::Button, StrRef::FromC(button == 1 ? "EditIntSol" : "EditExtSol"),
                                 "show", right - 42, bottom, 36, 12, true));
  }
}

}  // namespace

// Drops spaces, parentheses, hyphens and periods in place, then cuts the name to 31 characters.
// For example, "TraPip. Resistance" becomes "TraPipResistance". The terminator is written only
// when it fits within `name.high`.
void MakeMacroName_ShowPulsedFill(StrVar name) {
  int32_t out = 0;
  const int32_t length = name.length();
  for (int32_t i = 0; i < length; ++i) {
    const char c = name[i];
    if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '.') continue;
    name[out++] = c;
  }
  if (out > 31) out = 31;
  if (out <= name.high) name[out] = '\0';
}

// Appends the item, so items appear in the layout in the order they are made.
void FillItem_ShowPulsedFill(const PlacedItem_ShowPulsedFill& item) { layout.push_back(item); }

void AddFormat_ShowPulsedFill(int32_t position, FieldFormat_ShowPulsedFill format, StrRef unit) {
  FieldFormatEntry_ShowPulsedFill f;
  f.position = position;
  f.format = format;
  Assign_Strings(f.unit, unit);
  formats.push_back(f);
}

// Advances `y` by 13, then places three items on that row. The first is the level checkbox at
// `position` (style 1). The second is the "Titles" checkbox at `position + 1`, whose name is
// `name` plus "Title" with the characters above removed. The third is the caption at `position +
// 2`, named `name` plus "H" and not cleaned. For example, "AmplifierState" gives
// "AmplifierStateTitle" and "AmplifierStateH".
void FillTitle_ShowPulsedFill(int32_t position, StrRef name, StrRef title, int32_t x, int32_t& y) {
  y += 13;
  PlacedItem_ShowPulsedFill level = Item(position, K::CheckBox, name, title, x, y, 112, 14, true);
  level.style = 1;
  FillItem_ShowPulsedFill(level);
  char titles[32];
  Assign_Strings(titles, name);
  Concat_Strings(titles, "Title");
  MakeMacroName_ShowPulsedFill(titles);
  FillItem_ShowPulsedFill(Item(position + 1, K::CheckBox, titles, "Titles", x + 120, y, 72, 14, false));
  char caption[32];
  Assign_Strings(caption, name);
  Concat_Strings(caption, "H");
  PlacedItem_ShowPulsedFill lf = Item(position + 2, K::Text, caption, "LF", x - 2, y, 239, 14, false);
  lf.justify = 2;
  FillItem_ShowPulsedFill(lf);
}

// The amplifier title takes items 927..929. The "List with Traces" checkbox (925) goes one row, 14
// points, below it, indented 7 points.
void FillAmplHead_ShowPulsedFill(int32_t x, int32_t& y) {
  FillTitle_ShowPulsedFill(927, "AmplifierState", "Amplifier State", x, y);
  y += 14;
  FillItem_ShowPulsedFill(Item(925, K::CheckBox, "AmplWithTrace", "List with Traces", x + 7, y, 230, 12, true));
}

// A number row gets a framed-number value and an engineering format with the row's unit. Any other
// row gets framed text and no format entry.
void FillAmplRow_ShowPulsedFill(const AmplRow_ShowPulsedFill& row, int32_t x, int32_t& y) {
  FillDragAndTitle_ShowPulsedFill(row.position, "Ampl", StrRef::FromC(row.label),
                                  row.number ? K::FramedNumber : K::FramedText, x, y);
  if (row.number)
    AddFormat_ShowPulsedFill(row.position, FieldFormat_ShowPulsedFill::Engineering, StrRef::FromC(row.unit));
}

// Only number rows get these items; text rows are skipped.
void FillAmplDragItems_ShowPulsedFill(std::span<const AmplRow_ShowPulsedFill> rows) {
  for (const AmplRow_ShowPulsedFill& r : rows)
    if (r.number) FillDragLReal_ShowPulsedFill(r.position, StrRef::FromC(r.unit), 3, 7, 7);
}

// Returns the `number` of the first row at `position`, or FALSE when no row has that position.
bool IsNumberRow_ShowPulsedFill(std::span<const AmplRow_ShowPulsedFill> rows, int32_t position) {
  for (const AmplRow_ShowPulsedFill& r : rows)
    if (r.position == position) return r.number;
  return false;
}

// Makes one field row 14 points below `y`. It places the title checkbox at `position + 1` (x + 7),
// the value at `position` (x + 113, justify 1) and the line checkbox at `position + 2` (x + 225).
// With prefix "Swp" and title "RMS-Noise", the names are "SwpRMSNoise", "SwpRMSNoiseH" and
// "SwpRMSNoiseLF".
void FillDragAndTitle_ShowPulsedFill(int32_t position, StrRef prefix, StrRef title, ItemKind kind, int32_t x,
                                     int32_t& y) {
  // The index stops one short of the end, so the last entry stays 0 and always ends the list.
  if (TitleItemsIndex_4 < kTitleListSize_ShowPulsedBase - 1) TitleItemsList_ShowPulsedBase[TitleItemsIndex_4++] = position;
  // Stores the title only for positions 0..954, the same range as `DefaultTitle_ShowPulsedFill`.
  if (position >= 0 && position < kItems_ShowPulsedBase) Assign_Strings(defaultTitles[position], title);
  y += 14;
  char name[64];
  Assign_Strings(name, prefix);
  Concat_Strings(name, title);
  MakeMacroName_ShowPulsedFill(name);
  char titleName[32], lineName[32];
  Assign_Strings(titleName, name);
  Concat_Strings(titleName, "H");
  Assign_Strings(lineName, name);
  Concat_Strings(lineName, "LF");
  FillItem_ShowPulsedFill(Item(position + 1, K::CheckBox, titleName, title, x + 7, y, 104, 12, true));
  PlacedItem_ShowPulsedFill value = Item(position, kind, name, "", x + 113, y, 108, 12, true);
  value.justify = 1;
  FillItem_ShowPulsedFill(value);
  FillItem_ShowPulsedFill(Item(position + 2, K::CheckBox, lineName, "", x + 225, y, 12, 12, true));
}

void GetDialogSize_ShowPulsedFill() {
  // `own` counts the rows the window needs for its own panes.
  const int32_t own = ProgramKind_StimBase <= 1 ? 22 : 20;
  // The amplifier pane's rows stand below its title and its "List with
  // Traces" row: one row more than it counts. The chart run kind has no
  // amplifier pane to make room for.
  const int32_t amplifier = GetItems_ShowAmplifier() + (ProgramKind_StimBase <= 2 ? 1 : 0);
  // The taller of the two counts sets the height. For example, with `own` 22 and an amplifier
  // count of 25 (24 items plus one), rows is 25 and the height is 25 * 14 + 50 = 400.
  const int32_t rows = std::max(own, amplifier);
  DialogWidth_ShowPulsedFill = 752;
  DialogHeight_ShowPulsedFill = rows * 14 + 50;
}

// Resets the layout, the formats, the titles and the title list before refilling them. The panes
// run in this fixed order, which is also the order of `TitleItemsList_ShowPulsedBase`. The
// solution buttons come last because they look up trace rows that must already be placed.
const std::vector<PlacedItem_ShowPulsedFill>& BuildLayout_ShowPulsedFill() {
  layout.clear();
  formats.clear();
  for (auto& t : defaultTitles) t[0] = '\0';
  // `built` is set before anything is added, so a lookup made during the build does not start
  // another build.
  built = true;
  TitleItemsIndex_4 = 0;
  std::fill(std::begin(TitleItemsList_ShowPulsedBase), std::end(TitleItemsList_ShowPulsedBase), 0);
  GetDialogSize_ShowPulsedFill();
  Captions();
  Header();
  // Every level pane starts its first row at y 58 in the first column.
  Pane("ROOT", "Root", 945, kRoot, int32_t(std::size(kRoot)), 58);
  Pane("GROUP", "Grp", 942, kGroup, int32_t(std::size(kGroup)), 58);
  Pane("SERIES", "Ser", 939, kSeries, int32_t(std::size(kSeries)), 58);
  Pane("SWEEP", "Swp", 936, kSweep, int32_t(std::size(kSweep)), 58);
  Pane("TRACE", "Tra", 933, kTrace, int32_t(std::size(kTrace)), 58);
  // The amplifier pane exists only in run kinds 0..2, the same kinds in which `Captions` shows its
  // tab.
  if (ProgramKind_StimBase <= 2) FillAmplItems_ShowAmplifier(kColumnX[0], 31, kColumnX[1], 110);
  if (Settings_Setup.SECM) {
    int32_t y = 31;
    // The Murovelde title takes items 930..932. Checkbox 754 sits at a fixed (12, 58), so `y` is
    // set to 58 and the first scan row lands one row below it, at 72.
    FillTitle_ShowPulsedFill(930, "Murovelde", "Murovelde", kColumnX[0], y);
    FillItem_ShowPulsedFill(Item(754, K::CheckBox, "SecmWithSeries", "List with Series", 12, 58, 230, 12, true));
    y = 58;
    int32_t column = 0;
    for (const FieldSpec& r : kSecm) {
      // Only a break from the first column is taken, so the pane has at most two columns.
      if (Exists(r.breakKinds) && column == 0) {
        column = 1;
        y = kColumnTop;
      }
      FillDragAndTitle_ShowPulsedFill(r.position, "Secm", StrRef::FromC(r.title), r.kind, kColumnX[column], y);
      if (r.format != F::Text) AddFormat_ShowPulsedFill(r.position, r.format, StrRef::FromC(r.unit));
    }
  }
  SetEditSolItems_15();
  return layout;
}

const std::vector<FieldFormatEntry_ShowPulsedFill>& Formats_ShowPulsedFill() { return formats; }

// Builds on first use. Later calls keep the existing layout until
// `InvalidateLayout_ShowPulsedFill` clears `built`.
void EnsureLayout_ShowPulsedFill() {
  if (!built) BuildLayout_ShowPulsedFill();
}

// Only the flag is cleared; the existing layout, formats and titles stay until the next build
// replaces them.
void InvalidateLayout_ShowPulsedFill() { built = false; }

// Builds the layout if needed. Returns "" for positions outside 0..954 and for positions that no
// row used in the current run kind and settings.
const char* DefaultTitle_ShowPulsedFill(int32_t position) {
  EnsureLayout_ShowPulsedFill();
  return position >= 0 && position < kItems_ShowPulsedBase ? defaultTitles[position] : "";
}
