// Loading a solution base over arbitrary bytes: the input is the ".sol" file
// the configuration names, loaded as the base (every question answered with
// its default), then copied solution by solution into a data file's tree and
// stored again.
#include "base/Bytes.h"
#include "base/Strings.h"
#include "fuzz/FuzzFolder.h"
#include "settings/Setup.h"
#include "solutions/SolFile.h"
#include "tree/RunState.h"
#include "tree/Tree.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <string>

namespace {

// Installs silent interface hooks before any module starts: lines and alerts are dropped, every
// yes/no question returns the default it was given, every choice answers 1, and every file
// selection fails. A load of the base therefore never waits on a person.
void Quiet() {
  UiHooks_Tree tree{};
  tree.writeLine = [](StrRef) {};
  tree.writeAlertLine = [](StrRef) {};
  tree.yesNo = [](StrRef, bool yes) { return yes; };
  tree.okAlert = [](StrRef) {};
  tree.beep = [] {};
  InstallUiHooks_TreeHooks(tree);
  Hooks_SolFile hooks{};
  hooks.okAlert = [](StrRef) {};
  hooks.choice = [](StrRef, StrRef, StrRef, StrRef, int32_t, int32_t) { return 1; };
  hooks.selectFile = [](StrVar, bool) { return false; };
  InstallHooks_SolFile(hooks);
}

// If the file cannot be opened, the run keeps whatever file was there before. An empty input
// leaves an empty file.
void Save(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // If the scratch folder cannot be made, its path is empty, and every run ends here without work.
  static const FuzzFolder folder("qb-fuzz-sol");
  if (folder.path.empty()) return 0;
  static const std::string base = folder.path + "Base.sol";
  // Runs once per process. The base path and the switch that turns the base on must be set before
  // the first load reads the settings.
  static const bool ready = [] {
    Quiet();
    InitModule_Bytes();
    InitAllModules_SolFile();
    Assign_Strings(StrVar(Settings_Setup.SolBaseFile), StrRef(base));
    Settings_Setup.SolBaseOn = true;
    return true;
  }();
  (void)ready;
  Save(base, data, size);
  if (!LoadTree_SolFile()) return 0;
  TreeHandle& h = State_StimBase.handle;
  if (DefineSolTree_SolFile(h.solutionTree)) {
    h.solutionRoot = Create_Tree(h.solutionTree, nullptr);
    if (h.solutionRoot != nullptr) DefaultSolRoot_SolFile(h.solutionRoot);
    // The cap of 64 bounds each run's work however many entries the base claims. Each entry's
    // record is read as an int32_t and handed on as the solution to add.
    for (int32_t i = 1; i <= BaseCount_SolFile() && i <= 64; ++i) {
      TreeNode node = nullptr;
      if (GetEntry_SolFile(i, node)) AddOneSolution_SolFile(*static_cast<const int32_t*>(node), false);
    }
    // Shutting the tree down and clearing the root keeps the next run from reaching a root of a
    // freed tree.
    Shutdown_Tree(h.solutionTree);
    h.solutionRoot = nullptr;
  }
  // The base tree is stored even when no solution tree could be defined. Shutting the base down
  // afterwards lets the next run load a fresh one.
  Store_TreeFiles(StrRef(folder.path + "Out.sol"), nullptr, SolBase_SolFile.tree, true);
  ShutdownSolBase_SolFile();
  return 0;
}
