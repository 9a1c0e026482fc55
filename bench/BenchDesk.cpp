/*
 * Shared setup for benchmark desks: a headless desktop with the buffer, graphics, terminal, editor
 * and dialog modules; data buffers whose scratch storage belongs to the caller; and a new data
 * file with its header written and the write position reset.
 */
#include "BenchDesk.h"

#include <cstring>

#include "base/Buffer.h"
#include "base/IOBytes.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "settings/SetupDefaults.h"
#include "shell/Graphics.h"
#include "tree/DataFile.h"
#include "tree/RunState.h"

void OpenHeadless_BenchDesk(int32_t width, int32_t height) {
  DesktopOptions options;
  options.width = width;
  options.height = height;
  Open_Desktop(options);
  // The buffer module comes up before "/Shell", and "/Shell" before its "List" child; settings are
  // initialised last.
  InitModule_Buffer();
  Create_Buffer("/Shell", BufferOrganization::Directory);
  Create_Buffer("/Shell/List", BufferOrganization::Text);
  Initialize_Graphics();
  Initialize_ANSITerm();
  Reset_ANSIEvents();
  InitModule_LineEditor();
  InstallHooks_ModDialog(Hooks_ModDialog{});
  InitAllModules_ModDialogLoop();
  InitSettings_SetupProcs(false);
}

void DataBuffers_BenchDesk(int32_t maxPoints, std::vector<uint64_t>& scratch) {
  State_StimBase.maxSamplePoints = maxPoints;
  State_StimBase.dataBufferHeap = Create_Buffer("/DataBuffers", BufferOrganization::Heap);
  // The run state keeps a raw pointer into `scratch`, so the vector must outlive its use and not
  // be reallocated. 50000 points give 400000 bytes.
  scratch.assign(std::size_t(maxPoints), 0);
  State_StimBase.scratchVector = scratch.data();
  State_StimBase.scratchBytes = int32_t(scratch.size() * 8);
}

std::string NewDataFile_BenchDesk(const BenchScratch& scratch, const char* name) {
  TreeHandle& h = State_StimBase.handle;
  const std::string path = scratch.File(name);
  // A longer path is cut to fit the handle's name field.
  std::strncpy(h.dataFileName, path.c_str(), sizeof h.dataFileName - 1);
  Open_IOBytes(h.dataFileName, nullptr, 27, h.dataFile);
  BundleHeader header{};
  WriteHeader_DataFile(header, h.dataFile, true, false);
  h.writable = true;
  ResetCurrWritePos_DataFile();
  return path;
}
