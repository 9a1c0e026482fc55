/*
 * Binds the option fields of the General, Display, I/O Control and Misc panes to file-local mirror
 * variables. Each handler checks what its field took, then either copies it into the settings
 * record or resets the mirror from the settings. Handlers that open a dialog or show an alert
 * return at once while the selection is still being chosen. Some accepted changes ask for a
 * restart; others mark a window to be rebuilt. BindOptions_SetupOptions fills the mirrors from the
 * settings before it binds the fields, and UpdateMirrors_SetupOptions refreshes them when the
 * settings change elsewhere.
 */
#include "setupwin/SetupOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/OnlineRun.h"
#include "anedit/OnlineLayout.h"
#include "dialog/InputDialog.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

namespace {

// Every Redraw and Bind here acts on this one dialog record, the Configuration window's.
DialogRecord& Table = Dialog_SetupDialog;
SettingsRecord& S() { return Settings_Setup; }
using VT = ItemValueType;

// Dialog item numbers of the fields that this file binds or redraws.
constexpr int32_t kWindowScale = 5, kMaxTraces = 7, kMaxStim = 8, kMaxPoints = 10, kAmplProtocols = 124,
                  kFixedProtocols = 125, kAdcChans = 247, kShowAdc = 249, kShownValues = 253, kMaxSwp = 382,
                  kAnalysisSwps = 384, kAnalysisResults = 385, kAnalysisTitle = 386, kTestFilter = 393;
// Every bit set. The ADC checkbox writes this value when it is ticked, and any nonzero ShowAdcs
// counts as ticked.
constexpr uint16_t kAllAdcs = 0xFFFF;
constexpr double kMinWindowScale = -1, kMaxWindowScale = 10;
// Value-type code given to the input dialog so that it edits a double.
constexpr int32_t kReal64 = 3;

// What each item shows; the settings change only once a handler took it.
double windowScaling = 0;
// Starting values only; UpdateMirrors_SetupOptions overwrites them from the settings before any
// field is bound.
int32_t maxSwp = 1, analysisSweeps = 256, analysisResults = 8;
// List entries derived from settings counts. For example, ShownValues 12 shows entry 3, and
// FixedProtocols 15 shows entry 2.
uint8_t fixedProtocolsEntry = 0, amplProtocolsEntry = 0, shownValuesEntry = 0, showAdc = 0;

// The selection is complete, as opposed to still being chosen.
bool Final() { return GetSelectionMode_ModDialog() == kSelectionFinal; }
// The selection is still being chosen. Handlers that raise dialogs or alerts return early in this
// state.
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }

// Does nothing while the window is closed or when the item was never made, so handlers can run
// without the window open.
void Redraw(int32_t item) {
  if (Table.Open && Made_SetupDialogBase(item)) UpdateItem_ModDialog(&Table, item);
}

// Skips items that were not made, so a missing item leaves its variable unbound.
void Bind(int32_t item, void* value, void (*action)()) {
  if (Made_SetupDialogBase(item)) FillProcField_ModDialogUt(Table, item, value, action, nullptr);
}

// Sets the drag field's unit, format, value type, width 8, digits, step and range. zeroText is
// passed on unchanged.
void Number(int32_t item, const char* unit, uint8_t format, VT type, int32_t digits, double step, double min,
            double max, uint8_t zeroText = 0) {
  if (Made_SetupDialogBase(item))
    FillDragField_ModDialogUt(Table, item, StrRef::FromC(unit), format, type, 8, digits, step, min, max, 1, false,
                              zeroText);
}

// The platform scales every window at the next start. The factor the field
// took is proposed in a dialog of its own and stored only once confirmed
// there; until then, and after a refusal, the field shows the factor in use.
void SetWindScale_32() {
  if (Tracking()) return;
  // Keeps the factor the field took and puts the factor in use back into the mirror. A cancel or a
  // refusal then leaves the field showing the stored value.
  double factor = windowScaling;
  windowScaling = S().WindowScaling;
  char prompt[64] = {};
  // The prompt shows the platform's default scaling with three decimals.
  std::snprintf(prompt, sizeof prompt, "Window Scaling Factor (default=%6.3f):", WinToMacScaling_MacEnv);
  // The dialog opens with the factor the field took, not with the stored one.
  if (One_InputDialog(StrRef::FromC(prompt), "Scale Factor (0=inactive)", &factor, kReal64)) {
    if (const char* refused = WindowScaleRefused_SetupOptions(factor)) {
      Beep_Alert();
      OK_Alert(StrRef::FromC(refused));
    } else if (factor != S().WindowScaling) {
      S().WindowScaling = windowScaling = factor;
      SetRestartMessage_39();
    }
  }
  // Redraws even after a cancel, so the field drops the value it took.
  Redraw(kWindowScale);
}

// The buffers were allocated at start-up with the limits then in force;
// new limits need a restart.
void SetMemoryLimit() {
  if (Tracking()) return;
  const SettingsRecord& s = S();
  const ProgramState& r = State_StimBase;
  // Compares the settings with the limits the running program allocated with. When all three
  // match, for example after a value was changed and changed back, nothing is pending and no
  // restart is asked for.
  if (s.MaxStimTraces == r.maxStimTraces && s.NextMaxStimPoints == r.maxStimPoints &&
      s.NextMaxSamplePoints == r.maxSamplePoints)
    return;
  CheckMaxStimAndSampePoints_SetupProcs(true);
  SetRestartMessage_39();
  if (Table.Open) Update_ModDialog(&Table);
}

void SetAmplProtocols_159() {
  if (!Final()) return;
  // Entry 3 stores 12. The setting changes only on the final selection.
  const int16_t value = int16_t(amplProtocolsEntry * 4);
  if (value == S().AmplProtocols) return;
  S().AmplProtocols = value;
  SetRecreateAmplDial_40();
}

void SetFixedProtocols_157() {
  if (!Final()) return;
  // Entry 0 stores -1 and entry 2 stores 15. UpdateMirrors_SetupOptions inverts this: (15+1)/8 =
  // 2.
  const int16_t value = int16_t(fixedProtocolsEntry * 8 - 1);
  if (value == S().FixedProtocols) return;
  S().FixedProtocols = value;
  SetRecreateCtrlDialog_42();
}

void SetAdcChans_151() {
  // The channel list writes ShowAdcs directly, and the checkbox mirror follows whether any bit is
  // set.
  showAdc = S().ShowAdcs != 0 ? 1 : 0;
  Redraw(kShowAdc);
  SetRecreateIOControls_41();
}

void SetShowAdc_150() {
  // Ticking the box sets all 16 bits; unticking clears them all.
  S().ShowAdcs = showAdc != 0 ? kAllAdcs : 0;
  Redraw(kAdcChans);
  SetRecreateIOControls_41();
}

void SetShownValues_155() {
  // Stored at every selection, even while choosing, but the I/O controls are rebuilt only on the
  // final one.
  S().ShownValues = int16_t(shownValuesEntry * 4);
  if (Final()) SetRecreateIOControls_41();
}

// The analysis window redraws at most as many sweeps as it keeps.
void CheckOnlineMaxSwp_47() {
  // The check uses the stored analysis sweep count. On refusal the field is reset from
  // OnlineMaxSwp.
  if (S().OnlineSweeps < maxSwp) {
    OK_Alert("\"Max. Sweep Redrawn\" must be =< \"Analysis Sweeps\"");
    maxSwp = S().OnlineMaxSwp;
    Redraw(kMaxSwp);
    return;
  }
  S().OnlineMaxSwp = maxSwp;
}

void ReallocOnline_143() {
  if (Tracking()) return;
  SettingsRecord& s = S();
  // Takes both field values, then resets the mirrors to the stored ones. A refusal or a failed
  // reallocation then shows the old values again.
  const int32_t sweeps = analysisSweeps, results = analysisResults;
  analysisSweeps = s.OnlineSweeps;
  analysisResults = s.OnlineResults;
  // With both values unchanged it returns without an alert or a redraw.
  if (sweeps == s.OnlineSweeps && results == s.OnlineResults) return;
  if (sweeps < s.OnlineMaxSwp) {
    OK_Alert("\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\"");
  } else if (ReallocateMatrix_OnlineRun(sweeps, results)) {
    s.OnlineSweeps = analysisSweeps = sweeps;
    s.OnlineResults = analysisResults = results;
    SetMatrixLimits_OnlineLayout();
  } else {
    OK_Alert("Analysis buffer could not be re-allocated!");
  }
  // The title item is redrawn along with both fields.
  for (int32_t item : {kAnalysisTitle, kAnalysisSwps, kAnalysisResults}) Redraw(item);
}

void CheckFilterFactor_17() {
  if (Tracking()) return;
  // The field writes the setting directly; the setting is then rounded in place. For example, 0.3
  // becomes 0, 0.7 becomes 1, and 2.5 stays 2.5.
  S().TestFilterFactor = FilterFactor_SetupOptions(S().TestFilterFactor);
  Redraw(kTestFilter);
}

}  // namespace

const char* WindowScaleRefused_SetupOptions(double factor) {
  // The isfinite test also refuses NaN. Both ends, -1 and 10, are accepted.
  if (!std::isfinite(factor) || factor < kMinWindowScale || factor > kMaxWindowScale)
    return "The Window Scaling Factor must be from -1 to 10!";
  return nullptr;
}

double FilterFactor_SetupOptions(double factor) {
  // Factors of 1 or more are kept unchanged.
  if (factor >= 1) return factor;
  // For example, 0.49 gives 0 and 0.5 gives 1. Negative factors give 0.
  return factor < 0.5 ? 0 : 1;
}

void BindOptions_SetupOptions() {
  SettingsRecord& s = S();
  // Mirrors are filled first, so that every bound field shows the settings' values.
  UpdateMirrors_SetupOptions();
  // Display format codes for the drag fields: whole number, fixed point, engineering.
  constexpr uint8_t kInteger = 0, kFixed = 1, kEngineering = 3;
  Number(kWindowScale, " x", kFixed, VT::Double, 2, 0.01, kMinWindowScale, kMaxWindowScale, 1);
  Bind(kWindowScale, &windowScaling, SetWindScale_32);
  // Sample points are accepted from 16382 to 100000000 in steps of 1. Stimulus points below use
  // the same range.
  Number(kMaxPoints, "", kInteger, VT::Int32, 0, 1, 16382, 100000000);
  Bind(kMaxPoints, &s.NextMaxSamplePoints, SetMemoryLimit);
  Number(kMaxTraces, "", kInteger, VT::Byte, 0, 1, 2, 9);
  Bind(kMaxTraces, &s.MaxStimTraces, SetMemoryLimit);
  Number(kMaxStim, "", kInteger, VT::Int32, 0, 1, 16382, 100000000);
  Bind(kMaxStim, &s.NextMaxStimPoints, SetMemoryLimit);
  Bind(kFixedProtocols, &fixedProtocolsEntry, SetFixedProtocols_157);
  Bind(kAmplProtocols, &amplProtocolsEntry, SetAmplProtocols_159);
  Bind(kAdcChans, &s.ShowAdcs, SetAdcChans_151);
  Bind(kShowAdc, &showAdc, SetShowAdc_150);
  Bind(kShownValues, &shownValuesEntry, SetShownValues_155);
  // Analysis sweeps step by 256 and are at least 256.
  Number(kAnalysisSwps, "", kInteger, VT::Int32, 0, 256, 256, 102400);
  Bind(kAnalysisSwps, &analysisSweeps, ReallocOnline_143);
  Number(kAnalysisResults, "", kInteger, VT::Int32, 0, 1, 8, 1024);
  Bind(kAnalysisResults, &analysisResults, ReallocOnline_143);
  Number(kMaxSwp, "", kInteger, VT::Int32, 0, 1, 1, 10000);
  Bind(kMaxSwp, &maxSwp, CheckOnlineMaxSwp_47);
  // Test filter factor in engineering notation, from 0 to 100 with 6 digits.
  Number(kTestFilter, "", kEngineering, VT::Double, 6, 0.01, 0, 100, 1);
  Bind(kTestFilter, &s.TestFilterFactor, CheckFilterFactor_17);
}

void UpdateMirrors_SetupOptions() {
  const SettingsRecord& s = S();
  windowScaling = s.WindowScaling;
  maxSwp = s.OnlineMaxSwp;
  analysisSweeps = s.OnlineSweeps;
  analysisResults = s.OnlineResults;
  // Each stored count is divided by its list step and clamped into the list's range, so an
  // out-of-range setting still selects a valid entry.
  shownValuesEntry = uint8_t(std::clamp(s.ShownValues / 4, 0, 8));
  fixedProtocolsEntry = uint8_t(std::clamp((s.FixedProtocols + 1) / 8, 0, 5));
  amplProtocolsEntry = uint8_t(std::clamp(s.AmplProtocols / 4, 0, 6));
  showAdc = s.ShowAdcs != 0 ? 1 : 0;
}
