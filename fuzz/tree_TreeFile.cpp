// Tree-file loading over arbitrary bytes: the frame, the child counts and the
// record codecs of the pulsed, amplifier-state and marker trees, then the
// structure listing of the same file.
#include "tree/AmplTree.h"
#include "tree/AmplTreeFile.h"
#include "tree/MarkerFile.h"
#include "tree/PulsedFile.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void LoadAs(const std::string& path, int32_t levels, const int32_t* ram, const int32_t* file, FileToRamProc toRam,
            RamToFileProc toFile) {
  Tree tree = Define_Tree("FuzzTree.VX", levels, std::span<const int32_t>(ram, levels),
                          std::span<const int32_t>(file, levels), toRam, toFile, nullptr);
  int32_t found = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  TreeNode root = nullptr;
  Load_TreeFiles(StrRef(path), nullptr, tree, found, std::span<int32_t>(sizes, levels), root);
  Shutdown_Tree(tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qb-fuzz-tree-" + std::to_string(getpid());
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
  LoadAs(path, Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile, FileToRam_PulsedFile, RamToFile_PulsedFile);
  ConvertedMarkers_PulsedFile.clear();
  LoadAs(path, 3, RamSizes_AmplTree, FileSizes_AmplTreeFile, FileToRam_AmplTreeFile, RamToFile_AmplTreeFile);
  LoadAs(path, 2, RamSizes_MarkerBase, FileSizes_MarkerFile, FileToRam_MarkerFile, RamToFile_MarkerFile);
  List_TreeFiles(StrRef(path));
  return 0;
}
