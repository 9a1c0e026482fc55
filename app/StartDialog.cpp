/*
 * Builds and runs the startup selection dialog, where the amplifier or potentiostat, the AD/DA
 * interface, its bus slot, the rack sizes and the hardware version are chosen before the program
 * initializes. The layout depends on the run kind: kinds 0 and 1 get the kPatch radios and the
 * rack list, kind 2 the kPot radios, kind 3 only the interface column. Each item's action writes
 * into Settings_Setup through DoSetAmplifier_8, SetADBoard_17, SetAmplifierBoards_16 or
 * SetVersion_12, and UpdateButtons_10 then reads the radios, enables and list values back from
 * those settings. StartMenu_StartDialog builds and shows the record; Continue runs HandleDone_5,
 * which hides it and starts the main initialization.
 */
#include "app/StartDialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/MainMenus.h"
#include "app/QBInitialize.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "interface/InterfaceBus.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "shell/Logo.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "tree/RunState.h"

// The one dialog record; D below is a reference to it.
DialogRecord Dialog_StartDialog;
// Bound to the "Activate AD/DA-board" check box; HandleDone_5 turns it into startWithoutHardware.
bool Activate_StartDialog = false;
// Set only by SetAutoDetect_2 (on) and cleared when a rack size is picked.
bool AutoDetect_StartDialog = false;

namespace {

// The title is the highest item number, so the per-item arrays run from 0 to kTitle_StartDialog.
constexpr int32_t kItemCount = kTitle_StartDialog;
constexpr uint8_t kPlainWindow = 1;
// Values stored in ADBoard; kNone means the run has no interface.
constexpr uint8_t kKYV44 = 3, kJVT21 = 0, kJVT23 = 1, kKYV3200 = 2, kNone = 4;
// Set as ActiveAmpl before the default is applied, so the first DoSetAmplifier_8 counts as a model
// change; HandleDone_5 turns a remaining kUndefined into model 1.
constexpr uint8_t kUndefined = 10;

DialogRecord& D = Dialog_StartDialog;
DialogItemPtr items[kItemCount + 1];
// The value each radio item is bound to; UpdateButtons_10 sets them from the settings.
uint8_t radio[kItemCount + 1] = {};
// Values of the rack, bus and version lists; rackValue goes back to 0 after each pick so the list
// shows its summary entry.
uint8_t rackValue = 0, busValue = 0, versionValue = 0;
char header[128] = "";

SettingsRecord& S() { return Settings_Setup; }
uint8_t RunKind() { return ProgramKind_StimBase; }
bool AmplOnly() { return Context_SetupProcs.amplifierOnly; }

// --- the amplifier tables ---------------------------------------------------

struct Choice {
  // The dialog item number, which is also the index into kAmplifierActions.
  int32_t item;
  const char* name;
  const char* label;
  // Stored in ActiveAmpl; items 11 to 16 share models 5 and 6 and differ only in AmplVersion.
  uint8_t model;
};

constexpr Choice kPatch[] = {
    {3, "Kelo40", "Kelo 40", 0},           {4, "YMP16Plus", "YMP 16 Plus", 2},
    {6, "YMP16USB", "YMP 16 USB", 1},      {8, "YMP16", "YMP 16", 3},
    {9, "YMP5", "YMP 5", 4},               {11, "YMP400remote", "YMP 400, remote mode", 5},
    {12, "YMP400local", "YMP 400, local mode", 6}, {13, "YMP4remote", "YMP 4, remote mode", 5},
    {14, "YMP4local", "YMP 4, local mode", 6},     {15, "OVZ4remote", "OVZ 4, remote mode", 5},
    {16, "OVZ4local", "OVZ 4, local mode", 6},     {17, "YMP3", "YMP 3 and others", 7},
};

struct PotChoice {
  int32_t item;
  const char* name;
  const char* label;
  uint8_t model;
  // Stored in AmplBoards; the letter goes into AmplVersion, 0 where a choice has no version.
  int16_t boards;
  char letter;
  bool ownInterface;  // KYV44 or JVT21 as given; else the default interface
  uint8_t interface;
};

constexpr PotChoice kPot[] = {
    {3, "QK543USB", "QK 543 USB", 1, 2, 'C', true, kKYV44},  {4, "QK542USB", "QK 542 USB", 1, 2, 'B', true, kKYV44},
    {5, "QK541USB", "QK 541 USB", 1, 1, 'A', true, kKYV44},  {6, "QK524USB", "QK 524 USB", 3, 2, 'N', true, kKYV44},
    {7, "QK520USB", "QK 520 USB", 3, 1, 'L', true, kKYV44},  {9, "QK524", "QK 524", 4, 2, 'H', true, kJVT21},
    {10, "QK520", "QK 520", 4, 1, 'F', true, kJVT21},        {13, "QK530remote", "QK 530, remote mode", 5, 1, 0, false, 0},
    {14, "QK530local", "QK 530, local mode", 6, 1, 0, false, 0},
    {17, "QK513", "QK 513 and others", 7, 1, 0, false, 0},
};

// Each entry ends in its version letter, read back by SetVersion_12 and UpdateButtons_10; "-"
// entries are separators that are never enabled.
constexpr const char* kPatchVersions[] = {
    "YMP 5 Version A",       "YMP 5 Version B",       "YMP 5 Version C",       "YMP 5 Version D",
    "-",                     "YMP 16 Version E",      "YMP 16 Version F",      "YMP 16 Version I",
    "YMP 16 Version J",      "YMP 16 Version O",      "YMP 16 Version S",      "YMP 16 Version U",
    "-",                     "YMP 16 Plus Version G", "YMP 16 Plus Version M", "YMP 16 Plus Version Q",
    "-",                     "YMP 16 USB Version H",  "YMP 16 USB Version N",  "YMP 16 USB Version R",
    "YMP 16 USB Version T",  "YMP 16 USB Version Y",  "-",                     "Kelo 40 Version A"};

constexpr const char* kPotVersions[] = {
    "QK 521 Version A", "QK 521 Version C", "QK 521 Version F", "QK 521 Version I", "QK 521 Version L",
    "-",                "QK 529 Version B", "QK 529 Version D", "QK 529 Version G", "QK 529 Version J",
    "QK 529 Version M", "-",                "QK 524 Version E", "QK 524 Version H", "QK 524 Version K",
    "QK 524 Version N", "-",                "QK 541 Version A", "QK 542 Version B", "QK 543 Version C"};

// Indexed by the rack list's value; entry 0 is replaced by the summary text GetAmplifierBoards_15
// writes.
constexpr const char* kRackEntries[] = {"selection", "-",        "1. Rack:", "  Single", "  Double",
                                        "  Triple",  "  Quadro", "-",        "2. Rack:", "  empty",
                                        "  Single",  "  Double", "  Triple", "  Quadro", "-",
                                        "Auto Detect"};
// Entries 3 to 6 are the first rack's sizes 1 to 4, 10 to 13 the second rack's, 9 empties the
// second rack.
constexpr int32_t kFirstRack = 3, kSecondEmpty = 9, kSecondRack = 10, kAutoDetect = 15;
// Indexed by rack size 1 to 4; entry 0 is never read because sizes are clamped to 1 first.
constexpr const char* kSizes[] = {"", "Single", "Double", "Triple", "Quadro"};

// Linear search by item number; nullptr when the item is not in the table.
const Choice* PatchChoice(int32_t item) {
  for (const Choice& c : kPatch)
    if (c.item == item) return &c;
  return nullptr;
}

const PotChoice* PotentiostatChoice(int32_t item) {
  for (const PotChoice& c : kPot)
    if (c.item == item) return &c;
  return nullptr;
}

// Kinds above 2 have no amplifier radios.
bool IsAmplifierItem(int32_t item) {
  if (RunKind() <= 1) return PatchChoice(item) != nullptr;
  if (RunKind() == 2) return PotentiostatChoice(item) != nullptr;
  return false;
}

// The items that may run without an interface.
bool AllowsNoInterface(int32_t item) {
  // Only these items keep a "No AD-Board" choice; DoSetAmplifier_8 replaces it by KYV44 for every
  // other item.
  if (RunKind() <= 1) return item == 11 || item == 12;
  if (RunKind() == 2) return item == 13 || item == 14;
  return false;
}

void DefaultADBoard_6() { S().ADBoard = kKYV44; }

// Touches the interface only when the amplifier kind before the change was 0.
void SetDefaultADBoard_7(uint8_t kindBefore) {
  if (kindBefore == 0) S().ADBoard = kKYV44;
}

void DeriveKind() { State_StimBase.amplifierKind = ActiveAmplToAmplKind_StartDialog(S().ActiveAmpl, S().AmplVersion); }

// Applies a kPatch radio; an item outside the table falls back to item 9. `changed` compares
// models only, so picking item 4 while the model is already 2 keeps the version letter and rack
// sizes and only resets the interface.
void ApplyPatch(int32_t item) {
  SettingsRecord& s = S();
  const Choice* c = PatchChoice(item);
  if (c == nullptr) c = PatchChoice(9);
  const uint8_t previous = s.ActiveAmpl;
  const char previousLetter = s.AmplVersion;
  const uint8_t kindBefore = State_StimBase.amplifierKind;
  const bool changed = previous != c->model;
  s.ActiveAmpl = c->model;
  auto oneBoard = [&] {
    s.AmplBoards = 1;
    s.AmplBoard2 = 0;
  };
  auto resetDetection = [&] { SetAutoDetect_2(); };
  // Item 3 always gets KYV44 and one rack; its version becomes 'A' only on a model change.
  switch (c->item) {
    case 3:
      s.ADBoard = kKYV44;
      oneBoard();
      if (changed) {
        s.AmplVersion = 'A';
        resetDetection();
      }
      break;
    case 4:
    case 6:
    case 8:
    case 9: {
      // Items 4, 6, 8 and 9 each have their own interface, always set, and a default version
      // letter used only on a model change.
      const uint8_t iface = c->item == 4 ? kJVT23 : c->item == 6 ? kKYV44 : c->item == 8 ? kKYV3200 : kJVT21;
      const char letter = c->item == 4 ? 'Q' : c->item == 6 ? 'T' : c->item == 8 ? 'U' : 'D';
      s.ADBoard = iface;
      if (changed) {
        oneBoard();
        s.AmplVersion = letter;
        resetDetection();
      }
      break;
    }
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: {
      // Items 11 to 16 keep the previous letter when it already fits: for example item 13 after
      // model 6 with letter 'A' finds the family and a letter up to 'B', so 'A' stays; item 15
      // keeps only 'D'.
      oneBoard();
      const bool family = previous == 5 || previous == 6;
      bool same = false;
      char letter = 'C';
      if (c->item <= 12) {
        // Item 11 or 12 keeps the letter when it already gives kind 2, which
        // ActiveAmplToAmplKind_StartDialog returns for 'C'.
        same = family && ActiveAmplToAmplKind_StartDialog(previous, previousLetter) == 2;
      } else if (c->item <= 14) {
        same = family && previousLetter != 0 && previousLetter <= 'B';
        letter = 'B';
      } else {
        same = family && previousLetter == 'D';
        letter = 'D';
      }
      if (!same) {
        s.AmplVersion = letter;
        SetDefaultADBoard_7(kindBefore);
        resetDetection();
      }
      break;
    }
    // Item 17 always clears the version; the interface and auto detection change only with the
    // model.
    default:  // 17
      oneBoard();
      s.AmplVersion = 0;
      if (changed) {
        SetDefaultADBoard_7(kindBefore);
        resetDetection();
      }
      break;
  }
}

// Every field comes from the kPot row; an unknown item falls back to item 10, and choices without
// their own interface keep the present one unless the kind before was 0.
void ApplyPotentiostat(int32_t item) {
  SettingsRecord& s = S();
  const PotChoice* c = PotentiostatChoice(item);
  if (c == nullptr) c = PotentiostatChoice(10);
  const uint8_t kindBefore = State_StimBase.amplifierKind;
  s.ActiveAmpl = c->model;
  s.AmplBoards = c->boards;
  s.AmplBoard2 = 0;
  s.AmplVersion = c->letter;
  if (c->ownInterface) {
    s.ADBoard = c->interface;
  } else {
    SetDefaultADBoard_7(kindBefore);
  }
}

// --- the items ------------------------------------------------------------

int32_t Scaled(int32_t v) { return int32_t(std::lround(v * 1.5)); }

// The dialog's height before scaling, per run kind.
int32_t DesignHeight() { return RunKind() <= 1 ? 318 : RunKind() == 2 ? 210 : 158; }

void Field(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w,
           int32_t h) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), true, StrRef::FromC(text), Scaled(x), Scaled(y),
                            Scaled(w), Scaled(h));
}

// False for items that Fill did not create for this run kind, so every access to optional items
// goes through here.
bool Created(int32_t item) { return D.Items != nullptr && item <= D.ItemCount && D.Items[item] != nullptr &&
                                    D.Items[item]->Kind != ItemKind::NotKnown; }

// Lays out the items: radios 16 apart from y 36, the buttons 10 above the bottom, the interface
// column at x 166 beside the amplifiers or at x 8 when kind 3 has none.
void Fill() {
  const int32_t bottom = DesignHeight() - 10;
  Field(kTitle_StartDialog, ItemKind::Text, "Title", header, 8, 18, 270, 14);
  Field(kContinue_StartDialog, ItemKind::Button, "Continue", "Continue", 200, bottom, 76, 18);
  Field(kQuit_StartDialog, ItemKind::Button, "Quit", "Quit", 110, bottom, 76, 18);
  int32_t y = 36;
  if (RunKind() <= 1) {
    for (const Choice& c : kPatch) {
      Field(c.item, ItemKind::RadioButton, c.name, c.label, 8, y, 150, 14);
      y += 16;
    }
    // The rack list sits below the last radio and exists only for kinds 0 and 1.
    Field(kRacks_StartDialog, ItemKind::List, "AmplBoards", "", 8, y + 8, 150, 16);
  } else if (RunKind() == 2) {
    for (const PotChoice& c : kPot) {
      Field(c.item, ItemKind::RadioButton, c.name, c.label, 8, y, 150, 14);
      y += 16;
    }
  }
  const int32_t x = RunKind() == 3 ? 8 : 166;
  y = 36;
  const struct {
    int32_t item;
    const char* name;
    const char* label;
  } kInterfaces[] = {{kKYV3200_StartDialog, "KYV3200", "KYV 3200"}, {kJVT21_StartDialog, "JVT21", "JVT-21"},
                     {kJVT23_StartDialog, "JVT23", "JVT-23"},      {kJVT3200_StartDialog, "JVT3200", "JVT-3200"},
                     {kKYV44_StartDialog, "KYV44", "KYV 4+4"},     {kNoADBoard_StartDialog, "NoADBoard", "No AD-Board"}};
  for (const auto& i : kInterfaces) {
    // "No AD-Board" is created only in the amplifier-only program.
    if (i.item == kNoADBoard_StartDialog && !AmplOnly()) continue;
    // "KYV 3200" is the same choice as "JVT-3200", shown as text only.
    Field(i.item, i.item == kKYV3200_StartDialog ? ItemKind::Text : ItemKind::RadioButton, i.name, i.label, x, y,
          110, 14);
    y += 16;
  }
  // The Activate check box is left out of an analysis-only run.
  if (!State_StimBase.analysisOnly) {
    Field(kActivate_StartDialog, ItemKind::CheckBox, "Activate", "Activate AD/DA-board", x, y + 4, 116, 14);
  }
  Field(kBusType_StartDialog, ItemKind::List, "BusType", "", x, y + 26, 116, 16);
  if (RunKind() <= 2) Field(kYmpVersion_StartDialog, ItemKind::List, "YmpVersion", "", x, y + 50, 116, 16);
}

void Lists() {
  if (Created(kRacks_StartDialog)) {
    CreateMenuList_ModDialogUt(D, kRacks_StartDialog, "");
    // Kind 1 gets entries 0 to 13 only, without the last separator and "Auto Detect"; other kinds
    // get all 16.
    const int32_t count = RunKind() == 1 ? kAutoDetect - 1 : kAutoDetect + 1;
    for (int32_t e = 0; e < count; ++e) AddListItem_ModDialogUt(D, kRacks_StartDialog, StrRef::FromC(kRackEntries[e]));
  }
  CreateMenuList_ModDialogUt(D, kBusType_StartDialog, "");
  // Entries 1 to 3 are PCI slots and 4 to 6 USB slots; UpdateButtons_10 enables them by the
  // interface's buses.
  for (const char* text : {"1. PCI board", "2. PCI board", "3. PCI board", "1. USB board", "2. USB board",
                           "3. USB board"})
    AddListItem_ModDialogUt(D, kBusType_StartDialog, StrRef::FromC(text));
  if (Created(kYmpVersion_StartDialog)) {
    CreateMenuList_ModDialogUt(D, kYmpVersion_StartDialog, "");
    // Kind 3 has no versions, so no entries are added for it.
    for (int32_t e = 0; e < VersionCount_StartDialog(); ++e) {
      char text[40];
      VersionText_StartDialog(e, text);
      AddListItem_ModDialogUt(D, kYmpVersion_StartDialog, text);
    }
  }
}

void Enable(int32_t item, bool enabled) {
  if (Created(item)) D.Items[item]->Enabled = enabled;
}

// The rack list's first entry sums up the racks.
void GetAmplifierBoards_15() {
  if (!Created(kRacks_StartDialog)) return;
  const SettingsRecord& s = S();
  // Rack sizes can be chosen only for amplifier kind 0.
  const bool enabled = State_StimBase.amplifierKind == 0;
  Enable(kRacks_StartDialog, enabled);
  char text[64] = "Boards: ";
  if (AutoDetect_StartDialog) {
    Concat_Strings(text, "Auto Detect");
  } else {
    const int32_t first = std::clamp<int32_t>(s.AmplBoards - s.AmplBoard2, 1, 4);
    if (s.AmplBoard2 > 0) text[0] = '\0';
    if (enabled) {
      const Choice* c = nullptr;
      for (const Choice& k : kPatch)
        if (k.model == s.ActiveAmpl) c = &k;
      if (c) Concat_Strings(text, StrRef::FromC(c->label));
      Concat_Strings(text, "/");
    }
    Concat_Strings(text, StrRef::FromC(kSizes[first]));
    if (s.AmplBoard2 > 0) {
      Concat_Strings(text, " + ");
      Concat_Strings(text, StrRef::FromC(kSizes[std::clamp<int32_t>(s.AmplBoard2, 1, 4)]));
    }
  }
  ChangeListText_ModDialogUt(D, kRacks_StartDialog, 1, text);
  // List positions 3 to 14, separators included, are locked while auto detection is on.
  for (int32_t e = kFirstRack - 1; e <= kSecondRack + 3; ++e)
    EnableItemInList_ModDialogUt(D, kRacks_StartDialog, e + 1, !AutoDetect_StartDialog);
  // The first rack's "Quadro" entry is off for model 4, matching its cap of 3 in
  // CheckAmplifierBoards_3.
  EnableItemInList_ModDialogUt(D, kRacks_StartDialog, kFirstRack + 3 + 1, !AutoDetect_StartDialog && s.ActiveAmpl != 4);
  // Only models 1 and 3 take a second rack.
  const bool second = s.ActiveAmpl == 1 || s.ActiveAmpl == 3;
  for (int32_t e = kSecondEmpty; e <= kSecondRack + 3; ++e)
    EnableItemInList_ModDialogUt(D, kRacks_StartDialog, e + 1, !AutoDetect_StartDialog && second);
  // The "Auto Detect" entry is enabled only while auto detection is on; kind 1's list has no such
  // entry.
  if (RunKind() != 1) EnableItemInList_ModDialogUt(D, kRacks_StartDialog, kAutoDetect + 1, AutoDetect_StartDialog);
}

// With `apply` the item is applied again; the radios then come from ConfiguredItem_StartDialog, so
// they show what the settings hold rather than the item passed.
void UpdateButtons_10(int32_t item, bool apply, bool redraw) {
  if (apply) DoSetAmplifier_8(item);
  const int32_t shown = ConfiguredItem_StartDialog();
  for (int32_t i = kFirstAmplifier_StartDialog; i <= kLastAmplifier_StartDialog; ++i) radio[i] = i == shown;
  const uint8_t kind = State_StimBase.amplifierKind;
  // Interface radios can be changed only for amplifier kinds other than 0 and 3.
  for (int32_t i = kKYV3200_StartDialog; i <= kKYV44_StartDialog; ++i) Enable(i, kind != 0 && kind != 3);
  const uint8_t iface = S().ADBoard;
  const int32_t on = iface == kJVT21 ? kJVT21_StartDialog : iface == kJVT23 ? kJVT23_StartDialog
                     : iface == kKYV3200 ? kJVT3200_StartDialog : iface == kKYV44 ? kKYV44_StartDialog
                                                                                  : kNoADBoard_StartDialog;
  for (int32_t i = kJVT21_StartDialog; i <= kNoADBoard_StartDialog; ++i) radio[i] = i == on;
  Enable(kNoADBoard_StartDialog, AllowsNoInterface(shown));
  Enable(kActivate_StartDialog, ActivateEnabled_StartDialog());
  Enable(kBusType_StartDialog, iface != kNone && RunKind() != 1);
  const InterfaceBuses buses = BusesOf_InterfaceBus(iface);
  // The bus slot is clamped to what the interface offers, and the bus list's value follows it.
  S().ADBoardNo = ClampBoard_InterfaceBus(iface, S().ADBoardNo);
  busValue = S().ADBoardNo;
  if (Created(kBusType_StartDialog)) {
    for (int32_t e = 1; e <= 6; ++e)
      EnableItemInList_ModDialogUt(D, kBusType_StartDialog, e, e <= 3 ? buses.pci : buses.usb);
  }
  if (Created(kYmpVersion_StartDialog)) {
    const bool versions = !Activate_StartDialog && (kind == 0 || kind == 3);
    Enable(kYmpVersion_StartDialog, versions);
    // The version value starts at 0 and ends at the last enabled entry whose final letter is
    // AmplVersion.
    versionValue = 0;
    for (int32_t e = 0; e < VersionCount_StartDialog(); ++e) {
      EnableItemInList_ModDialogUt(D, kYmpVersion_StartDialog, e + 1, versions && VersionEnabled_StartDialog(e));
      char text[40];
      VersionText_StartDialog(e, text);
      const int32_t n = Length_Strings(text);
      if (S().AmplVersion != 0 && VersionEnabled_StartDialog(e) && n > 0 && text[n - 1] == S().AmplVersion)
        versionValue = uint8_t(e);
    }
  }
  GetAmplifierBoards_15();
  // Redraws only an open dialog; StartMenu_StartDialog calls this with no redraw before the first
  // update.
  if (redraw && D.Open) Update_ModDialog(&D);
}

// The action of amplifier radio N.
template <int32_t N>
void AmplifierAction() {
  DoSetAmplifier_8(N);
  UpdateButtons_10(N, true, true);
}

template <int32_t... N>
constexpr auto AmplifierActions(std::integer_sequence<int32_t, N...>) {
  return std::array<Proc_ModDialog, sizeof...(N)>{&AmplifierAction<N>...};
}

// One action per item number from 0 to kItemCount, built at compile time; BindItems uses only the
// amplifier items.
constexpr auto kAmplifierActions = AmplifierActions(std::make_integer_sequence<int32_t, kItemCount + 1>{});

template <int32_t N>
void InterfaceAction() {
  SetADBoard_17(N);
  UpdateButtons_10(0, false, true);
}

// Recomputes auto detection from the check box's value, then refreshes the items.
void ActivateAD_18() {
  SetAutoDetect_2();
  UpdateButtons_10(0, false, true);
}

// Acts only in selection modes 0 and 3. The picked entry sets one rack: entry 5 makes the first
// rack a Triple, entry 11 the second rack a Double; an amplifier kind other than 0 always gets one
// rack.
void SetAmplifierBoards_16() {
  SettingsRecord& s = S();
  if (GetSelectionMode_ModDialog() != 0 && GetSelectionMode_ModDialog() != 3) return;
  int32_t first = s.AmplBoards - s.AmplBoard2;
  int32_t second = s.AmplBoard2;
  const int32_t entry = rackValue;
  if (State_StimBase.amplifierKind != 0) {
    SetAutoDetect_2();
    first = 1;
    second = 0;
  } else if (entry >= kFirstRack && entry <= kFirstRack + 3) {
    first = entry - kFirstRack + 1;
    AutoDetect_StartDialog = false;
  } else if (entry == kSecondEmpty) {
    second = 0;
  } else if (entry >= kSecondRack && entry <= kSecondRack + 3) {
    second = entry - kSecondRack + 1;
    AutoDetect_StartDialog = false;
  } else if (entry == kAutoDetect) {
    SetAutoDetect_2();
    first = 1;
    second = 0;
  }
  s.AmplBoard2 = int16_t(second);
  s.AmplBoards = int16_t(first + second);
  // Caps the new sizes by model before the list is refreshed.
  CheckAmplifierBoards_3();
  rackValue = 0;
  UpdateButtons_10(0, false, true);
}

void BusAction() { S().ADBoardNo = busValue; }

void VersionAction() {
  SetVersion_12(versionValue);
  UpdateButtons_10(0, false, true);
}

void QuitAction() { Terminate_MainMenus(); }

void BindItems() {
  FillProcField_ModDialogUt(D, kContinue_StartDialog, nullptr, HandleDone_5, nullptr);
  FillProcField_ModDialogUt(D, kQuit_StartDialog, nullptr, QuitAction, nullptr);
  for (int32_t i = kFirstAmplifier_StartDialog; i <= kLastAmplifier_StartDialog; ++i)
    if (IsAmplifierItem(i)) FillProcField_ModDialogUt(D, i, &radio[i], kAmplifierActions[i], nullptr);
  // In item order from kKYV3200_StartDialog, so `i - kKYV3200_StartDialog` picks each item's
  // action; the item numbers must stay consecutive in this order.
  const Proc_ModDialog interfaces[] = {InterfaceAction<kKYV3200_StartDialog>, InterfaceAction<kJVT21_StartDialog>,
                                       InterfaceAction<kJVT23_StartDialog>, InterfaceAction<kJVT3200_StartDialog>,
                                       InterfaceAction<kKYV44_StartDialog>, InterfaceAction<kNoADBoard_StartDialog>};
  for (int32_t i = kJVT21_StartDialog; i <= kNoADBoard_StartDialog; ++i)
    if (Created(i)) FillProcField_ModDialogUt(D, i, &radio[i], interfaces[i - kKYV3200_StartDialog], nullptr);
  // The text-only "KYV 3200" item gets the JVT-3200 action with no bound value.
  if (Created(kKYV3200_StartDialog))
    FillProcField_ModDialogUt(D, kKYV3200_StartDialog, nullptr, interfaces[0], nullptr);
  if (Created(kActivate_StartDialog))
    FillProcField_ModDialogUt(D, kActivate_StartDialog, &Activate_StartDialog, ActivateAD_18, nullptr);
  if (Created(kRacks_StartDialog))
    FillProcField_ModDialogUt(D, kRacks_StartDialog, &rackValue, SetAmplifierBoards_16, nullptr);
  FillProcField_ModDialogUt(D, kBusType_StartDialog, &busValue, BusAction, nullptr);
  if (Created(kYmpVersion_StartDialog))
    FillProcField_ModDialogUt(D, kYmpVersion_StartDialog, &versionValue, VersionAction, nullptr);
  // Continue is always created by Fill; it gets the default-button frame and the Return key.
  D.Items[kContinue_StartDialog]->DrawProc = KindDraw_ModDialogTools.FrameDefaultButton;
  SetCommandKey_ModDialogUt(D, kContinue_StartDialog, kEvCharacter, '\r', 0, true, true);
}

// The title takes the window's own background colour (item 0).
void TitleColour() { D.Items[kTitle_StartDialog]->BackColor = D.Items[0]->BackColor; }

// Sets up the record at 60,60 with scaled width and height, then creates the items and lists and
// binds their actions; false when either setup fails.
bool InitDialog_27() {
  const int32_t height = Scaled(DesignHeight());
  if (!InitializeRecord_ModDialogUt(D, items, false, true, "Startup Selection", "Startup", S().DialogFont,
                                    S().DialogFontSize, kItemCount, 60, 60 + height, Scaled(286), height, 1))
    return false;
  if (!Initialize_ModDialog(D, kPlainWindow, Fill, Lists, false, false, true, true, false, "Startup")) return false;
  BindItems();
  SetColors_DialogUt(&D, TitleColour);
  return true;
}

}  // namespace

// Models 1 to 4 give kind 0, model 0 kind 3, models 5 and 6 kind 2 with letter 'C' and kind 1
// otherwise; anything else, kUndefined included, gives kind 4.
uint8_t ActiveAmplToAmplKind_StartDialog(uint8_t model, char letter) {
  switch (model) {
    case 0: return 3;
    case 1:
    case 2:
    case 3:
    case 4: return 0;
    case 5:
    case 6: return letter == 'C' ? 2 : 1;
    default: return 4;
  }
}

// No Activate without an interface or in an analysis-only run.
bool ActivateEnabled_StartDialog() { return !State_StimBase.analysisOnly && S().ADBoard != kNone; }

// Only kinds 0 and 1 auto-detect, and only while activation is possible and chosen; every kind
// loses its second rack, and kind 2 keeps its board count.
void SetAutoDetect_2() {
  SettingsRecord& s = S();
  switch (RunKind()) {
    case 2:
      AutoDetect_StartDialog = false;
      break;
    case 3:
      AutoDetect_StartDialog = false;
      s.AmplBoards = 1;
      break;
    default:
      AutoDetect_StartDialog = ActivateEnabled_StartDialog() && Activate_StartDialog;
      s.AmplBoards = 1;
      break;
  }
  s.AmplBoard2 = 0;
}

// Caps the racks for kinds 0 and 1: model 4 at kind 0 with four racks and none in the second
// becomes three, since its first rack stops at 3 and it has no second.
void CheckAmplifierBoards_3() {
  if (RunKind() > 1) return;
  SettingsRecord& s = S();
  const int32_t firstMax = State_StimBase.amplifierKind != 0 ? 1 : s.ActiveAmpl == 4 ? 3 : 4;
  const int32_t first = std::min<int32_t>(s.AmplBoards - s.AmplBoard2, firstMax);
  const int32_t secondMax = s.ActiveAmpl == 1 || s.ActiveAmpl == 3 ? 4 : 0;
  s.AmplBoard2 = int16_t(std::clamp<int32_t>(s.AmplBoard2, 0, secondMax));
  s.AmplBoards = int16_t(first + s.AmplBoard2);
}

// Ymp16Quadro is cleared on every choice. Kind 3 changes no model, only the interface fallback;
// the kind, rack limits and summary are then recomputed.
void DoSetAmplifier_8(int32_t item) {
  S().Ymp16Quadro = false;
  if (RunKind() <= 1) {
    ApplyPatch(item);
  } else if (RunKind() == 2) {
    ApplyPotentiostat(item);
  }
  if (S().ADBoard == kNone && !AllowsNoInterface(item)) DefaultADBoard_6();
  DeriveKind();
  CheckAmplifierBoards_3();
  GetAmplifierBoards_15();
}

// Maps the settings back to the radio to show: model 5 with letter 'B' is kind 1, not 'D', so 11 +
// 2 = 13; the same model with 'D' gives 15. Kind 2 tells items of one model apart by board count
// and letter; kind 3 always shows 17.
int32_t ConfiguredItem_StartDialog() {
  const SettingsRecord& s = S();
  const uint8_t m = s.ActiveAmpl;
  const char v = s.AmplVersion;
  if (RunKind() <= 1) {
    switch (m) {
      case 0: return 3;
      case 1: return 6;
      case 2: return 4;
      case 3: return 8;
      case 4: return 9;
      case 5:
      case 6: {
        const int32_t base = m == 5 ? 11 : 12;
        if (ActiveAmplToAmplKind_StartDialog(m, v) == 2) return base;
        return v == 'D' ? base + 4 : base + 2;
      }
      case 7: return 17;
      default: return 9;
    }
  }
  if (RunKind() == 2) {
    switch (m) {
      case 1: return s.AmplBoards == 1 ? 5 : v == 'C' ? 3 : 4;
      case 3: return s.AmplBoards == 2 ? 6 : 7;
      case 4: return s.AmplBoards == 2 ? 9 : 10;
      case 5: return 13;
      case 6: return 14;
      case 7: return 17;
      default: return 10;
    }
  }
  return 17;
}

// Both 3200 items store kKYV3200; item numbers of no interface leave ADBoard unchanged.
void SetADBoard_17(int32_t item) {
  switch (item) {
    case kJVT21_StartDialog: S().ADBoard = kJVT21; break;
    case kJVT23_StartDialog: S().ADBoard = kJVT23; break;
    case kJVT3200_StartDialog:
    case kKYV3200_StartDialog: S().ADBoard = kKYV3200; break;
    case kKYV44_StartDialog: S().ADBoard = kKYV44; break;
    case kNoADBoard_StartDialog: S().ADBoard = kNone; break;
    default: break;
  }
}

int32_t VersionCount_StartDialog() {
  if (RunKind() <= 1) return int32_t(std::size(kPatchVersions));
  if (RunKind() == 2) return int32_t(std::size(kPotVersions));
  return 0;
}

// Out of range, and for kind 3 always, the text is empty.
void VersionText_StartDialog(int32_t entry, char (&text)[40]) {
  text[0] = '\0';
  if (entry < 0 || entry >= VersionCount_StartDialog()) return;
  Assign_Strings(text, StrRef::FromC(RunKind() <= 1 ? kPatchVersions[entry] : kPotVersions[entry]));
}

// `starts` needs the prefix and exactly 10 more characters, one " Version X": so "YMP 16" does not
// match "YMP 16 USB Version H". Kind 2 versions depend on the model and on whether two boards are
// set.
bool VersionEnabled_StartDialog(int32_t entry) {
  char text[40];
  VersionText_StartDialog(entry, text);
  const std::string_view t(text);
  if (t.empty() || t == "-") return false;
  const SettingsRecord& s = S();
  const uint8_t m = s.ActiveAmpl;
  auto starts = [&](std::string_view p) { return t.substr(0, p.size()) == p && t.size() == p.size() + 10; };
  if (RunKind() <= 1) {
    switch (m) {
      case 0: return t == "Kelo 40 Version A";
      case 1: return starts("YMP 16 USB");
      case 2: return starts("YMP 16 Plus");
      case 3: return starts("YMP 16");
      case 4: return starts("YMP 5");
      default: return false;
    }
  }
  const char letter = t.back();
  const bool two = s.AmplBoards >= 2;
  switch (m) {
    case 4:
      if (two) return t == "QK 524 Version E" || t == "QK 524 Version H";
      return (starts("QK 521") && (letter == 'A' || letter == 'C' || letter == 'F')) ||
             (starts("QK 529") && (letter == 'B' || letter == 'D' || letter == 'G'));
    case 3:
      if (two) return t == "QK 524 Version K" || t == "QK 524 Version N";
      return (starts("QK 521") && (letter == 'I' || letter == 'L')) ||
             (starts("QK 529") && (letter == 'J' || letter == 'M'));
    case 1:
      if (two) return t == "QK 542 Version B" || t == "QK 543 Version C";
      return t == "QK 541 Version A";
    default:
      return false;
  }
}

// The letter is the entry's last character, or 'A' for a separator or empty text. For kind 2 the
// version also picks its potentiostat: "QK 529 Version J" applies item 7, "QK 524 Version K" item
// 6; the letter is stored after that item has been applied.
void SetVersion_12(int32_t entry) {
  char text[40];
  VersionText_StartDialog(entry, text);
  const int32_t n = Length_Strings(text);
  const char letter = n > 1 && text[0] != '-' ? text[n - 1] : 'A';
  if (RunKind() == 3) {
    S().AmplVersion = 0;
    return;
  }
  if (RunKind() == 2) {
    const std::string_view t(text);
    int32_t item = 10;
    if (t.rfind("QK 521", 0) == 0 || t.rfind("QK 529", 0) == 0) {
      item = (letter == 'I' || letter == 'L' || letter == 'J' || letter == 'M') ? 7 : 10;
    } else if (t.rfind("QK 524", 0) == 0) {
      item = (letter == 'E' || letter == 'H') ? 9 : 6;
    } else if (t == "QK 541 Version A") {
      item = 5;
    } else if (t == "QK 542 Version B") {
      item = 4;
    } else if (t == "QK 543 Version C") {
      item = 3;
    }
    const uint8_t mode = GetSelectionMode_ModDialog();
    if (mode == 0 || mode == 3) DoSetAmplifier_8(item);
  }
  S().AmplVersion = letter;
}

// Builds the dialog afresh: record and radios cleared, items created, then the default item
// applied with ActiveAmpl undefined so it counts as a change. Activate starts on unless the run
// starts without hardware; the result is that of bringing the window to the front.
bool StartMenu_StartDialog() {
  switch (RunKind()) {
    case 2: Assign_Strings(header, "Select Potentiostat or AD/DA-board to use:"); break;
    case 3: Assign_Strings(header, "Select AD/DA-board to use:"); break;
    default: Assign_Strings(header, "Select Amplifier and AD/DA-board to use:"); break;
  }
  const int32_t defaultItem = RunKind() <= 1 ? 6 : RunKind() == 2 ? 7 : 17;
  if (RunKind() == 3) DefaultADBoard_6();
  ClearRecord_ModDialogUt(D);
  for (uint8_t& r : radio) r = 0;
  if (!InitDialog_27()) return false;
  Activate_StartDialog = ActivateEnabled_StartDialog() && !State_StimBase.startWithoutHardware;
  S().ActiveAmpl = kUndefined;
  DoSetAmplifier_8(defaultItem);
  SetAutoDetect_2();
  UpdateButtons_10(defaultItem, true, false);
  Update_ModDialog(&D);
  SetArrowCursor_Mouse();
  return BringToFront_ModDialog(&D);
}

// Continue's action: without an interface the run is forced to start without hardware, and both
// flags reach the setup context before initialization starts.
void HandleDone_5() {
  SettingsRecord& s = S();
  ProgramState& st = State_StimBase;
  st.startWithoutHardware = !Activate_StartDialog;
  if (s.ActiveAmpl == kUndefined) {
    s.ActiveAmpl = 1;
    st.amplifierKind = 0;
  }
  if (AmplOnly()) {
    s.ProtShow = s.TreeShow = s.OnlineShow = s.Graph1Show = s.Graph2Show = s.BackgroundEnabled = false;
    // The amplifier-only program shows the amplifier window only for models below 7.
    s.AmplShow = s.ActiveAmpl < 7;
  }
  if (s.ADBoard == kNone) {
    st.startWithoutHardware = st.noInterface = true;
    s.OsciShow = s.TermWasVisible = false;
  }
  Context_SetupProcs.startWithoutHardware = st.startWithoutHardware;
  Context_SetupProcs.noInterface = st.noInterface;
  SetWaitCursor_Mouse();
  if (D.Open) Hide_ModDialog(&D);
  MarkLogo_MacEnv(100);
  // A failed initialization sets the Quit status and ends the program; Done is set either way.
  if (!Initialize_QBInitialize(true)) {
    st.runStatus = RunStatus::Quit;
    Terminate_MainMenus();
  }
  D.Done = true;
}

// Closes the dialog's window and clears its record for a later StartMenu_StartDialog.
void Shutdown_StartDialog() {
  Shutdown_ModDialog(D);
  ClearRecord_ModDialogUt(D);
}
