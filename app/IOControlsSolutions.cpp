// The I/O Control window's solution rows: the internal and external solution
// numbers of the chosen amplifier and, with a solution base in use, a popup
// of base entries under each. The popup offers the base's first 30 solutions
// and a 31st entry for the one in use when it lies further down the base.
// What entry 31 shows is remembered as a base position, so choosing it again
// gives that very solution.
#include "app/IOControls.h"

#include "app/IOControlsItems.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"

#include <algorithm>
#include <string>

using namespace iocontrols;

namespace {

// Entry 31 is the popup's last entry. It shows a solution lying beyond the base's first 30
// positions, or "undefined".
constexpr int32_t kPopupEntries = 31;
constexpr int32_t kBaseEntries = 30;

// These defaults act as an empty base: no solutions, no entries, and every number at position 0,
// which means not in the base.
int32_t NoCount() { return 0; }
bool NoEntry(int32_t, int32_t&, StrVar) { return false; }
int32_t NoPosition(int32_t) { return 0; }

// InstallSolutionBase_IOControls puts a default back for any null procedure, so the calls below
// never go through a null pointer.
SolutionBase_IOControls base{NoCount, NoEntry, NoPosition};

// The base position of the solution each popup's entry 31 shows; 0 when it
// shows none ("undefined").
int32_t LastIntSolEntry_3 = 0;
int32_t LastExtSolEntry_4 = 0;

// The popups' selected entries, counted from 0. SolutionChoice hands them to the list items as
// their values.
uint8_t intSolChoice = 0;
uint8_t extSolChoice = 0;

bool BaseInUse() { return Settings_Setup.SolBaseOn; }

// "number: name", cut to the popup's 39 characters.
std::string EntryText(int32_t number, const char* name) {
  // For example, number 12 with a name becomes "12: " followed by that name; anything past 39
  // characters is dropped.
  std::string text = std::to_string(number) + ": " + name;
  if (text.size() > 39) text.resize(39);
  return text;
}

bool EntryAt(int32_t position, int32_t& number, std::string& text) {
  // The buffer has 81 zeroed bytes but the base is offered only 80, so the name keeps its
  // terminator.
  char name[81] = {};
  // Positions below 1 never reach the base. On failure `text` is left untouched and the caller
  // decides what to show.
  if (position < 1 || !base.entry(position, number, StrVar(name, 80))) return false;
  text = EntryText(number, name);
  return true;
}

// The list item's value reference is the byte that holds its selection. This is nullptr when the
// item was not built, and then Select and Chosen do nothing.
uint8_t* Choice(const DialogRecord& d, int32_t item) {
  const DialogItem* it = d.Items[item];
  return it != nullptr ? static_cast<uint8_t*>(it->ValueRef) : nullptr;
}

// Converts a 1-based entry to the stored 0-based byte: entry 31 stores 30.
void Select(DialogRecord& d, int32_t item, int32_t entry) {
  if (uint8_t* choice = Choice(d, item)) *choice = uint8_t(entry - 1);
}

int32_t Chosen(const DialogRecord& d, int32_t item) {
  const uint8_t* choice = Choice(d, item);
  // Converts back to 1-based. Returns 0 when there is no item, and callers treat that as no
  // choice.
  return choice != nullptr ? int32_t(*choice) + 1 : 0;
}

bool HasPopup(DialogRecord& d, int32_t item) { return ValidListIndex_50(d, item, kPopupEntries); }

// Run kinds 0, 1 and 3 have internal solution numbers here; the external number exists in every
// kind.
bool InternalSolutions() { return RunKind() == 0 || RunKind() == 1 || RunKind() == 3; }

// The amplifier index is capped at 7, so a solAmpl above 7 uses the last slot.
int32_t& IntNumber() { return Settings_Setup.IntSols[std::min<int32_t>(solAmpl, 7)]; }
int32_t& ExtNumber() { return Settings_Setup.ExtSols[std::min<int32_t>(solAmpl, 7)]; }

}  // namespace

void InstallSolutionBase_IOControls(const SolutionBase_IOControls& b) {
  base.count = b.count != nullptr ? b.count : NoCount;
  base.entry = b.entry != nullptr ? b.entry : NoEntry;
  base.positionOf = b.positionOf != nullptr ? b.positionOf : NoPosition;
}

// If the number's base position p is 1 to 31, all 31 entries come from the base, p is selected,
// and 31 is returned, because entry 31 is then base position 31 itself. Otherwise only entries 1
// to 30 are filled, entry 31 is selected, and entry 31 shows position p (p is returned) or
// "undefined" (0 is returned). Example: p = 45 fills entries 1 to 30, puts position 45's text in
// entry 31, and returns 45.
int32_t UpdateSolutionMenu_IOControls(DialogRecord& window, int32_t listItem, int32_t number) {
  int32_t fill = kBaseEntries;
  int32_t position = kPopupEntries;
  const int32_t p = base.positionOf(number);
  if (p >= 1 && p <= kPopupEntries) {
    position = p;
    fill = kPopupEntries;
  }
  for (int32_t i = 1; i <= fill; ++i) {
    int32_t n = 0;
    std::string text;
    // Positions past the base's end show "..." rather than stale text.
    if (!EntryAt(i, n, text)) text = "...";
    ChangeListText_ModDialogUt(window, listItem, i, StrRef(text));
  }
  Select(window, listItem, position);
  if (fill == kPopupEntries) return kPopupEntries;
  int32_t n = 0;
  std::string text;
  if (p >= 1 && EntryAt(p, n, text)) {
    ChangeListText_ModDialogUt(window, listItem, kPopupEntries, StrRef(text));
    return p;
  }
  ChangeListText_ModDialogUt(window, listItem, kPopupEntries, "undefined");
  return 0;
}

// Does nothing while tracking, without a base, or without the popup. A number within the first 30
// positions is selected directly. One further down goes into entry 31, whose text is rewritten
// only when the remembered position changes. A number not in the base either becomes "undefined"
// (remembered 0) or is undone by RestoreLastValue_ModDialog, after an optional alert.
void SolutionIndexToList_IOControls(DialogRecord& window, int32_t listItem, int32_t number, int32_t& remembered,
                                    bool allowUndefined, bool alert) {
  if (!BaseInUse() || Tracking() || !HasPopup(window, listItem)) return;
  const int32_t p = base.positionOf(number);
  int32_t n = 0;
  std::string text;
  if (p >= 1 && EntryAt(p, n, text)) {
    if (p <= kBaseEntries) {
      Select(window, listItem, p);
    } else {
      Select(window, listItem, kPopupEntries);
      if (p != remembered) {
        remembered = p;
        ChangeListText_ModDialogUt(window, listItem, kPopupEntries, StrRef(text));
      }
    }
    UpdateItem_ModDialog(&window, listItem);
    return;
  }
  if (alert) WriteAlertLine_TermIO("Solution not found in Solution Base.");
  if (allowUndefined) {
    Select(window, listItem, kPopupEntries);
    remembered = 0;
    ChangeListText_ModDialogUt(window, listItem, kPopupEntries, "undefined");
    UpdateItem_ModDialog(&window, listItem);
  } else {
    RestoreLastValue_ModDialog(&window);
  }
}

void SolutionListToIndex_IOControls(DialogRecord& window, int32_t listItem, int32_t numberItem, int32_t& number,
                                    int32_t& remembered) {
  if (!BaseInUse() || Tracking()) return;
  const int32_t e = Chosen(window, listItem);
  // Entries 1 to 30 are base positions themselves. Entry 31 stands for the remembered position,
  // and with nothing remembered (0) EntryAt fails.
  const int32_t position = e <= kBaseEntries ? e : remembered;
  int32_t n = 0;
  std::string text;
  if (e < 1 || !EntryAt(position, n, text)) {
    RestoreLastValue_ModDialog(&window);
    WriteAlertLine_TermIO("Solution not found in Solution Base.");
    return;
  }
  // `number` is a reference to the amplifier's stored solution number, so the number field is
  // redrawn from it below.
  number = n;
  // Choosing entry 31 runs the number back through the popup so entry 31's text and the remembered
  // position stay consistent.
  if (e == kPopupEntries) SolutionIndexToList_IOControls(window, listItem, number, remembered, true, false);
  UpdateItem_ModDialog(&window, numberItem);
}

// Rebuilds both popups from the base. Each result becomes the position its entry 31 now stands
// for.
void UpdateSolutionMenus_IOControls() {
  DialogRecord& d = Dialog_IOControls;
  if (!IsOpen() || Settings_Setup.ShowSol == 0) return;
  if (InternalSolutions() && HasPopup(d, kIntSolList_IOControls))
    LastIntSolEntry_3 = UpdateSolutionMenu_IOControls(d, kIntSolList_IOControls, IntNumber());
  if (HasPopup(d, kExtSolList_IOControls))
    LastExtSolEntry_4 = UpdateSolutionMenu_IOControls(d, kExtSolList_IOControls, ExtNumber());
}

void UpdateSolutions_IOControls(bool alertInternal, bool alertExternal) {
  DialogRecord& d = Dialog_IOControls;
  if (!IsOpen() || Settings_Setup.ShowSol == 0) return;
  if (InternalSolutions()) Redraw(kIntSol_IOControls);
  Redraw(kExtSol_IOControls);
  // Without a base only the numbers are redrawn; the popups, if any, are left as they are.
  if (!BaseInUse()) return;
  if (InternalSolutions())
    SolutionIndexToList_IOControls(d, kIntSolList_IOControls, IntNumber(), LastIntSolEntry_3, true, alertInternal);
  SolutionIndexToList_IOControls(d, kExtSolList_IOControls, ExtNumber(), LastExtSolEntry_4, true, alertExternal);
}

namespace iocontrols {

void ResetSolutionEntries() { LastIntSolEntry_3 = LastExtSolEntry_4 = 0; }

// Creates 31 placeholder entries up front, because UpdateSolutionMenu_IOControls only replaces
// entry texts and never adds entries.
void CreateSolutionList_70(int32_t item) {
  DialogRecord& d = Dialog_IOControls;
  CreateMenuList_ModDialogUt(d, item, "");
  for (int32_t i = 0; i < kPopupEntries; ++i) AddListItem_ModDialogUt(d, item, " ");
}

// Any item other than the internal popup gets the external choice.
uint8_t* SolutionChoice(int32_t item) { return item == kIntSolList_IOControls ? &intSolChoice : &extSolChoice; }

// The amplifier chosen for the solution rows: its numbers in the popups.
void SelectSolutionsOfAmplifier() {
  if (!BaseInUse()) return;
  DialogRecord& d = Dialog_IOControls;
  if (InternalSolutions())
    SolutionIndexToList_IOControls(d, kIntSolList_IOControls, IntNumber(), LastIntSolEntry_3, true, false);
  SolutionIndexToList_IOControls(d, kExtSolList_IOControls, ExtNumber(), LastExtSolEntry_4, true, false);
}

void SetIntSolList_109() {
  SolutionListToIndex_IOControls(Dialog_IOControls, kIntSolList_IOControls, kIntSol_IOControls, IntNumber(),
                                 LastIntSolEntry_3);
}

void SetExtSolList_110() {
  SolutionListToIndex_IOControls(Dialog_IOControls, kExtSolList_IOControls, kExtSol_IOControls, ExtNumber(),
                                 LastExtSolEntry_4);
}

// A number typed into the field is not allowed to become "undefined": one not in the base is
// undone with the alert.
void CheckIntSol_107() {
  if (Tracking()) return;
  SolutionIndexToList_IOControls(Dialog_IOControls, kIntSolList_IOControls, IntNumber(), LastIntSolEntry_3, false,
                                 true);
}

void CheckExtSol_108() {
  if (Tracking()) return;
  SolutionIndexToList_IOControls(Dialog_IOControls, kExtSolList_IOControls, ExtNumber(), LastExtSolEntry_4, false,
                                 true);
}

}  // namespace iocontrols
