/*
 * Decides which pool of analysis methods online analysis uses, and keeps the data file's assigned
 * pool in step with the master pool. InitializeOnlineControl_40 saves the current pool as the
 * master, clamps the OnlineControl setting and, in assigned mode, switches the current pool, root
 * and method to the data file's. CleanAssignedPool_OnlineDialog deletes assigned methods that no
 * sequence names, and CopyOnlinePlot_OnlineDialog copies a series' method into the assigned pool.
 * The last two functions map between modes and list entries.
 */
#include "anedit/OnlineControl.h"

#include "anedit/OnlineDialog.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "base/LogUtil.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "protocol/ProtOnline.h"
#include "settings/Setup.h"
#include "stimedit/PgfDialog.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <cstring>
#include <string>

namespace {

constexpr int8_t kPool = static_cast<int8_t>(OnlineControlMode::AutoStimControlPool);
constexpr int8_t kAssigned = static_cast<int8_t>(OnlineControlMode::AutoStimControlAssigned);
constexpr int8_t kNoAnalysis = static_cast<int8_t>(OnlineControlMode::NoAnalysis);
constexpr int8_t kSelected = static_cast<int8_t>(OnlineControlMode::UseSelectedMethod);

// The method that analyses a series whose sequence names `name`.
AnalysisMethodRecord* SourceMethod(StrRef name, int8_t mode) {
  // In selected-method mode the current method is used, whatever the name. Otherwise the name is
  // looked up in the master pool, giving nullptr when it is absent.
  if (mode == kSelected) return OnlineMethod_OnlineBase;
  WriteToLog_LogUtil("   -> NameToMethod: OnlineBase.MasterRoot (Source)");
  AnalysisMethodRecord* method = nullptr;
  int32_t index = 0;
  NameToMethod_OnlineDialog(name, MasterRoot_OnlineBase, method, index);
  return method;
}

}  // namespace

// Must run before the current pool is switched, because the master globals are copied from the
// current ones here.
void InitializeOnlineControl_40() {
  WriteToLog_LogUtil("OnlineDialog.InitializeOnlineControl");
  MasterPool_OnlineBase = OnlinePool_OnlineBase;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  MasterMethod_OnlineBase = OnlineMethod_OnlineBase != nullptr ? GetEntry_Tree(OnlineMethod_OnlineBase) : 0;
  int8_t& mode = Settings_Setup.OnlineControl;
  // Out-of-range modes, and assigned mode when there is no assigned pool, fall back to the pool
  // mode.
  if (mode > kNoAnalysis || mode < 0 || (mode == kAssigned && UseAssignedPool_OnlineBase == 0)) mode = kPool;
  if (mode == kAssigned) {
    const TreeHandle& h = State_StimBase.handle;
    OnlinePool_OnlineBase = h.onlinePlotTree;
    OnlineRoot_OnlineBase = AsRoot_OnlineBase(h.onlinePlotRoot);
    OnlineMethod_OnlineBase = GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1);
    CopyWinNrToAssignedPool_39();
  }
  CheckMethodExists_38();
}

// Copies the master pool's graph window layout to the assigned pool once: only when the assigned
// pool has no valid layout and the master has one. It also returns false when a root is missing or
// both roots are the same.
bool CopyWinNrToAssignedPool_39() {
  AnalysisRootRecord* assigned = AsRoot_OnlineBase(State_StimBase.handle.onlinePlotRoot);
  const AnalysisRootRecord* pool = MasterRoot_OnlineBase;
  if (assigned == nullptr || pool == nullptr || assigned == pool || assigned->windowsValid || !pool->windowsValid)
    return false;
  std::memcpy(assigned->graphWindow, pool->graphWindow, sizeof assigned->graphWindow);
  assigned->windowsValid = true;
  return true;
}

void CleanAssignedPool_OnlineDialog() {
  WriteToLog_LogUtil("OnlineDialog.CleanAssignedPool");
  const TreeHandle& h = State_StimBase.handle;
  AnalysisRootRecord* root = AsRoot_OnlineBase(h.onlinePlotRoot);
  if (h.onlinePlotTree == nullptr || root == nullptr || Entries_Tree(root) == 0) return;
  const bool inUse = OnlineRoot_OnlineBase == root;
  bool deleted = false;
  // Walks from the last method down, so a deletion leaves the lower entry numbers valid. A method
  // that a sequence in the stimulus tree names is kept.
  for (int32_t n = Entries_Tree(root); n >= 1; --n) {
    AnalysisMethodRecord* method = GetMethod_OnlineBase(root, n);
    WriteToLogString_LogUtil("  Method", StrRef(method->name));
    StimulationRecord* sequence = nullptr;
    if (MethodInStimTree_OnlineDialog(StrRef(method->name), sequence)) continue;
    if (method == OnlineMethod_OnlineBase) {
      // The function being edited belongs to the method that goes.
      OnlineMethod_OnlineBase = nullptr;
      OnlineFunction_OnlineBase = nullptr;
    }
    TreeNode node = method;
    Delete_Tree(h.onlinePlotTree, node);
    deleted = true;
  }
  // The analysis pool in use keeps its own selection.
  if (!inUse) return;
  // The selection is taken by entry number after the deletions; when the selected method was
  // deleted, entry 1 is used.
  const int32_t index = OnlineMethod_OnlineBase != nullptr ? GetEntry_Tree(OnlineMethod_OnlineBase) : 1;
  CheckMethodExists_38();
  ActivateAnalysis_32(index, deleted);
}

bool CopyOnlinePlot_OnlineDialog(StrVar name) {
  // Returns true whenever there is nothing to copy or the copy is skipped: no assigned pool, an
  // empty name, a mode outside selected..assigned, or an unknown method. It returns false only
  // when the assigned tree is missing or the copy fails.
  if (UseAssignedPool_OnlineBase == 0 || name.length() == 0) return true;
  WriteToLogString_LogUtil("OnlineDialog.CopyOnlinePlot: Copy Method to data file", name);
  const int8_t mode = Settings_Setup.OnlineControl;
  WriteToLogInt_LogUtil("OnlineControl", mode);
  if (mode < kSelected || mode > kAssigned) return true;
  const AnalysisMethodRecord* source = SourceMethod(name, mode);
  if (source == nullptr) {
    WriteToLog_LogUtil("   SourceMethod = NIL -> Creating Analysis-Plot failed");
    const std::string line =
        "Creating Analysis-Plot failed: Analysis method \"" + std::string(name.view()) + "\" not found";
    WriteAlertLine_TermIO(StrRef(line));
    return true;
  }
  const TreeHandle& h = State_StimBase.handle;
  AnalysisRootRecord* assigned = AsRoot_OnlineBase(h.onlinePlotRoot);
  if (h.onlinePlotTree == nullptr || assigned == nullptr) {
    WriteToLog_LogUtil("   OnlinePlotTree is NIL !!!!");
    return false;
  }
  WriteToLog_LogUtil("   -> NameToMethod: StimBase.State.CurrTree.OnlinePlotRoot (Target)");
  WriteToLogInt_LogUtil("      NameToMethod: AnalIndex", GetEntry_Tree(const_cast<AnalysisMethodRecord*>(source)));
  AnalysisMethodRecord* target = nullptr;
  int32_t index = 0;
  NameToMethod_OnlineDialog(StrRef(source->name), assigned, target, index);
  bool placeholderGone = false;
  // A method already in the assigned pool under the source's name is not copied again.
  if (target == nullptr &&
      CopyToAssignedPool_ProtOnline(h.onlinePlotTree, assigned, source, placeholderGone) == nullptr)
    return false;
  // The series' copy of the sequence names the method that analysed it.
  if (!EqualCap_Strings(name, StrRef(source->name))) {
    Assign_Strings(name, StrRef(source->name));
    UpdateReplay_PgfDialog(true);
  }
  CopyWinNrToAssignedPool_39();
  // When the copy reports placeholderGone in assigned mode, online analysis is set up again, and
  // the current method is checked afterwards.
  if (placeholderGone && mode == kAssigned) {
    WriteToLog_LogUtil("   -> OnlineProcs.SetOnline ");
    SetOnline_OnlineProcs();
    CheckMethodExists_38();
  }
  return true;
}

// With an assigned pool, the mode and the list entry are the same number. Without one, the pool
// mode maps to 1, no-analysis to 2 and every other mode to 0.
int32_t EntryOfMode_OnlineControl(int32_t mode) {
  if (UseAssignedPool_OnlineBase != 0) return mode;
  if (mode == kNoAnalysis) return 2;
  return mode == kPool ? 1 : 0;
}

int32_t ModeOfEntry_OnlineControl(int32_t entry) {
  // Entries below 2 are returned unchanged as the mode; without an assigned pool, 2 and above mean
  // no analysis.
  if (UseAssignedPool_OnlineBase != 0 || entry < 2) return entry;
  return kNoAnalysis;
}
