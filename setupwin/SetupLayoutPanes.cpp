// The Display, I/O Control, Trace Assign and Misc panes: colours, digits and
// window options; parameter channels, AD/DA scaling and the I/O Control
// window's options; 32 rows of trace kind and source; analysis memory,
// replay, test zuzev and the window switch.
#include "setupwin/SetupLayout.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "setupwin/SetupDialogBase.h"
#include "tree/RunState.h"

namespace {

// The same kind reading as the General and Hardware panes; the branches here also use values 0 to
// 3.
uint8_t PaneKind() { return ProgramKind_StimBase; }
bool InPaneKinds(std::initializer_list<uint8_t> kinds) { return std::find(kinds.begin(), kinds.end(), PaneKind()) != kinds.end(); }

// One parameter group: its first item c, the stem its item names start with, its label, and the
// program kinds in which it is shown.
struct Group {
  int32_t c;
  const char* stem;
  const char* label;
  std::initializer_list<uint8_t> kinds;
};

}  // namespace

void FillDisplayPane_SetupLayout() {
  constexpr int32_t x = 10;
  int32_t row = 80;
  // Three buttons 119 pixels apart on one row, followed by a 20-pixel step.
  FillTextField_6(122, ItemKind::Button, "Fonts", "Fonts", 10, row, 110, 14);
  FillTextField_6(120, ItemKind::Button, "BottonCol", "Button Colors", 129, row, 110, 14);
  FillTextField_6(121, ItemKind::Button, "LineCol", "Line Colors", 248, row, 110, 14);
  row += 20;
  FillCheckbox_8(123, "WipeAtStart", "Wipe at Start", 114, x, row);
  FillTwoDragAndTitle_12(137, 136, "NoteDigs", 135, "TimeDigs", "Digits: Notebook | Time", 126, 80, 80, x, row);
  FillTwoDragAndTitle_12(140, 138, "XGridDigs", 139, "YGridDigs", "Grid Digits:  X | Y", 126, 80, 80, x, row);
  FillTwoDragAndTitle_12(143, 141, "GraphdX", 142, "GraphdY", "Graph-3D:  dX | dY", 126, 80, 80, x, row);
  row += 4;
  // The PGF-bar box is left out when State_StimBase.analysisOnly is set. The protocol-bar box is
  // always made.
  if (!State_StimBase.analysisOnly)
    FillCheckbox_8(126, "HideCtrlPGF", "Hide PGF-Bar in Control Window", 205, x, row);
  FillCheckbox_8(127, "HideCtrlProt", "Hide Protocol-Bar in Control Window", 205, x, row);
  row += 2;
  // The fixed-protocols list has no label, and its text comes from its entries.
  FillTextField_6(125, ItemKind::List, "FixedProtocols", "", 11, row, 207, 14);
  row += 16;
  if (InPaneKinds({0, 2})) {
    // The amplifier protocols list is 44 below the fixed list in kind 2 (16 + 28) and 22 below in
    // kind 0 (16 + 6).
    row += PaneKind() == 2 ? 44 - 16 : 22 - 16;
    FillTextField_6(124, ItemKind::List, "AmplProtocols", "", 11, row, 207, 14);
    row += 16;
  }
  const SettingsRecord& s = Settings_Setup;
  const uint8_t amplKind = State_StimBase.amplifierKind;
  if (PaneKind() == 2) {
    // In kind 2 the first checkbox ends 23 below the amplifier protocols list (16 + 7), and the
    // following boxes are 15 apart.
    row += 22 - 15;
    FillCheckbox_8(131, "ShowPgfLeaks", "Show Leak Pulses in PGF Editor", 205, x, row);
    FillCheckbox_8(133, "HideCharge", "Hide Charge Controls", 205, x, row);
    FillCheckbox_8(134, "HideDensity", "Hide Current Density Controls", 205, x, row);
    // The compensation box is shown in kind 2 only when ActiveAmpl is 1.
    if (s.ActiveAmpl == 1) FillCheckbox_8(132, "HideCompItems", "Hide QK543 Compensation Controls", 205, x, row);
  } else if (PaneKind() == 0) {
    row += 18 - 15;
    // Kind 0 advances 3 and then 7 whether or not the amplifier state box is made. The box itself
    // needs amplifier kind 0 and more than one amplifier board.
    if (amplKind == 0 && s.AmplBoards > 1) FillCheckbox_8(128, "ShowAmplState", "Show Amplifier State", 205, x, row);
    row += 22 - 15;
    // Compensation controls are offered unless the amplifier kind is 3. Cap. Track needs amplifier
    // kind 0, and the second C-slow component also needs the tell-tale file.
    if (amplKind != 3) FillCheckbox_8(132, "HideCompItems", "Hide Compensation Controls", 205, x, row);
    if (amplKind == 0) {
      FillCheckbox_8(129, "ShowCapTrack", "Show Cap. Track", 205, x, row);
      if (Exists_TellTaleFile("ShowCSlow2.On"))
        FillCheckbox_8(130, "ShowCSlow2", "Show 2. C-slow Component", 205, x, row);
    }
  }
}

void FillIOPane_SetupLayout() {
  // Kind 1 shows only the value count, the name index and the name field, at x 31. Other kinds put
  // the same items, 253 to 255, in the right column.
  if (PaneKind() == 1) {
    int32_t row = 80;
    FillTextField_6(253, ItemKind::List, "ShownIOValues", "", 31, row, 118, 14);
    row += 21;
    FillTextField_6(254, ItemKind::List, "ValNameIndex", "", 31, row, 88, 14);
    FillTextField_6(255, ItemKind::EditText, "ValName", "", 31 + 90, row, 92, 14);
    return;
  }
  constexpr int32_t x = 10;
  int32_t row = 80;
  FillTextField_6(146, ItemKind::Button, "List", "list", 256, row, 62, 14);
  row += 16;
  // The current gain group is only for kinds 0 and 2. Without it, the row is not advanced, so the
  // rows below move up.
  if (InPaneKinds({0, 2})) FillParamFields_14(148, "IGain", "Current Gain", x, row);
  // The AD scale list shares the scale group's row. The group's show box is 49 wide (10 to 59), so
  // the list fits at 60 to 108, before the value field at 110.
  FillTextField_6(147, ItemKind::List, "AdcScale", "", 60, row, 48, 12);
  FillParamFields_14(152, "Scale", "scale", x, row);
  // The DAC scaling row copies a group's positions by hand, with its factor at x+100 and its table
  // button at x+246, so row is advanced here.
  FillTextField_6(244, ItemKind::List, "DacScale", "", 60, row, 48, 12);
  FillTextField_6(245, ItemKind::Drag, "DacFactor", "", 110, row, 80, 14);
  FillTextField_6(246, ItemKind::Button, "DacTable", "scale", 256, row, 64, 14);
  row += 16;
  // The ten user groups use items 192, 196 and so on to 228, with stems User1 to User10 and an
  // empty label; their own name fields carry the text.
  for (int32_t u = 0; u < 10; ++u) {
    const std::string stem = "User" + std::to_string(u + 1);
    FillParamFields_14(192 + 4 * u, stem.c_str(), "", x, row);
  }
  const bool patch = PaneKind() == 0;
  // Groups are listed in screen order, not item order, and each is placed only in the kinds
  // listed. Kind 0 changes two labels and the last one's stem.
  const Group groups[] = {
      {180, "Temperature", "Temperature", {0, 2, 3}},
      {172, "Bandwidth", patch ? "Bandwidth" : "Curr. Bandwidth", {0, 2}},
      {188, "PLPhase", "PL-Phase", {0}},
      {156, "CSlow", "C-slow", {0}},
      {160, "Rseries", "R-series", {0}},
      {168, "RsValue", "Rs-value", {0}},
      {164, "LeakComp", "Leak Comp.", {0}},
      {176, patch ? "CellPot" : "OCP", patch ? "Cell Potential" : "OCP", {0, 2}},
      {184, "PipPress", "Pipette Pressure", {0}},
      {236, "EArea", "Electrode Area", {2}},
  };
  for (const Group& g : groups)
    if (InPaneKinds(g.kinds)) FillParamFields_14(g.c, g.stem, g.label, x, row);
  // In kind 0, items 232, 236 and 240 are plain checkboxes. Kind 2 uses 236 as the Electrode Area
  // group, which groups lists for kind 2 only.
  if (patch) {
    FillCheckbox_8(232, "PipRes", "Pipette Resist.", 99, x, row);
    FillCheckbox_8(236, "SealRes", "Seal Resistance", 99, x, row);
    FillCheckbox_8(240, "Noise", "RMS Noise", 99, x, row);
    row += 2;
    // Item 145 is a list of three solution modes in kind 0 and a single checkbox in the other
    // kinds.
    FillTextField_6(145, ItemKind::List, "SolMode", "Show Solutions", 13, row, 167, 14);
  } else {
    FillCheckbox_8(145, "ShowSol", PaneKind() == 2 ? "Show Solution" : "Show Solutions", 120, x, row);
  }
  // The right column keeps its own row counter, starting at 80, so its rows do not depend on how
  // many groups the left column made.
  constexpr int32_t xr = 350;
  int32_t right = 80;
  FillCheckbox_8(251, "ShowDigIn", "Show Digital In", 120, xr, right);
  FillCheckbox_8(252, "ShowDigOut", "Show Digital Out", 120, xr, right);
  FillCheckbox_8(250, "ShowDA", "Show DA Controls", 120, xr, right);
  FillCheckbox_8(249, "ShowAD", "Show AD Values", 120, xr, right);
  right += 10;
  // The two multi-check items are 10 and 12 high, below the four 15-pixel checkboxes.
  FillTextField_6(247, ItemKind::MultiCheck, "ADChans", "", xr, right, 150, 10);
  right += 12;
  FillTextField_6(248, ItemKind::MultiCheck, "AdcLabel", "", xr, right, 150, 12);
  right += 19 + 14;
  FillTextField_6(253, ItemKind::List, "ShownIOValues", "", xr, right, 118, 14);
  right += 21;
  FillTextField_6(254, ItemKind::List, "ValNameIndex", "", xr, right, 88, 14);
  FillTextField_6(255, ItemKind::EditText, "ValName", "", xr + 90, right, 92, 14);
}

void FillTraceAssignPane_SetupLayout() {
  // The two columns of trace rows are 60 + 2*96 + 28 = 280 pixels apart.
  constexpr int32_t top = 80, step = 16, column = 60 + 2 * 96 + 28;
  int32_t x = 10, row = top;
  // Rows 1 to 16 fill the first column at x 10. After row 16, x moves to 290 and the rows restart
  // at 80, so row 16 and row 32 both end at 320.
  for (int32_t r = 1; r <= 32; ++r) {
    const std::string n = std::to_string(r);
    FillTextField_6(TraceLabel_SetupDialogBase(r), ItemKind::Text, ("Trace" + n + "H").c_str(), ("Trace-" + n).c_str(),
                    x, row + 1, 60, 17);
    FillTextField_6(TraceKind_SetupDialogBase(r), ItemKind::List, ("TrKind" + n).c_str(), "", x + 60, row, 94, 14);
    FillTextField_6(TraceSource_SetupDialogBase(r), ItemKind::List, ("TrEnum" + n).c_str(), "", x + 156, row, 94,
                    14);
    row += step;
    if (r % 16 == 0) {
      x += column;
      row = top;
    }
  }
  // Undo and Reset sit at 352, below the last trace row, which ends at 320.
  FillTextField_6(377, ItemKind::Button, "TrUndo", "Undo", 70, 352, 64, 14);
  FillTextField_6(378, ItemKind::Button, "TrReset", "Reset", 164, 352, 64, 14);
}

void FillMiscPane_SetupLayout() {
  constexpr int32_t x = 10, label = 148, field = 78;
  int32_t row = 80;
  // Both analysis fields are 38 wide, 36 after the gap.
  FillTwoDragAndTitle_12(386, 384, "AnalysisSwps", 385, "AnalysisResults", "Analysis: Sweeps | Results", label, 38,
                         38, x, row);
  FillListAndTitle_13(381, 380, "AnalysisExtend", "Analysis: Mode", label, field, x, row);
  FillDragAndTitle_11(383, 382, "AnalysisMaxSwp", "Analysis: Max.Swp.Redrawn", label, field, x, row);
  FillDragAndTitle_11(388, 387, "ScrollRate", "Replay Scroll Rate", label, field, x, row);
  row += 4;
  FillCheckbox_8(389, "CompressVectors", "Analysis: Compress Vectors", 228, x, row);
  FillCheckbox_8(390, "IncludeAnaHeaders", "Analysis: Include Headers", 228, x, row);
  row += 4;
  // Clear Comment is for kinds 0, 2 and 3; the test options below are for kind 0 only.
  if (InPaneKinds({0, 2, 3})) FillCheckbox_8(391, "ClearComment", "Clear Comment", 132, x, row);
  if (PaneKind() == 0) {
    FillCheckbox_8(392, "ScaleTest", "Scale Test Zided", 132, x, row);
    FillDragAndTitle_11(394, 393, "TestFilt", "Test Filter Factor", label, field, x, row);
  }
  // The switch list waits outside the window (mirrored at its left edge)
  // until icon configuration or macro recording brings it in.
  FillTextField_6(kWindowSwitch_SetupDialogBase, ItemKind::List, "WindowSwitch", "", -478, 492, 120, 14);
}
