// The pool operations on methods and functions.
#include "analysis/OnlineProcs.h"

#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphSettings.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// Heap name handed to DefineTree_OnlineProcs when the analysis pool is first created.
constexpr char kPoolBuffer[] = "Online.VX";
// Four rows of methods or functions are shown at once, and a page scroll moves by three.
constexpr int32_t kRows = 4;
constexpr int32_t kPage = 3;

// Reads a fixed char array up to its first NUL but never past size, so a field filled to its full
// length without a terminator is still read within bounds. FIELD takes sizeof of its argument, so
// it only works on arrays, not on pointers.
std::string Field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }
#define FIELD(f) Field(f, sizeof f)

// Zero-fills the whole field and then copies at most size-1 bytes, so the result always ends in a
// NUL. For example, 40 characters put into a 32-byte field keep their first 31.
void SetText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Strips only blanks, not tabs. A string that is empty or all blanks gives an empty string.
std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Compares byte by byte after toupper, so "method-1" and "METHOD-1" count as the same name.
// Strings of different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

int32_t MethodCount() { return Entries_Tree(OnlineRoot_OnlineBase); }

bool AssignedPoolMode() { return Settings_Setup.OnlineControl == int8_t(OnlineControlMode::AutoStimControlAssigned); }

// Calls visit for every function reference of a method: the graph entries,
// the function operands, cursor sources and anchors. kind < 0: an entry.
template <typename Visit>
void ForEachReference(AnalysisMethodRecord* method, Visit visit) {
  // Graph entries pass their record so the visitor can switch the entry off instead of changing
  // the number.
  for (AnalysisGraphRecord& g : method->graphs)
    for (GraphEntryRecord& e : g.entries) {
      visit(e.xFunction, &e);
      visit(e.yFunction, &e);
    }
  const int32_t count = Entries_Tree(method);
  for (int32_t i = 1; i <= count; ++i) {
    AnalysisFunctionRecord& f = *GetFunction_OnlineBase(method, i);
    const int32_t kind = f.kind;
    // Kinds 100 and 101 use only the left operand.
    if (IsBinaryOperator_OnlineBase(kind) || kind == 100 || kind == 101) visit(f.leftOperand, nullptr);
    if (IsBinaryOperator_OnlineBase(kind) || IsUnaryOperator_OnlineBase(kind)) visit(f.rightOperand, nullptr);
    // The source is stored in one unsigned byte. It is widened so the visitor can take an
    // int16_t&, then clamped to 0..255 and written back. A source of 0 is never visited.
    if (f.cursorSource != 0) {
      int16_t source = f.cursorSource;
      visit(source, nullptr);
      f.cursorSource = uint8_t(std::clamp<int16_t>(source, 0, 255));
    }
    // The anchor is visited even when it is 0, so every visitor must handle 0 itself.
    visit(f.anchorFunction, nullptr);
  }
}

// An entry whose functions both exist may stay switched on.
void SwitchOffInvalidEntries(AnalysisMethodRecord* method) {
  // Valid function numbers run from 1 to count. Inactive entries are left alone even when they
  // hold out-of-range numbers.
  const int32_t count = Entries_Tree(method);
  for (AnalysisGraphRecord& g : method->graphs)
    for (GraphEntryRecord& e : g.entries)
      if (e.active && (e.xFunction < 1 || e.xFunction > count || e.yFunction < 1 || e.yFunction > count))
        e.active = false;
}

}  // namespace

// --- the pool ---------------------------------------------------------------------

bool AllocateOnline_93() {
  // Only the first call creates the pool and its root. Every call then appends one method holding
  // one default function.
  if (OnlinePool_OnlineBase == nullptr) {
    OnlinePool_OnlineBase = DefineTree_OnlineProcs(kPoolBuffer);
    if (OnlinePool_OnlineBase == nullptr) {
      WriteAlertLine_TreeHooks("Error defining Analysis Tree. ");
      if (State_StimBase.alertsAllowed) OK_Alert("Error defining Analysis Tree. ");
      return false;
    }
    // A null parent makes the new node the root of the pool.
    OnlineRoot_OnlineBase = AsRoot_OnlineBase(Create_Tree(OnlinePool_OnlineBase, nullptr));
    if (OnlineRoot_OnlineBase == nullptr) return false;
    FillDefaultRoot_OnlineProcs(OnlineRoot_OnlineBase);
  }
  auto* method = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
  if (method == nullptr) {
    WriteAlertLine_TreeHooks("Error creating Analysis. ");
    if (State_StimBase.alertsAllowed) OK_Alert("Error defining Analysis Tree. ");
    return false;
  }
  FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, method);
  // The new method becomes the current one, which CreateOnline_112 relies on when it sets the
  // name.
  OnlineMethod_OnlineBase = method;
  auto* function = AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, method));
  if (function == nullptr) return false;
  FillDefaultFunction_OnlineProcs(function, int32_t(AnalysisFunctionKind::Extremum));
  OnlineFunction_OnlineBase = function;
  return true;
}

void InitAnalyses_94() {
  InitVariables_OnlineProcs();
  if (!AllocateOnline_93()) OK_Alert("OnlineDialog: Cannot allocated analysis function.");
  // The master pool and root are recorded even when allocation failed. Shutdown_OnlineProcs uses
  // the master to decide which tree to release.
  MasterPool_OnlineBase = OnlinePool_OnlineBase;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
}

void Shutdown_OnlineProcs() {
  // Only the analysis pool is ours. In the assigned mode the tree in use is
  // the data file's own, which the data file releases; at the program's end
  // it does so before this module, so the tree in use cannot be told apart
  // by the data file's handle, which is empty by then. A pool that never
  // became the master is the tree in use: no data file's tree was put in
  // use without a master to return to.
  Tree own = MasterPool_OnlineBase != nullptr ? MasterPool_OnlineBase : OnlinePool_OnlineBase;
  Shutdown_Tree(own);
  // Clears every pointer and index, so a later InitAnalyses_94 builds a fresh pool.
  InitVariables_OnlineProcs();
}

// --- method names ------------------------------------------------------------------

bool NameIsUnique_OnlineProcs(StrRef name, const AnalysisRootRecord* root, const AnalysisMethodRecord* self) {
  // Case-insensitive check against every method except self. A null self checks all of them.
  const int32_t count = Entries_Tree(const_cast<AnalysisRootRecord*>(root));
  for (int32_t i = 1; i <= count; ++i) {
    const AnalysisMethodRecord* m = GetMethod_OnlineBase(root, i);
    if (m != self && SameName(FIELD(m->name), name.view())) return false;
  }
  return true;
}

bool UniqueName_97(StrVar name, AnalysisRootRecord* root, AnalysisMethodRecord* self, bool ask) {
  // Starts empty, so the first answer can never be taken as a repeat.
  std::string refused;
  for (;;) {
    // The candidate is rebuilt from name on each pass, and in later passes the user edits it.
    char candidate[32] = {};
    Assign_Strings(candidate, StrRef(name.chars, name.high));
    if (ask) {
      // Cancelling the edit dialog gives up without touching name.
      if (!EditString_Alert("Name of new analysis method:", candidate)) return false;
      const std::string answer = Trimmed(FIELD(candidate));
      // The name that clashed a moment ago, given back again, would ask for
      // ever: taken as a cancel.
      if (!refused.empty() && SameName(answer, refused)) return false;
      SetText(candidate, sizeof candidate, answer);
    }
    // The name is written back only once it is unique.
    if (NameIsUnique_OnlineProcs(candidate, root, self)) {
      Assign_Strings(name, candidate);
      return true;
    }
    const std::string question = "Method name \"" + FIELD(candidate) + "\" already exists:";
    // Button 2 is "New Name". Any other answer cancels. After a clash the user is always asked,
    // even if the call began with ask false.
    if (Choice_Alert(StrRef(question), "Cancel", "New Name", "", 2) != 2) return false;
    refused = FIELD(candidate);
    ask = true;
  }
}

bool CreateOnline_112(bool copy) {
  if (OnlineRoot_OnlineBase == nullptr) return false;
  const bool copying = copy && OnlineMethod_OnlineBase != nullptr;
  // The proposal counts one past the current number of methods. Copying "Foo" with 3 methods
  // proposes "Foo-4"; a new method proposes "Method-4". UniqueName_97 still asks if that name
  // exists.
  std::string proposal = copying ? FIELD(OnlineMethod_OnlineBase->name) + "-" : std::string("Method-");
  proposal += std::to_string(MethodCount() + 1);
  char name[32] = {};
  SetText(name, sizeof name, proposal);
  // Self is null because the new method does not exist yet.
  if (!UniqueName_97(name, OnlineRoot_OnlineBase, nullptr, true)) return false;
  if (copying) {
    const int32_t position = MethodCount() + 1;
    // The copy goes to the position after the last method.
    if (!Copy_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase, OnlineRoot_OnlineBase, position)) {
      OK_Alert("Copying of Analysis Method failed");
      return false;
    }
    OnlineMethod_OnlineBase = GetMethod_OnlineBase(OnlineRoot_OnlineBase, position);
    OnlineMethod_OnlineBase->expanded = false;
  } else if (!AllocateOnline_93()) {
    OK_Alert("New analysis method could not be allocated");
    return false;
  }
  // The name is set last, so it overrides the default name FillDefaultMethod_OnlineProcs gave the
  // new method.
  SetText(OnlineMethod_OnlineBase->name, sizeof OnlineMethod_OnlineBase->name, name);
  return true;
}

// Removes the functions past the visible ones and marks the method not expanded.
void TruncateMethod_72(AnalysisMethodRecord* method) {
  if (method == nullptr) return;
  const int32_t visible = GetVisibleFunctions_67(method);
  // Nothing is removed when there are no extra functions, or when no function is visible, so a
  // method is never emptied.
  if (Entries_Tree(method) <= visible || visible <= 0) return;
  // Deletes from the end backwards, so the remaining indices stay valid during the loop.
  for (int32_t i = Entries_Tree(method); i > visible; --i) {
    TreeNode f = Get_Tree(method, i);
    Delete_Tree(OnlinePool_OnlineBase, f);
  }
  method->expanded = false;
}

// --- stimulation records that name methods --------------------------------------------

namespace {

template <typename Change>
bool ForStimulationsNaming(StrRef name, Change change) {
  // Goes through every stimulation under the stimulation root and calls change on each one whose
  // analysis name matches, ignoring case. Returns whether any matched.
  TreeNode root = State_StimBase.handle.stimRoot;
  bool changed = false;
  const int32_t count = Entries_Tree(root);
  for (int32_t i = 1; i <= count; ++i) {
    StimulationRecord* s = AsStimulation_Stim(Get_Tree(root, i));
    if (SameName(FIELD(s->analysisName), name.view())) {
      change(*s);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

bool RenameInStimTree_100(StrRef oldName, StrRef newName) {
  return ForStimulationsNaming(oldName, [&](StimulationRecord& s) {
    // The new name is cut to fit the stimulation's field.
    SetText(s.analysisName, sizeof s.analysisName, std::string(newName.view()));
  });
}

bool RemoveRefrencesInStimTree_104(StrRef name) {
  return ForStimulationsNaming(name, [](StimulationRecord& s) {
    // A zeroed name matches no method name, so the reference is gone.
    std::memset(s.analysisName, 0, sizeof s.analysisName);
  });
}

// --- methods ------------------------------------------------------------------------

void DoScroll_OnlineProcs(int32_t& row, int32_t& offset, int32_t entries, int32_t rows, int32_t step, int32_t mode) {
  // row is the 1-based screen row and offset the number of entries scrolled past, so p is the
  // absolute position. An empty list is treated as one entry.
  const int32_t n = std::max(entries, 1);
  const int32_t s = std::min(step, n);
  int32_t p = row + offset;
  // Modes 0 and 1 page back and forward, 2 goes to the start and 3 to the end. Any other mode only
  // clamps again.
  switch (mode) {
    case 0: offset -= s; break;
    case 1: offset += s; break;
    case 2: offset = 0; p = 1; break;
    case 3: offset = n; p = n; break;
    default: break;
  }
  // Paging back past the start: overshooting by more than one jumps to position 1, while an offset
  // of exactly -1 only clamps to 0 and keeps p.
  if (offset < -1) {
    offset = 0;
    p = 1;
  } else if (offset == -1) {
    offset = 0;
  } else {
    // With n=10, rows=4 and offset 8 this gives 6. When n is smaller than rows, the max keeps the
    // offset at 0.
    offset = std::max(0, std::min(offset, n - rows));
  }
  // For example, n=10, row 2, offset 5 gives p=7. Paging forward gives offset 8, clamped to 6, so
  // row becomes 1. Pressing End gives offset 6 and p=10, so row becomes 4.
  row = std::clamp(p - offset, 1, rows);
}

void SwitchMethod_96(AnalysisMethodRecord* method) {
  // A null method or one without functions leaves every selection as it was.
  if (method == nullptr || Entries_Tree(method) == 0) return;
  OnlineMethod_OnlineBase = method;
  const int32_t number = GetEntry_Tree(method);
  // The scroll state is only rebuilt when it points at some other method. Mode 5 just clamps row
  // and offset to the list.
  if (number != ActiveMethodIndex_OnlineBase + MethodScrollOffset_OnlineBase) {
    ActiveMethodIndex_OnlineBase = number;
    MethodScrollOffset_OnlineBase = 0;
    DoScroll_OnlineProcs(ActiveMethodIndex_OnlineBase, MethodScrollOffset_OnlineBase, MethodCount(), kRows, kPage, 5);
  }
  // Switching methods always selects its first function and its first graph.
  OnlineFunction_OnlineBase = GetFunction_OnlineBase(method, 1);
  ActiveGraphIndex_OnlineBase = 0;
  GraphScrollOffset_OnlineBase = 0;
  // What the analysis window's refresh sets: function row 1 selected.
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
}

void SetOnlinePool_OnlineProcs(bool update) {
  (void)update;
  // update is ignored; this only selects the current method again.
  SwitchMethod_96(OnlineMethod_OnlineBase);
}

void ReInitialize_99(bool update) {
  Expand_OnlineProcs();
  SetOnlinePool_OnlineProcs(update);
}

void ScrollOnline_113(int32_t mode) {
  if (OnlineRoot_OnlineBase == nullptr) return;
  // Mode 4 appends a new method and then scrolls to the end, where the new method sits.
  if (mode == 4) {
    if (CreateOnline_112(false)) ScrollOnline_113(3);
    return;
  }
  if (mode >= 0 && mode <= 3)
    DoScroll_OnlineProcs(ActiveMethodIndex_OnlineBase, MethodScrollOffset_OnlineBase, MethodCount(), kRows, kPage,
                         mode);
  AnalysisMethodRecord* method =
      GetMethod_OnlineBase(OnlineRoot_OnlineBase, ActiveMethodIndex_OnlineBase + MethodScrollOffset_OnlineBase);
  // When no method sits at the selected position, one is created and used instead.
  if (method == nullptr) {
    if (!CreateOnline_112(false)) return;
    method = OnlineMethod_OnlineBase;
  }
  SwitchMethod_96(method);
  ReInitialize_99(true);
}

void DoNewOnline_OnlineProcs() {
  if (CreateOnline_112(false)) ScrollOnline_113(3);
}

void DoCopyOnline_OnlineProcs() {
  if (OnlineMethod_OnlineBase == nullptr) return;
  TruncateMethod_72(OnlineMethod_OnlineBase);
  if (CreateOnline_112(true)) ScrollOnline_113(3);
}

void DoBeginOnlineScroll_OnlineProcs() { ScrollOnline_113(2); }
void DoLeftOnlineScroll_OnlineProcs() { ScrollOnline_113(0); }
void DoRightOnlineScroll_OnlineProcs() { ScrollOnline_113(1); }
void DoEndOnlineScroll_OnlineProcs() { ScrollOnline_113(3); }
void SetOnline_OnlineProcs() { ScrollOnline_113(5); }

void DoSetOnlinePool_OnlineProcs(int32_t row) {
  // Clicking a row with no method under it creates a new method.
  if (GetMethod_OnlineBase(OnlineRoot_OnlineBase, row + MethodScrollOffset_OnlineBase) != nullptr) {
    ActiveMethodIndex_OnlineBase = row;
    ScrollOnline_113(5);
  } else if (CreateOnline_112(false)) {
    ScrollOnline_113(3);
  }
}

void DoMoveOnline_OnlineProcs() {
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  if (method == nullptr) {
    OK_Alert("No analysis method selected!");
    return;
  }
  const int32_t a = GetEntry_Tree(method);
  const int32_t n = MethodCount();
  // Example with a=2 and n=5, where the user enters 4. Since p>a, p becomes 5. The copy is
  // inserted before the fifth method, the original at 2 is deleted, and the copy ends at 4 (p-1).
  // Entering 1 with a=3 inserts at 1 and deletes the original, now at 4 (a+1).
  int32_t p = Number_Alert("Position to which to move:", a);
  p = std::max(p, 1);
  if (p > a) ++p;
  // A number past the end moves the method to the last place.
  p = std::min(p, n + 1);
  // Entering the method's own number does nothing and skips the reinitialisation.
  if (p == a) return;
  if (!Copy_Tree(OnlinePool_OnlineBase, method, OnlineRoot_OnlineBase, p)) {
    OK_Alert("Moving of analysis method failed !");
  } else {
    TreeNode old = Get_Tree(OnlineRoot_OnlineBase, p > a ? a : a + 1);
    Delete_Tree(OnlinePool_OnlineBase, old);
    SwitchMethod_96(GetMethod_OnlineBase(OnlineRoot_OnlineBase, p > a ? p - 1 : p));
    ScrollOnline_113(5);
  }
  ReInitialize_99(true);
}

void DoDeleteOnline_OnlineProcs() {
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  if (method == nullptr) return;
  const std::string name = FIELD(method->name);
  if (AssignedPoolMode()) {
    std::string assigned;
    // Only the first matching stimulation is named in the question.
    ForStimulationsNaming(StrRef(name), [&](StimulationRecord& s) {
      if (assigned.empty()) assigned = FIELD(s.entryName);
    });
    if (!assigned.empty()) {
      const std::string question = std::string("This method is assigned e.g. to PGF-Template") + LF_Alert + TAB_Alert +
                                   "\"" + assigned + "\"" + LF_Alert + "Delete method and all references:";
      // Button 2 is "Delete". In assigned mode a method that no stimulation names is deleted
      // without asking.
      if (Choice_Alert(StrRef(question), "Cancel", "Delete", "", 1) != 2) return;
      RemoveRefrencesInStimTree_104(StrRef(name));
    }
  } else if (!YesNo_Alert("Really delete this analysis method?", false)) {
    return;
  }
  int32_t m = GetEntry_Tree(method);
  TreeNode node = method;
  if (MethodCount() == 1) {
    // A pool never becomes empty: the replacement comes first.
    if (!AllocateOnline_93()) return;
    // The replacement is appended at position 2, so after the deletion it is method 1.
    Delete_Tree(OnlinePool_OnlineBase, node);
    m = 1;
  } else {
    Delete_Tree(OnlinePool_OnlineBase, node);
    // When the last method was deleted, the selection moves to the new last one. The screen row
    // moves up if it can, otherwise the offset does, otherwise the list goes back to the top.
    if (m > MethodCount()) {
      m = MethodCount();
      if (ActiveMethodIndex_OnlineBase >= 2) {
        --ActiveMethodIndex_OnlineBase;
      } else if (MethodScrollOffset_OnlineBase >= 2) {
        --MethodScrollOffset_OnlineBase;
      } else {
        ActiveMethodIndex_OnlineBase = 1;
        MethodScrollOffset_OnlineBase = 0;
      }
    }
  }
  // Clears the pointers to the deleted records before selecting the method at m.
  OnlineMethod_OnlineBase = nullptr;
  OnlineFunction_OnlineBase = nullptr;
  SwitchMethod_96(GetMethod_OnlineBase(OnlineRoot_OnlineBase, m));
  ReInitialize_99(true);
}

void DoNameOnline_OnlineProcs(StrRef text) {
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  if (method == nullptr) return;
  // Cut to the field's size-1 characters after trimming.
  const std::string wanted = Trimmed(std::string(text.view())).substr(0, sizeof method->name - 1);
  if (NameIsUnique_OnlineProcs(StrRef(wanted), OnlineRoot_OnlineBase, method)) {
    // Stimulations are renamed before the field is overwritten, because the old name is read from
    // that field.
    if (AssignedPoolMode()) RenameInStimTree_100(StrRef(FIELD(method->name)), StrRef(wanted));
    SetText(method->name, sizeof method->name, wanted);
  } else {
    char current[32] = {};
    Assign_Strings(current, method->name);
    // With ask false, the method's current name is checked first. The name dialog opens only if
    // that name also clashes.
    if (UniqueName_97(current, OnlineRoot_OnlineBase, method, false)) Assign_Strings(method->name, current);
  }
  SetOnlinePool_OnlineProcs(true);
}

// --- functions -----------------------------------------------------------------------

int16_t FixupEntryIndex_108(int32_t reference, int32_t a, int32_t p) {
  // a is the old number and p the final one. With a=2 and p=4, 2 becomes 4, 3 becomes 2 and 4
  // becomes 3. With a=4 and p=2, 4 becomes 2, 2 becomes 3 and 3 becomes 4. All other numbers stay
  // as they are.
  if (reference == a) return int16_t(p);
  if (a < p && reference > a && reference <= p) return int16_t(reference - 1);
  if (a > p && reference >= p && reference < a) return int16_t(reference + 1);
  return int16_t(reference);
}

void ScrollFunction_105(int32_t mode) {
  // Scrolls only over the visible functions, then derives the active function and the current
  // function pointer from the new row and offset.
  int32_t row = ActiveFunctionIndex_OnlineBase - FunctionScrollOffset_OnlineBase;
  if (mode >= 0 && mode <= 3)
    DoScroll_OnlineProcs(row, FunctionScrollOffset_OnlineBase, GetVisibleFunctions_67(OnlineMethod_OnlineBase), kRows,
                         kPage, mode);
  ActiveFunctionIndex_OnlineBase = FunctionScrollOffset_OnlineBase + row;
  OnlineFunction_OnlineBase = GetFunction_OnlineBase(OnlineMethod_OnlineBase, ActiveFunctionIndex_OnlineBase);
}

void DoBeginFunctionScroll_OnlineProcs() { ScrollFunction_105(2); }
void DoLeftFunctionScroll_OnlineProcs() { ScrollFunction_105(0); }
void DoRightFunctionScroll_OnlineProcs() { ScrollFunction_105(1); }
void DoEndFunctionScroll_OnlineProcs() { ScrollFunction_105(3); }

bool DoAllocateFunction_91(AnalysisFunctionRecord*& function, int32_t position) {
  function = nullptr;
  if (OnlineMethod_OnlineBase == nullptr) return false;
  // Inserts at position+1, right after the function numbered position. function is null on every
  // failure.
  function = AsFunction_OnlineBase(Insert_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase, position + 1));
  if (function == nullptr) return false;
  FillDefaultFunction_OnlineProcs(function, int32_t(AnalysisFunctionKind::Extremum));
  return true;
}

void DoNewFunction_OnlineProcs() {
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  if (method == nullptr) return;
  // The copies of an expanded method follow the user's functions; they are
  // rebuilt with the new function at the next expansion.
  TruncateMethod_72(method);
  AnalysisFunctionRecord* function = nullptr;
  if (!DoAllocateFunction_91(function, GetVisibleFunctions_67(method))) return;
  method->expanded = false;
  // The new function is the last visible one, and scrolling to the end selects it.
  ScrollFunction_105(3);
}

void DoSetActiveFunction_OnlineProcs(int32_t row) {
  const int32_t number = row + FunctionScrollOffset_OnlineBase;
  // Clicking a row past the last visible function creates a new one.
  if (number > GetVisibleFunctions_67(OnlineMethod_OnlineBase)) {
    DoNewFunction_OnlineProcs();
    return;
  }
  ActiveFunctionIndex_OnlineBase = number;
  ScrollFunction_105(5);
}

void DoCopyFunction_OnlineProcs() {
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  if (method == nullptr || OnlineFunction_OnlineBase == nullptr) {
    OK_Alert("No analysis function selected!");
    return;
  }
  // The number is read before truncation, and the source is fetched again by number afterwards,
  // since truncation deletes nodes.
  const int32_t number = GetEntry_Tree(OnlineFunction_OnlineBase);
  TruncateMethod_72(method);
  AnalysisFunctionRecord* source = GetFunction_OnlineBase(method, number);
  // The copy is appended after the last visible function. A failure is only written to the
  // terminal.
  if (source == nullptr ||
      !Copy_Tree(OnlinePool_OnlineBase, source, method, GetVisibleFunctions_67(method) + 1))
    WriteLine_TermIO("ERROR Analysis: Copy failed");
  method->expanded = false;
  ScrollFunction_105(3);
}

void DoDeleteFunction_OnlineProcs() {
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  AnalysisFunctionRecord* function = OnlineFunction_OnlineBase;
  if (method == nullptr || function == nullptr) return;
  // At least one visible function must remain.
  if (GetVisibleFunctions_67(method) <= 1) {
    OK_Alert("Cannot delete all functions.");
    return;
  }
  const int32_t d = GetEntry_Tree(function);
  // The copies follow the user's numbering; they are rebuilt afterwards.
  TruncateMethod_72(method);
  // The selection moves to the function before the deleted one, unless the first was deleted.
  if (ActiveFunctionIndex_OnlineBase > 1) --ActiveFunctionIndex_OnlineBase;
  TreeNode node = GetFunction_OnlineBase(method, d);
  Delete_Tree(OnlinePool_OnlineBase, node);
  method->expanded = false;
  // The references follow the functions that moved up; one that named the
  // deleted function names none (0) and its graph entry is switched off.
  ForEachReference(method, [d](int16_t& reference, GraphEntryRecord* entry) {
    if (reference == d) {
      if (entry != nullptr)
        entry->active = false;
      else
        reference = 0;
    } else if (reference > d) {
      --reference;
    }
  });
  // When the active function would sit above the visible rows, the list goes back by four rows
  // (one screen), or to the top.
  if (FunctionScrollOffset_OnlineBase >= ActiveFunctionIndex_OnlineBase)
    FunctionScrollOffset_OnlineBase = std::max(0, FunctionScrollOffset_OnlineBase - 4);
  // Switches off any active entry left holding a number past the new count.
  SwitchOffInvalidEntries(method);
  ScrollFunction_105(5);
}

void DoMoveFunction_OnlineProcs() {
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  AnalysisFunctionRecord* function = OnlineFunction_OnlineBase;
  if (method == nullptr || function == nullptr) {
    OK_Alert("No analysis function selected!");
    return;
  }
  const int32_t a = GetEntry_Tree(function);
  TruncateMethod_72(method);
  const int32_t n = GetVisibleFunctions_67(method);
  int32_t p = Number_Alert("Position to which to move:", a);
  p = std::max(p, 1);
  // The same position arithmetic as DoMoveOnline_OnlineProcs. After the copy and the delete, p is
  // lowered to the moved function's final number.
  if (p > a) ++p;
  p = std::min(p, n + 1);
  if (p == a) return;
  if (!Copy_Tree(OnlinePool_OnlineBase, GetFunction_OnlineBase(method, a), method, p)) {
    OK_Alert("Moving of analysis function failed !");
    return;
  }
  TreeNode old = Get_Tree(method, p > a ? a : a + 1);
  Delete_Tree(OnlinePool_OnlineBase, old);
  if (p > a) --p;
  method->expanded = false;
  ForEachReference(method, [a, p](int16_t& reference, GraphEntryRecord*) {
    // Zero means no function, so it is skipped. Every other reference follows the move.
    if (reference != 0) reference = FixupEntryIndex_108(reference, a, p);
  });
  FunctionScrollOffset_OnlineBase = 0;
  ActiveFunctionIndex_OnlineBase = p;
  ScrollFunction_105(5);
}

void ReturnFromFunctionKind_OnlineProcs(bool accepted) {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  // Kinds 39 to 51 start with a target value of 0.
  if (f != nullptr && f->kind >= 39 && f->kind <= 51) f->targetValue = 0;
  // The kind changed, so the method must be expanded again.
  if (OnlineMethod_OnlineBase != nullptr) OnlineMethod_OnlineBase->expanded = false;
  // A kind that no longer fits an entry of the graph being edited switches
  // that entry off, with the reason.
  if (accepted) CheckGraphEntries_OnlineProcs();
}

void CheckDoFit_OnlineProcs() {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  // A trace-valued kind that fits cannot keep cursor mode 1, which is reset to 0.
  if (f != nullptr && IsTraceValued_OnlineBase(f->kind) && f->doFit && f->cursorMode == 1) f->cursorMode = 0;
}
