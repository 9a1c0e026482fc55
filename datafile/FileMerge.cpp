/*
 * Merges the records of another data file into the open data set. Merge_FileMerge opens the other
 * ".dat" and reads its header, then loads all its trees into MergeTrees before the open set is
 * touched. The trees come from bundle slots or from separate files, or from a conversion for
 * version 8. Next it keeps the open set's tree files aside and makes a packed copy, the old image.
 * FixupPulsedTree_3 copies every trace's samples into the open data file and shifts its stimulus
 * and amplifier references, and the tree children, markers and methods are appended. Only after
 * the trees are stored do the kept copies and the old image go; any failure before that puts them
 * back.
 */
#include "datafile/FileMerge.h"

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/SysClock.h"
#include "datafile/Convert8to9.h"
#include "datafile/FileIOChecks.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "datafile/StimTreeMin.h"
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
#include "tree/TreeTools.h"

#include <cstring>
#include <string>

namespace {

// The shared handle of the open data set; every merge step reads it or changes it.
TreeHandle& H() { return State_StimBase.handle; }

// The trees of the file being merged; released whatever the outcome.
struct MergeTrees {
  // Every tree stays null until it is loaded, and its root is filled by the same loader.
  Tree pulsed = nullptr, stim = nullptr, online = nullptr, ampl = nullptr, solution = nullptr, marker = nullptr;
  TreeNode pulsedRoot = nullptr, stimRoot = nullptr, onlineRoot = nullptr, amplRoot = nullptr,
           solutionRoot = nullptr, markerRoot = nullptr;
  MergeTrees() = default;
  MergeTrees(const MergeTrees&) = delete;
  MergeTrees& operator=(const MergeTrees&) = delete;
  // All six trees go to Shutdown_Tree whatever the outcome, so an early return anywhere in
  // Merge_FileMerge still releases what was loaded.
  ~MergeTrees() {
    for (Tree* t : {&pulsed, &stim, &online, &ampl, &solution, &marker}) Shutdown_Tree(*t);
  }
};

// What is read from the merged file: its open byte file and header, and inBundle, which is set
// when the signature is of the Dat2 kind and means the trees lie in slots of that same file.
struct Source {
  std::string name;  // the merged data file's path without extension
  ByteFile file;
  BundleHeader header{};
  bool inBundle = false;
};

// Indexes bundleItems by slot number; callers first check that header.items reaches beyond that
// slot.
const BundleItem& Item(const Source& s, BundleSlot slot) { return s.header.bundleItems[static_cast<int32_t>(slot)]; }

// Loads one merge tree from its slot or separate file. present tells whether
// the file has the tree at all; absent trees stay null.
bool LoadMergeTree(Source& s, Tree& tree, TreeNode& root, bool inSlot, BundleSlot slot, const char* extension,
                   bool present, const TreeCodec_TreeTools* codec, const char* heap, const char* defining,
                   const char* reading) {
  // An absent tree is a success with a null tree, so optional trees simply do not take part in the
  // merge.
  if (!present) return true;
  tree = DefineCodec_FileIO(codec, StrRef::FromC(heap));
  if (tree == nullptr) {
    AlertOK_FileIO(StrRef::FromC(defining), false);
    return false;
  }
  int32_t levels = 0, sizes[MaxLevels_Tree] = {};
  int32_t code = 0;
  // From the bundle, the tree is read at its slot's start offset; otherwise it is read from the
  // file with the given extension beside the merged data file.
  if (inSlot) {
    code = LoadFromBundle_TreeFiles(s.file, Item(s, slot).start, tree, levels, sizes, root);
  } else {
    const std::string path = WithExtension_FilePaths(s.name, extension);
    code = Load_TreeFiles(StrRef(path), nullptr, tree, levels, sizes, root);
  }
  // A failed read leaves the tree defined in the reference, where the MergeTrees destructor
  // releases it.
  if (code != 0) {
    AlertOK_FileIO(StrRef(std::string(reading) + Error_Tree), false);
    return false;
  }
  return true;
}

const TreeCodec_TreeTools kPulsedCodec = {Levels_Pulsed,         RamSizes_Pulsed,       FileSizes_PulsedFile,
                                           FileToRam_PulsedFile,  RamToFile_PulsedFile,  RecordInit_PulsedFile,
                                           nullptr};
const TreeCodec_TreeTools kAmplCodec = {3, RamSizes_AmplTree, FileSizes_AmplTreeFile, FileToRam_AmplTreeFile,
                                        RamToFile_AmplTreeFile, RecordInit_AmplTreeFile, FillDefaultRoot_AmplTree};
const TreeCodec_TreeTools kMarkerCodec = {2, RamSizes_MarkerBase, FileSizes_MarkerFile, FileToRam_MarkerFile,
                                          RamToFile_MarkerFile, RecordInit_MarkerFile, nullptr};

// A version-8 data set has no amplifier-state tree: its converted series carry
// their states. They go into a merge tree of their own, numbered 1, 2, ...
// over all series, so that the merge renumbers them like any other.
bool AmplFromSeries(MergeTrees& m) {
  // Example: two groups with 3 and 2 series give five entries numbered 1 to 5, and each series'
  // amplStateRef is set to its own entry's number.
  m.ampl = DefineCodec_FileIO(&kAmplCodec, "AmplMergeBuf.VX");
  if (m.ampl == nullptr || (m.amplRoot = Create_Tree(m.ampl, nullptr)) == nullptr) {
    AlertOK_FileIO("Error defining Ampl Tree. ", false);
    return false;
  }
  FillDefaultRoot_AmplTree(m.amplRoot);
  int32_t number = 0;
  for (int32_t g = 1; g <= Entries_Tree(m.pulsedRoot); ++g) {
    TreeNode group = Get_Tree(m.pulsedRoot, g);
    for (int32_t k = 1; k <= Entries_Tree(group); ++k) {
      TreeNode series = Get_Tree(group, k);
      TreeNode entry = Create_Tree(m.ampl, m.amplRoot);
      if (entry == nullptr) {
        AlertOK_FileIO("Error defining Ampl Tree. ", false);
        return false;
      }
      auto& ps = *static_cast<PulsedSeries*>(series);
      static_cast<AmplTreeSeries*>(entry)->seriesNumber = ++number;
      ps.amplStateRef = number;
      // The embedded flag is cleared only when moveStates reports that it moved the state into the
      // entry.
      if (Neighbours_FileIO().moveStates(m.ampl, series, entry)) ps.embeddedStateFlag = 0;
    }
  }
  return true;
}

// The pulsed and stimulus trees of a version-8 data set come from the
// conversion; its traces point into the headerless ".dat" from byte 0.
bool LoadOldPulAndPgf_18(Source& s, MergeTrees& m) {
  CursorGuard_TreeHooks cursor;
  Ui_TreeHooks().showWait();
  const std::string pgf = WithExtension_FilePaths(s.name, ".pgf");
  const std::string pul = WithExtension_FilePaths(s.name, ".pul");
  // On failure both trees are shut down and their roots nulled, so no later step uses a root of a
  // released tree.
  if (!PulAndPgf_Convert8to9(StrRef(pgf), StrRef(pul), m.stim, m.stimRoot, m.pulsed, m.pulsedRoot, false)) {
    Shutdown_Tree(m.stim);
    Shutdown_Tree(m.pulsed);
    m.stimRoot = m.pulsedRoot = nullptr;
    return false;
  }
  // The converted stimulus tree must become a registered one; AmplFromSeries runs only after both
  // conversions have succeeded.
  if (!StimMin::ToRegistered_StimTreeMin(m.stim, m.stimRoot, "StimMergeBuf.VX")) {
    Shutdown_Tree(m.pulsed);
    m.pulsedRoot = nullptr;
    return false;
  }
  return AmplFromSeries(m);
}

bool LoadPulAndPgf(Source& s, MergeTrees& m) {
  const int32_t items = s.header.items;
  const bool b = s.inBundle;
  // Cleared both before and after the pulsed load, so markers converted from the merged records
  // never reach the open set.
  ConvertedMarkers_PulsedFile.clear();
  // The pulsed and stimulus trees are required: their present flag is always true, and a null root
  // counts as a failure.
  const bool pulsedOk = LoadMergeTree(s, m.pulsed, m.pulsedRoot, b && items > 1, BundleSlot::Pulsed, ".pul", true,
                                      &kPulsedCodec, "PulMergeBuf.VX", "Error defining Pulsed Tree. ",
                                      "Error reading Pulsed Tree: ");
  // Old markers of the merged file's records belong to no marker tree here.
  ConvertedMarkers_PulsedFile.clear();
  if (!pulsedOk || m.pulsedRoot == nullptr) return false;
  return LoadMergeTree(s, m.stim, m.stimRoot, b && items > 2, BundleSlot::Stim, ".pgf", true,
                       GetTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus), "StimMergeBuf.VX",
                       "Error defining Stim Tree. ", "Error reading Stim Tree: ") &&
         m.stimRoot != nullptr;
}

bool LoadAll(Source& s, MergeTrees& m, bool version8) {
  const int32_t items = s.header.items;
  const bool b = s.inBundle;
  auto exists = [&](const char* ext) { return Exists_FilePaths(WithExtension_FilePaths(s.name, ext)); };
  // On the version-8 path AmplFromSeries has already built m.ampl, so the amplifier load below is
  // skipped.
  if (!(version8 ? LoadOldPulAndPgf_18(s, m) : LoadPulAndPgf(s, m))) return false;
  // Example: a bundle whose header lists 10 items but whose online slot has length 0 yields no
  // slot and no file check, so the tree is absent; a bundle with 5 items falls back to a ".onl"
  // file if one exists.
  const bool onlineInSlot = b && items > 9 && Item(s, BundleSlot::Online).length > 0;
  // The online plot tree is merged only when the open set keeps one.
  if (H().onlinePlotTree != nullptr &&
      !LoadMergeTree(s, m.online, m.onlineRoot, onlineInSlot, BundleSlot::Online, ".onl",
                     onlineInSlot || ((!b || items <= 9) && exists(".onl")),
                     GetTreeCodec_TreeTools(TreeKind_TreeTools::OnlinePlot),
                     "OnlineMergeBuf.VX", "Error defining Analysis-Plot Tree. ", "Error reading Analysis-Plot Tree: ")) {
    return false;
  }
  const bool amplInSlot = b && items > 3 && Item(s, BundleSlot::Ampl).length > 0;
  if (m.ampl == nullptr &&
      !LoadMergeTree(s, m.ampl, m.amplRoot, amplInSlot, BundleSlot::Ampl, ".amp",
                     amplInSlot || ((!b || items <= 3) && exists(".amp")), &kAmplCodec, "AmplMergeBuf.VX",
                     "Error defining Ampl Tree. ", "Error reading Amplifier Tree: ")) {
    return false;
  }
  const bool solInSlot = b && items > 4 && Item(s, BundleSlot::Solution).length > 0;
  // A solution tree merges only into a data set that keeps one.
  if (H().solutionTree != nullptr &&
      !LoadMergeTree(s, m.solution, m.solutionRoot, solInSlot, BundleSlot::Solution, ".sol",
                     solInSlot || ((!b || items <= 4) && exists(".sol")),
                     GetTreeCodec_TreeTools(TreeKind_TreeTools::Solution),
                     "SolMergeBuf.VX", "Error defining Sol Tree. ", "Error reading Solution Tree: ")) {
    return false;
  }
  // Unlike the other slots, the marker slot is used without a length check.
  const bool markerInSlot = b && items > 7;
  return LoadMergeTree(s, m.marker, m.markerRoot, markerInSlot, BundleSlot::Marker, ".mrk",
                       markerInSlot || ((!b || items <= 7) && exists(".mrk")), &kMarkerCodec,
                       "MarkerMergeBuf.VX", "Error defining Marker Tree. ", "Error reading Marker Tree: ");
}

// Returns the highest amplStateRef in the open set, or 0 when it has no series; it becomes the
// offset for the merged amplifier numbers.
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

// Walks the merged pulsed tree, shifting references and copying each trace's samples into the open
// data file from writePosition on. Example: with 12 stimulus entries in the open set, a merged
// sweep's stimIndex 3 becomes 15, matching its stimulus entry once the merged children are
// appended after the 12.
bool FixupPulsedTree_3(TreeNode mergedRoot, ByteFile& mergedFile, int32_t stimulusOffset, int32_t amplifierOffset) {
  TreeHandle& h = H();
  // Passes true on a big-endian host.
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
          // The copy begins here, so this is the trace's new offset in the open data file.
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
  // Stored back only when every trace was copied; a failure leaves h.writePosition as it was.
  h.writePosition = writePosition;
  return true;
}

// Appends each merged child after the open root's existing ones at position before+i, keeping
// their order; it does nothing when either side has no tree.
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

// The offsets are taken from the open trees before anything is appended, since appending changes
// the counts they are based on.
bool MergeTreeFiles_19(Source& s, MergeTrees& m) {
  TreeHandle& h = H();
  const std::string mergedName = NamePart_FilePaths(s.name) + ".dat";
  const int32_t groupsBefore = Entries_Tree(h.pulsedRoot);
  const int32_t stimulusOffset = Entries_Tree(h.stimRoot);
  // Without a merged amplifier tree the amplifier references stay as they are.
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
    // The count is taken before loading, so the merged series' method indices land past the
    // existing entries.
    const int32_t oldCount = Neighbours_FileIO().methodEntries(h.methodStore);
    char message[256] = {};
    if (!Neighbours_FileIO().loadMethods(h.methodStore, StrRef(s.name), s.file, s.header, s.inBundle,
                                         StrVar(message))) {
      OkAlert_FileIO(message);
      return false;
    }
    // Only the groups that came from the merged file, from groupsBefore+1 on, are shifted.
    FixupMethodsInPulsedTree_4(h.pulsedRoot, groupsBefore + 1, oldCount);
  }
  FixTraceSolutions_FileIO();
  return true;
}

// The merge failed after the packed copy: the old image takes the data
// file's name again, beside the tree files that describe it.
void RestoreOldImage(const std::string& oldName, const TreeFileCopies_FileIO& trees) {
  // The files are closed without storing and the kept tree files are put back; when no old image
  // exists, nothing more is done.
  const std::string datName = WithExtension_FilePaths(oldName, ".dat");
  CloseFiles_FileIO(false);
  RestoreTreeFiles_FileIO(trees);
  if (!Exists_FilePaths(oldName)) return;
  Delete_IOFiles(StrRef(datName));
  if (!Rename_IOFiles(StrRef(oldName), StrRef(datName))) IOErrorAlert_FileIO("Old data file not restored");
}

}  // namespace

// A methodIndex of 0 or less means no method and stays as it is. Example: with oldCount 3, index 2
// becomes 5.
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
  // The caller's name buffer is replaced with the ".dat" path of the merged file.
  s.name = StripExtension_FilePaths(name.view());
  const std::string datName = s.name + ".dat";
  Put_FilePaths(name, datName);
  // Tried with one open mode, then with another if the first fails.
  if (!Open_IOBytes(StrRef(datName), nullptr, 33, s.file) && !Open_IOBytes(StrRef(datName), nullptr, 1, s.file)) {
    IOErrorAlert_FileIO("File not opened");
    return false;
  }
  if (!ReadHeader_DataFile(s.header, s.file, false, true)) return false;
  // Merging the open data set into itself doubles its records; the merged
  // file is then the data set itself and must never be offered for deletion.
  const bool mergingItself = SamePath_FilePaths(datName, WithExtension_FilePaths(H().dataFileName, ".dat"));
  s.inBundle = GetFileKind_DataFile(s.header.signature) == DataFileKind::Dat2;
  // The versions are asked first: a version-8 data set keeps its amplifier
  // states in its series, so it needs no amplifier-state tree.
  bool version8 = false;
  // Only a file that is not a bundle has its tree versions checked, which is also where version8
  // is set.
  if (!s.inBundle && !CheckTreeVersions_FileIO(StrRef(datName), version8, false)) return false;
  // A bundle with more than 3 items answers from its amplifier slot's length; otherwise the answer
  // is whether a ".amp" file exists.
  const bool hasAmpl = s.inBundle && s.header.items > 3 ? Item(s, BundleSlot::Ampl).length > 0
                                                         : Exists_FilePaths(s.name + ".amp");
  if (!hasAmpl && !version8) {
    AlertOK_FileIO(StrRef(std::string("Cannot merge: ") + LF_Alert +
                          "   it does NOT contain the required amplifier records !"),
                   false);
    return false;
  }
  // The merged trees are read before the open file is touched: a file that
  // cannot be read leaves the open data set as it was.
  MergeTrees m;
  if (!LoadAll(s, m, version8)) return false;
  TreeFileCopies_FileIO trees;
  // Kept before the packed copy, so that RestoreOldImage can put the tree files back beside the
  // old image.
  if (!KeepTreeFiles_FileIO(trees)) return false;
  char oldName[256] = {};
  // If the copy fails, the kept tree files are dropped and the files are closed without storing.
  if (!CreateCopy_DataFile(oldName)) {
    DropTreeFiles_FileIO(trees);
    CloseFiles_FileIO(false);
    return false;
  }
  ResetCurrWritePos_DataFile();
  const bool merged = MergeTreeFiles_19(s, m);
  // The merged file is closed whether or not the merge succeeded.
  Close_IOBytes(s.file);
  // The merged trees are stored before the old image goes: until then the
  // old image with the trees stored before the merge is the data set.
  if (!merged || !DoStoreTreeFiles_73(false)) {
    RestoreOldImage(oldName, trees);
    return false;
  }
  // Storing succeeded, so the kept copies are no longer needed.
  DropTreeFiles_FileIO(trees);
  ComputeYrange_FileIO();
  Write_FileIO("File merged: \"");
  WriteFileName_FileIO(StrRef(datName));
  WriteLine_FileIO("\". ");
  // If the old image cannot be deleted, it is truncated to zero length instead.
  if (!Delete_IOFiles(oldName)) {
    IOErrorAlert_FileIO("Old data file not deleted");
    SetZeroLength_DataFile(oldName);
  }
  const std::string question = "Delete merged data file \"" + NamePart_FilePaths(datName) + "\" ?";
  // The merged file is deleted only when the choice returns 3 and the file is not the open data
  // set itself; a failed delete truncates it.
  if (!mergingItself && Choice_FileIO(StrRef(question), "", "No", "Yes", 0) == 3 && !Delete_IOFiles(StrRef(datName))) {
    IOErrorAlert_FileIO("Merged data file not deleted");
    SetZeroLength_DataFile(StrRef(datName));
  }
  return true;
}

// Runs only for an open, writable data set. The file dialog starts in that set's folder, and
// pending updates are done before the merge. The fix-ups run only after a successful merge, while
// neighbours are notified either way.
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
