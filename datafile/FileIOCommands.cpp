/*
 * Carries out the File-menu data-file commands on the tree handle held in the program state. Each
 * command first checks that a data file is open, and some also check that it is writable or that
 * file access is allowed. Each then reports to the windows above through the neighbour hooks'
 * notify. Group and experiment creation share CreateGroup_91, which updates the stored files,
 * drops non-stored entries of the last group, appends a new group and selects it or a node below
 * the previous last group. The three open commands differ only in the mode number and writability
 * passed to OpenFiles_FileIO.
 */
#include "datafile/FileIOCommands.h"

#include "base/LogUtil.h"
#include "base/RealTime.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIORemove.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileRaw.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <string>

namespace {

TreeHandle& H() { return State_StimBase.handle; }

// Stores the tree files and flushes only when the conversion succeeds. The native flag and the
// menu are refreshed even after a failed conversion, so both follow the file's byte order as it
// now is.
void DoConvert_90(bool toBigEndian) {
  TreeHandle& h = H();
  if (!h.dataFile.open || !h.writable || !FileAccessAllowed_FileIO()) return;
  const bool ok = toBigEndian ? ConvertToPPC_DataFile() : ConvertToIntel_DataFile();
  if (ok) {
    StoreTreeFiles_74();
    FlushDataFile_46();
  }
  h.native = IsNative_DataFile();
  UpdateMenu_47();
}

// Lists anything only while the option key is held; bundle kinds get their header listed, the
// others one line naming their kind.
void FileInfo_49() {
  TreeHandle& h = H();
  if (!h.dataFile.open || !Ui_FileIO().optionKeyDown()) return;
  switch (h.dataFileKind) {
    case DataFileKind::Dat1:
    case DataFileKind::Dat2: {
      BundleHeader header{};
      if (ReadHeader_DataFile(header, h.dataFile, h.writable, false)) {
        ListHeader_DataFile(header);
      } else {
        WriteLine_FileIO("bundle file - error reading header!");
      }
      break;
    }
    case DataFileKind::Data:
      WriteLine_FileIO("has \"DATA\" header.");
      break;
    case DataFileKind::NoHeader:
      WriteLine_FileIO("plain binary data file.");
      break;
  }
}

}  // namespace

bool DoNew_FileIO() {
  // The mode passed differs only when the program runs analysis-only.
  return OpenFiles_FileIO(false, true, State_StimBase.analysisOnly ? 5 : 2, true);
}

bool DoOpenModify_FileIO() { return OpenFiles_FileIO(false, true, 4, true); }

bool DoOpenReadOnly_FileIO() { return OpenFiles_FileIO(false, true, 5, false); }

void DoClose_FileIO() {
  TreeHandle& h = H();
  if (!h.dataFile.open || !FileAccessAllowed_FileIO()) return;
  const double t0 = GetTime_RealTime();
  // The name is copied before the files are closed, so the log line can still report it
  // afterwards.
  const std::string path = h.dataFileName;
  CloseFiles_FileIO(true);
  Neighbours_FileIO().notify(FileEvent_FileIO::WindowsReset, false, false);
  WriteToLogString_LogUtil("Close File:", StrRef(path));
  WriteToLogFixed_LogUtil("Closing File took (s)", GetTime_RealTime() - t0);
}

void DoInfo_FileIO() {
  WriteLine_FileIO("");
  if (H().dataFile.open) {
    if (Storing_FileIO()) WriteLine_FileIO("Storing to disk ENABLED,");
    WriteFileStatus_FileIO();
  } else {
    Write_FileIO("NO open file - ");
  }
  WriteFreeSpace_FileIO();
  FileInfo_49();
}

void DoConvertToPPC_FileIO() { DoConvert_90(true); }
void DoConvertToIntel_FileIO() { DoConvert_90(false); }

bool NewGroup_FileIO() {
  if (State_StimBase.acquiring) {
    WriteAlertLine_FileIO("Cannot create new Group while acquiring !");
    return false;
  }
  // A plain group takes the current experiment number and leaves the counter unchanged.
  return CreateGroup_91(Settings_Setup.NextExpNumber, "Group");
}

bool NewExperiment_FileIO() {
  if (State_StimBase.acquiring) {
    WriteAlertLine_FileIO("Cannot create new Experiment while acquiring !");
    return false;
  }
  // The counter is advanced only after the group exists: with NextExpNumber 7 the experiment gets
  // number 8 and the counter becomes 8; on failure it stays 7.
  if (!CreateGroup_91(Settings_Setup.NextExpNumber + 1, "Experiment")) return false;
  ++Settings_Setup.NextExpNumber;
  return true;
}

bool CreateGroup_91(int32_t number, StrRef kindName) {
  TreeHandle& h = H();
  const std::string kind = Text_FilePaths(kindName);
  if (!h.dataFile.open) {
    WriteLine_FileIO(StrRef("Cannot create new " + kind + ": no open file. "));
    return false;
  }
  DoUpdate_FileIO();
  bool changed = false;
  // Non-stored entries of the last group are removed before a new group follows it; the changed
  // flag is not used further.
  RemoveNonStored_FileIO(Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot)), changed, true);
  TreeNode previous = Get_Tree(h.pulsedRoot, Entries_Tree(h.pulsedRoot));
  TreeNode group = nullptr;
  if (!AddGroup_TreeTools(h.pulsedTree, h.pulsedRoot, group, number, 0)) {
    Ui_FileIO().beep();
    WriteLine_FileIO(StrRef("Cannot create new " + kind + ": allocation error. "));
    return false;
  }
  WriteLine_FileIO(StrRef("New " + kind + " \"" + static_cast<PulsedGroup*>(group)->label + "\" created. "));
  // With LowShow above 1 the selection goes to the last node of that level below the previous last
  // group, otherwise to the new group. When the search finds nothing, the selection is left as it
  // was and no reset is sent.
  TreeNode target = Settings_Setup.LowShow > 1 ? SearchLast_Tree(previous, Settings_Setup.LowShow) : group;
  if (target != nullptr) {
    h.selectionStart = h.selectedTarget = target;
    Neighbours_FileIO().notify(FileEvent_FileIO::WindowsReset, false, h.writable);
  }
  return true;
}

void UpdateMenu_47() { Neighbours_FileIO().notify(FileEvent_FileIO::MenusChanged, false, H().writable); }

void Shutdown_FileIO() {
  DoCloseFiles_75(true);
  Shutdown_DataFile();
}
