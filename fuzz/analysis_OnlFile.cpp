// Analysis method files over arbitrary bytes: the input is read as an ".onl"
// file into an analysis tree with the program's record codec. A tree that
// reads is repaired as a loaded pool is, expanded for three amplifiers,
// labelled, written again and read back: the second reading must find the
// same methods and user functions. Refusals are notebook lines, never a crash.
#include "analysis/OnlineFile.h"
#include "analysis/OnlineProcs.h"
#include "fuzz/FuzzFolder.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "onl file: %s\n", what);
  std::abort();
}

bool Read(const std::string& path, const char* heap, Tree& tree, TreeNode& root) {
  tree = DefineTree_OnlineProcs(StrRef::FromC(heap));
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  root = nullptr;
  const bool ok = Load_TreeFiles(StrRef(path), nullptr, tree, levels, sizes, root) == 0 && root != nullptr;
  return ok;
}

std::vector<int32_t> Shape(TreeNode root) {
  std::vector<int32_t> shape;
  for (int32_t m = 1; m <= Entries_Tree(root); ++m)
    shape.push_back(GetVisibleFunctions_67(AsMethod_OnlineBase(Get_Tree(root, m))));
  return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder folder("qb-fuzz-onl");
  static const bool ready = [] {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) {};
    hooks.writeAlertLine = [](StrRef) {};
    hooks.yesNo = [](StrRef, bool yes) { return yes; };
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    InitModule_OnlineFile();
    return true;
  }();
  (void)ready;
  if (folder.path.empty()) return 0;
  // Unknown versions are asked about; the answer alternates so that both the
  // refusal and the loading of unknown versions are reached.
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  if (size > 0 && (data[size - 1] & 1) != 0) PushAnswer_Responder(ModalAnswer{2, {}});
  const std::string path = folder.path + "in.onl";
  const std::string again = folder.path + "again.onl";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  Settings_Setup.MultiChannels = 1;
  Tree tree = nullptr;
  TreeNode root = nullptr;
  if (Read(path, "FuzzOnline.VX", tree, root)) {
    FixOnlineTree_103(AsRoot_OnlineBase(root));
    const std::vector<int32_t> before = Shape(root);
    InitVariables_OnlineProcs();
    OnlinePool_OnlineBase = tree;
    OnlineRoot_OnlineBase = AsRoot_OnlineBase(root);
    Settings_Setup.MultiChannels = 3;
    Expand_OnlineProcs();
    for (int32_t m = 1; m <= Entries_Tree(root); ++m) {
      OnlineMethod_OnlineBase = GetMethod_OnlineBase(OnlineRoot_OnlineBase, m);
      for (int32_t n = 1; n <= Entries_Tree(OnlineMethod_OnlineBase); ++n)
        Require(GenerateFunctionLabel_OnlineProcs(n, false).size() < 64, "a label longer than its field");
    }
    Collapse_OnlineProcs();
    Reset_Responder();
    if (Store_TreeFiles(StrRef(again), nullptr, tree, true) == 0) {
      Settings_Setup.MultiChannels = 1;
      Tree second = nullptr;
      TreeNode secondRoot = nullptr;
      Require(Read(again, "FuzzOnline2.VX", second, secondRoot), "a written pool does not read");
      Require(Shape(secondRoot) == before, "a pool read back has other methods or functions");
      Shutdown_Tree(second);
    }
    InitVariables_OnlineProcs();
  }
  if (tree != nullptr) Shutdown_Tree(tree);
  std::remove(again.c_str());
  std::remove(path.c_str());
  return 0;
}
