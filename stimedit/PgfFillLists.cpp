/*
 * Builds and refreshes the popup lists of the stimulus editor window. CreateMenuLists_PgfFill
 * fills each list once: the fixed lists, then for each of the four channel rows its DA, AD,
 * Stim-to-DA, compression and leak-mode lists, and for each of the six segment columns its source,
 * class, increment-mode and store lists. It ends by calling UpdateY5Lists_PgfFill and
 * UpdateParamLists_PgfFill, which can also run later on their own. The helpers skip any item that
 * is not a list, so a layout without a given item is tolerated.
 */
#include "stimedit/PgfFill.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "stimedit/PgfDialog.h"
#include "tree/RunState.h"

#include <initializer_list>

namespace {

DialogRecord& DL = Dialog_PgfDialog;

// An item counts as a list only if its number is within the window's item count and its kind is
// List; every helper below checks this first.
bool IsList(int32_t item) {
  return item >= 1 && item <= DL.ItemCount && DL.Items[item]->Kind == ItemKind::List;
}

// Recreates the list empty and appends the entries in order. List entries are counted from 1, so
// the first string here is entry 1.
void List(int32_t item, std::initializer_list<const char*> entries) {
  if (!IsList(item)) return;
  CreateMenuList_ModDialogUt(DL, item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(DL, item, StrRef::FromC(e));
}

void Add(int32_t item, const char* entry) {
  if (IsList(item)) AddListItem_ModDialogUt(DL, item, StrRef::FromC(entry));
}

void Enable(int32_t item, int32_t entry, bool on) {
  if (IsList(item)) EnableItemInList_ModDialogUt(DL, item, entry, on);
}

// The number of entries before "relative…" depends on the program kind: kind 3 has no "apply
// StimScale" entry. StimIDItemsOffset_PgfFill records that count (1 or 2) so that StimIdEnabling
// can find the later entries in either layout.
void StimIdList(int32_t item) {
  const uint8_t kind = ProgramKind_StimBase;
  List(item, {"Stim to DA"});
  if (kind != 3) Add(item, "   apply StimScale");
  Add(item, kind == 2 ? "   relative to E-init" : "   relative to Holding");
  for (const char* e : {"   load from file template", "   use for LockIn", "   use for Wavelength", "   use DA-Scaling",
                        "   use for Spectroscopy", "   use for Camera Trigger"})
    Add(item, e);
  StimIDItemsOffset_PgfFill = kind == 3 ? 1 : 2;
}

// With offset f, "relative…" is entry f+1, so LockIn is f+3, Wavelength f+4, DA-Scaling f+5,
// Spectroscopy f+6 and Camera Trigger f+7. For example, with kind 2 (f = 2) LockIn is entry 5. The
// enabling follows the current setup each time it runs.
void StimIdEnabling(int32_t item) {
  const SettingsRecord& s = Settings_Setup;
  const int32_t f = StimIDItemsOffset_PgfFill;
  Enable(item, f, false);
  Enable(item, f + 3, s.LockInOn);
  Enable(item, f + 4, s.PhotoKind != 0 || s.ImagingKind != 0);
  Enable(item, f + 5, false);
  Enable(item, f + 6, s.SpectroscopyOn);
  Enable(item, f + 7, s.ImagingKind != 0 || s.Pagemir);
}

}  // namespace

void CreateMenuLists_PgfFill() {
  const uint8_t kind = ProgramKind_StimBase;
  const SettingsRecord& s = Settings_Setup;
  CreateWindowSwitch_PgfDialog(DL, kWindowSwitch);
  List(kPictMode, {"Draw: Active Channel, all Sweeps", "Draw: Active Channel, 1. Sweep",
                   "Draw: Active Channel, Last Sweep", "Draw: All Channels, all Sweeps", "Draw: All Channels, 1. Sweep",
                   "Draw: All Channels, Last Sweep", "Draw no cartoon"});
  List(kRelLeakHold, {"wait = abs. hold", "wait = rel. hold", "wait = abs. leak hold"});
  List(kLeakComp, {"Software Leak", "Hardware Leak"});
  List(kExtTrigger, {"Not Triggered", "Trigger Series"});
  // The trigger choices offered depend on whether the setup shows leak sweeps.
  if (s.ShowPgfLeaks) {
    Add(kExtTrigger, "Trigger Sweeps, Main + Leaks");
    Add(kExtTrigger, "Trigger Sweep, Main only");
  } else {
    Add(kExtTrigger, "Trigger Sweeps");
  }
  List(kStartWait, {"Wait before 1. Sweep", "No wait before 1. Sweep", "-", "Allow Continuous Redraw"});
  // The HT-template entries appear only with at least one probe, and the series template only with
  // more than one.
  if (s.Probes > 0) {
    Add(kStartWait, "-");
    Add(kStartWait, "HT-Template for Sequential Sweeps");
    if (s.Probes > 1) Add(kStartWait, "HT-Template for Sequential Series");
  }
  List(kScanRate, {"Use Durations", "Use Scan Rates"});
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = ChanBase_PgfFill(r);
    if (IsList(b + kChDA)) DacList_DialogUt(&DL, b + kChDA, true, true, false, true, true);
    if (IsList(b + kChAD)) AdcList_DialogUt(&DL, b + kChAD, true, true);
    StimIdList(b + kChStimID);
    List(b + kChCompM, {"Compression Mode:", "   single sample", "   mean", "-", "   2-byte integer", "   4-byte real", "-",
                        "Set Skip (Skip = 0)", "Set Points (Points = 0)", "-", "Digital Filter", "-", "Set Defaults", "-",
                        "Build Instructions:", "   empty           "});
    List(b + kChLMode, {"No Leak", "Store Avg.", "Store Each", "Store None"});
  }
  UpdateY5Lists_PgfFill(false);
  for (int32_t c = 1; c <= 6; ++c) {
    const int32_t b = SegBase_PgfFill(c);
    // Entry 2 of the amplitude source is the holding (E-init for kind 2). For the duration it is a
    // separator, which SourceList in PgfItemProcs.cpp refuses. Entries 3 to 12 are the parameters
    // p1 to p10.
    List(b + kSegVtype, {"val", kind == 2 ? "E-init" : "holding"});
    List(b + kSegTtype, {"val", "-"});
    for (int32_t k = 1; k <= 10; ++k) {
      char text[16] = "p";
      Integer_Decode(k, text, 0);
      Add(b + kSegVtype, text);
      Add(b + kSegTtype, text);
    }
    List(b + kSegClass, {"Constant", "Ramp", "Continuous", "Sine", "Square", "Chirp", "-", "Insert", "Duplicate",
                         "Delete", "Duplicate...", "Delete..."});
    List(b + kSegVmode, {"Increase", "Decrease", "Interleave +", "Interleave -", "Alternate", "Toggle", "-",
                         "V * Factor", "dV * Factor"});
    List(b + kSegTmode, {"Increase", "Decrease", "Interleave +", "Interleave -", "Alternate", "-", "t * Factor",
                         "dt * Factor"});
    List(b + kSegStore, {"Not Stored", "Stored", "First Sweep", "Last Sweep"});
  }
  List(kOwnTime, {"Common Timing", "Separate Timing"});
  // Kind 2 names the amplifier modes potentiostatic and galvanostatic in place of voltage and
  // current clamp.
  if (kind == 2)
    List(kAmplMode, {"Any Mode", "Potentiostatic", "Galvanostatic"});
  else
    List(kAmplMode, {"Any Mode", "Voltage Clamp", "Current Clamp"});
  List(kAutoRange, {"No Auto Ranging", "Auto Current Range"});
  List(kCondBreakH, {"No Break", "Break if >", "Break if <", "Break if abs>", "-", "Break on \"next\""});
  // Renames the parameter entries with the pool's names, if a pool is present.
  UpdateParamLists_PgfFill();
}

void UpdateY5Lists_PgfFill(bool redraw) {
  const uint8_t kind = ProgramKind_StimBase;
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = ChanBase_PgfFill(r);
    // The amplifier's monitors and stimulus outputs are choices of a channel
    // row: the amplifier names its entries and leaves them enabled.
    if (IsList(b + kChDA))
      UpdateDacMenu_DialogUt(&DL, b + kChDA, redraw, kind == 3, true, true, true, false);
    if (IsList(b + kChAD)) {
      UpdateAdcMenu_DialogUt(&DL, b + kChAD, redraw, false, false);
      EnableChirpList_DialogUt(&DL, b + kChAD);
      EnableLockInList_DialogUt(&DL, b + kChAD);
      EnablePhotoList_DialogUt(&DL, b + kChAD);
    }
    StimIdEnabling(b + kChStimID);
  }
}

// Redoes only the lock-in enabling of the AD lists, without rebuilding the DA and AD menus as
// UpdateY5Lists_PgfFill does.
void UpdateLockIn_PgfFill() {
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t item = ChanBase_PgfFill(r) + kChAD;
    if (IsList(item)) EnableLockInList_DialogUt(&DL, item);
  }
}

// k must be 1 to 10, since it indexes paramNames[k - 1].
void ParamEntryText_PgfFill(int32_t k, StrVar text) {
  char entry[64] = "p";
  Integer_Decode(k, entry, 0);
  if (PgfPoolRoot_PgfBase != nullptr) {
    const StimRootRecord* root = AsRoot_Stim(PgfPoolRoot_PgfBase);
    // Only the first parameter name is tested: if it is empty, no entry gets a name, even when
    // later names are set.
    if (root->paramNames[0][0] != '\0') {
      Concat_Strings(entry, ": \"");
      Concat_Strings(entry, StrRef(root->paramNames[k - 1]));
      Concat_Strings(entry, "\"");
    }
  }
  // Cuts the entry to at most 16 characters, so a long name is truncated inside its quotes.
  entry[16] = '\0';
  Assign_Strings(text, entry);
}

// Without a pool root the lists keep their plain parameter entries.
void UpdateParamLists_PgfFill() {
  if (PgfPoolRoot_PgfBase == nullptr) return;
  for (int32_t c = 1; c <= 6; ++c) {
    const int32_t b = SegBase_PgfFill(c);
    for (int32_t k = 1; k <= 10; ++k) {
      char text[32];
      ParamEntryText_PgfFill(k, text);
      // k + 2 skips entry 1 ("val") and entry 2 (the holding or separator), so parameter k is
      // entry k + 2.
      if (IsList(b + kSegVtype)) ChangeListText_ModDialogUt(DL, b + kSegVtype, k + 2, text);
      if (IsList(b + kSegTtype)) ChangeListText_ModDialogUt(DL, b + kSegTtype, k + 2, text);
    }
  }
}

// Entries 2, 4, 5 and 6 are Ramp, Sine, Square and Chirp. Constant and Continuous are not
// affected, nor are the edit commands.
void UpdateSegmClassesList_PgfFill(bool enable) {
  for (int32_t c = 1; c <= 6; ++c)
    for (int32_t entry : {2, 4, 5, 6}) Enable(SegBase_PgfFill(c) + kSegClass, entry, enable);
}
