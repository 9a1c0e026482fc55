// The General, Hardware and Files panes: limits, batch communication and the
// user name; the amplifier, interface, devices, scalings and amplifier
// options in three columns; the paths and the storing options.
#include "setupwin/SetupLayout.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "setupwin/SetupDialogBase.h"
#include "tree/RunState.h"

namespace {

// The panes in this file branch on this value, 0 to 3, read afresh at each call.
uint8_t Kind() { return ProgramKind_StimBase; }
// True when the current program kind is one of the listed values.
bool In(std::initializer_list<uint8_t> kinds) { return std::find(kinds.begin(), kinds.end(), Kind()) != kinds.end(); }

}  // namespace

void FillGeneralPane_SetupLayout() {
  // Labels take a 132-pixel column, and fields are 80 wide, 78 after the gap.
  constexpr int32_t x = 10, label = 132, field = 80;
  // Each pane in this file starts its first row at 80.
  int32_t row = 80;
  FillDragAndTitle_11(13, 12, "ShownTraces", "Max. Shown Traces", label, field, x, row);
  FillDragAndTitle_11(15, 14, "ShownValues", "Max. Shown Values", label, field, x, row);
  // A 4-pixel gap separates groups of rows.
  row += 4;
  // The window scaling row exists only when this tell-tale file is present. Without it, items 5
  // and 6 are not made and every later row moves up by 20.
  if (Exists_TellTaleFile("AllowWindowScaling.On")) {
    FillDragAndTitle_11(6, 5, "WindowScale", "Window Scaling", label, field, x, row);
    row += 4;
  }
  FillDragAndTitle_11(11, 10, "MaxPoints", "Max. Sample Points", label, field, x, row);
  // The two fields are 18 and 58 wide, so item 8 starts 18 pixels after item 7.
  FillTwoDragAndTitle_12(9, 7, "MaxTraces", 8, "MaxStim", "Max.Stim.Traces x Points", label, 18, 58, x, row);
  row += 4;
  FillDragAndTitle_11(17, 16, "MinWait", "Min. Wait Time", label, field, x, row);
  row += 4;
  // FillListAndTitle_13 advances row, so the batch row is kept to line up the logging box and the
  // two lists to the right. The list ends at 10+132+118 = 260, and the checkbox starts at 272.
  const int32_t batchRow = row;
  FillListAndTitle_13(22, 18, "BatchComm", "Batch Communication", label, 118, x, row);
  FillTextField_6(19, ItemKind::CheckBox, "BatchLogging", "Logging", 272, batchRow, 76, 15);
  FillTextField_6(20, ItemKind::List, "BatchAddresses", "", 354, batchRow, 80, 14);
  FillTextField_6(21, ItemKind::List, "BatchTarget", "", 436, batchRow, 80, 14);
  row += 4;
  // This label is placed by hand because its field's kind depends on State_StimBase.glp: framed
  // text when it is set, an edit field otherwise.
  FillTextField_6(24, ItemKind::Text, "UsernameH", "User Name", x, row + 2, label, 17);
  FillTextField_6(23, State_StimBase.glp ? ItemKind::FramedText : ItemKind::EditText, "Username", "", x + label, row,
                  240, 14);
}

void FillHardwarePane_SetupLayout() {
  const int32_t top = 80;
  // Program kind 3 gets no amplifier list. The board and board type lists and the demo checkbox
  // are always made, stacked at 16-pixel steps from the top.
  if (Kind() != 3) FillItemField_5(26, ItemKind::List, "Amplifier", "", 10, top, 149, 14, true);
  FillItemField_5(27, ItemKind::List, "ADBoard", "", 10, top + 16, 149, 14, true);
  FillItemField_5(28, ItemKind::List, "BoardType", "", 10, top + 32, 149, 14, true);
  FillItemField_5(29, ItemKind::CheckBox, "DemoMode", "DA/AD: Demo Mode", 14, top + 48, 149, 15, true);
  // The device lists start 32 below the demo checkbox, at 160.
  int32_t row = top + 48 + 32;
  constexpr int32_t label = 75, list = 78;
  // Sound is only for kind 0, Murovelde for kinds 0 and 2, and Serial I/O for kinds 0, 2 and 3.
  if (Kind() == 0) FillListAndTitle_13(34, 33, "Sound", "Sound", label, list, 10, row);
  FillListAndTitle_13(44, 43, "LockIn", "LockIn", label, list, 10, row);
  FillListAndTitle_13(46, 45, "Chirp", "Spectroscopy", label, list, 10, row);
  FillListAndTitle_13(42, 41, "Photo", "Photometry", label, list, 10, row);
  if (In({0, 2})) FillListAndTitle_13(36, 35, "Murovelde", "Murovelde", label, list, 10, row);
  if (In({0, 2, 3})) {
    FillListAndTitle_13(32, 31, "SerialIO", "Serial I/O", label, list, 10, row);
    // row has already moved past the serial list, so the button's bottom is 18 below the list's.
    // With the list at 240, the button ends at 258 and the next row is 278.
    const int32_t bottom = row - 16 + 18;
    FillTextField_6(30, ItemKind::Button, "ConfSerial", "Configure Serial Port", 18, bottom, 139, 14);
    row = bottom + 20;
  }
  // Kind 3 closes the first column with Multi-Channels and has no second or third column.
  if (Kind() == 3) {
    FillListAndTitle_13(62, 61, "MultiChannels", "Multi-Channels", 88, 46, 10, row);
    return;
  }
  // Only kinds 0 and 2 get the second column, so kind 1 ends here.
  if (!In({0, 2})) return;
  // The second column restarts at the top row, 194 pixels in.
  row = top;
  constexpr int32_t x2 = 194, label2 = 100, field2 = 78;
  FillDragAndTitle_11(72, 71, "VCScale", Kind() == 0 ? "VC Stim. Scale" : "Stim. Scale", label2, field2, x2, row);
  if (Kind() == 0) {
    FillDragAndTitle_11(74, 73, "CCScale", "CC Stim. Scale", label2, field2, x2, row);
    FillDragAndTitle_11(76, 75, "VoltInScale", "Voltage In Scale", label2, field2, x2, row);
    FillListAndTitle_13(64, 63, "VmembOut", "V-membrane Out", label2, field2, x2, row);
    FillListAndTitle_13(66, 65, "TestTrig", "Test Trigger Out", label2, field2, x2, row);
  } else {
    FillListAndTitle_13(64, 63, "EinitOut", "E-initial Out", label2, field2, x2, row);
  }
  FillListAndTitle_13(68, 67, "CurrentIn", "Current In", label2, field2, x2, row);
  FillListAndTitle_13(70, 69, "VoltageIn", "Voltage In", label2, field2, x2, row);
  // The third column, amplifier options at x 400, is for kind 0 only.
  if (Kind() != 0) return;
  constexpr int32_t x3 = 400;
  row = top;
  const SettingsRecord& s = Settings_Setup;
  // AmplBoard2 counts only when positive, and the sum is clamped to 0..8. AmplBoards 2 with
  // AmplBoard2 -1 gives 2, and 4 with 6 gives 8.
  const int32_t boards = std::clamp(s.AmplBoards + std::max<int32_t>(s.AmplBoard2, 0), 0, 8);
  // With one board or none there are no visibility boxes and no 8-pixel gap after them.
  if (boards > 1) {
    for (int32_t n = 1; n <= boards; ++n) {
      const std::string name = "AmplVisible" + std::to_string(n);
      const std::string text = "Amplifier-" + std::to_string(n) + " visible";
      // Board n uses item 50+n, so the clamp to 8 keeps these items at 51 to 58, below the Probe
      // Selector's 59.
      FillCheckbox_8(50 + n, name.c_str(), text.c_str(), 146, x3, row);
    }
    row += 8;
  }
  FillTwoCheckboxes_9(47, "AutoFilter", "Auto Filter", 126, 48, "ZapOncell", "Zap OnCell only", 126, x3, row);
  row += 15;
  FillTextField_6(49, ItemKind::CheckBox, "CompCtrl", "Comp. Controller", x3, row, 146, 15);
  FillCheckbox_8(50, "Elec3Mode", "3-Electrode Headstage", 146, x3, row);
  row += 2;
  FillListAndTitle_13(60, 59, "ProbeSel", "Probe Selector", 88, 46, x3, row);
  FillListAndTitle_13(62, 61, "MultiChannels", "Multi-Channels", 88, 46, x3, row);
}

void FillFilesPane_SetupLayout() {
  // Path buttons are 456 wide, and the clear buttons sit at x 542.
  constexpr int32_t x = 10, label = 75, path = 456, clear = 542;
  int32_t row = 80;
  // Each clear button belongs to the path row just placed. FillPathAndTitle_10 has already added
  // 17, so row - 17 is that row. The path button spans 84 to 540, and the 16-wide "C" follows at
  // 542.
  auto clearButton = [&](int32_t item, const char* name) {
    FillTextField_6(item, ItemKind::Button, name, "C", clear, row - 17, 16, 16);
  };
  FillPathAndTitle_10(79, 78, "HomePath", "Home Path", true, label, path, x, row);
  FillPathAndTitle_10(81, 80, "DataPath", "Data File", false, label, path, x, row);
  FillPathAndTitle_10(89, 88, "ProtFile", "Protocol File", false, label, path, x, row);
  FillPathAndTitle_10(83, 82, "PgfFile", "PGF Pool File", false, label, path, x, row);
  FillPathAndTitle_10(85, 84, "AnalysisFile", "Analysis File", false, label, path, x, row);
  FillPathAndTitle_10(87, 86, "SolFile", "Solution Base", false, label, path, x, row);
  FillPathAndTitle_10(95, 94, "EquationsFile", "Equations File", false, label, path, x, row);
  clearButton(93, "EquFileClear");
  FillPathAndTitle_10(92, 91, "BatchPath", "Batch Path", false, label, path, x, row);
  clearButton(90, "BatchPathClear");
  FillPathAndTitle_10(98, 97, "DiaFilesPath", "\"*.dia\" Path", false, label, path, x, row);
  clearButton(96, "DiaFilesPathClear");
  FillPathAndTitle_10(103, 102, "TempPath", "Temp. Path", false, label, path, x, row);
  clearButton(101, "TempPathClear");
  // The I-gain lookup path is only for kinds 0 and 2.
  if (In({0, 2})) FillPathAndTitle_10(100, 99, "IgainTable", "I-gain Lookup", false, label, path, x, row);
  // A 2-pixel gap plus one empty 14-pixel row separates the paths from the checkboxes.
  row += 2 + 14;
  FillTwoCheckboxes_9(107, "SaveSet", "Save Settings File", 114, 104, "Verify", "Verify Quit", 108, x, row);
  // Kind 1 has no Save after Break box (item 105 is not made), and its Ask for Data File box is
  // 125 wide.
  if (Kind() == 1)
    FillCheckbox_8(106, "AskData", "Ask for Data File", 125, x, row);
  else
    FillTwoCheckboxes_9(106, "AskData", "Ask for Data File", 114, 105, "SaveBreak", "Save after Break", 108, x, row);
  FillTwoCheckboxes_9(108, "Bundle", "Make Bundle Files", 114, 109, "SolBase", "Solution Base", 108, x, row);
  row += 1;
  FillTextField_6(112, ItemKind::Text, "NameDescrH", "", x, row + 2, 125, 17);
  FillTextField_6(110, ItemKind::CheckBox, "AutoName", "Auto Filename", x, row, 125, 15);
  FillTextField_6(111, ItemKind::EditText, "NameDescr", "", x + 125, row, 240, 14);
  row += 16;
  // The startup protocol row is built by hand on the same 125-pixel label column as the filename
  // row above.
  FillTextField_6(114, ItemKind::Text, "StartProtocolH", "Startup Protocol", x, row + 2, 125, 17);
  FillTextField_6(113, ItemKind::EditText, "StartProtocol", "", x + 125, row, 240, 14);
  row += 16;
  // These last two rows use a 126-pixel label and a 94-pixel field, unlike the path rows' 75-pixel
  // labels.
  FillDragAndTitle_11(116, 115, "ExpNumber", "Experiment Number", 126, 94, x, row);
  FillDragAndTitle_11(118, 117, "MaxFile", "Max. File Size Alert", 126, 94, x, row);
}
