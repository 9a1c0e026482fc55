// The version checks of a data set's separate tree files, over arbitrary
// bytes: the input is written as its ".pul", ".pgf" and ".amp" files, whose
// headers and first words are read (LoadInfo_TreeFiles, ReadVersion_FileIO,
// also for 16-bit versions) and judged as an open for reading and for
// writing would judge them (CheckTreeVersions_FileIO).
#include "base/Strings.h"
#include "datafile/Convert8to9.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOStatus.h"
#include "fuzz/FuzzFolder.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Quiet() {
  UiHooks_Tree tree{};
  tree.writeLine = [](StrRef) {};
  tree.writeAlertLine = [](StrRef) {};
  tree.yesNo = [](StrRef, bool yes) { return yes; };
  tree.okAlert = [](StrRef) {};
  tree.beep = [] {};
  InstallUiHooks_TreeHooks(tree);
  UiHooks_FileIO ui{};
  ui.okAlert = [](StrRef) {};
  ui.choice = [](StrRef, StrRef, StrRef, StrRef, int32_t answer) { return answer; };
  ui.ioErrorAlert = [](StrRef) {};
  ui.beep = [] {};
  ui.write = [](StrRef, bool) {};
  ui.writeAlertLine = [](StrRef) {};
  InstallUiHooks_FileIO(ui);
}

void Save(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzFolder folder("qb-fuzz-version");
  if (folder.path.empty()) return 0;
  static const std::string base = folder.path + "Fuzz";
  static const bool ready = [] {
    Quiet();
    InitOldModules_Convert8to9();
    return true;
  }();
  (void)ready;
  for (const char* extension : {".pul", ".pgf", ".amp"}) Save(base + extension, data, size);
  const std::string pul = base + ".pul";
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  bool swapped = false;
  std::vector<uint8_t> block(64);
  int32_t length = static_cast<int32_t>(block.size());
  LoadInfo_TreeFiles(StrRef(pul), nullptr, levels, sizes, swapped, block.data(), length);
  ReadVersion_FileIO(StrRef(pul), false);
  ReadVersion_FileIO(StrRef(pul), true);
  for (bool writable : {false, true}) {
    char name[256] = {};
    Assign_Strings(name, StrRef(base + ".dat"));
    bool old = false;
    CheckTreeVersions_FileIO(name, old, writable);
  }
  return 0;
}
