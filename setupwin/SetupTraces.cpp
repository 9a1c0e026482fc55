/*
 * Runs the Trace Assign pane's rows. Each row's kind field calls SetTraceKind_82, which refills
 * the source lists. Each row's source list writes only the low byte of TcEnumerator.
 * TakeSnapshot_SetupTraces copies the kind and source arrays, and Undo copies them back and clears
 * Pending_SetupDialog.tcModeModified. Reset and GuardChange_SetupTraces set that flag, and
 * CheckTraceKinds_50 reads it to decide whether anything must be confirmed before the window is
 * left.
 */
#include "setupwin/SetupTraces.h"

#include <algorithm>
#include <string>

#include "amplifier/Amplifier.h"
#include "analysis/OnlineProcs.h"
#include "base/Strings.h"
#include "datafile/FileIOCommands.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/SetupContext.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

namespace {

DialogRecord& Table = Dialog_SetupDialog;
SettingsRecord& S() { return Settings_Setup; }

// The Undo and Reset items, 377 and 378, lie inside the kFirstItem..kLastItem range, so their
// actions pass through GuardChange_SetupTraces like every other Trace Assign item.
constexpr int32_t kRows = 32, kMaxSources = 32, kUndo = 377, kReset = 378;
constexpr int32_t kFirstItem = 280, kLastItem = 378;

int16_t oldEnumerator[kTraceEntries_Setup] = {};
int8_t oldKind[kTraceEntries_Setup] = {};

void RedrawAll() {
  if (Table.Open) Update_ModDialog(&Table);
}

// Refills the lists only in the final selection mode, not for each intermediate selection.
void SetTraceKind_82() {
  if (GetSelectionMode_ModDialog() != kSelectionFinal) return;
  UpdateTraceKindLists_SetupDialog();
  RedrawAll();
}

void UndoAction() {
  if (GetSelectionMode_ModDialog() == kSelectionFinal) UndoTraceAssignments_49();
}
void ResetAction() {
  if (GetSelectionMode_ModDialog() == kSelectionFinal) ResetTraceAssignments_185();
}

std::string ProgramName() { return std::string(StrRef::FromC(Context_SetupProcs.programName).view()); }

}  // namespace

int32_t SourceCount_SetupTraces(int32_t kind, const SettingsRecord& s) {
  int32_t n = 0;
  switch (kind) {
    case 0:
    case 3:
    case 5:
    // Kinds 0, 3 and 5 have 32 sources; kind 9 has 30.
    case 9: n = kind == 9 ? 30 : 32; break;
    case 1:
      // With no active amplifier and ProgramKind_StimBase at most 1 there are 4 sources. Otherwise
      // there are 2 per amplifier board (counting at least one board), times the probe count when
      // there are two or more probes. For example, 3 boards and 2 probes give 2 x 3 x 2 = 12.
      if (s.ActiveAmpl == 0 && ProgramKind_StimBase <= 1) {
        n = 4;
      } else {
        n = 2 * std::max<int32_t>(s.AmplBoards, 1);
        if (s.Probes >= 2) n *= s.Probes;
      }
      break;
    case 2: n = 16; break;
    case 4: n = 17; break;
    case 6: n = 14; break;
    case 7: n = 8; break;
    case 8: n = 5; break;
    case 10:
    case 11: n = 4; break;
    default: n = 0; break;
  }
  // Capped at kMaxSources because each source list holds exactly 32 entries.
  return std::min(n, kMaxSources);
}

int32_t Duplicates_SetupTraces(const SettingsRecord& s) {
  // Rows are 1-based, and each equal pair is counted once, so three identical rows count as 3
  // pairs.
  const int32_t shown = std::clamp<int32_t>(s.ShownTraces, 0, kRows);
  int32_t pairs = 0;
  for (int32_t j = 1; j <= shown; ++j)
    for (int32_t k = j + 1; k <= shown; ++k)
      if (s.TcKind[j] == s.TcKind[k] && s.TcEnumerator[j] == s.TcEnumerator[k]) ++pairs;
  return pairs;
}

void UpdateTraceKindLists_SetupDialog() {
  SettingsRecord& s = S();
  for (int32_t r = 1; r <= kRows; ++r) {
    const int32_t item = TraceSource_SetupDialogBase(r);
    if (!Made_SetupDialogBase(item)) continue;
    const int32_t kind = s.TcKind[r];
    const int32_t n = SourceCount_SetupTraces(kind, s);
    // A source past its kind's count is cut to the last source. When the count is 0 the source is
    // left unchanged.
    if (n > 0 && s.TcEnumerator[r] >= n) s.TcEnumerator[r] = int16_t(n - 1);
    CreateMenuList_ModDialogUt(Table, item, "");
    // Always adds 32 entries. Those past the kind's count are disabled 15-space blanks, so an
    // entry's position always matches its source number.
    for (int32_t e = 1; e <= kMaxSources; ++e) {
      if (e > n) {
        AddListItem_ModDialogUt(Table, item, StrRef(std::string_view(std::string(15, ' '))));
        EnableItemInList_ModDialogUt(Table, item, e, false);
        continue;
      }
      char name[32] = {};
      TcKind_to_String_DialogUt(uint8_t(kind), e - 1, StrVar(name, 31));
      AddListItem_ModDialogUt(Table, item, StrRef::FromC(name));
      // For kind 2, sources that are amplifier channels appear but cannot be chosen.
      if (kind == 2 && IsAmplifierChannel_Amplifier(e - 1)) EnableItemInList_ModDialogUt(Table, item, e, false);
    }
    // List entries are 1-based, so the chosen entry is the low byte plus one. If that entry is
    // disabled, only the low byte is cleared (source 0) and the high byte is kept.
    const int32_t shown = (s.TcEnumerator[r] & 0xFF) + 1;
    if (!ItemEnabled_ModDialogUt(Table, item, shown)) s.TcEnumerator[r] = int16_t(s.TcEnumerator[r] & ~0xFF);
  }
}

void TakeSnapshot_SetupTraces() {
  std::copy(std::begin(S().TcEnumerator), std::end(S().TcEnumerator), oldEnumerator);
  std::copy(std::begin(S().TcKind), std::end(S().TcKind), oldKind);
}

void UndoTraceAssignments_49() {
  std::copy(std::begin(oldEnumerator), std::end(oldEnumerator), S().TcEnumerator);
  std::copy(std::begin(oldKind), std::end(oldKind), S().TcKind);
  Pending_SetupDialog.tcModeModified = false;
  UpdateTraceKindLists_SetupDialog();
  RedrawAll();
}

void ResetTraceAssignments_185() {
  SettingsRecord& s = S();
  bool allZero = true;
  for (int32_t p = 0; p < kRows; ++p) allZero = allZero && s.TcKind[p] == 0 && s.TcEnumerator[p] == 0;
  if (allZero) return;
  // Row r gets kind 0 and source r-1, so row 1 reads source 0 and row 32 reads source 31.
  for (int32_t r = 1; r <= kRows; ++r) {
    s.TcKind[r] = 0;
    s.TcEnumerator[r] = int16_t(r - 1);
  }
  Pending_SetupDialog.tcModeModified = true;
  UpdateTraceKindLists_SetupDialog();
  RedrawAll();
}

// Items outside 280..378 pass without a question. For an open data file or a modified analysis
// file, any answer but the first button vetoes the action.
bool GuardChange_SetupTraces(int32_t item) {
  if (item < kFirstItem || item > kLastItem) return false;
  const bool fileOpen = State_StimBase.handle.dataFile.open;
  if (fileOpen && Choice_Alert("Trace assignments cannot be changed while a data file is open!", "Close Data File",
                               "Cancel", "", 2) != 1)
    return true;
  const bool modified = State_StimBase.onlineModified;
  if (modified && Choice_Alert("Trace assignments cannot be changed while the analysis file is modified!",
                               "Delete Changes", "Cancel", "", 2) != 1)
    return true;
  // The file is closed and the analysis reloaded only after both questions are accepted, so Cancel
  // on the second leaves the data file open. The flag is then set even if no assignment ends up
  // changed.
  if (fileOpen) DoClose_FileIO();
  if (modified) Load_OnlineProcs(false);
  Pending_SetupDialog.tcModeModified = true;
  return false;
}

bool CheckTraceKinds_50() {
  if (!Pending_SetupDialog.tcModeModified) return true;
  if (const int32_t pairs = Duplicates_SetupTraces(S()); pairs > 0) {
    const std::string text =
        "Trace Properties\r\rThere are " + std::to_string(pairs) + " duplicated trace assignment(s):";
    const int32_t answer = Choice_Alert(StrRef(std::string_view(text)), "Keep", "Undo", "Resolve", 3);
    // Keep (1) goes on and Undo (2) restores the snapshot. Resolve or any other answer returns
    // FALSE and keeps the window.
    if (answer != 1 && answer != 2) return false;
    if (answer == 2) UndoTraceAssignments_49();
  }
  // Checked again because Undo has cleared the flag.
  if (!Pending_SetupDialog.tcModeModified) return true;
  const std::string text = "Trace Assignments\r\rTo activate the new trace assignments\ryou must store the "
                           "configuation and\rre-start " + ProgramName();
  // After Restart, TRUE is returned only if the shutdown brought the run status to Quit. Any other
  // answer undoes the assignments and keeps the window.
  if (Choice_Alert(StrRef(std::string_view(text)), "Undo", "Restart", "", 2) == 2) {
    Installed_SetupDialog().verifyShutdown();
    return State_StimBase.runStatus >= RunStatus::Quit;
  }
  UndoTraceAssignments_49();
  return false;
}

void BindTraces_SetupTraces() {
  SettingsRecord& s = S();
  for (int32_t r = 1; r <= kRows; ++r) {
    if (Made_SetupDialogBase(TraceKind_SetupDialogBase(r)))
      FillProcField_ModDialogUt(Table, TraceKind_SetupDialogBase(r), &s.TcKind[r], SetTraceKind_82, nullptr);
    if (Made_SetupDialogBase(TraceSource_SetupDialogBase(r)))
      FillProcField_ModDialogUt(Table, TraceSource_SetupDialogBase(r), LowByteAdr_ModDialogUt(&s.TcEnumerator[r], 0),
                                nullptr, nullptr);
  }
  if (Made_SetupDialogBase(kUndo)) FillProcField_ModDialogUt(Table, kUndo, nullptr, UndoAction, nullptr);
  if (Made_SetupDialogBase(kReset)) FillProcField_ModDialogUt(Table, kReset, nullptr, ResetAction, nullptr);
}
