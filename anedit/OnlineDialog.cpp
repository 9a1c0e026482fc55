/*
 * Finds, selects and copies the analysis methods of the tree in use, and keeps the editor's
 * selection globals in step with them. Name lookups ignore letter case and go through
 * NameToMethod_OnlineDialog, on which GetAnalysisIndex_31 and SelectAnalysis_OnlineDialog build.
 * ActivateAnalysis_32 turns a 1-based method index into a scroll offset and a visible row, and
 * calls SetOnline_OnlineProcs only when these change or `force` asks. The Assign, Duplicate and
 * "To Pool" commands either write a method's name into the selected series' sequence or copy a
 * method subtree with Copy_Tree. The row and offset move between the OnlineBase globals and
 * Settings_Setup through ApplySavedMethodRow_OnlineDialog and
 * CopyMethodRowToSettings_OnlineDialog.
 */
#include "anedit/OnlineDialog.h"

#include "analysis/OnlineProcs.h"
#include "anedit/OnlineLayout.h"
#include "anedit/OnlineWindow.h"
#include "base/LogUtil.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "display/DisplayBuffers.h"
#include "display/OsciDialog.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimedit/PgfDialog.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Writes `value` into the min or max of the X or Y scaling and reports a change. For example, a
// non-fixed Y axis with max 5 given 7 stores 7 and returns TRUE; given 5 again it returns FALSE.
bool StoreLimit(AnalysisGraphRecord& graph, double value, bool isX, bool isMax) {
  AxisScalingRecord& axis = isX ? graph.xScaling : graph.yScaling;
  if (axis.mode == static_cast<uint8_t>(AxisScalingMode::Fixed)) return false;
  double& limit = isMax ? axis.max : axis.min;
  // A NaN never equals itself, so a NaN limit is always stored.
  if (value == limit) return false;
  limit = value;
  return true;
}

// Names are fixed-size fields that need not end in a zero byte, so strnlen stops at `size`. A
// 32-character name filling a 32-byte field comes back whole.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Zero-fills the field first, so a shorter name leaves no old characters behind. A name longer
// than 32 is cut to 32, and a name of exactly 32 leaves no terminating zero, which is why Text
// reads with the field's size.
void SetName(char (&field)[32], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
}

// Method count of a root, 0 for no root. The const_cast is needed only because Entries_Tree takes
// a non-const pointer.
int32_t Methods(const AnalysisRootRecord* root) {
  return root != nullptr ? Entries_Tree(const_cast<AnalysisRootRecord*>(root)) : 0;
}

// The methods of `root` named `name` ignoring case.
int32_t CountNamed(const AnalysisRootRecord* root, StrRef name) {
  int32_t n = 0;
  for (int32_t i = 1; i <= Methods(root); ++i) {
    const AnalysisMethodRecord* m = GetMethod_OnlineBase(root, i);
    if (m != nullptr && EqualCap_Strings(StrRef(m->name), name)) ++n;
  }
  return n;
}

// The sequence of the series selected in the data file; nullptr when no
// series with a sequence is selected.
StimulationRecord* SelectedSequence() {
  // Both a selected series and its stimulation are needed; a series without a sequence counts as
  // no selection.
  const TreeHandle& h = State_StimBase.handle;
  if (h.series == nullptr || h.stimulation == nullptr) return nullptr;
  return AsStimulation_Stim(h.stimulation);
}

// Stores the method name in the sequence and then calls UpdateReplay_PgfDialog(true), so every
// assignment made here goes through the same update.
void NameMethodForSequence(StimulationRecord& sequence, const std::string& name) {
  SetName(sequence.analysisName, name);
  UpdateReplay_PgfDialog(true);
}

// Strips spaces only, not tabs. For example, "  ab " gives first 2 and last 3, so substr(2, 2) is
// "ab"; an all-space text gives an empty string.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The name the pool copy gets: TRUE with the name (and `replaced`, the
// method of that name it is to replace); FALSE when the user cancels.
bool AskPoolName(const AnalysisRootRecord* pool, std::string& name, AnalysisMethodRecord*& replaced) {
  // The prompt is preset with the active method's name. Each pass asks again, so a rejected name
  // can be edited rather than retyped.
  const std::string preset = Text(OnlineMethod_OnlineBase->name, sizeof OnlineMethod_OnlineBase->name);
  for (;;) {
    // 33 bytes hold a full 32-character name plus a terminating zero for the editor.
    char edited[33] = {};
    std::memcpy(edited, preset.data(), std::min(preset.size(), size_t{32}));
    if (!EditString_Alert("Name of new analysis method:", StrVar(edited))) return false;
    name = Trimmed(Text(edited, 32));
    // A method without a name could never be found again.
    if (name.empty()) return false;
    int32_t index = 0;
    // Looks the name up in the pool, not in the tree in use; a null `replaced` means the name is
    // free.
    NameToMethod_OnlineDialog(StrRef(name), pool, replaced, index);
    if (replaced == nullptr) return true;
    const int32_t answer = Choice_Alert(StrRef("Method \"" + name + "\" already exists in pool:"), "Cancel",
                                        "Replace", "New Name", 3);
    // Answer 2 returns with `replaced` set, so the caller replaces that method; answer 3 loops
    // back to the prompt, and anything else cancels.
    if (answer == 2) return true;
    // "New Name" is the default: taken by nobody, it would ask for ever.
    if (answer != 3 || AnsweredByDefault_Responder()) return false;
  }
}

}  // namespace

void NameToMethod_OnlineDialog(StrRef name, const AnalysisRootRecord* root, AnalysisMethodRecord*& method,
                               int32_t& index) {
  // Logs the name searched for and every index tried, so a failed lookup can be followed in the
  // log.
  WriteToLogString_LogUtil("OnlineDialog.NameToMethod", name);
  method = nullptr;
  index = 0;
  if (root != nullptr && name.length() > 0) {
    const int32_t count = Entries_Tree(const_cast<AnalysisRootRecord*>(root));
    for (int32_t i = 1; i <= count; ++i) {
      AnalysisMethodRecord* m = GetMethod_OnlineBase(root, i);
      WriteToLogInt_LogUtil("   Analysis Index", i);
      if (m == nullptr) continue;
      WriteToLogString_LogUtil("   EntryName", StrRef(m->name));
      // The first match wins, so of two methods whose names differ only in case, the lower index
      // is always the one returned.
      if (EqualCap_Strings(StrRef(m->name), name)) {
        method = m;
        index = i;
        return;
      }
    }
  }
  // Reached on every miss, including an empty name or no root, with `method` and `index` already
  // cleared.
  WriteToLog_LogUtil("  Method = NIL -> RETURN with Analysis Index 0");
}

// Searches OnlineRoot_OnlineBase, the tree in use, whichever pool that currently is.
int32_t GetAnalysisIndex_31(StrRef name) {
  WriteToLog_LogUtil("OnlineDialog.GetAnalysisIndex");
  AnalysisMethodRecord* method = nullptr;
  int32_t index = 0;
  NameToMethod_OnlineDialog(name, OnlineRoot_OnlineBase, method, index);
  return index;
}

bool AnalysisFound_OnlineDialog(StrRef name) { return GetAnalysisIndex_31(name) > 0; }

bool SelectAnalysis_OnlineDialog(StrRef name) {
  const AnalysisMethodRecord* active = OnlineMethod_OnlineBase;
  if (name.length() == 0 || active == nullptr) return false;
  // An active method that already has the name is kept as it is, without activating anything, even
  // when a lower index holds a method of the same name.
  if (EqualCap_Strings(StrRef(active->name), name)) return true;
  const int32_t index = GetAnalysisIndex_31(name);
  if (index == 0) return false;
  ActivateAnalysis_32(index, false);
  return true;
}

// Keeps one neighbour visible around the active row across the four rows. Scrolling up sets offset
// to index - 2, putting the method in row 2; scrolling down sets offset to index - 3, putting it
// in row 3. For example, offset 0 and index 6 give offset 3 and row 3; offset 5 and index 3 give
// offset 1 and row 2; index 1 gives offset -1, clamped to 0, so row 1.
void ActivateAnalysis_32(int32_t index, bool force) {
  WriteToLogInt_LogUtil("OnlineDialog.ActivateAnalysis Index", index);
  const int32_t oldOffset = MethodScrollOffset_OnlineBase;
  const int32_t oldRow = ActiveMethodIndex_OnlineBase;
  int32_t offset = oldOffset;
  if (index - offset < 1)
    offset = index - 2;
  else if (index - offset >= MethodRows_OnlineDialog)
    offset = index - (MethodRows_OnlineDialog - 1);
  if (offset < 0) offset = 0;
  MethodScrollOffset_OnlineBase = offset;
  ActiveMethodIndex_OnlineBase = index - offset;
  if (force || offset != oldOffset || ActiveMethodIndex_OnlineBase != oldRow) SetOnline_OnlineProcs();
}

void CheckMethodExists_38() {
  // Without a pool or a root there is nothing to point at, so both current pointers are cleared.
  if (OnlinePool_OnlineBase == nullptr || OnlineRoot_OnlineBase == nullptr) {
    OnlineMethod_OnlineBase = nullptr;
    OnlineFunction_OnlineBase = nullptr;
    return;
  }
  // Records whether the active method survived. A method picked or created below must start at its
  // first function, because the saved function row belongs to the old method.
  const bool methodKept = OnlineMethod_OnlineBase != nullptr;
  if (OnlineMethod_OnlineBase == nullptr) OnlineMethod_OnlineBase = GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1);
  if (OnlineMethod_OnlineBase == nullptr) {
    // An empty root gets one default method. The method is then read back at index 1 rather than
    // taken from the created node.
    auto* method = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
    if (method != nullptr) FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, method);
    OnlineMethod_OnlineBase = GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1);
  }
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  if (method == nullptr) {
    OnlineFunction_OnlineBase = nullptr;
    return;
  }
  // Edits go to the function whose row is shown selected: the selected row
  // of a method that stays, else the first function with its row selected.
  OnlineFunction_OnlineBase = methodKept ? GetFunction_OnlineBase(method, ActiveFunctionIndex_OnlineBase) : nullptr;
  if (OnlineFunction_OnlineBase != nullptr) return;
  // The function row and scroll are reset together so the list shows function 1 selected.
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
  OnlineFunction_OnlineBase = GetFunction_OnlineBase(method, 1);
  if (OnlineFunction_OnlineBase == nullptr) {
    // A method without functions gets one, filled as an Extremum function.
    auto* function = AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, method));
    if (function != nullptr)
      FillDefaultFunction_OnlineProcs(function, static_cast<int32_t>(AnalysisFunctionKind::Extremum));
    OnlineFunction_OnlineBase = function;
  }
}

bool MethodInStimTree_OnlineDialog(StrRef name, StimulationRecord*& sequence) {
  sequence = nullptr;
  // Only direct children of the stimulus root are searched; the first sequence naming the method
  // is returned.
  TreeNode root = State_StimBase.handle.stimRoot;
  if (root == nullptr) return false;
  const int32_t count = Count_Stim(root);
  for (int32_t n = 1; n <= count; ++n) {
    StimulationRecord* s = AsStimulation_Stim(Child_Stim(root, n));
    if (s != nullptr && EqualCap_Strings(StrRef(s->analysisName), name)) {
      sequence = s;
      return true;
    }
  }
  return false;
}

bool SetMinValue_OnlineDialog(AnalysisGraphRecord& graph, double value, bool isX) {
  return StoreLimit(graph, value, isX, false);
}

bool SetMaxValue_OnlineDialog(AnalysisGraphRecord& graph, double value, bool isX) {
  return StoreLimit(graph, value, isX, true);
}

void DoAssign_33() {
  const AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  // With no active method the command does nothing and shows no alert.
  if (method == nullptr) return;
  StimulationRecord* sequence = SelectedSequence();
  if (sequence == nullptr) {
    OK_Alert("Assign failed: no Series is selected in the tree.");
    return;
  }
  NameMethodForSequence(*sequence, Text(method->name, sizeof method->name));
}

void DoDuplicate_34() {
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  AnalysisRootRecord* root = OnlineRoot_OnlineBase;
  if (method == nullptr || root == nullptr || OnlinePool_OnlineBase == nullptr) return;
  StimulationRecord* sequence = SelectedSequence();
  if (sequence == nullptr) {
    OK_Alert("Duplicate failed: no Series is selected in the tree.");
    return;
  }
  // The suffix test only looks at where the last "_" sits, not at whether digits follow. For
  // example, "IV_3" has '_' two characters from the end, so suffix is 2; "IV_12" has it three from
  // the end, so suffix is 3; both give base "IV_". A plain "IV" keeps its whole name and gets base
  // "IV_".
  const std::string name = Text(method->name, sizeof method->name);
  // A name ending in "_" and one or two characters is itself a copy's: the
  // copy of a copy counts on from the same base.
  const size_t length = name.size();
  size_t suffix = 0;
  if (length >= 2 && name[length - 2] == '_')
    suffix = 2;
  else if (length >= 3 && name[length - 3] == '_')
    suffix = 3;
  const bool derived = suffix > 0;
  // The base is capped at 28 characters. With "_" and at most two digits added, the new name stays
  // within 31 characters, so it fits the 32-byte name field.
  std::string base = name.substr(0, std::min<size_t>(length - suffix, 28)) + "_";

  // A copy-style name held by exactly one method is not copied again. If the sequence has no
  // method assigned, that method is assigned as it is; if the sequence already names it, an alert
  // is shown. If the sequence names another method, a new copy is made below.
  if (derived && CountNamed(root, StrRef(name)) == 1) {
    const std::string assigned = Text(sequence->analysisName, sizeof sequence->analysisName);
    if (assigned.empty()) {
      NameMethodForSequence(*sequence, name);
      return;
    }
    if (EqualCap_Strings(StrRef(assigned), StrRef(name))) {
      OK_Alert("Duplicate: this method is already assigned to the selected series.");
      return;
    }
  }
  std::string fresh;
  // Tries base_1 up to base_99 and takes the first name that no method uses, ignoring case. If all
  // 99 names are taken, the command alerts and stops.
  for (int32_t n = 1; n <= 99 && fresh.empty(); ++n) {
    const std::string candidate = base + std::to_string(n);
    if (CountNamed(root, StrRef(candidate)) == 0) fresh = candidate;
  }
  if (fresh.empty()) {
    OK_Alert("Duplicate failed: could not generate new name.");
    return;
  }
  // The copy is appended after the last method. It is then fetched again by that position,
  // renamed, collapsed, made active and assigned to the sequence.
  const int32_t position = Methods(root) + 1;
  if (!Copy_Tree(OnlinePool_OnlineBase, method, root, position)) {
    OK_Alert("Duplicate failed: method could not be copied.");
    return;
  }
  AnalysisMethodRecord* copy = GetMethod_OnlineBase(root, position);
  SetName(copy->name, fresh);
  copy->expanded = false;
  ActivateAnalysis_32(position, false);
  NameMethodForSequence(*sequence, fresh);
}

void DoCopyToPool_35() {
  WriteToLog_LogUtil("OnlineDialog.DoCopyToPool");
  const AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  if (method == nullptr) {
    WriteToLog_LogUtil("   OnlineMethod = NIL -> RETURN");
    return;
  }
  Tree pool = MasterPool_OnlineBase;
  AnalysisRootRecord* root = MasterRoot_OnlineBase;
  // Only a method of the data file's own tree goes into the analysis pool.
  if (pool == nullptr || root == nullptr || OnlineRoot_OnlineBase == root) return;
  // A read-only analysis gets a notebook alert line, not a dialog, and nothing is asked.
  if (State_StimBase.onlineReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only analysis.");
    return;
  }
  std::string name;
  AnalysisMethodRecord* replaced = nullptr;
  if (!AskPoolName(root, name, replaced)) return;
  // The copy goes in before the method it replaces, which goes only once
  // the copy is there.
  const int32_t position = replaced != nullptr ? GetEntry_Tree(replaced) : Methods(root) + 1;
  // Copy_Tree takes a non-const method pointer, hence the const_cast on the active method.
  if (!Copy_Tree(pool, const_cast<AnalysisMethodRecord*>(method), root, position)) {
    OK_Alert("\"CopyToPool\" failed: method could not be copied.");
    return;
  }
  if (replaced != nullptr) {
    TreeNode old = replaced;
    Delete_Tree(pool, old);
  }
  AnalysisMethodRecord* copy = GetMethod_OnlineBase(root, position);
  SetName(copy->name, name);
  copy->expanded = false;
  // Marks the analysis as changed, the only place in this command that does.
  State_StimBase.onlineModified = true;
}

void ApplySavedMethodRow_OnlineDialog() {
  SettingsRecord& s = Settings_Setup;
  // The master root is preferred; without one, the tree in use is taken as the pool.
  const AnalysisRootRecord* pool = MasterRoot_OnlineBase != nullptr ? MasterRoot_OnlineBase : OnlineRoot_OnlineBase;
  if (pool == nullptr) return;
  // Invalid saved values start the list at method 1. For example, with 3 methods, row 2 and offset
  // 2 point at method 4, past the end, so row 1 and offset 0 are used.
  if (s.ActiveMethodIndex < 1 || s.ActiveMethodIndex > MethodRows_OnlineDialog || s.MethodScrollOffset < 0 ||
      s.ActiveMethodIndex + s.MethodScrollOffset > Methods(pool)) {
    s.ActiveMethodIndex = 1;
    s.MethodScrollOffset = 0;
  }
  // When the tree in use is not the pool, the saved row and offset become one absolute index into
  // the pool, and the visible rows are left untouched.
  if (OnlineRoot_OnlineBase != pool) {
    MasterMethod_OnlineBase = s.ActiveMethodIndex + s.MethodScrollOffset;
    return;
  }
  ActiveMethodIndex_OnlineBase = s.ActiveMethodIndex;
  MethodScrollOffset_OnlineBase = s.MethodScrollOffset;
  SetOnline_OnlineProcs();
}

// The inverse of ApplySavedMethodRow_OnlineDialog. The two 32-bit globals are narrowed into the
// configuration's 16-bit fields.
void CopyMethodRowToSettings_OnlineDialog() {
  SettingsRecord& s = Settings_Setup;
  const AnalysisRootRecord* pool = MasterRoot_OnlineBase != nullptr ? MasterRoot_OnlineBase : OnlineRoot_OnlineBase;
  if (pool == nullptr) return;
  if (OnlineRoot_OnlineBase == pool) {
    s.ActiveMethodIndex = int16_t(ActiveMethodIndex_OnlineBase);
    s.MethodScrollOffset = int16_t(MethodScrollOffset_OnlineBase);
    return;
  }
  // An absolute index is split back into a row and an offset. For example, index 7 gives row 4 and
  // offset 3; an index below 1 is taken as 1.
  const int32_t index = std::max(MasterMethod_OnlineBase, 1);
  s.ActiveMethodIndex = int16_t(std::min(index, MethodRows_OnlineDialog));
  s.MethodScrollOffset = int16_t(index - s.ActiveMethodIndex);
}

void SetCursor_OnlineDialog() {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  DisplayState& display = State_Display;
  if (f == nullptr || !display.LastSweepValid || display.LastDrawnSweep == nullptr) return;
  TreeNode trace = nullptr;
  if (!TraceCountToTrace_Display(display.LastDrawnSweep, f->yTrace, trace) || trace == nullptr) return;
  // The cursors are only set while the Analysis window's cursor item is enabled.
  if (!IsEnabled_50(&Dialog_OnlineWindow, kCursor)) return;
  if (Dialog_OsciDialog.Open) BringToFront_ModDialog(&Dialog_OsciDialog);
  display.CursorMode = true;
  if (!IsEnabled_50(&Dialog_OnlineWindow, kLBound)) display.BoundsLocked = true;
  // Bounds 0 and 1 are written only for a locked function whose cursorSource is 0; other functions
  // keep their bounds.
  if (display.BoundsLocked && f->cursorSource == 0) {
    f->leftBound = 0;
    f->rightBound = 1;
  }
  SetCursors_OsciDialog();
}
