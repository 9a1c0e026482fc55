// Tree-file loading over arbitrary bytes: the frame, the child counts and the
// pulsed record codec, then the structure listing of the same file.
#include "tree/PulsedFile.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qb-fuzz-tree-" + std::to_string(getpid());
  static const bool quiet = [] {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) {};
    hooks.writeAlertLine = [](StrRef) {};
    hooks.yesNo = [](StrRef, bool yes) { return yes; };
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    InitModule_PulsedFile();
    return true;
  }();
  (void)quiet;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Tree tree = Define_Tree("FuzzPulsed.VX", Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                          FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
  int32_t levels = 0;
  int32_t sizes[Levels_Pulsed] = {};
  TreeNode root = nullptr;
  Load_TreeFiles(StrRef(path), nullptr, tree, levels, sizes, root);
  ConvertedMarkers_PulsedFile.clear();
  Shutdown_Tree(tree);
  List_TreeFiles(StrRef(path));
  return 0;
}
