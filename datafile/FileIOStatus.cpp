/*
 * Provides the small services the data-file commands share, all working on State_StimBase and its
 * handle of the open data set. The alert goes to the notebook and, when dialogs are allowed, to a
 * dialog. The read-only flags of settings, stimulus pool, protocol, online and solution files are
 * computed into the state; SetupReadOnly_FileIO must run before the others, which read
 * settingsReadOnly. Tree-file version words are read and the .amp, .pgf and .pul of one data set
 * are checked against each other. There are also notebook lines for name, status and free space,
 * the update command, a one-time move of solution numbers into traces, a file chooser with
 * extension and replace rules, and loading of the notebook stored with the data file.
 */
#include "datafile/FileIOStatus.h"

#include "base/IOBytes.h"
#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/TermIO.h"
#include "datafile/Convert8to9.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIONames.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "shell/FileSelect.h"
#include "tree/AmplTree.h"
#include "tree/DataFileRaw.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

TreeHandle& H() { return State_StimBase.handle; }

// Probes by opening with mode 3 and closing at once; only whether the open succeeded is kept.
bool OpensReadWrite(StrRef path) {
  ByteFile file;
  const bool ok = Open_IOBytes(path, nullptr, 3, file);
  if (ok) Close_IOBytes(file);
  return ok;
}

// The rule of the protocol, online and solution files: a file that cannot be
// opened is not read-only; one that can follows the configuration file.
bool PoolReadOnly(StrRef path) {
  // A read-only user makes every pool read-only. An empty path or a file that cannot be opened
  // does not, which differs from PgfReadOnly_FileIO.
  if (Neighbours_FileIO().isReadOnlyUser()) return true;
  if (path.length() == 0) return false;
  return OpensReadWrite(path) ? State_StimBase.settingsReadOnly : false;
}

template <typename Node>
Node* As(TreeNode node) {
  return static_cast<Node*>(node);
}

}  // namespace

// The text is always written as an alert line. When dialogs are allowed, the wide form shows a
// choice whose only button is OK in the third place, and the narrow form shows the plain OK alert.
void AlertOK_FileIO(StrRef text, bool wide) {
  WriteAlertLine_FileIO(text);
  if (!State_StimBase.dialogsAllowed) return;
  if (wide) {
    Choice_FileIO(text, "", "", "OK", 3);
  } else {
    OkAlert_FileIO(text);
  }
}

bool FileAccessAllowed_FileIO() {
  const ProgramState& s = State_StimBase;
  // Access is allowed when nothing is acquiring or running, or once the run status has reached
  // Quit, even while busy.
  if ((!s.acquiring && !s.taskRunning) || s.runStatus >= RunStatus::Quit) return true;
  WriteAlertLine_FileIO("Cannot access files: still acquiring or busy... ");
  return false;
}

void SetupReadOnly_FileIO() { State_StimBase.settingsReadOnly = Neighbours_FileIO().isReadOnlyUser(); }

// A stimulus pool file that cannot be opened counts as read-only here, as does any read-only
// settings state, so SetupReadOnly_FileIO must have run.
void PgfReadOnly_FileIO() {
  State_StimBase.stimPoolReadOnly = Neighbours_FileIO().isReadOnlyUser() ||
                                    !OpensReadWrite(Settings_Setup.PgfFile) || State_StimBase.settingsReadOnly;
}

void ProtReadOnly_FileIO() { State_StimBase.protocolReadOnly = PoolReadOnly(Settings_Setup.ProtocolFile); }
void OnlineReadOnly_FileIO() { State_StimBase.onlineReadOnly = PoolReadOnly(Settings_Setup.OnlineFile); }
void SolFileReadOnly_FileIO() { State_StimBase.solutionReadOnly = PoolReadOnly(Settings_Setup.SolBaseFile); }

// LoadInfo_TreeFiles puts the file's first four bytes into block; a byte-swapped file gets them
// reversed. A load error is reported both as an alert line and, when allowed, as a dialog naming
// only the file, and the result is -1.
int32_t ReadVersion_FileIO(StrRef path, bool allowShort) {
  int32_t levels = 0, sizes[MaxLevels_Tree] = {}, block = 0, length = 4;
  bool swapped = false;
  const int32_t code = LoadInfo_TreeFiles(path, nullptr, levels, sizes, swapped, &block, length);
  if (code != 0) {
    const std::string p = Text_FilePaths(path);
    const std::string line = std::string("## ") + Error_Tree + ": \"" + p + "\". ## ";
    WriteAlertLine_FileIO(StrRef(line));
    if (State_StimBase.dialogsAllowed) {
      const std::string text = "Error opening \"" + NamePart_FilePaths(p) + "\": " + Error_Tree;
      OkAlert_FileIO(StrRef(text));
    }
    return -1;
  }
  const uint32_t raw = static_cast<uint32_t>(block);
  int32_t version = static_cast<int32_t>(swapped ? __builtin_bswap32(raw) : raw);
  // With allowShort, a 32-bit value outside 0..32766 is read again as its first 16 bits. Example:
  // the bytes of 9 followed by two other bytes give a large 32-bit value but a first half of 9, so
  // 9 is returned. If that half is above 32766 too, the raw, unswapped block is returned.
  if (allowShort && (version < 0 || version > 32766)) {
    uint16_t first = 0;
    std::memcpy(&first, &block, 2);
    if (swapped) first = __builtin_bswap16(first);
    if (first <= 32766) return first;
    return block;
  }
  return version;
}

bool CheckTreeVersions_FileIO(StrRef path, bool& isOldFormat, bool writable) {
  isOldFormat = false;
  const std::string base = Text_FilePaths(path);
  if (writable) {
    const std::string amp = WithExtension_FilePaths(base, ".amp");
    // The .amp is checked only for a writable open and only when it exists, and it must be version
    // 1000 exactly.
    if (Exists_FilePaths(amp) && ReadVersion_FileIO(StrRef(amp), false) != 1000) return false;
  }
  const std::string pgf = WithExtension_FilePaths(base, ".pgf");
  const int32_t v = ReadVersion_FileIO(StrRef(pgf), true);
  // The .pgf must exist and be readable; a missing file fails the whole check.
  if (v < 0) return false;
  // Other versions are for the version-8 conversion, which asks the user
  // unless the version tells; a read-only look takes older ones silently.
  if (v != 1000 && v != 9) {
    if (!IsOldPgfVersion_Convert8to9(v, "Stim", !writable)) return false;
    isOldFormat = true;
  }
  const std::string pul = WithExtension_FilePaths(base, ".pul");
  const int32_t w = ReadVersion_FileIO(StrRef(pul), true);
  if (w < 0) return false;
  // A version-1000 .pul is accepted only with a version-1000 .pgf; a mismatch is reported even
  // without the dialogs flag.
  if (w == 1000) {
    if (v == 1000) return true;
    OkAlert_FileIO("\"pul\"-file and \"pgf\"-file have different versions!");
    return false;
  }
  if (w == 9) return true;
  if (!IsOldPulVersion_Convert8to9(w, "Pulsed", !writable)) return false;
  // A ".pul" for the conversion must not reach the current codec either.
  isOldFormat = true;
  return true;
}

void WriteFileName_FileIO(StrRef path) {
  // A hidden path shows only its file name, or "HIDDEN" when it has none.
  if (IsHidden_FileIO(path, true)) {
    const std::string name = NamePart_FilePaths(path.view());
    Write_FileIO(name.empty() ? StrRef("HIDDEN") : StrRef(name));
  } else {
    Write_FileIO(path);
  }
}

void WriteFileStatus_FileIO() {
  TreeHandle& h = H();
  if (!h.dataFile.open) {
    WriteLine_FileIO("NO open file.");
    return;
  }
  Write_FileIO(h.writable ? StrRef("read-write") : StrRef("read-only"));
  Write_FileIO(" file:  \"");
  WriteFileName_FileIO(h.dataFileName);
  WriteLine_FileIO("\".");
  Write_FileIO("length: ");
  int32_t length = 0;
  if (GetLength_IOBytes(h.dataFile, length)) {
    // Whole kilobytes, truncated: 5000 bytes show as 4.
    Write_FileIO(StrRef(std::to_string(length / 1024)));
  } else {
    Write_FileIO("???");
  }
  // No line end: the status line is left open for the next writer.
  Write_FileIO(" kb;   ");
}

void WriteFreeSpace_FileIO() {
  double bytes = 0.0;
  const std::string folder = FolderPart_FilePaths(H().dataFileName);
  // When the free space cannot be found, nothing is written.
  if (!FreeSpace_IOFiles(bytes, StrRef(folder))) return;
  if (bytes < 1.0) {
    WriteAlertLine_FileIO("  ##  DISK IS FULL ! ##  ");
    return;
  }
  char number[32] = {};
  Engineering_Decode(bytes, number, 7);
  // A magnitude letter in the last place of the field gets a blank before it.
  const std::string_view text(number);
  std::string line("free disk space:");
  // Example: a field such as "12.345G" is written as "12.345 GB.".
  if (text.size() >= 7 && std::isalpha(static_cast<unsigned char>(text[6]))) {
    line.append(text.substr(0, 6));
    line.push_back(' ');
    line.append(text.substr(6));
  } else {
    line.append(text);
  }
  line.append("B. ");
  WriteLine_FileIO(StrRef(line));
}

void DoUpdate_FileIO() {
  TreeHandle& h = H();
  if (!h.dataFile.open) return;
  // The analysis tree is stored even for a read-only file; only the tree files need a writable,
  // idle data set.
  StoreAnalysisTree_FileIO();
  if (!h.writable) return;
  if (State_StimBase.acquiring) {
    WriteAlertLine_FileIO("File cannot be updated while acquiring! ");
    return;
  }
  StoreTreeFiles_74();
  // The native flag is taken after the store, because storing can change what the file is.
  h.native = IsNative_DataFile();
  Neighbours_FileIO().notify(FileEvent_FileIO::MenusChanged, false, h.writable);
}

void FixTraceSolutions_FileIO() {
  TreeHandle& h = H();
  if (h.pulsedRoot == nullptr) return;
  auto& root = *As<PulsedRoot>(h.pulsedRoot);
  // Bit 0 of conversionFlags marks a data set whose solutions were already moved, so this runs at
  // most once per data set.
  if ((root.conversionFlags & 1u) != 0) return;
  for (int32_t g = 1; g <= Entries_Tree(h.pulsedRoot); ++g) {
    TreeNode group = Get_Tree(h.pulsedRoot, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      TreeNode series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        TreeNode sweep = Get_Tree(series, w);
        auto& sw = *As<PulsedSweep>(sweep);
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          auto& tr = *As<PulsedTrace>(Get_Tree(sweep, t));
          // Each sweep's old solution numbers go to all its traces and are then cleared in the
          // sweep.
          tr.intSolution = sw.oldIntSolution;
          tr.extSolution = sw.oldExtSolution;
        }
        sw.oldIntSolution = 0;
        sw.oldExtSolution = 0;
      }
      // The amplifier states are read after the sweeps, so a state with flag 2 overwrites the
      // sweep's numbers for traces whose amplIndex is that state's entry number.
      TreeNode amplSeries = GetSeries_AmplTree(As<PulsedSeries>(series)->amplStateRef);
      if (amplSeries == nullptr) continue;
      for (int32_t i = 1; i <= Entries_Tree(amplSeries); ++i) {
        auto& state = *As<AmplTreeState>(Get_Tree(amplSeries, i));
        if (state.stateFlag != 2) continue;
        for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
          TreeNode sweep = Get_Tree(series, w);
          for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
            auto& tr = *As<PulsedTrace>(Get_Tree(sweep, t));
            if (static_cast<int32_t>(tr.amplIndex) != i) continue;
            tr.intSolution = state.oldIntSolution;
            tr.extSolution = state.oldExtSolution;
          }
        }
        // The state is marked 1 with its numbers cleared, so it is not applied again.
        state.stateFlag = 1;
        state.oldIntSolution = 0;
        state.oldExtSolution = 0;
      }
    }
  }
  // Set even when the tree has no groups.
  root.conversionFlags |= 1u;
}

bool DoSelectFile_64(StrVar path, StrRef prompt, StrRef extension, int32_t mode, bool noReplace,
                     bool setDefaultFolder) {
  const bool save = mode == 0 || mode == 2;
  const char* modeText = save ? "Select new " : (mode <= 4 ? "Select existing " : "Select 'read-only' ");
  std::string title = std::string(modeText) + Text_FilePaths(prompt) + ":";
  // The title is cut to 127 characters and the filter to 15.
  if (title.size() > 127) title.resize(127);
  const std::string ext = Text_FilePaths(extension);
  std::string filter = ext.empty() ? std::string("*.*") : "*" + ext;
  if (filter.size() > 15) filter.resize(15);
  std::string p = Text_FilePaths(path);
  if (!ext.empty() && !p.empty()) {
    p = StripExtension_FilePaths(p);
    // The proposed name gets the wanted extension in place of its own, unless what remains ends in
    // a folder separator.
    if (p.back() != '/') p += ext;
  }
  // A relative proposal is extended to a full path before the chooser sees it.
  if (!p.empty() && p.front() != '/') {
    char full[256] = {};
    ExtendFileName_IOBase(StrRef(p), full);
    p = full;
  }
  char chosen[256] = {};
  Put_FilePaths(chosen, p);
  // The chooser leaves the replace question to this procedure, which may
  // store under the chosen name with the extension added.
  uint16_t dialogMode = save ? kSave_FileSelect | kCallerAsks_FileSelect : kOpen_FileSelect;
  if (setDefaultFolder) dialogMode |= kSetDirectory_FileSelect;
  if (!Ui_FileIO().selectFile(StrVar(chosen), StrRef(filter), dialogMode, StrRef(title))) return false;
  p = chosen;
  // A chosen name without an extension gets the wanted one. A different extension, compared
  // without case, is refused with an alert. A save also has to pass CheckFilename_48.
  if (!ext.empty()) {
    const std::string given = Extension_FilePaths(p);
    if (given.empty()) {
      p += ext;
      Put_FilePaths(chosen, p);
      if (save && !CheckFilename_48(chosen)) return false;
    } else {
      if (!EqualNoCase_FilePaths(given, ext)) {
        const std::string text = "The file \"" + NamePart_FilePaths(p) + "\" has the wrong extension.\rEnter no extension or \"" +
                                 ext + "\" !";
        AlertOK_FileIO(StrRef(text), true);
        return false;
      }
      if (save && !CheckFilename_48(chosen)) return false;
    }
  }
  // Whatever name was typed, an existing file is replaced only when the user
  // says so; "Cancel" is the default.
  if (save && !noReplace && Exists_FilePaths(p)) {
    if (!State_StimBase.dialogsAllowed) return false;
    const std::string text = "Replace existing \"" + p + "\" ?";
    // Default button 1 is Cancel; only the third button, Replace, lets the save go on.
    if (Choice_FileIO(StrRef(text), "Cancel", "", "Replace", 1) != 3) return false;
  }
  // With noReplace, any existing file refuses the save, with or without dialogs.
  if (noReplace && save && Exists_FilePaths(p)) {
    if (State_StimBase.dialogsAllowed) {
      const std::string text = "Existing file cannot be deleted:\r\"" + p + "\"";
      Choice_FileIO(StrRef(text), "", "", "OK", 0);
    }
    return false;
  }
  Put_FilePaths(path, p);
  return true;
}

bool SelectFile_FileIO(StrVar path, StrRef prompt, StrRef extension, int32_t mode, bool setDefaultFolder) {
  char work[256] = {};
  Put_FilePaths(work, path.view());
  // The chooser works on a 256-byte copy; path changes only when a file was chosen. Replacing is
  // always allowed to be asked here.
  if (!DoSelectFile_64(work, prompt, extension, mode, false, setDefaultFolder)) return false;
  Put_FilePaths(path, std::string_view(work));
  return true;
}

void GetFullPath_FileIO(StrVar path) {
  const std::string p = Text_FilePaths(path);
  // A path with no name part or one that already starts at the root is left as it is, as it is
  // when the current folder cannot be found.
  if (NamePart_FilePaths(p).empty() || (!p.empty() && p.front() == '/')) return;
  std::string folder;
  if (CurrentFolder_FileSys(folder) != kNoError_FileSys) return;
  Put_FilePaths(path, folder + p);
}

void LoadNotebook_FileIO() {
  TreeHandle& h = H();
  if (!h.dataFile.open) return;
  BundleHeader header{};
  // Nothing is loaded when the header of the open data file cannot be read.
  if (ReadHeader_DataFile(header, h.dataFile, h.writable, false)) DoLoadNotebook_65(h.dataFileName, header);
}

void DoLoadNotebook_65(StrRef dataPath, const BundleHeader& header) {
  if (!Settings_Setup.NotebookAutoStore) return;
  Flush_TermIO();  // pending output belongs to the notebook before it is replaced
  // Only a DAT2 bundle with more than 5 items can carry a notebook of its own.
  const bool fromBundle = GetFileKind_DataFile(header.signature) == DataFileKind::Dat2 && header.items > 5;
  const bool loaded = Neighbours_FileIO().loadNotebook(dataPath, H().dataFile, header, fromBundle);
  // A failed load clears the notebook only for a writable file; a read-only open keeps the current
  // notebook.
  if (!loaded && H().writable) Neighbours_FileIO().clearNotebook();
}
