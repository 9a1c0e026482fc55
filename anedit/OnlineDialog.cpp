#include "anedit/OnlineDialog.h"

#include "analysis/OnlineProcs.h"
#include "base/LogUtil.h"
#include "tree/RunState.h"
#include "tree/Tree.h"


namespace {

bool StoreLimit(AnalysisGraphRecord& graph, double value, bool isX, bool isMax) {
  AxisScalingRecord& axis = isX ? graph.xScaling : graph.yScaling;
  if (axis.mode == static_cast<uint8_t>(AxisScalingMode::Fixed)) return false;
  double& limit = isMax ? axis.max : axis.min;
  // A NaN never equals itself, so a NaN limit is always stored.
  if (value == limit) return false;
  limit = value;
  return true;
}

}  // namespace

void NameToMethod_OnlineDialog(StrRef name, const AnalysisRootRecord* root, AnalysisMethodRecord*& method,
                               int32_t& index) {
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
      if (EqualCap_Strings(StrRef(m->name), name)) {
        method = m;
        index = i;
        return;
      }
    }
  }
  WriteToLog_LogUtil("  Method = NIL -> RETURN with Analysis Index 0");
}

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
  if (EqualCap_Strings(StrRef(active->name), name)) return true;
  const int32_t index = GetAnalysisIndex_31(name);
  if (index == 0) return false;
  ActivateAnalysis_32(index, false);
  return true;
}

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
  if (OnlinePool_OnlineBase == nullptr || OnlineRoot_OnlineBase == nullptr) {
    OnlineMethod_OnlineBase = nullptr;
    OnlineFunction_OnlineBase = nullptr;
    return;
  }
  if (OnlineMethod_OnlineBase == nullptr) OnlineMethod_OnlineBase = GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1);
  if (OnlineMethod_OnlineBase == nullptr) {
    auto* method = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
    if (method != nullptr) FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, method);
    OnlineMethod_OnlineBase = GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1);
  }
  AnalysisMethodRecord* method = OnlineMethod_OnlineBase;
  if (method == nullptr) {
    OnlineFunction_OnlineBase = nullptr;
    return;
  }
  OnlineFunction_OnlineBase = GetFunction_OnlineBase(method, 1);
  if (OnlineFunction_OnlineBase == nullptr) {
    auto* function = AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, method));
    if (function != nullptr)
      FillDefaultFunction_OnlineProcs(function, static_cast<int32_t>(AnalysisFunctionKind::Extremum));
    OnlineFunction_OnlineBase = function;
  }
}

bool MethodInStimTree_OnlineDialog(StrRef name, StimulationRecord*& sequence) {
  sequence = nullptr;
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
