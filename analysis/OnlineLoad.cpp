// Loading, saving and merging ".onl" files into the analysis pool.
#include "analysis/OnlineProcs.h"

#include "analysis/OnlineFile.h"
#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "base/Strings.h"
#include "datafile/FileIOStatus.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "shell/Alert.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cmath>
#include <cstring>
#include <string>

// Keeps the path of the last merge. While it is empty, the next merge starts from the configured
// analysis file.
char MergeFile_OnlineProcs[256] = {};

namespace {

// Heap names of the separate trees that load and merge read into.
constexpr char kLoadBuffer[] = "OnlineLoad.VX";
constexpr char kMergeBuffer[] = "OnlineMerge.VX";

std::string Field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }
// Only valid for arrays: sizeof of a pointer would cut the text to the pointer's size.
#define FIELD(f) Field(f, sizeof f)

void Log(const std::string& text) { WriteToLog_LogUtil(StrRef(text)); }
void AlertLine(const std::string& text) { WriteAlertLine_TreeHooks(StrRef(text)); }

// Amplifier kind 3 picks "Kelo"; otherwise the file is "Multi" or "Single". A CommonPath of "/x"
// gives "/x/Setup_Protocols/DefAnal_Single.onl".
std::string DefaultAnalysisFile() {
  const char* kind = State_StimBase.amplifierKind == 3 ? "Kelo" : (State_StimBase.isYmp5N ? "Multi" : "Single");
  std::string folder = FIELD(Settings_Setup.CommonPath);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "Setup_Protocols/DefAnal_" + kind + ".onl";
}

enum class ReadResult { Read, NoTree, Failed };

// Reads an analysis file into a tree of its own; the tree is released again
// unless the whole file was read.
ReadResult ReadTree(StrRef path, StrRef heapName, Tree& tree, TreeNode& root) {
  tree = DefineTree_OnlineProcs(heapName);
  root = nullptr;
  if (tree == nullptr) return ReadResult::NoTree;
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  LoadResult_OnlineFile = 0;
  int32_t code = Load_TreeFiles(path, nullptr, tree, levels, sizes, root);
  // A file that loads but has the wrong number of levels, or no root, fails with "not an analysis
  // tree" in Error_Tree.
  if (code == 0 && (levels != Levels_OnlineBase || root == nullptr)) {
    Assign_Strings(Error_Tree, "not an analysis tree");
    code = -1;
  }
  if (code != 0) {
    Shutdown_Tree(tree);
    tree = nullptr;
    root = nullptr;
    return ReadResult::Failed;
  }
  return ReadResult::Read;
}

// A pool holds at least one method and every method at least one function.
bool CompletePool() {
  // An empty root is filled by AllocateOnline_93. Each method without functions gets one Extremum
  // function. A failed Create_Tree returns FALSE and leaves the later methods as they are.
  if (Entries_Tree(OnlineRoot_OnlineBase) == 0) return AllocateOnline_93();
  const int32_t count = Entries_Tree(OnlineRoot_OnlineBase);
  for (int32_t m = 1; m <= count; ++m) {
    AnalysisMethodRecord* method = GetMethod_OnlineBase(OnlineRoot_OnlineBase, m);
    if (Entries_Tree(method) > 0) continue;
    auto* f = AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, method));
    if (f == nullptr) return false;
    FillDefaultFunction_OnlineProcs(f, int32_t(AnalysisFunctionKind::Extremum));
  }
  return true;
}

// Unsaved edits are never dropped silently: the user saves them, discards
// them, or keeps the pool. Without a user the pool is kept.
bool MayReplacePool() {
  if (OnlinePool_OnlineBase == nullptr || !State_StimBase.onlineModified) return true;
  if (!State_StimBase.alertsAllowed) {
    AlertLine("Cannot load new analysis: the analysis has unsaved changes.");
    return false;
  }
  // Answer 1 saves and goes on only if the save succeeds. Answer 3 replaces the pool without
  // saving. Any other answer keeps the pool.
  const int32_t answer =
      YesNoCancel_Alert("The analysis methods have unsaved changes. Save them before loading?", 2);
  if (answer == 1) return Save_OnlineProcs();
  return answer == 3;
}

// The file a load without the dialog reads, and whether it is the default
// analysis file of a fresh configuration.
std::string FileWithoutDialog(bool& useDefault) {
  useDefault = Settings_Setup.NeverStored && ProgramKind_StimBase == 0 && !State_StimBase.onlineModified;
  return useDefault ? DefaultAnalysisFile() : FIELD(Settings_Setup.OnlineFile);
}

// In the assigned mode the tree in use is the open data file's own analysis
// tree, which the data file owns and releases. Loading, saving and merging
// ".onl" files work on the analysis pool all the same: for their duration
// the pool is the tree in use, and afterwards the data file's tree is in use
// again with its method, function and list positions.
class AnalysisPoolInUse {
 public:
  // other_ is TRUE only when the pool in use is not the master pool; otherwise the guard changes
  // nothing, on entry or on exit.
  AnalysisPoolInUse() : other_(OnlinePool_OnlineBase != nullptr && OnlinePool_OnlineBase != MasterPool_OnlineBase) {
    if (!other_) return;
    saved_ = {OnlinePool_OnlineBase,        OnlineRoot_OnlineBase,           OnlineMethod_OnlineBase,
              OnlineFunction_OnlineBase,    ActiveMethodIndex_OnlineBase,    MethodScrollOffset_OnlineBase,
              ActiveFunctionIndex_OnlineBase, FunctionScrollOffset_OnlineBase, ActiveGraphIndex_OnlineBase,
              GraphScrollOffset_OnlineBase};
    OnlinePool_OnlineBase = MasterPool_OnlineBase;
    OnlineRoot_OnlineBase = MasterRoot_OnlineBase;
    OnlineMethod_OnlineBase = GetMethod_OnlineBase(MasterRoot_OnlineBase, MasterMethod_OnlineBase);
    // A stored master method number past the end falls back to method 1.
    if (OnlineMethod_OnlineBase == nullptr) OnlineMethod_OnlineBase = GetMethod_OnlineBase(MasterRoot_OnlineBase, 1);
    OnlineFunction_OnlineBase = GetFunction_OnlineBase(OnlineMethod_OnlineBase, 1);
  }
  ~AnalysisPoolInUse() {
    if (!other_) return;
    // The pool may have been replaced: it is remembered as it is now.
    MasterPool_OnlineBase = OnlinePool_OnlineBase;
    MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
    // The master method is remembered as the position of the method that is current on exit; it is
    // 0 when there is none.
    MasterMethod_OnlineBase = OnlineMethod_OnlineBase != nullptr ? GetEntry_Tree(OnlineMethod_OnlineBase) : 0;
    OnlinePool_OnlineBase = saved_.pool;
    OnlineRoot_OnlineBase = saved_.root;
    OnlineMethod_OnlineBase = saved_.method;
    OnlineFunction_OnlineBase = saved_.function;
    ActiveMethodIndex_OnlineBase = saved_.methodRow;
    MethodScrollOffset_OnlineBase = saved_.methodOffset;
    ActiveFunctionIndex_OnlineBase = saved_.functionRow;
    FunctionScrollOffset_OnlineBase = saved_.functionOffset;
    ActiveGraphIndex_OnlineBase = saved_.graph;
    GraphScrollOffset_OnlineBase = saved_.graphOffset;
  }
  AnalysisPoolInUse(const AnalysisPoolInUse&) = delete;
  AnalysisPoolInUse& operator=(const AnalysisPoolInUse&) = delete;

 private:
  struct Selection {
    Tree pool;
    AnalysisRootRecord* root;
    AnalysisMethodRecord* method;
    AnalysisFunctionRecord* function;
    int32_t methodRow, methodOffset, functionRow, functionOffset, graph, graphOffset;
  };
  bool other_;
  Selection saved_{};
};

}  // namespace

// A missing file is logged, not alerted. The pool made by InitAnalyses_94 is used, and the result
// is TRUE.
bool LoadAtStart_OnlineProcs() {
  InitAnalyses_94();
  bool useDefault = false;
  const std::string path = FileWithoutDialog(useDefault);
  // A configuration whose analysis file is not there yet starts with the
  // default pool; that is no failure worth a notebook line at every start.
  if (!Exists_FileSys(path)) {
    Log("OnlineProcs.LoadAtStart: no file " + path + ", default pool");
    SwitchMethod_96(GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1));
    ReInitialize_99(true);
    return true;
  }
  return Load_OnlineProcs(false);
}

// The gridFactor is clamped to 0.01..100; the negated test also catches NaN. Fixed mode drops nice
// values and other modes drop centering. Equal last fixed bounds, e.g. both 0, take the current
// min and max.
void FixScaling_102(AxisScalingRecord& s) {
  if (s.gridFactor > 100.0) s.gridFactor = 100.0;
  if (!(s.gridFactor >= 0.01)) s.gridFactor = 0.01;
  if (s.mode == uint8_t(AxisScalingMode::Fixed))
    s.niceValues = false;
  else
    s.centered = false;
  if (s.lastFixedMin == s.lastFixedMax) {
    s.lastFixedMin = s.min;
    s.lastFixedMax = s.max;
  }
}

// For files of version 9 or older, a graph's active value of 1 or 2 names its window when the root
// has none. Active is then reduced to 0 or 1. So active 2 with window 0 gives window 2 and active
// 1.
void FixOnlineTree_103(AnalysisRootRecord* root) {
  if (root == nullptr) return;
  const int32_t count = Entries_Tree(root);
  for (int32_t m = 1; m <= count; ++m) {
    AnalysisMethodRecord* method = GetMethod_OnlineBase(root, m);
    for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
      AnalysisGraphRecord& graph = method->graphs[g];
      if (root->version <= 9 && root->graphWindow[g] == 0 && (graph.active == 1 || graph.active == 2))
        root->graphWindow[g] = graph.active;
      graph.active = graph.active != 0 ? 1 : 0;
      FixScaling_102(graph.xScaling);
      FixScaling_102(graph.yScaling);
    }
  }
  root->windowsValid = true;
}

bool Load_OnlineProcs(bool withDialog) {
  Log("OnlineProcs.Load");
  // The guard makes the master pool the one in use for the whole load, on every return path.
  const AnalysisPoolInUse inPool;
  bool useDefault = false;
  char previousFile[sizeof Settings_Setup.OnlineFile] = {};
  // SelectFile_FileIO writes into Settings_Setup.OnlineFile, so the previous name is kept here to
  // be restored if the read fails.
  std::memcpy(previousFile, Settings_Setup.OnlineFile, sizeof previousFile);
  if (withDialog) {
    Log("  Open FileSelector for loading ONL file");
    if (State_StimBase.configLocked) {
      AlertLine("Cannot load new analysis: Configuration is locked.");
      // A locked configuration returns TRUE after its alert line; a refused replacement returns
      // FALSE.
      return true;
    }
    if (!MayReplacePool()) return false;
    if (!SelectFile_FileIO(Settings_Setup.OnlineFile, "Analysis file", ".onl", 3, false)) return false;
  } else {
    Log("  Open ONL File without opening FileSelector.");
    if (!MayReplacePool()) return false;
  }
  const std::string path = withDialog ? FIELD(Settings_Setup.OnlineFile) : FileWithoutDialog(useDefault);
  Log("  File to load " + path);

  // The file is read into a tree of its own: the pool in use, with its
  // edits, stays until the new one is complete.
  Tree loaded = nullptr;
  TreeNode loadedRoot = nullptr;
  const ReadResult read = ReadTree(StrRef(path), kLoadBuffer, loaded, loadedRoot);
  bool ok = read == ReadResult::Read;
  if (!ok) {
    if (read == ReadResult::NoTree) {
      AlertLine("Error defining Analysis Tree. ");
      if (State_StimBase.alertsAllowed) OK_Alert("Error defining Analysis Tree. ");
    } else {
      AlertLine("## " + FIELD(Error_Tree) + ": \"" + path + "\". ## ");
      if (withDialog) OK_Alert(StrRef("Error reading Analysis Tree: " + FIELD(Error_Tree)));
    }
    // The configuration keeps naming the file of the pool that stays, so
    // that a save or the next start does not take the unreadable file.
    std::memcpy(Settings_Setup.OnlineFile, previousFile, sizeof previousFile);
  } else {
    Tree pool = OnlinePool_OnlineBase;
    TreeNode poolRoot = OnlineRoot_OnlineBase;
    if (pool != nullptr) {
      // When a pool exists, ReplaceDelete_Tree is handed the loaded tree and the pool; otherwise
      // the loaded tree itself becomes the pool.
      ReplaceDelete_Tree(loaded, loadedRoot, pool, poolRoot);
    } else {
      pool = loaded;
      poolRoot = loadedRoot;
    }
    InitVariables_OnlineProcs();
    OnlinePool_OnlineBase = pool;
    OnlineRoot_OnlineBase = AsRoot_OnlineBase(poolRoot);
    ok = pool != nullptr && poolRoot != nullptr;
    if (ok) {
      MasterPool_OnlineBase = pool;
      MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
      if (LoadResult_OnlineFile == 2) WriteLine_TreeHooks(" \".onl\"-file swapped. ");
      // A default pool is stored under the configured name when no such file exists yet. If that
      // store succeeds, useDefault becomes FALSE and the pool counts as unmodified; otherwise it
      // stays marked modified.
      if (useDefault && !State_StimBase.configLocked && !State_StimBase.onlineReadOnly && !AmplOnly_StimBase &&
          !State_StimBase.glp && Entries_Tree(poolRoot) > 0) {
        char name[32] = {};
        DefAnalName_SetupProcs(name);
        if (!Exists_FileSys(FIELD(Settings_Setup.OnlineFile)) &&
            Store_TreeFiles(Settings_Setup.OnlineFile, nullptr, pool, true) == 0)
          useDefault = false;
      }
    }
  }
  if (ok) {
    State_StimBase.onlineModified = useDefault;
    if (!withDialog) GetFullPath_FileIO(Settings_Setup.OnlineFile);
    OnlineReadOnly_FileIO();
    FixOnlineTree_103(OnlineRoot_OnlineBase);
    ok = CompletePool();
    if (ok) FileOpened_TreeHooks(Settings_Setup.OnlineFile, false);
  }
  // With no pool after a failed load, InitAnalyses_94 runs again before method 1 is switched to
  // and the windows are reinitialized.
  if (OnlinePool_OnlineBase == nullptr) InitAnalyses_94();
  SwitchMethod_96(GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1));
  ReInitialize_99(true);
  return ok;
}

void DoLoad_OnlineProcs() { Load_OnlineProcs(true); }

bool Save_OnlineProcs() {
  const AnalysisPoolInUse inPool;
  if (State_StimBase.configLocked) {
    AlertLine("Cannot save analysis: Configuration is locked.");
    return false;
  }
  if (State_StimBase.onlineReadOnly) {
    AlertLine("Cannot save analysis: Analysis is read-only.");
    return false;
  }
  if (OnlineMethod_OnlineBase == nullptr || OnlinePool_OnlineBase == nullptr) {
    OK_Alert("Empty analysis methods cannot be saved.");
    return false;
  }
  if (!SelectFile_FileIO(Settings_Setup.OnlineFile, "Analysis file", ".onl", 2, false)) return false;
  // The pool is collapsed for storing and expanded again afterwards, whether the store succeeded
  // or not.
  Collapse_OnlineProcs();
  const int32_t code = Store_TreeFiles(Settings_Setup.OnlineFile, nullptr, OnlinePool_OnlineBase, true);
  const bool stored = code == 0;
  if (!stored) {
    char message[256] = {};
    Message_IOFiles(static_cast<FileResultCode>(code), message);
    OK_Alert(StrRef("Error: " + FIELD(message)));
  } else {
    State_StimBase.onlineModified = false;
    FileOpened_TreeHooks(Settings_Setup.OnlineFile, true);
  }
  Expand_OnlineProcs();
  return stored;
}

void DoSave_OnlineProcs() { Save_OnlineProcs(); }

// Each merged method that UniqueName_97 accepts is copied to the end of the pool and left
// collapsed; methods it rejects are skipped. The first failed copy stops the loop.
void DoMerge_OnlineProcs() {
  const AnalysisPoolInUse inPool;
  if (MergeFile_OnlineProcs[0] == '\0') Assign_Strings(MergeFile_OnlineProcs, Settings_Setup.OnlineFile);
  if (State_StimBase.configLocked) {
    AlertLine("Cannot merge to analysis: Configuration is locked.");
    return;
  }
  if (State_StimBase.onlineReadOnly) {
    AlertLine("Cannot merge to analysis: Analysis is read-only.");
    return;
  }
  if (OnlinePool_OnlineBase == nullptr || OnlineRoot_OnlineBase == nullptr) return;
  if (!SelectFile_FileIO(MergeFile_OnlineProcs, "Analysis file", ".onl", 3, false)) return;
  Collapse_OnlineProcs();
  Tree merge = nullptr;
  TreeNode mergeRoot = nullptr;
  const ReadResult read = ReadTree(MergeFile_OnlineProcs, kMergeBuffer, merge, mergeRoot);
  if (read == ReadResult::NoTree) {
    OK_Alert("Error defining Analysis Merge Tree. ");
    return;
  }
  bool failed = read != ReadResult::Read;
  if (!failed) {
    // The merged tree gets the same version fixes as a loaded one before its methods are copied.
    FixOnlineTree_103(AsRoot_OnlineBase(mergeRoot));
    const int32_t count = Entries_Tree(mergeRoot);
    for (int32_t m = 1; m <= count; ++m) {
      AnalysisMethodRecord* method = GetMethod_OnlineBase(AsRoot_OnlineBase(mergeRoot), m);
      if (!UniqueName_97(method->name, OnlineRoot_OnlineBase, method, false)) continue;
      const int32_t position = Entries_Tree(OnlineRoot_OnlineBase) + 1;
      if (!Copy_Tree(OnlinePool_OnlineBase, method, OnlineRoot_OnlineBase, position)) {
        failed = true;
        break;
      }
      GetMethod_OnlineBase(OnlineRoot_OnlineBase, position)->expanded = false;
    }
    Expand_OnlineProcs();
  }
  if (failed)
    OK_Alert(StrRef("Error Merging File \"" + FIELD(MergeFile_OnlineProcs) + "\": " + FIELD(Error_Tree)));
  // After a failed read, merge is already nullptr, so only a tree that was read is shut down. The
  // pool is marked modified even when the merge failed.
  if (merge != nullptr) Shutdown_Tree(merge);
  State_StimBase.onlineModified = true;
  ReInitialize_99(true);
}
