/*
 * Builds and keeps up the AD and DA pop-up lists of dialog items through the list calls of
 * ModDialogUt, reading setup and run state through the installed Services_DialogUt.
 * AdcList_DialogUt and DacList_DialogUt create lists with a fixed entry layout, and the Update,
 * Clean and Enable functions rename, enable or remove entries by number, so they all rely on that
 * layout. Entries count from 1; short lists (ProgramKind above 1) lack six lock-in entries, which
 * moves every later entry down by six.
 */
#include <string>

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"

namespace {

constexpr int32_t kAdcEntries = 16;
constexpr int32_t kDacEntries = 8;
// Entry numbers of the full AD list: channels 1–16, the off block 17–18, Virtual 20, the digital
// word 22, bits 24–39, chirp 41–48, lock-in from 50.
constexpr int32_t kFirstChirp = 41;
constexpr int32_t kFirstLockIn = 50;
// Test-DA lands at 31 only in a full DA list with the digital word and no Clear all: channels 1–8,
// off block 9–10, separator 11, word and separator 12–13, bits 14–29, separator 30.
constexpr int32_t kTestDaEntry = 31;
constexpr uint8_t kKelo40 = 3;

int32_t Setup(const char* key) { return Services_DialogUtInstalled().setupValue(StrRef::FromC(key), 0); }
int32_t State(const char* key) { return Services_DialogUtInstalled().stateValue(StrRef::FromC(key)); }

// Patch clamp and analysis lists carry six more lock-in entries.
bool LongLists() { return State("ProgramKind") <= 1; }

void Add(DialogPtr d, int32_t item, const std::string& text) {
  AddListItem_ModDialogUt(*d, item, StrRef(std::string_view(text)));
}
void Rename(DialogPtr d, int32_t item, int32_t entry, const std::string& text) {
  ChangeListText_ModDialogUt(*d, item, entry, StrRef(std::string_view(text)));
}
void Enable(DialogPtr d, int32_t item, int32_t entry, bool on) { EnableItemInList_ModDialogUt(*d, item, entry, on); }

std::string KindName(TcKind kind, int32_t index) {
  char name[32] = {};
  TcKind_to_String_DialogUt(uint8_t(kind), index, name);
  return name;
}

// Type is the lock-in type from 1, which TcKind_to_String_DialogUt maps back from index type - 1;
// e.g. type 7 adds the seventh lock-in name.
void AdcLockInEntry_59(int32_t type, DialogPtr d, int32_t item) { Add(d, item, KindName(TcKind::LockIn, type - 1)); }

// Every public function here returns at once on a null dialog or an item outside 1 to the dialog's
// item count.
bool Usable(DialogPtr d, int32_t item) { return d && item >= 1 && item <= d->ItemCount; }

}  // namespace

void AdcList_DialogUt(DialogPtr d, int32_t item, bool offEnabled, bool full) {
  if (!Usable(d, item)) return;
  CreateMenuList_ModDialogUt(*d, item, "");
  for (int32_t c = 0; c < kAdcEntries; ++c) Add(d, item, "AD-" + std::to_string(c));
  if (offEnabled || full) {
    Add(d, item, "-");
    Add(d, item, "off");
    // Full lists always get the off block, only disabled without offEnabled, so later entry
    // numbers do not depend on offEnabled.
    Enable(d, item, kAdcEntries + 2, offEnabled);
  }
  if (!full) return;
  for (const char* e : {"-", "Virtual", "-", "Dig-in (word)", "-"}) Add(d, item, e);
  for (int32_t bit = 0; bit < 16; ++bit) Add(d, item, "Dig-" + std::to_string(bit));
  Add(d, item, "-");
  for (int32_t type = 21; type <= 28; ++type) Add(d, item, KindName(TcKind::Chirp, type - 21));
  Add(d, item, "-");
  // Entries 50–57 in this order; long lists add types 1, 2, 3, 6, 8, 9 as 58–63.
  for (int32_t type : {7, 11, 4, 5, 10, 12, 13, 14}) AdcLockInEntry_59(type, d, item);
  if (LongLists())
    for (int32_t type : {1, 2, 3, 6, 8, 9}) AdcLockInEntry_59(type, d, item);
  Add(d, item, "-");
  // The five photometry entries follow at 59–63 or 65–69 under imaging names;
  // EnablePhotoList_DialogUt, called right after, names and enables them by PhotoKind.
  for (const char* e : {"Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"}) Add(d, item, e);
  EnableLockInList_DialogUt(d, item);
  EnableChirpList_DialogUt(d, item);
  EnablePhotoList_DialogUt(d, item);
}

void DacList_DialogUt(DialogPtr d, int32_t item, bool offEnabled, bool full, bool clearAll, bool digitalWord,
                      bool testDA) {
  if (!Usable(d, item)) return;
  CreateMenuList_ModDialogUt(*d, item, "");
  for (int32_t c = 0; c < kDacEntries; ++c) Add(d, item, "DA-" + std::to_string(c));
  if (offEnabled || full) {
    Add(d, item, "-");
    Add(d, item, "off");
    Enable(d, item, kDacEntries + 2, offEnabled);
  }
  if (!full) return;
  Add(d, item, "-");
  if (digitalWord) {
    Add(d, item, "Dig-out (word)");
    Add(d, item, "-");
  }
  for (int32_t bit = 0; bit < 16; ++bit) Add(d, item, "Dig-" + std::to_string(bit));
  if (clearAll) {
    Add(d, item, "Clear all");
  } else if (digitalWord && testDA && (State("TestDA") != 0 || State("AmplifierKind") == kKelo40)) {
    Add(d, item, "-");
    Add(d, item, "Test-DA");
  }
}

void UpdateAdcMenu_DialogUt(DialogPtr d, int32_t item, bool redraw, bool noMonitorNames, bool amplifierFlag) {
  if (!Usable(d, item)) return;
  for (int32_t c = 0; c < kAdcEntries; ++c) {
    // Plain names are restored first, so monitor names left on other channels by an earlier call
    // disappear.
    Rename(d, item, c + 1, "AD-" + std::to_string(c));
    Enable(d, item, c + 1, true);
  }
  const int32_t kind = State("ProgramKind");
  if (!noMonitorNames && kind <= 2) {
    // A setup channel number becomes its entry by adding 1; e.g. CurrentIn 2 renames entry 3.
    Rename(d, item, Setup("CurrentIn") + 1, "I-mon");
    Rename(d, item, Setup("VoltageIn") + 1, kind == 2 ? "E-mon" : "V-mon");
  }
  Services_DialogUtInstalled().updateAdcMenuAmplifier(d, item, amplifierFlag);
  if (redraw) UpdateItem_ModDialog(d, item);
}

void UpdateDacMenu_DialogUt(DialogPtr d, int32_t item, bool redraw, bool noStimName, bool showTrigger,
                            bool withDigitalBits, bool digitalWord, bool amplifierFlag) {
  if (!Usable(d, item)) return;
  for (int32_t c = 0; c < kDacEntries; ++c) {
    Rename(d, item, c + 1, "DA-" + std::to_string(c));
    Enable(d, item, c + 1, true);
  }
  // Digital bit n sits at entry b + n + 1: from 14 after the word and its separator, from 12
  // without them; bits above HighestDigitalBit stay but are disabled.
  const int32_t b = digitalWord ? 13 : 11;
  if (withDigitalBits) {
    const int32_t highest = State("HighestDigitalBit");
    for (int32_t i = 1; i <= 16; ++i) {
      Rename(d, item, b + i, "Dig-" + std::to_string(i - 1));
      Enable(d, item, b + i, i - 1 <= highest);
    }
  }
  Enable(d, item, kTestDaEntry, State("TestDA") != 0);
  if (!noStimName && State("ProgramKind") <= 2) {
    Rename(d, item, Setup("HoldOut") + 1, "Stim-out");
    const int32_t mode = Setup("TestTrigMode");
    if (showTrigger && mode != 0)
      Rename(d, item, mode == 3 ? Setup("TestTrigBit") + b + 1 : Setup("TestTrigChannel") + 1, "Trig-out");
  }
  Services_DialogUtInstalled().updateDacMenuAmplifier(d, item, amplifierFlag);
  if (redraw) UpdateItem_ModDialog(d, item);
}

void CleanAdcMenu_DialogUt(DialogPtr d, int32_t item) {
  if (!Usable(d, item)) return;
  const int32_t n = State("NumberAdcChannels");
  // Removes from the highest channel entry down, so entries still to remove keep their numbers;
  // with NumberAdcChannels 4, entries 16 to 5 go.
  for (int32_t e = kAdcEntries; e > n && e >= 1; --e) RemoveItemFromList_ModDialogUt(*d, item, e);
}

void CleanDacMenu_DialogUt(DialogPtr d, int32_t item, bool disableStim) {
  if (!Usable(d, item)) return;
  const int32_t m = State("NumberDacChannels");
  for (int32_t e = kDacEntries; e > m && e >= 1; --e) RemoveItemFromList_ModDialogUt(*d, item, e);
  if (disableStim) Services_DialogUtInstalled().disableStimDacs(d, item);
}

void EnableChirpList_DialogUt(DialogPtr d, int32_t item) {
  if (!Usable(d, item)) return;
  const bool on = Setup("SpectroscopyOn") != 0;
  for (int32_t e = kFirstChirp; e < kFirstChirp + 8; ++e) Enable(d, item, e, on);
}

void EnableLockInList_DialogUt(DialogPtr d, int32_t item) {
  if (!Usable(d, item)) return;
  const bool on = Setup("LockInOn") != 0;
  const int32_t last = LongLists() ? 63 : 57;
  for (int32_t e = kFirstLockIn; e <= last; ++e) Enable(d, item, e, on);
  // Extended lock-in narrows the long-list entries: 58–61 need mode 1 to 3, 62–63 need mode 3.
  if (!LongLists() || !on || State("LockInExtended") == 0) return;
  const int32_t mode = State("LockInMode");
  for (int32_t e = 58; e <= 61; ++e) Enable(d, item, e, mode >= 1 && mode <= 3);
  for (int32_t e = 62; e <= 63; ++e) Enable(d, item, e, mode == 3);
}

void EnablePhotoList_DialogUt(DialogPtr d, int32_t item) {
  if (!Usable(d, item)) return;
  static const char* const kPhoto[] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca"};
  static const char* const kImage[] = {"Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};
  const int32_t p = LongLists() ? 64 : 58;
  // PhotoKind above 0 makes the five entries enabled photometry names; otherwise they are disabled
  // imaging names.
  const bool photo = Setup("PhotoKind") > 0;
  for (int32_t k = 0; k < 5; ++k) {
    Rename(d, item, p + 1 + k, photo ? kPhoto[k] : kImage[k]);
    Enable(d, item, p + 1 + k, photo);
  }
}

uint8_t MenuSelectionToAdcList_DialogUt(uint8_t value) {
  // Maps a short-list selection onto long-list numbering by adding the six absent entries to
  // values from 57 on; e.g. 60 becomes 66.
  if (!LongLists() && value >= 57) return uint8_t(value + 6);
  return value;
}
