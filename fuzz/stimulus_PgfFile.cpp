// Stimulus pool files over arbitrary bytes: the tree frame, the four record
// codecs in either byte order, the conversion of version-8 pools, the pool's
// load with its checks of every sequence. A file that does not load must leave the present pool as it was;
// a tree that loads is stored again and must load record for record equal.
#include "datafile/Convert8to9.h"
#include "datafile/StimTreeMin.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "pgf file: %s\n", what);
  std::abort();
}

void RequireEqual(TreeNode a, TreeNode b) {
  const int32_t level = GetLevel_Tree(a);
  Require(GetLevel_Tree(b) == level, "levels differ");
  Require(std::memcmp(a, b, static_cast<std::size_t>(RamSizes_Stim[level])) == 0, "records differ");
  Require(Entries_Tree(a) == Entries_Tree(b), "child counts differ");
  for (int32_t i = 1; i <= Entries_Tree(a); ++i) RequireEqual(Get_Tree(a, i), Get_Tree(b, i));
}

// Loading converts older records (a version other than 1000, the older
// channel layout, chirp and square values taken from the sine): once stored
// in the current form, a pool must load as it was stored.
bool LoadAndStore(const std::string& from, const std::string& to, const char* heap, Tree& tree, TreeNode& root) {
  if (!LoadPgfTree_PgfPool(StrRef(from), StrRef::FromC(heap), tree, root, false, true, false)) return false;
  Require(Store_TreeFiles(StrRef(to), nullptr, tree, true) == 0, "the loaded pool cannot be stored");
  return true;
}

void RoundTrip(const std::string& path, const std::string& again) {
  const std::string third = again + "2";
  Tree first = nullptr, second = nullptr, back = nullptr;
  TreeNode firstRoot = nullptr, secondRoot = nullptr, backRoot = nullptr;
  if (LoadAndStore(path, again, "FuzzPgf.VX", first, firstRoot)) {
    Require(LoadAndStore(again, third, "FuzzSecond.VX", second, secondRoot), "the stored pool does not load");
    Require(LoadPgfTree_PgfPool(StrRef(third), "FuzzBack.VX", back, backRoot, false, true, false),
            "the pool stored again does not load");
    RequireEqual(secondRoot, backRoot);
  }
  for (Tree* t : {&first, &second, &back})
    if (*t != nullptr) Shutdown_Tree(*t);
  unlink(third.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qb-fuzz-pgf-" + std::to_string(getpid()) + ".pgf";
  static const std::string again = path + ".back";
  static const bool ready = [] {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) {};
    hooks.writeAlertLine = [](StrRef) {};
    hooks.yesNo = [](StrRef, bool yes) { return yes; };
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    InitModule_StimFile();
    // Version-8 pools are converted on loading, as in the program.
    InitOldModules_Convert8to9();
    StimMin::InitModule_StimTreeMin();
    NumberAdcChannels_JVTBase = 16;
    NumberDacChannels_JVTBase = 4;
    MinSamplingTime_JVTBase = 5e-6;
    State_StimBase.askForReplace = false;
    State_StimBase.dialogsAllowed = false;
    LoadStartupPgf_PgfBase = false;
    return true;
  }();
  (void)ready;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  RoundTrip(path, again);

  Require(GenDefPool_PgfPool(), "no default pool");
  AsStimulation_Stim(Get_Tree(PgfPoolRoot_PgfBase, 1))->numberSweeps = 77;
  TreeNode before = PgfPoolRoot_PgfBase;
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", path.c_str());
  if (!Load_PgfPool()) {
    Require(PgfPoolRoot_PgfBase == before, "a failed load replaced the pool");
    Require(AsStimulation_Stim(Get_Tree(PgfPoolRoot_PgfBase, 1))->numberSweeps == 77, "a failed load changed the pool");
  }
  Shutdown_PgfPool();
  unlink(again.c_str());
  unlink(path.c_str());
  return 0;
}
