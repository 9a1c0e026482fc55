/*
 * Opens a data set and loads its trees into the shared handle. OpenFiles_FileIO checks access and
 * lets GetFilename_88 turn the mode into new and writable flags plus a name. DoOpenFiles_89 then
 * closes the open data set, creates a fresh tree family and opens the ".dat" file through
 * OpenDataFile_86; for an existing file it loads every tree through OpenTreeFiles_84. Each
 * per-tree helper shuts down the old tree, defines a new one and loads it either from its bundle
 * slot (offset above zero) or from the file with the tree's own extension, giving a default root
 * where the file has none. Every failure inside DoOpenFiles_89 ends in CloseHalfOpened, so no
 * half-opened set remains.
 */
#include "datafile/FileIOOpen.h"

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "base/Strings.h"
#include "datafile/FileDialog.h"
#include "datafile/FileIOChecks.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIONames.h"
#include "datafile/FileIORemove.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/AmplTree.h"
#include "tree/AmplTreeFile.h"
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

// Every helper reads and replaces trees and roots in this one shared handle.
TreeHandle& H() { return State_StimBase.handle; }

// May return null. Each caller checks for that, either itself or through DefineCodec_FileIO, which
// returns null for a null codec.
const TreeCodec_TreeTools* Codec(TreeKind_TreeTools kind) { return GetTreeCodec_TreeTools(kind); }

// A root the file did not have gets the defaults its codec gives a new one.
bool CreateDefaultRoot(Tree tree, TreeNode& root, TreeKind_TreeTools kind) {
  // A null root is reported as failure before the codec is consulted. Defaults are filled only
  // when the codec exists and provides fillDefaultRoot; otherwise the root stays as created.
  root = Create_Tree(tree, nullptr);
  if (root == nullptr) return false;
  const TreeCodec_TreeTools* codec = Codec(kind);
  if (codec != nullptr && codec->fillDefaultRoot != nullptr) codec->fillDefaultRoot(root);
  return true;
}

// Picks one entry of the bundle's item table by slot: either its start offset or its length.
// Callers check header.items first so the slot lies among the items the header counts; for
// example, OpenStimFile_77 reads the stimulus slot only when items > 2.
int32_t Slot(const BundleHeader& header, BundleSlot slot, bool start) {
  const BundleItem& item = header.bundleItems[static_cast<int32_t>(slot)];
  return start ? item.start : item.length;
}

// Loads one tree into a fresh tree of the given shape, from the bundle slot
// (offset > 0) or from the separate file. Returns the tree library's code.
int32_t LoadTree(Tree tree, const std::string& path, int32_t bundleOffset, TreeNode& root) {
  // The level count and sizes the load reports are not used here.
  int32_t levels = 0, sizes[MaxLevels_Tree] = {};
  // A bundle load reads from the already open data file, so OpenDataFile_86 must have run first.
  // An offset of 0 falls through to the separate file named by path.
  if (bundleOffset > 0) return LoadFromBundle_TreeFiles(H().dataFile, bundleOffset, tree, levels, sizes, root);
  return Load_TreeFiles(StrRef(path), nullptr, tree, levels, sizes, root);
}

bool Failed(const char* reading) {
  // Error_Tree holds the tree library's last error text, which is appended after the prefix.
  // Returning false lets callers write "return Failed(...)".
  const std::string text = std::string(reading) + Error_Tree;
  AlertOK_FileIO(StrRef(text), false);
  return false;
}

void ReportLoad(uint8_t result, const char* extension) {
  // Only a load result of 2 writes a line; any other result stays silent.
  if (result == 2) WriteLine_FileIO(StrRef(std::string(" \"") + extension + "\"-file swapped. "));
}

bool OpenPulsedFile_76(const std::string& name, const BundleHeader& header, bool inBundle) {
  TreeHandle& h = H();
  // The previous pulsed tree is shut down and its root cleared before the new definition, so a
  // failed define leaves the root null.
  Shutdown_Tree(h.pulsedTree);
  h.pulsedRoot = nullptr;
  h.pulsedTree = Define_Tree("PulsedBuf.VX", Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                             FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
  if (h.pulsedTree == nullptr) {
    AlertOK_FileIO("Error defining Pulsed Tree. ", false);
    return false;
  }
  // Cleared before the pulsed load so that entries from a previously opened data set do not
  // remain.
  ConvertedMarkers_PulsedFile.clear();
  // Outside a bundle, or with header.items of 1 or less, the offset stays 0 and the ".pul" file of
  // the same base name is loaded instead.
  const int32_t offset = inBundle && header.items > 1 ? Slot(header, BundleSlot::Pulsed, true) : 0;
  const int32_t code = LoadTree(h.pulsedTree, WithExtension_FilePaths(name, ".pul"), offset, h.pulsedRoot);
  // The pulsed tree must come back with a root. Unlike the amplifier, solution, analysis-plot and
  // marker trees, a missing root here is an error, not a default.
  if (code != 0 || h.pulsedRoot == nullptr) return Failed("Error reading Pulsed Tree: ");
  ReportLoad(LoadResult_PulsedFile, ".pul");
  return true;
}

bool OpenStimFile_77(const std::string& name, const BundleHeader& header, bool inBundle) {
  TreeHandle& h = H();
  Shutdown_Tree(h.stimTree);
  h.stimRoot = nullptr;
  h.stimTree = DefineCodec_FileIO(Codec(TreeKind_TreeTools::Stimulus), "StimBuf.VX");
  if (h.stimTree == nullptr) {
    AlertOK_FileIO("Error defining Stim Tree. ", false);
    return false;
  }
  // Same rule as for the pulsed slot, but the stimulus slot needs more than two items.
  const int32_t offset = inBundle && header.items > 2 ? Slot(header, BundleSlot::Stim, true) : 0;
  const int32_t code = LoadTree(h.stimTree, WithExtension_FilePaths(name, ".pgf"), offset, h.stimRoot);
  if (code != 0 || h.stimRoot == nullptr) return Failed("Error reading Stim Tree: ");
  // Neighbours learn of the new stimulus root only after a successful load.
  Neighbours_FileIO().stimulusLoaded(h.stimRoot);
  return true;
}

bool OpenAmplFile_81(const std::string& name, const BundleHeader& header, bool inBundle) {
  TreeHandle& h = H();
  Shutdown_Tree(h.amplTree);
  h.amplRoot = nullptr;
  // DefineTree_AmplTree reports success and also sets the tree through its argument; both are
  // checked.
  if (!DefineTree_AmplTree(h.amplTree) || h.amplTree == nullptr) {
    AlertOK_FileIO("Error defining Amplifier Tree. ", false);
    return false;
  }
  bool converted = false;
  // Three cases set converted: a separate ".amp" that cannot be loaded, a bundle with fewer than
  // four items, and a bundle with an empty amplifier slot. Only a bundle slot that fails to load
  // is fatal at once.
  if (!inBundle) {
    const int32_t code = LoadTree(h.amplTree, WithExtension_FilePaths(name, ".amp"), 0, h.amplRoot);
    if (code != 0 || h.amplRoot == nullptr) {
      // A failed load may have left a partial root: start from an empty tree.
      Shutdown_Tree(h.amplTree);
      h.amplRoot = nullptr;
      // A failure of this second definition is reported with the read message.
      if (!DefineTree_AmplTree(h.amplTree)) return Failed("Error reading Amplifier Tree: ");
      converted = true;
    }
  } else if (header.items < 4 || Slot(header, BundleSlot::Ampl, false) <= 0) {
    converted = true;
  } else {
    const int32_t code = LoadTree(h.amplTree, "", Slot(header, BundleSlot::Ampl, true), h.amplRoot);
    if (code != 0) return Failed("Error reading Amplifier Tree: ");
  }
  // Every converted case must pass ConvertAmpStates_80; its failure reads as an amplifier read
  // error.
  if (converted && !ConvertAmpStates_80()) return Failed("Error reading Amplifier Tree: ");
  // A root that is still missing, whether converted or loaded empty from the slot, is created and
  // given the amplifier defaults.
  if (h.amplRoot == nullptr) {
    h.amplRoot = Create_Tree(h.amplTree, nullptr);
    if (h.amplRoot == nullptr) {
      AlertOK_FileIO("Error creating Amplifier Root", false);
      return false;
    }
    FillDefaultRoot_AmplTree(h.amplRoot);
  }
  // The load result is handed on only for a tree that was actually loaded.
  if (!converted) TreeLoadResult_AmplTree();
  return true;
}

bool OpenSolFile_82(const std::string& name, const BundleHeader& header, bool inBundle, bool writable) {
  TreeHandle& h = H();
  Shutdown_Tree(h.solutionTree);
  h.solutionRoot = nullptr;
  // The solution slot needs more than four items. Outside a bundle, presence means that the ".sol"
  // file exists.
  const bool bundle = inBundle && header.items > 4;
  const std::string path = WithExtension_FilePaths(name, ".sol");
  const bool present = bundle ? Slot(header, BundleSlot::Solution, false) > 0 : Exists_FilePaths(path);
  // A file written without solution records, opened for writing while the
  // base is on, gets an empty solution tree: the sweeps recorded now carry
  // their solutions, and the file is not touched until they are stored.
  const bool startEmpty = !present && writable && Settings_Setup.SolBaseOn;
  // With nothing to load and no empty tree wanted, no new solution tree is defined and the open
  // goes on.
  if (!present && !startEmpty) return true;
  h.solutionTree = DefineCodec_FileIO(Codec(TreeKind_TreeTools::Solution), "SolBuf.VX");
  if (h.solutionTree == nullptr) {
    AlertOK_FileIO("Error defining Solution Tree. ", false);
    return false;
  }
  if (startEmpty) {
    // An empty start gets only a default root; nothing is read.
    if (CreateDefaultRoot(h.solutionTree, h.solutionRoot, TreeKind_TreeTools::Solution)) return true;
    AlertOK_FileIO("Error creating Solution Root", false);
    return false;
  }
  // With a bundle slot the offset is the slot's start and the path is not used; otherwise the
  // ".sol" file is loaded.
  const int32_t code = LoadTree(h.solutionTree, path, bundle ? Slot(header, BundleSlot::Solution, true) : 0,
                                h.solutionRoot);
  if (code != 0) return Failed("Error reading Solution Tree: ");
  // A load that succeeds without a root still gets a default root.
  if (h.solutionRoot == nullptr && !CreateDefaultRoot(h.solutionTree, h.solutionRoot, TreeKind_TreeTools::Solution)) {
    AlertOK_FileIO("Error creating Solution Root", false);
    return false;
  }
  return true;
}

bool OpenOnlinePlotFile_78(const std::string& name, const BundleHeader& header, bool inBundle) {
  TreeHandle& h = H();
  WriteToLog_LogUtil("FileIO.OpenOnlinePlotFile: -> define OnlinePlotTree");
  Shutdown_Tree(h.onlinePlotTree);
  h.onlinePlotRoot = nullptr;
  const TreeCodec_TreeTools* codec = Codec(TreeKind_TreeTools::OnlinePlot);
  if (codec == nullptr) return true;  // no analysis-plot codec in this program
  h.onlinePlotTree = DefineCodec_FileIO(codec, "OnlinePlotBuf.VX");
  if (h.onlinePlotTree == nullptr) {
    AlertOK_FileIO("Error defining Analysis-Plot Tree. ", false);
    return false;
  }
  int32_t code = 0;
  if (inBundle) {
    // In a bundle, the analysis-plot slot is read only with more than nine items and a non-zero
    // length. Otherwise code stays 0 and the default root below is used.
    if (header.items > 9 && Slot(header, BundleSlot::Online, false) > 0) {
      code = LoadTree(h.onlinePlotTree, "", Slot(header, BundleSlot::Online, true), h.onlinePlotRoot);
    }
  } else {
    code = LoadTree(h.onlinePlotTree, WithExtension_FilePaths(name, ".onl"), 0, h.onlinePlotRoot);
    // A separate-file load returning -43 counts as success, so a default root is created instead
    // of failing the open.
    if (code == -43) code = 0;
  }
  if (code != 0) return Failed("Error reading Analysis-Plot Tree: ");
  if (h.onlinePlotRoot == nullptr &&
      !CreateDefaultRoot(h.onlinePlotTree, h.onlinePlotRoot, TreeKind_TreeTools::OnlinePlot)) {
    AlertOK_FileIO("Error creating Analysis-Plot Root", false);
    return false;
  }
  return true;
}

bool OpenMarkerFile_83(const std::string& name, const BundleHeader& header, bool inBundle) {
  TreeHandle& h = H();
  Shutdown_Tree(h.markerTree);
  h.markerRoot = nullptr;
  // The marker tree has two levels and is defined with the marker record functions.
  h.markerTree = Define_Tree("MarkerBuf.VX", 2, RamSizes_MarkerBase, FileSizes_MarkerFile, FileToRam_MarkerFile,
                             RamToFile_MarkerFile, RecordInit_MarkerFile);
  if (h.markerTree == nullptr) {
    AlertOK_FileIO("Error defining Marker Tree. ", false);
    return false;
  }
  int32_t code = 0;
  bool read = false;
  const std::string path = WithExtension_FilePaths(name, ".mrk");
  if (inBundle) {
    // In a bundle, any header with at least eight items is read from the marker slot. Outside a
    // bundle, ".mrk" is loaded only if it exists. read records that a load was attempted.
    if (header.items >= 8) {
      code = LoadTree(h.markerTree, "", Slot(header, BundleSlot::Marker, true), h.markerRoot);
      read = true;
    }
  } else if (Exists_FilePaths(path)) {
    code = LoadTree(h.markerTree, path, 0, h.markerRoot);
    read = true;
  }
  if (code != 0) return Failed("Error reading Marker Tree: ");
  // When no markers were read, or the load was empty, the tree gets a default root. The load
  // result is reported only when a read returned a root.
  if (h.markerRoot == nullptr) {
    h.markerRoot = Create_Tree(h.markerTree, nullptr);
    if (h.markerRoot == nullptr) {
      AlertOK_FileIO("Error creating Marker Root", false);
      return false;
    }
    FillDefaultRoot_MarkerProcs(h.markerRoot);
  } else if (read) {
    ReportLoad(LoadResult_MarkerFile, ".mrk");
  }
  // Runs on every successful path, after the marker root exists.
  AddConvertedMarkers_MarkerProcs();
  return true;
}

// Every failure path of DoOpenFiles_89 comes here. It passes false, whereas the close of the
// previous data set at the start of DoOpenFiles_89 passes true.
void CloseHalfOpened() { CloseFiles_FileIO(false); }

}  // namespace

Tree DefineCodec_FileIO(const TreeCodec_TreeTools* codec, StrRef heapName) {
  // A codec with no levels counts as missing, just like a null one.
  if (codec == nullptr || codec->levels <= 0) {
    Assign_Strings(Error_Tree, "no record codec registered");
    return nullptr;
  }
  // The codec's size arrays are viewed as spans of codec->levels entries, so each must hold at
  // least that many.
  return Define_Tree(heapName, codec->levels, std::span<const int32_t>(codec->ramSizes, codec->levels),
                     std::span<const int32_t>(codec->fileSizes, codec->levels), codec->fileToRam, codec->ramToFile,
                     codec->recordInit);
}

bool OpenFiles_FileIO(bool skipAccessCheck, bool interactive, uint8_t mode, bool mayStoreAnalysis) {
  WriteToLog_LogUtil("FileIO.OpenFiles");
  // skipAccessCheck bypasses FileAccessAllowed_FileIO. A refused access returns before any name is
  // chosen or any notification is sent.
  if (!skipAccessCheck && !FileAccessAllowed_FileIO()) return false;
  // This buffer is filled by GetFilename_88 and later rewritten with the ".dat" path by
  // OpenDataFile_86.
  char name[256] = {};
  bool isNew = false, writable = false;
  bool result = false;
  if (GetFilename_88(interactive, mode, name, isNew, writable)) {
    CursorGuard_TreeHooks cursor;
    WriteToLogString_LogUtil("  DoOpenFiles", name);
    result = DoOpenFiles_89(name, isNew, writable, mayStoreAnalysis);
  }
  // Sent whether or not a name was chosen or the open succeeded. The flags are as GetFilename_88
  // left them, which is both false if it refused before setting them.
  Neighbours_FileIO().notify(FileEvent_FileIO::WindowsReset, isNew, writable);
  return result;
}

bool GetFilename_88(bool interactive, uint8_t mode, StrVar name, bool& isNew, bool& writable) {
  // Nothing may be opened while acquiring; the flags then stay false.
  if (State_StimBase.acquiring) {
    WriteAlertLine_FileIO("File cannot be opened while acquiring! ");
    return false;
  }
  if (mode == 3 || mode == 4) {
    // GLP mode refuses both modify modes before any flag is set.
    if (State_StimBase.glp) {
      OkAlert_FileIO("GLP mode: Files cannot be opened in modify mode.");
      return false;
    }
    isNew = false;
    writable = true;
  } else if (mode == 2) {
    isNew = true;
    writable = true;
  } else {
    isNew = false;
    writable = false;
  }
  // The configured data-file path is the starting name; a non-interactive call opens it as it
  // stands.
  Put_FilePaths(name, Settings_Setup.DataFile);
  if (interactive) {
    // Automatic naming applies only to a new file with AutoName on and a non-empty descriptor.
    // Every other interactive open goes through the file dialog.
    if (mode == 2 && Settings_Setup.AutoName && Settings_Setup.NameDescr[0] != '\0') {
      if (!DoAutoName_55(name)) return false;
    } else if (!DoSelectFile_64(name, "data file", ".dat", mode, State_StimBase.glp, false)) {
      return false;
    }
  }
  // The stimulus tree is read from the ".pgf" file of the same base name. So for a new file that
  // name must be neither the current PGF file (compared without case) nor an existing file; for
  // example, "Cell1.dat" checks "Cell1.pgf".
  if (isNew && writable) {
    const std::string pgf = WithExtension_FilePaths(name.view(), ".pgf");
    if (EqualNoCase_FilePaths(pgf, Settings_Setup.PgfFile)) {
      Ui_FileIO().beep();
      OkAlert_FileIO("This name is used by the current PGF file!");
      return false;
    }
    if (Exists_FilePaths(pgf)) {
      Ui_FileIO().beep();
      OkAlert_FileIO("There is already a PGF file with that name!");
      return false;
    }
  }
  return true;
}

bool DoOpenFiles_89(StrVar name, bool isNew, bool writable, bool mayStoreAnalysis) {
  TreeHandle& h = H();
  // The current data set is closed before anything new is built, so a refused open also leaves
  // nothing open.
  CloseFiles_FileIO(true);
  // An existing data set starts from a fresh family too: its trees are then
  // replaced one by one by the loaded ones.
  if (!CreateTrees_71()) {
    CloseHalfOpened();
    return false;
  }
  BundleHeader header{};
  if (!OpenDataFile_86(name, header, isNew, writable)) {
    CloseHalfOpened();
    return false;
  }
  // The header's signature, read in OpenDataFile_86, decides between one bundle file and separate
  // tree files.
  const bool inBundle = h.dataFileKind == DataFileKind::Dat2;
  if (!isNew) {
    bool oldVersion = false;
    // Tree versions are checked only for separate tree files.
    if (!inBundle && !CheckTreeVersions_FileIO(name, oldVersion, writable)) {
      CloseHalfOpened();
      return false;
    }
    if (oldVersion) {
      const std::string text = std::string("The old TARVO data file format is no longer supported ") + LF_Alert +
                               "Please try to open this file either with TARVO or with an older Quillbrooke version !";
      AlertOK_FileIO(StrRef(text), false);
      CloseHalfOpened();
      return false;
    }
    // A failed tree load has already alerted the user; only the close is left to do.
    if (!OpenTreeFiles_84(name, header, writable, inBundle, false)) {
      CloseHalfOpened();
      return false;
    }
    // A bundle opened for writing is checked before it is split. Solution records need the
    // solution base on, and a notebook needs notebook auto-store on.
    if (inBundle && writable) {
      auto refuse = [&](const char* why) {
        const std::string text = std::string("Cannot open with write permission: ") + LF_Alert + why;
        AlertOK_FileIO(StrRef(text), false);
        CloseHalfOpened();
        return false;
      };
      if (header.items > 4 && Slot(header, BundleSlot::Solution, false) > 0 && h.solutionTree != nullptr &&
          !Settings_Setup.SolBaseOn) {
        return refuse("   file contains a solution file and \"Solution Base\" is off !");
      }
      if (header.items > 5 && Slot(header, BundleSlot::Notebook, false) > 0 && !Settings_Setup.NotebookAutoStore) {
        return refuse("   file contains a notebook file and \"NotebookAutoStore\" is off !");
      }
      // Every bundle is split, not only one with amplifier records: new
      // samples are written where its sub-files lie.
      if (!SplitBundle_FileIO()) return refuse("   could not un-bundle the bundle file!");
    }
    // Appending needs an amplifier tree. A new file skips this check.
    if (writable && h.amplTree == nullptr) {
      const std::string text = std::string("Cannot append to this file: ") + LF_Alert +
                               "   it does NOT contain the required amplifier records !";
      AlertOK_FileIO(StrRef(text), false);
      CloseHalfOpened();
      return false;
    }
  }
  ResetCurrWritePos_DataFile();
  int32_t length = 0;
  if (!GetLength_IOBytes(h.dataFile, length)) {
    IOErrorAlert_FileIO("Error getting filelength");
    CloseHalfOpened();
    return false;
  }
  // After ResetCurrWritePos_DataFile, the write position must not pass the file end; for example,
  // a position of 5000 in a 4096-byte file refuses the open.
  if (h.writePosition > length) {
    OkAlert_FileIO("Open data file failed: write pointer points beyond file end!");
    CloseHalfOpened();
    return false;
  }
  ComputeYrange_FileIO();
  // Only a writable open flushes, switches storing on and asks whether the file is native. A
  // read-only open is always treated as native.
  if (writable) {
    FlushDataFile_46();
    State_StimBase.storeSwitch = true;
    h.native = IsNative_DataFile();
  } else {
    h.native = true;
  }
  // Analysis may be stored only in the analysis-only state and only when the caller allows it.
  h.analysisFlag = State_StimBase.analysisOnly && mayStoreAnalysis;
  ResetTreeWindow_70();
  // A file opened another way (a series that made one under the automatic
  // name, the File menu, a macro) answers the start-up question.
  FileOpened_FileDialog();
  Neighbours_FileIO().notify(FileEvent_FileIO::Opened, isNew, writable);
  return true;
}

bool OpenDataFile_86(StrVar name, BundleHeader& header, bool isNew, bool writable) {
  TreeHandle& h = H();
  CursorGuard_TreeHooks cursor;
  // The extension is replaced by ".dat" and the caller's name is rewritten with it. The display
  // name is taken from the path before ".dat" is added; for example, "D:\x\Cell1.abc" becomes
  // "D:\x\Cell1.dat".
  std::string path = StripExtension_FilePaths(name.view());
  ConvertedOnOpen_FileIO = false;
  Put_FilePaths(h.displayName, NamePart_FilePaths(path));
  path += ".dat";
  Put_FilePaths(name, path);
  FlushAppends_TreeFiles = Settings_Setup.FileFlush != 0;
  // Built once here for the two open failures that name the file.
  const std::string quoted = "File could not be opened: \"" + std::string(h.displayName) + "\".";
  // An open for modification must first pass RecoverInterrupted_FileIO, or the open stops.
  if (!isNew && writable && !RecoverInterrupted_FileIO(StrRef(path))) return false;
  if (!isNew && !writable && NeedsRecovery_FileIO(StrRef(path))) {
    // Putting the old image back renames and copies files: a read-only open
    // leaves that to an open for modification.
    const std::string text = "Data file \"" + std::string(h.displayName) +
                             "\" needs recovery: a merge or rebuild was interrupted." + LF_Alert +
                             "Open it with \"Open Modify\" to restore it.";
    AlertOK_FileIO(StrRef(text), false);
    return false;
  }
  if (isNew) {
    // Each case opens with its own mode number. A read-only open tries a second mode if the first
    // fails.
    if (!Open_IOBytes(StrRef(path), nullptr, 59, h.dataFile)) {
      IOErrorAlert_FileIO(StrRef(quoted));
      return false;
    }
    // Tree files left under the new base name are deleted, but not the ".dat" just opened. The new
    // file then gets a zeroed header, which is written and synced before use.
    DeleteAllFiles_69(StrRef(path), false);
    std::memset(&header, 0, sizeof header);
    if (!WriteHeader_DataFile(header, h.dataFile, true, false) || !Sync_IOBytes(h.dataFile)) {
      IOErrorAlert_FileIO("Cannot write to data file");
      Close_IOBytes(h.dataFile);
      return false;
    }
  } else if (writable) {
    if (!Open_IOBytes(StrRef(path), nullptr, 39, h.dataFile)) {
      IOErrorAlert_FileIO("Error opening file (read-write)");
      return false;
    }
  } else if (!Open_IOBytes(StrRef(path), nullptr, 33, h.dataFile) &&
             !Open_IOBytes(StrRef(path), nullptr, 1, h.dataFile)) {
    IOErrorAlert_FileIO(StrRef(quoted));
    return false;
  }
  // An existing file's header is read here; a new file keeps the zeroed one.
  if (!isNew && !ReadHeader_DataFile(header, h.dataFile, writable, true)) return false;
  // A header that allows only read-only use refuses a writable open.
  if (writable && IsReadOnly_DataFile(header)) {
    OkAlert_FileIO("This data file can only be opened read-only.");
    return false;
  }
  // DoOpenFiles_89 uses the kind read from the signature to tell whether the file is a bundle.
  h.dataFileKind = GetFileKind_DataFile(header.signature);
  h.writable = writable;
  h.writePosition = 0;
  Put_FilePaths(h.dataFileName, path);
  // A hidden path is not remembered; the settings keep only its folder for the next default name.
  if (IsHidden_FileIO(StrRef(path), false)) {
    Put_FilePaths(Settings_Setup.DataFile, FolderPart_FilePaths(Settings_Setup.DataFile));
  } else {
    Put_FilePaths(Settings_Setup.DataFile, path);
  }
  // A writable existing file with header.marker of 1000 or more opens as it is. Below that, a
  // backup is made first and ConvertedOnOpen_FileIO is set; for example, marker 900 takes the
  // conversion branch and fails if no ".bak" can be made.
  const char* line = "Existing File opened read-only: ";
  if (isNew) {
    line = "New file opened read-write: ";
  } else if (writable && header.marker >= 1000) {
    line = "Existing file opened read-write: ";
  } else if (writable) {
    if (!BackupFile_79()) {
      WriteLine_FileIO("No backup file for conversion could be created !");
      return false;
    }
    ConvertedOnOpen_FileIO = true;
    line = "Existing file converted and opened read-write: ";
  }
  Write_FileIO(StrRef::FromC(line));
  Write_FileIO("  \"");
  WriteFileName_FileIO(StrRef(path));
  WriteLine_FileIO("\". ");
  return true;
}

bool OpenTreeFiles_84(StrVar name, const BundleHeader& header, bool writable, bool inBundle, bool oldVersion) {
  (void)oldVersion;
  TreeHandle& h = H();
  const std::string base = Text_FilePaths(name);
  // Trees load in this fixed order, and the first failure stops the rest. CheckMaxPoints_53 runs
  // after the stimulus tree and before the amplifier tree.
  if (!OpenPulsedFile_76(base, header, inBundle) || !OpenStimFile_77(base, header, inBundle) ||
      !CheckMaxPoints_53() || !OpenAmplFile_81(base, header, inBundle) ||
      !OpenSolFile_82(base, header, inBundle, writable) || !OpenOnlinePlotFile_78(base, header, inBundle) ||
      !OpenMarkerFile_83(base, header, inBundle)) {
    return false;
  }
  // Methods are loaded only when a method store exists. On failure the neighbour fills message
  // with the reason.
  if (h.methodStore != nullptr) {
    char message[256] = {};
    if (!Neighbours_FileIO().loadMethods(h.methodStore, StrRef(name), h.dataFile, header, inBundle, StrVar(message))) {
      AlertOK_FileIO(message, false);
      return false;
    }
  }
  // The notebook and the repairs run only after every tree is in place.
  DoLoadNotebook_65(name, header);
  FixTraceSolutions_FileIO();
  FixPulsedHolding_52();
  FixTraceKind_50();
  // The window starts at the pulsed root, with its first group (entries count from 1) as both
  // selection and target.
  h.root = h.pulsedRoot;
  h.group = Get_Tree(h.pulsedRoot, 1);
  h.selectionStart = h.selectedTarget = h.group;
  return true;
}

bool BackupFile_79() {
  // An existing non-empty ".bak" is kept, so repeated conversions never replace the first backup.
  // An empty or missing one is copied anew.
  const std::string backup = WithExtension_FilePaths(H().dataFileName, ".bak");
  int64_t length = 0;
  if (Lookup_IOFiles(StrRef(backup), length) && length > 0) return true;
  return Copy_IOFiles(H().dataFileName, StrRef(backup));
}

bool CreateTrees_71() {
  WriteToLog_LogUtil("FileIO.CreateTrees");
  TreeHandle& h = H();
  // The old family is deleted first. A failed creation deletes the partial one again, and the tree
  // window is reset either way.
  DeleteTrees_TreeTools(h);
  const bool ok = CreateTrees_TreeTools(h);
  if (!ok) {
    AlertOK_FileIO("Fatal error: \"Trees\" could not be created!", false);
    DeleteTrees_TreeTools(h);
  }
  ResetTreeWindow_70();
  return ok;
}

void ResetTreeWindow_70() {
  TreeHandle& h = H();
  // The view returns to the pulsed root at level 0, and the neighbours get MenusChanged with the
  // current write flag.
  h.root = h.pulsedRoot;
  h.targetLevel = 0;
  Neighbours_FileIO().notify(FileEvent_FileIO::MenusChanged, false, h.writable);
}

bool DoAutoName_55(StrVar name) {
  // The new name lies in the folder of the last data file, and noCheck set to false makes it name
  // no existing file.
  const std::string folder = FolderPart_FilePaths(Settings_Setup.DataFile);
  return MakeAutoName_FileIO(name, StrRef(folder), ".dat", Settings_Setup.NameDescr, false, false);
}
