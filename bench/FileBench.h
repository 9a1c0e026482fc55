// The data-file modules as the file benchmarks set them up: their messages
// silenced, the stimulus tree's codec, a heap for the trace buffers and the
// scratch vector.
#pragma once

#include "base/Buffer.h"
#include "datafile/FileIOHooks.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <cstdint>
#include <vector>

inline void SetUp_FileBench(const char* heapName, int32_t maxSamplePoints) {
  static const int32_t stimSizes[4] = {64, 32, 32, 32};
  static std::vector<uint64_t> scratch(1 << 17);
  const auto quiet = [](StrRef) {};
  UiHooks_Tree tree{};
  tree.writeLine = quiet;
  tree.writeAlertLine = quiet;
  tree.okAlert = quiet;
  InstallUiHooks_TreeHooks(tree);
  UiHooks_FileIO ui{};
  ui.write = [](StrRef, bool) {};
  ui.writeAlertLine = quiet;
  ui.okAlert = quiet;
  InstallUiHooks_FileIO(ui);
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                              {4, stimSizes, stimSizes, nullptr, nullptr, nullptr,
                               [](TreeNode root) { *static_cast<int32_t*>(root) = 1000; }});
  InitModule_PulsedFile();
  InitModule_DataFile();
  Settings_Setup.MaxFileBytes = 0;
  Settings_Setup.UseBundle = true;
  Settings_Setup.PgfFile[0] = '\0';
  // A benchmark sets up before each case; its heap is made once.
  static const BufferHandle heap = Create_Buffer(StrRef::FromC(heapName), BufferOrganization::Heap);
  State_StimBase.dataBufferHeap = heap;
  State_StimBase.maxSamplePoints = maxSamplePoints;
  State_StimBase.scratchVector = scratch.data();
  State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * sizeof(uint64_t));
}
