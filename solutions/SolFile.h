// The two solution trees of the program: the solution base (the laboratory's
// catalogue of solutions, a ".sol" file named by "SolBaseFile", loaded while
// "SolBaseOn" is set) and the open data file's solution tree, into which each
// recorded sweep's internal and external solutions are copied from the base
// once per solution number. Also the lookups other parts use by number or by
// position. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

// The loaded solution base; tree and root are null while none is loaded.
struct SolutionBase_SolFile {
  Tree tree = nullptr;
  TreeNode root = nullptr;
};
extern SolutionBase_SolFile SolBase_SolFile;

// What the base needs of the user and of the windows above it. Every field
// has a default: the program's own alerts and chooser, the tree hooks'
// notebook lines, and nothing for the rest.
struct Hooks_SolFile {
  void (*okAlert)(StrRef text);
  // Buttons with an empty title are hidden; defaultButton 0 = none. 1..3.
  // A question nobody is there to answer (a run without a person) takes
  // `unattended`, never an answer that loses or trusts anything; kNobody_SolFile
  // where the question has no such answer.
  int32_t (*choice)(StrRef text, StrRef title1, StrRef title2, StrRef title3, int32_t defaultButton,
                    int32_t unattended);
  // The chooser of an existing (save FALSE) or a new ".sol" file; path in out.
  bool (*selectFile)(StrVar path, bool save);
  // The solution popups of the I/O Control window and the changer rebuilt.
  void (*updateMenus)();
  // Hides the Solution window before the tree it shows is released.
  void (*closeEditor)();
  // The window-switch check: FALSE when the front window may not be left.
  bool (*mayLeaveFront)();
  // Shows the Solution window on the base the editor was opened on.
  void (*edit)();
  // Shows it on the one solution of the data file's tree it was opened on.
  void (*editOne)(StrRef title, TreeNode solution, bool readOnly);
};
void InstallHooks_SolFile(const Hooks_SolFile& hooks);
inline constexpr int32_t kNobody_SolFile = 0;

void InitAllModules_SolFile();
// After the configuration was loaded; FALSE stops the start. A question
// nobody answers leaves the base off for this run.
bool Initialize_SolFile();
// The "SolBaseOn" the configuration file keeps: the user's choice, not the
// switch-off of a start nobody answered.
bool SolBaseOnToStore_SolFile();
void Shutdown_SolFile();
// After "SolBaseOn" was changed in the configuration window.
bool Activate_SolFile();
bool ChangeFile_SolFile();
// The "Solution Base" window switch.
void Edit_SolFile();
bool Save_SolFile();
void EditSolution_SolFile(StrRef title, int32_t number, bool readOnly);

// Loads the base, asking the user to find or create one when it cannot be
// loaded; rebuildMenus rebuilds the popups once it is loaded.
bool DoLoad_SolFile(bool rebuildMenus);
// The base from "SolBaseFile", replacing any loaded one.
bool LoadTree_SolFile();
// A new base in memory with the one default solution, marked modified.
bool CreateDefaultTree_SolFile();
// Releases the base (the Solution window closed first).
void ShutdownSolBase_SolFile();
// Before any tree is released: the Solution window showing it is closed.
void TreeReleased_SolFile(Tree tree);

// The data file's tree and its root.
bool DefineSolTree_SolFile(Tree& tree);
void DefaultSolRoot_SolFile(TreeNode root);
void TreeLoadResult_SolFile();
// Registers the record codec as the data file's solution codec.
void RegisterCodec_SolFile();

// A sweep's solutions into the data file's tree; FALSE stops the sweep.
bool AddSolution_SolFile(int32_t internal, int32_t external, bool report);
bool AddOneSolution_SolFile(int32_t number, bool report);

bool Locate_SolFile(TreeNode root, int32_t number, TreeNode& node);
bool GetBaseEntry_SolFile(int32_t number, TreeNode& node);
bool GetDataEntry_SolFile(int32_t number, TreeNode& node);
bool GetEntry_SolFile(int32_t position, TreeNode& node);
// The number of solutions in the loaded base (0 when none is loaded).
int32_t BaseCount_SolFile();

// Set when the base was created here or edited; cleared after loading and by
// a successful save.
extern bool SolBaseModified_SolFile;
