/*
 * Runs the Configuration window's life cycle. Initialize_SetupDialog builds the dialog and binds
 * its items. Open_SetupDialog refuses while the configuration is locked or a protocol or
 * acquisition is running, and Activate_SetupDialog disables the menu bar and refreshes the shown
 * values. Item handlers only set flags in Pending_SetupDialog. DoBeforeDone_51, reached through
 * done, Escape or hiding, checks the trace assignment, hides the window and lets FollowUp carry
 * out the flagged work before the menus come back.
 */
#include "setupwin/SetupDialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "amplifier/Amplifier.h"
#include "amplifier/Lookups.h"
#include "base/Strings.h"
#include "datafile/FileIONames.h"
#include "dialog/DialogUt.h"
#include "dialog/FontsDialog.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "display/ButtonColors.h"
#include "display/LineColors.h"
#include "display/OsciDialog.h"
#include "interface/JVTBase.h"
#include "protedit/ProtEditLists.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupProcs.h"
#include "settings/TextFile.h"
#include "setupwin/SetupBackup.h"
#include "setupwin/SetupDialogBase.h"
#include "setupwin/SetupDialogFill.h"
#include "setupwin/SetupDialogProcs.h"
#include "setupwin/SetupLists.h"
#include "setupwin/SetupInterface.h"
#include "setupwin/SetupPaths.h"
#include "setupwin/SetupTraces.h"
#include "shell/Alert.h"
#include "shell/FileSelect.h"
#include "shell/ModMenus.h"
#include "stimedit/PgfFill.h"
#include "tree/RunState.h"

// Other files' item handlers set these flags; FollowUp clears each rebuild flag as it does that
// work.
PendingWork_SetupDialog Pending_SetupDialog;

namespace {

DialogRecord& Window = Dialog_SetupDialog;
// Index 0 is unused; items run from 1 to kItems_SetupDialogBase.
DialogItemPtr items[kItems_SetupDialogBase + 1];
// True while this window has the menus disabled and oldMenuState holds what to restore. It stops a
// second disable from overwriting the saved state and an enable from running without a disable.
bool menuStateIsValid = false;
int32_t oldMenuState = 0;
constexpr uint8_t kEscape = 27;

std::string ProgramName() { return std::string(StrRef::FromC(Context_SetupProcs.programName).view()); }

// Quit and any later run status count, since RunStatus is compared by order.
bool Quitting() { return State_StimBase.runStatus >= RunStatus::Quit; }

bool Ask(const std::string& what) {
  // The question ends with the program's name and " now:", and No is the default answer.
  const std::string text = what + ProgramName() + " now:";
  return YesNo_Alert(StrRef(std::string_view(text)), false);
}

// The restart paths store over a kept old file and quit; a store that fails
// leaves the old file in its place and the program running.
void RestartWith(bool storeDefaults, bool defaultWindowPlaces) {
  // The terminate hook runs only after the new file was written, so a failed store leaves the
  // program running.
  if (BackupAndStore_SetupBackup(storeDefaults, defaultWindowPlaces)) Installed_SetupDialog().terminate();
}

void ShowRestartMessage_48() {
  if (Ask("To activate the new setting(s), you have to re-start ")) RestartWith(false, false);
}

void Store() {
  // Stores in place without a backup, then refreshes the title, which may now show a different
  // file name.
  StoreSettings_SetupProcs(false, false);
  SetTitle_SetupDialog();
  Update_ModDialog(&Window);
}

// A changed trace assignment is checked before any store.
void StoreSettings_18() {
  if (CheckTraceKinds_50()) Store();
}

void StoreAsSettings_160() {
  if (!CheckTraceKinds_50()) return;
  char name[256];
  Assign_Strings(name, StrRef::FromC(Context_SetupProcs.settingsFile));
  // A cancelled or empty choice leaves the settings file name unchanged. The new name is taken
  // over before storing, so the title shows it.
  if (!Select_FileSelect(name, "*.set", kSave_FileSelect, "Configuration file") || name[0] == '\0') return;
  Assign_Strings(Context_SetupProcs.settingsFile, StrRef::FromC(name));
  Store();
}

void DefWindowPos_34() {
  if (Ask("To reset the positions of all windows, you have to re-start ")) RestartWith(false, true);
}

void DefaultSettings_35() {
  if (Ask("To set all settings back to their default value, you have to re-start ")) RestartWith(true, false);
}

void TakeFinalChoice(void (*action)()) {
  // The buttons act only on a final selection, so passing over them while choosing does nothing.
  if (GetSelectionMode_ModDialog() == kSelectionFinal) action();
}
void SaveAction() { TakeFinalChoice(StoreSettings_18); }
void SaveAsAction() { TakeFinalChoice(StoreAsSettings_160); }
void DefWindowsAction() { TakeFinalChoice(DefWindowPos_34); }
void DefSettingsAction() { TakeFinalChoice(DefaultSettings_35); }

void FollowUp() {
  PendingWork_SetupDialog& p = Pending_SetupDialog;
  const Hooks_SetupDialog& h = Installed_SetupDialog();
  // The restart question comes first; if it led to quitting, the refreshes and rebuilds are
  // skipped.
  if (p.restartMessage) ShowRestartMessage_48();
  if (Quitting()) return;
  // These refreshes run on every exit, whether or not anything was flagged.
  ActivateDacFactors_SetupDialogFill();
  ResetSettings_Amplifier();
  h.clearOldIOControls();
  ConfigureTrace_OsciDialog();
  UpdateY5Lists_PgfFill(true);
  UpdateValueList_ProtFill();
  if (p.reloadLookupTables) {
    // Each flag is cleared as its work is done, so the next exit does not repeat it.
    p.reloadLookupTables = false;
    LoadAllTables_Lookups(false);
  }
  if (p.newExpNumber) {
    p.newExpNumber = false;
    SetNewExpNumber_FileIO();
  }
  if (p.recreateIODialog) {
    p.recreateIODialog = false;
    h.recreateIOControls();
  }
  if (p.recreateAmplDial) {
    p.recreateAmplDial = false;
    Recreate_Amplifier();
  }
  if (p.recreateCtrlDialog) {
    p.recreateCtrlDialog = false;
    h.recreateControlDialog();
  }
}

bool DoBeforeDone_51() {
  // A rejected trace assignment keeps the window open and the menus disabled.
  if (!CheckTraceKinds_50()) return false;
  Hide_ModDialog(&Window);
  // Closing while quitting skips the follow-up work, but the menus are still re-enabled.
  if (!Quitting()) FollowUp();
  EnableAllMenus_SetupDialog();
  return true;
}

bool CheckModification_16(int32_t item) {
  // Items out of range, not executable, hidden or disabled pass without a check. The rest go
  // through GuardChange_SetupTraces, whose result decides whether the change is taken.
  if (item < 1 || item > Window.ItemCount) return true;
  const DialogItem& it = *Window.Items[item];
  if (!it.Executable || !IsVisible_ModDialog(&Window, item) || !it.Enabled) return true;
  return GuardChange_SetupTraces(item);
}

void EventNotProcessed_84(EventCode& code, uint8_t& character, ModifierSet&) {
  // Only the Escape character is handled. It acts as done, and on success the oscilloscope window
  // is brought forward if it is open.
  if (code != kEvCharacter || character != kEscape) return;
  if (DoBeforeDone_51() && Dialog_OsciDialog.Open) BringToFront_ModDialog(&Dialog_OsciDialog);
}

bool HideDialog_57(int32_t) { return DoBeforeDone_51(); }

void Redraw() {
  if (Window.Open) Update_ModDialog(&Window);
}

bool BroadcastCall_86(int32_t message) {
  // The window switch item may not be built; in that case the hide-icon messages only redraw.
  DialogItem* windowSwitch = Made_SetupDialogBase(kWindowSwitch_SetupDialogBase)
                                 ? Window.Items[kWindowSwitch_SetupDialogBase]
                                 : nullptr;
  // Message 2 recolors only an open window, 3 reapplies the font, and 5 and 6 move the hide icon
  // with true and false. Every message returns TRUE, and unknown ones do nothing.
  switch (message) {
    case 1:
      Redraw();
      break;
    case 2:
      if (Window.Open) SetColors_DialogUt(&Window, nullptr);
      Redraw();
      break;
    case 3:
      SetFont_DialogUt(&Window, nullptr);
      Redraw();
      break;
    case 5:
      if (windowSwitch != nullptr) MoveHideIcon_DialogUt(*windowSwitch, true);
      Redraw();
      break;
    case 6:
      if (windowSwitch != nullptr) MoveHideIcon_DialogUt(*windowSwitch, false);
      Redraw();
      break;
    default:
      break;
  }
  return true;
}

void BindTopButtons() {
  FillProcField_ModDialogUt(Window, kSave_SetupDialogBase, nullptr, SaveAction, nullptr);
  FillProcField_ModDialogUt(Window, kSaveAs_SetupDialogBase, nullptr, SaveAsAction, nullptr);
  FillProcField_ModDialogUt(Window, kSetDefWind_SetupDialogBase, nullptr, DefWindowsAction, nullptr);
  FillProcField_ModDialogUt(Window, kSetDef_SetupDialogBase, nullptr, DefSettingsAction, nullptr);
}

}  // namespace

void SetRestartMessage_39() { Pending_SetupDialog.restartMessage = true; }
void SetRecreateIOControls_41() { Pending_SetupDialog.recreateIODialog = true; }
void SetRecreateAmplDial_40() { Pending_SetupDialog.recreateAmplDial = true; }
void SetRecreateCtrlDialog_42() { Pending_SetupDialog.recreateCtrlDialog = true; }
void SetReloadLookupTables_43() { Pending_SetupDialog.reloadLookupTables = true; }
void SetExpNumber_45() { Pending_SetupDialog.newExpNumber = true; }

void InitModule_SetupDialog() {
  Pending_SetupDialog = PendingWork_SetupDialog{};
  menuStateIsValid = false;
  oldMenuState = 0;
  SelectedAdcTheo_SetupDialogBase = 0;
  SelectedDacTheo_SetupDialogBase = 0;
  DacTheoChanged_SetupDialogBase = false;
  std::fill(std::begin(ItemVector_SetupDialogBase), std::end(ItemVector_SetupDialogBase), nullptr);
  // The record is cleared here, not shut down.
  ClearRecord_ModDialogUt(Window);
}

bool Initialize_SetupDialog() {
  SettingsRecord& s = Settings_Setup;
  SelectedAdcTheo_SetupDialogBase = 0;
  SelectedDacTheo_SetupDialogBase = 0;
  if (ProgramKind_StimBase <= 1) {
    if (s.ActiveAmpl == 4) SelectedAdcTheo_SetupDialogBase = 1;
    if (State_StimBase.isYmp5N) SelectedDacTheo_SetupDialogBase = 3;
  }
  if (!InitializeRecord_ModDialogUt(Window, items, true, true, "Configuration", "Configuration", s.DialogFont,
                                    s.DialogFontSize, kItems_SetupDialogBase, s.SetupLeft, s.SetupTop + 498, 664,
                                    498, 1)) {
    OK_Alert("Cannot setup Configuration Dialog");
    return false;
  }
  Window.PlaysUnrecorded = true;
  if (!InitDialog_SetupDialogFill()) {
    OK_Alert("Cannot initialize Configuration Dialog");
    return false;
  }
  BindTopButtons();
  FillProcs_186();
  EnableSerial_SetupDialogFill();
  CheckAllValues_ModDialogUt(Window);
  SetTitle_SetupDialog();
  return true;
}

void Shutdown_SetupDialog() {
  Shutdown_ButtonColors();
  Shutdown_LineColors();
  Shutdown_FontsDialog();
  // Only an open record is shut down; the item vector is cleared in either case.
  if (Window.Open) Shutdown_ModDialog(Window);
  std::fill(std::begin(ItemVector_SetupDialogBase), std::end(ItemVector_SetupDialogBase), nullptr);
}

void InstallProcs_SetupDialog() {
  SetProcs_ModDialog(Window, CheckModification_16, nullptr, Activate_SetupDialog, nullptr, nullptr, EventNotProcessed_84,
                     nullptr, nullptr, HideDialog_57, BroadcastCall_86, nullptr);
}

void Open_SetupDialog() {
  if (Context_SetupProcs.configLocked || State_StimBase.configLocked) {
    WriteNotebookLine_TextFile("Cannot open Configuration Window: Configuration is locked.", true);
    return;
  }
  if (State_StimBase.protocolRunning || State_StimBase.acquiring) {
    StopTestZuzev_Amplifier();
    WriteNotebookLine_TextFile("Cannot open Configuration Window: still executing or acquiring... ", true);
    return;
  }
  // Without an open record nothing is shown; Visible, not Open, tells whether the window is on
  // screen.
  if (!Window.Open) return;
  // A macro plays its lines into the window before its activation arrives,
  // so what the window compares with or undoes to is taken as it opens: the
  // DA factors it shows and applies on leaving (none reads 0, leaving never
  // writes 0 into a channel's scaling) and the trace assignment Undo returns
  // to (never an older one, which the quit would store). The pending work is
  // cleared then too: an activation after the macro's changes would forget
  // them. A window already shown keeps all of it.
  if (!Window.Visible) {
    for (int32_t dac = 0; dac < 8; ++dac) DacFactors_SetupDialogBase[dac] = Settings_Setup.DacTheo[dac].scale;
    DacTheoChanged_SetupDialogBase = false;
    PendingWork_SetupDialog& p = Pending_SetupDialog;
    p.recreateIODialog = p.recreateAmplDial = p.recreateCtrlDialog = p.reloadLookupTables = p.tcModeModified = false;
    TakeSnapshot_SetupTraces();
  }
  Show_ModDialog(&Window);
  BringToFront_ModDialog(&Window);
}

void Activate_SetupDialog() {
  // A macro can be done with the window before its activation arrives; a
  // hidden window is not in front and must not take the menu bar.
  if (Window.Activated || !Window.Visible) return;
  DefinePathProcs_81();
  StopTestZuzev_Amplifier();
  // The menus are disabled once per stay, because a repeated disable would overwrite the saved
  // menu state.
  if (!menuStateIsValid) DisableAllMenus_SetupDialog();
  // Caps the digit count of these two items at the number of AD channels, when that number is
  // known.
  for (int32_t item : {247, 248})
    if (Made_SetupDialogBase(item) && NumberAdcChannels_JVTBase > 0 && Window.Items[item]->Digits > NumberAdcChannels_JVTBase)
      Window.Items[item]->Digits = int16_t(NumberAdcChannels_JVTBase);
  UpdateMirrors_SetupDialogProcs();
  UpdateDacScaling_61();
  UpdateY5Lists_SetupDialog(false);
  UpdateTraceKindLists_SetupDialog();
}

bool ExitDialog_SetupDialog() { return DoBeforeDone_51(); }

void SetTitle_SetupDialog() {
  if (!Window.Open) return;
  char title[128];
  // The title shows the settings file name, shortened by Title_SetupBackup, in a 128-character
  // buffer.
  Title_SetupBackup(StrRef::FromC(Context_SetupProcs.settingsFile), title);
  SetTitle_ModDialog(&Window, title);
}

void DisableAllMenus_SetupDialog() {
  // The flag is set before disabling, so the matching enable restores oldMenuState.
  menuStateIsValid = true;
  DisableAll_ModMenus(oldMenuState, true, true);
}

void EnableAllMenus_SetupDialog() {
  if (!menuStateIsValid) return;
  menuStateIsValid = false;
  ReEnableAll_ModMenus(oldMenuState, true);
}

bool MenusDisabled_SetupDialog() { return menuStateIsValid; }
