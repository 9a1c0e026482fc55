/*
 * Keeps the stimulus pool in PgfPoolTree_PgfBase and PgfPoolRoot_PgfBase: loading it, merging
 * another file into it, storing it and building a default one. Every load reads the file into a
 * tree of its own: current versions directly, version-8 files through conversion and a temporary
 * file. It is then tested for having sequences and for the sample-point limits, and only then
 * handed to ReplaceDelete_Tree with the target tree, so a refused file leaves the present pool as
 * it was. DoLoad chooses between the configured file and a factory pool, and may store that
 * factory pool as the configuration's file. When nothing loads, a pool with one "Test" sequence is
 * generated.
 */
#include "stimulus/PgfPool.h"

#include "base/BufferText.h"
#include "base/Decode.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "datafile/Convert8to9.h"
#include "datafile/FileIOStatus.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "shell/Alert.h"
#include "shell/ScrapUtil.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>

// Cleared once the configuration has been stored or the factory pool has been tried, so only the
// first load can pick the factory pool.
bool LoadStartupPgf_PgfBase = true;
// The last file merged from; emptied when the default pool is loaded or generated, so the next
// merge offers the pool file again.
char MergeFile_PgfPool[256] = {};

namespace {

// Distinct buffer names let the pool, a file being loaded and a file being merged exist as
// separate trees at the same time.
constexpr char kPoolBuffer[] = "PoolBuf.VX";
constexpr char kLoadBuffer[] = "PgfLoad.VX";
constexpr char kMergeBuffer[] = "StimMergeBuf.VX";

// Reads a fixed char field up to its first NUL or its full size. FIELD works only on arrays,
// because it relies on sizeof giving the field's size.
std::string Text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
#define FIELD(f) Text(f, sizeof f)

void AlertLine(const std::string& text) { WriteAlertLine_TreeHooks(StrRef(text)); }

// Clears both handles even for a null tree, so later nullptr tests see that no pool is there.
void Release(Tree& tree, TreeNode& root) {
  if (tree != nullptr) Shutdown_Tree(tree);
  tree = nullptr;
  root = nullptr;
}

// The tree library's reading of a current file into a fresh tree.
bool LoadNewPgfFile(StrRef fileName, StrRef bufferName, Tree& tree, TreeNode& root, bool interactive) {
  tree = DefineTree_PgfPool(bufferName);
  if (tree == nullptr) {
    AlertLine("Error defining PGF Tree. ");
    if (interactive) OK_Alert("Error defining PGF Tree. ");
    return false;
  }
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  // Reset before the load because it is read afterwards, where 2 reports a swapped file.
  LoadResult_StimFile = 0;
  int32_t code = Load_TreeFiles(fileName, nullptr, tree, levels, sizes, root);
  // A tree file of another kind is no pool, whatever the tree library read.
  if (code == 0 && (levels != Levels_Stim || root == nullptr)) {
    Assign_Strings(Error_Tree, "not a stimulus tree");
    code = -1;
  }
  if (code != 0) {
    AlertLine("## " + FIELD(Error_Tree) + ": \"" + std::string(fileName.view()) + "\". ## ");
    if (interactive) OK_Alert(StrRef("Error reading PGF Tree: " + FIELD(Error_Tree)));
    // On any failure the caller gets back null handles, not a half-read tree.
    Release(tree, root);
    return false;
  }
  if (LoadResult_StimFile == 2) WriteLine_TreeHooks(" \".pgf\"-file swapped. ");
  return true;
}

// A version-8 pool converted into the records the data files know; stored
// and read again, it takes the pool's full records with their defaults.
bool LoadOldPgfFile(StrRef fileName, StrRef bufferName, Tree& tree, TreeNode& root, bool interactive) {
  bool backup = false;
  // The backup question is asked only interactively; otherwise no backup is made.
  if (interactive) backup = YesNo_Alert("Make backup copy before converting this older file ?", true);
  Tree old = nullptr;
  TreeNode oldRoot = nullptr;
  if (!Pgf_Convert8to9(fileName, old, oldRoot, backup)) {
    if (old != nullptr) Shutdown_Tree(old);
    return false;
  }
  // The process id in the name keeps two running programs from sharing one temporary file. Reading
  // it back through LoadNewPgfFile applies the same level check to converted pools.
  const std::string temporary =
      (std::filesystem::temp_directory_path() / ("pgf_convert_" + std::to_string(getpid()) + ".pgf")).string();
  const int32_t code = Store_TreeFiles(StrRef(temporary), nullptr, old, true);
  Shutdown_Tree(old);
  const bool ok = code == 0 && LoadNewPgfFile(StrRef(temporary), bufferName, tree, root, interactive);
  // Removed whether the store or the reload failed or not.
  Remove_FileSys(temporary);
  return ok;
}

// Checks every channel of every sequence, with the channel as its own timing. The first failure
// asks the user: "My risk" (answer 1) accepts the pool, and the remaining channels then go
// unchecked; any other answer refuses it.
bool CheckMaxSamplePoints(TreeNode root) {
  const int32_t sequences = Count_Stim(root);
  for (int32_t s = 1; s <= sequences; ++s) {
    TreeNode seq = Child_Stim(root, s);
    const int32_t channels = Count_Stim(seq);
    for (int32_t c = 1; c <= channels; ++c) {
      TreeNode ch = Child_Stim(seq, c);
      int64_t bytes = 0;
      char message[256] = {};
      if (CheckTimeRange_CheckStim(seq, ch, ch, bytes, message)) continue;
      return Choice_Alert(message, "My risk", "", "Don't load", 3) == 1;
    }
  }
  return true;
}

// reportAmplitude is shared by all sequences, so a choice made on one applies to the rest. Once
// the user stops checking, Check_CheckStim is skipped for the remaining sequences, but their
// sample intervals are still checked without alerts.
void CheckIntervals(Tree tree, TreeNode root, bool preAccepted) {
  bool reportAmplitude = true;
  bool checking = true;
  bool accepted = preAccepted;
  const int32_t sequences = Count_Stim(root);
  for (int32_t s = 1; s <= sequences; ++s) {
    TreeNode seq = Child_Stim(root, s);
    if (checking && !Check_CheckStim(tree, seq, reportAmplitude, true, true)) {
      if (YesNo_Alert("Stop checking PGF-file ?", false)) checking = false;
    }
    // Once the user has accepted changed durations, the rest of the pool is
    // changed without asking again.
    bool changed = false;
    CheckSampleInterval_CheckStim(seq, checking && !accepted, accepted, changed);
    // Records only whether checking was still on: each sequence after the user stopped it is
    // marked as not passed.
    AsStimulation_Stim(seq)->checkPassed = checking;
  }
}

// Fills names only when the first name is empty, giving p1, p2 and so on up to ParamsPerBank_Stim.
void NameParameters(StimRootRecord& root) {
  if (root.paramNames[0][0] != '\0') return;
  for (int32_t i = 0; i < ParamsPerBank_Stim; ++i) {
    const std::string name = "p" + std::to_string(i + 1);
    Assign_Strings(root.paramNames[i], StrRef(name));
  }
}

void SetRootForStore(StimRootRecord& root) {
  // 1000 is one of the two versions LoadPgfTree_PgfPool reads as current, so a stored pool reloads
  // without conversion.
  root.version = 1000;
  root.extendedParams = 1;
  root.maxSamplePoints = State_StimBase.maxSamplePoints;
  char version[32] = {};
  Assign_Strings(version, TextVersion_StimBase);
  Assign_Strings(root.versionText, version);
}

// For example, amplifierKind 3 gives DefPgf_Kelo.pgf; otherwise isYmp5N picks Multi or Single. A
// common folder "C" becomes "C/Setup_Protocols/DefPgf_Single.pgf".
std::string FactoryPool() {
  const char* kind = State_StimBase.amplifierKind == 3 ? "Kelo" : (State_StimBase.isYmp5N ? "Multi" : "Single");
  std::string folder = FIELD(Settings_Setup.CommonPath);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "Setup_Protocols/DefPgf_" + kind + ".pgf";
}

bool DoLoad(bool preAccepted, bool check) {
  if (!Settings_Setup.NeverStored) LoadStartupPgf_PgfBase = false;
  // The factory pool is used only for program kind 0, only while the first-load flag holds, and
  // never over unsaved edits.
  const bool factory = LoadStartupPgf_PgfBase && ProgramKind_StimBase == 0 && !State_StimBase.pgfModified;
  std::string name = FIELD(Settings_Setup.PgfFile);
  if (factory) {
    name = FactoryPool();
    LoadStartupPgf_PgfBase = false;
  }
  const bool loaded = LoadPgfTree_PgfPool(StrRef(name), kPoolBuffer, PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase,
                                          State_StimBase.askForReplace, preAccepted, check);
  // A loaded factory pool counts as modified because it is not yet the configuration's own file.
  if (loaded || PgfPoolTree_PgfBase == nullptr) State_StimBase.pgfModified = factory;
  if (loaded) {
    PgfReadOnly_FileIO();
    FileOpened_TreeHooks(StrRef(name), false);
  }
  // The factory pool is written as the configuration's file only when the configuration may be
  // changed and that file does not exist yet; a successful store clears the modified mark.
  if (loaded && factory && !State_StimBase.configLocked && !AmplOnly_StimBase && !State_StimBase.glp &&
      Count_Stim(PgfPoolRoot_PgfBase) > 0) {
    DefPgfName_SetupProcs(Settings_Setup.PgfFile);
    const std::string path = FIELD(Settings_Setup.PgfFile);
    if (!Exists_FileSys(path)) {
      SetRootForStore(*AsRoot_Stim(PgfPoolRoot_PgfBase));
      if (Store_TreeFiles(Settings_Setup.PgfFile, nullptr, PgfPoolTree_PgfBase, true) == 0)
        State_StimBase.pgfModified = false;
    }
  }
  return loaded;
}

bool NameTaken(TreeNode root, const char* name) {
  const int32_t count = Count_Stim(root);
  for (int32_t i = 1; i <= count; ++i)
    if (Equal_Strings(AsStimulation_Stim(Child_Stim(root, i))->entryName, StrRef::FromC(name))) return true;
  return false;
}

}  // namespace

Tree DefineTree_PgfPool(StrRef heapName) {
  if (RamSizes_Stim[0] == 0) InitModule_StimFile();
  // Module sizes are set up on first use, when the first RAM size is still zero.
  return Define_Tree(heapName, Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                     RamToFile_StimFile, RecordInit_StimFile);
}

bool LoadPgfTree_PgfPool(StrRef fileName, StrRef bufferName, Tree& tree, TreeNode& root, bool interactive,
                         bool preAccepted, bool check) {
  CursorGuard_TreeHooks cursor;
  // Version-8 pools keep their version in the first 16 bits.
  const int32_t version = ReadVersion_FileIO(fileName, true);
  // A negative version means the file could not be read; IsOldPgfVersion_Convert8to9 decides for
  // every other version that is neither 1000 nor 9.
  if (version < 0) return false;
  const bool current = version == 1000 || version == 9;
  if (!current && !IsOldPgfVersion_Convert8to9(version, "PGF", interactive)) return false;
  // The file is read into a tree of its own: the present pool, with edits
  // not yet stored, is replaced only by a pool that loaded and passed.
  Tree loaded = nullptr;
  TreeNode loadedRoot = nullptr;
  const bool ok = current ? LoadNewPgfFile(fileName, kLoadBuffer, loaded, loadedRoot, interactive)
                          : LoadOldPgfFile(fileName, kLoadBuffer, loaded, loadedRoot, interactive);
  // An empty pool is refused as well as one whose sample points the user would not risk.
  bool passed = ok && Count_Stim(loadedRoot) > 0 && CheckMaxSamplePoints(loadedRoot);
  if (ok && Count_Stim(loadedRoot) == 0) AlertLine("PGF Tree not loaded: it has no sequence. ");
  if (passed) NameParameters(*AsRoot_Stim(loadedRoot));
  // For program kind 3 every channel loses its scale flag, even in a file that failed the checks.
  if (ProgramKind_StimBase == 3 && loadedRoot != nullptr) {
    const int32_t sequences = Count_Stim(loadedRoot);
    for (int32_t s = 1; s <= sequences; ++s) {
      TreeNode seq = Child_Stim(loadedRoot, s);
      for (int32_t c = 1; c <= Count_Stim(seq); ++c)
        AsChannel_Stim(Child_Stim(seq, c))->stimFlags &= static_cast<uint16_t>(~StimScale_StimFlags);
    }
  }
  if (!passed) {
    Release(loaded, loadedRoot);
    return false;
  }
  // A caller without a tree gets one defined here, with a null root for ReplaceDelete_Tree to
  // fill.
  if (tree == nullptr) {
    tree = DefineTree_PgfPool(bufferName);
    root = nullptr;
  }
  if (tree == nullptr || !ReplaceDelete_Tree(loaded, loadedRoot, tree, root)) {
    Release(loaded, loadedRoot);
    return false;
  }
  // Interval checks run on the target tree after the replacement; the fixed flags are computed
  // whether or not check is set.
  if (check) CheckIntervals(tree, root, preAccepted);
  ComputeFixed_CheckStim(root);
  return true;
}

bool Load_PgfPool() { return DoLoad(false, true); }

namespace {

// At start-up a pool file that is not there yet (a configuration whose pool
// was never stored) is no error: the default pool takes its place without an
// alert that would stop every start.
bool StartupFileMissing() {
  if (LoadStartupPgf_PgfBase && Settings_Setup.NeverStored && ProgramKind_StimBase == 0) {
    if (Exists_FileSys(FactoryPool())) return false;
    LoadStartupPgf_PgfBase = false;
  }
  return !Exists_FileSys(FIELD(Settings_Setup.PgfFile));
}

}  // namespace

// Tries the configured file first; failing that, a pool already loaded and not empty is kept, and
// only then is a default pool generated.
bool LoadDefPool_PgfPool(bool preAccepted) {
  Clear_Strings(MergeFile_PgfPool);
  if (Settings_Setup.PgfFile[0] != '\0' && !StartupFileMissing() && DoLoad(preAccepted, true)) {
    GetFullPath_FileIO(Settings_Setup.PgfFile);
    return true;
  }
  if (PgfPoolTree_PgfBase != nullptr && Count_Stim(PgfPoolRoot_PgfBase) > 0) return true;
  if (!GenDefPool_PgfPool()) {
    OK_Alert("Default PGF-pool could not be created!");
    return false;
  }
  return true;
}

bool Save_PgfPool() {
  if (PgfPoolTree_PgfBase == nullptr || PgfPoolRoot_PgfBase == nullptr) return false;
  // The root is stamped before the empty test, so even a refused store leaves it marked.
  SetRootForStore(*AsRoot_Stim(PgfPoolRoot_PgfBase));
  if (Count_Stim(PgfPoolRoot_PgfBase) == 0) {
    AlertLine("PGF Tree not stored: it is empty. ");
    return false;
  }
  const int32_t code = Store_TreeFiles(Settings_Setup.PgfFile, nullptr, PgfPoolTree_PgfBase, true);
  if (code != 0) {
    char message[256] = {};
    Message_IOFiles(static_cast<FileResultCode>(code), message);
    OK_Alert(StrRef("Error: " + FIELD(message)));
    return false;
  }
  State_StimBase.pgfModified = false;
  FileOpened_TreeHooks(Settings_Setup.PgfFile, true);
  return true;
}

bool Merge_PgfPool() {
  // With no earlier merge, the file dialog starts at the pool's own file.
  if (MergeFile_PgfPool[0] == '\0') Assign_Strings(MergeFile_PgfPool, Settings_Setup.PgfFile);
  if (State_StimBase.configLocked) {
    AlertLine("Cannot merge to PGF-pool: Configuration is locked.");
    return false;
  }
  if (PgfPoolTree_PgfBase == nullptr || PgfPoolRoot_PgfBase == nullptr) return false;
  if (!SelectFile_FileIO(MergeFile_PgfPool, "PGF file", ".pgf", 3, false)) return false;
  Tree merge = nullptr;
  TreeNode mergeRoot = nullptr;
  // Loaded without interaction and with changed durations accepted, so merged sequences are
  // adjusted without asking.
  if (!LoadPgfTree_PgfPool(MergeFile_PgfPool, kMergeBuffer, merge, mergeRoot, false, true, true)) return false;
  const int32_t count = Count_Stim(mergeRoot);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode seq = Child_Stim(mergeRoot, i);
    StimulationRecord& s = *AsStimulation_Stim(seq);
    bool skip = false;
    // Answer 2 keeps the duplicate name but marks the sequence invalid, answer 3 asks for a new
    // name and tests it again, and any other answer leaves the sequence out.
    while (NameTaken(PgfPoolRoot_PgfBase, s.entryName)) {
      const std::string question = "Stimulus name \"" + FIELD(s.entryName) + "\" is not unique!";
      const int32_t answer = Choice_Alert(StrRef(question), "Skip", "Mark invalid", "New Name", 3);
      if (answer == 2) {
        s.checkPassed = false;
        break;
      }
      if (answer != 3) {
        skip = true;
        break;
      }
      char name[32] = {};
      Assign_Strings(name, s.entryName);
      // A name given back unchanged (a question nobody answers does that)
      // would ask again for ever: the sequence is left out instead.
      if (!EditString_Alert("Name of new stimulus:", name)) {
        skip = true;
        break;
      }
      Trim_Strings(name, ' ');
      if (name[0] == '\0' || Equal_Strings(name, s.entryName)) {
        skip = true;
        break;
      }
      Assign_Strings(s.entryName, name);
    }
    if (skip) continue;
    // Each sequence is appended after the last one; a failed copy ends the merge, and sequences
    // already copied stay in the pool.
    if (!Copy_Tree(PgfPoolTree_PgfBase, seq, PgfPoolRoot_PgfBase, Count_Stim(PgfPoolRoot_PgfBase) + 1)) {
      OK_Alert(StrRef("Error Merging File \"" + FIELD(MergeFile_PgfPool) + "\": " + FIELD(Error_Tree)));
      break;
    }
  }
  Shutdown_Tree(merge);
  // Marked modified even when every sequence was skipped.
  State_StimBase.pgfModified = true;
  return true;
}

// One sequence with one channel of three default segments; returns null if any node cannot be
// created.
TreeNode GenDefStimulus_PgfPool(Tree tree, TreeNode parent, StrRef name) {
  TreeNode seq = Create_Tree(tree, parent);
  if (seq == nullptr) return nullptr;
  FillDefaultStimulation_PgfPool(AsStimulation_Stim(seq), name);
  TreeNode ch = Create_Tree(tree, seq);
  if (ch == nullptr) return nullptr;
  FillDefaultChannel_PgfPool(AsChannel_Stim(ch));
  for (int32_t i = 0; i < 3; ++i) {
    TreeNode seg = Create_Tree(tree, ch);
    if (seg == nullptr) return nullptr;
    FillDefaultStimSegment_PgfPool(AsStimulation_Stim(seq), AsSegment_Stim(seg));
  }
  return seq;
}

bool GenDefPool_PgfPool() {
  // The current pool is dropped first, so a failure below leaves no pool or a partly built one.
  Release(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
  Clear_Strings(MergeFile_PgfPool);
  PgfPoolTree_PgfBase = DefineTree_PgfPool(kPoolBuffer);
  if (PgfPoolTree_PgfBase == nullptr) return false;
  PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
  if (PgfPoolRoot_PgfBase == nullptr) return false;
  StimRootRecord& root = *AsRoot_Stim(PgfPoolRoot_PgfBase);
  FillDefaultRoot_PgfPool(&root);
  if (GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "Test") == nullptr) return false;
  // Parameters are zeroed after the root defaults are filled, and named only if unnamed.
  for (int32_t i = 0; i < ParamsPerBank_Stim; ++i) root.params[i] = 0.0;
  NameParameters(root);
  ComputeFixed_CheckStim(PgfPoolRoot_PgfBase);
  return true;
}

void Shutdown_PgfPool() { Release(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase); }
