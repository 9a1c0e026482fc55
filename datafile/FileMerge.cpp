#include "datafile/FileMerge.h"

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/SysClock.h"
#include "datafile/FileIOChecks.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/AmplTree.h"
#include "tree/AmplTreeFile.h"
#include "tree/DataFile.h"
#include "tree/DataFileRaw.h"
#include "tree/MarkerBase.h"
#include "tree/MarkerFile.h"
#include "tree/MarkerProcs.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstring>
#include <iterator>
#include <string>

namespace {

TreeHandle& H() { return State_StimBase.handle; }

// The trees of the file being merged; released whatever the outcome.
struct MergeTrees {
  Tree pulsed = nullptr, stim = nullptr, online = nullptr, ampl = nullptr, solution = nullptr, marker = nullptr;
  TreeNode pulsedRoot = nullptr, stimRoot = nullptr, onlineRoot = nullptr, amplRoot = nullptr,
           solutionRoot = nullptr, markerRoot = nullptr;
  MergeTrees() = default;
  MergeTrees(const MergeTrees&) = delete;
  MergeTrees& operator=(const MergeTrees&) = delete;
  ~MergeTrees() {
    for (Tree* t : {&pulsed, &stim, &online, &ampl, &solution, &marker}) Shutdown_Tree(*t);
  }
};

struct Source {
  std::string name;  // the merged data file's path without extension
  ByteFile file;
  BundleHeader header{};
  bool inBundle = false;
};

const BundleItem& Item(const Source& s, BundleSlot slot) { return s.header.bundleItems[static_cast<int32_t>(slot)]; }

// Loads one merge tree from its slot or separate file. present tells whether
// the file has the tree at all; absent trees stay null.
bool LoadMergeTree(Source& s, Tree& tree, TreeNode& root, bool inSlot, BundleSlot slot, const char* extension,
                   bool present, const TreeShape_FileIO& shape, const char* heap, const char* defining,
                   const char* reading) {
  if (!present) return true;
  tree = DefineLike_FileIO(shape, StrRef::FromC(heap));
  if (tree == nullptr) {
    AlertOK_FileIO(StrRef::FromC(defining), false);
    return false;
  }
  int32_t levels = 0, sizes[MaxLevels_Tree] = {};
  int32_t code = 0;
  if (inSlot) {
    code = LoadFromBundle_TreeFiles(s.file, Item(s, slot).start, tree, levels, sizes, root);
  } else {
    const std::string path = WithExtension_FilePaths(s.name, extension);
    code = Load_TreeFiles(StrRef(path), nullptr, tree, levels, sizes, root);
  }
  if (code != 0) {
    AlertOK_FileIO(StrRef(std::string(reading) + Error_Tree), false);
    return false;
  }
  return true;
}

TreeShape_FileIO Shape(int32_t levels, const int32_t* ram, const int32_t* file, FileToRamProc f, RamToFileProc r,
                       RecordInitProc i) {
  TreeShape_FileIO shape;
  shape.levels = levels;
  for (int32_t l = 0; l < levels; ++l) {
    shape.ramSizes[l] = ram[l];
    shape.fileSizes[l] = file[l];
  }
  shape.fileToRam = f;
  shape.ramToFile = r;
  shape.recordInit = i;
  return shape;
}

bool LoadAll(Source& s, MergeTrees& m) {
  const int32_t items = s.header.items;
  const bool b = s.inBundle;
  auto exists = [&](const char* ext) { return Exists_FilePaths(WithExtension_FilePaths(s.name, ext)); };
  ConvertedMarkers_PulsedFile.clear();
  const bool pulsedOk = LoadMergeTree(
      s, m.pulsed, m.pulsedRoot, b && items > 1, BundleSlot::Pulsed, ".pul", true,
      Shape(Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile, FileToRam_PulsedFile, RamToFile_PulsedFile,
            RecordInit_PulsedFile),
      "PulMergeBuf.VX", "Error defining Pulsed Tree. ", "Error reading Pulsed Tree: ");
  // Old markers of the merged file's records belong to no marker tree here.
  ConvertedMarkers_PulsedFile.clear();
  if (!pulsedOk || m.pulsedRoot == nullptr) return false;
  if (!LoadMergeTree(s, m.stim, m.stimRoot, b && items > 2, BundleSlot::Stim, ".pgf", true, ShapeOf_FileIO(H().stimTree),
                     "StimMergeBuf.VX", "Error defining Stim Tree. ", "Error reading Stim Tree: ") ||
      m.stimRoot == nullptr) {
    return false;
  }
  const bool onlineInSlot = b && items > 9 && Item(s, BundleSlot::Online).length > 0;
  if (H().onlinePlotTree != nullptr &&
      !LoadMergeTree(s, m.online, m.onlineRoot, onlineInSlot, BundleSlot::Online, ".onl",
                     onlineInSlot || ((!b || items <= 9) && exists(".onl")), ShapeOf_FileIO(H().onlinePlotTree),
                     "OnlineMergeBuf.VX", "Error defining Analysis-Plot Tree. ", "Error reading Analysis-Plot Tree: ")) {
    return false;
  }
  const bool amplInSlot = b && items > 3 && Item(s, BundleSlot::Ampl).length > 0;
  if (!LoadMergeTree(s, m.ampl, m.amplRoot, amplInSlot, BundleSlot::Ampl, ".amp",
                     amplInSlot || ((!b || items <= 3) && exists(".amp")),
                     Shape(3, RamSizes_AmplTree, FileSizes_AmplTreeFile, FileToRam_AmplTreeFile,
                           RamToFile_AmplTreeFile, RecordInit_AmplTreeFile),
                     "AmplMergeBuf.VX", "Error defining Ampl Tree. ", "Error reading Amplifier Tree: ")) {
    return false;
  }
  const bool solInSlot = b && items > 4 && Item(s, BundleSlot::Solution).length > 0;
  // A solution tree merges only into a data set that keeps one.
  if (H().solutionTree != nullptr &&
      !LoadMergeTree(s, m.solution, m.solutionRoot, solInSlot, BundleSlot::Solution, ".sol",
                     solInSlot || ((!b || items <= 4) && exists(".sol")), ShapeOf_FileIO(H().solutionTree),
                     "SolMergeBuf.VX", "Error defining Sol Tree. ", "Error reading Solution Tree: ")) {
    return false;
  }
  const bool markerInSlot = b && items > 7;
  return LoadMergeTree(s, m.marker, m.markerRoot, markerInSlot, BundleSlot::Marker, ".mrk",
                       markerInSlot || ((!b || items <= 7) && exists(".mrk")),
                       Shape(2, RamSizes_MarkerBase, FileSizes_MarkerFile, FileToRam_MarkerFile, RamToFile_MarkerFile,
                             RecordInit_MarkerFile),
                       "MarkerMergeBuf.VX", "Error defining Marker Tree. ", "Error reading Marker Tree: ");
}

int32_t GetMaxAmplSeries_2() {
  int32_t most = 0;
  TreeNode root = H().pulsedRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    TreeNode group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      most = std::max(most, static_cast<PulsedSeries*>(Get_Tree(group, s))->amplStateRef);
    }
  }
  return most;
}

bool FixupPulsedTree_3(TreeNode mergedRoot, ByteFile& mergedFile, int32_t stimulusOffset, int32_t amplifierOffset) {
  TreeHandle& h = H();
  const bool toBigEndian = !IsLittleEndian();
  int32_t writePosition = h.writePosition;
  for (int32_t g = 1; g <= Entries_Tree(mergedRoot); ++g) {
    TreeNode group = Get_Tree(mergedRoot, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      TreeNode series = Get_Tree(group, s);
      static_cast<PulsedSeries*>(series)->amplStateRef += amplifierOffset;
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        TreeNode sweep = Get_Tree(series, w);
        static_cast<PulsedSweep*>(sweep)->stimIndex += stimulusOffset;
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          TreeNode trace = Get_Tree(sweep, t);
          const int32_t start = writePosition;
          if (!CopyTrace_DataFile(trace, toBigEndian, writePosition, mergedFile, h.dataFile)) {
            AlertOK_FileIO("Compacting Data File failed.", false);
            return false;
          }
          static_cast<PulsedTrace*>(trace)->dataOffset = start;
        }
      }
    }
  }
  h.writePosition = writePosition;
  return true;
}

bool CopyChildren(Tree openTree, TreeNode openRoot, TreeNode mergedRoot, const std::string& mergedName) {
  if (openTree == nullptr || openRoot == nullptr || mergedRoot == nullptr) return true;
  const int32_t before = Entries_Tree(openRoot);
  for (int32_t i = 1; i <= Entries_Tree(mergedRoot); ++i) {
    if (!Copy_Tree(openTree, Get_Tree(mergedRoot, i), openRoot, before + i)) {
      AlertOK_FileIO(StrRef("Error Merging File \"" + mergedName + "\": " + Error_Tree), false);
      return false;
    }
  }
  return true;
}

// Markers are kept in time order, which the time search relies on: each
// merged marker goes where its time belongs.
bool CopyMarkerTree_11(TreeNode mergedRoot, const std::string& mergedName) {
  for (int32_t i = 1; i <= Entries_Tree(mergedRoot); ++i) {
    const auto& m = *static_cast<MarkerRecord*>(Get_Tree(mergedRoot, i));
    int32_t index = 0;
    char message[256] = {};
    if (!AddMarker_MarkerProcs(m.kind, m.number, m.time, m.text, index, message)) {
      AlertOK_FileIO(StrRef("Error Merging File \"" + mergedName + "\": " + message), false);
      return false;
    }
  }
  return true;
}

bool MergeTreeFiles_19(Source& s, MergeTrees& m) {
  TreeHandle& h = H();
  const std::string mergedName = NamePart_FilePaths(s.name) + ".dat";
  const int32_t groupsBefore = Entries_Tree(h.pulsedRoot);
  const int32_t stimulusOffset = Entries_Tree(h.stimRoot);
  const int32_t amplifierOffset = m.amplRoot != nullptr ? GetMaxAmplSeries_2() : 0;
  if (!FixupPulsedTree_3(m.pulsedRoot, s.file, stimulusOffset, amplifierOffset)) return false;
  if (m.amplRoot != nullptr) {
    for (int32_t i = 1; i <= Entries_Tree(m.amplRoot); ++i) {
      static_cast<AmplTreeSeries*>(Get_Tree(m.amplRoot, i))->seriesNumber += amplifierOffset;
    }
  }
  if (!CopyChildren(h.pulsedTree, h.pulsedRoot, m.pulsedRoot, mergedName) ||
      !CopyChildren(h.stimTree, h.stimRoot, m.stimRoot, mergedName) ||
      !CopyChildren(h.onlinePlotTree, h.onlinePlotRoot, m.onlineRoot, mergedName) ||
      !CopyChildren(h.amplTree, h.amplRoot, m.amplRoot, mergedName) ||
      !CopyChildren(h.solutionTree, h.solutionRoot, m.solutionRoot, mergedName)) {
    return false;
  }
  if (m.markerRoot != nullptr && !CopyMarkerTree_11(m.markerRoot, mergedName)) return false;
  if (h.methodStore != nullptr) {
    const int32_t oldCount = Neighbours_FileIO().methodEntries(h.methodStore);
    char message[256] = {};
    if (!Neighbours_FileIO().loadMethods(h.methodStore, StrRef(s.name), s.file, s.header, s.inBundle,
                                         StrVar(message))) {
      OkAlert_FileIO(message);
      return false;
    }
    FixupMethodsInPulsedTree_4(h.pulsedRoot, groupsBefore + 1, oldCount);
  }
  FixTraceSolutions_FileIO();
  return true;
}

const char* const kTreeExtensions[] = {".pul", ".pgf", ".amp", ".sol", ".onl", ".mrk", ".mth"};

// The tree files stored before the merge describe the old image of the data
// file. Storing the merged trees replaces them one by one, so a copy of each
// is kept beside it until all are stored: a failure half-way puts them back.
struct TreeFileBackup {
  std::string base;
  bool existed[std::size(kTreeExtensions)] = {};

  std::string Name(std::size_t i) const { return base + kTreeExtensions[i]; }
  std::string Copy(std::size_t i) const { return Name(i) + ".old"; }

  bool Make() {
    for (std::size_t i = 0; i < std::size(kTreeExtensions); ++i) {
      existed[i] = Exists_FilePaths(Name(i));
      Delete_IOFiles(StrRef(Copy(i)));
      if (existed[i] && !Copy_IOFiles(StrRef(Name(i)), StrRef(Copy(i)))) {
        IOErrorAlert_FileIO("Tree file not copied");
        Drop();
        return false;
      }
    }
    return true;
  }
  void Restore() const {
    for (std::size_t i = 0; i < std::size(kTreeExtensions); ++i) {
      Delete_IOFiles(StrRef(Name(i)));
      if (existed[i] && !Rename_IOFiles(StrRef(Copy(i)), StrRef(Name(i)))) {
        IOErrorAlert_FileIO("Old tree file not restored");
      }
    }
  }
  void Drop() const {
    for (std::size_t i = 0; i < std::size(kTreeExtensions); ++i) {
      if (existed[i]) Delete_IOFiles(StrRef(Copy(i)));
    }
  }
};

// The merge failed after the packed copy: the old image takes the data
// file's name again, beside the tree files that describe it.
void RestoreOldImage(const std::string& oldName, const TreeFileBackup& trees) {
  const std::string datName = WithExtension_FilePaths(oldName, ".dat");
  CloseFiles_FileIO(false);
  trees.Restore();
  if (!Exists_FilePaths(oldName)) return;
  Delete_IOFiles(StrRef(datName));
  if (!Rename_IOFiles(StrRef(oldName), StrRef(datName))) IOErrorAlert_FileIO("Old data file not restored");
}

}  // namespace

void FixupMethodsInPulsedTree_4(TreeNode root, int32_t firstGroup, int32_t oldCount) {
  for (int32_t g = firstGroup; g <= Entries_Tree(root); ++g) {
    TreeNode group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      auto& series = *static_cast<PulsedSeries*>(Get_Tree(group, s));
      if (series.methodIndex > 0) series.methodIndex += oldCount;
    }
  }
}

bool Merge_FileMerge(StrVar name) {
  Source s;
  s.name = StripExtension_FilePaths(name.view());
  const std::string datName = s.name + ".dat";
  Put_FilePaths(name, datName);
  if (!Open_IOBytes(StrRef(datName), nullptr, 33, s.file) && !Open_IOBytes(StrRef(datName), nullptr, 1, s.file)) {
    IOErrorAlert_FileIO("File not opened");
    return false;
  }
  if (!ReadHeader_DataFile(s.header, s.file, false, true)) return false;
  s.inBundle = GetFileKind_DataFile(s.header.signature) == DataFileKind::Dat2;
  const bool hasAmpl = s.inBundle && s.header.items > 3 ? Item(s, BundleSlot::Ampl).length > 0
                                                         : Exists_FilePaths(s.name + ".amp");
  if (!hasAmpl) {
    AlertOK_FileIO(StrRef(std::string("Cannot merge: ") + LF_Alert +
                          "   it does NOT contain the required amplifier records !"),
                   false);
    return false;
  }
  if (!s.inBundle) {
    bool version8 = false;
    if (!CheckTreeVersions_FileIO(StrRef(datName), version8, false)) return false;
    if (version8) {
      AlertOK_FileIO(StrRef(std::string("Cannot merge: ") + LF_Alert +
                            "   version-8 data sets need the version-8 conversion !"),
                     false);
      return false;
    }
  }
  // The merged trees are read before the open file is touched: a file that
  // cannot be read leaves the open data set as it was.
  MergeTrees m;
  if (!LoadAll(s, m)) return false;
  TreeFileBackup trees;
  trees.base = StripExtension_FilePaths(H().dataFileName);
  if (!trees.Make()) return false;
  char oldName[256] = {};
  if (!CreateCopy_DataFile(oldName)) {
    trees.Drop();
    CloseFiles_FileIO(false);
    return false;
  }
  ResetCurrWritePos_DataFile();
  const bool merged = MergeTreeFiles_19(s, m);
  Close_IOBytes(s.file);
  // The merged trees are stored before the old image goes: until then the
  // old image with the trees stored before the merge is the data set.
  if (!merged || !DoStoreTreeFiles_73(false)) {
    RestoreOldImage(oldName, trees);
    return false;
  }
  trees.Drop();
  ComputeYrange_FileIO();
  Write_FileIO("File merged: \"");
  WriteFileName_FileIO(StrRef(datName));
  WriteLine_FileIO("\". ");
  if (!Delete_IOFiles(oldName)) {
    IOErrorAlert_FileIO("Old data file not deleted");
    SetZeroLength_DataFile(oldName);
  }
  const std::string question = "Delete merged data file \"" + NamePart_FilePaths(datName) + "\" ?";
  if (Choice_FileIO(StrRef(question), "", "No", "Yes", 0) == 3 && !Delete_IOFiles(StrRef(datName))) {
    IOErrorAlert_FileIO("Merged data file not deleted");
    SetZeroLength_DataFile(StrRef(datName));
  }
  return true;
}

void DoMerge_FileIO() {
  if (!FileAccessAllowed_FileIO()) return;
  TreeHandle& h = H();
  if (!h.dataFile.open || !h.writable) return;
  char name[256] = {};
  Put_FilePaths(name, FolderPart_FilePaths(h.dataFileName));
  if (!SelectFile_FileIO(name, "Data file to merge", ".dat", 3, false)) return;
  CursorGuard_TreeHooks cursor;
  DoUpdate_FileIO();
  if (Merge_FileMerge(name)) {
    FixTraceSolutions_FileIO();
    FixPulsedHolding_52();
    FixTraceKind_50();
  }
  Neighbours_FileIO().notify(FileEvent_FileIO::Merged, false, h.writable);
}
