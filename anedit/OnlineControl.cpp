#include "anedit/OnlineControl.h"

#include "anedit/OnlineDialog.h"
#include "analysis/OnlineBase.h"
#include "base/LogUtil.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <cstring>

namespace {

constexpr int8_t kPool = static_cast<int8_t>(OnlineControlMode::AutoStimControlPool);
constexpr int8_t kAssigned = static_cast<int8_t>(OnlineControlMode::AutoStimControlAssigned);
constexpr int8_t kNoAnalysis = static_cast<int8_t>(OnlineControlMode::NoAnalysis);

}  // namespace

void InitializeOnlineControl_40() {
  WriteToLog_LogUtil("OnlineDialog.InitializeOnlineControl");
  MasterPool_OnlineBase = OnlinePool_OnlineBase;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  MasterMethod_OnlineBase = OnlineMethod_OnlineBase != nullptr ? GetEntry_Tree(OnlineMethod_OnlineBase) : 0;
  int8_t& mode = Settings_Setup.OnlineControl;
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
  const int32_t index = OnlineMethod_OnlineBase != nullptr ? GetEntry_Tree(OnlineMethod_OnlineBase) : 1;
  CheckMethodExists_38();
  ActivateAnalysis_32(index, deleted);
}

int32_t EntryOfMode_OnlineControl(int32_t mode) {
  if (UseAssignedPool_OnlineBase != 0) return mode;
  if (mode == kNoAnalysis) return 2;
  return mode == kPool ? 1 : 0;
}

int32_t ModeOfEntry_OnlineControl(int32_t entry) {
  if (UseAssignedPool_OnlineBase != 0 || entry < 2) return entry;
  return kNoAnalysis;
}
