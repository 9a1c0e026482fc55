/*
 * Binds every item of the Configuration window to the value it edits and to the action run after
 * an edit. FillProcs_186 first refreshes the file-local mirrors, then binds pane by pane,
 * delegating to the hardware, interface, scaling, trace, option and batch modules. It disables the
 * hardware choices in analysis-only runs and installs the handler slots last. Settings that need a
 * conversion are shown through mirrors (probe and channel counts, file size, notebook digits), and
 * their actions write the converted value back. Each helper skips items not laid out in this run.
 */
#include "setupwin/SetupDialogProcs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "amplifier/Amplifier.h"
#include "amplwin/AmplWinProcs.h"
#include "base/Strings.h"
#include "dialog/FontsDialog.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "display/ButtonColors.h"
#include "display/LineColors.h"
#include "interface/JVT.h"
#include "settings/Setup.h"
#include "setupwin/SetupBatch.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "setupwin/SetupDialogFill.h"
#include "setupwin/SetupHardware.h"
#include "setupwin/SetupInterface.h"
#include "setupwin/SetupOptions.h"
#include "setupwin/SetupPaths.h"
#include "setupwin/SetupScaling.h"
#include "setupwin/SetupTraces.h"
#include "tree/RunState.h"

namespace {

DialogRecord& Table = Dialog_SetupDialog;
SettingsRecord& S() { return Settings_Setup; }
using VT = ItemValueType;

enum Format : uint8_t { kInteger = 0, kFixed = 1, kEngineering = 3 };
constexpr double kNoLimit = 1e300;

// A null value binds an item to its action alone, as the font, button-colour and line-colour
// buttons are bound.
void Bind(int32_t item, void* value, void (*action)() = nullptr) {
  if (Made_SetupDialogBase(item)) FillProcField_ModDialogUt(Table, item, value, action, nullptr);
}

// Sets a drag field's unit, format, value type, digits, step and limits with a fixed width of 8.
// The factor scales the shown value, as item 73 does with 0.001.
void Number(int32_t item, const char* unit, uint8_t format, VT type, int32_t digits, double step, double min,
            double max, double factor = 1, bool relative = false, uint8_t zeroText = 0) {
  if (Made_SetupDialogBase(item))
    FillDragField_ModDialogUt(Table, item, StrRef::FromC(unit), format, type, 8, digits, step, min, max, factor,
                              relative, zeroText);
}

void Text(int32_t item, char* storage, int32_t length) {
  if (Made_SetupDialogBase(item)) FillEdittextField_ModDialogUt(Table, item, storage, length);
}

// --- own values: settings shown through a conversion ---------------------

uint8_t probesEntry = 0, multiChannelsEntry = 0, valueNameEntry = 0, dacScaleEntry = 0;
double maxFileBytes = 0;
int16_t notebookDigits = 0;

// "Off", "-", then numbers from `first`: entry 0 is 0, entry e >= 2 is
// first + e - 2.
uint8_t CountEntry(int32_t value, int32_t first) { return value <= 0 ? 0 : uint8_t(value - first + 2); }
// This reverses CountEntry, and entries 0 and 1 both give 0. With first 1 (probes), entry 2 gives
// 1; with first 2 (multi-channels), entry 5 gives 5.
int16_t CountValue(uint8_t entry, int32_t first) { return entry < 2 ? 0 : int16_t(entry - 2 + first); }

void SetSelector() { S().Probes = CountValue(probesEntry, 1); }
void SetMultiChannels() { S().MultiChannels = CountValue(multiChannelsEntry, 2); }
// The clamp keeps the int32 setting between 1e6 and 2^31−1 bytes, so a shown 5e5 is stored as
// 1,000,000.
void SetFileSize_91() { S().MaxFileBytes = int32_t(std::clamp(maxFileBytes, 1e6, 2147483647.0)); }

// The notebook's width counts the sign, point and exponent besides the
// digits; the field shows the digits alone.
int16_t NumberExtras() { return S().ScientUnits ? 6 : 3; }
// With scientific units, 5 shown digits are stored as 11; without them, as 8. UpdateMirrors
// subtracts the same extras.
void SetNotebookDigits_109() { S().NotebookDigits = int16_t(notebookDigits + NumberExtras()); }

// A value without a name is listed by its number.
void SetValueName_152() {
  // Indexes above 31 all use name 31.
  const int32_t n = std::min<int32_t>(valueNameEntry, 31);
  char (&name)[32] = S().ValueName[n];
  // Only an empty name is replaced: empty name 4 becomes "Value-5".
  if (name[0] != '\0') return;
  const std::string text = "Value-" + std::to_string(n + 1);
  Assign_Strings(name, StrRef(std::string_view(text)));
}

// The name field edits the chosen name's storage directly. Selecting another index therefore
// rebinds both the text and its action to that entry, then redraws it.
void ShowValueName() {
  if (!Made_SetupDialogBase(255)) return;
  FillEdittextField_ModDialogUt(Table, 255, S().ValueName[std::min<int32_t>(valueNameEntry, 31)], 32);
  FillProcField_ModDialogUt(Table, 255, S().ValueName[std::min<int32_t>(valueNameEntry, 31)], SetValueName_152,
                            nullptr);
  if (Table.Open) UpdateItem_ModDialog(&Table, 255);
}
void SetNameIndex_153() { ShowValueName(); }

void BindGroups() {
  SettingsRecord& s = S();
  Bind(232, &s.PipetteResistance.shown, SetRecreateIOControls_41);
  // Seal resistance is bound only when the program kind is not 2.
  if (ProgramKind_StimBase != 2) Bind(236, &s.SealResistance.shown, SetRecreateIOControls_41);
  Bind(240, &s.RMSNoise.shown, SetRecreateIOControls_41);
  // Ten user parameters each have a name at 256+2i and a unit at 257+2i; parameter 3 uses items
  // 262 and 263. Only a name edit marks the I/O controls for rebuilding.
  for (int32_t i = 0; i < 10; ++i) {
    Text(256 + 2 * i, s.UserParam[i].name, 32);
    Bind(256 + 2 * i, s.UserParam[i].name, SetRecreateIOControls_41);
    Text(257 + 2 * i, s.UserParam[i].unit, 8);
  }
  BindScaling_SetupScaling();
}

void SelectDac() {
  // The list entry becomes the shared selection that UpdateDacScaling_61 clamps and binds the
  // factor field to.
  SelectedDacTheo_SetupDialogBase = dacScaleEntry;
  UpdateDacScaling_61();
}

void SwitchToWindow_58() {
  // Nothing happens while the list is still being tracked. The switch runs only when
  // ExitDialog_SetupDialog returns TRUE, and it passes the stored entry WindowSwitch[83].
  if (GetSelectionMode_ModDialog() != kSelectionFinal) return;
  if (ExitDialog_SetupDialog()) Installed_SetupDialog().listSwitch(S().WindowSwitch[83]);
}

void BindGeneral() {
  SettingsRecord& s = S();
  // Shown traces and list values range from 4 to 32 in steps of 1; both actions only mark the
  // restart message.
  Number(12, "", kInteger, VT::Int16, 0, 1, 4, 32);
  Bind(12, &s.ShownTraces, SetRestartMessage_39);
  Number(14, "", kInteger, VT::Int16, 0, 1, 4, 32);
  Bind(14, &s.ShownListValues, SetRestartMessage_39);
  Number(16, " s", kEngineering, VT::Double, 6, 0.001, 0.001, 1);
  Bind(16, &s.MinWaitTime);
  Text(23, s.Username, 80);
  Bind(23, s.Username);
}

void BindHardware() {
  SettingsRecord& s = S();
  // Items 71, 73 and 75 get their formats here, while BindHardware_SetupHardware gives them their
  // values and actions.
  Number(71, "", kFixed, VT::Double, 3, 0.001, -1, 1);
  Number(73, " A/mV", kEngineering, VT::Double, 6, 0, -kNoLimit, kNoLimit, 0.001, true);
  Number(75, "", kFixed, VT::Double, 3, 0.001, -1, 1);
  BindHardware_SetupHardware();
  BindInterface_SetupInterface();
  Bind(47, &s.AutoFilter);
  Bind(48, &s.ZapOnCellOnly);
  // Probe and multi-channel counts edit list entries, which CountValue converts on each change.
  Bind(59, &probesEntry, SetSelector);
  Bind(61, &multiChannelsEntry, SetMultiChannels);
  Number(115, "", kInteger, VT::Int32, 0, 1, 1, 1000000, 1, true);
  Bind(115, &s.NextExpNumber, SetExpNumber_45);
}

void BindFiles() {
  SettingsRecord& s = S();
  Bind(104, &s.VerifyExit);
  Bind(107, &s.StoreOnExit);
  Bind(105, &s.BreakStore);
  Bind(106, &s.AskForData);
  Bind(108, &s.UseBundle);
  Text(111, s.NameDescr, 80);
  Text(113, s.StartProtocol, 32);
  BindFiles_SetupPaths();
  // The file size runs from 1,000,000 to 2^31−1 bytes in steps of 1000, edited through the double
  // mirror maxFileBytes.
  Number(117, " B", kEngineering, VT::Double, 6, 1000, 1000000, 2147483647);
  Bind(117, &maxFileBytes, SetFileSize_91);
}

void BindDisplay() {
  SettingsRecord& s = S();
  Bind(122, nullptr, Select_FontsDialog);
  Bind(120, nullptr, Select_ButtonColors);
  Bind(121, nullptr, Select_LineColors);
  Bind(123, &s.WipeAtStart);
  Number(136, "", kInteger, VT::Int16, 0, 1, 3, 24);
  Bind(136, &notebookDigits, SetNotebookDigits_109);
  Number(135, "", kInteger, VT::Int16, 0, 1, 8, 12);
  Bind(135, &s.TimerDigits);
  Number(138, "", kInteger, VT::Int16, 0, 1, 6, 10);
  Bind(138, &s.GridXdigits);
  Number(139, "", kInteger, VT::Int16, 0, 1, 6, 10);
  Bind(139, &s.GridYdigits);
  Number(141, "", kFixed, VT::Double, 3, 0.001, 0.001, 1);
  Bind(141, &s.GraphdX);
  Number(142, "", kFixed, VT::Double, 3, 0.001, 0.001, 1);
  Bind(142, &s.GraphdY);
  // Hiding control items marks the control window for rebuilding, while amplifier items mark the
  // amplifier window; ShowAmplState has no action.
  Bind(126, &s.HideCtrlPGF, SetRecreateCtrlDialog_42);
  Bind(127, &s.HideCtrlProt, SetRecreateCtrlDialog_42);
  Bind(131, &s.ShowPgfLeaks, SetRestartMessage_39);
  Bind(133, &s.HideChargeItems, SetRecreateAmplDial_40);
  Bind(134, &s.HideDensityItems, SetRecreateAmplDial_40);
  Bind(132, &s.HideCompItems, SetRecreateAmplDial_40);
  Bind(128, &s.ShowAmplState);
  Bind(129, &s.ShowCapTrack, SetRecreateAmplDial_40);
  Bind(130, &s.ShowCSlow2, SetRecreateAmplDial_40);
}

void BindIO() {
  SettingsRecord& s = S();
  BindGroups();
  Bind(145, &s.ShowSol, SetRecreateIOControls_41);
  Bind(251, &s.ShowDigIn, SetRecreateIOControls_41);
  Bind(252, &s.ShowDigOut, SetRecreateIOControls_41);
  Bind(250, &s.ShowDacs, SetRecreateIOControls_41);
  // Item 248 is always disabled.
  if (Made_SetupDialogBase(248)) Table.Items[248]->Enabled = false;
  Bind(254, &valueNameEntry, SetNameIndex_153);
  // The name field is bound to the current index before any selection is made.
  ShowValueName();
  Bind(244, &dacScaleEntry, SelectDac);
  Number(kDacFactor_SetupDialogBase, "", kEngineering, VT::Double, 7, 0, -kNoLimit, kNoLimit);
  // The field is bound to channel 0 first, and UpdateDacScaling_61 at once rebinds it to the
  // selected channel.
  Bind(kDacFactor_SetupDialogBase, &DacFactors_SetupDialogBase[0], SetDacChanged_60);
  UpdateDacScaling_61();
}

void BindMisc() {
  SettingsRecord& s = S();
  Bind(380, &s.OnlineExtend);
  Number(387, " s", kEngineering, VT::Double, 6, 0.05, 0.05, 1);
  Bind(387, &s.ScrollRate);
  Bind(389, &s.CompressVectors);
  Bind(390, &s.IncludeAnaHeaders);
  Bind(391, &s.ClearComment);
  Bind(392, &s.TestScalingEnabled, UpdateTestScaling_AmplWinProcs);
  Bind(kWindowSwitch_SetupDialogBase, &s.WindowSwitch[83], SwitchToWindow_58);
  // The window switch gets the space character as its command key.
  SetCommandKey_ModDialogUt(Table, kWindowSwitch_SetupDialogBase, kEvCharacter, ' ', 0, false, true);
}

}  // namespace

void UpdateMirrors_SetupDialogProcs() {
  const SettingsRecord& s = S();
  // Each mirror reverses its action's conversion: 3 probes gives entry 4, and 0 probes gives entry
  // 0.
  probesEntry = CountEntry(s.Probes, 1);
  multiChannelsEntry = CountEntry(s.MultiChannels, 2);
  maxFileBytes = s.MaxFileBytes;
  notebookDigits = int16_t(s.NotebookDigits - NumberExtras());
  UpdateMirrors_SetupBatch();
  UpdateMirrors_SetupOptions();
  UpdateMirrors_SetupScaling();
  UpdateMirrors_SetupHardware();
  UpdateMirrors_SetupInterface();
}

void FillProcs_186() {
  UpdateMirrors_SetupDialogProcs();
  BindGeneral();
  BindHardware();
  BindFiles();
  BindDisplay();
  BindIO();
  BindTraces_SetupTraces();
  BindMisc();
  BindOptions_SetupOptions();
  BindBatch_SetupBatch();
  DefinePathProcs_81();
  // In analysis-only runs, the amplifier, interface and board-type items are disabled after
  // binding.
  if (State_StimBase.analysisOnly)
    for (int32_t item : {kAmplifier_SetupDialogBase, kADBoard_SetupDialogBase, kBoardType_SetupDialogBase})
      if (Made_SetupDialogBase(item)) Table.Items[item]->Enabled = false;
  // The handler slots are installed last, after every item has its binding.
  InstallProcs_SetupDialog();
}
