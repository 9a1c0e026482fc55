// Tree-file loading over arbitrary bytes: the frame, the child counts and the
// record codecs of the pulsed, amplifier-state and marker trees, then the
// structure listing of the same file. Whatever loads is stored again and the
// stored file loaded once more: both trees must be equal record for record.
#include "tree/AmplTree.h"
#include "tree/AmplTreeFile.h"
#include "tree/MarkerFile.h"
#include "tree/PulsedFile.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Codec {
  int32_t levels;
  const int32_t* ram;
  const int32_t* file;
  FileToRamProc toRam;
  RamToFileProc toFile;
};

Tree Define(const char* heap, const Codec& c) {
  return Define_Tree(StrRef::FromC(heap), c.levels, std::span<const int32_t>(c.ram, c.levels),
                     std::span<const int32_t>(c.file, c.levels), c.toRam, c.toFile, nullptr);
}

int32_t Load(const std::string& path, Tree tree, const Codec& c, TreeNode& root) {
  int32_t found = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  root = nullptr;
  return Load_TreeFiles(StrRef(path), nullptr, tree, found, std::span<int32_t>(sizes, c.levels), root);
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "tree file round trip: %s\n", what);
  std::abort();
}

// The same shape and the same memory records (their memory part; the rest
// of an allocation is the codec's scratch).
void RequireEqual(TreeNode a, TreeNode b, const Codec& c) {
  const int32_t level = GetLevel_Tree(a);
  Require(GetLevel_Tree(b) == level, "levels differ");
  Require(std::memcmp(a, b, static_cast<std::size_t>(c.ram[level])) == 0, "records differ");
  Require(Entries_Tree(a) == Entries_Tree(b), "child counts differ");
  for (int32_t i = 1; i <= Entries_Tree(a); ++i) RequireEqual(Get_Tree(a, i), Get_Tree(b, i), c);
}

// An amplifier state embedded in a series of an older file is only read (it
// moves to the amplifier-state tree), never written back.
void ForgetEmbeddedStates(TreeNode node) {
  if (GetLevel_Tree(node) == 2) {
    std::memset(&static_cast<PulsedSeries*>(node)->amplState, 0, sizeof(AmplifierStateBlock));
    return;
  }
  for (int32_t i = 1; i <= Entries_Tree(node); ++i) ForgetEmbeddedStates(Get_Tree(node, i));
}

void RoundTrip(const std::string& path, const std::string& again, const Codec& c, bool pulsed) {
  Tree tree = Define("FuzzTree.VX", c);
  TreeNode root = nullptr;
  if (Load(path, tree, c, root) == 0 && root != nullptr) {
    if (pulsed) ForgetEmbeddedStates(root);
    if (Store_TreeFiles(StrRef(again), nullptr, tree, true) == 0) {
      Tree back = Define("FuzzBack.VX", c);
      TreeNode backRoot = nullptr;
      Require(Load(again, back, c, backRoot) == 0 && backRoot != nullptr, "the stored file does not load");
      RequireEqual(root, backRoot, c);
      Shutdown_Tree(back);
    } else {
      // Only a codec may refuse to write what it read (a block it cannot
      // turn into this machine's byte order).
      Require(std::strcmp(Error_Tree, "Tree.Store - RamToFile failed") == 0, "the loaded tree cannot be stored");
    }
  }
  ConvertedMarkers_PulsedFile.clear();
  Shutdown_Tree(tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qb-fuzz-tree-" + std::to_string(getpid());
  static const std::string again = path + ".back";
  static const bool quiet = [] {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) {};
    hooks.writeAlertLine = [](StrRef) {};
    hooks.yesNo = [](StrRef, bool yes) { return yes; };
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    return true;
  }();
  (void)quiet;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  RoundTrip(path, again,
            {Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile, FileToRam_PulsedFile, RamToFile_PulsedFile}, true);
  RoundTrip(path, again, {3, RamSizes_AmplTree, FileSizes_AmplTreeFile, FileToRam_AmplTreeFile, RamToFile_AmplTreeFile},
            false);
  RoundTrip(path, again, {2, RamSizes_MarkerBase, FileSizes_MarkerFile, FileToRam_MarkerFile, RamToFile_MarkerFile},
            false);
  List_TreeFiles(StrRef(path));
  unlink(again.c_str());
  unlink(path.c_str());
  return 0;
}
