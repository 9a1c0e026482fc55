#include "datafile/FileIOStore.h"

#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIORemove.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FilePaths.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/DataFile.h"
#include "tree/DataFileRaw.h"
#include "tree/DataFileTrace.h"
#include "tree/DataTempFile.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

bool ConvertedOnOpen_FileIO = false;

namespace {

TreeHandle& H() { return State_StimBase.handle; }

void Notify(FileEvent_FileIO event) { Neighbours_FileIO().notify(event, false, H().writable); }

// Brings the entries of a one-level list tree (solutions, markers) into its
// open file. Entries added behind the last stored one are appended. A deletion
// leaves the root unwritten and an entry inserted before the last stored one
// cannot be appended: the file is then written anew, so that no entry is left
// out and no deleted one comes back.
int32_t AppendNewEntries(Tree tree, const char* extension) {
  if (tree == nullptr || tree->storedEnd <= 0) return 0;
  TreeNode root = GetRoot_Tree(tree);
  const int32_t count = Entries_Tree(root);
  TreeNode last = GetLastStored_TreeFiles(tree, 1);
  const int32_t next = last != nullptr ? GetEntry_Tree(last) + 1 : 1;
  bool inFile = IsStored_TreeFiles(root);
  for (int32_t i = 1; i < next && inFile; ++i) inFile = IsStored_TreeFiles(Get_Tree(root, i));
  if (!inFile) return StoreTree_FileIO(StrRef(H().dataFileName), tree, StrRef::FromC(extension)) ? 0 : -1;
  return next <= count ? Append_TreeFiles(tree, Get_Tree(root, next)) : 0;
}

// Appends a node that is not yet stored; a stored one needs nothing.
int32_t AppendIfNew(Tree tree, TreeNode node) {
  if (tree == nullptr || node == nullptr || IsStored_TreeFiles(node)) return 0;
  return Append_TreeFiles(tree, node);
}

// Sweeps reach the file in their order, so the ones not yet stored are the
// tail of the series: looking from the last sweep keeps an append as cheap
// for the 30,000th sweep as for the first. The append takes the later sweeps
// with the one returned.
TreeNode FirstUnstoredSweep(TreeNode series) {
  TreeNode first = nullptr;
  for (int32_t i = Entries_Tree(series); i >= 1; --i) {
    TreeNode sweep = Get_Tree(series, i);
    if (IsStored_TreeFiles(sweep)) break;
    first = sweep;
  }
  return first;
}

void SetItem(BundleHeader& header, BundleSlot slot, int32_t start, int32_t length, const char* extension) {
  BundleItem& item = header.bundleItems[static_cast<int32_t>(slot)];
  item.start = start;
  item.length = length;
  std::memset(item.extension, 0, sizeof item.extension);
  Put_FilePaths(item.extension, extension);
}

bool OnlineHasChildren() { return H().onlinePlotRoot != nullptr && Entries_Tree(H().onlinePlotRoot) > 0; }

// Writes the trees, methods and notebook behind the samples and lists them in
// the header. The samples and sub-files are made durable before the header
// is written, so the header never names bytes that are not on disk.
bool BuildBundle() {
  TreeHandle& h = H();
  BundleHeader header{};
  if (!ReadHeader_DataFile(header, h.dataFile, true, false)) return false;
  std::memset(header.signature, 0, sizeof header.signature);
  std::memcpy(header.signature, "DAT2", 4);
  if (ConvertedOnOpen_FileIO) {
    std::memset(header.version, 0, sizeof header.version);
    Put_FilePaths(header.version, TextVersion_StimBase);
    header.marker = 1000;
  }
  header.items = kItems_BundleHeader;
  SetItem(header, BundleSlot::Data, kSize_BundleHeader, h.writePosition - kSize_BundleHeader, ".dat");
  int32_t pos = h.writePosition;
  struct Part {
    Tree tree;
    BundleSlot slot;
    const char* extension;
    bool wanted;
  };
  const Part parts[] = {
      {h.pulsedTree, BundleSlot::Pulsed, ".pul", h.pulsedTree != nullptr},
      {h.stimTree, BundleSlot::Stim, ".pgf", h.stimTree != nullptr},
      {h.amplTree, BundleSlot::Ampl, ".amp", h.amplTree != nullptr},
      {h.solutionTree, BundleSlot::Solution, ".sol", h.solutionTree != nullptr},
      {h.onlinePlotTree, BundleSlot::Online, ".onl", h.onlinePlotTree != nullptr && OnlineHasChildren()},
      {h.markerTree, BundleSlot::Marker, ".mrk", h.markerTree != nullptr},
  };
  for (const Part& part : parts) {
    if (!part.wanted) continue;
    int32_t length = 0;
    const int32_t code = StoreToBundle_TreeFiles(h.dataFile, pos, part.tree, length);
    if (code != 0) {
      char text[512] = {};
      TreeError_72(text, StrRef::FromC(part.extension), code);
      if (State_StimBase.dialogsAllowed) OkAlert_FileIO(text);
      return false;
    }
    SetItem(header, part.slot, pos, length, part.extension);
    pos += length;
  }
  if (h.methodStore != nullptr) {
    int32_t length = 0;
    char message[256] = {};
    if (!Neighbours_FileIO().storeMethodsToBundle(h.methodStore, h.dataFile, pos, length, StrVar(message))) {
      WriteAlertLine_FileIO(message);
      return false;
    }
    if (length > 0) {
      SetItem(header, BundleSlot::Method, pos, length, ".mth");
      pos += length;
    }
  }
  if (Settings_Setup.NotebookAutoStore) {
    int32_t length = 0;
    if (!Neighbours_FileIO().appendNotebook(h.dataFile, pos, length)) return false;
    SetItem(header, BundleSlot::Notebook, pos, length, ".txt");
    pos += length;
  }
  if (!Sync_IOBytes(h.dataFile) || !WriteHeader_DataFile(header, h.dataFile, false, true) ||
      !Sync_IOBytes(h.dataFile)) {
    IOErrorAlert_FileIO("Writing signature failed");
    return false;
  }
  h.dataFileKind = DataFileKind::Dat2;
  DeleteAllTreeFiles_68(h.dataFileName);
  return true;
}

bool StoreTreeAt(StrRef dataFileName, Tree tree, StrRef extension, bool& beside);

bool StoreSeparately(bool final) {
  TreeHandle& h = H();
  bool ok = true;
  // A tree the user stored under another path is safe, but the data set no
  // longer finds it beside its data file.
  bool beside = true;
  auto store = [&](Tree tree, const char* extension) {
    bool here = true;
    const bool stored = StoreTreeAt(StrRef(h.dataFileName), tree, StrRef::FromC(extension), here);
    beside = beside && here;
    return stored;
  };
  const std::string path = h.dataFileName;
  ok &= store(h.pulsedTree, ".pul");
  ok &= store(h.stimTree, ".pgf");
  ok &= store(h.amplTree, ".amp");
  ok &= store(h.solutionTree, ".sol");
  if (OnlineHasChildren()) ok &= store(h.onlinePlotTree, ".onl");
  ok &= store(h.markerTree, ".mrk");
  if (h.methodStore != nullptr) {
    char message[256] = {};
    const std::string mth = WithExtension_FilePaths(path, ".mth");
    if (!Neighbours_FileIO().storeMethodsToFile(h.methodStore, StrRef(mth), StrVar(message))) {
      ok = false;
      WriteAlertLine_FileIO(message);
    }
  }
  StoreNotebook_66();
  (void)final;  // the audit file of this system is empty: nothing to close
  if (ok && beside && h.dataFileKind == DataFileKind::Dat2) {
    // The trees now live in separate files, so the header must stop naming
    // the old sub-files behind the samples. While one of them is missing (or
    // lies elsewhere) the bundle stays as it was: its header is then the
    // only way to the tree.
    BundleHeader header{};
    if (!ReadHeader_DataFile(header, h.dataFile, true, false)) {
      IOErrorAlert_FileIO("Error reading header");
    } else if (!WriteHeader_DataFile(header, h.dataFile, true, true) || !Sync_IOBytes(h.dataFile)) {
      ok = false;
      IOErrorAlert_FileIO("Writing signature failed");
    } else {
      h.dataFileKind = DataFileKind::Dat1;
    }
  }
  return ok;
}

}  // namespace

bool Storing_FileIO() {
  const TreeHandle& h = H();
  return State_StimBase.storeSwitch && h.dataFile.open && h.writable;
}

namespace {

// TRUE when the trees on disk took the sweep.
bool AppendSweep(TreeNode group, TreeNode series, TreeNode sweep, bool overwrite) {
  if (!Storing_FileIO() || group == nullptr || series == nullptr || sweep == nullptr) return false;
  TreeHandle& h = H();
  const bool seriesStored = IsStored_TreeFiles(series);
  if (group == Get_Tree(h.pulsedRoot, 1) && Entries_Tree(group) <= 1 && !seriesStored) {
    return DoStoreTreeFiles_73(false);
  }
  int32_t code = 0;
  bool appendable = false;
  if (seriesStored) {
    TreeNode target = overwrite ? series : sweep;
    if (overwrite) {
      appendable = h.pulsedTree->storedEnd > 0 && h.pulsedTree->treeFile.open;
    } else if (IsStored_TreeFiles(sweep)) {
      appendable = true;  // nothing new in this series
    } else if (!CheckAppend_TreeFiles(h.pulsedTree, target, appendable)) {
      code = -1;
    }
    if (code == 0 && !appendable) {
      return DoStoreTreeFiles_73(false);
    }
    if (code == 0) {
      if (overwrite) {
        code = Overwrite_TreeFiles(h.pulsedTree, series);
      } else {
        TreeNode first = FirstUnstoredSweep(series);
        if (first != nullptr) code = Append_TreeFiles(h.pulsedTree, first);
      }
    }
  } else {
    if (!CheckAppend_TreeFiles(h.pulsedTree, series, appendable)) {
      code = -1;
    } else if (!appendable) {
      return DoStoreTreeFiles_73(false);
    }
    if (code == 0) code = Append_TreeFiles(h.pulsedTree, series);
    if (code == 0 && h.stimTree != nullptr && h.stimRoot != nullptr) {
      const int32_t index = static_cast<PulsedSweep*>(sweep)->stimIndex;
      code = AppendIfNew(h.stimTree, index >= 1 ? Get_Tree(h.stimRoot, index) : nullptr);
    }
    if (code == 0) code = AppendIfNew(h.amplTree, GetSeries_AmplTree(static_cast<PulsedSeries*>(series)->amplStateRef));
  }
  if (code == 0) code = AppendNewEntries(h.solutionTree, ".sol");
  if (code == 0) code = AppendNewEntries(h.markerTree, ".mrk");
  if (code == 0 && h.methodStore != nullptr) {
    char message[256] = {};
    if (!Neighbours_FileIO().appendMethods(h.methodStore, StrRef(h.dataFileName), StrVar(message))) WriteAlertLine_FileIO(message);
  }
  if (code != 0) {
    WriteAlertLine_FileIO(Error_Tree);
    return false;
  }
  return true;
}

}  // namespace

void AppendSweep_FileIO(TreeNode group, TreeNode series, TreeNode sweep, bool overwrite) {
  if (AppendSweep(group, series, sweep, overwrite)) Notify(FileEvent_FileIO::Updated);
}

void KeepSweep_FileIO(TreeNode group, TreeNode series, TreeNode sweep, bool overwrite) {
  AppendSweep(group, series, sweep, overwrite);
}

bool CheckAppend_FileIO(TreeNode group, TreeNode series, StrVar errorText) {
  TreeHandle& h = H();
  if (group == nullptr || series == nullptr) {
    Put_FilePaths(errorText, "CheckAppend: target = nil");
    return false;
  }
  if (group == Get_Tree(h.pulsedRoot, 1) && Entries_Tree(group) <= 1) return true;
  bool appendable = false;
  bool ok = CheckAppend_TreeFiles(h.pulsedTree, series, appendable);
  if (ok && appendable) return true;
  if (ok) {
    const bool store = GetStore_Tree(series);
    SetStore_Tree(series, false);
    ok = DoStoreTreeFiles_73(false);
    SetStore_Tree(series, store);
    if (ok) return true;
  }
  Put_FilePaths(errorText, Error_Tree);
  return false;
}

void ReplaceTrace_FileIO(TreeNode record) {
  TreeHandle& h = H();
  if (!Storing_FileIO() || PulsedTreeIsEmpty_FileIO()) return;
  const std::string path = WithExtension_FilePaths(h.dataFileName, ".pul");
  if (Replace_TreeFiles(StrRef(path), nullptr, h.pulsedTree, record) != 0) {
    WriteAlertLine_FileIO(Error_Tree);
  } else {
    Notify(FileEvent_FileIO::Updated);
  }
}

bool StoreTree_FileIO(StrRef dataFileName, Tree tree, StrRef extension) {
  bool beside = true;
  return StoreTreeAt(dataFileName, tree, extension, beside);
}

namespace {

// beside is FALSE when the tree went to a path the user chose instead of
// the one beside the data file.
bool StoreTreeAt(StrRef dataFileName, Tree tree, StrRef extension, bool& beside) {
  beside = true;
  if (tree == nullptr) return true;
  const std::string own = WithExtension_FilePaths(dataFileName.view(), extension.view());
  std::string path = own;
  const std::string prompt = Text_FilePaths(extension) + " file";
  std::string retried;
  for (;;) {
    int32_t code = Store_TreeFiles(StrRef(path), nullptr, tree, false);
    if (code == kDiskFull_FileSys) code = Store_TreeFiles(StrRef(path), nullptr, tree, false);
    if (code == 0) {
      beside = SamePath_FilePaths(path, own);
      return true;
    }
    char text[512] = {};
    TreeError_72(text, extension, code);
    if (!State_StimBase.dialogsAllowed) return false;
    // The same path given again was one more try: when that fails too, the
    // question is not asked again, or answers taken without a person (the
    // chooser proposes the failed path) would go round for ever.
    if (path == retried) {
      WriteAlertLine_FileIO(text);
      return false;
    }
    if (Choice_FileIO(text, "Abort", "", "New Path", 3) != 3) return false;
    // A cancelled choice counts as "Abort": asking again until a path is
    // given would leave the user no way out.
    char chosen[256] = {};
    Put_FilePaths(chosen, path);
    if (!DoSelectFile_64(chosen, StrRef(prompt), extension, 0, State_StimBase.glp, false)) return false;
    retried = path == chosen ? path : std::string();
    path = chosen;
  }
}

}  // namespace

void StoreAnalysisTree_FileIO() {
  // The analysis-only run kind keeps no analysis file in this system.
}

bool DoStoreTreeFiles_73(bool final) {
  TreeHandle& h = H();
  WriteToLog_LogUtil("FileIO.DoStoreTreeFiles");
  if (!h.dataFile.open || !h.writable || DataSetIsEmpty_FileIO()) return true;
  if (final) Neighbours_FileIO().cleanAssignedPool();
  TreeNode lastGroup = Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot));
  const bool groupStore = lastGroup != nullptr && GetStore_Tree(lastGroup);
  if (lastGroup != nullptr && Entries_Tree(lastGroup) == 1 && !GetStore_Tree(Get_Tree(lastGroup, 1))) {
    SetStore_Tree(lastGroup, false);
  }
  const bool wanted = final && Settings_Setup.UseBundle &&
                      (h.dataFileKind == DataFileKind::Dat1 || h.dataFileKind == DataFileKind::Dat2);
  bool bundled = wanted && BuildBundle();
  bool ok = true;
  if (!bundled) ok = StoreSeparately(final);
  if (lastGroup != nullptr) SetStore_Tree(lastGroup, groupStore);
  Flush_IOFiles();
  if (ok && wanted && !bundled && State_StimBase.dialogsAllowed) {
    OkAlert_FileIO("Data stored, but combining to bundle file failed !");
  }
  return ok;
}

bool SplitBundle_FileIO() {
  TreeHandle& h = H();
  if (!h.dataFile.open || !h.writable) return false;
  return StoreSeparately(false) && h.dataFileKind != DataFileKind::Dat2;
}

void StoreTreeFiles_74() {
  if (DoStoreTreeFiles_73(false)) Notify(FileEvent_FileIO::Updated);
}

void TreeError_72(StrVar text, StrRef extension, int32_t code) {
  std::string line = "Error storing \"" + Text_FilePaths(extension) + "\"-file: " + Error_Tree;
  WriteAlertLine_FileIO(StrRef(line));
  char words[81] = {};
  Message_IOFiles(static_cast<FileResultCode>(code), words);
  line += "\r";
  line += words;
  Put_FilePaths(text, line);
}

void DoCloseFiles_75(bool store) {
  TreeHandle& h = H();
  if (store && h.dataFile.open) {
    StoreAnalysisTree_FileIO();
    if (h.writable) {
      TreeNode lastGroup = Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot));
      bool changed = false;
      RemoveNonStored_FileIO(lastGroup, changed, false);
      Truncate_DataFile();
      // Markers put into a data set without series are the user's work too.
      if (DataSetIsEmpty_FileIO()) {
        DeleteAllFiles_69(h.dataFileName, true);
      } else {
        bool ok = true;
        if (State_StimBase.glp || NoCompactionNeeded_DataFile()) {
          ok = DoStoreTreeFiles_73(true);
        } else if (DoStoreTreeFiles_73(false) && Compact_DataFile()) {
          ok = DoStoreTreeFiles_73(true);
        }
        if (ok && Settings_Setup.NotebookAutoStore) Neighbours_FileIO().clearNotebook();
      }
    }
  }
  CloseAndDelete_DataTempFile();
  Close_DataFile();
}

void CloseFiles_FileIO(bool store) {
  DoCloseFiles_75(store);
  Notify(FileEvent_FileIO::Closed);
}

void FlushDataFile_46() {
  TreeHandle& h = H();
  if (h.dataFile.open) FlushFile_IOFiles(h.dataFileName);
}

void StoreNotebook_66() {
  if (!Settings_Setup.NotebookAutoStore) return;
  const std::string path = WithExtension_FilePaths(H().dataFileName, ".txt");
  Neighbours_FileIO().saveNotebook(StrRef(path));
}

namespace {

const char* const kTreeExtensions[] = {".pul", ".pgf", ".amp", ".sol", ".onl", ".mrk", ".mth"};
static_assert(std::size(kTreeExtensions) == std::extent_v<decltype(TreeFileCopies_FileIO::existed)>);

std::string TreeName(const TreeFileCopies_FileIO& c, std::size_t i) { return c.base + kTreeExtensions[i]; }
std::string CopyName(const TreeFileCopies_FileIO& c, std::size_t i) { return TreeName(c, i) + ".old"; }

TreeFileCopies_FileIO rebuildCopies;

}  // namespace

bool KeepTreeFiles_FileIO(TreeFileCopies_FileIO& copies) {
  copies.base = StripExtension_FilePaths(H().dataFileName);
  // An old image left by an earlier run is stale now; gone before the copies
  // exist, an old image beside copies is always this run's.
  Delete_IOFiles(StrRef(copies.base + ".old"));
  for (std::size_t i = 0; i < std::size(kTreeExtensions); ++i) {
    copies.existed[i] = Exists_FilePaths(TreeName(copies, i));
    Delete_IOFiles(StrRef(CopyName(copies, i)));
    if (copies.existed[i] && !Copy_IOFiles(StrRef(TreeName(copies, i)), StrRef(CopyName(copies, i)))) {
      IOErrorAlert_FileIO("Tree file not copied");
      DropTreeFiles_FileIO(copies);
      return false;
    }
  }
  return true;
}

void RestoreTreeFiles_FileIO(const TreeFileCopies_FileIO& copies) {
  for (std::size_t i = 0; i < std::size(kTreeExtensions); ++i) {
    Delete_IOFiles(StrRef(TreeName(copies, i)));
    if (copies.existed[i] && !Rename_IOFiles(StrRef(CopyName(copies, i)), StrRef(TreeName(copies, i)))) {
      IOErrorAlert_FileIO("Old tree file not restored");
    }
  }
}

void DropTreeFiles_FileIO(const TreeFileCopies_FileIO& copies) {
  for (std::size_t i = 0; i < std::size(kTreeExtensions); ++i) {
    if (copies.existed[i]) Delete_IOFiles(StrRef(CopyName(copies, i)));
  }
}

namespace {

// The old image and the tree files kept for it, when a stopped merge or
// rebuild left them: copies.existed tells which tree files were kept.
bool FindInterrupted(StrRef dataFileName, TreeFileCopies_FileIO& copies) {
  char full[260] = {};
  ExtendFileName_IOBase(dataFileName, full);
  copies.base = StripExtension_FilePaths(full);
  ItemKind_FileSys kind{};
  int64_t length = 0;
  // An empty old image is one whose deletion failed after a finished run.
  if (Stat_FileSys(copies.base + ".old", kind, length) != 0 || length <= 0) return false;
  bool kept = false;
  for (std::size_t i = 0; i < std::size(kTreeExtensions); ++i) {
    copies.existed[i] = Exists_FilePaths(CopyName(copies, i));
    kept = kept || copies.existed[i];
  }
  return kept;
}

}  // namespace

bool NeedsRecovery_FileIO(StrRef dataFileName) {
  TreeFileCopies_FileIO copies;
  return FindInterrupted(dataFileName, copies);
}

bool RecoverInterrupted_FileIO(StrRef dataFileName) {
  TreeFileCopies_FileIO copies;
  if (!FindInterrupted(dataFileName, copies)) return true;
  const std::string oldImage = copies.base + ".old";
  // The copies stay until the old image has its name again, so a stop
  // during this repair leaves the same evidence for the next open.
  for (std::size_t i = 0; i < std::size(kTreeExtensions); ++i) {
    const std::string tree = TreeName(copies, i);
    const std::string fresh = tree + ".rec";
    bool ok = true;
    if (copies.existed[i]) {
      Delete_IOFiles(StrRef(fresh));
      ok = Copy_IOFiles(StrRef(CopyName(copies, i)), StrRef(fresh)) && Rename_FileSys(fresh, tree) == 0;
    } else if (Exists_FilePaths(tree)) {
      ok = Delete_IOFiles(StrRef(tree));
    }
    if (!ok) {
      IOErrorAlert_FileIO("Old tree file not restored");
      return false;
    }
  }
  if (Rename_FileSys(oldImage, copies.base + ".dat") != 0) {
    IOErrorAlert_FileIO("Old data file not restored");
    return false;
  }
  DropTreeFiles_FileIO(copies);
  WriteLine_FileIO(StrRef("Unfinished merge or rebuild undone: \"" + copies.base + ".dat\". "));
  return true;
}

void InstallRebuildStore_FileIO() {
  TreeStore_DataFileRaw store{};
  store.keep = [] { return KeepTreeFiles_FileIO(rebuildCopies); };
  store.store = [] { return DoStoreTreeFiles_73(false); };
  store.restore = [] { RestoreTreeFiles_FileIO(rebuildCopies); };
  store.drop = [] { DropTreeFiles_FileIO(rebuildCopies); };
  InstallTreeStore_DataFileRaw(store);
}
