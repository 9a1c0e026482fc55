/*
 * Builds one stored series for the export benchmarks and exports it on demand, through the run
 * state's shared tree handle. The constructor sets the export settings, points the run state at
 * its heap and scratch vector, starts the file and display modules, opens a new data file in the
 * scratch folder and writes its header. It then adds the series and its sweeps, filling, storing
 * and releasing each trace in turn. Export may be called any number of times; the destructor
 * releases the trees and the data file, then the buffer module.
 */
#include "ExportDataSet.h"

#include <cstdio>
#include <cstring>

#include "base/Buffer.h"
#include "base/IOBytes.h"
#include "display/DisplayBuffers.h"
#include "export/Export.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

// Every step reads and writes this one handle of the run state.
TreeHandle& H() { return State_StimBase.handle; }

}  // namespace

float Sample_ExportDataSet(int32_t sweep, int32_t trace, int32_t i) {
  // Values repeat every 977 points; sweep 1, trace 2, point 1000 gives 0.001 + 0.2 + 23e-4 =
  // 0.2033.
  return float(sweep * 1e-3 + trace * 1e-1 + (i % 977) * 1e-4);
}

ExportDataSet::ExportDataSet(int32_t sweeps, const char* tag)
    : scratchFolder(tag), folder(scratchFolder.Folder()) {
  InitModule_Buffer();
  InitSettings_SetupProcs(false);
  Settings_Setup.ExportSweep = true;
  Settings_Setup.ExportStimulus = false;
  Settings_Setup.ExportOnline = 0;
  Settings_Setup.ASCIIHeaders = false;
  // Three bytes: the comma, the space and the terminating NUL.
  std::memcpy(Settings_Setup.ASCIISeparator, ", ", 3);
  State_StimBase.maxSamplePoints = kPoints_ExportDataSet;
  State_StimBase.dataBufferHeap = Create_Buffer("/BenchExportHeap", BufferOrganization::Heap);
  State_StimBase.scratchVector = scratch.data();
  // In bytes: 1 << 20 words of 8 bytes is 8,388,608.
  State_StimBase.scratchBytes = int32_t(scratch.size() * 8);
  State_StimBase.alertsAllowed = false;
  InitModule_PulsedFile();
  InitModule_DataFile();
  InitModule_Display();
  InitAllModules_Export();
  CreateTrees_TreeTools(H());
  std::snprintf(H().dataFileName, sizeof H().dataFileName, "%sBench.dat", folder.c_str());
  Open_IOBytes(StrRef::FromC(H().dataFileName), nullptr, 27, H().dataFile);
  BundleHeader header{};
  WriteHeader_DataFile(header, H().dataFile, true, false);
  H().writable = true;
  ResetCurrWritePos_DataFile();
  AddSeries_TreeTools(H().pulsedTree, Get_Tree(H().pulsedRoot, 1), series, 0);
  // 100,000 points at 10 µs makes a page 1 s wide.
  static_cast<PulsedSeries*>(series)->pageWidth = kPoints_ExportDataSet * kInterval_ExportDataSet;
  for (int32_t w = 1; w <= sweeps; ++w) {
    TreeNode sweep = nullptr;
    AddSweep_TreeTools(H().pulsedTree, series, sweep, 0);
    for (int32_t k = 1; k <= kTraces_ExportDataSet; ++k) {
      TreeNode node = nullptr;
      AddTrace_TreeTools(H().pulsedTree, sweep, node, 0);
      auto& t = *static_cast<PulsedTrace*>(node);
      t.dataFormat = 2;
      t.dataFactor = t.scaleFactor = 1.0;
      t.xInterval = kInterval_ExportDataSet;
      t.yRange = 10;
      t.dataPoints = kPoints_ExportDataSet;
      t.displaySlot = k;
      std::memcpy(t.xUnit, "s", 2);
      void* block = nullptr;
      // Four bytes per real32 sample: 400,000 bytes a trace.
      Allocate_Buffer(State_StimBase.dataBufferHeap, kPoints_ExportDataSet * 4, block);
      float* samples = static_cast<float*>(block);
      for (int32_t i = 0; i < kPoints_ExportDataSet; ++i) samples[i] = Sample_ExportDataSet(w, k, i);
      t.samples = samples;
      t.sampleBuffer = State_StimBase.dataBufferHeap;
      t.blockBytes = kPoints_ExportDataSet * 4;
      t.loadedPoints = kPoints_ExportDataSet;
      t.firstLoadedPoint = 0;
      // Once stored, the samples are released and `loadedPoints` cleared, so an export must read
      // them back from the file.
      StoreTrace_DataFile(node, false, false, true);
      DeallocateTrace_DataFile(node);
      t.loadedPoints = 0;
    }
  }
}

ExportDataSet::~ExportDataSet() {
  DeallocateRoot_DataFile(H().pulsedRoot);
  Close_DataFile();
  Shutdown_DataFile();
  DeleteTrees_TreeTools(H());
  InitModule_Display();
  State_StimBase.dataBufferHeap = nullptr;
  Shutdown_Buffer();
}

void ExportDataSet::Export(ExportFormat format, const std::string& name) {
  Settings_Setup.ExportTarget = int8_t(format);
  // The file path is the scratch folder followed by `name`, cut to fit the buffer.
  std::snprintf(State_ExpBase.FileName, sizeof State_ExpBase.FileName, "%s%s", folder.c_str(), name.c_str());
  // Overwriting lets repeated exports reuse the same name.
  State_ExpBase.IsProtExport = State_ExpBase.AutoOverwrite = true;
  DoExportOf_Export(series);
}
