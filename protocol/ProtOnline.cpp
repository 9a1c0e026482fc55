#include "protocol/ProtOnline.h"

#include "analysis/OnlineProcs.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr int8_t kAssigned = static_cast<int8_t>(OnlineControlMode::AutoStimControlAssigned);

std::string_view Name(const AnalysisMethodRecord* m) { return {m->name, strnlen(m->name, sizeof m->name)}; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Whether a sequence of the data file names the method for its analysis.
bool NamedBySequence(std::string_view name) {
  TreeNode root = State_StimBase.handle.stimRoot;
  if (root == nullptr) return false;
  for (int32_t n = 1; n <= Count_Stim(root); ++n) {
    const StimulationRecord* s = AsStimulation_Stim(Child_Stim(root, n));
    if (s != nullptr && SameName(std::string_view(s->analysisName, strnlen(s->analysisName, 32)), name)) return true;
  }
  return false;
}

// The one method a new data file's tree holds until a real one is put in:
// the tree's only method, named by no sequence of the data file.
AnalysisMethodRecord* Placeholder(AnalysisRootRecord* root) {
  if (Entries_Tree(root) != 1) return nullptr;
  AnalysisMethodRecord* only = GetMethod_OnlineBase(root, 1);
  return only != nullptr && !NamedBySequence(Name(only)) ? only : nullptr;
}

void Use(Tree tree, AnalysisRootRecord* root, AnalysisMethodRecord* method) {
  OnlinePool_OnlineBase = tree;
  OnlineRoot_OnlineBase = root;
  // The method in use always belongs to the tree in use, whatever it holds.
  OnlineMethod_OnlineBase = method;
  OnlineFunction_OnlineBase = method != nullptr ? GetFunction_OnlineBase(method, 1) : nullptr;
  SwitchMethod_96(method);
}

bool EnterAssigned(std::string& message) {
  TreeHandle& h = State_StimBase.handle;
  AnalysisRootRecord* assigned = AsRoot_OnlineBase(h.onlinePlotRoot);
  AnalysisMethodRecord* active = OnlineMethod_OnlineBase;
  if (h.onlinePlotTree == nullptr || assigned == nullptr ||
      (active == nullptr && GetMethod_OnlineBase(assigned, 1) == nullptr)) {
    message = "OnlineControl: cannot switch - target is NIL";
    return false;
  }
  if (OnlinePool_OnlineBase != h.onlinePlotTree) {
    MasterPool_OnlineBase = OnlinePool_OnlineBase;
    MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  }
  MasterMethod_OnlineBase = active != nullptr ? GetEntry_Tree(active) : 0;
  AnalysisMethodRecord* found = active != nullptr ? MethodNamed_ProtOnline(assigned, Name(active)) : nullptr;
  if (found == nullptr && active != nullptr) {
    bool placeholderGone = false;
    found = CopyToAssignedPool_ProtOnline(h.onlinePlotTree, assigned, active, placeholderGone);
    if (found == nullptr) message = "Method failed to be copied to data tree.";
  }
  if (found == nullptr) found = GetMethod_OnlineBase(assigned, 1);
  if (found == nullptr) {
    // The copy failed on a tree without a method: nothing to use.
    message = "OnlineControl: cannot switch - target is NIL";
    return false;
  }
  Use(h.onlinePlotTree, assigned, found);
  return true;
}

bool LeaveAssigned(std::string& message) {
  if (MasterPool_OnlineBase == nullptr || MasterRoot_OnlineBase == nullptr) {
    message = "OnlineControl: cannot switch - target is NIL";
    return false;
  }
  AnalysisMethodRecord* active = OnlineMethod_OnlineBase;
  AnalysisMethodRecord* found = active != nullptr ? MethodNamed_ProtOnline(MasterRoot_OnlineBase, Name(active)) : nullptr;
  if (found == nullptr) found = GetMethod_OnlineBase(MasterRoot_OnlineBase, MasterMethod_OnlineBase);
  if (found == nullptr) found = GetMethod_OnlineBase(MasterRoot_OnlineBase, 1);
  Use(MasterPool_OnlineBase, MasterRoot_OnlineBase, found);
  return true;
}

}  // namespace

AnalysisMethodRecord* MethodNamed_ProtOnline(AnalysisRootRecord* root, std::string_view name) {
  if (root == nullptr) return nullptr;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    AnalysisMethodRecord* m = GetMethod_OnlineBase(root, n);
    if (m != nullptr && SameName(Name(m), name)) return m;
  }
  return nullptr;
}

AnalysisMethodRecord* CopyToAssignedPool_ProtOnline(Tree tree, AnalysisRootRecord* root,
                                                   const AnalysisMethodRecord* method, bool& placeholderGone) {
  placeholderGone = false;
  if (tree == nullptr || root == nullptr || method == nullptr) return nullptr;
  AnalysisMethodRecord* placeholder = Placeholder(root);
  const int32_t last = Entries_Tree(root) + 1;
  if (!Copy_Tree(tree, const_cast<AnalysisMethodRecord*>(method), root, last)) return nullptr;
  AnalysisMethodRecord* copy = GetMethod_OnlineBase(root, last);
  if (placeholder != nullptr) {
    if (placeholder == OnlineMethod_OnlineBase) {
      // The method in use goes: the caller chooses the one that follows it.
      OnlineMethod_OnlineBase = nullptr;
      OnlineFunction_OnlineBase = nullptr;
    }
    TreeNode node = placeholder;
    Delete_Tree(tree, node);
    placeholderGone = true;
  }
  return copy;
}

bool SwitchOnlineControl_ProtOnline(OnlineControlMode mode, std::string& message) {
  message.clear();
  // Without the assigned pool nothing is ever copied into a data file, so
  // its tree would stay without the methods its sequences name: the
  // automatic control takes them from the analysis pool instead.
  if (mode == OnlineControlMode::AutoStimControlAssigned && UseAssignedPool_OnlineBase == 0)
    mode = OnlineControlMode::AutoStimControlPool;
  const int8_t wanted = static_cast<int8_t>(mode);
  if (wanted == Settings_Setup.OnlineControl) return true;
  if (wanted == kAssigned) {
    if (!EnterAssigned(message)) return false;
  } else if (Settings_Setup.OnlineControl == kAssigned && OnlinePool_OnlineBase != MasterPool_OnlineBase) {
    if (!LeaveAssigned(message)) return false;
  }
  Settings_Setup.OnlineControl = wanted;
  return true;
}

void ResetOnlineControl_ProtOnline() {
  const TreeHandle& h = State_StimBase.handle;
  AnalysisRootRecord* assigned = AsRoot_OnlineBase(h.onlinePlotRoot);
  // A data file without methods gets its placeholder, which the first method
  // copied in replaces; without the assigned pool nothing is ever copied in,
  // so the file's tree is left as it was read.
  if (UseAssignedPool_OnlineBase != 0 && h.onlinePlotTree != nullptr && assigned != nullptr) {
    if (Entries_Tree(assigned) == 0) {
      auto* method = AsMethod_OnlineBase(Create_Tree(h.onlinePlotTree, assigned));
      if (method != nullptr) FillDefaultMethod_OnlineProcs(assigned, method);
    }
    AnalysisMethodRecord* method = GetMethod_OnlineBase(assigned, 1);
    if (method != nullptr && Entries_Tree(method) == 0) {
      auto* function = AsFunction_OnlineBase(Create_Tree(h.onlinePlotTree, method));
      if (function != nullptr)
        FillDefaultFunction_OnlineProcs(function, static_cast<int32_t>(AnalysisFunctionKind::Extremum));
    }
  }
  if (Settings_Setup.OnlineControl != kAssigned) return;
  AnalysisMethodRecord* first = assigned != nullptr ? GetMethod_OnlineBase(assigned, 1) : nullptr;
  if (h.onlinePlotTree != nullptr && first != nullptr) {
    Use(h.onlinePlotTree, assigned, first);
    return;
  }
  if (MasterPool_OnlineBase == nullptr || MasterRoot_OnlineBase == nullptr) return;
  AnalysisMethodRecord* method = GetMethod_OnlineBase(MasterRoot_OnlineBase, MasterMethod_OnlineBase);
  if (method == nullptr) method = GetMethod_OnlineBase(MasterRoot_OnlineBase, 1);
  Use(MasterPool_OnlineBase, MasterRoot_OnlineBase, method);
}
