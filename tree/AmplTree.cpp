/*
 * Sets up the amplifier-state tree of the data file. It sets the record sizes, defines the tree
 * with the file codecs from AmplTreeFile, and fills a root from Setup and the run state. It looks
 * up series and state records by their stored numbers in the tree held in State_StimBase.handle,
 * and deletes the series record a pulsed series refers to.
 */
#include "tree/AmplTree.h"

#include "base/Strings.h"
#include "settings/Setup.h"
#include "tree/AmplTreeFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

// Memory sizes of the root, series and state records, handed to Define_Tree. InitModule sets them
// again.
int32_t RamSizes_AmplTree[3] = {static_cast<int32_t>(sizeof(AmplTreeRoot)), static_cast<int32_t>(sizeof(AmplTreeSeries)),
                                static_cast<int32_t>(sizeof(AmplTreeState))};

void InitModule_AmplTree() {
  RamSizes_AmplTree[0] = static_cast<int32_t>(sizeof(AmplTreeRoot));
  RamSizes_AmplTree[1] = static_cast<int32_t>(sizeof(AmplTreeSeries));
  RamSizes_AmplTree[2] = static_cast<int32_t>(sizeof(AmplTreeState));
}

// Three levels: root, series, state.
bool DefineTree_AmplTree(Tree& tree) {
  tree = Define_Tree("AmplBuf.VX", 3, RamSizes_AmplTree, FileSizes_AmplTreeFile, FileToRam_AmplTreeFile,
                     RamToFile_AmplTreeFile, RecordInit_AmplTreeFile);
  return tree != nullptr;
}

void FillDefaultRoot_AmplTree(TreeNode root) {
  if (root == nullptr) return;
  auto& r = *static_cast<AmplTreeRoot*>(root);
  r.version = 1000;
  r.amplifierModel = Settings_Setup.ActiveAmpl;
  r.interfaceType = Settings_Setup.ADBoard;
  // Stored one higher than the run kind, so kind 0 is written as 1.
  r.programKind = static_cast<uint8_t>(ProgramKind_StimBase + 1);
  Assign_Strings(r.programVersion, TextVersion_StimBase);
  Assign_Strings(r.amplifierName, State_StimBase.amplifierName);
}

// Linear search of the root's 1-based children. The first record whose seriesNumber matches wins,
// and the result is null when no tree is open or nothing matches.
TreeNode GetSeries_AmplTree(int32_t seriesNumber) {
  const TreeHandle& handle = State_StimBase.handle;
  if (handle.amplTree == nullptr) return nullptr;
  for (int32_t i = 1; i <= Entries_Tree(handle.amplRoot); ++i) {
    TreeNode s = Get_Tree(handle.amplRoot, i);
    if (static_cast<AmplTreeSeries*>(s)->seriesNumber == seriesNumber) return s;
  }
  return nullptr;
}

TreeNode GetState_AmplTree(int32_t seriesNumber, int32_t stateNumber) {
  // State number 0 stands for no state and returns null without a search.
  if (stateNumber == 0) return nullptr;
  TreeNode series = GetSeries_AmplTree(seriesNumber);
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    TreeNode s = Get_Tree(series, i);
    if (static_cast<AmplTreeState*>(s)->stateNumber == stateNumber) return s;
  }
  return nullptr;
}

// Searches from the last child back and deletes only the first match found. The return right after
// Delete_Tree keeps the loop off the shifted entries.
void DeleteSeries_AmplTree(TreeNode pulsedSeries) {
  TreeHandle& handle = State_StimBase.handle;
  if (handle.amplTree == nullptr || pulsedSeries == nullptr) return;
  const int32_t wanted = static_cast<PulsedSeries*>(pulsedSeries)->amplStateRef;
  for (int32_t i = Entries_Tree(handle.amplRoot); i >= 1; --i) {
    TreeNode s = Get_Tree(handle.amplRoot, i);
    if (static_cast<AmplTreeSeries*>(s)->seriesNumber == wanted) {
      Delete_Tree(handle.amplTree, s);
      return;
    }
  }
}

void TreeLoadResult_AmplTree() {
  // A value of 2 is set by FileToRam_AmplTreeFile when the file's byte order had to be swapped.
  if (LoadResult_AmplTreeFile == 2) WriteLine_TreeHooks(" \".amp\"-file swapped. ");
}
