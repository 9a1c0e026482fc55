// Data sets as the program opens them: the input is a data file, opened
// read-only the way File > Open does it. Its header is read, every tree comes
// from its bundle slot (LoadFromBundle_TreeFiles) with the record codecs of
// the program, the checks and repairs run over the loaded trees, and the Y
// ranges are read. Then every trace of the loaded tree is loaded with its
// corrections (LoadTrace_DataFile) and into a display buffer
// (LoadTempTrace_DataFile).
#include "base/Buffer.h"
#include "base/Strings.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "datafile/StimTreeMin.h"
#include "fuzz/FuzzFolder.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/DataTempFile.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace StimMin;

namespace {

constexpr int32_t kPoints = 4096;
constexpr int32_t kMostTraces = 64;

void Quiet() {
  UiHooks_Tree tree{};
  tree.writeLine = [](StrRef) {};
  tree.writeAlertLine = [](StrRef) {};
  tree.yesNo = [](StrRef, bool) { return true; };
  tree.okAlert = [](StrRef) {};
  tree.beep = [] {};
  InstallUiHooks_TreeHooks(tree);
  UiHooks_FileIO ui{};
  ui.okAlert = [](StrRef) {};
  // "My risk" for too many sample points, so that loading goes on.
  ui.choice = [](StrRef, StrRef, StrRef, StrRef, int32_t) { return 1; };
  ui.ioErrorAlert = [](StrRef) {};
  ui.beep = [] {};
  ui.selectFile = [](StrVar, StrRef, uint16_t, StrRef) { return false; };
  ui.write = [](StrRef, bool) {};
  ui.writeAlertLine = [](StrRef) {};
  InstallUiHooks_FileIO(ui);
}

// Every correction of a loaded trace is on: zero offset, leak, reference
// series and the digital filter.
void Corrections() {
  Settings_Setup.SubtractZero = true;
  Settings_Setup.SubtractLeak = true;
  Settings_Setup.SubRefSeries = true;
  Settings_Setup.SubTBuffers = false;
  for (double& b : Settings_Setup.DigBandwidth) b = 0.25;
  Settings_Setup.MaxFileBytes = 0;
  Settings_Setup.UseBundle = true;
  Settings_Setup.SolBaseOn = false;
  Settings_Setup.NotebookAutoStore = false;
  Settings_Setup.ShownTraces = 4;
}

void LoadEveryTrace() {
  TreeHandle& h = State_StimBase.handle;
  h.referenceSeries = SearchFirst_Tree(h.pulsedRoot, 2);
  int32_t done = 0;
  for (TreeNode trace = SearchFirst_Tree(h.pulsedRoot, 4); trace != nullptr && done < kMostTraces;
       trace = NextSister_Tree(trace), ++done) {
    if (GetLevel_Tree(trace) != 4) break;
    TreeNode sweep = GetParent_Tree(trace);
    const int32_t points = std::clamp(static_cast<PulsedTrace*>(trace)->dataPoints, 0, kPoints);
    LoadTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, points, 0, true, false);
    DeallocateTrace_DataFile(trace);
    float* samples = nullptr;
    LoadTempTrace_DataFile(sweep, trace, 0, samples, points, 0, false, true);
    DeallocateTrace_DataFile(trace);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzFolder folder("qb-fuzz-open");
  if (folder.path.empty()) return 0;
  static const std::string path = folder.path + "Fuzz.dat";
  static std::vector<uint64_t> scratch(kPoints * 2);
  static const bool ready = [] {
    Quiet();
    InitModule_StimTreeMin();
    InitModule_PulsedFile();
    InitModule_DataFile();
    State_StimBase.maxSamplePoints = kPoints;
    State_StimBase.dataBufferHeap = Create_Buffer("/FuzzOpenHeap", BufferOrganization::Heap);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * sizeof(uint64_t));
    return true;
  }();
  (void)ready;
  Corrections();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);
  Put_FilePaths(Settings_Setup.DataFile, path);
  if (OpenFiles_FileIO(true, false, 5, false)) LoadEveryTrace();
  CloseFiles_FileIO(false);
  CloseAndDelete_DataTempFile();
  return 0;
}
