/*
 * Builds the Configuration window and keeps the I/O Control pane's pending DA factors.
 * InitDialog_SetupDialogFill opens the record through the toolkit with FillDialog_15 as the layout
 * procedure. It then copies the item pointers into the shared vector, sets the pane ranges and
 * handlers, and shows the General pane. The factor field edits DacFactors_SetupDialogBase:
 * UpdateDacScaling_61 points it at the chosen channel, and SetDacChanged_60 marks an edit.
 * ActivateDacFactors_SetupDialogFill later copies the factors into the settings and the
 * digitizer's DA records.
 */
#include "setupwin/SetupDialogFill.h"

#include <algorithm>

#include "amplifier/Ymp5n.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"
#include "setupwin/SetupDialogBase.h"
#include "setupwin/SetupLayout.h"
#include "setupwin/SetupLists.h"
#include "setupwin/SetupPanes.h"

namespace {

DialogRecord& Frame = Dialog_SetupDialog;
constexpr uint8_t kDocumentWindow = 2;
constexpr int32_t kWidth = 664, kRiderHeight = 450;

// Four buttons sit in one row at y 22, each 100 wide and 109 apart, so button i starts at 30 +
// 109·i: 30, 139, 248 and 357.
void TopButtons() {
  const struct {
    int32_t item;
    const char* name;
    const char* text;
  } buttons[] = {{1, "Save", "SAVE"}, {2, "SaveAs", "SAVE AS ..."}, {3, "SetDefWind", "Default Windows"},
                 {4, "SetDef", "Default Settings"}};
  for (int32_t i = 0; i < 4; ++i)
    FillItemField_5(buttons[i].item, ItemKind::Button, buttons[i].name, buttons[i].text, 30 + 109 * i, 22, 100, 18,
                    true);
}

// A DA channel with non-empty scaling text takes its scale from that text; when the factors are
// applied, its factor is forced to 1.
bool HasScalingText(int32_t dac) { return Settings_Setup.DacTheo[dac].text[0] != '\0'; }

}  // namespace

void FillDialog_15() {
  TopButtons();
  FillPaneItems_SetupPanes();
  FillGeneralPane_SetupLayout();
  FillHardwarePane_SetupLayout();
  FillFilesPane_SetupLayout();
  FillDisplayPane_SetupLayout();
  FillIOPane_SetupLayout();
  FillTraceAssignPane_SetupLayout();
  FillMiscPane_SetupLayout();
  // Each tab's pane rectangle gets the window width 664 and rider height 450, and this happens
  // only after every pane has laid out its items.
  for (int32_t tab : kTabs_SetupPanes) FillPaneRect_ModDialogUt(Frame, tab, -1, kWidth, kRiderHeight);
  SetColors_DialogUt(&Frame, nullptr);
}

bool InitDialog_SetupDialogFill() {
  if (!Initialize_ModDialog(Frame, kDocumentWindow, FillDialog_15, CreateMenuLists_22, false, true, false, false, true,
                            "S"))
    return false;
  // Item pointers 0..396 inclusive fill the kItems+1 slots of the shared vector, so other modules
  // can reach items by number.
  for (int32_t item = 0; item <= kItems_SetupDialogBase; ++item) ItemVector_SetupDialogBase[item] = Frame.Items[item];
  SetPaneRanges_SetupPanes();
  FillPaneProcFields_SetupPanes();
  DoGeneralPane_SetupPanes();
  StoreAndAlert_ModDialog(Frame, "Configuration");
  return true;
}

// A channel scaled by a table or an equation has no factor of its own: its
// factor field is disabled while it is chosen, so no typed factor is lost.
void UpdateDacScaling_61() {
  // The shared selection is clamped to 0..7, so an out-of-range entry shows channel 0 or channel
  // 7.
  const int32_t dac = std::clamp(SelectedDacTheo_SetupDialogBase, 0, 7);
  if (!Made_SetupDialogBase(kDacFactor_SetupDialogBase)) return;
  DialogItem& factor = *Frame.Items[kDacFactor_SetupDialogBase];
  // The field edits the chosen channel's slot directly, so switching channels rebinds the field
  // instead of copying values.
  factor.ValueRef = &DacFactors_SetupDialogBase[dac];
  // The field is disabled for text-scaled channels and for the Ymp5n's stimulus DAs, because
  // activation overwrites or skips those factors.
  factor.Enabled = !HasScalingText(dac) && !IsStimDac_Ymp5n(dac);
  // The item is redrawn only while the window is open; before that, the binding alone is enough.
  if (Frame.Open) UpdateItem_ModDialog(&Frame, kDacFactor_SetupDialogBase);
}

void SetDacChanged_60() { DacTheoChanged_SetupDialogBase = true; }

void ActivateDacFactors_SetupDialogFill() {
  // The flag is cleared first, so a second call does nothing until another edit is made.
  if (!DacTheoChanged_SetupDialogBase) return;
  DacTheoChanged_SetupDialogBase = false;
  for (int32_t dac = 0; dac < 8; ++dac) {
    if (IsStimDac_Ymp5n(dac)) continue;
    // Stimulus DAs are skipped and text-scaled channels get 1.0. Every other pending factor goes
    // to both the setting and the digitizer: DA 2 with empty text and factor 0.5 sets both scales
    // to 0.5.
    if (HasScalingText(dac)) DacFactors_SetupDialogBase[dac] = 1.0;
    Settings_Setup.DacTheo[dac].scale = DacFactors_SetupDialogBase[dac];
    IO_Digitizer.da[dac].scale = DacFactors_SetupDialogBase[dac];
  }
}
