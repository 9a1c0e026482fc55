/*
 * Owns the solution base, a tree loaded from the file named in the setup or created with one
 * default solution, and copies its entries into the open data file's solution tree on request.
 * Load keeps offering to create a base or find its file until one exists or the user gives up.
 * Initialize, Activate, ChangeFile and Edit all go through it and keep Settings_Setup.SolBaseOn in
 * step with whether a base is there. Dialogs, file choice and the editor window go through
 * installable hooks. Entries are found by solution number, or by 1-based position for the popups.
 */
#include "solutions/SolFile.h"

#include "base/Strings.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FilePaths.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "solutions/Solution.h"
#include "solutions/SolutionEditor.h"
#include "solutions/SolutionFile.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cstring>
#include <string>

SolutionBase_SolFile SolBase_SolFile;
bool SolBaseModified_SolFile = false;

namespace {

// The base and the data file's solution tree are defined on separate heaps.
constexpr const char* kBaseHeap = "SolBaseBuf.VX";
constexpr const char* kDataHeap = "SolBuf.VX";

// When the responder answers by default, the shown answer is dropped for `unattended`. DoLoad
// passes 2 (Create New) and Initialize passes 1 (Cancel).
int32_t AskChoice(StrRef text, StrRef t1, StrRef t2, StrRef t3, int32_t def, int32_t unattended) {
  const int32_t answer = Choice_Alert(text, t1, t2, t3, def);
  return AnsweredByDefault_Responder() ? unattended : answer;
}

bool ChooseSolFile(StrVar path, bool save) {
  return SelectFile_FileIO(path, save ? StrRef("Sol file") : StrRef("Solution Base file"), ".sol", save ? 0 : 1, false);
}

void Nothing() {}
bool MayLeave() { return true; }
void NoEditor(StrRef, TreeNode, bool) {}

constexpr Hooks_SolFile kDefaults{OK_Alert, AskChoice, ChooseSolFile, Nothing, Nothing, MayLeave, Nothing, NoEditor};
Hooks_SolFile hooks = kDefaults;

// A null member falls back to the default, replacing any hook installed before.
template <typename P>
void Pick(P& target, P given, P fallback) {
  target = given != nullptr ? given : fallback;
}

std::string BaseFile() { return std::string(StrRef(Settings_Setup.SolBaseFile).view()); }

TreeHandle& Data() { return State_StimBase.handle; }
bool DataFileOpen() { return Data().dataFile.open; }
bool DataFileWritable() { return DataFileOpen() && Data().writable; }

Tree DefineTree(const char* heap) {
  return Define_Tree(StrRef::FromC(heap), Levels_Solution, RamSizes_Solution, FileSizes_SolutionFile,
                     FileToRam_SolutionFile, RamToFile_SolutionFile, RecordInit_SolutionFile);
}

bool DefineSolBaseTree() {
  // The old base is released first, which through the release watch also closes an editor showing
  // it.
  ShutdownSolBase_SolFile();
  SolBase_SolFile.tree = DefineTree(kBaseHeap);
  if (SolBase_SolFile.tree == nullptr) {
    hooks.okAlert(StrRef("Cannot create Solution Base Tree"));
    return false;
  }
  return true;
}

// The base is marked unmodified and stamped with the current version. Its own root's base-file
// name is blanked.
void ValidateSolutionBase() {
  SolBaseModified_SolFile = false;
  auto& root = *static_cast<SolutionRootRecord*>(SolBase_SolFile.root);
  root.version = CurrentVersion_Solution;
  std::memset(root.baseFileName, 0, sizeof root.baseFileName);
  SolFileReadOnly_FileIO();
}

// The field is zero-filled and gets at most `size` bytes; a text as long as the field fills it
// with no zero after it.
void Put(char* field, std::size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(size, std::strlen(text)));
}

// The default base holds one solution, number 1, with chemical concentrations set from kChemicals.
bool CreateDefaultSolution() {
  auto* s = static_cast<SolutionRecord*>(Create_Tree(SolBase_SolFile.tree, SolBase_SolFile.root));
  if (s == nullptr) {
    hooks.okAlert(StrRef("Cannot create Solution entry"));
    return false;
  }
  s->number = 1;
  Put(s->name, sizeof s->name, "Normal Frog Ringer");
  s->numericValue = 0.0018;
  Put(s->numericName, sizeof s->numericName, "Free Ca");
  s->pH = 7.2;
  Put(s->pHCompound, sizeof s->pHCompound, "NaOH");
  s->osmolarity = 0.285;
  struct Chem {
    const char* name;
    double concentration;
  };
  constexpr Chem kChemicals[] = {{"NaCl", 0.14}, {"KCl", 0.0025}, {"CaCl2", 0.0018}, {"Hepes", 0.01}};
  for (const Chem& c : kChemicals) {
    auto* chem = static_cast<ChemicalRecord*>(Create_Tree(SolBase_SolFile.tree, s));
    if (chem == nullptr) {
      if (&c != &kChemicals[3]) continue;
      hooks.okAlert(StrRef("Cannot create Chemical entry"));
      return false;
    }
    chem->concentration = c.concentration;
    Put(chem->name, sizeof chem->name, c.name);
  }
  return true;
}

void RebuildMenus() { hooks.updateMenus(); }

std::string NumberText(int32_t n) { return std::to_string(n); }

}  // namespace

void InstallHooks_SolFile(const Hooks_SolFile& h) {
  Pick(hooks.okAlert, h.okAlert, kDefaults.okAlert);
  Pick(hooks.choice, h.choice, kDefaults.choice);
  Pick(hooks.selectFile, h.selectFile, kDefaults.selectFile);
  Pick(hooks.updateMenus, h.updateMenus, kDefaults.updateMenus);
  Pick(hooks.closeEditor, h.closeEditor, kDefaults.closeEditor);
  Pick(hooks.mayLeaveFront, h.mayLeaveFront, kDefaults.mayLeaveFront);
  Pick(hooks.edit, h.edit, kDefaults.edit);
  Pick(hooks.editOne, h.editOne, kDefaults.editOne);
}

void InitAllModules_SolFile() {
  InitModule_Solution();
  InitModule_SolutionFile();
  InstallReleaseWatch_Tree(TreeReleased_SolFile);
}

// The editor window must let go of the nodes before they are released, so it is closed first.
void TreeReleased_SolFile(Tree tree) {
  // The window must let go of the nodes before they are released.
  if (Editor_SolutionEditor.tree == tree) hooks.closeEditor();
  Release_SolutionEditor(tree);
}

void RegisterCodec_SolFile() {
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Solution,
                              {Levels_Solution, RamSizes_Solution, FileSizes_SolutionFile, FileToRam_SolutionFile,
                               RamToFile_SolutionFile, RecordInit_SolutionFile, DefaultSolRoot_SolFile});
}

void ShutdownSolBase_SolFile() {
  // No base is a no-op. Clearing both pointers makes `tree == nullptr` the sign that there is no
  // base.
  if (SolBase_SolFile.tree == nullptr) return;
  Shutdown_Tree(SolBase_SolFile.tree);
  SolBase_SolFile.tree = nullptr;
  SolBase_SolFile.root = nullptr;
}

// Any failure shuts the base down, so a base with no entries is never kept. A swap reported by the
// load is printed before the base is stamped as current.
bool LoadTree_SolFile() {
  if (!DefineSolBaseTree()) return false;
  const std::string path = BaseFile();
  int32_t levels = 0, sizes[MaxLevels_Tree] = {};
  const int32_t code = Load_TreeFiles(StrRef(path), nullptr, SolBase_SolFile.tree, levels, sizes, SolBase_SolFile.root);
  if (code != 0 || SolBase_SolFile.root == nullptr) {
    hooks.okAlert(StrRef("Cannot load Solution Base 'StrRef(" + path + ")'"));
    ShutdownSolBase_SolFile();
    return false;
  }
  if (Entries_Tree(SolBase_SolFile.root) < 1) {
    hooks.okAlert(StrRef("LoadTree: Solution Base has no entries!"));
    ShutdownSolBase_SolFile();
    return false;
  }
  TreeLoadResult_SolFile();
  ValidateSolutionBase();
  FileOpened_TreeHooks(StrRef(path), true);
  return true;
}

// A new base counts as modified and writable, so ChangeFile offers to save it before switching.
bool CreateDefaultTree_SolFile() {
  if (!DefineSolBaseTree()) return false;
  SolBase_SolFile.root = Create_Tree(SolBase_SolFile.tree, nullptr);
  if (SolBase_SolFile.root == nullptr) {
    hooks.okAlert(StrRef("Cannot create Solution Base Tree"));
    ShutdownSolBase_SolFile();
    return false;
  }
  auto& root = *static_cast<SolutionRootRecord*>(SolBase_SolFile.root);
  root.version = CurrentVersion_Solution;
  if (!CreateDefaultSolution()) {
    ShutdownSolBase_SolFile();
    return false;
  }
  SolBaseModified_SolFile = true;
  State_StimBase.solutionReadOnly = false;
  return true;
}

namespace {

// Set while the base is off for this run only because nobody answered the
// start's question: the configuration keeps the user's own choice.
bool offUnattended = false;

bool Load(bool rebuildMenus, int32_t unattended) {
  // A base already present on entry is returned without rebuilding the menus.
  if (SolBase_SolFile.tree != nullptr) rebuildMenus = false;
  for (;;) {
    if (SolBase_SolFile.tree != nullptr) {
      if (rebuildMenus) RebuildMenus();
      return true;
    }
    const std::string path = BaseFile();
    if (!path.empty() && Exists_FilePaths(path) && LoadTree_SolFile()) return true;
    // Flags from a previous base are cleared before the user is asked.
    SolBaseModified_SolFile = false;
    State_StimBase.solutionReadOnly = false;
    const std::string text =
        path.empty() ? std::string("No Solution Base defined yet:") : "Cannot find Solution Base:\r\t\"" + path + "\"";
    const int32_t answer =
        hooks.choice(StrRef(text), StrRef("Cancel"), StrRef("Create New"), StrRef("Find File"), 3, unattended);
    // "Find File" stores the chosen path in the setup and tries again; cancelling the file
    // chooser, a failed creation or "Cancel" gives FALSE.
    if (answer == 3) {
      if (!hooks.selectFile(StrVar(Settings_Setup.SolBaseFile), false)) return false;
    } else if (answer == 2) {
      if (!CreateDefaultTree_SolFile()) return false;
    } else {
      return false;
    }
  }
}

}  // namespace

// Unattended, the question is answered with "Create New".
bool DoLoad_SolFile(bool rebuildMenus) { return Load(rebuildMenus, 2); }

// Example: with the base on and its file missing, an unattended start gets Cancel from Load, then
// no answer here, so the base is off for this run only. A user reported read-only by the interface
// gets FALSE with no question.
bool Initialize_SolFile() {
  offUnattended = false;
  // Running without an acquisition interface leaves the base as configured:
  // data files recorded then or opened for editing still need their
  // solutions. A start nobody answers creates nothing and finds no file.
  if (!Settings_Setup.SolBaseOn || Load(false, 1)) return true;
  if (Ui_TreeHooks().isReadOnlyUser != nullptr && Ui_TreeHooks().isReadOnlyUser()) return false;
  const int32_t answer = hooks.choice(StrRef("Solution Base cound not be initialized:"), StrRef("Abort"), StrRef(""),
                                      StrRef("Continue"), 0, kNobody_SolFile);
  // Only "Continue" or no answer goes on; "Abort" fails the start.
  if (answer != 3 && answer != kNobody_SolFile) return false;
  // Without a person the run goes on without the base; the next start with
  // one asks again.
  offUnattended = answer == kNobody_SolFile;
  Settings_Setup.SolBaseOn = false;
  return true;
}

// Example: a base turned off only by an unattended start is still stored as on.
bool SolBaseOnToStore_SolFile() { return offUnattended || Settings_Setup.SolBaseOn; }

void Shutdown_SolFile() {
  hooks.closeEditor();
  Close_SolutionEditor();
  ShutdownSolBase_SolFile();
}

// SolBaseOn already holds the requested state. While a data file is open read-write, that state
// must match whether the file has a solution tree. Turning on without a base loads one, and
// SolBaseOn ends as the load's result.
bool Activate_SolFile() {
  offUnattended = false;
  if (DataFileWritable()) {
    const bool hasTree = Data().solutionTree != nullptr;
    if (Settings_Setup.SolBaseOn && !hasTree) {
      hooks.okAlert(StrRef("Cannot turn it ON, if a data file is open for read-write!"));
      return false;
    }
    if (!Settings_Setup.SolBaseOn && hasTree) {
      hooks.okAlert(StrRef("Cannot turn it OFF, if a data file is open for read-write!"));
      return false;
    }
  }
  if (!Settings_Setup.SolBaseOn || SolBase_SolFile.tree != nullptr) return true;
  Settings_Setup.SolBaseOn = DoLoad_SolFile(true);
  return Settings_Setup.SolBaseOn;
}

bool ChangeFile_SolFile() {
  // The save question is asked only for a modified, writable base; unattended, it is answered
  // "Cancel" (3).
  if (SolBase_SolFile.tree != nullptr && SolBaseModified_SolFile && !State_StimBase.solutionReadOnly) {
    const int32_t answer = hooks.choice(StrRef("The Solution Base was modified:"), StrRef("Save"), StrRef("Don't Save"),
                                        StrRef("Cancel"), 1, 3);
    if (answer == 3) return false;
    if (answer == 1 && !Save_SolFile()) return false;
  }
  // Ends when the chooser is cancelled with the base off, when the base is off or a file loads, on
  // "Deactivate", or when "Create New" succeeds; "Find File" and a failed creation go round again.
  // "Deactivate" is left blank while a data file is open read-write.
  for (;;) {
    const bool chosen = hooks.selectFile(StrVar(Settings_Setup.SolBaseFile), false);
    if (!chosen && !Settings_Setup.SolBaseOn) break;
    if (LoadTree_SolFile() || !Settings_Setup.SolBaseOn) break;
    const int32_t answer =
        hooks.choice(StrRef("A Solution Base is required:"), DataFileWritable() ? StrRef("") : StrRef("Deactivate"),
                     StrRef("Create New"), StrRef("Find File"), 3, 2);
    if (answer == 1) {
      Settings_Setup.SolBaseOn = false;
      break;
    }
    if (answer == 2 && CreateDefaultTree_SolFile()) break;
  }
  // Past the save step the result is always TRUE, with the menus rebuilt on whatever base is left.
  RebuildMenus();
  return true;
}

void Edit_SolFile() {
  // The front window may refuse to give way; then only a beep.
  if (!hooks.mayLeaveFront()) {
    Beep_Alert();
    return;
  }
  if (!DoLoad_SolFile(true)) return;
  if (BaseCount_SolFile() < 1) {
    hooks.okAlert(StrRef("Solution Base is empty!"));
    return;
  }
  // The editor reopens on the base solution it last showed, else on the base's first entry.
  TreeNode first =
      BaseSolution_SolutionEditor != nullptr ? BaseSolution_SolutionEditor : Get_Tree(SolBase_SolFile.root, 1);
  Open_SolutionEditor(SolBase_SolFile.tree, first, false, State_StimBase.solutionReadOnly);
  hooks.edit();
}

bool Save_SolFile() {
  // A read-only base fails; no base at all succeeds with nothing stored.
  if (State_StimBase.solutionReadOnly) return false;
  if (SolBase_SolFile.tree == nullptr) return true;
  // The file is chosen on every save, and the setup keeps the chosen path.
  if (!hooks.selectFile(StrVar(Settings_Setup.SolBaseFile), true)) return false;
  const std::string path = BaseFile();
  if (Store_TreeFiles(StrRef(path), nullptr, SolBase_SolFile.tree, true) != 0) {
    std::string text = "Error storing Solution Base '" + path + "'";
    // The alert text is clipped to 128 characters.
    if (text.size() > 128) text.resize(128);
    hooks.okAlert(StrRef(text));
    return false;
  }
  SolBaseModified_SolFile = false;
  return true;
}

void EditSolution_SolFile(StrRef title, int32_t number, bool readOnly) {
  // Edits the data file's copy of solution `number`, not the base entry; a missing tree or number
  // only writes a notebook line.
  if (Data().solutionTree == nullptr) {
    WriteAlertLine_TreeHooks("No Solution file loaded.");
    return;
  }
  TreeNode node = nullptr;
  if (!GetDataEntry_SolFile(number, node)) {
    WriteAlertLine_TreeHooks("Solution not found.");
    return;
  }
  Open_SolutionEditor(Data().solutionTree, node, true, readOnly);
  hooks.editOne(title, node, readOnly);
}

bool DefineSolTree_SolFile(Tree& tree) {
  tree = DefineTree(kDataHeap);
  return tree != nullptr;
}

// A new data file's solution root records the setup's base file name, truncated to the field.
void DefaultSolRoot_SolFile(TreeNode root) {
  auto& r = *static_cast<SolutionRootRecord*>(root);
  r.version = CurrentVersion_Solution;
  std::memset(r.baseFileName, 0, sizeof r.baseFileName);
  std::memcpy(r.baseFileName, Settings_Setup.SolBaseFile,
              std::min(sizeof r.baseFileName, std::strlen(Settings_Setup.SolBaseFile)));
}

void TreeLoadResult_SolFile() {
  if (LoadResult_SolutionFile == 2) WriteLine_TreeHooks(" Solution Base swapped. ");
}

bool AddSolution_SolFile(int32_t internal, int32_t external, bool report) {
  // With the base off or not loaded there is nothing to copy, and this counts as success.
  if (!Settings_Setup.SolBaseOn || SolBase_SolFile.tree == nullptr) return true;
  bool ok = true;
  // Internal solutions exist only when ProgramKind is not 2. The external copy is attempted even
  // after the internal one fails.
  if (ProgramKind_StimBase != 2) ok = AddOneSolution_SolFile(internal, report);
  return AddOneSolution_SolFile(external, report) && ok;
}

bool AddOneSolution_SolFile(int32_t number, bool report) {
  // Numbers of 0 or below stand for no solution.
  if (number <= 0) return true;
  TreeHandle& h = Data();
  TreeNode found = nullptr;
  // A solution already in the data file is not copied twice.
  if (Locate_SolFile(h.solutionRoot, number, found)) return true;
  TreeNode base = nullptr;
  if (!GetBaseEntry_SolFile(number, base)) {
    if (report)
      WriteAlertLine_TreeHooks(StrRef(" # Failed to locate the solution with index: " + NumberText(number) + " # "));
    return false;
  }
  // Without a data-file tree the number only had to exist in the base.
  if (h.solutionTree == nullptr || h.solutionRoot == nullptr) return true;
  TreeNode copy = Create_Tree(h.solutionTree, h.solutionRoot);
  if (copy == nullptr) {
    if (report) WriteAlertLine_TreeHooks(" # Error creating solution entry # ");
    return false;
  }
  *static_cast<SolutionRecord*>(copy) = *static_cast<const SolutionRecord*>(base);
  const int32_t chemicals = Entries_Tree(base);
  for (int32_t i = 1; i <= chemicals; ++i) {
    TreeNode chem = Create_Tree(h.solutionTree, copy);
    if (chem == nullptr) {
      if (report) WriteAlertLine_TreeHooks(" # Error creating solution Chemical entry # ");
      return false;
    }
    *static_cast<ChemicalRecord*>(chem) = *static_cast<const ChemicalRecord*>(Get_Tree(base, i));
  }
  return true;
}

// The scan is linear over 1-based children and takes the first match; node is null on a miss or a
// null root.
bool Locate_SolFile(TreeNode root, int32_t number, TreeNode& node) {
  node = nullptr;
  if (root == nullptr) return false;
  const int32_t count = Entries_Tree(root);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode child = Get_Tree(root, i);
    if (static_cast<const SolutionRecord*>(child)->number == number) {
      node = child;
      return true;
    }
  }
  return false;
}

bool GetBaseEntry_SolFile(int32_t number, TreeNode& node) {
  node = nullptr;
  return SolBase_SolFile.tree != nullptr && Locate_SolFile(SolBase_SolFile.root, number, node);
}

bool GetDataEntry_SolFile(int32_t number, TreeNode& node) {
  node = nullptr;
  return Data().solutionTree != nullptr && Locate_SolFile(Data().solutionRoot, number, node);
}

// `position` is 1-based, as in the popups; 0 or past the end gives FALSE with node null.
bool GetEntry_SolFile(int32_t position, TreeNode& node) {
  node = nullptr;
  if (SolBase_SolFile.tree == nullptr || SolBase_SolFile.root == nullptr) return false;
  if (position < 1 || position > Entries_Tree(SolBase_SolFile.root)) return false;
  node = Get_Tree(SolBase_SolFile.root, position);
  return node != nullptr;
}

int32_t BaseCount_SolFile() { return SolBase_SolFile.root != nullptr ? Entries_Tree(SolBase_SolFile.root) : 0; }
