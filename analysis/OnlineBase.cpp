/*
 * Defines the analysis tree's per-level record sizes, the shared module state with its starting
 * values, and the classes that sort a function's raw kind byte. The classes test plain numbers on
 * an int32_t. So any value outside 0..115, such as an unnamed byte read from a file, belongs to
 * none of them. The two getters check a 1-based position against the node's child count before
 * returning the tree node as a record.
 */
#include "analysis/OnlineBase.h"

// Indexed by tree level: root, method, function.
const int32_t RamSizes_OnlineTree[Levels_OnlineBase] = {
    int32_t(sizeof(AnalysisRootRecord)), int32_t(sizeof(AnalysisMethodRecord)),
    int32_t(sizeof(AnalysisFunctionRecord))};

Tree OnlinePool_OnlineBase = nullptr;
AnalysisRootRecord* OnlineRoot_OnlineBase = nullptr;
AnalysisMethodRecord* OnlineMethod_OnlineBase = nullptr;
AnalysisFunctionRecord* OnlineFunction_OnlineBase = nullptr;
Tree MasterPool_OnlineBase = nullptr;
AnalysisRootRecord* MasterRoot_OnlineBase = nullptr;
int32_t MasterMethod_OnlineBase = 0;
// Method and function positions start at 1 because both are numbered from 1; the graph index
// starts at graph 0.
int32_t ActiveMethodIndex_OnlineBase = 1;
int32_t MethodScrollOffset_OnlineBase = 0;
int32_t ActiveFunctionIndex_OnlineBase = 1;
int32_t FunctionScrollOffset_OnlineBase = 0;
int32_t ActiveGraphIndex_OnlineBase = 0;
int32_t GraphScrollOffset_OnlineBase = 0;
int16_t XWaveCopy_OnlineBase[EntriesPerGraph_OnlineBase] = {};
int16_t YWaveCopy_OnlineBase[EntriesPerGraph_OnlineBase] = {};
int16_t XWaveDisp_OnlineBase[EntriesPerGraph_OnlineBase] = {};
int16_t YWaveDisp_OnlineBase[EntriesPerGraph_OnlineBase] = {};
int32_t LastEntrySelection_OnlineBase = 0;
uint8_t IsOnlineAnalysis_OnlineBase = 0;
uint8_t SendOnlineAnalysis_OnlineBase = 0;
uint8_t SendOfflineAnalysis_OnlineBase = 0;
uint8_t UseAssignedPool_OnlineBase = 0;

bool IsBinaryOperator_OnlineBase(int32_t kind) { return (kind >= 29 && kind <= 32) || kind == 65; }

bool IsUnaryOperator_OnlineBase(int32_t kind) { return (kind >= 33 && kind <= 38) || kind == 73 || kind == 74; }

// Slope, Intercept and Tau have an X trace, but unlike the others it is not stored by trace kind.
bool HasXTrace_OnlineBase(int32_t kind) {
  switch (kind) {
    case 13: case 53: case 66: case 79: case 102: case 103: case 104: case 105: return true;
    default: return false;
  }
}

bool StoresXTraceByKind_OnlineBase(int32_t kind) {
  return kind == 53 || kind == 66 || kind == 79 || kind == 103 || kind == 104;
}

bool IsAnchorKind_OnlineBase(int32_t kind) {
  switch (kind) {
    case 7: case 8: case 9: case 14: case 53: case 66: case 75: case 76: case 77: case 79: case 103: case 104:
      return true;
    default: return false;
  }
}

bool IsSegmentKind_OnlineBase(int32_t kind) {
  return (kind >= 4 && kind <= 6) || kind == 26 || kind == 54;
}

bool IsCurveKind_OnlineBase(int32_t kind) {
  return kind == 25 || (kind >= 39 && kind <= 47) || kind == 70 || kind == 78;
}

// HistoBins (51) is trace-valued and also measures no trace.
bool IsTraceValued_OnlineBase(int32_t kind) { return IsCurveKind_OnlineBase(kind) || (kind >= 48 && kind <= 51); }

bool IsActionPotentialKind_OnlineBase(int32_t kind) { return kind >= 84 && kind <= 95; }

// Includes every binary and unary operator: 29..38, 65, 73 and 74.
bool MeasuresNoTrace_OnlineBase(int32_t kind) {
  return (kind >= 0 && kind <= 3) || kind == 24 || (kind >= 27 && kind <= 38) || kind == 51 || kind == 52 ||
         (kind >= 60 && kind <= 65) || kind == 73 || kind == 74;
}

AnalysisFunctionRecord* GetFunction_OnlineBase(const AnalysisMethodRecord* method, int32_t n) {
  // A null method, or n outside 1..child count, gives nullptr; the const_cast only meets the tree
  // library's non-const calls.
  if (method == nullptr || n < 1 || n > Entries_Tree(const_cast<AnalysisMethodRecord*>(method))) return nullptr;
  return AsFunction_OnlineBase(Get_Tree(const_cast<AnalysisMethodRecord*>(method), n));
}

AnalysisMethodRecord* GetMethod_OnlineBase(const AnalysisRootRecord* root, int32_t n) {
  if (root == nullptr || n < 1 || n > Entries_Tree(const_cast<AnalysisRootRecord*>(root))) return nullptr;
  return AsMethod_OnlineBase(Get_Tree(const_cast<AnalysisRootRecord*>(root), n));
}
