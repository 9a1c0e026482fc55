/*
 * Builds, fills and walks the program's family of trees, all reached through the open data file's
 * handle. Creating the family defines the pulsed tree with its first group, then the trees whose
 * layouts are registered as codecs, and then the amplifier, solution and marker trees and the
 * method store; deleting shuts them down and resets the handle. Calls into higher layers go
 * through neighbour hooks that fall back to no-op defaults, so this code runs without those
 * layers. The add procedures number new records, the mark procedures keep ancestor marks
 * consistent with their descendants, and the lookups derive labels and channel numbers from counts
 * held in the pulsed records.
 */
#include "tree/TreeTools.h"

#include "base/RealTime.h"
#include "base/Strings.h"
#include "numerics/VectorInt.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/MarkerFile.h"
#include "tree/MarkerProcs.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Writes the decimal digits and keeps one byte free for the terminator. A 32-bit value needs at
// most 11 characters, so the 15 usable bytes always suffice.
void AppendInt(StrVar text, int32_t value) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
  *end = '\0';
  Concat_Strings(text, digits);
}

}  // namespace

// Closes any open data or temporary file, then sets every field back to the value the TreeHandle
// declaration gives. It does not shut down the trees the handle points to; DeleteTrees_TreeTools
// does that before calling it.
void ClearTreeHandle_TreeTools(TreeHandle& handle) {
  Log_TreeHooks(" TreeTools.ClearTreeHandle: OnlinePlotRoot -> NIL");
  if (handle.dataFile.open) Close_IOBytes(handle.dataFile);
  if (handle.tempFile.open) Close_IOBytes(handle.tempFile);
  handle.treeView = nullptr;
  handle.pulsedTree = nullptr;
  handle.pulsedRoot = nullptr;
  handle.stimTree = nullptr;
  handle.stimRoot = nullptr;
  handle.displayName[0] = '\0';
  handle.dataFileName[0] = '\0';
  handle.tempFileName[0] = '\0';
  handle.writePosition = 0;
  handle.writable = false;
  handle.native = true;
  handle.deleted = false;
  handle.dataFileKind = DataFileKind::Dat1;
  handle.root = handle.group = handle.series = handle.sweep = handle.trace = nullptr;
  handle.stimulation = nullptr;
  handle.targetLevel = 0;
  handle.onlineDisplayState = 0;
  handle.lastSeries = handle.lastSweep = handle.lastTrace = handle.displayReference = nullptr;
  handle.displayFlag1 = handle.displayFlag2 = false;
  handle.selectionStart = nullptr;
  handle.selectedTarget = nullptr;
  handle.viewLimit1 = 1;
  handle.viewLimit2 = 1;
  handle.referenceSeries = nullptr;
  handle.amplTree = nullptr;
  handle.amplRoot = nullptr;
  handle.analysisTree = nullptr;
  handle.analysisRoot = nullptr;
  for (TreeNode& n : handle.analysisRelatives) n = nullptr;
  handle.analysisFlag = false;
  handle.solutionTree = nullptr;
  handle.solutionRoot = nullptr;
  handle.markerTree = nullptr;
  handle.markerRoot = nullptr;
  handle.methodStore = nullptr;
  handle.onlinePlotTree = nullptr;
  handle.onlinePlotRoot = nullptr;
}

// Writes or verifies the 32-bit checksum kept at crcOffset inside a record image of recordSize
// bytes. Writing stores the checksum of the whole image in audit (GLP) mode, else 0. Reading
// accepts a stored 0 at once. In audit mode it compares the stored value with a checksum taken
// with the field zeroed; on a mismatch it refuses the record for read-only users and otherwise
// asks, with No as the default.
bool ProcessCRC_TreeTools(StrRef treeName, const int32_t* levelCounters, int32_t level, int32_t crcOffset,
                          int32_t recordSize, void* image, bool writing) {
  // The four checksum bytes must lie wholly inside the record: with recordSize 100, crcOffset 96
  // is the last offset accepted.
  if (image == nullptr || crcOffset < 0 || crcOffset + 4 > recordSize) return false;
  auto* bytes = static_cast<uint8_t*>(image);
  const bool audit = State_StimBase.glp;
  if (writing) {
    uint32_t crc = 0;
    if (audit) crc = static_cast<uint32_t>(Checksum32_VectorInt(bytes, recordSize));
    std::memcpy(bytes + crcOffset, &crc, 4);
    return true;
  }
  // Four raw bytes: the sum is taken over the image as it stands, so a file of
  // the other byte order never verifies (audit mode only).
  uint32_t stored = 0;
  std::memcpy(&stored, bytes + crcOffset, 4);
  // A stored 0 is what writing outside audit mode leaves, so the record is taken as it is.
  if (stored == 0) return true;
  if (audit) {
    // The sum is taken with the field zeroed, and the stored value is put back afterwards, so the
    // caller's image stays as it was read.
    std::memset(bytes + crcOffset, 0, 4);
    const auto computed = static_cast<uint32_t>(Checksum32_VectorInt(bytes, recordSize));
    std::memcpy(bytes + crcOffset, &stored, 4);
    if (computed == stored) return true;
    char text[256] = "CRC error in \"";
    Concat_Strings(text, treeName);
    Concat_Strings(text, "Tree");
    // The message names the record by its counters from the root down to its level. For level 2
    // with counters 1, 2 and 3, the name becomes treeName followed by "Tree_1_2_3".
    for (int32_t l = 0; l <= level && levelCounters != nullptr; ++l) {
      Concat_Strings(text, "_");
      AppendInt(text, levelCounters[l]);
    }
    Concat_Strings(text, "\". ");
    // Read-only users only get the notice, and the record is refused. Other users see it in the
    // notebook and may choose to load it anyway.
    if (Ui_TreeHooks().isReadOnlyUser()) {
      OkAlert_TreeHooks(text);
      return false;
    }
    WriteAlertLine_TreeHooks(text);
    Concat_Strings(text, "\r\rLoad it anyway?");
    return YesNo_TreeHooks(text, false);
  }
  // A nonzero checksum read outside audit mode is accepted only while the data file is not
  // writable.
  if (State_StimBase.handle.writable) {
    Ui_TreeHooks().beep();
    OkAlert_TreeHooks("Files with GLP protection cannot be modified by programs without GLP support.");
    return false;
  }
  return true;
}

// Accepts the current version, and the optional silent one, without a question; alsoSilent 0 means
// there is no silent one. Any other version asks the user: a version inside the older range makes
// Yes the default, and any other makes No the default. With olderFrom 5 and olderTo 8, version 7
// is "older" and defaults to Yes, while version 12 is "unknown" and defaults to No.
bool AcceptVersion_TreeTools(const VersionRule_TreeTools& rule, int32_t version) {
  if (version == rule.current || (rule.alsoSilent != 0 && version == rule.alsoSilent)) return true;
  const bool older = version >= rule.olderFrom && version <= rule.olderTo;
  char text[160] = {};
  Assign_Strings(text, StrRef::FromC(older ? "This is an older" : "This is an unknown"));
  Concat_Strings(text, " \"");
  Concat_Strings(text, StrRef::FromC(rule.fileWord));
  Concat_Strings(text, "\"-file version (v");
  AppendInt(text, version);
  Concat_Strings(text, ").\rLoad anyway?");
  return YesNo_TreeHooks(text, older);
}

// --- neighbours and registered codecs ----------------------------------------

namespace {

// No-op defaults for the neighbour hooks: nothing is reset or added, no trace counts as lock-in or
// chirp, there are no leaks and no channel info, nothing aborts, and useStateTree answers TRUE.
void NoReset() {}
bool NoAnalysisGroup(TreeNode) { return false; }
bool NoAnalysisSeries(TreeNode, TreeNode) { return false; }
bool NoAnalysisTree(TreeHandle&) { return false; }
void ClearLockIn(PulsedSeries& series) { series.lockIn = LockInSeriesParams{}; }
bool NotComputed(const PulsedTrace&) { return false; }
int32_t NoLeaks(TreeNode) { return 0; }
StimChannelInfo_TreeTools NoChannel(TreeNode) { return {}; }
bool NotAborted() { return false; }
// The default method store succeeds without creating any store.
bool NoMethodStore(void*& store, StrVar) {
  store = nullptr;
  return true;
}
void NoMethodShutdown(void*& store) { store = nullptr; }
void NoSamples(TreeNode) {}
bool StatesInTree() { return true; }

const NeighbourHooks_TreeTools kNeighbourDefaults = {
    NoReset, NoAnalysisGroup, NoAnalysisSeries, NoAnalysisTree,   ClearLockIn, NotComputed,  NotComputed,
    NoLeaks, NoChannel,       NotAborted,       NoMethodStore,    NoMethodShutdown, NoSamples, StatesInTree};
NeighbourHooks_TreeTools neighbour = kNeighbourDefaults;

// One codec per tree kind, indexed by the kind's value. An entry with levels 0, as after zeroing,
// counts as unregistered.
TreeCodec_TreeTools codecs[3] = {};

template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

// Defines and roots the tree of a registered kind. An unregistered kind yields no tree and leaves
// failed untouched, so that tree is simply absent from the family. A failed definition alerts and
// sets failed. A failed root sets failed but still returns the tree, which the caller then keeps
// in the handle.
Tree DefineRegistered(TreeKind_TreeTools kind, const char* heapName, TreeNode& root, bool& failed) {
  const TreeCodec_TreeTools& c = codecs[static_cast<int>(kind)];
  root = nullptr;
  if (c.levels <= 0) return nullptr;
  Tree tree = Define_Tree(StrRef::FromC(heapName), c.levels, std::span<const int32_t>(c.ramSizes, c.levels),
                          std::span<const int32_t>(c.fileSizes, c.levels), c.fileToRam, c.ramToFile, c.recordInit);
  if (tree == nullptr) {
    OkAlert_TreeHooks(Error_Tree);
    failed = true;
    return nullptr;
  }
  root = Create_Tree(tree, nullptr);
  if (root == nullptr) {
    failed = true;
    return tree;
  }
  if (c.fillDefaultRoot != nullptr) c.fillDefaultRoot(root);
  return tree;
}

// Copies one source record into a new record under parent in the target tree, then recurses over
// its children in order, so the copy keeps the source's shape. The record travels through the file
// format: the source's ramToFile builds a file image, and the target's fileToRam turns it into
// memory form. Any failure stops the whole copy, including a source level beyond the target's
// level count.
bool RecodeNode(Tree source, TreeNode node, int32_t level, Tree target, TreeNode parent, TreeNode& made) {
  void* image = nullptr;
  if (source->ramToFile == nullptr || target->fileToRam == nullptr || level >= target->levels ||
      !source->ramToFile(node, level, image) || image == nullptr) {
    return false;
  }
  made = Create_Tree(target, parent);
  if (made == nullptr) return false;
  // The target's record holds the larger of its memory and file sizes; the
  // source image may be shorter, the rest then reads as 0.
  const int32_t sourceSize = source->fileRecordSize[level];
  const int32_t room = target->recordSize[level];
  std::memset(made, 0, static_cast<std::size_t>(room));
  std::memcpy(made, image, static_cast<std::size_t>(std::min(sourceSize, room)));
  if (!target->fileToRam(made, level, std::min(sourceSize, target->fileRecordSize[level]), false)) return false;
  // The copy takes over the source node's store value.
  SetStore_Tree(made, GetStore_Tree(node));
  for (int32_t k = 1; k <= Entries_Tree(node); ++k) {
    TreeNode child = nullptr;
    if (!RecodeNode(source, Get_Tree(node, k), level + 1, target, made, child)) return false;
  }
  return true;
}

}  // namespace

// Defines a new tree from codec and copies the whole tree under sourceRoot into it; sourceRoot
// must be at level 0. On any copy failure the partial tree is shut down and root is null, so the
// caller gets either a complete copy or nothing.
Tree Recode_TreeTools(Tree source, TreeNode sourceRoot, const TreeCodec_TreeTools& codec, StrRef heapName,
                      TreeNode& root) {
  root = nullptr;
  if (source == nullptr || sourceRoot == nullptr || GetLevel_Tree(sourceRoot) != 0 || codec.levels <= 0) {
    return nullptr;
  }
  Tree tree = Define_Tree(heapName, codec.levels, std::span<const int32_t>(codec.ramSizes, codec.levels),
                          std::span<const int32_t>(codec.fileSizes, codec.levels), codec.fileToRam, codec.ramToFile,
                          codec.recordInit);
  if (tree == nullptr) return nullptr;
  if (!RecodeNode(source, sourceRoot, 0, tree, nullptr, root)) {
    Shutdown_Tree(tree);
    root = nullptr;
    return nullptr;
  }
  return tree;
}

// Replaces the entry for that kind. A codec with levels of 0 or less leaves the kind unregistered,
// because GetTreeCodec_TreeTools and DefineRegistered then treat it as absent.
void RegisterTreeCodec_TreeTools(TreeKind_TreeTools kind, const TreeCodec_TreeTools& codec) {
  codecs[static_cast<int>(kind)] = codec;
}

const TreeCodec_TreeTools* GetTreeCodec_TreeTools(TreeKind_TreeTools kind) {
  const TreeCodec_TreeTools& c = codecs[static_cast<int>(kind)];
  return c.levels > 0 ? &c : nullptr;
}

void ClearTreeCodecs_TreeTools() {
  for (TreeCodec_TreeTools& c : codecs) c = TreeCodec_TreeTools{};
}

// Copies each given hook and falls back to its default for a null one, so every hook can be called
// without a check.
void InstallNeighbourHooks_TreeTools(const NeighbourHooks_TreeTools& h) {
  Pick(neighbour.resetSelection, h.resetSelection, kNeighbourDefaults.resetSelection);
  Pick(neighbour.addGroupAnalysis, h.addGroupAnalysis, kNeighbourDefaults.addGroupAnalysis);
  Pick(neighbour.addSeriesAnalysis, h.addSeriesAnalysis, kNeighbourDefaults.addSeriesAnalysis);
  Pick(neighbour.createAnalysisTree, h.createAnalysisTree, kNeighbourDefaults.createAnalysisTree);
  Pick(neighbour.initSeriesLockIn, h.initSeriesLockIn, kNeighbourDefaults.initSeriesLockIn);
  Pick(neighbour.isLockInTrace, h.isLockInTrace, kNeighbourDefaults.isLockInTrace);
  Pick(neighbour.isChirpTrace, h.isChirpTrace, kNeighbourDefaults.isChirpTrace);
  Pick(neighbour.numberOfLeaks, h.numberOfLeaks, kNeighbourDefaults.numberOfLeaks);
  Pick(neighbour.channelInfo, h.channelInfo, kNeighbourDefaults.channelInfo);
  Pick(neighbour.aborted, h.aborted, kNeighbourDefaults.aborted);
  Pick(neighbour.createMethodStore, h.createMethodStore, kNeighbourDefaults.createMethodStore);
  Pick(neighbour.shutdownMethodStore, h.shutdownMethodStore, kNeighbourDefaults.shutdownMethodStore);
  Pick(neighbour.deallocateRoot, h.deallocateRoot, kNeighbourDefaults.deallocateRoot);
  Pick(neighbour.useStateTree, h.useStateTree, kNeighbourDefaults.useStateTree);
}

const NeighbourHooks_TreeTools& NeighbourHooks_TreeToolsNow() { return neighbour; }

// --- creating and deleting the family ----------------------------------------

bool CreateTrees_TreeTools(TreeHandle& handle) {
  // Builds the family in a fixed order. First comes the pulsed tree with its root and first group,
  // which becomes the selected target at level 1. Then come the stimulus and online-plot trees
  // from registered codecs, the amplifier tree when the state tree is in use, the solution tree
  // when SolBaseOn is set, the two-level marker tree, and the method store. In analysis-only mode
  // the analysis tree follows. Any failure returns FALSE at once.
  handle.pulsedTree = Define_Tree("PulsedBuf.VX", Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                                  FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
  if (handle.pulsedTree == nullptr) {
    OkAlert_TreeHooks(Error_Tree);
    return false;
  }
  handle.pulsedRoot = Create_Tree(handle.pulsedTree, nullptr);
  if (handle.pulsedRoot == nullptr) return false;
  auto& root = *static_cast<PulsedRoot*>(handle.pulsedRoot);
  root.version = 1000;
  root.mark = 0;
  root.startTime = GetTime_RealTime();
  root.maxSamplePoints = State_StimBase.maxSamplePoints;
  root.conversionFlags = 7;
  Assign_Strings(root.programVersion, TextVersion_StimBase);

  TreeNode group = nullptr;
  // groupCount 0 lets AddGroup_TreeTools number the new group itself.
  if (!AddGroup_TreeTools(handle.pulsedTree, handle.pulsedRoot, group, Settings_Setup.NextExpNumber, 0)) {
    OkAlert_TreeHooks("Cannot create new Group !");
    return false;
  }
  handle.selectionStart = group;
  handle.selectedTarget = group;
  handle.root = handle.pulsedRoot;
  handle.group = group;
  handle.series = handle.sweep = handle.trace = handle.stimulation = nullptr;
  handle.targetLevel = 1;

  bool failed = false;
  handle.stimTree = DefineRegistered(TreeKind_TreeTools::Stimulus, "StimBuf.VX", handle.stimRoot, failed);
  if (failed) return false;
  Log_TreeHooks("TreeTools.CreateTrees: create \"OnlinePlot\" tree");
  handle.onlinePlotTree =
      DefineRegistered(TreeKind_TreeTools::OnlinePlot, "OnlinePlotBuf.VX", handle.onlinePlotRoot, failed);
  if (failed) return false;

  if (neighbour.useStateTree()) {
    if (!DefineTree_AmplTree(handle.amplTree)) {
      OkAlert_TreeHooks(Error_Tree);
      return false;
    }
    handle.amplRoot = Create_Tree(handle.amplTree, nullptr);
    if (handle.amplRoot == nullptr) {
      handle.amplTree = nullptr;
      return false;
    }
    FillDefaultRoot_AmplTree(handle.amplRoot);
  }

  if (Settings_Setup.SolBaseOn) {
    handle.solutionTree = DefineRegistered(TreeKind_TreeTools::Solution, "SolBuf.VX", handle.solutionRoot, failed);
    if (failed) return false;
  }

  handle.markerTree = Define_Tree("MarkerBuf.VX", 2, RamSizes_MarkerBase, FileSizes_MarkerFile, FileToRam_MarkerFile,
                                  RamToFile_MarkerFile, RecordInit_MarkerFile);
  if (handle.markerTree == nullptr) {
    OkAlert_TreeHooks(Error_Tree);
    return false;
  }
  handle.markerRoot = Create_Tree(handle.markerTree, nullptr);
  if (handle.markerRoot == nullptr) return false;
  FillDefaultRoot_MarkerProcs(handle.markerRoot);

  char message[256] = {};
  // On failure the hook writes its reason into message, which then becomes the alert text; one
  // byte stays free for the terminator.
  if (!neighbour.createMethodStore(handle.methodStore, StrVar(message, sizeof message - 1))) {
    OkAlert_TreeHooks(message);
    return false;
  }
  if (State_StimBase.analysisOnly) return neighbour.createAnalysisTree(handle);
  return true;
}

// Closes the files and shuts down every tree and the method store, then resets the handle.
void DeleteTrees_TreeTools(TreeHandle& handle) {
  Log_TreeHooks("TreeTools.DeleteTrees");
  if (handle.dataFile.open) Close_IOBytes(handle.dataFile);
  if (handle.tempFile.open) Close_IOBytes(handle.tempFile);
  // The neighbour releases what the pulsed root holds while the pulsed tree still exists; that
  // tree is shut down last.
  if (handle.pulsedTree != nullptr && handle.pulsedRoot != nullptr) neighbour.deallocateRoot(handle.pulsedRoot);
  Shutdown_Tree(handle.markerTree);
  Shutdown_Tree(handle.onlinePlotTree);
  Shutdown_Tree(handle.solutionTree);
  Shutdown_Tree(handle.analysisTree);
  Shutdown_Tree(handle.amplTree);
  Shutdown_Tree(handle.stimTree);
  Shutdown_Tree(handle.pulsedTree);
  neighbour.shutdownMethodStore(handle.methodStore);
  ClearTreeHandle_TreeTools(handle);
}

// Points the handle at the chain through node: its ancestors up to the root, and below it the
// first child at each level down to the trace level. It also sets the stimulation selected by the
// sweep's stimIndex and the matching analysis records. Nothing changes when no tree view exists.
// For a series node, the group and root are its parents, and the sweep and trace are its first
// child and that child's first child.
void GetRelatives_TreeTools(TreeHandle& handle, TreeNode node) {
  if (handle.treeView == nullptr) return;
  const int32_t level = GetLevel_Tree(node);
  if (level < 0 || level > 4) {
    WriteAlertLine_TreeHooks(" ## GetRelatives: illegal Tree Level ## ");
    return;
  }
  handle.targetLevel = level;
  TreeNode chain[5] = {};
  if (node != nullptr) {
    chain[level] = node;
    for (int32_t l = level; l > 0; --l) chain[l - 1] = GetParent_Tree(chain[l]);
    for (int32_t l = level; l < 4; ++l) chain[l + 1] = Get_Tree(chain[l], 1);
  }
  handle.root = chain[0];
  handle.group = chain[1];
  handle.series = chain[2];
  handle.sweep = chain[3];
  handle.trace = chain[4];
  handle.stimulation = nullptr;
  if (handle.sweep != nullptr) {
    handle.stimulation = Get_Tree(handle.stimRoot, static_cast<PulsedSweep*>(handle.sweep)->stimIndex);
  }
  for (TreeNode& n : handle.analysisRelatives) n = nullptr;
  // The analysis tree follows the pulsed one by entry position. Group entry k selects analysis
  // entry k and series entry j selects that entry's entry j. For a sweep, the first child is taken
  // at the next two levels, and the sweep's own entry position selects the last.
  if (handle.analysisRoot != nullptr && handle.group != nullptr) {
    TreeNode* a = handle.analysisRelatives;
    a[0] = Get_Tree(handle.analysisRoot, GetEntry_Tree(handle.group));
    if (a[0] == nullptr) WriteAlertLine_TreeHooks(" AGroup Wrong ");
    if (handle.series != nullptr) {
      a[1] = Get_Tree(a[0], GetEntry_Tree(handle.series));
      if (a[1] == nullptr) WriteAlertLine_TreeHooks(" ASeries Wrong ");
    }
    if (handle.sweep != nullptr) {
      a[2] = Get_Tree(a[1], 1);
      a[3] = Get_Tree(a[2], 1);
      a[4] = Get_Tree(a[3], GetEntry_Tree(handle.sweep));
    }
  }
}

// --- adding records ----------------------------------------------------------

namespace {

void AppendInt32(StrVar text, int32_t value) { AppendInt(text, value); }

// count when positive, else the number of children, replaced by the previous
// sister's count + 1 when there are at least two.
template <typename Record>
int32_t NextCount(TreeNode node, int32_t given, int32_t Record::*field) {
  if (given > 0) return given;
  TreeNode parent = GetParent_Tree(node);
  const int32_t n = Entries_Tree(parent);
  if (n >= 2) return static_cast<Record*>(Get_Tree(parent, n - 1))->*field + 1;
  return n;
}

}  // namespace

// Reuses the last group when it is still empty rather than adding a second empty one, then resets
// its label, text and matrix fields. A positive groupCount is taken as given. Otherwise a new
// group is numbered one after the last group's count, or by the root's entry count when there is
// no earlier group. A reused group keeps its count. Analysis records are added only for new
// groups.
bool AddGroup_TreeTools(Tree pulsed, TreeNode root, TreeNode& group, int32_t experimentNumber, int32_t groupCount) {
  // Without a parent the tree would take the new record as its root.
  if (root == nullptr) return false;
  TreeNode last = SearchLast_Tree(root, 1);
  const bool reuse = last != nullptr && GetLevel_Tree(last) == 1 && Entries_Tree(last) == 0;
  if (reuse) {
    group = last;
  } else {
    group = Create_Tree(pulsed, root);
    if (group == nullptr) return false;
  }
  auto& g = *static_cast<PulsedGroup*>(group);
  // The label is "E-" followed by the experiment number, as in "E-12" for experiment 12.
  Assign_Strings(g.label, "E-");
  AppendInt32(g.label, experimentNumber);
  g.mark = 0;
  g.text[0] = '\0';
  g.experimentNumber = experimentNumber;
  g.matrixWidth = 0.0;
  g.matrixHeight = 0.0;
  if (groupCount > 0) {
    g.groupCount = groupCount;
  } else if (!reuse) {
    g.groupCount = Entries_Tree(root);
    if (last != nullptr && last != group) g.groupCount = static_cast<PulsedGroup*>(last)->groupCount + 1;
  }
  bool ok = true;
  if (!reuse && State_StimBase.handle.analysisTree != nullptr) ok = neighbour.addGroupAnalysis(group);
  SetShowChildren_Tree(group, Settings_Setup.ShowLevel > 1);
  return ok;
}

// Creates the series under group and numbers it after its previous sister. It takes the user name
// from the settings and lets the neighbour set the lock-in parameters, which the default clears.
// The analysis tree gets a matching series when it exists.
bool AddSeries_TreeTools(Tree pulsed, TreeNode group, TreeNode& series, int32_t seriesCount) {
  if (group == nullptr) return false;
  series = Create_Tree(pulsed, group);
  if (series == nullptr) return false;
  auto& s = *static_cast<PulsedSeries*>(series);
  s.seriesCount = NextCount(series, seriesCount, &PulsedSeries::seriesCount);
  Assign_Strings(s.userName, Settings_Setup.Username);
  neighbour.initSeriesLockIn(s);
  bool ok = true;
  if (State_StimBase.handle.analysisTree != nullptr) ok = neighbour.addSeriesAnalysis(group, series);
  SetShowChildren_Tree(series, Settings_Setup.ShowLevel > 2);
  return ok;
}

bool AddSweep_TreeTools(Tree pulsed, TreeNode series, TreeNode& sweep, int32_t sweepCount) {
  if (series == nullptr) return false;
  sweep = Create_Tree(pulsed, series);
  if (sweep == nullptr) return false;
  InitializeSweep_TreeTools(sweep, NextCount(sweep, sweepCount, &PulsedSweep::sweepCount));
  return true;
}

bool AddTrace_TreeTools(Tree pulsed, TreeNode sweep, TreeNode& trace, int32_t traceCount) {
  if (sweep == nullptr) return false;
  // The count is taken before the new trace exists: one more than the highest traceCount among the
  // sweep's traces. This gives 1 for an empty sweep and 4 after traces counted 1, 3 and 2.
  if (traceCount <= 0) {
    traceCount = 0;
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      traceCount = std::max(traceCount, static_cast<PulsedTrace*>(Get_Tree(sweep, i))->traceCount);
    }
    ++traceCount;
  }
  trace = Create_Tree(pulsed, sweep);
  if (trace == nullptr) return false;
  InitializeTrace_TreeTools(trace, traceCount);
  return true;
}

void InitializeSweep_TreeTools(TreeNode sweep, int32_t sweepCount) {
  if (sweep == nullptr) return;
  auto& w = *static_cast<PulsedSweep*>(sweep);
  // Resets every field to its default before setting the count, so nothing of the record's earlier
  // content remains.
  w = PulsedSweep{};
  w.sweepCount = sweepCount;
  SetShowChildren_Tree(sweep, Settings_Setup.ShowLevel > 3);
}

void InitializeTrace_TreeTools(TreeNode trace, int32_t traceCount) {
  if (trace == nullptr) return;
  auto& t = *static_cast<PulsedTrace*>(trace);
  t = PulsedTrace{};
  t.traceCount = traceCount;
  Assign_Strings(t.label, "Trace");
  AppendInt32(t.label, traceCount);
  t.averageCount = 1;
  const uint16_t probe = 1;
  // dataKind marks little-endian samples when the host stores the low byte first, as the first
  // byte of the 16-bit value 1 shows.
  t.dataKind = *reinterpret_cast<const uint8_t*>(&probe) == 1 ? LittleEndian_DataKind : 0;
  t.recordingMode = 6;
  t.amplIndex = 1;
  t.traceCode = 1;
  t.dataFactor = 1.0;
  Assign_Strings(t.yUnit, "V");
  Assign_Strings(t.xUnit, "s");
  t.yRange = 1.0;
  t.bandwidth = 1000000.0;
  t.sealResistance = ProgramKind_StimBase == 2 ? 1.0 : 0.0;
  t.scaleFactor = t.dataFactor;
}

// --- marks and children ------------------------------------------------------

namespace {

// TRUE when any node below node, at any depth, is marked.
bool AnyMarkedBelow(TreeNode node) {
  for (int32_t i = 1; i <= Entries_Tree(node); ++i) {
    TreeNode child = Get_Tree(node, i);
    if (GetMark_Tree(child) || AnyMarkedBelow(child)) return true;
  }
  return false;
}

// Callbacks for DoInTargetAndChildren_Tree: a non-null flag marks and a null flag unmarks. The
// static int only gives Mark a non-null address to pass.
bool Unmark(TreeNode node, void*, int32_t level) { return SetMark_TreeTools(node, nullptr, level); }
bool Mark(TreeNode node, void*, int32_t level) {
  static int on = 1;
  return SetMark_TreeTools(node, &on, level);
}

void MarkSubtree(TreeNode node, int32_t level, bool mark) {
  DoInTargetAndChildren_Tree(node, nullptr, level, 5, true, true, mark ? Mark : Unmark);
}

bool SetShow(TreeNode node, void* data, int32_t) {
  SetShowChildren_Tree(node, data != nullptr);
  return true;
}

// Only traces are tested. A trace counts when its samples lie in the temporary file and, with
// markedOnly, when it is also marked. An inner node counts as soon as any child does.
bool InTemp(TreeNode node, bool markedOnly) {
  if (GetLevel_Tree(node) == 4) {
    return (!markedOnly || GetMark_Tree(node)) && static_cast<PulsedTrace*>(node)->inTempFile;
  }
  for (int32_t i = 1; i <= Entries_Tree(node); ++i) {
    if (InTemp(Get_Tree(node, i), markedOnly)) return true;
  }
  return false;
}

void Finish(bool reset) {
  if (reset) neighbour.resetSelection();
}

}  // namespace

// Sets or clears the mark on node and keeps its ancestors consistent. Marking also marks each
// ancestor down to level 1; the root is never touched. Unmarking clears ancestors upward only
// until one of them still has a marked node below it.
bool SetMark_TreeTools(TreeNode node, void* flag, int32_t) {
  if (node == nullptr) return true;
  SetMark_Tree(node, flag != nullptr);
  if (flag != nullptr) {
    for (TreeNode a = GetParent_Tree(node); a != nullptr && GetLevel_Tree(a) >= 1; a = GetParent_Tree(a)) {
      SetMark_Tree(a, true);
    }
  } else {
    for (TreeNode a = GetParent_Tree(node); a != nullptr && GetLevel_Tree(a) >= 1; a = GetParent_Tree(a)) {
      if (AnyMarkedBelow(a)) break;
      SetMark_Tree(a, false);
    }
  }
  return true;
}

// The handle's targetLevel is passed as node's level. With reset set, the neighbour then resets
// the selection.
void MarkAllChildren_TreeTools(TreeHandle& handle, TreeNode node, bool reset) {
  MarkSubtree(node, handle.targetLevel, true);
  Finish(reset);
}

void UnmarkAllChildren_TreeTools(TreeHandle& handle, TreeNode node, bool reset) {
  MarkSubtree(node, handle.targetLevel, false);
  Finish(reset);
}

// Extends a mark or unmark backwards from the selected target. Earlier sisters change from the
// nearest one outward until one is already in the wanted state; then the target itself changes.
// With target entry 5, sisters 4 and 3 unmarked and sister 2 marked, marking changes 4, 3 and 5.
// When both flags are set, marking applies.
void SetMarkFromLast_TreeTools(TreeHandle& handle, bool reset, bool mark, bool unmark) {
  if (!mark && !unmark) return;
  TreeNode target = handle.selectedTarget;
  if (target == nullptr) return;
  TreeNode parent = GetParent_Tree(target);
  const int32_t level = GetLevel_Tree(target);
  for (int32_t i = GetEntry_Tree(target) - 1; i >= 1 && parent != nullptr; --i) {
    TreeNode sister = Get_Tree(parent, i);
    if (GetMark_Tree(sister) == mark) break;
    MarkSubtree(sister, level, mark);
  }
  MarkSubtree(target, level, mark);
  Finish(reset);
}

bool TargetHasMarks_TreeTools(TreeHandle& handle) {
  TreeNode target = handle.selectedTarget;
  return target != nullptr && (GetMark_Tree(target) || AnyMarkedBelow(target));
}

// Sets show-children on the selected target and every node below it; SetShow reads the non-null
// data pointer as "show".
void ShowChildren_TreeTools(TreeHandle& handle, bool reset) {
  static int on = 1;
  DoInTargetAndChildren_Tree(handle.selectedTarget, &on, GetLevel_Tree(handle.selectedTarget), 5, true, true,
                             SetShow);
  Finish(reset);
}

void HideChildren_TreeTools(TreeHandle& handle, bool reset) {
  DoInTargetAndChildren_Tree(handle.selectedTarget, nullptr, GetLevel_Tree(handle.selectedTarget), 5, true, true,
                             SetShow);
  Finish(reset);
}

void ToggleShowAllChildren_TreeTools(TreeHandle& handle, bool reset) {
  if (GetShowChildren_Tree(handle.selectedTarget)) {
    HideChildren_TreeTools(handle, reset);
  } else {
    ShowChildren_TreeTools(handle, reset);
  }
}

// TRUE as soon as any marked trace below the selected target lies in the temporary file.
bool AllMarkedTargetsAreInTempfile_TreeTools(TreeHandle& handle) {
  return handle.selectedTarget != nullptr && InTemp(handle.selectedTarget, true);
}

bool AllTargetsAreInTempfile_TreeTools(TreeHandle& handle) {
  return handle.selectedTarget != nullptr && InTemp(handle.selectedTarget, false);
}

// --- labels and lookups ------------------------------------------------------

void AppendLabel_TreeTools(TreeNode node, StrVar text) {
  // Appends the counters of the chain from group down to node, joined by "_". A trace with group
  // 1, series 2, sweep 3 and display slot 1 gives "1_2_3_1"; at trace level, displaySlot stands in
  // place of traceCount.
  if (node == nullptr) {
    Concat_Strings(text, "NIL");
    return;
  }
  const int32_t level = GetLevel_Tree(node);
  if (level == 0) {
    Concat_Strings(text, "root");
    return;
  }
  if (level > 4) {
    Concat_Strings(text, "???");
    return;
  }
  TreeNode chain[5] = {};
  chain[level] = node;
  for (int32_t l = level; l > 1; --l) chain[l - 1] = GetParent_Tree(chain[l]);
  AppendInt(text, static_cast<PulsedGroup*>(chain[1])->groupCount);
  if (level >= 2) {
    Concat_Strings(text, "_");
    AppendInt(text, static_cast<PulsedSeries*>(chain[2])->seriesCount);
  }
  if (level >= 3) {
    Concat_Strings(text, "_");
    AppendInt(text, static_cast<PulsedSweep*>(chain[3])->sweepCount);
  }
  if (level == 4) {
    Concat_Strings(text, "_");
    AppendInt(text, static_cast<PulsedTrace*>(chain[4])->displaySlot);
  }
}

// Fills the label and number texts for one node of the tree view, by level. number starts as two
// spaces, and the record's count is appended to it, giving "  3" for series 3. Only a series can
// be highlighted, when it is the handle's reference series.
void IconZuzev_TreeTools(TreeNode node, int32_t level, const TreeHandle* handle, StrVar label, StrVar number,
                         bool& highlighted) {
  Assign_Strings(number, "  ");
  if (node == nullptr) {
    Assign_Strings(label, "nil");
    return;
  }
  if (handle == nullptr) {
    Assign_Strings(label, "NIL");
    return;
  }
  highlighted = false;
  switch (level) {
    case 0:
      Assign_Strings(label, handle->displayName[0] != '\0' ? StrRef(handle->displayName) : StrRef("Root"));
      break;
    case 1: {
      const auto& g = *static_cast<PulsedGroup*>(node);
      Assign_Strings(label, g.label[0] != '\0' ? StrRef(g.label) : StrRef("Group"));
      AppendInt(number, g.groupCount);
      break;
    }
    case 2: {
      const auto& s = *static_cast<PulsedSeries*>(node);
      Assign_Strings(label, s.label);
      AppendInt(number, s.seriesCount);
      highlighted = node == handle->referenceSeries;
      break;
    }
    case 3: {
      const auto& w = *static_cast<PulsedSweep*>(node);
      Assign_Strings(label, w.label);
      AppendInt(number, w.sweepCount);
      break;
    }
    case 4: {
      const auto& t = *static_cast<PulsedTrace*>(node);
      Assign_Strings(label, t.label);
      AppendInt(number, t.displaySlot);
      break;
    }
    default:
      Assign_Strings(label, "invalid");
      break;
  }
}

// Finds the stimulation channel that produced trace. A nonzero adChannel wins, and lock-in and
// chirp traces use their DA channel. Otherwise displaySlot counts through the stored input
// channels of source kinds 1 to 4, then through the stored leak channels of kind 1, where leak
// mode 2 takes 1 plus the leak count slots. Take two stored kind-1 channels, the second in leak
// mode 2 and the first in none, and 2 leaks: slots 1 and 2 match in the first pass, and slots 3 to
// 5 give the second channel. Unmatched slots fall back to the DA channel.
int32_t GetSourceChannel_TreeTools(TreeNode stimulation, TreeNode trace) {
  if (stimulation == nullptr || trace == nullptr) return 0;
  const auto& t = *static_cast<PulsedTrace*>(trace);
  if (t.adChannel != 0) return t.adChannel;
  if (neighbour.isLockInTrace(t) || neighbour.isChirpTrace(t)) return t.daChannel;
  const int32_t channels = Entries_Tree(stimulation);
  int32_t count = 0;
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelInfo_TreeTools c = neighbour.channelInfo(Get_Tree(stimulation, n));
    // count only grows for channels that pass the other tests, so it is the 1-based position among
    // stored input channels.
    if (c.adSourceKind >= 1 && c.adSourceKind <= 4 && c.store && ++count == t.displaySlot) return n;
  }
  const int32_t leaks = neighbour.numberOfLeaks(stimulation);
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelInfo_TreeTools c = neighbour.channelInfo(Get_Tree(stimulation, n));
    if (c.adSourceKind != 1 || !c.store || (c.leakMode != 1 && c.leakMode != 2)) continue;
    const int32_t share = c.leakMode == 2 ? 1 + leaks : 1;
    if (t.displaySlot > count && t.displaySlot <= count + share) return n;
    count += share;
  }
  return t.daChannel;
}
