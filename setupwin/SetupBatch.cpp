/*
 * Connects the Configuration window's batch communication and partner items to the settings
 * record. Several items edit small mirror variables instead of settings fields. Their handlers
 * compare the mirror with the settings and apply the change through SetCommMode_95 or the partner
 * hooks, any of which may be absent. UpdateCommItems then copies the settings back into the
 * mirrors and item visibility, so a refused change shows as before. Each handler acts only in the
 * selection mode it expects: either a final choice, or any mode except tracking.
 */
#include "setupwin/SetupBatch.h"

#include <algorithm>

#include "base/RealTime.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogUt.h"
#include "echem/SECMProcs.h"
#include "protedit/ProtEditLists.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "shell/Alert.h"
#include "solutions/SerialDialog.h"
#include "solutions/SerialWindow.h"
#include "stimedit/PgfFill.h"

namespace {

DialogRecord& Table = Dialog_SetupDialog;
SettingsRecord& S() { return Settings_Setup; }

constexpr int32_t kBatchComm = 18, kLogging = 19, kAddresses = 20, kTarget = 21, kSound = 33,
                  kSecm = 35, kPhoto = 41, kLockIn = 43, kChirp = 45;
// Entries 0-2 are the modes; the two option entries follow the separator.
constexpr int16_t kFirstOption = 5;
// These are the bits of optionMarks: sync on with polling off gives 1, and both on give 3.
constexpr uint16_t kSync = 1, kPolling = 2;
constexpr double kPartnerPause = 2.0;

Hooks_SetupPartners partners;

// These mirrors are bound to dialog items and hold copies of settings values, refreshed by
// UpdateMirrors_SetupBatch and UpdateCommItems.
uint8_t modeEntry = 0, loggingShown = 0, photoEntry = 0;
uint16_t optionMarks = 0;

bool Final() { return GetSelectionMode_ModDialog() == kSelectionFinal; }
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }

void Redraw() {
  if (Table.Open) Update_ModDialog(&Table);
}

uint16_t Marks(const SettingsRecord& s) {
  return uint16_t((s.BatchCommSync ? kSync : 0) | (s.BatchCommPolling ? kPolling : 0));
}

void SetVisible(int32_t item, bool on) {
  if (Made_SetupDialogBase(item)) Table.Items[item]->Visible = on;
}

void UpdateCommItems() {
  const SettingsRecord& s = S();
  // A kind outside 0 to 2 shows as the nearest of the three mode entries.
  modeEntry = uint8_t(std::clamp<int32_t>(s.BatchCommKind, 0, 2));
  optionMarks = Marks(s);
  SetVisible(kAddresses, s.BatchCommPolling);
  // The target item is shown only when polling is on and at least one connection is set.
  SetVisible(kTarget, s.BatchCommPolling && s.BatchCommAddresses != 0);
}

void ToggleCommMode_96() {
  if (!Final()) return;
  SettingsRecord& s = S();
  if (s.ImagingKind != 0) {
    OK_Alert("Imaging must be turned off before changing Batch Communication!");
    UpdateCommItems();
    Redraw();
    return;
  }
  // The dialog has already written the user's pick into the mirrors. An unchanged option mask
  // means a mode entry was picked; a changed one means an option was toggled.
  const int32_t entry = modeEntry;
  const uint16_t marks = optionMarks;
  const bool running = BatchActive_QBComm;
  // The batch flag is held off during the change and restored only if the mode stayed the same, so
  // a changed mode leaves it cleared.
  BatchActive_QBComm = false;
  bool modeChanged = false;
  if (marks == Marks(s)) {
    const int8_t before = s.BatchCommKind;
    SetCommMode_95(entry, s.BatchCommSync, s.BatchCommPolling);
    modeChanged = s.BatchCommKind != before;
  } else if (s.BatchCommKind != 0) {
    OK_Alert("Batch Communication must be turned off before changing properties!");
  } else {
    s.BatchCommSync = (marks & kSync) != 0;
    s.BatchCommPolling = (marks & kPolling) != 0;
  }
  if (!modeChanged) BatchActive_QBComm = running;
  UpdateCommItems();
  Redraw();
}

void ToggleLogging_98() {
  // loggingShown 1 means writing is on; 0 sets BatchCommNoWrite and turns off terminal output as
  // well.
  S().BatchCommNoWrite = loggingShown == 0;
  WriteToTermIO_BatchComm = !S().BatchCommNoWrite;
}

void ChangeCommConections_97() {
  if (Tracking()) return;
  SettingsRecord& s = S();
  // Connection counts change only while the link is off; otherwise the item gets its previous
  // value back. With polling off, both numbers are zeroed.
  if (s.BatchCommKind != 0) {
    OK_Alert("Batch Communication must be turned off before changing properties!");
    RestoreLastValue_ModDialog(&Table);
  } else if (!s.BatchCommPolling) {
    s.BatchCommAddresses = 0;
    s.BatchCommTarget = 0;
  }
  CorrectTarget_SetupBatch(s.BatchCommAddresses, s.BatchCommTarget);
  UpdateCommItems();
  Redraw();
}

void PartnersChanged() {
  UpdateEventLists_ProtFill();
  if (partners.partnersChanged) partners.partnersChanged();
}

void PhotometryOff() {
  if (partners.photometryOff) partners.photometryOff();
}

void SetPhoto_102() {
  if (Tracking()) return;
  SettingsRecord& s = S();
  // photoEntry mirrors PhotoKind, so picking the current kind does nothing.
  const int8_t kind = int8_t(photoEntry);
  if (kind == s.PhotoKind) return;
  // Imaging is switched off first, and the old photometry part is taken down before the new kind
  // is stored.
  DeactivateImaging_SetupDialog();
  if (s.PhotoKind != 0) {
    PhotometryOff();
    s.PhotoKind = 0;
  }
  PhotometryOff();
  s.PhotoKind = kind;
  // The new kind's configuration opens only after the Configuration window has closed; if closing
  // is refused, it is not opened.
  if (kind != 0 && partners.configurePhotometry && ExitDialog_SetupDialog()) partners.configurePhotometry();
  UpdateY5Lists_PgfFill(true);
  PartnersChanged();
}

void SetSECM_183() {
  if (!Final()) return;
  if (S().SECM)
    Activate_SECMProcs();
  else
    Deactivate_SECMProcs();
}

// A part switched on that cannot allocate its buffers stays off.
void SwitchPart(bool& on, bool (*bringUp)(bool), const char* refusal, void (*configure)()) {
  // If bring-up reports failure, the setting goes back to off and the part is brought down below.
  // A part with no bring-up procedure keeps its setting. Every path ends by telling the partners.
  if (on && bringUp && !bringUp(true)) {
    Beep_Alert();
    OK_Alert(StrRef::FromC(refusal));
    on = false;
  }
  if (!on) {
    if (bringUp) bringUp(false);
  } else if (configure && ExitDialog_SetupDialog()) {
    configure();
  }
  PartnersChanged();
}

void ConfigLockIn_30() {
  if (Tracking()) return;
  SwitchPart(S().LockInOn, partners.lockIn, "LockIn could not be activated: allocation error!",
             partners.configureLockIn);
}

void ConfigChirp_31() {
  if (Tracking()) return;
  SwitchPart(S().SpectroscopyOn, partners.spectroscopy, "Spectroscopy could not be activated: allocation error!",
             partners.configureSpectroscopy);
}

void ConfigureSerial_36() {
  if (Final() && ExitDialog_SetupDialog()) Configure_SerialWindow();
}

// A port switched off leaves nothing to configure: its window goes, as the
// lock-in's and photometry's go with their parts.
void OpenSerialPort_37() {
  if (!Final()) return;
  if (SwitchPort_SerialDialog()) {
    ConfigureSerial_36();
  } else if (S().SerialOn == 0 && Dialog_SerialWindow.Open && Dialog_SerialWindow.Visible) {
    Hide_ModDialog(&Dialog_SerialWindow);
  }
  const bool shown = S().SerialOn != 0;
  // The configure button's visibility follows SerialOn, and the window is redrawn only when that
  // visibility actually changed.
  if (Made_SetupDialogBase(kConfSerial_SetupDialogBase) && Table.Items[kConfSerial_SetupDialogBase]->Visible != shown) {
    Table.Items[kConfSerial_SetupDialogBase]->Visible = shown;
    Redraw();
  }
}

void OpenSound_38() {
  if (!Tracking()) OpenSound_SetupProcs();
}

// Items not built in this window are skipped, so every binding here is optional.
void Bind(int32_t item, void* value, void (*action)()) {
  if (Made_SetupDialogBase(item)) FillProcField_ModDialogUt(Table, item, value, action, nullptr);
}

// The partner is told through the link that this program leaves; the pause
// lets it read the last reply before the files go.
void EndPartnerLink(bool sync) {
  // Mode 0 turns the link off while keeping the current polling option.
  SetCommMode_95(0, sync, S().BatchCommPolling);
  Wait_RealTime(kPartnerPause);
  EnableBatchCommMode_SetupDialog(true);
}

}  // namespace

bool SetCommMode_95(int32_t mode, bool sync, bool polling) {
  SettingsRecord& s = S();
  // Switching directly between receiver and sender is refused. Going from off to either mode, or
  // from either mode to off, is allowed.
  if ((mode == 1 && s.BatchCommKind == 2) || (mode == 2 && s.BatchCommKind == 1)) {
    OK_Alert("Batch Communication must be turned off before switching mode!");
    return false;
  }
  // Any mode other than 1 or 2 counts as off. Sync and polling are stored even when the kind is
  // unchanged, but QBComm is activated only when the kind changes.
  const int8_t kind = mode == 1 || mode == 2 ? int8_t(mode) : int8_t(0);
  s.BatchCommSync = sync;
  s.BatchCommPolling = polling;
  if (kind != s.BatchCommKind) {
    s.BatchCommKind = kind;
    Activate_QBComm();
  }
  return true;
}

void EnableBatchCommMode_SetupDialog(bool enabled) {
  if (!Made_SetupDialogBase(kBatchComm)) return;
  Table.Items[kBatchComm]->Enabled = enabled;
  if (Table.Open) UpdateItem_ModDialog(&Table, kBatchComm);
}

void DeactivateImaging_SetupDialog() {
  if (S().ImagingKind == 0) return;
  PhotometryOff();
  // Imaging closes the link with its current sync setting, while the Pagemir variant below always
  // passes sync off.
  EndPartnerLink(S().BatchCommSync);
  S().ImagingKind = 0;
}

void DeactivatePagemir_SetupDialog() {
  if (!S().Pagemir) return;
  EndPartnerLink(false);
  S().Pagemir = false;
}

void CorrectTarget_SetupBatch(uint8_t& addresses, uint8_t& target) {
  // Worked example: 5 connections with target 7 become 3 and 4. One connection with target 4 is
  // raised to 3. Zero connections with target 2 become 1.
  addresses = std::min<uint8_t>(addresses, 3);
  target = std::min<uint8_t>(target, 4);
  if (target > addresses + 1) addresses = uint8_t(target - 1);
}

void InstallHooks_SetupPartners(const Hooks_SetupPartners& hooks) { partners = hooks; }

void BindBatch_SetupBatch() {
  SettingsRecord& s = S();
  // The mirrors are refreshed before binding, so each item starts out showing the current
  // settings.
  UpdateMirrors_SetupBatch();
  Bind(kBatchComm, &modeEntry, ToggleCommMode_96);
  if (Made_SetupDialogBase(kBatchComm)) {
    DialogItem& list = *Table.Items[kBatchComm];
    list.AuxRef = &optionMarks;
    list.AuxCount = kFirstOption;
    list.MarkStart = 0;
  }
  Bind(kLogging, &loggingShown, ToggleLogging_98);
  Bind(kAddresses, &s.BatchCommAddresses, ChangeCommConections_97);
  Bind(kTarget, &s.BatchCommTarget, ChangeCommConections_97);
  Bind(kConfSerial_SetupDialogBase, nullptr, ConfigureSerial_36);
  Bind(kSerialIO_SetupDialogBase, &s.SerialOn, OpenSerialPort_37);
  Bind(kSound, &s.SoundMode, OpenSound_38);
  Bind(kSecm, &s.SECM, SetSECM_183);
  Bind(kPhoto, &photoEntry, SetPhoto_102);
  Bind(kLockIn, &s.LockInOn, ConfigLockIn_30);
  Bind(kChirp, &s.SpectroscopyOn, ConfigChirp_31);
  SetVisible(kConfSerial_SetupDialogBase, s.SerialOn != 0);
}

void UpdateMirrors_SetupBatch() {
  loggingShown = S().BatchCommNoWrite ? 0 : 1;
  // A negative photometry kind shows as entry 0.
  photoEntry = uint8_t(std::max<int8_t>(S().PhotoKind, 0));
  UpdateCommItems();
}
